// Every row writer variant this machine runs, each called by itself, against
// a pixel-by-pixel model of mask blending: runs of every length up to a few
// vector steps past the widest, at every misalignment of source and
// destination, with alphas on both sides of the 127/128 threshold, under a
// white tint and others.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/row_copy.h"

namespace platform::row_copy {
namespace {

struct Texel {
  std::uint8_t r, g, b, a;
};

// The model: a texel of alpha 128 or more shows its colour, each channel
// times the tint rounded to the nearest level (halves up), opaque; any
// other texel leaves the pixel as it was.
std::uint32_t Model(const Texel& t, std::uint32_t below, const RowTint& tint) {
  if (t.a < 128) return below;
  auto times = [](std::uint32_t v, std::uint32_t by) { return (v * by + 127) / 255; };
  return 0xFF000000u | (times(t.r, tint.r) << 16) | (times(t.g, tint.g) << 8) | times(t.b, tint.b);
}

// Which alphas a run's texels get.
enum class Alphas { AllOpaque, AllClear, AroundThreshold, Drawn, HalfRuns };

std::uint8_t AlphaFor(Alphas alphas, int k, std::mt19937& random) {
  static constexpr std::uint8_t kEdges[] = {0, 127, 128, 255};
  switch (alphas) {
    case Alphas::AllOpaque: return 255;
    case Alphas::AllClear: return 0;
    case Alphas::AroundThreshold: return kEdges[random() % 4];
    case Alphas::Drawn: return random() % 2 ? 128 : 255;  // every texel drawn, not every one opaque
    case Alphas::HalfRuns: return (k / 5) % 2 ? 127 : 200;  // runs of five, cutting across vector steps
  }
  return 0;
}

std::vector<Texel> MakeTexels(int count, Alphas alphas, std::mt19937& random) {
  std::vector<Texel> texels;
  for (int k = 0; k < count; ++k) {
    const auto r = static_cast<std::uint8_t>(random());
    const auto g = static_cast<std::uint8_t>(random());
    const auto b = static_cast<std::uint8_t>(random());
    texels.push_back({r, g, b, AlphaFor(alphas, k, random)});
  }
  return texels;
}

// What the writer is handed: the texels as r, g, b, a bytes starting
// `offset` bytes into a buffer that ends where they end (so a read past the
// run is caught by the address sanitizer), or as ARGB words.
std::vector<std::uint8_t> RgbaBytes(const std::vector<Texel>& texels, int offset) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(offset), 0xEE);
  for (const Texel& t : texels) bytes.insert(bytes.end(), {t.r, t.g, t.b, t.a});
  return bytes;
}

std::vector<std::uint32_t> ArgbWords(const std::vector<Texel>& texels, int offset) {
  std::vector<std::uint32_t> words(static_cast<std::size_t>(offset), 0xEEEEEEEEu);
  for (const Texel& t : texels) {
    words.push_back((std::uint32_t{t.a} << 24) | (std::uint32_t{t.r} << 16) | (std::uint32_t{t.g} << 8) | t.b);
  }
  return words;
}

constexpr int kGuard = 9;  // pixels before and after the run that must stay

std::uint32_t Below(int x) { return 0xFF000000u | static_cast<std::uint32_t>(x * 2654435761u) >> 8; }

enum class Writer { CopyRgba, CopyWords, ReplaceRgba, ReplaceWords };

const char* NameOf(Writer writer) {
  switch (writer) {
    case Writer::CopyRgba: return "copy_rgba";
    case Writer::CopyWords: return "copy_words";
    case Writer::ReplaceRgba: return "replace_rgba";
    case Writer::ReplaceWords: return "replace_words";
  }
  return "";
}

bool IsCopy(Writer writer) { return writer == Writer::CopyRgba || writer == Writer::CopyWords; }

