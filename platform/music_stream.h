#pragma once
// Music decoded while it plays. Loading keeps the compressed file and fills
// a ring buffer with the first moments; a decoder side (Fill: a feeder
// thread in the program, a test's own calls) keeps the ring ahead of the
// audio thread, which only copies from it. A stream plays as one voice at a
// time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class MusicStream {
 public:
  // About a second at the usual device rates: the feeder may be held up
  // that long on a busy machine before the music runs dry.
  static constexpr std::size_t kDefaultBufferFrames = 1 << 16;

  // Opens an Ogg Vorbis file held in bytes, decodes its first moments and
  // converts them to stereo at output_rate. Null, with bytes left as they
  // were, when it is no stream that plays or when it is shorter than
  // min_frames (at its own rate): such a file is better decoded whole.
  // On success the stream keeps the bytes.
  static std::shared_ptr<MusicStream> Open(std::vector<std::uint8_t>& bytes, int output_rate, bool looping,
                                           std::size_t min_frames = 0,
                                           std::size_t buffer_frames = kDefaultBufferFrames);
  ~MusicStream();
  MusicStream(const MusicStream&) = delete;
  MusicStream& operator=(const MusicStream&) = delete;

  // Decoder side: decodes until the ring is full or the stream has ended;
  // gives the frames added. Safe from any thread but the audio thread.
  std::size_t Fill();
  // Back to the first frame with the ring refilled, unless nothing was read
  // since the last start. Only while no voice reads the stream.
  void Rewind();

  // Reader side, for the audio thread: adds up to frames buffered stereo
  // frames into out and gives how many; what is missing is left as it was
  // (silence in a mix). Never blocks, allocates or frees.
  std::size_t MixInto(float* out, std::size_t frames);
  // True once a stream that does not loop has handed out its last frame.
  bool Finished() const;

  bool looping() const { return looping_; }
  int output_rate() const { return output_rate_; }
  std::size_t BufferedFrames() const;
  std::size_t CapacityFrames() const { return capacity_; }

 private:
  struct Decoder;
  MusicStream(std::unique_ptr<Decoder> decoder, int output_rate, bool looping, std::size_t capacity);

  std::size_t FillLocked();

  std::unique_ptr<Decoder> decoder_;  // guarded by decode_mutex_
  std::mutex decode_mutex_;           // never taken by the reader
  const int output_rate_;
  const bool looping_;
  const std::size_t capacity_;  // frames, a power of two
  std::vector<float> ring_;     // interleaved stereo, capacity_ frames
  // Frames ever written and read; each side moves only its own count.
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
  std::atomic<bool> ended_{false};     // the last frame is in the ring
  std::atomic<bool> touched_{false};   // read since the last start
};

}  // namespace platform
