#include "row_copy.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))) && (defined(__GNUC__) || defined(__clang__))
#define ROW_COPY_X86 1
#include <immintrin.h>
#else
#define ROW_COPY_X86 0
#endif

#include "texel_words.h"

namespace platform::row_copy {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// ---------------------------------------------------------------------------
// Portable: one pixel at a time, any byte order.

struct RgbaTexels {
  const std::uint8_t* bytes;
  std::uint32_t operator()(int k) const { return RgbaToArgb(LoadRgba(bytes + 4 * k)); }
};

struct ArgbWords {
  const std::uint32_t* words;
  std::uint32_t operator()(int k) const { return words[k]; }
};

inline std::uint32_t TintedWord(std::uint32_t word, const RowTint& tint) {
  return kOpaque | (Div255(((word >> 16) & 255u) * tint.r) << 16) | (Div255(((word >> 8) & 255u) * tint.g) << 8) |
         Div255((word & 255u) * tint.b);
}

template <typename Source>
void ScalarCopy(std::uint32_t* dst, Source source, int count) {
  for (int k = 0; k < count; ++k) {
    dst[k] = source(k) | kOpaque;
  }
}

// A texel at a time, the pixel it covers read only where the texel is not
// drawn: a wholly drawn run then costs no reads of what it covers.
template <typename Source>
void ScalarReplace(std::uint32_t* dst, Source source, int count, const RowTint& tint) {
  const bool white = tint.White();
  for (int k = 0; k < count; ++k) {
    const std::uint32_t word = source(k);
    if ((word >> 31) != 0) {
      dst[k] = white ? word | kOpaque : TintedWord(word, tint);
    }
  }
}

void PortableCopyRgba(std::uint32_t* dst, const std::uint8_t* rgba, int count) {
  ScalarCopy(dst, RgbaTexels{rgba}, count);
}
void PortableCopyWords(std::uint32_t* dst, const std::uint32_t* words, int count) {
  ScalarCopy(dst, ArgbWords{words}, count);
}
void PortableReplaceRgba(std::uint32_t* dst, const std::uint8_t* rgba, int count, const RowTint& tint) {
  ScalarReplace(dst, RgbaTexels{rgba}, count, tint);
}
void PortableReplaceWords(std::uint32_t* dst, const std::uint32_t* words, int count, const RowTint& tint) {
  ScalarReplace(dst, ArgbWords{words}, count, tint);
}

constexpr Writers kPortable{"portable", PortableCopyRgba, PortableCopyWords, PortableReplaceRgba,
                            PortableReplaceWords};

#if ROW_COPY_X86

// ---------------------------------------------------------------------------
// SSE2, which every x86-64 has: four pixels a step. The tail shorter than a
// step goes through the portable writer, so both agree on it by
// construction and the tests hold every length against the model anyway.

// Four texels (r, g, b, a bytes) to ARGB words: r and b trade places.
inline __m128i Sse2RgbaToArgb(__m128i texels) {
  const __m128i ag = _mm_and_si128(texels, _mm_set1_epi32(static_cast<int>(0xFF00FF00u)));
  const __m128i rb = _mm_and_si128(texels, _mm_set1_epi32(0x00FF00FF));
  return _mm_or_si128(ag, _mm_or_si128(_mm_slli_epi32(rb, 16), _mm_srli_epi32(rb, 16)));
}

template <bool kRgba>
inline __m128i Sse2Load(const void* from) {
  const __m128i raw = _mm_loadu_si128(static_cast<const __m128i*>(from));
  if constexpr (kRgba) {
    return Sse2RgbaToArgb(raw);
  } else {
    return raw;
  }
}

// Each channel times its tint in 16-bit lanes, (v + 127) / 255 by the same
// shifts as Div255: v * t + 128 stays below 2^16.
inline __m128i Sse2Tinted(__m128i argb, __m128i tint16) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(128);
  auto scale = [&](__m128i lanes) {
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(lanes, tint16), half);
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
  };
  const __m128i lo = scale(_mm_unpacklo_epi8(argb, zero));
  const __m128i hi = scale(_mm_unpackhi_epi8(argb, zero));
  return _mm_packus_epi16(lo, hi);
}

// 16-bit lanes b, g, r, a of two pixels, as an ARGB word's bytes lie.
inline __m128i Sse2TintLanes(const RowTint& tint) {
  return _mm_setr_epi16(static_cast<short>(tint.b), static_cast<short>(tint.g), static_cast<short>(tint.r), 255,
                        static_cast<short>(tint.b), static_cast<short>(tint.g), static_cast<short>(tint.r), 255);
}

