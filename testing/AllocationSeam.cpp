/*
 * Replaces the global allocation operators with versions over malloc and free that can refuse one
 * chosen request. A TFailingAllocation sets the shared atomics, Allocate counts against them, and
 * AllocateOrThrow turns a null result into std::bad_alloc. The state is global, so use one
 * TFailingAllocation at a time: a second would restart the count, and the end of either disarms
 * both.
 */
#include "AllocationSeam.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace vexil::testing {
namespace {

// These start from constants, before any dynamic initialisation, so operator new works for globals
// built before main.
std::atomic<bool> gArmed{false};
std::atomic<std::int64_t> gCount{0};
std::atomic<std::int64_t> gFailAt{0};
std::atomic<bool> gFailed{false};

// Counted: false for the allocations whose callers expect failure and work around it (the
// nothrow forms, such as std::stable_sort's buffer), which are always served.
void* Allocate(std::size_t size, std::size_t alignment, bool Counted = true) {
  if (Counted && gArmed.load(std::memory_order_relaxed)) {
    const std::int64_t n = gCount.fetch_add(1, std::memory_order_relaxed) + 1;
    // Counts start at 1, so a target of 0 never matches. The count moves on after a failure, so
    // the next request is served again.
    if (n == gFailAt.load(std::memory_order_relaxed)) {
      gFailed.store(true);
      return nullptr;
    }
  }
  // malloc(0) may return null, which would be taken for a shortage.
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* p = nullptr;
  return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* p = Allocate(size, alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

// Arms last, so the count and target are already set when counting begins.
TFailingAllocation::TFailingAllocation(std::int64_t N) {
  gFailed.store(false);
  gCount.store(0);
  gFailAt.store(N);
  gArmed.store(true);
}

// Only disarms and clears the target; the count and the failed flag stay until the next
// construction resets them.
TFailingAllocation::~TFailingAllocation() {
  gArmed.store(false);
  gFailAt.store(0);
}

bool TFailingAllocation::Failed() const {
  return gFailed.load();
}

std::int64_t TFailingAllocation::Allocations() const {
  return gCount.load();
}

}  // namespace vexil::testing

using vexil::testing::Allocate;
using vexil::testing::AllocateOrThrow;

void* operator new(std::size_t size) {
  return AllocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, std::size_t(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0, false);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0, false);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, std::size_t(a), false);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, std::size_t(a), false);
}
// All the delete forms can end in std::free, since it takes null and memory from both malloc and
// posix_memalign.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
