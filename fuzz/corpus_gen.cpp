// Writes the seed corpora: the generated game assets plus small hand-made
// files at the edges the loaders must refuse or survive (empty, truncated,
// huge dimensions, chunks that claim more than the file holds).
//
//   corpus_gen <out_dir> <arena_asset_dir> <scroll_asset_dir>
//
// Makes <out_dir>/{png,png_frames,wav,ogg}/, one seed a file.

#include "assets/ogg_encoder.h"
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Set by Fail and never cleared, so main can finish writing every seed it can and still exit with
// 1 if any step went wrong.
bool g_failed = false;

// Reports and records a failure without stopping, so one missing asset or failed encoder does not
// cost the rest of the corpus.
void Fail(const std::string& what) {
  std::fprintf(stderr, "corpus_gen: %s\n", what.c_str());
  g_failed = true;
}

// Truncates any earlier file. A failed open or write leaves the stream in a failed state, which is
// checked once after the write.
void Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) Fail("cannot write " + path.string());
}

// On a missing file it returns an empty buffer, so main still writes a seed under that name, as an
// empty file, and the exit status is 1.
Bytes Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    Fail("cannot read " + path.string());
    return {};
  }
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Takes the bytes by value and only shortens; a keep at or past the size returns them unchanged.
Bytes Cut(Bytes bytes, std::size_t keep) {
  if (bytes.size() > keep) bytes.resize(keep);
  return bytes;
}

// Little-endian, low byte first, keeping only the low 16 bits: 0x1234 becomes 34 12. Used for
// RIFF/WAVE fields and the grid header.
void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Little-endian in two halves: 22050 (0x5622) becomes 22 56 00 00.
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Big-endian, as PNG lengths, sizes and CRCs are stored: 8192 becomes 00 00 20 00.
void PutBig32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void AppendText(Bytes& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

// ---- PNG ------------------------------------------------------------------

void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
  // The io pointer is the Bytes buffer passed to png_set_write_fn in EncodePng, so libpng's output
  // accumulates in memory.
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Nothing to flush, since output goes to a vector and never to a file.
void FlushNothing(png_structp) {}

// Handed to EncodePng; the defaults describe an 8-bit, non-interlaced RGBA image with no size yet.
struct PngFormat {
  int width = 0;
  int height = 0;
  int color_type = PNG_COLOR_TYPE_RGBA;
  int bit_depth = 8;
  int interlace = PNG_INTERLACE_NONE;
};

int SamplesPerPixel(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGBA: return 4;
    // Palette images store one index per pixel, so they count as one sample for the row size.
    default: return 1;  // palette index
  }
}

