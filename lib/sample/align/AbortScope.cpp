// The abort scope of long alignments: which thread polls the job host, and what the others
// see (Alignments.h, TAlignmentAbortScope).
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include "Alignments.h"
#include "AlignmentsDetail.h"
#include "VexilPlatform.h"

namespace vexil {

namespace {

// The scope's state: none, being opened by the thread that claimed it, or living. Only the
// thread that claimed the scope writes what belongs to it, and others read it only once the
// scope lives; all of it is atomic, since a poll may still read it while a scope closes and
// the next one opens.
constexpr int kNoScope = 0, kScopeOpening = 1, kScopeLives = 2;
std::atomic<int> gAbortScope{kNoScope};
std::atomic<bool> gAbortSeen{false};
std::atomic<std::thread::id> gAbortThread{std::thread::id()};
using TPollClock = std::chrono::steady_clock;
std::atomic<TPollClock::rep> gLastPoll{0};  // ticks of the last poll of the job host
constexpr auto kPollInterval = std::chrono::milliseconds(5);

}  // namespace

TAlignmentAbortScope::TAlignmentAbortScope() {
  // Claimed first, filled in after: of two scopes opened at once, only the owner writes.
  int expected = kNoScope;
  if (!gAbortScope.compare_exchange_strong(expected, kScopeOpening, std::memory_order_acquire))
    return;
  FOwner = true;
  gAbortThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  gLastPoll.store(std::numeric_limits<TPollClock::rep>::min(), std::memory_order_relaxed);
  gAbortSeen.store(false, std::memory_order_relaxed);
  gAbortScope.store(kScopeLives, std::memory_order_release);
}

TAlignmentAbortScope::~TAlignmentAbortScope() {
  if (!FOwner) return;
  // Cleared before the scope is given up, so that it never clears what a next scope saw.
  gAbortSeen.store(false, std::memory_order_relaxed);
  gAbortScope.store(kNoScope, std::memory_order_release);
}

bool TAlignmentAbortScope::Poll() {
  if (gAbortScope.load(std::memory_order_acquire) != kScopeLives) return false;
  if (!gAbortSeen.load(std::memory_order_relaxed) &&
      std::this_thread::get_id() == gAbortThread.load(std::memory_order_relaxed)) {
    const TPollClock::rep now = TPollClock::now().time_since_epoch().count();
    const TPollClock::rep last = gLastPoll.load(std::memory_order_relaxed);
    const TPollClock::rep interval =
        std::chrono::duration_cast<TPollClock::duration>(kPollInterval).count();
    if (last == std::numeric_limits<TPollClock::rep>::min() || now - last >= interval) {
      gLastPoll.store(now, std::memory_order_relaxed);
      if (JobHost().AbortRequested()) gAbortSeen.store(true);
    }
  }
  return gAbortSeen.load(std::memory_order_relaxed);
}

void CheckAlignmentAbort() {
  if (TAlignmentAbortScope::Poll()) throw EAlignmentAborted("Task aborted");
}

}  // namespace vexil
