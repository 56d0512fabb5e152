#include "platform/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

bool IsBlank(const std::uint8_t* rows) {
  return std::all_of(rows, rows + platform::kGlyphHeight,
                     [](std::uint8_t row) { return row == 0; });
}

std::string Describe(int character) {
  return "character " + std::to_string(character) + " '" +
         std::string(1, static_cast<char>(character)) + "'";
}

TEST(Font, OnlyCharactersInTheFontHaveGlyphs) {
  for (int character : {-1, 0, 10, 31, 128, 255, 1000}) {
    EXPECT_EQ(platform::GlyphRows(character), nullptr) << character;
  }
  for (int character = platform::kFirstGlyph; character <= platform::kLastGlyph;
       ++character) {
    EXPECT_NE(platform::GlyphRows(character), nullptr) << character;
  }
}

TEST(Font, SpaceIsBlankAndEveryPrintableCharacterShowsPixels) {
  EXPECT_TRUE(IsBlank(platform::GlyphRows(' ')));
  for (int character = '!'; character <= '~'; ++character) {
    EXPECT_FALSE(IsBlank(platform::GlyphRows(character))) << Describe(character);
  }
  EXPECT_FALSE(IsBlank(platform::GlyphRows(platform::kLastGlyph)));
}

TEST(Font, EveryPrintableCharacterLooksDifferent) {
  for (int a = '!'; a <= '~'; ++a) {
    for (int b = a + 1; b <= '~'; ++b) {
      const std::uint8_t* rows_a = platform::GlyphRows(a);
      const std::uint8_t* rows_b = platform::GlyphRows(b);
      EXPECT_FALSE(std::equal(rows_a, rows_a + platform::kGlyphHeight, rows_b))
          << Describe(a) << " and " << Describe(b) << " are drawn the same";
    }
  }
}

// The minus sign is a seven pixel bar that starts at the left edge, so its
// row reads 0xFE: bit 7 is the leftmost pixel and the spacing column is bit 0.
TEST(Font, RowsStartAtTheTopWithBitSevenOnTheLeft) {
  const std::uint8_t* minus = platform::GlyphRows('-');
  for (int y = 0; y < platform::kGlyphHeight; ++y) {
    EXPECT_EQ(minus[y], y == 7 ? 0xFE : 0x00) << "row " << y;
  }

  // The underscore sits near the bottom and the caret near the top, which
  // pins down that row 0 is the top row.
  const std::uint8_t* underscore = platform::GlyphRows('_');
  EXPECT_EQ(underscore[14], 0xFF);
  EXPECT_EQ(platform::GlyphRows('^')[2], 0x10);
  EXPECT_EQ(platform::GlyphRows('^')[14], 0x00);

  // The slash climbs to the right: its lowest lit row holds the leftmost pixel.
  EXPECT_EQ(platform::GlyphRows('/')[11], 0x80);
  EXPECT_EQ(platform::GlyphRows('\\')[11], 0x02);
}

// Text baselines: capitals and digits end on row 11 and have blank rows on
// top, while only the letters with descenders reach below the baseline.
TEST(Font, LettersShareABaselineAndOnlyDescendersGoBelowIt) {
  constexpr int kBaseline = 11;
  auto lowest_lit_row = [](int character) {
    const std::uint8_t* rows = platform::GlyphRows(character);
    int lowest = -1;
    for (int y = 0; y < platform::kGlyphHeight; ++y) {
      if (rows[y] != 0) {
        lowest = y;
      }
    }
    return lowest;
  };
  const std::string descenders = "gjpqy";
  for (int character = 'a'; character <= 'z'; ++character) {
    const bool descends = descenders.find(static_cast<char>(character)) !=
                          std::string::npos;
    EXPECT_EQ(lowest_lit_row(character) > kBaseline, descends)
        << Describe(character);
  }
  const std::string upright = "ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789";
  for (char character : upright) {
    EXPECT_EQ(lowest_lit_row(character), kBaseline) << Describe(character);
    const std::uint8_t* rows = platform::GlyphRows(character);
    EXPECT_EQ(rows[0] | rows[1], 0) << Describe(character);
  }
}

}  // namespace
