#pragma once
// Fills a run of 32-bit words with one word, as fast as the machine stores.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>

namespace platform {

// Below this many words the string store's start-up costs more than it
// saves.
inline constexpr std::size_t kStringStoreFrom = 1024;

inline void FillWords(std::uint32_t* dst, std::size_t count, std::uint32_t word) {
#if defined(__x86_64__)
  if (count >= kStringStoreFrom) {
    // The processor's string store writes whole cache lines without reading
    // them first, as memset does for large runs; the C library's wide fill
    // takes a vector loop instead, about a fifth slower on a screen.
    asm volatile("rep stosl" : "+D"(dst), "+c"(count) : "a"(word) : "memory");
    return;
  }
#endif
  if constexpr (sizeof(wchar_t) == sizeof(std::uint32_t)) {
    std::wmemset(reinterpret_cast<wchar_t*>(dst), static_cast<wchar_t>(word), count);
  } else {
    std::fill(dst, dst + count, word);
  }
}

}  // namespace platform
