#pragma once
// What the whole-file Ogg decoder and the music stream share: vorbisfile
// reading from bytes in memory, and how channels and samples are taken.
// Only platform sources include this.

#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform::ogg {

inline constexpr int kMaxRate = 384000;
// A damaged stream may report holes forever without moving on; give up
// after this many in a row.
inline constexpr int kMaxHolesInARow = 1 << 16;

struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

inline std::size_t ReadMemory(void* dst, std::size_t item, std::size_t count, void* source) {
  auto* r = static_cast<MemoryReader*>(source);
  if (item == 0) return 0;
  const std::size_t items = std::min(count, (r->size - r->pos) / item);
  if (items > 0) std::memcpy(dst, r->data + r->pos, items * item);
  r->pos += items * item;
  return items;
}

inline int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* r = static_cast<MemoryReader*>(source);
  ogg_int64_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<ogg_int64_t>(r->pos); break;
    case SEEK_END: base = static_cast<ogg_int64_t>(r->size); break;
    default: return -1;
  }
  const ogg_int64_t size = static_cast<ogg_int64_t>(r->size);
  if (offset < -base || offset > size - base) return -1;
  r->pos = static_cast<std::size_t>(base + offset);
  return 0;
}

inline long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryReader*>(source)->pos); }

inline const ov_callbacks kMemoryCallbacks{ReadMemory, SeekMemory, nullptr, TellMemory};

// Vorbis channel order puts the centre second from three channels up
// (L C R ...) and keeps L R first only for two and four channels.
inline int RightChannelOf(int channels) {
  if (channels == 1) return 0;
  if (channels == 2 || channels == 4) return 1;
  return 2;
}

// Corrupt streams can decode to anything; keep the mixer's input finite.
inline float Sanitize(float v) {
  if (!(v == v)) return 0.0f;  // NaN
  return std::clamp(v, -1.0f, 1.0f);
}

}  // namespace platform::ogg
