#pragma once
// A seam for allocation failures: a test program that links vexil_allocseam replaces the global
// operator new, so that one chosen allocation, counted from the moment a TFailingAllocation is
// made, throws std::bad_alloc as a real shortage would. Every other allocation is served as
// usual, and so are the nothrow forms, whose callers expect a failure and work around it
// (std::stable_sort's buffer). Only the test programs that link it are affected.
#include <cstdint>

namespace vexil::testing {

// While it lives, the N-th allocation from its construction on (1 = the next one, on any
// thread) fails once; N = 0 fails none and only counts.
class TFailingAllocation {
 public:
  explicit TFailingAllocation(std::int64_t N);
  ~TFailingAllocation();
  TFailingAllocation(const TFailingAllocation&) = delete;
  TFailingAllocation& operator=(const TFailingAllocation&) = delete;

  // The chosen allocation has failed.
  bool Failed() const;
  // Allocations counted so far (the failed one included).
  std::int64_t Allocations() const;
};

}  // namespace vexil::testing
