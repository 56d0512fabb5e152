/*
 * Checks the whole-file reader and the open-a-regular-file helper against ordinary files, a
 * missing path, a directory, a device, a FIFO, an unreadable file and a size limit, comparing each
 * failure's reason text exactly. A fixture gives every test its own temporary directory and
 * helpers that create those kinds of path in it. WithinSeconds runs a read on another thread, so a
 * FIFO read that blocks shows up as a failure rather than a hang. The last two tests push the same
 * bad paths through Platform's image and sound loading: pictures must end startup with one line
 * naming the path, and sounds must load as nothing that plays no voice.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "platform/headless_backend.h"
#include "platform/platform.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 4-frame mono 8-bit WAV, written out byte by byte.
Bytes TinyWav() {
  return Bytes{'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E',
               'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,  // PCM, mono
               0x40, 0x1f, 0, 0, 0x40, 0x1f, 0, 0, 1, 0, 8, 0,  // 8000 Hz, 8 bits
               'd', 'a', 't', 'a', 4, 0, 0, 0, 128, 255, 128, 0};
}

class FileReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and different tests from sharing, or
    // deleting, one another's directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("file_read_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload is used because most tests never create "locked"; giving the owner
    // back its rights means remove_all finds the file as it would any other.
    std::filesystem::permissions(dir_ / "locked", std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::ofstream file(Path(name), std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }
  std::string Directory(const std::string& name) {
    std::filesystem::create_directory(Path(name));
    return Path(name);
  }
  std::string Fifo(const std::string& name) {
    // EXPECT rather than ASSERT, so the path is still returned and the read that follows fails
    // with its own message.
    EXPECT_EQ(::mkfifo(Path(name).c_str(), 0600), 0);
    return Path(name);
  }
  // A file its owner may not read; empty when running as root, who may.
  std::string Unreadable(const std::string& name) {
    // Root bypasses permission bits, so an unreadable file cannot be made; callers skip or drop
    // that case on the empty string.
    if (::geteuid() == 0) return "";
    const std::string path = Write(name, Bytes{1, 2, 3});
    std::filesystem::permissions(path, std::filesystem::perms::none);
    return path;
  }

  // Runs read on another thread so that a reader stuck on a FIFO with no
  // writer fails the test instead of hanging it: the write end is then
  // opened and closed to let the stuck reader go.
  template <class Read>
  auto WithinSeconds(const std::string& fifo, Read read) {
    // std::launch::async forces a real thread; with a deferred policy wait_for would never time
    // out and get() would run the read inline.
    auto pending = std::async(std::launch::async, read);
    if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "reading " << fifo << " waited for a writer";
      // Opening the write end without blocking lets a reader blocked in open proceed, and closing
      // it at once gives that reader end-of-file.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    // get() waits for the read, so the test still ends with the reader's own result after the
    // failure is recorded.
    return pending.get();
  }

  std::filesystem::path dir_;
};

TEST_F(FileReadTest, RegularFilesAreReadWhole) {
  Bytes large(200'000);
  // The i / 251 term shifts the repeating i * 7 pattern, so byte 251 is 222 rather than 221 and a
  // misplaced or repeated block would not compare equal.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {{"empty", {}}, {"one byte", {42}}, {"several chunks", large}};
  for (const auto& c : cases) {
    const platform::FileReadResult result = platform::ReadWholeFile(Write(c.name, c.bytes));
    EXPECT_TRUE(result.ok) << c.name << ": " << result.reason;
    EXPECT_EQ(result.bytes, c.bytes) << c.name;
  }
}

TEST_F(FileReadTest, WhatIsNotAReadableRegularFileGivesAReason) {
  const struct {
    const char* name;
    std::string path;
    const char* reason;
  } cases[] = {
      {"missing", Path("nowhere"), "cannot open file (No such file or directory)"},
      {"directory", Directory("folder"), "cannot read file (it is a directory)"},
      {"character device", "/dev/zero", "cannot read file (it is a device)"},
  };
  for (const auto& c : cases) {
    const platform::FileReadResult result = platform::ReadWholeFile(c.path);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_TRUE(result.bytes.empty()) << c.name;
    EXPECT_EQ(result.reason, c.reason) << c.name;
  }
}

TEST_F(FileReadTest, FileWithoutReadPermissionGivesAReason) {
  const std::string path = Unreadable("locked");
  if (path.empty()) GTEST_SKIP() << "root may read any file";
  const platform::FileReadResult result = platform::ReadWholeFile(path);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.reason, "cannot open file (Permission denied)");
}

TEST_F(FileReadTest, FifoIsRefusedWithoutWaitingForAWriter) {
  const std::string fifo = Fifo("pipe");
  const platform::FileReadResult result = WithinSeconds(fifo, [&] { return platform::ReadWholeFile(fifo); });
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.reason, "cannot read file (it is a FIFO)");
}

TEST_F(FileReadTest, FileLargerThanTheLimitIsRefused) {
  const std::string path = Write("big", Bytes(1000, 9));
  // The limit is inclusive: exactly 1000 bytes pass at 1000, and one byte fewer allowed refuses
  // the file with no bytes returned.
  EXPECT_TRUE(platform::ReadWholeFile(path, 1000).ok);
  const platform::FileReadResult refused = platform::ReadWholeFile(path, 999);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.bytes.empty());
  EXPECT_EQ(refused.reason, "cannot read file (larger than 999 bytes)");
}

TEST_F(FileReadTest, OpenRegularFileGivesAStreamFromTheStart) {
  const std::string path = Write("stream", Bytes{'a', 'b', 'c', 'd'});
  std::string reason;
  platform::FileHandle file = platform::OpenRegularFile(path, reason);
  ASSERT_TRUE(file) << reason;
  char buffer[8] = {};
  // After 'a' and 'b' the seek skips 'c'; the read of up to 8 then returns just 'd', and the
  // zeroed buffer ends the string there.
  EXPECT_EQ(std::fread(buffer, 1, 2, file.get()), 2u);
  EXPECT_EQ(std::fseek(file.get(), 3, SEEK_SET), 0);
  EXPECT_EQ(std::fread(buffer + 2, 1, 8, file.get()), 1u);
  EXPECT_EQ(std::string(buffer), "abd");

  // The same reason string is reused and overwritten on failure, and a failed open gives a handle
  // that tests false.
  EXPECT_FALSE(platform::OpenRegularFile(Directory("folder"), reason));
  EXPECT_EQ(reason, "cannot read file (it is a directory)");
}

// Pictures: a path that cannot be read ends the start with one line naming it.
TEST_F(FileReadTest, PictureThatCannotBeReadIsAStartupErrorNamingIt) {
  std::vector<std::pair<std::string, std::string>> cases = {
      {Directory("dir.png"), "cannot read file (it is a directory)"},
      {Fifo("pipe.png"), "cannot read file (it is a FIFO)"},
  };
  const std::string locked = Unreadable("locked");
  if (!locked.empty()) cases.emplace_back(locked, "cannot open file (Permission denied)");
  platform::HeadlessBackend backend;
  platform::Platform p(backend);
  for (const auto& entry : cases) {
    const std::string& path = entry.first;
    const std::string expected = path + ": " + entry.second;
    for (int frames = 0; frames < 2; ++frames) {
      // frames == 1 goes through LoadImageFrames and frames == 0 through LoadImage; "(loaded)"
      // makes an unexpected success show up as a mismatch.
      std::string message = WithinSeconds(path, [&, cut = frames == 1]() -> std::string {
        try {
          if (cut) {
            p.LoadImageFrames(path, 8, 8, 0, 1);
          } else {
            p.LoadImage(path);
          }
        } catch (const platform::StartupError& error) {
          return error.message;
        }
        return "(loaded)";
      });
      EXPECT_EQ(message, expected);
      EXPECT_EQ(message.find('\n'), std::string::npos);
    }
  }
}

// Sounds: the same paths load as nothing, which plays as silence.
TEST_F(FileReadTest, SoundThatCannotBeReadIsSilence) {
  std::vector<std::string> paths = {Directory("dir.wav"), Fifo("pipe.wav")};
  const std::string locked = Unreadable("locked");
  if (!locked.empty()) paths.push_back(locked);
  platform::HeadlessBackend backend;
  platform::Platform p(backend);
  // The control sound shows that valid files do load here, so each failure below comes from its
  // path.
  ASSERT_TRUE(p.LoadSound(Write("fine.wav", TinyWav()), false)) << "the control sound should load";
  for (const std::string& path : paths) {
    const platform::SoundRef sound = WithinSeconds(path, [&] { return p.LoadSound(path, true); });
    EXPECT_FALSE(sound) << path;
    // Playing an empty sound returns 0, and playing it on a fresh channel must leave the mixer
    // with no voice.
    EXPECT_EQ(p.PlaySound(sound), 0) << path;
    p.PlaySound(sound, p.NewChannel());
    EXPECT_EQ(p.mixer().VoiceCount(), 0u) << path;
  }
}

}  // namespace
