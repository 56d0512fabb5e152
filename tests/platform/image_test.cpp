/*
 * Checks the image loaders against PNG files built in memory with libpng's writer. EncodePng turns
 * a PngLayout of packed rows into file bytes, and DecodePng, DecodePngFrames and CutFrames must
 * turn them into frames of straight RGBA. Each frame must carry a per-row opaque table and no
 * premultiplied table. KnownPicture pairs a layout with the pixels every decoder must give, so
 * ExpectFramesOfGrid can check any grid of cells texel by texel. The ImageFiles fixture writes the
 * same bytes to a temporary directory for the loaders that take a path and for Platform, whose
 * loaders throw StartupError instead of returning a failed result.
 */
#include "platform/image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless_backend.h"
#include "platform/platform.h"

namespace {

using platform::Image;
using platform::ImageLoadResult;
using platform::Rgb;
using Bytes = std::vector<std::uint8_t>;

// Mask colours: in formats with no alpha of their own, a pixel of exactly this colour decodes with
// alpha 0. Black is the mask Decode uses unless told otherwise.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kMagenta{255, 0, 255};

// What to write: rows are given already packed in PNG sample layout (16-bit
// samples big-endian, low bit depths packed high bit first).
struct PngLayout {
  // The defaults describe one 8-bit RGBA pixel, not interlaced; each test overrides only what its
  // format needs.
  int width = 1;
  int height = 1;
  int color_type = PNG_COLOR_TYPE_RGBA;
  int bit_depth = 8;
  int interlace = PNG_INTERLACE_NONE;
  std::vector<Bytes> rows;
  std::vector<png_color> palette;
  Bytes trns;  // palette alpha values
};

// libpng's write callback. EncodePng registers the output vector as the io pointer, so each chunk
// of file bytes is appended to it in order.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The output is a vector in memory, so there is nothing to flush.
void FlushNothing(png_structp) {}

// A libpng error handler must not return. A writer error can only come from a mistake in the
// test's layout, so the message is printed and the run aborts.
[[noreturn]] void WriteFailed(png_structp, png_const_charp message) {
  std::fprintf(stderr, "test PNG writer: %s\n", message);
  std::abort();
}

// Writes the header, the optional PLTE and tRNS chunks, all rows in one call and the end chunk,
// using default compression and filtering. Writer errors never come back here because WriteFailed
// aborts.
Bytes EncodePng(const PngLayout& layout) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, WriteFailed, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendBytes, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height), layout.bit_depth,
               layout.color_type, layout.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Only palette layouts set a palette. A tRNS list shorter than the palette leaves the later
  // entries opaque, as PNG defines it.
  if (!layout.palette.empty()) png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  if (!layout.trns.empty()) png_set_tRNS(png, info, layout.trns.data(), static_cast<int>(layout.trns.size()), nullptr);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // png_write_image takes non-const row pointers, so it is given pointers into copies rather than
  // into the const layout.
  std::vector<Bytes> copies = layout.rows;
  for (Bytes& row : copies) rows.push_back(row.data());
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Decodes with the black mask by default, under a file name that error messages can be checked
// against.
ImageLoadResult Decode(const Bytes& bytes, Rgb mask = kBlack, const std::string& name = "test.png") {
  return platform::DecodePng(bytes.data(), bytes.size(), mask, name);
}

// One straight RGBA pixel as four bytes, in the order that both 8-bit RGBA rows and decoded frames
// use.
Bytes Pixel(int r, int g, int b, int a) {
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
          static_cast<std::uint8_t>(a)};
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// An RGBA picture whose channel c at (x, y) is channel(x, y, c).
template <typename Channel>
PngLayout RgbaLayout(int width, int height, Channel&& channel) {
  // Row y holds channel(x, y, 0..3) for each x in turn, which is also the straight RGBA a decoder
  // should give, since RGBA is never masked.
  PngLayout layout;
  layout.width = width;
  layout.height = height;
  for (int y = 0; y < height; ++y) {
    Bytes row;
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) row.push_back(static_cast<std::uint8_t>(channel(x, y, c)));
    }
    layout.rows.push_back(row);
  }
  return layout;
}

// A small RGBA picture whose pixels all differ.
PngLayout Gradient(int width, int height) {
  // Blue is x + y * width, the pixel's row-major index, so pixels differ while a picture has at
  // most 256 of them. Alpha 255 - x - y stays above 0 at the sizes used, e.g. 241 at the far
  // corner of 9x7.
  return RgbaLayout(width, height, [width](int x, int y, int c) {
    const int channels[4] = {x * 20 + 1, y * 30 + 2, x + y * width, 255 - x - y};
    return channels[c];
  });
}

struct DecodeCase {
  std::string name;
  PngLayout layout;
  Rgb mask;
  Bytes rgba;  // expected decoded pixels, row-major
};

