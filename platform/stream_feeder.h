#pragma once
// The decoder side of streamed music in a running program: a thread that
// tops up every stream's ring a few times a second. Tests call
// MusicStream::Fill themselves instead.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "music_stream.h"

namespace platform {

class StreamFeeder {
 public:
  // A ring holds over a second, so a thread held up for a whole period on
  // a busy machine still finds music left.
  static constexpr std::chrono::milliseconds kPeriod{200};

  explicit StreamFeeder(std::chrono::milliseconds period = kPeriod) : period_(period) {}
  ~StreamFeeder();
  StreamFeeder(const StreamFeeder&) = delete;
  StreamFeeder& operator=(const StreamFeeder&) = delete;

  // Feeds stream for as long as anything else holds it; the thread starts
  // with the first stream.
  void Add(const std::shared_ptr<MusicStream>& stream);

 private:
  void Run();

  const std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::weak_ptr<MusicStream>> streams_;
  std::thread thread_;
};

}  // namespace platform