// Runs one writer over one run and holds every pixel, the guards included,
// against the model. Returns an empty string or what went wrong.
std::string CheckRun(const Writers& writers, Writer writer, const std::vector<Texel>& texels, int src_offset,
                     int dst_offset, const RowTint& tint) {
  const int count = static_cast<int>(texels.size());
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(dst_offset + count + 2 * kGuard));
  for (std::size_t x = 0; x < pixels.size(); ++x) pixels[x] = Below(static_cast<int>(x));
  std::uint32_t* dst = pixels.data() + dst_offset + kGuard;
  const std::vector<std::uint8_t> bytes = RgbaBytes(texels, src_offset);
  const std::vector<std::uint32_t> words = ArgbWords(texels, src_offset);
  switch (writer) {
    case Writer::CopyRgba: writers.copy_rgba(dst, bytes.data() + src_offset, count); break;
    case Writer::CopyWords: writers.copy_words(dst, words.data() + src_offset, count); break;
    case Writer::ReplaceRgba: writers.replace_rgba(dst, bytes.data() + src_offset, count, tint); break;
    case Writer::ReplaceWords: writers.replace_words(dst, words.data() + src_offset, count, tint); break;
  }
  for (int x = 0; x < static_cast<int>(pixels.size()); ++x) {
    const int k = x - dst_offset - kGuard;
    std::uint32_t want = Below(x);
    if (k >= 0 && k < count) want = Model(texels[static_cast<std::size_t>(k)], Below(x), tint);
    if (pixels[static_cast<std::size_t>(x)] != want) {
      std::ostringstream what;
      what << NameOf(writer) << " length " << count << " source offset " << src_offset << " destination offset "
           << dst_offset << " tint " << tint.r << "," << tint.g << "," << tint.b << ": pixel " << k << " is 0x"
           << std::hex << pixels[static_cast<std::size_t>(x)] << ", want 0x" << want;
      return what.str();
    }
  }
  return {};
}

class RowWriters : public ::testing::TestWithParam<const Writers*> {};

struct TintCase {
  RowTint tint;
  bool for_copies;  // the copies are only asked for under white
};

// White; one channel a level short of white; rounding both ways at the
// ends of the range; black.
const TintCase kTints[] = {
    {{255, 255, 255}, true}, {{255, 254, 255}, false}, {{200, 77, 255}, false}, {{1, 128, 254}, false},
    {{0, 0, 0}, false},
};

TEST_P(RowWriters, MatchThePixelModelAtEveryLengthAndAlignment) {
  const Writers& writers = *GetParam();
  std::mt19937 random(7);
  for (Writer writer : {Writer::CopyRgba, Writer::CopyWords, Writer::ReplaceRgba, Writer::ReplaceWords}) {
    for (const TintCase& tint_case : kTints) {
      if (IsCopy(writer) && !tint_case.for_copies) continue;
      for (Alphas alphas : {Alphas::AllOpaque, Alphas::AllClear, Alphas::AroundThreshold, Alphas::Drawn,
                            Alphas::HalfRuns}) {
        // A copy is only asked for where every texel is drawn.
        if (IsCopy(writer) && (alphas != Alphas::AllOpaque && alphas != Alphas::Drawn)) continue;
        for (int count = 0; count <= 70; ++count) {
          for (int src_offset = 0; src_offset < 4; ++src_offset) {
            for (int dst_offset : {0, 1, 3, 6}) {
              const std::vector<Texel> texels = MakeTexels(count, alphas, random);
              const std::string fault = CheckRun(writers, writer, texels, src_offset, dst_offset, tint_case.tint);
              ASSERT_TRUE(fault.empty()) << writers.name << " " << fault;
            }
          }
        }
      }
    }
  }
}

// A row of the size the scrolling background draws, under each kind of
// tint, so the vector loops' long strides meet texels of every alpha too.
TEST_P(RowWriters, MatchThePixelModelOnAScreenWideRow) {
  const Writers& writers = *GetParam();
  std::mt19937 random(11);
  for (const TintCase& tint_case : kTints) {
    for (Alphas alphas : {Alphas::AroundThreshold, Alphas::HalfRuns, Alphas::Drawn}) {
      const std::vector<Texel> texels = MakeTexels(640, alphas, random);
      for (Writer writer : {Writer::ReplaceRgba, Writer::ReplaceWords}) {
        const std::string fault = CheckRun(writers, writer, texels, 1, 3, tint_case.tint);
        ASSERT_TRUE(fault.empty()) << writers.name << " " << fault;
      }
      if (tint_case.for_copies && alphas == Alphas::Drawn) {
        for (Writer writer : {Writer::CopyRgba, Writer::CopyWords}) {
          const std::string fault = CheckRun(writers, writer, texels, 3, 5, tint_case.tint);
          ASSERT_TRUE(fault.empty()) << writers.name << " " << fault;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVariantThisMachineRuns, RowWriters, ::testing::ValuesIn(Supported()),
                         [](const auto& variant) { return std::string(variant.param->name); });

TEST(RowWriterChoice, IsOneOfTheVariantsThisMachineRunsAndThePortableOneIsAmongThem) {
  const auto variants = Supported();
  ASSERT_FALSE(variants.empty());
  EXPECT_EQ(std::string(variants.front()->name), "portable");
  bool found = false;
  for (const Writers* writers : variants) found = found || writers == &Best();
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace platform::row_copy
