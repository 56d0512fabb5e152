/*
 * Converts drawn canvases into 8-bit pixel buffers and writes images, mono 16-bit WAV and stereo
 * Ogg Vorbis files, and scales sample buffers to a chosen peak. The WAV and Ogg writers build all
 * their bytes in memory first; the PNG writer streams through libpng. Every writer opens its file
 * through the File handle and ends with close_checked, so a failed flush is reported. Every
 * failure surfaces as a std::runtime_error naming the path.
 */
#include "output.hpp"

#include "ogg_encoder.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace assets {
namespace {

// Clamps to [0, 1] before scaling and rounds to nearest, so 0.5 gives 128 and out-of-range values
// saturate at 0 or 255 instead of wrapping in the cast.
std::uint8_t to_byte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Deleter for the File handle; unique_ptr invokes it only for a non-null pointer, so a failed
// fopen needs no special case.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_for_writing(const std::filesystem::path& path) {
  File f(std::fopen(path.string().c_str(), "wb"));
  if (!f) throw std::runtime_error("cannot open " + path.string() + " for writing");
  return f;
}

void close_checked(File& f, const std::filesystem::path& path) {
  // Ownership is released first so the File deleter cannot close the stream a second time after
  // the fclose below.
  std::FILE* raw = f.release();
  // ferror reports an earlier write error and fclose a failure to flush buffered bytes; either
  // becomes an exception.
  if (std::ferror(raw) != 0 || std::fclose(raw) != 0) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace

Pixels to_rgba(const Canvas& canvas) {
  // Rows are appended top to bottom, four bytes per pixel, so data ends up exactly width × height
  // × 4 bytes.
  Pixels out{canvas.width(), canvas.height(), 4, {}};
  out.data.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const Color c = canvas.at(x, y);
      const std::uint8_t a = to_byte(c.a);
      if (a == 0) {
        // Transparent pixels carry no colour so the file stays small.
        out.data.insert(out.data.end(), {0, 0, 0, 0});
        continue;
      }
      // Dividing by alpha yields the straight colour; e.g. r 0.3 at alpha 0.5 becomes 0.6, byte
      // 153.
      out.data.push_back(to_byte(c.r / c.a));
      out.data.push_back(to_byte(c.g / c.a));
      out.data.push_back(to_byte(c.b / c.a));
      out.data.push_back(a);
    }
  }
  return out;
}

Pixels to_masked_rgb(const Canvas& canvas) {
  Pixels out{canvas.width(), canvas.height(), 3, {}};
  out.data.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 3);
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const Color c = canvas.at(x, y);
      // Coverage of 0.5 or more counts as opaque: the alpha is dropped after dividing it out, so a
      // 0.6-covered pixel with r 0.3 is written as 128.
      if (c.a < 0.5) {
        out.data.insert(out.data.end(), {255, 0, 255});
        continue;
      }
      std::uint8_t r = to_byte(c.r / c.a);
      const std::uint8_t g = to_byte(c.g / c.a);
      const std::uint8_t b = to_byte(c.b / c.a);
      // An opaque pixel must never be read back as the mask colour.
      if (r == 255 && g == 0 && b == 255) r = 254;
      out.data.insert(out.data.end(), {r, g, b});
    }
  }
  return out;
}

void write_png(const std::filesystem::path& path, const Pixels& pixels) {
  // The simplified API reports failures through its return value, so no
  // longjmp or exception has to cross libpng's C frames; it writes no time chunk.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pixels.width);
  image.height = static_cast<png_uint_32>(pixels.height);
  image.format = pixels.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  File f = open_for_writing(path);
  // Row stride 0 lets libpng derive rows packed back to back from width and format, so data must
  // hold width × height × channels bytes in row order; any channel count other than 4 is written
  // as RGB.
  if (png_image_write_to_stdio(&image, f.get(), 0, pixels.data.data(), 0, nullptr) == 0) {
    // The message is copied out before the image is freed and the exception unwinds.
    const std::string reason = image.message;
    png_image_free(&image);
    throw std::runtime_error("libpng cannot write " + path.string() + ": " + reason);
  }
  close_checked(f, path);
}

namespace {

// Little-endian, as RIFF requires: 0x1234 is stored as 0x34 then 0x12.
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

void put_tag(std::vector<std::uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

}  // namespace

void write_wav(const std::filesystem::path& path, const std::vector<float>& mono, int rate) {
  // Two bytes per 16-bit mono sample; e.g. 1000 samples give 2000 data bytes, a RIFF size of 2036
  // and a 2044-byte file.
  const auto data_bytes = static_cast<std::uint32_t>(mono.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + data_bytes);
  put_tag(out, "RIFF");
  // The RIFF size counts everything after this field: the 4-byte WAVE tag, the 24-byte fmt chunk
  // and the 8-byte data chunk header, plus the samples.
  put_u32(out, 36 + data_bytes);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, 1);  // mono
  put_u32(out, static_cast<std::uint32_t>(rate));
  // Byte rate is rate × 2 and block alignment 2, both from one channel of two-byte samples.
  put_u32(out, static_cast<std::uint32_t>(rate) * 2);
  put_u16(out, 2);
  put_u16(out, 16);
  put_tag(out, "data");
  put_u32(out, data_bytes);
  for (float s : mono) {
    // Samples are clamped, then scaled by 32767 so -1 maps to -32767 and 1 to 32767; the int16 to
    // uint16 cast keeps the two's-complement bit pattern.
    const long v = std::lround(std::clamp(static_cast<double>(s), -1.0, 1.0) * 32767.0);
    put_u16(out, static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))));
  }
  File f = open_for_writing(path);
  // A short write throws; the File handle still closes the stream while unwinding.
  if (std::fwrite(out.data(), 1, out.size(), f.get()) != out.size()) {
    throw std::runtime_error("cannot write " + path.string());
  }
  close_checked(f, path);
}

void write_ogg(const std::filesystem::path& path, const std::vector<float>& stereo, int rate,
               float quality) {
  // A fixed serial keeps the file identical from build to build.
  const EncodedOgg encoded = EncodeOggVorbis(stereo, 2, rate, quality, 0x53424721);
  File f = open_for_writing(path);
  if (std::fwrite(encoded.bytes.data(), 1, encoded.bytes.size(), f.get()) != encoded.bytes.size()) {
    throw std::runtime_error("cannot write " + path.string());
  }
  close_checked(f, path);
}

void normalise(std::vector<float>& samples, double peak) {
  double biggest = 0.0;
  for (float s : samples) biggest = std::max(biggest, std::fabs(static_cast<double>(s)));
  // An empty or all-silent buffer is left unchanged, which also avoids dividing by zero.
  if (biggest <= 0.0) return;
  // E.g. peak 0.5 with a loudest sample of 0.25 gives k 2, doubling every sample.
  const double k = peak / biggest;
  for (float& s : samples) s = static_cast<float>(s * k);
}

}  // namespace assets
