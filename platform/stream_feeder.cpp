#include "stream_feeder.h"

#include <algorithm>

namespace platform {

StreamFeeder::~StreamFeeder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StreamFeeder::Add(const std::shared_ptr<MusicStream>& stream) {
  if (!stream) return;
  std::lock_guard<std::mutex> lock(mutex_);
  streams_.push_back(stream);
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void StreamFeeder::Run() {
  std::vector<std::shared_ptr<MusicStream>> feeding;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
    std::erase_if(streams_, [](const std::weak_ptr<MusicStream>& s) { return s.expired(); });
    for (const auto& weak : streams_) {
      if (auto stream = weak.lock()) feeding.push_back(std::move(stream));
    }
    // Decoding happens unlocked, so adding a stream never waits for it.
    lock.unlock();
    for (const auto& stream : feeding) stream->Fill();
    // A stream whose last owner let go meanwhile is freed here, off the
    // audio thread.
    feeding.clear();
    lock.lock();
  }
}

}  // namespace platform
