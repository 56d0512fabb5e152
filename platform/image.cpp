#include "image.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "file_read.h"

namespace platform {

namespace {

struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->size - reader->offset) png_error(png, "file ends too early");
  std::memcpy(out, reader->data + reader->offset, length);
  reader->offset += length;
}

void RaiseError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

ImageLoadResult Failure(const std::string& name, const std::string& reason) {
  ImageLoadResult result;
  result.error = name + ": " + reason;
  return result;
}

ImageLoadResult Corrupt(const std::string& name, const std::string& libpng_error) {
  return Failure(name, "corrupt PNG (" + (libpng_error.empty() ? std::string("unknown error") : libpng_error) + ")");
}

// Everything libpng touches lives in here, so its longjmp skips no C++
// destructors of ours: the decoder and the buffers it reads rows into.
struct PngDecode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string error;
  std::vector<std::uint8_t> row;  // a row that no frame takes in place
  std::vector<std::uint8_t> whole;  // an interlaced picture, whose passes revisit every row
  std::vector<png_bytep> whole_rows;
  ~PngDecode() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The picture as libpng hands it out once every format is turned into
// 8-bit RGBA: rows of width * 4 bytes.
struct PictureLayout {
  int width = 0;
  int height = 0;
  bool has_alpha = false;
  bool interlaced = false;
};

bool ReadLayout(PngDecode& decode, MemoryReader& reader, PictureLayout& picture) {
  png_structp png = decode.png;
  png_infop info = decode.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_malloc_max(png, 8u * 1024u * 1024u);
  // libpng sizes a text (or other ancillary) chunk's buffer from its length
  // field before reading it, past the limit above: 16 bytes could make it
  // malloc 2 GB. None of those chunks changes the pixels we decode, so skip
  // them all (a negative count keeps IHDR, PLTE, tRNS, IDAT and IEND).
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int color_type = png_get_color_type(png, info);
  const bool has_alpha = (color_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);

  png_set_expand(png);  // palette, low-bit grey and tRNS to 8-bit channels
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  if (!has_alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const bool interlaced = png_set_interlace_handling(png) > 1;
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "unsupported pixel layout");

  // The user limits above keep both sides within an int.
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.has_alpha = has_alpha;
  picture.interlaced = interlaced;
  return true;
}

// Why a grid cannot be cut from a picture of width x height; empty when it can.
std::string GridProblem(const FrameGrid& grid, int width, int height) {
  if (grid.cell_w <= 0 || grid.cell_h <= 0 || grid.first < 0 || grid.count <= 0) return "invalid frame size";
  const int columns = width / grid.cell_w;
  const int rows = height / grid.cell_h;
  const long long needed = static_cast<long long>(grid.first) + grid.count;  // first + count may not fit an int
  if (static_cast<long long>(columns) * rows >= needed) return {};
  return "holds " + std::to_string(columns * rows) + " cells of " + std::to_string(grid.cell_w) + "x" +
         std::to_string(grid.cell_h) + ", needs " + std::to_string(needed);
}

// Straight 8-bit RGBA pixels of the mask colour get alpha 0. Whole words,
// without a branch, so the compiler can do several pixels a step.
// The words are built by shifts, not copied from byte arrays: this is
// inlined into the row loop that libpng may longjmp out of, and GCC warns
// that such arrays might be clobbered.
std::uint32_t WordOfBytes(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::uint32_t b3) {
  if constexpr (std::endian::native == std::endian::little) return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
  return (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
}

void MaskPixels(std::uint8_t* pixels, int count, Rgb mask) {
  const std::uint32_t key = WordOfBytes(mask.r, mask.g, mask.b, 0);
  const std::uint32_t colour = WordOfBytes(0xFF, 0xFF, 0xFF, 0);
  for (int i = 0; i < count; ++i) {
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, pixels + static_cast<std::size_t>(i) * 4, 4);
    const std::uint32_t without_alpha = pixel & colour;
    pixel = without_alpha == key ? without_alpha : pixel;
    std::memcpy(pixels + static_cast<std::size_t>(i) * 4, &pixel, 4);
  }
}

// Takes the decoded picture row by row and puts each kept cell's part of a
// row into its frame, masked when the picture has no alpha of its own; a
// frame gets its tables as soon as its last row is in.
class FrameCutter {
 public:
  // frames: one per kept cell, already sized; empty to keep nothing.
  FrameCutter(const PictureLayout& picture, const FrameGrid& grid, const Rgb* mask, std::vector<Frame>& frames)
      : picture_width_(picture.width), grid_(grid), mask_(mask), frames_(frames) {
    if (!frames.empty()) columns_ = picture.width / grid.cell_w;
  }

  // The frame row that picture row y can be decoded into directly: when a
  // kept cell spans the picture's whole width. Null otherwise.
  std::uint8_t* RowInPlace(int y) const {
    if (columns_ != 1 || grid_.cell_w != picture_width_) return nullptr;  // also when nothing is kept
    const Kept kept = KeptColumns(y / grid_.cell_h);
    return kept.begin < kept.end ? FrameRow(y, 0) : nullptr;
  }

