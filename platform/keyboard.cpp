/*
 * Tracks each physical key's state and per-code counts together: a fresh press moves a key from up
 * to held and counts one hit, a release undoes only what that key held, and a focus change drops
 * every hold while leaving uncollected hits.
 */
#include "keyboard.h"

namespace platform {

void Keyboard::KeyDown(int key_id, int code, KeyDownKind kind) {
  if (!ValidId(key_id) || !ValidCode(code)) return;
  KeyState& state = state_[key_id];
  // A key already held or ignored gets no second press, so auto-repeat adds no hits.
  if (state != KeyState::kUp) return;
  // A repeat of a key we never saw go down proves it is down from before.
  if (kind != KeyDownKind::kPress) {
    state = KeyState::kIgnoredUntilReleased;
    return;
  }
  state = KeyState::kHeld;
  held_code_[key_id] = static_cast<std::uint8_t>(code);
  ++keys_holding_code_[code];
  ++hits_[code];
  ++press_count_;
  last_pressed_ = code;
}

void Keyboard::KeyUp(int key_id) {
  if (!ValidId(key_id)) return;
  // Releases the code stored at press time.
  if (state_[key_id] == KeyState::kHeld) --keys_holding_code_[held_code_[key_id]];
  state_[key_id] = KeyState::kUp;
}

void Keyboard::FocusChanged() {
  for (KeyState& state : state_) {
    if (state == KeyState::kHeld) state = KeyState::kIgnoredUntilReleased;
  }
  // Demoted keys decrement nothing on release, so zeroing keeps the counts matched.
  keys_holding_code_.fill(0);
}

void Keyboard::DiscardHits() { hits_.fill(0); }

bool Keyboard::Held(int code) const { return ValidCode(code) && keys_holding_code_[code] > 0; }

int Keyboard::TakeHits(int code) {
  if (!ValidCode(code)) return 0;
  const int hits = hits_[code];
  hits_[code] = 0;
  return hits;
}

}  // namespace platform