TEST(DecodePng, TurnsEveryPixelFormatIntoStraightRgba) {
  PngLayout rgba;
  rgba.width = 3;
  rgba.rows = {Concat({Pixel(10, 20, 30, 40), Pixel(0, 0, 0, 255), Pixel(255, 0, 255, 0)})};

  PngLayout rgb;
  rgb.width = 3;
  rgb.color_type = PNG_COLOR_TYPE_RGB;
  // With the black mask only the exact (0, 0, 0) pixel turns transparent; (1, 0, 0) stays opaque.
  rgb.rows = {{0, 0, 0, 1, 0, 0, 200, 100, 50}};

  PngLayout rgb_magenta = rgb;
  rgb_magenta.width = 4;
  // Only the exact magenta pixel is masked. (255, 0, 254) and (255, 1, 255) differ by one step and
  // stay opaque, and black is kept under this mask.
  rgb_magenta.rows = {{255, 0, 255, 0, 0, 0, 255, 0, 254, 255, 1, 255}};

  PngLayout grey;
  grey.width = 3;
  grey.color_type = PNG_COLOR_TYPE_GRAY;
  // Grey samples expand to equal red, green and blue; level 0 matches the black mask and decodes
  // transparent.
  grey.rows = {{0, 128, 255}};

  PngLayout grey_alpha;
  grey_alpha.width = 2;
  grey_alpha.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
  // Grey with alpha takes its alpha from the file: 100 for the first pixel and 0 for the second.
  grey_alpha.rows = {{50, 100, 0, 0}};

  PngLayout grey_low_bits;
  grey_low_bits.width = 4;
  grey_low_bits.color_type = PNG_COLOR_TYPE_GRAY;
  // 2-bit levels scale by 255 / 3 = 85, giving 0, 85, 170 and 255.
  grey_low_bits.bit_depth = 2;
  grey_low_bits.rows = {{0b00011011}};  // levels 0, 1, 2, 3

  PngLayout palette;
  palette.width = 3;
  palette.color_type = PNG_COLOR_TYPE_PALETTE;
  // The mask is matched against the palette entry's colour. Index 0 is black and index 2 magenta,
  // so which of them turns transparent depends on the mask.
  palette.palette = {{0, 0, 0}, {10, 200, 30}, {255, 0, 255}};
  palette.rows = {{1, 0, 2}};

  PngLayout palette_4bit = palette;
  // At 4 bits each byte holds two indices, high nibble first.
  palette_4bit.bit_depth = 4;
  palette_4bit.rows = {{0x10, 0x20}};  // indices 1, 0, 2 (and padding)

  // Once tRNS is present, the palette's own alpha is used and the mask is ignored, magenta
  // included.
  PngLayout palette_trns = palette;
  palette_trns.trns = {255, 128};  // index 2 has no entry, so it is opaque
  palette_trns.rows = {{0, 1, 2}};

  PngLayout rgba16;
  rgba16.width = 2;
  // Each 16-bit sample here has equal bytes, e.g. 0x1212 = 0x12 * 257. It maps to that byte
  // whether the decoder keeps the high byte or scales down by 257.
  rgba16.bit_depth = 16;
  rgba16.rows = {{0x12, 0x12, 0xAB, 0xAB, 0x00, 0x00, 0xFF, 0xFF,  // one pixel
                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x80}};

  PngLayout rgb16;
  rgb16.width = 2;
  rgb16.color_type = PNG_COLOR_TYPE_RGB;
  rgb16.bit_depth = 16;
  // All-zero samples match the black mask once narrowed, so the first pixel decodes transparent.
  rgb16.rows = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x40, 0x80, 0x80, 0xC0, 0xC0}};

  PngLayout grey16;
  grey16.width = 2;
  grey16.color_type = PNG_COLOR_TYPE_GRAY;
  grey16.bit_depth = 16;
  grey16.rows = {{0x00, 0x00, 0x66, 0x66}};

  PngLayout tall;
  tall.height = 3;
  tall.color_type = PNG_COLOR_TYPE_RGB;
  // Three one-pixel rows catch rows placed out of order; the black middle row is masked.
  tall.rows = {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}};

  const std::vector<DecodeCase> cases = {
      {"RGBA keeps its alpha and is not masked", rgba, kBlack,
       Concat({Pixel(10, 20, 30, 40), Pixel(0, 0, 0, 255), Pixel(255, 0, 255, 0)})},
      {"RGB with the black mask", rgb, kBlack, Concat({Pixel(0, 0, 0, 0), Pixel(1, 0, 0, 255), Pixel(200, 100, 50, 255)})},
      {"RGB with a magenta mask", rgb_magenta, kMagenta,
       Concat({Pixel(255, 0, 255, 0), Pixel(0, 0, 0, 255), Pixel(255, 0, 254, 255), Pixel(255, 1, 255, 255)})},
      {"grey", grey, kBlack, Concat({Pixel(0, 0, 0, 0), Pixel(128, 128, 128, 255), Pixel(255, 255, 255, 255)})},
      {"grey with alpha", grey_alpha, kBlack, Concat({Pixel(50, 50, 50, 100), Pixel(0, 0, 0, 0)})},
      {"2-bit grey", grey_low_bits, kBlack,
       Concat({Pixel(0, 0, 0, 0), Pixel(85, 85, 85, 255), Pixel(170, 170, 170, 255), Pixel(255, 255, 255, 255)})},
      {"palette with the black mask", palette, kBlack,
       Concat({Pixel(10, 200, 30, 255), Pixel(0, 0, 0, 0), Pixel(255, 0, 255, 255)})},
      {"palette with a magenta mask", palette, kMagenta,
       Concat({Pixel(10, 200, 30, 255), Pixel(0, 0, 0, 255), Pixel(255, 0, 255, 0)})},
      {"4-bit palette", palette_4bit, kBlack,
       Concat({Pixel(10, 200, 30, 255), Pixel(0, 0, 0, 0), Pixel(255, 0, 255, 255)})},
      {"palette with tRNS keeps its alpha and gets no mask", palette_trns, kBlack,
       Concat({Pixel(0, 0, 0, 255), Pixel(10, 200, 30, 128), Pixel(255, 0, 255, 255)})},
      {"palette with tRNS and a magenta mask", palette_trns, kMagenta,
       Concat({Pixel(0, 0, 0, 255), Pixel(10, 200, 30, 128), Pixel(255, 0, 255, 255)})},
      {"16-bit RGBA", rgba16, kBlack, Concat({Pixel(0x12, 0xAB, 0x00, 0xFF), Pixel(0, 0, 0, 0x80)})},
      {"16-bit RGB with the black mask", rgb16, kBlack, Concat({Pixel(0, 0, 0, 0), Pixel(0x40, 0x80, 0xC0, 255)})},
      {"16-bit grey", grey16, kBlack, Concat({Pixel(0, 0, 0, 0), Pixel(0x66, 0x66, 0x66, 255)})},
      {"rows in order", tall, kBlack, Concat({Pixel(1, 2, 3, 255), Pixel(0, 0, 0, 0), Pixel(4, 5, 6, 255)})},
  };
  // Every format must decode to a single frame of the picture's full size.
  for (const DecodeCase& c : cases) {
    const ImageLoadResult result = Decode(EncodePng(c.layout), c.mask);
    ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
    const Image& image = result.image;
    EXPECT_EQ(image.width, c.layout.width) << c.name;
    EXPECT_EQ(image.height, c.layout.height) << c.name;
    ASSERT_EQ(image.FrameCount(), 1) << c.name;
    EXPECT_EQ(image.frames[0].width, c.layout.width) << c.name;
    EXPECT_EQ(image.frames[0].height, c.layout.height) << c.name;
    EXPECT_EQ(image.frames[0].rgba, c.rgba) << c.name;
  }
}

