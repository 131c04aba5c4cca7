#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "AllocationSeam.h"
#include "WorkerPool.h"

namespace vexil {
namespace {

TEST(TWorkerPool, RunsEveryItemOnceOnSeveralThreadsAndAgain) {
  TWorkerPool pool(4);
  EXPECT_EQ(pool.Threads(), 4);
  EXPECT_TRUE(pool.StartError().empty());
  for (int round = 0; round < 50; ++round) {
    std::vector<std::atomic<int>> hits(97);
    std::atomic<int> idle{0};
    pool.Run(
        97, 4, [&](std::int32_t i) { ++hits[static_cast<std::size_t>(i)]; }, [&] { ++idle; });
    for (const auto& h : hits) ASSERT_EQ(h.load(), 1) << "round " << round;
  }
  pool.Run(0, 4, [](std::int32_t) { FAIL() << "no item to run"; });
}

TEST(TWorkerPool, AnExceptionStopsTheRunAndReachesTheCaller) {
  TWorkerPool pool(3);
  std::atomic<int> ran{0};
  std::atomic<bool> thrown{false};
  EXPECT_THROW(pool.Run(10000, 3,
                        [&](std::int32_t i) {
                          ++ran;
                          if (i == 5) {
                            thrown = true;
                            throw std::runtime_error("item 5");
                          }
                          // Later items wait for the failure and then take a while, so that the
                          // stop is seen long before the items run out.
                          if (i > 5) {
                            while (!thrown) std::this_thread::yield();
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          }
                        }),
               std::runtime_error);
  EXPECT_LT(ran.load(), 1000);
  // The pool is still whole after the failure.
  std::atomic<int> again{0};
  pool.Run(100, 3, [&](std::int32_t) { ++again; });
  EXPECT_EQ(again.load(), 100);
}

TEST(TWorkerPool, ARunInsideAnItemRunsOnItsThreadAlone) {
  TWorkerPool pool(2);
  std::atomic<int> inner{0};
  pool.Run(4, 2, [&](std::int32_t) {
    const auto self = std::this_thread::get_id();
    pool.Run(3, 2, [&](std::int32_t) {
      EXPECT_EQ(std::this_thread::get_id(), self);
      ++inner;
    });
  });
  EXPECT_EQ(inner.load(), 12);
}

TEST(TWorkerPool, OneThreadIsTheCaller) {
  TWorkerPool pool(1);
  EXPECT_EQ(pool.Threads(), 1);
  const auto self = std::this_thread::get_id();
  int n = 0;
  pool.Run(5, 8, [&](std::int32_t) {
    EXPECT_EQ(std::this_thread::get_id(), self);
    ++n;
  });
  EXPECT_EQ(n, 5);
}

// Memory that runs out while the pool starts its threads, at every allocation in turn: the
// constructor either gives a working pool or lets std::bad_alloc out after stopping and
// joining the helpers it had started (no std::terminate, no hang).
TEST(TWorkerPool, AStartThatRunsOutOfMemoryJoinsItsHelpersAndRethrows) {
  int thrown = 0;
  for (std::int64_t k = 1;; ++k) {
    bool failed = false;
    std::unique_ptr<TWorkerPool> pool;
    {
      const testing::TFailingAllocation seam(k);
      try {
        pool = std::make_unique<TWorkerPool>(6);
      } catch (const std::bad_alloc&) {
        ++thrown;
      }
      failed = seam.Failed();
    }
    if (!failed) break;
    if (!pool) continue;
    std::atomic<int> ran{0};
    pool->Run(40, 6, [&](std::int32_t) { ++ran; });
    EXPECT_EQ(ran.load(), 40) << "allocation " << k;
  }
  EXPECT_GE(thrown, 3);
}

// An Idle callback that throws ends the Run with its exception, but only once every helper
// has left the items: none may go on with a Work that the caller has already destroyed.
TEST(TWorkerPool, AnIdleCallbackThatThrowsWaitsForTheHelpers) {
  TWorkerPool pool(4);
  for (int round = 0; round < 5; ++round) {
    std::atomic<int> inside{0}, finished{0};
    const auto caller = std::this_thread::get_id();
    try {
      // The caller's item waits for a helper to start one; the helpers' items take a while:
      // the caller then waits, and so calls Idle, while they still run.
      std::atomic<int> helping{0};
      auto work = std::make_unique<std::function<void(std::int32_t)>>([&](std::int32_t) {
        ++inside;
        if (std::this_thread::get_id() != caller) {
          ++helping;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } else {
          for (int wait = 0; wait < 2000 && helping == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ++finished;
        --inside;
      });
      pool.Run(8, 4, *work, [] { throw std::runtime_error("idle"); });
      ADD_FAILURE() << "the Idle exception was lost";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "idle");
    }
    EXPECT_EQ(inside.load(), 0) << "a helper was still running an item";
    std::atomic<int> again{0};
    pool.Run(20, 4, [&](std::int32_t) { ++again; });
    EXPECT_EQ(again.load(), 20);
  }
}

}  // namespace
}  // namespace vexil
