/*
 * Plays the platform backend's part without a screen, a real clock or real input, following a
 * script. Time is a counter in microseconds that moves only when the game sleeps or waits. Pending
 * events wait in a queue: each is due either at a time, or after some number of shown frames.
 * PumpEvents hands due events to the Keyboard, and Present counts frames. A HeadlessStop is thrown
 * when the on_present callback declines a frame, or when no scripted event can ever end a wait.
 */
#include "headless_backend.h"

#include <algorithm>
#include <utility>

#include "keyboard.h"

namespace platform {

HeadlessBackend::HeadlessBackend(std::int64_t start_ms) : now_us_(start_ms * 1000), last_activity_us_(now_us_) {}

// An after_frame of -1 marks an event as due by its time.
void HeadlessBackend::Schedule(ScriptedEvent event) { script_.push_back(Pending{event, -1}); }

void HeadlessBackend::TapAt(std::int64_t at_ms, int key, std::int64_t hold_ms) {
  KeyDownAt(at_ms, key);
  // With at_ms 1000 and hold_ms 50, the key goes down at 1000 ms and comes up at 1050 ms.
  KeyUpAt(at_ms + hold_ms, key);
}

void HeadlessBackend::KeyDownAfterFrame(std::int64_t frame, int key) {
  // at_ms is ignored for these events; only the frame count decides when they are due.
  script_.push_back(Pending{{0, ScriptedEvent::Type::KeyDown, key}, frame});
}

void HeadlessBackend::KeyUpAfterFrame(std::int64_t frame, int key) {
  script_.push_back(Pending{{0, ScriptedEvent::Type::KeyUp, key}, frame});
}

bool HeadlessBackend::OpenDisplay(const DisplayMode& mode, std::string& error) {
  if (fail_display) {
    error = "cannot open a display (headless display disabled)";
    return false;
  }
  mode_ = mode;
  ++display_opens_;
  return true;
}

void HeadlessBackend::Present(const Canvas& canvas) {
  ++frames_shown_;
  last_activity_us_ = now_us_;
  if (on_present && !on_present(frames_shown_, canvas)) throw HeadlessStop();
}

bool HeadlessBackend::Due(const Pending& pending) const {
  // An after_frame of 3 is due once the third frame has been shown.
  if (pending.after_frame >= 0) return frames_shown_ >= pending.after_frame;
  return pending.event.at_ms * 1000 <= now_us_;
}

void HeadlessBackend::PumpEvents(Keyboard& keyboard) {
  // Only the front is tested, so events arrive in the order they were scheduled. A due event waits
  // behind an earlier event that is not yet due.
  while (!script_.empty() && Due(script_.front())) {
    const ScriptedEvent event = std::move(script_.front().event);
    script_.pop_front();
    last_activity_us_ = now_us_;
    const int id = event.KeyId();
    switch (event.type) {
      case ScriptedEvent::Type::KeyDown:
      case ScriptedEvent::Type::KeyRepeat:
        keyboard.KeyDown(id, event.key, keys_down_at_focus_.Classify(id, event.type == ScriptedEvent::Type::KeyRepeat));
        break;
      case ScriptedEvent::Type::KeyUp:
        keys_down_at_focus_.Released(id);
        keyboard.KeyUp(id);
        break;
      case ScriptedEvent::Type::FocusChange:
        keyboard.FocusChanged();
        keys_down_at_focus_.Clear();
        // After a focus change, only the keys listed in the event count as held.
        for (int down : event.keys_down) keys_down_at_focus_.MarkDown(down);
        break;
    }
  }
}

void HeadlessBackend::SleepUntilMicros(std::int64_t deadline) {
  if (deadline > now_us_) now_us_ = deadline;
  // Nothing left that could ever end a wait: the script is spent, or its
  // next event waits for frames that a waiting game will never show.
  const bool stuck = script_.empty() || (script_.front().after_frame >= 0 && !Due(script_.front()));
  // The stop comes only when the backend is stuck and the idle time exceeds idle_limit_ms.
  if (stuck && now_us_ - last_activity_us_ > idle_limit_ms * 1000) throw HeadlessStop();
}

void HeadlessBackend::WaitForInput(std::int64_t deadline) {
  if (!script_.empty() && Due(script_.front())) return;
  std::int64_t wake_us = deadline;
  // An event due after some frames never comes while the game waits.
  if (!script_.empty() && script_.front().after_frame < 0) {
    wake_us = std::min(wake_us, script_.front().event.at_ms * 1000);
  }
  if (wake_us == kNoDeadline) {
    // The clock is moved one millisecond past the idle limit, as if the wait had run it out,
    // before stopping.
    now_us_ = std::max(now_us_, last_activity_us_ + idle_limit_ms * 1000 + 1000);
    throw HeadlessStop();
  }
  SleepUntilMicros(wake_us);
}

bool HeadlessBackend::StartAudio(Mixer&, int& device_rate) {
  // The rate is reported even when audio is unavailable.
  device_rate = audio_rate;
  return audio_available;
}

}  // namespace platform
