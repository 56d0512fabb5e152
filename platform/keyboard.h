#pragma once
// Keyboard state fed by key events: held keys, hit counts and the presses
// a wait-for-key can see.
//
// Every physical key has its own identity, so two keys that give the same
// code (both Shift keys, Return and keypad Enter, every key without a code
// of its own) are pressed, held and released each on its own; the games ask
// by code, and a code is held while any of its keys is down.

#include <array>
#include <cstdint>

namespace platform {

// Virtual key codes the games ask for (letters are their upper-case ASCII).
namespace vk {
inline constexpr int kEnter = 13;
inline constexpr int kShift = 16;
inline constexpr int kEscape = 27;
inline constexpr int kSpace = 32;
inline constexpr int kLeft = 37;
inline constexpr int kUp = 38;
inline constexpr int kRight = 39;
inline constexpr int kDown = 40;
inline constexpr int kN = 78;
inline constexpr int kY = 89;
// Any key without a code of its own: it still ends a wait for a key.
inline constexpr int kOther = 255;
}  // namespace vk

// How a key-down event came about.
enum class KeyDownKind {
  kPress,   // the key went down
  kRepeat,  // the keyboard's auto-repeat of a key that is down
  // The key was already down before the window had the focus (or before
  // it opened): the window system tells of it only now, and it looks like
  // a press, but nobody pressed it while the program was listening.
  kAlreadyDown,
};

class Keyboard {
 public:
  static constexpr int kCodeCount = 256;
  // Identities of physical keys lie in [0, kKeyIdCount).
  static constexpr int kKeyIdCount = 512;

  void KeyDown(int key_id, int code, KeyDownKind kind);
  void KeyUp(int key_id);
  // For a key whose identity is its code (scripts and tests).
  void KeyDown(int code, bool repeat) { KeyDown(code, code, repeat ? KeyDownKind::kRepeat : KeyDownKind::kPress); }

  // Focus lost or gained: every key counts as released. A key that was
  // held stays ignored until it is released: the window system may go on
  // reporting it (its auto-repeat arrives as a fresh press once the focus
  // is back) although nobody pressed it again.
  void FocusChanged();
  // Forgets every hit counted so far (the display was reopened).
  void DiscardHits();

  bool Held(int code) const;
  // Hits since the last ask for this code; the ask resets the count.
  int TakeHits(int code);

  // Counts every fresh press; a wait remembers it and ends once it grows.
  std::uint64_t PressCount() const { return press_count_; }
  int LastPressedKey() const { return last_pressed_; }

 private:
  enum class KeyState : std::uint8_t {
    kUp,
    kHeld,
    // Down, but not pressed while we listened: neither held nor a hit
    // until it has been released.
    kIgnoredUntilReleased,
  };

  static bool ValidId(int key_id) { return key_id >= 0 && key_id < kKeyIdCount; }
  static bool ValidCode(int code) { return code >= 0 && code < kCodeCount; }

  std::array<KeyState, kKeyIdCount> state_{};
  // The code each held key was pressed as: its release lets go of that code
  // even if the layout has changed meanwhile.
  std::array<std::uint8_t, kKeyIdCount> held_code_{};
  std::array<int, kCodeCount> keys_holding_code_{};
  std::array<int, kCodeCount> hits_{};
  std::uint64_t press_count_ = 0;
  int last_pressed_ = 0;
};

}  // namespace platform
