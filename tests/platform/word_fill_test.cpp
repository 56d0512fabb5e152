#include "platform/word_fill.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

// Runs on both sides of the length where the string store takes over, at
// every word alignment, with guard words around the run.
TEST(FillWords, WritesExactlyTheRun) {
  const std::size_t counts[] = {0, 1, 3, 17, kStringStoreFrom - 1, kStringStoreFrom, kStringStoreFrom + 1, 4097,
                                800 * 600};
  constexpr std::uint32_t kGuard = 0x5A5A5A5Au;
  constexpr std::uint32_t kWord = 0xFF202020u;
  for (const std::size_t count : counts) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      std::vector<std::uint32_t> words(count + 8, kGuard);
      FillWords(words.data() + offset, count, kWord);
      for (std::size_t i = 0; i < words.size(); ++i) {
        const bool inside = i >= offset && i < offset + count;
        ASSERT_EQ(words[i], inside ? kWord : kGuard) << "count " << count << ", offset " << offset << ", word " << i;
      }
    }
  }
}

}  // namespace
}  // namespace platform