// A valid file through libpng's writer, with a pattern that holds black,
// magenta and translucent pixels so the mask and alpha paths all run.
Bytes EncodePng(const PngFormat& format) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back here; the structs are freed and an empty seed is
  // returned, which is then written as an empty file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    Fail("libpng could not write a seed");
    return {};
  }
  png_set_write_fn(png, &out, AppendToBytes, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(format.width), static_cast<png_uint_32>(format.height),
               format.bit_depth, format.color_type, format.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette has four entries, and tRNS gives indices 0 and 1 alpha 255 and 60, so index 1
  // (magenta) is translucent and the other entries stay opaque.
  if (format.color_type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[4] = {{0, 0, 0}, {255, 0, 255}, {10, 200, 30}, {250, 250, 250}};
    png_set_PLTE(png, info, palette, 4);
    png_byte alpha[2] = {255, 60};
    png_set_tRNS(png, info, alpha, 2, nullptr);
  }
  png_write_info(png, info);
  // With interlace handling on, libpng expects every row passed once per pass and picks out each
  // pass's pixels itself, hence the seven passes below for Adam7.
  png_set_interlace_handling(png);

  const int samples = SamplesPerPixel(format.color_type);
  // Row size in bytes, rounded up to whole bytes: 13 pixels of 2-bit grey take (13*1*2+7)/8 = 4
  // bytes; 9 pixels of 16-bit grey take 18.
  const std::size_t row_bytes = (static_cast<std::size_t>(format.width) * samples * format.bit_depth + 7) / 8;
  std::vector<Bytes> rows(static_cast<std::size_t>(format.height), Bytes(row_bytes));
  for (int y = 0; y < format.height; ++y) {
    for (std::size_t i = 0; i < row_bytes; ++i) {
      const int x = static_cast<int>(i);
      // The pattern runs over bytes, not pixels: every group of three bytes, shifted by the row,
      // cycles through 0, 255 and two varying values.
      const int pick = (x / 3 + y) % 4;
      std::uint8_t v = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<std::uint8_t>(x * 37 + y * 11);
      // Keeps 8-bit palette indices within the four-entry palette. Packed 2-bit indices already
      // range over 0..3, so they need no mask.
      if (format.color_type == PNG_COLOR_TYPE_PALETTE && format.bit_depth == 8) v &= 3;
      rows[static_cast<std::size_t>(y)][i] = v;
    }
  }
  const int passes = format.interlace == PNG_INTERLACE_NONE ? 1 : 7;
  for (int pass = 0; pass < passes; ++pass) {
    for (auto& row : rows) png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A raw PNG chunk: big-endian length of the data only, then type and data, then a CRC computed
// over type and data but not the length.
Bytes Chunk(const char* type, const Bytes& data) {
  Bytes out;
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  Append(body, data);
  Append(out, body);
  PutBig32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  return out;
}

// The 13 data bytes of an IHDR, always non-interlaced with the default compression and filter
// methods.
Bytes Ihdr(std::uint32_t width, std::uint32_t height, int bit_depth, int color_type) {
  Bytes data;
  PutBig32(data, width);
  PutBig32(data, height);
  data.push_back(static_cast<std::uint8_t>(bit_depth));
  data.push_back(static_cast<std::uint8_t>(color_type));
  data.push_back(0);  // compression
  data.push_back(0);  // filter
  data.push_back(0);  // interlace
  return Chunk("IHDR", data);
}

Bytes Deflate(const Bytes& raw) {
  // compressBound gives the worst-case size, and the buffer is shrunk to what compress2 reports at
  // level 9.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) Fail("zlib failed");
  out.resize(size);
  return out;
}

const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// A header followed by too little image data: the loader must refuse it
// after claiming the header's size, not read or write past anything.
Bytes HugeHeader(std::uint32_t width, std::uint32_t height) {
  Bytes out = kSignature;
  Append(out, Ihdr(width, height, 8, PNG_COLOR_TYPE_RGBA));
  // 257 zero bytes are one filter byte plus one 64-pixel RGBA row, far below what the claimed size
  // needs; an 8192-wide row alone needs 32769.
  Append(out, Chunk("IDAT", Deflate(Bytes(4 * 64 + 1, 0))));
  Append(out, Chunk("IEND", {}));
  return out;
}

struct Seed {
  std::string name;
  Bytes bytes;
};

std::vector<Seed> EdgePngs() {
  std::vector<Seed> seeds;
  seeds.push_back({"empty.png", {}});
  seeds.push_back({"signature_only.png", kSignature});
  seeds.push_back({"rgb_2x2.png", EncodePng({2, 2, PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE})});
  seeds.push_back({"rgba_16x8.png", EncodePng({16, 8, PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE})});
  seeds.push_back({"grey16_adam7.png", EncodePng({9, 7, PNG_COLOR_TYPE_GRAY, 16, PNG_INTERLACE_ADAM7})});
  seeds.push_back({"grey2.png", EncodePng({13, 3, PNG_COLOR_TYPE_GRAY, 2, PNG_INTERLACE_NONE})});
  seeds.push_back({"grey_alpha.png", EncodePng({5, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE})});
  seeds.push_back({"palette2_trns.png", EncodePng({11, 4, PNG_COLOR_TYPE_PALETTE, 2, PNG_INTERLACE_NONE})});
  seeds.push_back({"palette8_adam7.png", EncodePng({8, 8, PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_ADAM7})});
  seeds.push_back({"rgb16.png", EncodePng({4, 4, PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE})});

  // A 64x32 RGBA file that the truncated and CRC seeds are cut or altered from.
  const Bytes sheet = EncodePng({64, 32, PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE});
  seeds.push_back({"truncated_in_idat.png", Cut(sheet, sheet.size() / 2)});
  // 20 bytes is the signature, IHDR length and type, and the first 4 of its 13 data bytes, so the
  // cut lands inside the header.
  seeds.push_back({"truncated_in_ihdr.png", Cut(sheet, 20)});
  // IEND has no data, so its chunk is exactly 12 bytes and this removes it and nothing else.
  seeds.push_back({"no_iend.png", Cut(sheet, sheet.size() - 12)});

  // The widest and tallest sides allowed. 8192x8192 is allowed as well but
  // costs a 256 MB plane on every run, which would starve the fuzzer.
  seeds.push_back({"huge_allowed_8192_wide.png", HugeHeader(8192, 1)});
  seeds.push_back({"huge_allowed_8192_tall.png", HugeHeader(1, 8192)});
  seeds.push_back({"huge_8193_tall.png", HugeHeader(1, 8193)});
  seeds.push_back({"huge_8193_wide.png", HugeHeader(8193, 1)});
  // 0x7FFFFFFF is the largest side PNG lets a header state.
  seeds.push_back({"huge_max_u31.png", HugeHeader(0x7FFFFFFF, 0x7FFFFFFF)});
  // A zero width, which a header must not hold.
  seeds.push_back({"zero_size.png", HugeHeader(0, 4)});

  // An IDAT whose length field claims far more than follows.
  Bytes liar = kSignature;
  Append(liar, Ihdr(4, 4, 8, PNG_COLOR_TYPE_RGB));
  // The filter byte plus 4 RGB pixels make 13 bytes per row, for four rows.
  Bytes idat = Chunk("IDAT", Deflate(Bytes(4 * (4 * 3 + 1), 0)));
  // Rewriting the two high bytes of the big-endian length makes it claim at least 0x7FFF0000
  // bytes, while the CRC still matches the real contents.
  idat[0] = 0x7F;
  idat[1] = 0xFF;
  Append(liar, idat);
  Append(liar, Chunk("IEND", {}));
  seeds.push_back({"chunk_claims_more.png", liar});

  // A large ancillary chunk, which the loader has to skip over.
  Bytes big_text = kSignature;
  Append(big_text, Ihdr(1, 1, 8, PNG_COLOR_TYPE_RGB));
  Bytes text;
  // The keyword, its NUL separator, then 'x' up to 16 KiB of chunk data.
  AppendText(text, "Comment");
  text.push_back(0);
  text.resize(16 * 1024, 'x');
  Append(big_text, Chunk("tEXt", text));
  // One 1x1 RGB row: a filter byte and three colour bytes.
  Append(big_text, Chunk("IDAT", Deflate(Bytes(4, 0))));
  Append(big_text, Chunk("IEND", {}));
  seeds.push_back({"text_chunk.png", big_text});

  Bytes bad_crc = sheet;
  // The rest of the file stays valid, so only the CRC check can turn it away.
  bad_crc[29] ^= 0xFF;  // last byte of the IHDR CRC
  seeds.push_back({"bad_ihdr_crc.png", bad_crc});
  return seeds;
}

// The grid header the frames target reads before the file.
Bytes Grid(int cell_w, int cell_h, int first, int count, bool magenta) {
  // Ten bytes: cell width and height as 16-bit, first frame as 32-bit, count plus 8 as one byte,
  // then the magenta flag. Counts are stored offset, so 32 frames become 40; negative sides are
  // masked, so -4 becomes 0xFFFC.
  Bytes out;
  Put16(out, static_cast<std::uint32_t>(cell_w) & 0xFFFF);
  Put16(out, static_cast<std::uint32_t>(cell_h) & 0xFFFF);
  Put32(out, static_cast<std::uint32_t>(first));
  out.push_back(static_cast<std::uint8_t>(count + 8));
  out.push_back(magenta ? 1 : 0);
  return out;
}

// ---- WAV ------------------------------------------------------------------

Bytes Fmt(std::uint16_t tag, int channels, std::uint32_t rate, int bits) {
  Bytes out;
  Put16(out, tag);
  Put16(out, static_cast<std::uint32_t>(channels));
  Put32(out, rate);
  Put32(out, rate * static_cast<std::uint32_t>(channels * bits / 8));
  Put16(out, static_cast<std::uint32_t>(channels * bits / 8));
  Put16(out, static_cast<std::uint32_t>(bits));
  return out;
}

// The extensible form: the plain fields, then a 22-byte extension (2 bytes of valid bits, 4 of
// channel mask chosen by channel count, 2 of subformat code, and 14 fixed bytes).
Bytes ExtensibleFmt(int channels, std::uint32_t rate, int bits, std::uint16_t subformat) {
  Bytes out = Fmt(0xFFFE, channels, rate, bits);
  Put16(out, 22);  // extension size
  Put16(out, static_cast<std::uint32_t>(bits));
  Put32(out, channels == 1 ? 0x4 : 0x3);
  Put16(out, subformat);
  Append(out, {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71});
  return out;
}

// The size field can claim something other than the real size. The pad byte for odd data follows
// RIFF's rule and depends on the real size, not the claimed one.
Bytes RiffChunk(const char* id, const Bytes& data, std::uint32_t claimed) {
  Bytes out(id, id + 4);
  Put32(out, claimed);
  Append(out, data);
  if (data.size() % 2 == 1) out.push_back(0);
  return out;
}

Bytes RiffChunk(const char* id, const Bytes& data) {
  return RiffChunk(id, data, static_cast<std::uint32_t>(data.size()));
}

// The RIFF size counts "WAVE" and the chunks but not the 8-byte RIFF header itself.
Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body;
  AppendText(body, "WAVE");
  for (const Bytes& chunk : chunks) Append(body, chunk);
  Bytes out;
  AppendText(out, "RIFF");
  Put32(out, static_cast<std::uint32_t>(body.size()));
  Append(out, body);
  return out;
}

// An unsigned 8-bit sine around 128, from 28 to 228; the same bytes serve as data for the 16-, 24-
// and 32-bit formats.
Bytes Tone(std::size_t bytes) {
  Bytes out(bytes);
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(128 + 100 * std::sin(0.3 * i));
  return out;
}

std::vector<Seed> EdgeWavs() {
  std::vector<Seed> seeds;
  const Bytes fmt8 = RiffChunk("fmt ", Fmt(1, 1, 8000, 8));
  const Bytes fmt16s = RiffChunk("fmt ", Fmt(1, 2, 22050, 16));
  seeds.push_back({"empty.wav", {}});
  // Only the four bytes "RIFF", with no size field.
  seeds.push_back({"riff_only.wav", Cut(Riff({}), 4)});
  seeds.push_back({"header_only.wav", Riff({})});
  // 99 data bytes, odd, so a pad byte follows the chunk.
  seeds.push_back({"pcm8_mono.wav", Riff({fmt8, RiffChunk("data", Tone(99))})});
  seeds.push_back({"pcm16_stereo.wav", Riff({fmt16s, RiffChunk("data", Tone(64))})});
  // With 4-byte stereo frames, 7 bytes are one whole frame plus three stray bytes.
  seeds.push_back({"pcm16_partial_frame.wav", Riff({fmt16s, RiffChunk("data", Tone(7))})});
  seeds.push_back({"extensible_pcm16.wav",
                   Riff({RiffChunk("fmt ", ExtensibleFmt(2, 44100, 16, 1)), RiffChunk("data", Tone(32))})});
  seeds.push_back({"extensible_float.wav",
                   Riff({RiffChunk("fmt ", ExtensibleFmt(1, 44100, 32, 3)), RiffChunk("data", Tone(32))})});
  seeds.push_back({"odd_chunk_first.wav",
                   Riff({RiffChunk("LIST", Tone(5)), fmt8, RiffChunk("data", Tone(9))})});
  seeds.push_back({"data_before_fmt.wav", Riff({RiffChunk("data", Tone(20)), fmt8})});
  seeds.push_back({"data_claims_more.wav", Riff({fmt8, RiffChunk("data", Tone(40), 0xFFFFFFF0u)})});
  seeds.push_back({"fmt_claims_more.wav", Riff({RiffChunk("fmt ", Fmt(1, 1, 8000, 8), 0x7FFFFFFFu)})});
  // Twelve bytes stop before block size and bits.
  seeds.push_back({"fmt_too_short.wav", Riff({RiffChunk("fmt ", Cut(Fmt(1, 1, 8000, 8), 12)), RiffChunk("data", Tone(8))})});
  seeds.push_back({"pcm24.wav", Riff({RiffChunk("fmt ", Fmt(1, 1, 8000, 24)), RiffChunk("data", Tone(30))})});
  seeds.push_back({"float32.wav", Riff({RiffChunk("fmt ", Fmt(3, 1, 8000, 32)), RiffChunk("data", Tone(32))})});
  seeds.push_back({"three_channels.wav", Riff({RiffChunk("fmt ", Fmt(1, 3, 8000, 8)), RiffChunk("data", Tone(30))})});
  seeds.push_back({"rate_zero.wav", Riff({RiffChunk("fmt ", Fmt(1, 1, 0, 8)), RiffChunk("data", Tone(30))})});
  // Three frames at a rate of one frame a second.
  seeds.push_back({"rate_one.wav", Riff({RiffChunk("fmt ", Fmt(1, 1, 1, 8)), RiffChunk("data", Tone(3))})});
  seeds.push_back({"empty_data.wav", Riff({fmt8, RiffChunk("data", {})})});
  return seeds;
}

// ---- Ogg Vorbis -----------------------------------------------------------

// A short tone; `audio` false keeps only the headers, a stream that never
// yields audio. (libvorbisenc leaks its setup when it never encodes a
// sample, so a headers-only stream is encoded with a little audio and cut.)
Bytes EncodeOgg(int channels, long rate, int frames, int serial, bool audio = true) {
  // Interleaved frame by frame; channel c plays a tone whose frequency grows with c, so channels
  // differ.
  std::vector<float> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      samples[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          0.5f * std::sin(0.05f * static_cast<float>(c + 1) * static_cast<float>(i));
    }
  }
  try {
    assets::EncodedOgg encoded = assets::EncodeOggVorbis(samples, channels, rate, 0.1f, serial);
    // header_bytes marks where the header pages end, so this keeps the headers and drops every
    // audio page.
    if (!audio) encoded.bytes.resize(encoded.header_bytes);
    return Bytes(encoded.bytes.begin(), encoded.bytes.end());
  } catch (const std::exception& error) {
    Fail(error.what());
    return {};
  }
}