// Adam7 stores pixels in seven passes, yet the decoded frame must be the same row-major RGBA as
// the plain file's.
TEST(DecodePng, InterlacedPictureDecodesLikeAPlainOne) {
  PngLayout plain = Gradient(9, 7);
  PngLayout interlaced = plain;
  interlaced.interlace = PNG_INTERLACE_ADAM7;
  const ImageLoadResult a = Decode(EncodePng(plain));
  const ImageLoadResult b = Decode(EncodePng(interlaced));
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(a.image.frames[0].rgba, b.image.frames[0].rgba);
  // RGBA is never masked and the gradient's rows are already straight RGBA, so the frame equals
  // the rows joined.
  EXPECT_EQ(a.image.frames[0].rgba, Concat(plain.rows));
}

// The premultiplied table is the canvas's to build when a draw first needs
// it: a frame only ever drawn whole never holds one.
TEST(DecodePng, FillsTheOpaqueRowTableAndLeavesThePremultipliedOneForLater) {
  // Alpha 127 and 128 sit on either side of the threshold: a row counts as opaque only when every
  // alpha in it is at least 128.
  PngLayout layout;
  layout.width = 4;
  layout.height = 3;
  layout.rows = {Concat({Pixel(200, 100, 50, 0), Pixel(200, 100, 50, 127), Pixel(200, 100, 50, 128),
                         Pixel(200, 100, 50, 255)}),
                 Concat({Pixel(200, 100, 50, 128), Pixel(0, 0, 0, 255), Pixel(200, 100, 50, 200),
                         Pixel(200, 100, 50, 128)}),
                 Concat({Pixel(200, 100, 50, 255), Pixel(0, 0, 0, 255), Pixel(200, 100, 50, 255),
                         Pixel(200, 100, 50, 127)})};
  const ImageLoadResult result = Decode(EncodePng(layout));
  ASSERT_TRUE(result.ok) << result.error;
  const platform::Frame& frame = result.image.frames[0];
  // Only the middle row is solid throughout; the last one fails on its last texel.
  EXPECT_EQ(frame.opaque_rows, (Bytes{0, 1, 0}));
  EXPECT_EQ(frame.premultiplied, nullptr);
  // Alpha(x, y) reads pixel (1, 0)'s straight alpha, 127.
  EXPECT_EQ(frame.Alpha(1, 0), 127);
}

// The side limit is inclusive: a side of exactly kMaxImageSide decodes, and one more is refused
// with an error that starts with the file name.
TEST(DecodePng, RefusesSidesAboveTheLimit) {
  struct Case {
    int width, height;
    bool ok;
  };
  const std::vector<Case> cases = {
      {platform::kMaxImageSide, 1, true},
      {1, platform::kMaxImageSide, true},
      {platform::kMaxImageSide + 1, 1, false},
      {1, platform::kMaxImageSide + 1, false},
  };
  for (const Case& c : cases) {
    PngLayout layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.color_type = PNG_COLOR_TYPE_GRAY;
    // One grey byte per pixel, all with the same level, since only the size matters here.
    layout.rows.assign(static_cast<std::size_t>(c.height), Bytes(static_cast<std::size_t>(c.width), 7));
    const ImageLoadResult result = Decode(EncodePng(layout), kBlack, "big.png");
    EXPECT_EQ(result.ok, c.ok) << c.width << "x" << c.height << " " << result.error;
    if (!c.ok) {
      EXPECT_EQ(result.error.rfind("big.png: ", 0), 0u) << result.error;
    }
  }
}

// Every malformed input must fail with an error that starts with the given name and a colon and
// goes on to give a reason.
TEST(DecodePng, CorruptDataIsAnErrorNamingTheFile) {
  const Bytes good = EncodePng(Gradient(8, 8));
  std::vector<std::pair<std::string, Bytes>> cases;
  cases.emplace_back("empty", Bytes{});
  cases.emplace_back("text", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!', '\n'});
  Bytes noise(300);
  // A fixed-seed linear congruential sequence, taking the top byte at each step, gives the same
  // 300 bytes of noise on every run.
  std::uint32_t state = 12345;
  for (std::uint8_t& b : noise) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  cases.emplace_back("random bytes", noise);
  // The first 8 bytes of a valid file are the PNG signature, so this input passes the signature
  // check and fails later.
  Bytes signed_noise(good.begin(), good.begin() + 8);
  signed_noise.insert(signed_noise.end(), noise.begin(), noise.end());
  cases.emplace_back("signature then random bytes", signed_noise);
  // 7 bytes is short of the 8-byte signature, and 8 is the signature alone. 20 ends inside the
  // 25-byte header chunk, and 33 keeps exactly signature and header. Half the file cuts the data,
  // good.size() - 13 drops the 12-byte end chunk and one byte before it, and good.size() - 1 cuts
  // the end chunk's last byte.
  for (std::size_t keep : {std::size_t{7}, std::size_t{8}, std::size_t{20}, std::size_t{33}, good.size() / 2,
                           good.size() - 13, good.size() - 1}) {
    cases.emplace_back("truncated to " + std::to_string(keep), Bytes(good.begin(), good.begin() + static_cast<long>(keep)));
  }
  Bytes flipped = good;
  flipped[good.size() / 2] ^= 0xFF;  // inside the compressed data: its checksum breaks
  cases.emplace_back("damaged data", flipped);

  for (const auto& [name, bytes] : cases) {
    const ImageLoadResult result = platform::DecodePng(bytes.data(), bytes.size(), kBlack, "gfx/ship.png");
    EXPECT_FALSE(result.ok) << name;
    EXPECT_EQ(result.error.rfind("gfx/ship.png: ", 0), 0u) << name << ": " << result.error;
    EXPECT_GT(result.error.size(), std::string("gfx/ship.png: ").size()) << name << " gives a reason";
  }
}

// A sheet of columns x rows cells: red numbers the cell in reading order,
// green and blue give the position inside the cell.
Image Sheet(int columns, int rows, int cell_w, int cell_h) {
  // Built directly as a decoded frame with alpha 255 throughout, so cutting is tested apart from
  // PNG decoding.
  Image whole;
  whole.width = columns * cell_w;
  whole.height = rows * cell_h;
  platform::Frame frame;
  frame.width = whole.width;
  frame.height = whole.height;
  frame.rgba.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      // Cells are numbered in reading order. With 3 columns of 4x3 cells, pixel (5, 4) is in cell
      // (4 / 3) * 3 + 5 / 4 = 4 and gets red 41.
      const int cell = (y / cell_h) * columns + x / cell_w;
      std::uint8_t* px = &frame.rgba[(static_cast<std::size_t>(y) * frame.width + x) * 4];
      px[0] = static_cast<std::uint8_t>(cell * 10 + 1);
      px[1] = static_cast<std::uint8_t>(x % cell_w);
      px[2] = static_cast<std::uint8_t>(y % cell_h);
      px[3] = 255;
    }
  }
  platform::FinishFrame(frame);
  whole.frames.push_back(frame);
  return whole;
}

