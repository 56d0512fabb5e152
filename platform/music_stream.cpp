#include "music_stream.h"

#include <algorithm>
#include <bit>

#include "ogg_memory.h"
#include "sound.h"

namespace platform {

namespace {
// Fill stops when less room than this is left: a packet's worth of work is
// not worth a few frames.
constexpr std::size_t kMinRoomFrames = 64;
constexpr int kMaxReadFrames = 4096;
}  // namespace

struct MusicStream::Decoder {
  std::vector<std::uint8_t> bytes;  // the file, once the stream owns it
  ogg::MemoryReader reader{nullptr, 0, 0};
  OggVorbis_File file{};
  bool open = false;
  long rate = 0;
  int channels = 0;
  // The length the file claims: a pass that breaks off early is made up to
  // it with silence, so damage plays as silence and the loop keeps time.
  std::int64_t claimed_frames = 0;
  std::int64_t pass_frames = 0;  // source frames given in this pass
  std::int64_t silence_left = 0;
  bool pass_ended = false;
  bool pass_had_audio = false;
  bool dead = false;  // nothing more will ever decode
  int holes = 0;

  // Linear interpolation between source frames x and the next, at
  // remainder / output rate of the way, in integers so the pitch is exact.
  bool have_x = false;
  float x[2] = {0.0f, 0.0f};
  std::uint64_t remainder = 0;

  ~Decoder() {
    if (open) ov_clear(&file);
  }

  void StartPass() {
    pass_frames = 0;
    silence_left = 0;
    pass_ended = false;
    pass_had_audio = false;
    holes = 0;
  }