  // Row y is decoded into `row`, which may be the frame row RowInPlace gave.
  void Take(int y, const std::uint8_t* row) {
    if (columns_ == 0) return;  // the grid may then be anything, even cells of 0x0
    const int cell_row = y / grid_.cell_h;
    const Kept kept = KeptColumns(cell_row);
    const std::size_t cell_bytes = static_cast<std::size_t>(grid_.cell_w) * 4;
    for (int column = kept.begin; column < kept.end; ++column) {
      std::uint8_t* target = FrameRow(y, column);
      const std::uint8_t* source = row + static_cast<std::size_t>(column) * cell_bytes;
      if (target != source) std::memcpy(target, source, cell_bytes);
      if (mask_) MaskPixels(target, grid_.cell_w, *mask_);
    }
    if (y % grid_.cell_h != grid_.cell_h - 1) return;
    for (int column = kept.begin; column < kept.end; ++column) FinishFrame(frames_[FrameIndex(cell_row, column)]);
  }

 private:
  struct Kept {
    int begin = 0, end = 0;  // columns [begin, end) of one row of cells
  };

  Kept KeptColumns(int cell_row) const {
    if (columns_ == 0) return {};
    // Cell numbers of this row of cells, relative to the first kept one.
    const long long row_start = static_cast<long long>(cell_row) * columns_ - grid_.first;
    const long long begin = std::clamp(-row_start, 0LL, static_cast<long long>(columns_));
    const long long end = std::clamp(static_cast<long long>(grid_.count) - row_start, 0LL,
                                     static_cast<long long>(columns_));
    return {static_cast<int>(begin), static_cast<int>(end)};
  }

  std::size_t FrameIndex(int cell_row, int column) const {
    return static_cast<std::size_t>(static_cast<long long>(cell_row) * columns_ + column - grid_.first);
  }

  std::uint8_t* FrameRow(int y, int column) const {
    Frame& frame = frames_[FrameIndex(y / grid_.cell_h, column)];
    return frame.rgba.data() + static_cast<std::size_t>(y % grid_.cell_h) * grid_.cell_w * 4;
  }

  int picture_width_;
  FrameGrid grid_;
  const Rgb* mask_;
  std::vector<Frame>& frames_;
  int columns_ = 0;  // of cells; 0 when nothing is kept
};

bool ReadRows(PngDecode& decode, const PictureLayout& picture, FrameCutter& cutter) {
  png_structp png = decode.png;
  if (setjmp(png_jmpbuf(png))) return false;
  const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 4;
  if (picture.interlaced) {
    decode.whole.resize(row_bytes * static_cast<std::size_t>(picture.height));
    decode.whole_rows.resize(static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) decode.whole_rows[y] = decode.whole.data() + y * row_bytes;
    png_read_image(png, decode.whole_rows.data());
    for (int y = 0; y < picture.height; ++y) cutter.Take(y, decode.whole_rows[y]);
  } else {
    decode.row.resize(row_bytes);
    for (int y = 0; y < picture.height; ++y) {
      std::uint8_t* in_place = cutter.RowInPlace(y);
      std::uint8_t* target = in_place ? in_place : decode.row.data();
      png_read_row(png, target, nullptr);
      cutter.Take(y, target);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

std::vector<Frame> BlankFrames(const FrameGrid& grid) {
  std::vector<Frame> frames(static_cast<std::size_t>(grid.count));
  for (Frame& frame : frames) {
    frame.width = grid.cell_w;
    frame.height = grid.cell_h;
    frame.rgba.resize(static_cast<std::size_t>(grid.cell_w) * grid.cell_h * 4);
  }
  return frames;
}

// Decodes into the frames of `grid`, or into one frame of the whole picture
// when there is none. A grid that does not fit is reported only once the
// file has been read through, so a corrupt file is named corrupt first.
ImageLoadResult DecodeIntoFrames(const std::uint8_t* data, std::size_t size, Rgb mask_color, const FrameGrid* grid,
                                 const std::string& name) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return Failure(name, "not a PNG file");
  PngDecode decode;
  decode.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decode.error, RaiseError, IgnoreWarning);
  if (!decode.png) return Failure(name, "out of memory");
  decode.info = png_create_info_struct(decode.png);
  if (!decode.info) return Failure(name, "out of memory");

  MemoryReader reader{data, size, 0};
  PictureLayout picture;
  if (!ReadLayout(decode, reader, picture)) return Corrupt(name, decode.error);
  const FrameGrid cells = grid ? *grid : FrameGrid{picture.width, picture.height, 0, 1};
  const std::string problem = GridProblem(cells, picture.width, picture.height);

  ImageLoadResult result;
  Image& image = result.image;
  if (problem.empty()) image.frames = BlankFrames(cells);
  FrameCutter cutter(picture, cells, picture.has_alpha ? nullptr : &mask_color, image.frames);
  if (!ReadRows(decode, picture, cutter)) return Corrupt(name, decode.error);
  if (!problem.empty()) return Failure(name, problem);
  result.ok = true;
  image.width = cells.cell_w;
  image.height = cells.cell_h;
  MeasureReach(image);
  return result;
}

}  // namespace

