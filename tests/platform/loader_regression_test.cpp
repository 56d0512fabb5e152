// Inputs the fuzzers found to break a loader, kept so they stay fixed.

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image.h"

#if defined(__SANITIZE_ADDRESS__)
#define LOADER_TEST_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOADER_TEST_HAS_ASAN 1
#endif
#endif
#ifdef LOADER_TEST_HAS_ASAN
// From the sanitizer runtime; GCC does not ship its header everywhere.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutBig32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk whose length field may claim more than the data that follows.
void AppendChunk(Bytes& png, const char* type, const Bytes& data, std::uint32_t claimed) {
  PutBig32(png, claimed);
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  PutBig32(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

void AppendChunk(Bytes& png, const char* type, const Bytes& data) {
  AppendChunk(png, type, data, static_cast<std::uint32_t>(data.size()));
}

// 2x1 RGB: one red pixel, one green; `extra` goes between IHDR and IDAT.
Bytes TwoPixelPng(const std::vector<std::pair<const char*, Bytes>>& extra) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  PutBig32(ihdr, 2);
  PutBig32(ihdr, 1);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  AppendChunk(png, "IHDR", ihdr);
  for (const auto& [type, data] : extra) AppendChunk(png, type, data);
  const Bytes raw = {0, 255, 0, 0, 0, 255, 0};
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes idat(size);
  compress2(idat.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  idat.resize(size);
  AppendChunk(png, "IDAT", idat);
  AppendChunk(png, "IEND", {});
  return png;
}

#ifdef LOADER_TEST_HAS_ASAN
std::atomic<std::size_t> g_largest_malloc{0};
std::atomic<bool> g_recording{false};

void RecordMalloc(const volatile void*, std::size_t size) {
  if (!g_recording.load(std::memory_order_relaxed)) return;
  std::size_t seen = g_largest_malloc.load(std::memory_order_relaxed);
  while (size > seen && !g_largest_malloc.compare_exchange_weak(seen, size)) {
  }
}

void IgnoreFree(const volatile void*) {}
#endif

// A 16 KB file whose tEXt chunk claimed 2 GB once made libpng malloc 2 GB
// before finding the file too short; the chunk memory limit did not stop it.
TEST(LoaderRegression, AnAncillaryChunkThatClaimsGigabytesAllocatesLittle) {
#ifndef LOADER_TEST_HAS_ASAN
  GTEST_SKIP() << "needs the AddressSanitizer allocator hooks (SANITIZE=ON)";
#else
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(RecordMalloc, IgnoreFree) != 0;
  ASSERT_TRUE(installed);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  PutBig32(ihdr, 1);
  PutBig32(ihdr, 1);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  AppendChunk(png, "IHDR", ihdr);
  for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "zzZz"}) {
    SCOPED_TRACE(type);
    Bytes file = png;
    Bytes text(16 * 1024, 'x');
    text[7] = 0;
    AppendChunk(file, type, text, 0x7A004000u);
    g_largest_malloc = 0;
    g_recording = true;
    const platform::ImageLoadResult loaded = platform::DecodePng(file.data(), file.size(), {0, 0, 0}, "text.png");
    g_recording = false;
    EXPECT_FALSE(loaded.ok);
    EXPECT_LT(g_largest_malloc.load(), std::size_t{1} << 20);
  }
#endif
}

// Skipping the ancillary chunks must not change what a good file decodes to.
TEST(LoaderRegression, AncillaryChunksLeaveThePixelsAlone) {
  Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
  Bytes gamma;
  PutBig32(gamma, 100000);  // a gamma of 1.0 would be a no-op; this is not
  const std::vector<std::pair<const char*, Bytes>> variants[] = {
      {},
      {{"tEXt", text}, {"gAMA", gamma}, {"sRGB", {0}}, {"pHYs", Bytes(9, 1)}, {"zzZz", Bytes(5, 7)}},
  };
  for (const auto& extra : variants) {
    SCOPED_TRACE(extra.size());
    const Bytes file = TwoPixelPng(extra);
    const platform::ImageLoadResult loaded = platform::DecodePng(file.data(), file.size(), {0, 0, 0}, "two.png");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_EQ(loaded.image.frames.size(), 1u);
    EXPECT_EQ(loaded.image.frames[0].rgba, (Bytes{255, 0, 0, 255, 0, 255, 0, 255}));
  }
}

platform::Image BlankSheet(int width, int height) {
  platform::Frame frame;
  frame.width = width;
  frame.height = height;
  frame.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0xFF);
  platform::FinishFrame(frame);
  platform::Image image;
  image.width = width;
  image.height = height;
  image.frames.push_back(std::move(frame));
  return image;
}

// first + count once overflowed an int while building the error message.
TEST(LoaderRegression, CellsPastIntMaxAreRefusedWithTheTrueCount) {
  struct Case {
    int first;
    int count;
    const char* needs;
  };
  const Case cases[] = {
      {INT_MAX, 1, "needs 2147483648"},
      {INT_MAX, INT_MAX, "needs 4294967294"},
      {INT_MAX - 1, 200, "needs 2147483846"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.count));
    const platform::ImageLoadResult cut = platform::CutFrames(BlankSheet(16, 8), 9, 9, c.first, c.count, "grid.png");
    EXPECT_FALSE(cut.ok);
    EXPECT_TRUE(cut.image.frames.empty());
    EXPECT_NE(cut.error.find(c.needs), std::string::npos) << cut.error;
    EXPECT_EQ(cut.error.rfind("grid.png: ", 0), 0u) << cut.error;
  }
}

}  // namespace
