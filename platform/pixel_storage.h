#pragma once
// The words a canvas draws into: a buffer of its own, or memory lent by
// the display so that frames are composed where the display reads them.
// Shaped like the vector it stands in for; a copy always owns its words.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

class PixelStorage {
 public:
  PixelStorage() = default;
  PixelStorage(const PixelStorage& other) : own_(other.begin(), other.end()), size_(other.size_) {}
  PixelStorage& operator=(const PixelStorage& other) {
    if (this != &other) {
      own_.assign(other.begin(), other.end());
      size_ = other.size_;
      lent_ = nullptr;
    }
    return *this;
  }
  PixelStorage(PixelStorage&& other) noexcept
      : own_(std::move(other.own_)), lent_(std::exchange(other.lent_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  PixelStorage& operator=(PixelStorage&& other) noexcept {
    own_ = std::move(other.own_);
    lent_ = std::exchange(other.lent_, nullptr);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  // Gives back lent memory: from now on the words are owned again.
  void assign(std::size_t count, std::uint32_t word) {
    lent_ = nullptr;
    own_.assign(count, word);
    size_ = count;
  }

  // Moves the words, as they are, into words (size() of them, which stay
  // alive until the next Lend or assign), or back into a buffer of its own
  // when words is null. The own buffer goes while memory is lent.
  void Lend(std::uint32_t* words) {
    if (words == data()) return;
    if (words == nullptr) {
      if (lent_ == nullptr) return;
      own_.assign(lent_, lent_ + size_);
      lent_ = nullptr;
      return;
    }
    std::copy(begin(), end(), words);
    lent_ = words;
    own_ = std::vector<std::uint32_t>();
  }
  bool Lent() const { return lent_ != nullptr; }

  std::uint32_t* data() { return lent_ != nullptr ? lent_ : own_.data(); }
  const std::uint32_t* data() const { return lent_ != nullptr ? lent_ : own_.data(); }
  std::size_t size() const { return size_; }
  std::uint32_t* begin() { return data(); }
  std::uint32_t* end() { return data() + size_; }
  const std::uint32_t* begin() const { return data(); }
  const std::uint32_t* end() const { return data() + size_; }
  std::uint32_t& operator[](std::size_t i) { return data()[i]; }
  const std::uint32_t& operator[](std::size_t i) const { return data()[i]; }

 private:
  std::vector<std::uint32_t> own_;
  std::uint32_t* lent_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace platform