template <bool kRgba>
void Sse2Copy(std::uint32_t* dst, const void* src, int count) {
  const auto* from = static_cast<const std::uint8_t*>(src);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
  int k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m128i a = Sse2Load<kRgba>(from + 4 * k);
    const __m128i b = Sse2Load<kRgba>(from + 4 * k + 16);
    const __m128i c = Sse2Load<kRgba>(from + 4 * k + 32);
    const __m128i d = Sse2Load<kRgba>(from + 4 * k + 48);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_or_si128(a, opaque));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k + 4), _mm_or_si128(b, opaque));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k + 8), _mm_or_si128(c, opaque));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k + 12), _mm_or_si128(d, opaque));
  }
  for (; k + 4 <= count; k += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_or_si128(Sse2Load<kRgba>(from + 4 * k), opaque));
  }
  if constexpr (kRgba) {
    PortableCopyRgba(dst + k, from + 4 * k, count - k);
  } else {
    PortableCopyWords(dst + k, reinterpret_cast<const std::uint32_t*>(from) + k, count - k);
  }
}

// Four pixels a step: all drawn is a store, none drawn is skipped, only a
// mixed step reads the pixels it covers.
template <bool kRgba>
void Sse2Replace(std::uint32_t* dst, const void* src, int count, const RowTint& tint) {
  const auto* from = static_cast<const std::uint8_t*>(src);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
  const __m128i tint16 = Sse2TintLanes(tint);
  const bool white = tint.White();
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m128i words = Sse2Load<kRgba>(from + 4 * k);
    const int drawn = _mm_movemask_ps(_mm_castsi128_ps(words));
    if (drawn == 0) {
      continue;
    }
    const __m128i colour = _mm_or_si128(white ? words : Sse2Tinted(words, tint16), opaque);
    auto* out = reinterpret_cast<__m128i*>(dst + k);
    if (drawn == 0xF) {
      _mm_storeu_si128(out, colour);
    } else {
      const __m128i mask = _mm_srai_epi32(words, 31);
      const __m128i old = _mm_loadu_si128(out);
      _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(mask, colour), _mm_andnot_si128(mask, old)));
    }
  }
  if constexpr (kRgba) {
    PortableReplaceRgba(dst + k, from + 4 * k, count - k, tint);
  } else {
    PortableReplaceWords(dst + k, reinterpret_cast<const std::uint32_t*>(from) + k, count - k, tint);
  }
}

void Sse2CopyRgba(std::uint32_t* dst, const std::uint8_t* rgba, int count) { Sse2Copy<true>(dst, rgba, count); }
void Sse2CopyWords(std::uint32_t* dst, const std::uint32_t* words, int count) { Sse2Copy<false>(dst, words, count); }
void Sse2ReplaceRgba(std::uint32_t* dst, const std::uint8_t* rgba, int count, const RowTint& tint) {
  Sse2Replace<true>(dst, rgba, count, tint);
}
void Sse2ReplaceWords(std::uint32_t* dst, const std::uint32_t* words, int count, const RowTint& tint) {
  Sse2Replace<false>(dst, words, count, tint);
}

constexpr Writers kSse2{"sse2", Sse2CopyRgba, Sse2CopyWords, Sse2ReplaceRgba, Sse2ReplaceWords};

// ---------------------------------------------------------------------------
// AVX2: eight pixels a step, r and b traded by one byte shuffle. Compiled
// for AVX2 function by function, so nothing here runs unless the machine
// says it has it. Each writer clears the vector registers' upper halves
// before it leaves (GCC inserts no vzeroupper before the tail call): left
// dirty, they made every SSE instruction the rest of the program runs
// slower, the glyph fills and the float maths of placement included, which
// doubled the time of the text drawn after a background.

#define ROW_COPY_AVX2 __attribute__((target("avx2")))

ROW_COPY_AVX2 inline __m256i Avx2RgbaToArgb(__m256i texels) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                         2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  return _mm256_shuffle_epi8(texels, order);
}

template <bool kRgba>
ROW_COPY_AVX2 inline __m256i Avx2Load(const void* from) {
  const __m256i raw = _mm256_loadu_si256(static_cast<const __m256i*>(from));
  if constexpr (kRgba) {
    return Avx2RgbaToArgb(raw);
  } else {
    return raw;
  }
}

// As Sse2Tinted; unpacking and packing both work within 128-bit halves,
// so the pixels come back in their order.
ROW_COPY_AVX2 inline __m256i Avx2Tinted(__m256i argb, __m256i tint16) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i lo_in = _mm256_unpacklo_epi8(argb, zero);
  const __m256i hi_in = _mm256_unpackhi_epi8(argb, zero);
  const __m256i lo_v = _mm256_add_epi16(_mm256_mullo_epi16(lo_in, tint16), half);
  const __m256i hi_v = _mm256_add_epi16(_mm256_mullo_epi16(hi_in, tint16), half);
  const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(lo_v, _mm256_srli_epi16(lo_v, 8)), 8);
  const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(hi_v, _mm256_srli_epi16(hi_v, 8)), 8);
  return _mm256_packus_epi16(lo, hi);
}