// A cut frame must be exactly cell number cell: its size, every pixel's red tag and position
// inside the cell, an opaque entry of 1 for each row, and no premultiplied table yet.
void ExpectCell(const platform::Frame& frame, int cell, int cell_w, int cell_h) {
  ASSERT_EQ(frame.width, cell_w);
  ASSERT_EQ(frame.height, cell_h);
  for (int y = 0; y < cell_h; ++y) {
    for (int x = 0; x < cell_w; ++x) {
      const std::uint8_t* px = &frame.rgba[(static_cast<std::size_t>(y) * cell_w + x) * 4];
      ASSERT_EQ(px[0], cell * 10 + 1) << "cell " << cell << " at " << x << "," << y;
      ASSERT_EQ(px[1], x);
      ASSERT_EQ(px[2], y);
    }
  }
  EXPECT_EQ(frame.opaque_rows, Bytes(static_cast<std::size_t>(cell_h), 1));  // the sheet is solid
  EXPECT_EQ(frame.premultiplied, nullptr);
}

// The 12x6 sheet holds 6 cells of 4x3. Each run of count cells from first must come back in order,
// and the cut image takes the cell's size.
TEST(CutFrames, CutsCellsInReadingOrder) {
  struct Case {
    int first, count;
  };
  for (const Case& c : std::vector<Case>{{0, 6}, {2, 3}, {5, 1}, {3, 1}}) {
    const ImageLoadResult cut = platform::CutFrames(Sheet(3, 2, 4, 3), 4, 3, c.first, c.count, "sheet.png");
    ASSERT_TRUE(cut.ok) << cut.error;
    EXPECT_EQ(cut.image.width, 4);
    EXPECT_EQ(cut.image.height, 3);
    ASSERT_EQ(cut.image.FrameCount(), c.count);
    for (int k = 0; k < c.count; ++k) ExpectCell(cut.image.frames[static_cast<std::size_t>(k)], c.first + k, 4, 3);
  }
}

TEST(CutFrames, IgnoresALeftoverStripAtTheEdges) {
  // Cells of 5x2 leave a strip two pixels wide at the right of the 12x6
  // sheet: it holds 2 columns and 3 rows of them.
  const ImageLoadResult cut = platform::CutFrames(Sheet(3, 2, 4, 3), 5, 2, 0, 6, "sheet.png");
  ASSERT_TRUE(cut.ok) << cut.error;
  ASSERT_EQ(cut.image.FrameCount(), 6);
  // The second cell starts at x = 5, the third starts the second row at y = 2.
  EXPECT_EQ(cut.image.frames[1].rgba[1], 5 % 4);
  EXPECT_EQ(cut.image.frames[1].rgba[2], 0);
  EXPECT_EQ(cut.image.frames[2].rgba[1], 0);
  EXPECT_EQ(cut.image.frames[2].rgba[2], 2);
  // Only 6 whole 5x2 cells fit, so asking for 7 fails.
  EXPECT_EQ(platform::CutFrames(Sheet(3, 2, 4, 3), 5, 2, 0, 7, "sheet.png").ok, false);
}

TEST(CutFrames, TooFewCellsOrABadCellSizeIsAnError) {
  struct Case {
    int cell_w, cell_h, first, count;
  };
  // The cases are runs past the 6 cells ({0, 7}, {5, 2}, {6, 1}), cells wider or taller than the
  // 12x6 sheet, zero or negative sides, a negative first cell and a count of zero.
  const std::vector<Case> cases = {
      {4, 3, 0, 7}, {4, 3, 5, 2}, {4, 3, 6, 1}, {13, 3, 0, 1}, {4, 7, 0, 1},
      {0, 3, 0, 1}, {4, 0, 0, 1}, {-4, 3, 0, 1}, {4, 3, -1, 2}, {4, 3, 0, 0},
  };
  for (const Case& c : cases) {
    const ImageLoadResult cut = platform::CutFrames(Sheet(3, 2, 4, 3), c.cell_w, c.cell_h, c.first, c.count, "sheet.png");
    EXPECT_FALSE(cut.ok) << c.cell_w << "x" << c.cell_h << " from " << c.first << " count " << c.count;
    EXPECT_EQ(cut.error.rfind("sheet.png: ", 0), 0u) << cut.error;
  }
}

// The handle is half of each side as a float, so odd sides give halves: 5x3 gives (2.5, 1.5), and
// an empty 0x0 image gives (0, 0).
TEST(CenterHandle, PutsTheHandleAtTheMiddleOfAFrame) {
  struct Case {
    int width, height;
    float x, y;
  };
  for (const Case& c : std::vector<Case>{{32, 32, 16.0f, 16.0f}, {5, 3, 2.5f, 1.5f}, {1, 1, 0.5f, 0.5f}, {0, 0, 0, 0}}) {
    Image image;
    image.width = c.width;
    image.height = c.height;
    platform::CenterHandle(image);
    EXPECT_EQ(image.handle_x, c.x) << c.width << "x" << c.height;
    EXPECT_EQ(image.handle_y, c.y) << c.width << "x" << c.height;
  }
  // After a cut, the handle centres one cell, not the sheet.
  ImageLoadResult cut = platform::CutFrames(Sheet(3, 2, 4, 3), 4, 3, 0, 6, "sheet.png");
  ASSERT_TRUE(cut.ok);
  // Called through the Platform class, with no Platform instance.
  platform::Platform::CenterHandle(cut.image);
  EXPECT_EQ(cut.image.handle_x, 2.0f);
  EXPECT_EQ(cut.image.handle_y, 1.5f);
}

// A picture with known pixels in one PNG format: the rows as written and
// the straight RGBA every decoder must give for them.
struct KnownPicture {
  std::string name;
  PngLayout layout;
  Rgb mask;
  Bytes rgba;  // expected, row-major

  // Row-major offset of pixel (x, y) in the expected bytes; in the 12-wide pictures, (2, 1) starts
  // at (1 * 12 + 2) * 4 = 56.
  const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * layout.width + x) * 4]; }
};