std::vector<Seed> EdgeOggs() {
  std::vector<Seed> seeds;
  // Each encoded stream gets its own serial, so chained streams below can be told apart.
  const Bytes mono = EncodeOgg(1, 8000, 800, 1);
  const Bytes stereo = EncodeOgg(2, 44100, 2000, 2);
  seeds.push_back({"empty.ogg", {}});
  seeds.push_back({"capture_only.ogg", Cut(mono, 4)});
  seeds.push_back({"mono_8k.ogg", mono});
  seeds.push_back({"stereo_44k.ogg", stereo});
  seeds.push_back({"three_channels.ogg", EncodeOgg(3, 22050, 1500, 3)});
  seeds.push_back({"four_channels.ogg", EncodeOgg(4, 48000, 1500, 4)});
  seeds.push_back({"headers_only.ogg", EncodeOgg(2, 22050, 64, 5, false)});
  // Both links run at 8000 Hz; only the channel count changes.
  Bytes chained_same_rate = mono;
  Append(chained_same_rate, EncodeOgg(2, 8000, 600, 6));
  seeds.push_back({"chained_mono_then_stereo.ogg", chained_same_rate});
  // The second link drops from 44100 to 22050 Hz.
  Bytes chained_new_rate = stereo;
  Append(chained_new_rate, EncodeOgg(2, 22050, 600, 7));
  seeds.push_back({"chained_rate_change.ogg", chained_new_rate});
  seeds.push_back({"truncated.ogg", Cut(stereo, stereo.size() * 2 / 3)});
  // A damaged page in the middle: a hole, then the stream goes on.
  Bytes hole = stereo;
  // Streams of 200 bytes or fewer are left intact; longer ones get 16 bytes flipped from the
  // middle on.
  if (hole.size() > 200) {
    for (std::size_t i = hole.size() / 2; i < hole.size() / 2 + 16; ++i) hole[i] ^= 0x5A;
  }
  seeds.push_back({"damaged_middle.ogg", hole});
  return seeds;
}

