#pragma once
// What a platform needs from the outside world. The SDL backend talks to a
// real window, clock and audio device; the headless backend runs on a
// virtual clock with scripted key events.

#include <cstdint>
#include <limits>
#include <string>

namespace platform {

class Canvas;
class Keyboard;
class Mixer;

struct DisplayMode {
  int width = 0;
  int height = 0;
  int depth = 0;  // 0: a window; otherwise fullscreen at this many bits
  int refresh_hz = 60;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Opens (or reopens, replacing the old one) the display. On failure
  // returns false and fills error with one line.
  virtual bool OpenDisplay(const DisplayMode& mode, std::string& error) = 0;
  virtual void Present(const Canvas& canvas) = 0;
  // Memory the display shows frames from, where the canvas may compose
  // them (ARGB8888 words, rows packed, the display's size), or null where
  // each frame must be handed over. Asked after every Present; valid until
  // the next Present or OpenDisplay, which may take it away.
  virtual std::uint32_t* FrameStorage() { return nullptr; }
  virtual void HideMousePointer() = 0;

  // Hands every pending input event to the keyboard.
  virtual void PumpEvents(Keyboard& keyboard) = 0;
  // Sleeps until input is pending (for the next PumpEvents to take in) or
  // NowMicros() >= deadline, whichever comes first; returns at once when
  // input is already pending.
  static constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();
  virtual void WaitForInput(std::int64_t deadline) = 0;

  // A monotonic count of microseconds. Its origin is arbitrary.
  virtual std::int64_t NowMicros() = 0;
  // Sleeps until NowMicros() >= deadline (returns at once when past it).
  virtual void SleepUntilMicros(std::int64_t deadline) = 0;

  // Starts sound output pulling from mixer. False when there is no device;
  // the game then stays silent.
  virtual bool StartAudio(Mixer& mixer, int& device_rate) = 0;
  // Stops pulling from the mixer; after it returns the mixer may go.
  virtual void StopAudio() = 0;
  // Keeps the audio thread out of the mixer until UnlockAudio.
  virtual void LockAudio() = 0;
  virtual void UnlockAudio() = 0;
};

}  // namespace platform