// Channel values that differ from pixel to pixel; every fifth pixel of the
// colour formats is magenta and every seventh grey level black, so masks bite.
int Red(int x, int y) { return (x + y) % 5 == 0 ? 255 : (x * 19 + y * 3 + 1) % 256; }
int Green(int x, int y) { return (x + y) % 5 == 0 ? 0 : (y * 23 + x + 5) % 256; }
int Blue(int x, int y) { return (x + y) % 5 == 0 ? 255 : (x * y * 7 + 9) % 256; }
// Alpha falls on both sides of 128, e.g. 111 at (3, 0) and 148 at (4, 0), so a cell's rows can
// come out opaque or not.
int AlphaAt(int x, int y) { return (x * 37 + y * 11) % 256; }
int Grey(int x, int y) { return (x + 2 * y) % 7 == 0 ? 0 : (x * 29 + y * 17 + 3) % 256; }

void PushPixel(Bytes& out, int r, int g, int b, int a) {
  const Bytes px = Pixel(r, g, b, a);
  out.insert(out.end(), px.begin(), px.end());
}

// A 16-bit sample written with the same high and low byte.
void PushWide(Bytes& row, int value) {
  // A 16-bit sample with both bytes equal to v is v * 257, which narrows back to v, so 16-bit
  // pictures expect the same bytes as 8-bit ones.
  row.push_back(static_cast<std::uint8_t>(value));
  row.push_back(static_cast<std::uint8_t>(value));
}

// Builds a 12x9 picture in one format from the channel functions and records, pixel by pixel, the
// RGBA a decoder must give, mask included. Colour formats use the magenta mask and grey ones the
// black mask.
KnownPicture MakeKnown(const std::string& name, int color_type, int bit_depth, bool with_trns, int interlace) {
  constexpr int kWidth = 12, kHeight = 9;
  KnownPicture picture{name, {}, kBlack, {}};
  PngLayout& layout = picture.layout;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.color_type = color_type;
  layout.bit_depth = bit_depth;
  layout.interlace = interlace;
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 16; ++i) {
      // Sixteen entries, with entry 3 magenta so that the mask has something to hit in palette
      // pictures.
      layout.palette.push_back(i == 3 ? png_color{255, 0, 255}
                                      : png_color{static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 9),
                                                  static_cast<png_byte>(i * 5 + 7)});
    }
    if (with_trns) layout.trns = {255, 0, 128, 10, 200};  // entries past these are opaque
  }
  const bool colour = color_type == PNG_COLOR_TYPE_RGB || color_type == PNG_COLOR_TYPE_RGBA ||
                      color_type == PNG_COLOR_TYPE_PALETTE;
  picture.mask = colour ? kMagenta : kBlack;
  for (int y = 0; y < kHeight; ++y) {
    Bytes row;
    for (int x = 0; x < kWidth; ++x) {
      const int r = Red(x, y), g = Green(x, y), b = Blue(x, y), a = AlphaAt(x, y), v = Grey(x, y);
      const bool wide = bit_depth == 16;
      switch (color_type) {
        case PNG_COLOR_TYPE_RGBA:
          // At 16 bits each channel becomes two equal bytes; at 8 bits it becomes one.
          for (int c : {r, g, b, a}) wide ? PushWide(row, c) : row.push_back(static_cast<std::uint8_t>(c));
          PushPixel(picture.rgba, r, g, b, a);
          break;
        case PNG_COLOR_TYPE_RGB:
          for (int c : {r, g, b}) wide ? PushWide(row, c) : row.push_back(static_cast<std::uint8_t>(c));
          // The expected alpha comes from the pixel's own values, so any pixel that comes out
          // magenta turns transparent, whether or not (x + y) % 5 chose it.
          PushPixel(picture.rgba, r, g, b, (r == 255 && g == 0 && b == 255) ? 0 : 255);
          break;
        case PNG_COLOR_TYPE_GRAY:
          wide ? PushWide(row, v) : row.push_back(static_cast<std::uint8_t>(v));
          // Grey level 0 is the black mask, so it decodes transparent.
          PushPixel(picture.rgba, v, v, v, v == 0 ? 0 : 255);
          break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
          // Grey with alpha keeps the file's alpha, and no mask is expected.
          for (int c : {v, a}) wide ? PushWide(row, c) : row.push_back(static_cast<std::uint8_t>(c));
          PushPixel(picture.rgba, v, v, v, a);
          break;
        case PNG_COLOR_TYPE_PALETTE: {
          // The index is (x * 5 + y * 3) % 16, e.g. 5 at (1, 0) and 3, the magenta entry, at (0,
          // 1).
          const int index = (x * 5 + y * 3) % 16;
          const png_color& entry = layout.palette[static_cast<std::size_t>(index)];
          int alpha = entry.red == 255 && entry.green == 0 && entry.blue == 255 ? 0 : 255;
          // With tRNS present the mask no longer counts. Indices 0 to 4 take the listed alpha, so
          // entry 3 gets 10 rather than 0, and later entries stay opaque.
          if (with_trns) alpha = index < static_cast<int>(layout.trns.size()) ? layout.trns[index] : 255;
          // At 4 bits, even x starts a new byte in its high nibble and odd x fills the low nibble.
          // 12 is even, so no row needs padding.
          if (bit_depth == 4) {
            if (x % 2 == 0) row.push_back(static_cast<std::uint8_t>(index << 4));
            else row.back() = static_cast<std::uint8_t>(row.back() | index);
          } else {
            row.push_back(static_cast<std::uint8_t>(index));
          }
          PushPixel(picture.rgba, entry.red, entry.green, entry.blue, alpha);
          break;
        }
      }
    }
    layout.rows.push_back(row);
  }
  return picture;
}

