#pragma once
// A backend without a screen: a virtual clock that sleeping advances,
// key events from a script, and an observer at every shown frame. A test
// plays the real game program frame by frame, in milliseconds of real time.

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backend.h"
#include "keys_down_at_focus.h"

namespace platform {

struct ScriptedEvent {
  enum class Type { KeyDown, KeyUp, KeyRepeat, FocusChange };

  ScriptedEvent() = default;
  ScriptedEvent(std::int64_t at, Type what, int code, int physical_key = -1)
      : at_ms(at), type(what), key(code), key_id(physical_key) {}
  static ScriptedEvent FocusChangeAt(std::int64_t at, std::vector<int> down) {
    ScriptedEvent event(at, Type::FocusChange, 0);
    event.keys_down = std::move(down);
    return event;
  }

  std::int64_t at_ms = 0;  // virtual time at which it arrives
  Type type = Type::KeyDown;
  int key = 0;  // the code the games ask for
  // Which physical key; -1 stands for the key whose identity is its code.
  int key_id = -1;
  // FocusChange: the identities of the keys already down as the focus
  // changes, as a window system reports them then.
  std::vector<int> keys_down;

  int KeyId() const { return key_id >= 0 ? key_id : key; }
};

// Thrown out of a wait when the test has seen enough: the script is spent
// and nothing could ever end the wait, or the observer asked to stop.
struct HeadlessStop : std::runtime_error {
  HeadlessStop() : std::runtime_error("headless run stopped") {}
};

class HeadlessBackend final : public Backend {
 public:
  // start_ms: where the virtual millisecond clock begins.
  explicit HeadlessBackend(std::int64_t start_ms = 1'000'000);

  // Events arrive in the order given; their times must not go backwards.
  void Schedule(ScriptedEvent event);
  void KeyDownAt(std::int64_t at_ms, int key) { Schedule({at_ms, ScriptedEvent::Type::KeyDown, key}); }
  void KeyUpAt(std::int64_t at_ms, int key) { Schedule({at_ms, ScriptedEvent::Type::KeyUp, key}); }
  // Presses the key at at_ms and lets go of it hold_ms later.
  void TapAt(std::int64_t at_ms, int key, std::int64_t hold_ms = 30);
  // Delivers events by the index of the frame shown, not by time: the
  // event then arrives right after that many frames have been shown.
  void KeyDownAfterFrame(std::int64_t frame, int key);
  void KeyUpAfterFrame(std::int64_t frame, int key);

  // Called at every Present with the frame number (from 1) and the canvas.
  // Return false to stop the run (HeadlessStop is thrown).
  std::function<bool(std::int64_t frame, const Canvas& canvas)> on_present;
  // A wait that sleeps past this much virtual time with no event left
  // stops the run.
  std::int64_t idle_limit_ms = 60'000;
  bool fail_display = false;
  bool audio_available = true;
  int audio_rate = 48000;

  std::int64_t FramesShown() const { return frames_shown_; }
  const DisplayMode& Mode() const { return mode_; }
  int DisplayOpenCount() const { return display_opens_; }
  bool MouseHidden() const { return mouse_hidden_; }
  std::int64_t NowMillis() const { return now_us_ / 1000; }
  // Sets the virtual clock (tests of pacing and timers).
  void SetNowMicros(std::int64_t us) { now_us_ = us; }

  bool OpenDisplay(const DisplayMode& mode, std::string& error) override;
  void Present(const Canvas& canvas) override;
  void HideMousePointer() override { mouse_hidden_ = true; }
  void PumpEvents(Keyboard& keyboard) override;
  // Jumps the clock to the next scripted event that comes by time, or to
  // the deadline; with neither, nothing could ever end the wait, and the
  // run stops once it has idled past the limit.
  void WaitForInput(std::int64_t deadline) override;
  std::int64_t NowMicros() override { return now_us_; }
  void SleepUntilMicros(std::int64_t deadline) override;
  bool StartAudio(Mixer& mixer, int& device_rate) override;
  void StopAudio() override {}
  void LockAudio() override {}
  void UnlockAudio() override {}

 private:
  struct Pending {
    ScriptedEvent event;
    std::int64_t after_frame = -1;  // >= 0: due once that many frames shown
  };
  bool Due(const Pending& pending) const;

  std::deque<Pending> script_;
  KeysDownAtFocus keys_down_at_focus_;
  std::int64_t now_us_;
  std::int64_t frames_shown_ = 0;
  std::int64_t last_activity_us_;
  DisplayMode mode_;
  int display_opens_ = 0;
  bool mouse_hidden_ = false;
};

}  // namespace platform
