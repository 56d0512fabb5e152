#include "keyboard.h"

namespace platform {

void Keyboard::KeyDown(int key, bool repeat) {
  if (!Valid(key)) return;
  // Repeats never count, not even to mark a key held again after a focus
  // change: a key that was down then counts as released until pressed anew.
  if (repeat) return;
  if (held_[key]) return;
  held_[key] = true;
  ++hits_[key];
  ++press_count_;
  last_pressed_ = key;
}

void Keyboard::KeyUp(int key) {
  if (!Valid(key)) return;
  held_[key] = false;
}

void Keyboard::ReleaseAll() { held_.fill(false); }

void Keyboard::DiscardHits() { hits_.fill(0); }

bool Keyboard::Held(int key) const { return Valid(key) && held_[key]; }

int Keyboard::TakeHits(int key) {
  if (!Valid(key)) return 0;
  const int hits = hits_[key];
  hits_[key] = 0;
  return hits;
}

}  // namespace platform