// Thirteen pictures covering the five PNG colour types, bit depths 4, 8 and 16, palette tRNS and
// Adam7 interlacing.
std::vector<KnownPicture> EveryFormat() {
  const int plain = PNG_INTERLACE_NONE, adam7 = PNG_INTERLACE_ADAM7;
  return {
      MakeKnown("RGBA", PNG_COLOR_TYPE_RGBA, 8, false, plain),
      MakeKnown("RGB, magenta masked", PNG_COLOR_TYPE_RGB, 8, false, plain),
      MakeKnown("grey, black masked", PNG_COLOR_TYPE_GRAY, 8, false, plain),
      MakeKnown("grey with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, plain),
      MakeKnown("palette, magenta masked", PNG_COLOR_TYPE_PALETTE, 8, false, plain),
      MakeKnown("4-bit palette", PNG_COLOR_TYPE_PALETTE, 4, false, plain),
      MakeKnown("palette with tRNS", PNG_COLOR_TYPE_PALETTE, 8, true, plain),
      MakeKnown("16-bit RGBA", PNG_COLOR_TYPE_RGBA, 16, false, plain),
      MakeKnown("16-bit RGB, masked", PNG_COLOR_TYPE_RGB, 16, false, plain),
      MakeKnown("16-bit grey", PNG_COLOR_TYPE_GRAY, 16, false, plain),
      MakeKnown("interlaced RGB", PNG_COLOR_TYPE_RGB, 8, false, adam7),
      MakeKnown("interlaced 16-bit RGBA", PNG_COLOR_TYPE_RGBA, 16, false, adam7),
      MakeKnown("interlaced palette with tRNS", PNG_COLOR_TYPE_PALETTE, 8, true, adam7),
  };
}

// Every texel of every frame against the known picture, and the tables
// against their definitions.
void ExpectFramesOfGrid(const KnownPicture& picture, const platform::FrameGrid& grid, const ImageLoadResult& cut,
                        const std::string& label) {
  ASSERT_TRUE(cut.ok) << label << ": " << cut.error;
  ASSERT_EQ(cut.image.FrameCount(), grid.count) << label;
  EXPECT_EQ(cut.image.width, grid.cell_w) << label;
  EXPECT_EQ(cut.image.height, grid.cell_h) << label;
  // Only whole cells count, so a leftover strip at the right is skipped; e.g. 12 / 5 = 2 columns
  // of 5-wide cells.
  const int columns = picture.layout.width / grid.cell_w;
  for (int k = 0; k < grid.count; ++k) {
    const platform::Frame& frame = cut.image.frames[static_cast<std::size_t>(k)];
    ASSERT_EQ(frame.width, grid.cell_w) << label;
    ASSERT_EQ(frame.height, grid.cell_h) << label;
    ASSERT_EQ(frame.rgba.size(), static_cast<std::size_t>(grid.cell_w) * grid.cell_h * 4) << label;
    ASSERT_EQ(frame.opaque_rows.size(), static_cast<std::size_t>(grid.cell_h)) << label;
    ASSERT_EQ(frame.premultiplied, nullptr) << label;
    const int cell = grid.first + k;
    // The cell's origin in the picture; with 5x4 cells (2 columns), cell 3 starts at (5, 4).
    const int x0 = (cell % columns) * grid.cell_w;
    const int y0 = (cell / columns) * grid.cell_h;
    for (int y = 0; y < grid.cell_h; ++y) {
      bool solid = true;
      // A row is opaque exactly when every alpha in it is at least 128. The frame's table is
      // checked against this definition.
      for (int x = 0; x < grid.cell_w; ++x) solid = solid && picture.At(x0 + x, y0 + y)[3] >= 128;
      ASSERT_EQ(frame.opaque_rows[static_cast<std::size_t>(y)], solid ? 1 : 0) << label << ", frame " << k << " row " << y;
      for (int x = 0; x < grid.cell_w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * grid.cell_w + x;
        const std::uint8_t* want = picture.At(x0 + x, y0 + y);
        const std::uint8_t* got = &frame.rgba[i * 4];
        ASSERT_EQ(Bytes(got, got + 4), Bytes(want, want + 4))
            << label << ", frame " << k << " at " << x << "," << y << " (picture " << x0 + x << "," << y0 + y << ")";
      }
    }
  }
}

// Grids over the 12x9 pictures: several cells a row, cells as wide as the
// picture (whose rows are decoded in place), leftover strips at the right
// and bottom, and runs that start inside a row of cells.
const std::vector<platform::FrameGrid> kGrids = {
    {4, 3, 0, 9}, {4, 3, 2, 5}, {4, 3, 8, 1}, {12, 3, 0, 3}, {12, 3, 1, 2}, {12, 2, 1, 3},
    {5, 4, 0, 4}, {5, 4, 3, 1}, {6, 9, 1, 1}, {12, 9, 0, 1}, {1, 1, 50, 20}, {7, 2, 0, 4},
};

// Each of the 13 formats is cut by each of the 12 grids, 156 decodes in all. Grid {1, 1, 50, 20}
// takes single pixels from inside the 108-pixel picture.
TEST(DecodePngFrames, CutsEveryFormatIntoTheKnownCells) {
  for (const KnownPicture& picture : EveryFormat()) {
    const Bytes file = EncodePng(picture.layout);
    for (const platform::FrameGrid& grid : kGrids) {
      const std::string label = picture.name + ", cells " + std::to_string(grid.cell_w) + "x" +
                                std::to_string(grid.cell_h) + " from " + std::to_string(grid.first) + " count " +
                                std::to_string(grid.count);
      const ImageLoadResult cut = platform::DecodePngFrames(file.data(), file.size(), picture.mask, grid, "known.png");
      ExpectFramesOfGrid(picture, grid, cut, label);
    }
  }
}

// Frames are sized without being cleared, so every byte of them must come
// from the decoder. Blocks of each frame's size are filled with other bytes
// and freed just before decoding, so the frames are likely to be carved
// from them (a sanitized build fills fresh blocks with its own pattern).
void LeaveStaleBytes(std::size_t block_bytes, int blocks) {
  // All blocks are taken before any is freed, so several freed blocks of a frame's size are
  // available together.
  std::vector<void*> taken;
  for (int i = 0; i < blocks; ++i) {
    // ::operator new gives raw storage of block_bytes, with no container around it.
    void* block = ::operator new(block_bytes);
    // The writes go through volatile so they are kept, even though nothing reads the block before
    // it is freed.
    volatile std::uint8_t* bytes = static_cast<volatile std::uint8_t*>(block);
    for (std::size_t k = 0; k < block_bytes; ++k) bytes[k] = static_cast<std::uint8_t>(0xA5 ^ k);
    taken.push_back(block);
  }
  for (void* block : taken) ::operator delete(block);
}

TEST(DecodePngFrames, EveryByteOfAFrameIsWrittenOverWhatItsStorageHeld) {
  for (const KnownPicture& picture : EveryFormat()) {
    const Bytes file = EncodePng(picture.layout);
    for (const platform::FrameGrid& grid : kGrids) {
      const std::string label = picture.name + ", cells " + std::to_string(grid.cell_w) + "x" +
                                std::to_string(grid.cell_h) + " from " + std::to_string(grid.first);
      // Prepares two more blocks than there are frames, each the size of one frame, right before
      // the decode.
      LeaveStaleBytes(static_cast<std::size_t>(grid.cell_w) * grid.cell_h * 4, grid.count + 2);
      const ImageLoadResult cut = platform::DecodePngFrames(file.data(), file.size(), picture.mask, grid, "known.png");
      ExpectFramesOfGrid(picture, grid, cut, label);
    }
  }
}

// Frames of a megabyte and more live in memory mapped for them alone; what is
// decoded into it, kept when the image is copied, and survives growth.
TEST(DecodePngFrames, LargeFramesHoldEveryDecodedByte) {
  // 700 * 400 * 4 = 1,120,000 bytes a frame. The static_assert keeps each frame at or above
  // kOwnPagesFrom, so frames of that size are what is checked.
  constexpr int kWidth = 700, kHeight = 800, kCellHeight = 400;  // 1.1 MB a frame
  static_assert(std::size_t{kWidth} * kCellHeight * 4 >= platform::kOwnPagesFrom);
  // Channel values depend on x, y and the channel, so a misplaced row, pixel or channel shows.
  auto channel = [](int x, int y, int c) { return static_cast<std::uint8_t>((x * 7 + y * 13 + c * 61) % 251); };
  const Bytes file = EncodePng(RgbaLayout(kWidth, kHeight, channel));
  const ImageLoadResult cut = platform::DecodePngFrames(file.data(), file.size(), kBlack,
                                                        platform::FrameGrid{kWidth, kCellHeight, 0, 2}, "large.png");
  ASSERT_TRUE(cut.ok) << cut.error;
  // The copy is checked byte for byte, as fully as the original.
  const Image copy = cut.image;
  for (int k = 0; k < 2; ++k) {
    for (const Image* image : {&cut.image, &copy}) {
      const platform::Frame& frame = image->frames[static_cast<std::size_t>(k)];
      ASSERT_EQ(frame.rgba.size(), std::size_t{kWidth} * kCellHeight * 4);
      for (int y = 0; y < kCellHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const std::uint8_t* px = &frame.rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
          for (int c = 0; c < 4; ++c) {
            // Frame k starts at picture row k * 400, so its row y is picture row k * kCellHeight +
            // y.
            ASSERT_EQ(px[c], channel(x, k * kCellHeight + y, c)) << "frame " << k << " at " << x << "," << y;
          }
        }
      }
    }
  }
  // One frame's bytes copied into a PixelBytes of their own and then doubled in size must keep the
  // original contents at the front.
  platform::PixelBytes grown = cut.image.frames[1].rgba;
  grown.resize(grown.size() * 2);  // moved to a larger block: the first half stays
  EXPECT_TRUE(std::equal(cut.image.frames[1].rgba.begin(), cut.image.frames[1].rgba.end(), grown.begin()));
}

