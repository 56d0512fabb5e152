#pragma once
// Opening and reading asset files without surprises: only regular files are
// read, so a directory, a FIFO or a device in place of an asset is an error
// with a reason instead of an exception, a hang or an endless read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct FileCloser {
  void operator()(std::FILE* file) const;
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens path for reading in binary. Null when it cannot be opened or is not
// a regular file; reason then holds why, in a few words (no path).
// Opening never blocks, even on a FIFO with no writer.
FileHandle OpenRegularFile(const std::string& path, std::string& reason);

// A whole file in memory is refused beyond this: a stray huge file costs a
// message, not all the memory there is.
inline constexpr std::size_t kMaxWholeFileBytes = std::size_t{256} << 20;

struct FileReadResult {
  bool ok = false;
  std::vector<std::uint8_t> bytes;
  std::string reason;  // when !ok: why, in a few words (no path)
};

// Reads a whole regular file. Never throws for anything the file system
// holds; fails for a directory, a FIFO, a device, a file it may not read and
// a file larger than max_bytes.
FileReadResult ReadWholeFile(const std::string& path, std::size_t max_bytes = kMaxWholeFileBytes);

}  // namespace platform
