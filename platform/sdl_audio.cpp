#include "sdl_audio.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

namespace {
// CD rate, the rate of the games' music: stereo at the device's rate is
// taken as it is at load, so the music needs no second buffer. The device
// may still choose its own rate.
constexpr int kWantedRate = 44100;
constexpr int kBufferFrames = 1024;  // about 23 ms at 44.1 kHz

bool HasSoundCard() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
    if (entry.path().filename().string().starts_with("pcm")) return true;
  }
  return false;
}

// sndio without its server falls back on ALSA.
bool HasSndioServer() {
  std::error_code error;
  return std::getenv("AUDIODEVICE") != nullptr || std::filesystem::exists("/tmp/sndio", error);
}

// Without a sound card, ALSA's library prints a screenful of errors while
// SDL tries its default device, where the other drivers fail quietly. So
// ALSA (and sndio, which would reach it) is left out of SDL's choice then;
// SDL_AUDIODRIVER set by the user still wins, and with a card nothing
// changes.
void LeaveOutAlsaWithoutACard() {
  if (HasSoundCard()) return;
  const bool sndio_server = HasSndioServer();
  std::string drivers;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const std::string name = SDL_GetAudioDriver(i);
    // disk and dummy are only ever chosen by name.
    if (name == "alsa" || (name == "sndio" && !sndio_server) || name == "disk" || name == "dummy") continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  if (!drivers.empty()) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, drivers.c_str(), SDL_HINT_DEFAULT);
}
}  // namespace

SdlAudio::~SdlAudio() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (own_subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::Start(Mixer& mixer, int& device_rate) {
  if (device_ != 0) {
    device_rate = rate_;
    return true;
  }
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    LeaveOutAlsaWithoutACard();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error_ = SDL_GetError();
      return false;
    }
    own_subsystem_ = true;
  }

  SDL_AudioSpec want;
  std::memset(&want, 0, sizeof want);
  want.freq = kWantedRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = &SdlAudio::Callback;
  want.userdata = &mixer;
  SDL_AudioSpec have;
  // Only the rate may follow the hardware: SDL converts format, channels and
  // buffer size, so the callback always fills stereo float frames.
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    error_ = SDL_GetError();
    if (own_subsystem_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      own_subsystem_ = false;
    }
    return false;
  }
  device_ = device;
  rate_ = have.freq;
  // The rate is set before the device runs, so the callback never races it.
  mixer.SetOutputRate(rate_);
  device_rate = rate_;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::Lock() {
  if (device_ != 0) SDL_LockAudioDevice(device_);
}

void SdlAudio::Unlock() {
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void SdlAudio::Callback(void* userdata, std::uint8_t* stream, int length) {
  auto* mixer = static_cast<Mixer*>(userdata);
  const int frames = length / static_cast<int>(2 * sizeof(float));
  float* out = reinterpret_cast<float*>(stream);
  mixer->Mix(out, frames);
  // A length that is not whole frames would leave stale bytes at the end.
  const int tail = length - frames * static_cast<int>(2 * sizeof(float));
  if (tail > 0) std::memset(stream + (length - tail), 0, static_cast<std::size_t>(tail));
}

}  // namespace platform
