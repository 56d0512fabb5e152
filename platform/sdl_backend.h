#pragma once
// The real window, clock, keyboard and audio device, through SDL2. This and
// the other sdl_* files are the only ones that include SDL.

#include <memory>

#include "backend.h"

namespace platform {

class SdlBackend final : public Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool OpenDisplay(const DisplayMode& mode, std::string& error) override;
  void Present(const Canvas& canvas) override;
  std::uint32_t* FrameStorage() override;
  void HideMousePointer() override;
  void PumpEvents(Keyboard& keyboard) override;
  void WaitForInput(std::int64_t deadline) override;
  std::int64_t NowMicros() override;
  void SleepUntilMicros(std::int64_t deadline) override;
  bool StartAudio(Mixer& mixer, int& device_rate) override;
  void StopAudio() override;
  void LockAudio() override;
  void UnlockAudio() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The title every window gets; the games set none of their own.
inline constexpr const char* kWindowTitle = "Corvane Application";

}  // namespace platform
