/*
 * Opens a path only if it turns out to be a regular file and reads it whole, with failures
 * returned as short reasons instead of thrown. OpenRegularFile opens the descriptor without
 * blocking and checks its type with fstat. It then switches the descriptor back to blocking and
 * hands it to stdio inside a FileHandle. ReadWholeFile builds on that handle: it rejects a file
 * whose reported size is over the limit, then reads in chunks until the data runs out or passes
 * the limit.
 */
#include "file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

std::string ErrnoReason(const char* what, int error) { return std::string(what) + " (" + std::strerror(error) + ")"; }

std::string NotRegularReason(mode_t mode) {
  if (S_ISDIR(mode)) return "cannot read file (it is a directory)";
  if (S_ISFIFO(mode)) return "cannot read file (it is a FIFO)";
  if (S_ISSOCK(mode)) return "cannot read file (it is a socket)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "cannot read file (it is a device)";
  return "cannot read file (not a regular file)";
}

std::string TooLargeReason(std::size_t max_bytes) {
  return "cannot read file (larger than " + std::to_string(max_bytes) + " bytes)";
}

}  // namespace

void FileCloser::operator()(std::FILE* file) const {
  if (file) std::fclose(file);
}

FileHandle OpenRegularFile(const std::string& path, std::string& reason) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // The errno value is turned into text here, before close can change it.
    reason = ErrnoReason("cannot open file", errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    reason = ErrnoReason("cannot open file", errno);
    ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    reason = NotRegularReason(info.st_mode);
    ::close(fd);
    return nullptr;
  }
  // Plain blocking reads from here on, as stdio expects.
  const int flags = ::fcntl(fd, F_GETFL);
  // If F_GETFL fails, the flags are left as they are.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    reason = ErrnoReason("cannot open file", errno);
    ::close(fd);
    return nullptr;
  }
  return FileHandle(file);
}

FileReadResult ReadWholeFile(const std::string& path, std::size_t max_bytes) {
  FileReadResult result;
  FileHandle file = OpenRegularFile(path, result.reason);
  if (!file) return result;
  std::vector<std::uint8_t>& bytes = result.bytes;
  struct stat info {};
  // A size of zero, or a failed fstat, skips both the early refusal and the reserve; the chunk
  // loop below still bounds the read.
  if (::fstat(::fileno(file.get()), &info) == 0 && info.st_size > 0) {
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
      result.reason = TooLargeReason(max_bytes);
      return result;
    }
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  // Read to the end rather than trust the size: the file may change meanwhile.
  constexpr std::size_t kChunk = 64 * 1024;
  std::size_t got = kChunk;
  // A short read ends the loop. The loop may read one chunk past max_bytes so that growth is
  // caught. For example, with a max of 100, a 150-byte file grows to 150 bytes here and is refused
  // below.
  while (got == kChunk && bytes.size() <= max_bytes) {
    const std::size_t have = bytes.size();
    bytes.resize(have + kChunk);
    got = std::fread(bytes.data() + have, 1, kChunk, file.get());
    bytes.resize(have + got);
  }
  if (std::ferror(file.get())) {
    // errno is saved first, because clearing the bytes and building the string may change it.
    const int error = errno;
    bytes.clear();
    result.reason = ErrnoReason("cannot read file", error);
    return result;
  }
  if (bytes.size() > max_bytes) {
    bytes.clear();
    result.reason = TooLargeReason(max_bytes);
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace platform
