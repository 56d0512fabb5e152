#pragma once
// The keys that were already down when the window got the focus, by the
// window system's own key numbers. The window system tells of them at the
// focus change; afterwards it reports such a key's next auto-repeat like a
// fresh press, so until the key is seen released its key-downs are not
// presses.

#include <bitset>

#include "keyboard.h"

namespace platform {

class KeysDownAtFocus {
 public:
  static constexpr int kCount = 512;

  // A new report of what is down replaces the last one.
  void Clear() { down_.reset(); }
  void MarkDown(int raw_key) {
    if (Valid(raw_key)) down_.set(static_cast<std::size_t>(raw_key));
  }
  void Released(int raw_key) {
    if (Valid(raw_key)) down_.reset(static_cast<std::size_t>(raw_key));
  }
  bool WasDown(int raw_key) const { return Valid(raw_key) && down_.test(static_cast<std::size_t>(raw_key)); }

  KeyDownKind Classify(int raw_key, bool repeat) const {
    if (WasDown(raw_key)) return KeyDownKind::kAlreadyDown;
    return repeat ? KeyDownKind::kRepeat : KeyDownKind::kPress;
  }

 private:
  static bool Valid(int raw_key) { return raw_key >= 0 && raw_key < kCount; }

  std::bitset<kCount> down_;
};

}  // namespace platform