  void EndPass() {
    pass_ended = true;
    if (pass_had_audio && claimed_frames > pass_frames) silence_left = claimed_frames - pass_frames;
  }
};

std::shared_ptr<MusicStream> MusicStream::Open(std::vector<std::uint8_t>& bytes, int output_rate, bool looping,
                                               std::size_t min_frames, std::size_t buffer_frames) {
  if (bytes.empty() || output_rate < 1 || output_rate > ogg::kMaxRate || buffer_frames == 0) return nullptr;
  auto decoder = std::make_unique<Decoder>();
  decoder->reader = ogg::MemoryReader{bytes.data(), bytes.size(), 0};
  if (ov_open_callbacks(&decoder->reader, &decoder->file, nullptr, 0, ogg::kMemoryCallbacks) != 0) return nullptr;
  decoder->open = true;
  const vorbis_info* info = ov_info(&decoder->file, -1);
  if (info == nullptr || info->channels < 1 || info->rate < 1 || info->rate > ogg::kMaxRate) return nullptr;
  decoder->rate = info->rate;
  decoder->channels = info->channels;
  const ogg_int64_t claimed = ov_pcm_total(&decoder->file, -1);
  if (claimed < static_cast<ogg_int64_t>(min_frames)) return nullptr;
  decoder->claimed_frames = std::min<std::int64_t>(std::max<ogg_int64_t>(claimed, 0),
                                                   static_cast<std::int64_t>(kMaxSoundFrames));

  const std::size_t capacity = std::bit_ceil(std::max(buffer_frames, 2 * kMinRoomFrames));
  std::shared_ptr<MusicStream> stream(new MusicStream(std::move(decoder), output_rate, looping, capacity));
  stream->Fill();
  if (stream->BufferedFrames() == 0) return nullptr;  // no audio at all: not a sound
  // Moving a vector keeps its buffer, so the reader's pointer stays good.
  stream->decoder_->bytes = std::move(bytes);
  bytes.clear();
  return stream;
}

MusicStream::MusicStream(std::unique_ptr<Decoder> decoder, int output_rate, bool looping, std::size_t capacity)
    : decoder_(std::move(decoder)),
      output_rate_(output_rate),
      looping_(looping),
      capacity_(capacity),
      ring_(2 * capacity, 0.0f) {}

MusicStream::~MusicStream() = default;

std::size_t MusicStream::BufferedFrames() const {
  return static_cast<std::size_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

bool MusicStream::Finished() const {
  return ended_.load(std::memory_order_acquire) &&
         read_.load(std::memory_order_relaxed) == written_.load(std::memory_order_acquire);
}

std::size_t MusicStream::Fill() {
  std::lock_guard<std::mutex> lock(decode_mutex_);
  return FillLocked();
}

void MusicStream::Rewind() {
  std::lock_guard<std::mutex> lock(decode_mutex_);
  if (!touched_.load(std::memory_order_relaxed)) return;
  Decoder& d = *decoder_;
  if (ov_pcm_seek(&d.file, 0) != 0) d.dead = true;
  d.StartPass();
  d.have_x = false;
  d.remainder = 0;
  written_.store(0, std::memory_order_relaxed);
  read_.store(0, std::memory_order_relaxed);
  ended_.store(false, std::memory_order_relaxed);
  touched_.store(false, std::memory_order_relaxed);
  FillLocked();
}

std::size_t MusicStream::FillLocked() {
  Decoder& d = *decoder_;
  const std::uint64_t in_rate = static_cast<std::uint64_t>(d.rate);
  const std::uint64_t out_rate = static_cast<std::uint64_t>(output_rate_);
  const bool same_rate = in_rate == out_rate;
  const float step = 1.0f / static_cast<float>(out_rate);
  const std::size_t mask = capacity_ - 1;
  std::uint64_t write = written_.load(std::memory_order_relaxed);
  const std::uint64_t start = write;

  auto put = [&](float left, float right) {
    const std::size_t i = static_cast<std::size_t>(write & mask);
    ring_[2 * i] = left;
    ring_[2 * i + 1] = right;
    ++write;
  };
  // One source frame in; the output frames that fall before it come out.
  auto push = [&](float left, float right) {
    if (same_rate) {
      put(left, right);
      return;
    }
    if (!d.have_x) {
      d.x[0] = left;
      d.x[1] = right;
      d.have_x = true;
      return;
    }
    while (d.remainder < out_rate) {
      const float t = static_cast<float>(d.remainder) * step;
      put(d.x[0] + (left - d.x[0]) * t, d.x[1] + (right - d.x[1]) * t);
      d.remainder += in_rate;
    }
    d.remainder -= out_rate;
    d.x[0] = left;
    d.x[1] = right;
  };
  auto publish = [&] { written_.store(write, std::memory_order_release); };

  while (!ended_.load(std::memory_order_relaxed) && !d.dead) {
    const std::size_t free = capacity_ - static_cast<std::size_t>(write - read_.load(std::memory_order_acquire));
    if (free < kMinRoomFrames) break;
    // Source frames whose output surely fits in the free room.
    const std::uint64_t fits = same_rate ? free : (free - 2) * in_rate / out_rate;
    const int most = static_cast<int>(std::clamp<std::uint64_t>(fits, 1, kMaxReadFrames));

    if (d.silence_left > 0) {
      const std::int64_t n = std::min<std::int64_t>(d.silence_left, most);
      for (std::int64_t i = 0; i < n; ++i) push(0.0f, 0.0f);
      d.silence_left -= n;
      d.pass_frames += n;
      publish();
      continue;
    }
    if (d.pass_ended) {
      if (!d.pass_had_audio) {
        d.dead = true;  // a whole pass gave nothing: silence from here on
      } else if (looping_) {
        if (ov_pcm_seek(&d.file, 0) != 0) d.dead = true;
        d.StartPass();
      } else {
        // The last source frame blends into itself for the frames it owns.
        if (!same_rate && d.have_x) {
          while (d.remainder < out_rate) {
            put(d.x[0], d.x[1]);
            d.remainder += in_rate;
          }
        }
        publish();
        ended_.store(true, std::memory_order_release);
      }
      continue;
    }

    float** pcm = nullptr;
    int link = 0;
    const long got = ov_read_float(&d.file, &pcm, most, &link);
    if (got == OV_HOLE) {
      if (++d.holes > ogg::kMaxHolesInARow) d.EndPass();
      continue;
    }
    const vorbis_info* part = got > 0 ? ov_info(&d.file, link) : nullptr;
    // End of stream, damage past repair, or a chained part at another rate,
    // which would play at the wrong speed.
    if (got <= 0 || part == nullptr || part->rate != d.rate || part->channels < 1) {
      d.EndPass();
      continue;
    }
    d.holes = 0;
    d.pass_had_audio = true;
    const int right = ogg::RightChannelOf(part->channels);
    for (long i = 0; i < got; ++i) push(ogg::Sanitize(pcm[0][i]), ogg::Sanitize(pcm[right][i]));
    d.pass_frames += got;
    publish();
  }
  return static_cast<std::size_t>(write - start);
}

std::size_t MusicStream::MixInto(float* out, std::size_t frames) {
  const std::uint64_t read = read_.load(std::memory_order_relaxed);
  const std::uint64_t available = written_.load(std::memory_order_acquire) - read;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(available, frames));
  if (count == 0) return 0;
  const std::size_t first = static_cast<std::size_t>(read & (capacity_ - 1));
  // At most two runs: up to the end of the ring, then from its start.
  const std::size_t run = std::min(count, capacity_ - first);
  const float* a = ring_.data() + 2 * first;
  for (std::size_t i = 0; i < 2 * run; ++i) out[i] += a[i];
  const float* b = ring_.data();
  for (std::size_t i = 0; i < 2 * (count - run); ++i) out[2 * run + i] += b[i];
  read_.store(read + count, std::memory_order_release);
  touched_.store(true, std::memory_order_relaxed);
  return count;
}

}  // namespace platform
