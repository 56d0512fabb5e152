// PNG loading cut into a grid of frames, both ways: the whole picture cut
// afterwards, and the rows decoded straight into the frames, which must give
// the same frames or the same error. The first bytes choose the grid;
// the rest is the file:
//   0-1 cell width, 2-3 cell height (signed 16-bit little-endian),
//   4-7 first cell (signed 32-bit little-endian), 8 count + 8,
//   9 bit 0: mask colour magenta instead of black.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "check.h"
#include "platform/image.h"

namespace {

constexpr std::size_t kHeaderSize = 10;

struct Grid {
  int cell_w = 0;
  int cell_h = 0;
  int first = 0;
  int count = 0;
  platform::Rgb mask;
};

Grid ReadGrid(const std::uint8_t* p) {
  Grid grid;
  std::int16_t w = 0, h = 0;
  std::int32_t first = 0;
  std::memcpy(&w, p, 2);
  std::memcpy(&h, p + 2, 2);
  std::memcpy(&first, p + 4, 4);
  grid.cell_w = w;
  grid.cell_h = h;
  grid.first = first;
  // Few frames, so a huge sheet of 1x1 cells cannot cost gigabytes in
  // Frame bookkeeping; the game asks for at most a few dozen.
  grid.count = static_cast<int>(p[8]) - 8;
  grid.mask = (p[9] & 1) ? platform::Rgb{255, 0, 255} : platform::Rgb{0, 0, 0};
  return grid;
}

}  // namespace

// The straight decode against the whole picture and its cut.
void CheckDirectDecode(const std::uint8_t* data, std::size_t size, const Grid& grid,
                       const platform::ImageLoadResult& sheet, const platform::ImageLoadResult* cut) {
  const platform::ImageLoadResult direct = platform::DecodePngFrames(
      data, size, grid.mask, platform::FrameGrid{grid.cell_w, grid.cell_h, grid.first, grid.count}, "fuzz.png");
  fuzz::CheckImage(direct);
  const platform::ImageLoadResult& expected = cut ? *cut : sheet;
  FUZZ_REQUIRE(direct.ok == expected.ok);
  FUZZ_REQUIRE(direct.error == expected.error);
  if (!direct.ok) return;
  FUZZ_REQUIRE(direct.image.width == expected.image.width && direct.image.height == expected.image.height);
  FUZZ_REQUIRE(direct.image.FrameCount() == expected.image.FrameCount());
  for (std::size_t k = 0; k < direct.image.frames.size(); ++k) {
    const platform::Frame& a = direct.image.frames[k];
    const platform::Frame& b = expected.image.frames[k];
    FUZZ_REQUIRE(a.rgba == b.rgba && a.opaque_rows == b.opaque_rows);
    FUZZ_REQUIRE(a.trim_x0 == b.trim_x0 && a.trim_y0 == b.trim_y0 && a.trim_x1 == b.trim_x1 && a.trim_y1 == b.trim_y1);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) return 0;
  const Grid grid = ReadGrid(data);
  const platform::ImageLoadResult sheet =
      platform::DecodePng(data + kHeaderSize, size - kHeaderSize, grid.mask, "fuzz.png");
  fuzz::CheckImage(sheet);
  if (!sheet.ok) {
    CheckDirectDecode(data + kHeaderSize, size - kHeaderSize, grid, sheet, nullptr);
    return 0;
  }

  const platform::ImageLoadResult cut =
      platform::CutFrames(sheet.image, grid.cell_w, grid.cell_h, grid.first, grid.count, "fuzz.png");
  fuzz::CheckImage(cut);

  const platform::Frame& whole = sheet.image.frames[0];
  const bool fits = grid.cell_w > 0 && grid.cell_h > 0 && grid.first >= 0 && grid.count > 0 &&
                    static_cast<long long>(whole.width / grid.cell_w) * (whole.height / grid.cell_h) >=
                        static_cast<long long>(grid.first) + grid.count;
  FUZZ_REQUIRE(cut.ok == fits);
  CheckDirectDecode(data + kHeaderSize, size - kHeaderSize, grid, sheet, &cut);
  if (!cut.ok) return 0;

  FUZZ_REQUIRE(cut.image.FrameCount() == grid.count);
  FUZZ_REQUIRE(cut.image.width == grid.cell_w && cut.image.height == grid.cell_h);
  const int columns = whole.width / grid.cell_w;
  for (int k = 0; k < grid.count; ++k) {
    const int cell = grid.first + k;
    const int x0 = (cell % columns) * grid.cell_w;
    const int y0 = (cell / columns) * grid.cell_h;
    const platform::Frame& frame = cut.image.frames[static_cast<std::size_t>(k)];
    for (int y = 0; y < grid.cell_h; ++y) {
      const std::uint8_t* want = &whole.rgba[(static_cast<std::size_t>(y0 + y) * whole.width + x0) * 4];
      const std::uint8_t* got = &frame.rgba[static_cast<std::size_t>(y) * grid.cell_w * 4];
      FUZZ_REQUIRE(std::memcmp(want, got, static_cast<std::size_t>(grid.cell_w) * 4) == 0);
    }
  }
  return 0;
}
