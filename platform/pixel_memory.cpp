#include "pixel_memory.h"

#include <algorithm>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {

#if defined(__linux__)

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t WholePages(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

// A mapping of `length` bytes that starts on a huge-page boundary, so that
// every whole 2 MB of it can be one huge page.
void* MapAligned(std::size_t length) {
  void* wide = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (wide == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(wide);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~static_cast<std::uintptr_t>(kHugePage - 1);
  const std::size_t lead = aligned - start;
  if (lead > 0) ::munmap(wide, lead);
  ::munmap(reinterpret_cast<void*>(aligned + length), kHugePage - lead);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

// A large block is written through straight after it is made (a decoded
// picture, a table built from it). Touching fresh 4 KB pages one at a time
// costs a fault each, and on a virtual machine a fault costs several
// microseconds: the faults were most of a background's loading time. Huge
// pages where the block spans them, and every page made present in one call,
// turn some 1800 faults for a 7 MB background into a few. Either request may
// be refused (no huge pages to spare, an older kernel); the block then
// simply faults in as it is written.
void* AllocatePixelMemory(std::size_t bytes) {
  if (bytes < kOwnPagesFrom) return ::operator new(std::max<std::size_t>(bytes, 1));
  const std::size_t length = WholePages(bytes);
  void* block = MapAligned(length);
  if (block == nullptr) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  ::madvise(block, length, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
  ::madvise(block, length, MADV_POPULATE_WRITE);
#endif
  return block;
}

void FreePixelMemory(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes < kOwnPagesFrom) {
    ::operator delete(block);
    return;
  }
  ::munmap(block, WholePages(bytes));
}

#else

void* AllocatePixelMemory(std::size_t bytes) { return ::operator new(std::max<std::size_t>(bytes, 1)); }
void FreePixelMemory(void* block, std::size_t) noexcept { ::operator delete(block); }

#endif

bool operator==(const PixelBytes& pixels, const std::vector<std::uint8_t>& bytes) {
  return pixels.size() == bytes.size() && std::equal(pixels.begin(), pixels.end(), bytes.begin());
}

}  // namespace platform