namespace {

// The opaque-row table and the trim box in one pass over the alpha bytes:
// the lowest and highest alpha of each row are found without a branch, and
// only rows with something visible are searched for their ends.
void MeasureRows(Frame& frame) {
  const std::size_t stride = static_cast<std::size_t>(frame.width) * 4;
  frame.opaque_rows.resize(static_cast<std::size_t>(frame.height));
  int x0 = frame.width, y0 = frame.height, x1 = 0, y1 = 0;
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* alpha = frame.rgba.data() + static_cast<std::size_t>(y) * stride + 3;
    unsigned lowest = 255, highest = 0;
    for (int x = 0; x < frame.width; ++x) {
      const unsigned a = alpha[static_cast<std::size_t>(x) * 4];
      lowest = std::min(lowest, a);
      highest = std::max(highest, a);
    }
    frame.opaque_rows[static_cast<std::size_t>(y)] = lowest >= 128 ? 1 : 0;
    if (highest == 0) continue;
    int first = 0;
    while (alpha[static_cast<std::size_t>(first) * 4] == 0) ++first;
    int last = frame.width - 1;
    while (alpha[static_cast<std::size_t>(last) * 4] == 0) --last;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last + 1);
    y0 = std::min(y0, y);
    y1 = y + 1;
  }
  if (x0 >= x1) x0 = y0 = x1 = y1 = 0;  // nothing visible at all
  frame.trim_x0 = x0;
  frame.trim_y0 = y0;
  frame.trim_x1 = x1;
  frame.trim_y1 = y1;
}

}  // namespace

void FinishFrame(Frame& frame) {
  MeasureRows(frame);
  frame.premultiplied.reset();
  frame.sample_cache.reset();
}

ImageLoadResult DecodePng(const std::uint8_t* data, std::size_t size, Rgb mask_color, const std::string& name) {
  return DecodeIntoFrames(data, size, mask_color, nullptr, name);
}

ImageLoadResult LoadPng(const std::string& path, Rgb mask_color) {
  const FileReadResult file = ReadWholeFile(path);
  if (!file.ok) return Failure(path, file.reason);
  return DecodePng(file.bytes.data(), file.bytes.size(), mask_color, path);
}

ImageLoadResult DecodePngFrames(const std::uint8_t* data, std::size_t size, Rgb mask_color, const FrameGrid& grid,
                                const std::string& name) {
  return DecodeIntoFrames(data, size, mask_color, &grid, name);
}

ImageLoadResult LoadPngFrames(const std::string& path, Rgb mask_color, const FrameGrid& grid) {
  const FileReadResult file = ReadWholeFile(path);
  if (!file.ok) return Failure(path, file.reason);
  return DecodePngFrames(file.bytes.data(), file.bytes.size(), mask_color, grid, path);
}

ImageLoadResult CutFrames(Image whole, int cell_w, int cell_h, int first, int count, const std::string& name) {
  if (whole.frames.size() != 1) return Failure(name, "no picture to cut");
  const Frame& sheet = whole.frames[0];
  const FrameGrid grid{cell_w, cell_h, first, count};
  const std::string problem = GridProblem(grid, sheet.width, sheet.height);
  if (!problem.empty()) return Failure(name, problem);
  const int columns = sheet.width / cell_w;
  ImageLoadResult result;
  result.ok = true;
  Image& image = result.image;
  image.width = cell_w;
  image.height = cell_h;
  image.filtered = whole.filtered;
  for (int k = 0; k < count; ++k) {
    const int cell = first + k;
    const int cx = (cell % columns) * cell_w;
    const int cy = (cell / columns) * cell_h;
    Frame frame;
    frame.width = cell_w;
    frame.height = cell_h;
    frame.rgba.resize(static_cast<std::size_t>(cell_w) * cell_h * 4);
    for (int y = 0; y < cell_h; ++y) {
      const std::uint8_t* src = &sheet.rgba[(static_cast<std::size_t>(cy + y) * sheet.width + cx) * 4];
      std::memcpy(&frame.rgba[static_cast<std::size_t>(y) * cell_w * 4], src, static_cast<std::size_t>(cell_w) * 4);
    }
    FinishFrame(frame);
    image.frames.push_back(std::move(frame));
  }
  MeasureReach(image);
  return result;
}

double ReachAroundHandle(float hx, float hy, int w, int h) {
  const double dx = std::max(std::abs(static_cast<double>(hx)), std::abs(w - static_cast<double>(hx)));
  const double dy = std::max(std::abs(static_cast<double>(hy)), std::abs(h - static_cast<double>(hy)));
  return std::sqrt(dx * dx + dy * dy) + 1.0;
}

void MeasureReach(Image& image) {
  image.reach = HandleReach{image.handle_x, image.handle_y, image.width, image.height,
                            ReachAroundHandle(image.handle_x, image.handle_y, image.width, image.height)};
}

void CenterHandle(Image& image) {
  image.handle_x = static_cast<float>(image.width) * 0.5f;
  image.handle_y = static_cast<float>(image.height) * 0.5f;
  MeasureReach(image);
}

}  // namespace platform