void WriteAll(const fs::path& dir, const std::vector<Seed>& seeds) {
  for (const Seed& seed : seeds) Write(dir / seed.name, seed.bytes);
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 separates a usage error from failures, which return 1.
  if (argc != 4) {
    std::fprintf(stderr, "usage: corpus_gen <out_dir> <arena_asset_dir> <scroll_asset_dir>\n");
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path arena = argv[2];
  // Scroll assets sit in a data folder under the given directory; arena images sit under gfx.
  const fs::path scroll = fs::path(argv[3]) / "data";
  for (const char* sub : {"png", "png_frames", "wav", "ogg"}) {
    // Old seeds are removed first, ignoring errors, so a rerun leaves no stale files;
    // create_directories throws if it cannot make the folder.
    std::error_code ignored;
    fs::remove_all(out / sub, ignored);
    fs::create_directories(out / sub);
  }

  std::vector<Seed> pngs;
  for (const char* name : {"player.png", "shoot.png", "enemy1.png", "enemy2.png", "enemy3.png"}) {
    // Prefixes keep asset names apart from each other and from the edge seeds.
    pngs.push_back({std::string("arena_") + name, Read(arena / "gfx" / name)});
  }
  for (const char* name : {"gb.png", "gs.png"}) pngs.push_back({std::string("scroll_") + name, Read(scroll / name)});
  // Marks where the asset seeds end so the grid loop can tell them from edge seeds.
  const std::size_t asset_pngs = pngs.size();
  for (Seed& seed : EdgePngs()) pngs.push_back(std::move(seed));
  WriteAll(out / "png", pngs);

  // The grids the games ask for, then small grids over every other seed.
  std::vector<Seed> frames;
  // The same 640x960 three-frame grid with magenta masking that the game loads its background
  // with.
  Bytes background = Grid(640, 960, 0, 3, true);
  Append(background, Read(scroll / "gb.png"));
  frames.push_back({"scroll_gb_640x960.png", background});
  Bytes sprites = Grid(64, 64, 0, 32, true);
  Append(sprites, Read(scroll / "gs.png"));
  frames.push_back({"scroll_gs_64x64.png", sprites});
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    // A prefix test; the scroll assets are skipped here because they already have the games' own
    // grids above.
    if (i < asset_pngs && pngs[i].name.rfind("scroll_", 0) == 0) continue;
    // Grid values vary with the index: i = 5 gives 4x2 cells, first frame 1, two frames and no
    // magenta.
    Bytes framed = Grid(2 + static_cast<int>(i % 3), 2, static_cast<int>(i % 2), 1 + static_cast<int>(i % 4), i % 2 == 0);
    Append(framed, pngs[i].bytes);
    frames.push_back({"grid_" + pngs[i].name, framed});
  }
  // The first frame at 0x7FFFFFFF, the largest int, with a small 9x9 cell.
  Bytes no_fit = Grid(9, 9, 0x7FFFFFFF, 1, false);
  Append(no_fit, EncodePng({16, 8, PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE}));
  frames.push_back({"grid_first_at_int_max.png", no_fit});
  // Masking turns the sides into 0xFFFC and 0, first becomes 0xFFFFFFFF, and the count byte
  // becomes 5.
  Bytes bad_cell = Grid(-4, 0, -1, -3, true);
  Append(bad_cell, EncodePng({16, 8, PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE}));
  frames.push_back({"grid_negative_cell.png", bad_cell});
  // Three bytes, shorter than the ten-byte grid header.
  frames.push_back({"grid_short_header.png", Bytes{4, 0, 4}});
  WriteAll(out / "png_frames", frames);

  std::vector<Seed> wavs;
  for (const char* name : {"se.wav", "ss.wav", "sc.wav"}) wavs.push_back({std::string("scroll_") + name, Read(scroll / name)});
  for (Seed& seed : EdgeWavs()) wavs.push_back(std::move(seed));
  WriteAll(out / "wav", wavs);

  std::vector<Seed> oggs;
  oggs.push_back({"scroll_sbg.ogg", Read(scroll / "sbg.ogg")});
  for (Seed& seed : EdgeOggs()) oggs.push_back(std::move(seed));
  WriteAll(out / "ogg", oggs);

  // Every seed has been written by now; a failure anywhere only changes the status.
  return g_failed ? 1 : 0;
}