// DecodePng's whole-picture result must pass the same checks as a single cell that covers the
// whole picture.
TEST(DecodePngFrames, WholePictureDecodeGivesTheKnownPixels) {
  for (const KnownPicture& picture : EveryFormat()) {
    const ImageLoadResult whole = Decode(EncodePng(picture.layout), picture.mask);
    ExpectFramesOfGrid(picture, platform::FrameGrid{picture.layout.width, picture.layout.height, 0, 1}, whole,
                       picture.name + ", whole");
  }
}

// The 12x9 picture holds 3 * 3 = 9 cells of 4x3. The count needed is first + count, computed so
// that 2147483647 + 1 reads 2147483648 instead of wrapping. Non-positive sides, a negative first
// cell and a zero count give "invalid frame size", and every message must match exactly.
TEST(DecodePngFrames, AGridThatDoesNotFitIsAnErrorNamingTheFile) {
  const Bytes file = EncodePng(MakeKnown("RGB", PNG_COLOR_TYPE_RGB, 8, false, PNG_INTERLACE_NONE).layout);
  struct Case {
    platform::FrameGrid grid;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{4, 3, 0, 10}, "holds 9 cells of 4x3, needs 10"},
      {{4, 3, 9, 1}, "holds 9 cells of 4x3, needs 10"},
      {{13, 3, 0, 1}, "holds 0 cells of 13x3, needs 1"},
      {{4, 10, 0, 1}, "holds 0 cells of 4x10, needs 1"},
      {{4, 3, 2147483647, 1}, "holds 9 cells of 4x3, needs 2147483648"},
      {{0, 3, 0, 1}, "invalid frame size"},
      {{4, -1, 0, 1}, "invalid frame size"},
      {{4, 3, -1, 2}, "invalid frame size"},
      {{4, 3, 0, 0}, "invalid frame size"},
  };
  for (const Case& c : cases) {
    const ImageLoadResult cut = platform::DecodePngFrames(file.data(), file.size(), kMagenta, c.grid, "cells.png");
    EXPECT_FALSE(cut.ok) << c.reason;
    EXPECT_EQ(cut.error, "cells.png: " + c.reason);
  }
}

// Decoding faults take precedence over grid faults: even grids that do not fit or are invalid,
// such as {0, 0, 0, 0}, get the corrupt-PNG message.
TEST(DecodePngFrames, ACorruptFileIsNamedCorruptWhateverTheGrid) {
  const Bytes good = EncodePng(Gradient(12, 9));
  Bytes flipped = good;
  flipped[good.size() / 2] ^= 0xFF;
  // Cut short after the last row's data: only reading to the end notices.
  const Bytes no_end(good.begin(), good.end() - 12);
  for (const Bytes& bad : {flipped, no_end, Bytes(good.begin(), good.begin() + 60)}) {
    for (const platform::FrameGrid& grid : {platform::FrameGrid{4, 3, 0, 9}, platform::FrameGrid{12, 3, 0, 1},
                                            platform::FrameGrid{4, 3, 0, 99}, platform::FrameGrid{0, 0, 0, 0}}) {
      const ImageLoadResult cut = platform::DecodePngFrames(bad.data(), bad.size(), kBlack, grid, "bad.png");
      EXPECT_FALSE(cut.ok);
      EXPECT_EQ(cut.error.rfind("bad.png: corrupt PNG (", 0), 0u) << cut.error;
    }
  }
  const Bytes text{'n', 'o', 'p', 'e'};
  // A short input that is not a PNG gets exactly "not a PNG file" after the name.
  EXPECT_EQ(platform::DecodePngFrames(text.data(), text.size(), kBlack, {1, 1, 0, 1}, "bad.png").error,
            "bad.png: not a PNG file");
}

