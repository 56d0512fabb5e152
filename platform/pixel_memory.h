#pragma once
// Storage for large pixel buffers, and an allocator over it that leaves
// elements uninitialised.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// Blocks from this size up get pages of their own (see pixel_memory.cpp).
inline constexpr std::size_t kOwnPagesFrom = std::size_t{1} << 20;

// Throws std::bad_alloc when no memory is left, like operator new.
void* AllocatePixelMemory(std::size_t bytes);
void FreePixelMemory(void* block, std::size_t bytes) noexcept;

// A value-less construct leaves the element uninitialised: decoded pixels
// are written whole by the decoder, and zero-filling them first cost as
// much as decoding them.
template <class T>
struct UninitialisedAllocator {
  using value_type = T;

  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}  // allocators convert implicitly

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocatePixelMemory(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreePixelMemory(p, n * sizeof(T)); }

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const UninitialisedAllocator<U>&) const noexcept {
    return true;
  }
};

// Bytes that resize() leaves as they were: whoever grows it writes them.
using PixelBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// Pixels compare with plain byte vectors by content.
bool operator==(const PixelBytes& pixels, const std::vector<std::uint8_t>& bytes);

}  // namespace platform
