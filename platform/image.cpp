#include "image.h"

#include <png.h>

#include <algorithm>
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

// Everything libpng touches lives in here, so its longjmp skips no C++
// destructors of ours.
struct PngDecode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string error;
  ~PngDecode() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

bool DecodeRows(PngDecode& decode, MemoryReader& reader, Frame& frame, bool& has_alpha) {
  png_structp png = decode.png;
  png_infop info = decode.info;
  std::vector<png_bytep> rows;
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
  has_alpha = (color_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);

  png_set_expand(png);  // palette, low-bit grey and tRNS to 8-bit channels
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  if (!has_alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "unsupported pixel layout");

  frame.width = static_cast<int>(width);
  frame.height = static_cast<int>(height);
  frame.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = frame.rgba.data() + static_cast<std::size_t>(y) * width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

void ApplyMask(Frame& frame, Rgb mask) {
  for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
    if (frame.rgba[i] == mask.r && frame.rgba[i + 1] == mask.g && frame.rgba[i + 2] == mask.b) frame.rgba[i + 3] = 0;
  }
}

}  // namespace

namespace {

void FindTrim(Frame& frame) {
  int x0 = frame.width, y0 = frame.height, x1 = 0, y1 = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (frame.Alpha(x, y) == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x + 1);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y + 1);
    }
  }
  if (x0 >= x1) x0 = y0 = x1 = y1 = 0;  // nothing visible at all
  frame.trim_x0 = x0;
  frame.trim_y0 = y0;
  frame.trim_x1 = x1;
  frame.trim_y1 = y1;
}

}  // namespace

void FinishFrame(Frame& frame) {
  const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
  frame.opaque.resize(count);
  frame.premultiplied.resize(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* px = &frame.rgba[i * 4];
    const unsigned a = px[3];
    frame.opaque[i] = a >= 128 ? 1 : 0;
    std::uint8_t* pm = &frame.premultiplied[i * 4];
    for (int c = 0; c < 3; ++c) pm[c] = static_cast<std::uint8_t>((px[c] * a + 127) / 255);
    pm[3] = static_cast<std::uint8_t>(a);
  }
  frame.opaque_rows.assign(static_cast<std::size_t>(frame.height), 1);
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* row = &frame.opaque[static_cast<std::size_t>(y) * frame.width];
    frame.opaque_rows[static_cast<std::size_t>(y)] = std::all_of(row, row + frame.width, [](std::uint8_t o) { return o != 0; });
  }
  FindTrim(frame);
  frame.sample_cache.reset();
}

ImageLoadResult DecodePng(const std::uint8_t* data, std::size_t size, Rgb mask_color, const std::string& name) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return Failure(name, "not a PNG file");
  PngDecode decode;
  decode.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decode.error, RaiseError, IgnoreWarning);
  if (!decode.png) return Failure(name, "out of memory");
  decode.info = png_create_info_struct(decode.png);
  if (!decode.info) return Failure(name, "out of memory");

  MemoryReader reader{data, size, 0};
  Frame frame;
  bool has_alpha = false;
  if (!DecodeRows(decode, reader, frame, has_alpha)) {
    return Failure(name, "corrupt PNG (" + (decode.error.empty() ? std::string("unknown error") : decode.error) + ")");
  }
  if (!has_alpha) ApplyMask(frame, mask_color);
  FinishFrame(frame);

  ImageLoadResult result;
  result.ok = true;
  result.image.width = frame.width;
  result.image.height = frame.height;
  result.image.frames.push_back(std::move(frame));
  MeasureReach(result.image);
  return result;
}

ImageLoadResult LoadPng(const std::string& path, Rgb mask_color) {
  const FileReadResult file = ReadWholeFile(path);
  if (!file.ok) return Failure(path, file.reason);
  return DecodePng(file.bytes.data(), file.bytes.size(), mask_color, path);
}

ImageLoadResult CutFrames(Image whole, int cell_w, int cell_h, int first, int count, const std::string& name) {
  if (whole.frames.size() != 1) return Failure(name, "no picture to cut");
  if (cell_w <= 0 || cell_h <= 0 || first < 0 || count <= 0) return Failure(name, "invalid frame size");
  const Frame& sheet = whole.frames[0];
  const int columns = sheet.width / cell_w;
  const int rows = sheet.height / cell_h;
  const long long needed = static_cast<long long>(first) + count;  // first + count may not fit an int
  if (static_cast<long long>(columns) * rows < needed) {
    return Failure(name, "holds " + std::to_string(columns * rows) + " cells of " + std::to_string(cell_w) + "x" +
                             std::to_string(cell_h) + ", needs " + std::to_string(needed));
  }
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