// The side limit holds for DecodePngFrames too, even when the grid asks for a single 1x1 cell.
TEST(DecodePngFrames, RefusesSidesAboveTheLimit) {
  PngLayout layout;
  layout.width = platform::kMaxImageSide + 1;
  layout.color_type = PNG_COLOR_TYPE_GRAY;
  layout.rows = {Bytes(static_cast<std::size_t>(layout.width), 7)};
  const Bytes file = EncodePng(layout);
  const ImageLoadResult cut = platform::DecodePngFrames(file.data(), file.size(), kBlack, {1, 1, 0, 1}, "wide.png");
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.error.rfind("wide.png: ", 0), 0u) << cut.error;
}

// Files on disk, for the loaders that take a path.
class ImageFiles : public ::testing::Test {
 protected:
  // The directory is named from the run's random seed and the test's name, so tests and runs do
  // not share files.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("image_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  // Everything the test wrote is removed along with the directory.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The stream is closed when Write returns, so the file is complete before any loader opens it.
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::filesystem::path dir_;
  // A HeadlessBackend with default settings, for the Platforms the tests build.
  platform::HeadlessBackend backend_;
};

TEST_F(ImageFiles, LoadPngReadsTheFile) {
  const PngLayout layout = Gradient(5, 4);
  const std::string path = Write("gradient.png", EncodePng(layout));
  const ImageLoadResult result = platform::LoadPng(path, kBlack);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.image.frames[0].rgba, Concat(layout.rows));
}

TEST_F(ImageFiles, MissingFileIsAnErrorNamingIt) {
  const std::string path = (dir_ / "nowhere.png").string();
  const ImageLoadResult result = platform::LoadPng(path, kBlack);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error.rfind(path + ": ", 0), 0u) << result.error;
}

// A Platform's mask starts out black, so the first load masks black and not magenta. After
// SetMaskColor, loads mask magenta and keep black.
TEST_F(ImageFiles, PlatformLoadImageUsesTheMaskColourSet) {
  PngLayout layout;
  layout.width = 2;
  layout.color_type = PNG_COLOR_TYPE_RGB;
  layout.rows = {{255, 0, 255, 0, 0, 0}};
  const std::string path = Write("magenta.png", EncodePng(layout));
  platform::Platform p(backend_);
  const platform::ImageRef black_masked = p.LoadImage(path);
  EXPECT_EQ(black_masked->frames[0].rgba, Concat({Pixel(255, 0, 255, 255), Pixel(0, 0, 0, 0)}));
  p.SetMaskColor(255, 0, 255);
  const platform::ImageRef magenta_masked = p.LoadImage(path);
  EXPECT_EQ(magenta_masked->frames[0].rgba, Concat({Pixel(255, 0, 255, 0), Pixel(0, 0, 0, 255)}));
}

TEST_F(ImageFiles, PlatformLoadImageFramesCutsTheFile) {
  PngLayout layout;
  layout.width = 4;
  layout.height = 1;
  layout.rows = {Concat({Pixel(1, 0, 0, 255), Pixel(2, 0, 0, 255), Pixel(3, 0, 0, 255), Pixel(4, 0, 0, 255)})};
  const std::string path = Write("strip.png", EncodePng(layout));
  platform::Platform p(backend_);
  // 1x1 cells starting at cell 1, three of them: the strip's pixels with red 2, 3 and 4.
  const platform::ImageRef image = p.LoadImageFrames(path, 1, 1, 1, 3);
  ASSERT_EQ(image->FrameCount(), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(image->frames[static_cast<std::size_t>(k)].rgba[0], k + 2);
}

TEST_F(ImageFiles, LoadPngFramesReadsTheFileOrNamesIt) {
  const KnownPicture picture = MakeKnown("RGB", PNG_COLOR_TYPE_RGB, 8, false, PNG_INTERLACE_NONE);
  const std::string path = Write("known.png", EncodePng(picture.layout));
  // Takes cells 1 to 7 of the nine 4x3 cells. The missing file's error begins with its path and
  // "cannot open file".
  const platform::FrameGrid grid{4, 3, 1, 7};
  ExpectFramesOfGrid(picture, grid, platform::LoadPngFrames(path, kMagenta, grid), "from a file");
  const std::string missing = (dir_ / "missing.png").string();
  const ImageLoadResult none = platform::LoadPngFrames(missing, kMagenta, grid);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error.rfind(missing + ": cannot open file", 0), 0u) << none.error;
}

// Platform's loaders throw StartupError instead of returning a result, with a one-line message
// that contains the path. In "too few cells", a 4x4 picture holds 4 cells of 2x2, fewer than 5.
TEST_F(ImageFiles, PlatformLoadersThrowAStartupErrorNamingTheFile) {
  const std::string missing = (dir_ / "missing.png").string();
  const Bytes whole = EncodePng(Gradient(6, 6));
  const std::string truncated = Write("truncated.png", Bytes(whole.begin(), whole.begin() + 40));
  const std::string text = Write("text.png", Bytes{'h', 'e', 'l', 'l', 'o'});
  const std::string small = Write("small.png", EncodePng(Gradient(4, 4)));
  platform::Platform p(backend_);
  struct Case {
    std::string name;
    std::string path;
    std::function<void()> load;
  };
  const std::vector<Case> cases = {
      {"missing", missing, [&] { p.LoadImage(missing); }},
      {"truncated", truncated, [&] { p.LoadImage(truncated); }},
      {"not a PNG", text, [&] { p.LoadImage(text); }},
      {"missing, cut", missing, [&] { p.LoadImageFrames(missing, 2, 2, 0, 1); }},
      {"too few cells", small, [&] { p.LoadImageFrames(small, 2, 2, 0, 5); }},
  };
  for (const Case& c : cases) {
    try {
      c.load();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const platform::StartupError& error) {
      EXPECT_NE(error.message.find(c.path), std::string::npos) << c.name << ": " << error.message;
      EXPECT_EQ(error.message.find('\n'), std::string::npos) << c.name << ": one line";
    }
  }
}

}  // namespace
