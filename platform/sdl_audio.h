#pragma once
// The SDL audio device: pulls stereo float frames from a Mixer on SDL's own
// audio thread. The header stays free of SDL so the backend can hold one.

#include <cstdint>
#include <string>

#include "sound.h"

namespace platform {

class SdlAudio {
 public:
  SdlAudio() = default;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;
  ~SdlAudio();

  // Opens the default device (stereo float, its own rate) and starts it
  // pulling from mixer, whose output rate becomes the device's. False, with
  // nothing printed, when there is no device: the caller plays on in
  // silence and may report Error(). Starting twice keeps the first device.
  bool Start(Mixer& mixer, int& device_rate);
  // SDL's error text of the last failed Start.
  const std::string& Error() const { return error_; }

  // Keeps the audio thread out of the mixer until Unlock.
  void Lock();
  void Unlock();

 private:
  static void Callback(void* userdata, std::uint8_t* stream, int length);

  std::uint32_t device_ = 0;
  int rate_ = 0;
  bool own_subsystem_ = false;
  std::string error_;
};

}  // namespace platform
