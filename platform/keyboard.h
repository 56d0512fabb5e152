#pragma once
// Keyboard state fed by key events: held keys, hit counts and the presses
// a wait-for-key can see.

#include <array>
#include <cstdint>

namespace platform {

// Virtual key codes the games ask for (letters are their upper-case ASCII).
namespace vk {
inline constexpr int kEnter = 13;
inline constexpr int kEscape = 27;
inline constexpr int kSpace = 32;
inline constexpr int kLeft = 37;
inline constexpr int kUp = 38;
inline constexpr int kRight = 39;
inline constexpr int kDown = 40;
inline constexpr int kN = 78;
inline constexpr int kY = 89;
}  // namespace vk

class Keyboard {
 public:
  static constexpr int kKeyCount = 256;

  // repeat: the event is the keyboard's auto-repeat of a held key.
  void KeyDown(int key, bool repeat);
  void KeyUp(int key);
  // Focus lost or gained: every key counts as released.
  void ReleaseAll();
  // Forgets every hit counted so far (the display was reopened).
  void DiscardHits();

  bool Held(int key) const;
  // Hits since the last ask for this key; the ask resets the count.
  int TakeHits(int key);

  // Counts every fresh press; a wait remembers it and ends once it grows.
  std::uint64_t PressCount() const { return press_count_; }
  int LastPressedKey() const { return last_pressed_; }

 private:
  static bool Valid(int key) { return key >= 0 && key < kKeyCount; }

  std::array<bool, kKeyCount> held_{};
  std::array<int, kKeyCount> hits_{};
  std::uint64_t press_count_ = 0;
  int last_pressed_ = 0;
};

}  // namespace platform
