#pragma once
// An ordered list of game objects with the walk rules both games rely on:
// - a walk steps past an entry before handing it out, so the object just
//   handed out may remove itself;
// - an object appended during a walk is reached by that walk, unless the
//   walk had already handed out the last entry when it was appended;
// - an object removed before the walk reaches it is not handed out;
// - removal takes out the first entry holding that very object.
// A handed-out object stays alive until the walk is done with it, even when
// it left the list meanwhile.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

template <class T>
class ObjectList {
 public:
  using Ref = std::shared_ptr<T>;

  void Append(Ref object) {
    entries_.push_back(std::move(object));
    ++live_;
  }

  // Takes out the first entry that is this very object; nothing when absent.
  void Remove(const T* object) {
    for (auto& entry : entries_) {
      if (entry.get() == object) {
        entry.reset();
        --live_;
        Compact();
        return;
      }
    }
  }

  void Clear() {
    for (auto& entry : entries_) entry.reset();
    live_ = 0;
    Compact();
  }

  std::size_t Size() const { return live_; }
  bool Empty() const { return live_ == 0; }

  // Calls visit(T&) for each object in list order. When visit returns bool,
  // false stops the walk early.
  template <class Visit>
  void Walk(Visit&& visit) {
    ++walks_;
    WalkGuard guard{this};
    std::size_t index = NextLive(0);
    while (index < entries_.size()) {
      Ref current = entries_[index];  // keeps it alive through visit
      const std::size_t next = NextLive(index + 1);
      // The walk's successor is fixed now: no successor means appends made
      // during this visit are left for the next walk.
      const bool was_last = next >= entries_.size();
      if constexpr (std::is_same_v<decltype(visit(*current)), bool>) {
        if (!visit(*current)) break;
      } else {
        visit(*current);
      }
      if (was_last) break;
      index = NextLive(next);
    }
  }

 private:
  struct WalkGuard {
    ObjectList* list;
    ~WalkGuard() {
      --list->walks_;
      list->Compact();
    }
  };

  std::size_t NextLive(std::size_t from) const {
    while (from < entries_.size() && !entries_[from]) ++from;
    return from;
  }

  // Holes are squeezed out only while nobody walks, so indices stay valid.
  void Compact() {
    if (walks_ != 0 || entries_.size() == live_) return;
    std::size_t out = 0;
    for (auto& entry : entries_) {
      if (entry) entries_[out++] = std::move(entry);
    }
    entries_.resize(out);
  }

  std::vector<Ref> entries_;
  std::size_t live_ = 0;
  int walks_ = 0;
};

}  // namespace platform
