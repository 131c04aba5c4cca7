#include "WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace vexil {

namespace {
// How long a helper watches for the next Run before it sleeps.
constexpr std::chrono::microseconds kWatch{500};

// A hint to the processor that this thread only waits (the other thread of its core runs on).
inline void WaitHint() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}
}  // namespace

TWorkerPool::TWorkerPool(std::int32_t Threads) {
  // The room first, so that a started thread never waits on a vector that cannot hold it.
  FThreads.reserve(static_cast<std::size_t>(std::max(Threads - 1, 0)));
  try {
    for (std::int32_t t = 1; t < Threads; ++t) {
      try {
        FThreads.emplace_back([this] { Loop(); });
      } catch (const std::system_error& e) {
        FStartError = e.what();
        break;
      }
    }
  } catch (...) {
    // No destructor runs for a pool whose constructor fails: the helpers that did start are
    // stopped and joined here, and the caller learns the cause.
    StopHelpers();
    throw;
  }
}

TWorkerPool::~TWorkerPool() {
  StopHelpers();
}

void TWorkerPool::StopHelpers() noexcept {
  {
    const std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
  }
  FWake.notify_all();
  for (std::thread& t : FThreads)
    if (t.joinable()) t.join();
}

// Takes items of the current Run until none is left or one failed.
void TWorkerPool::Items() {
  for (;;) {
    std::int32_t i;
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      if (FFailed || FNext >= FCount) return;
      i = FNext++;
    }
    try {
      (*FWork)(i);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(FMutex);
      if (!FFailed) FFailure = std::current_exception();
      FFailed = true;
      return;
    }
  }
}

void TWorkerPool::Loop() {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(FMutex);
  auto called = [&] {
    return FStop || (FGeneration.load(std::memory_order_relaxed) != seen && FWanted > 0);
  };
  for (;;) {
    if (!called()) {
      // Runs often come a fraction of a millisecond apart (one per read of a growing contig),
      // less than a sleeping thread takes to be woken: a helper watches for the next one for a
      // while before it sleeps, or the calling thread, which starts at once, takes every item.
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + kWatch;
      for (std::uint32_t spins = 1; FGeneration.load(std::memory_order_acquire) == seen; ++spins) {
        WaitHint();
        if (spins % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
      }
      lock.lock();
    }
    FWake.wait(lock, called);
    if (FStop) return;
    seen = FGeneration;
    --FWanted;
    ++FBusy;
    lock.unlock();
    Items();
    lock.lock();
    --FBusy;
    FDone.notify_all();
  }
}

void TWorkerPool::Run(std::int32_t Count, std::int32_t Workers,
                      const std::function<void(std::int32_t)>& Work,
                      const std::function<void()>& Idle) {
  if (Count <= 0) return;
  std::unique_lock<std::mutex> lock(FMutex);
  const std::int32_t helpers =
      FRunning ? 0 : std::max(0, std::min({Workers, Count, Threads()}) - 1);
  if (helpers == 0) {
    lock.unlock();
    for (std::int32_t i = 0; i < Count; ++i) Work(i);
    return;
  }
  FRunning = true;
  FWork = &Work;
  FCount = Count;
  FNext = 0;
  FFailed = false;
  FFailure = nullptr;
  FWanted = helpers;
  ++FGeneration;
  lock.unlock();
  FWake.notify_all();
  Items();
  lock.lock();
  // Helpers that never woke up for this Run are not waited for.
  FWanted = 0;
  std::exception_ptr idleFailure;
  while (FBusy > 0) {
    FDone.wait_for(lock, std::chrono::milliseconds(10));
    if (Idle && !idleFailure) {
      lock.unlock();
      try {
        Idle();
      } catch (...) {
        idleFailure = std::current_exception();
      }
      lock.lock();
      // The helpers still hold Work: they take no new item and are waited for all the same.
      if (idleFailure) FFailed = true;
    }
  }
  FRunning = false;
  FWork = nullptr;
  const std::exception_ptr failure = idleFailure ? idleFailure : FFailure;
  FFailure = nullptr;
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vexil