ROW_COPY_AVX2 inline __m256i Avx2TintLanes(const RowTint& tint) {
  const auto r = static_cast<short>(tint.r);
  const auto g = static_cast<short>(tint.g);
  const auto b = static_cast<short>(tint.b);
  return _mm256_setr_epi16(b, g, r, 255, b, g, r, 255, b, g, r, 255, b, g, r, 255);
}

template <bool kRgba>
ROW_COPY_AVX2 void Avx2Copy(std::uint32_t* dst, const void* src, int count) {
  const auto* from = static_cast<const std::uint8_t*>(src);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
  int k = 0;
  for (; k + 32 <= count; k += 32) {
    const __m256i a = Avx2Load<kRgba>(from + 4 * k);
    const __m256i b = Avx2Load<kRgba>(from + 4 * k + 32);
    const __m256i c = Avx2Load<kRgba>(from + 4 * k + 64);
    const __m256i d = Avx2Load<kRgba>(from + 4 * k + 96);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), _mm256_or_si256(a, opaque));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k + 8), _mm256_or_si256(b, opaque));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k + 16), _mm256_or_si256(c, opaque));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k + 24), _mm256_or_si256(d, opaque));
  }
  for (; k + 8 <= count; k += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), _mm256_or_si256(Avx2Load<kRgba>(from + 4 * k), opaque));
  }
  _mm256_zeroupper();
  if constexpr (kRgba) {
    Sse2CopyRgba(dst + k, from + 4 * k, count - k);
  } else {
    Sse2CopyWords(dst + k, reinterpret_cast<const std::uint32_t*>(from) + k, count - k);
  }
}

template <bool kRgba>
ROW_COPY_AVX2 void Avx2Replace(std::uint32_t* dst, const void* src, int count, const RowTint& tint) {
  const auto* from = static_cast<const std::uint8_t*>(src);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
  const __m256i tint16 = Avx2TintLanes(tint);
  const bool white = tint.White();
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i words = Avx2Load<kRgba>(from + 4 * k);
    const int drawn = _mm256_movemask_ps(_mm256_castsi256_ps(words));
    if (drawn == 0) {
      continue;
    }
    const __m256i colour = _mm256_or_si256(white ? words : Avx2Tinted(words, tint16), opaque);
    auto* out = reinterpret_cast<__m256i*>(dst + k);
    if (drawn == 0xFF) {
      _mm256_storeu_si256(out, colour);
    } else {
      const __m256i old = _mm256_loadu_si256(out);
      _mm256_storeu_si256(out, _mm256_blendv_epi8(old, colour, _mm256_srai_epi32(words, 31)));
    }
  }
  _mm256_zeroupper();
  if constexpr (kRgba) {
    Sse2ReplaceRgba(dst + k, from + 4 * k, count - k, tint);
  } else {
    Sse2ReplaceWords(dst + k, reinterpret_cast<const std::uint32_t*>(from) + k, count - k, tint);
  }
}

ROW_COPY_AVX2 void Avx2CopyRgba(std::uint32_t* dst, const std::uint8_t* rgba, int count) {
  Avx2Copy<true>(dst, rgba, count);
}
ROW_COPY_AVX2 void Avx2CopyWords(std::uint32_t* dst, const std::uint32_t* words, int count) {
  Avx2Copy<false>(dst, words, count);
}
ROW_COPY_AVX2 void Avx2ReplaceRgba(std::uint32_t* dst, const std::uint8_t* rgba, int count, const RowTint& tint) {
  Avx2Replace<true>(dst, rgba, count, tint);
}
ROW_COPY_AVX2 void Avx2ReplaceWords(std::uint32_t* dst, const std::uint32_t* words, int count, const RowTint& tint) {
  Avx2Replace<false>(dst, words, count, tint);
}

#undef ROW_COPY_AVX2

constexpr Writers kAvx2{"avx2", Avx2CopyRgba, Avx2CopyWords, Avx2ReplaceRgba, Avx2ReplaceWords};

bool MachineHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif  // ROW_COPY_X86

struct Variants {
  std::array<const Writers*, 3> list{};
  std::size_t count = 0;
};

Variants FindVariants() {
  Variants found;
  found.list[found.count++] = &kPortable;
#if ROW_COPY_X86
  found.list[found.count++] = &kSse2;
  if (MachineHasAvx2()) {
    found.list[found.count++] = &kAvx2;
  }
#endif
  return found;
}

const Variants& MachineVariants() {
  static const Variants variants = FindVariants();
  return variants;
}

}  // namespace

const Writers& Best() {
  static const Writers& best = *MachineVariants().list[MachineVariants().count - 1];
  return best;
}

std::span<const Writers* const> Supported() {
  const Variants& variants = MachineVariants();
  return {variants.list.data(), variants.count};
}

}  // namespace platform::row_copy
