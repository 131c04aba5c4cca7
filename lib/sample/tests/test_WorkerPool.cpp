/*
 * Exercises the pool's Run with counting work items and checks what a caller relies on: each index
 * runs once, a throwing item ends the run, and the pool can be used again. The counters are atomic
 * where several threads may touch them, and they are read after Run has returned, so the tests
 * also depend on Run waiting for its items.
 */
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vexil {
namespace {

TEST(TWorkerPool, RunsEveryItemOnceOnSeveralThreadsAndAgain) {
  TWorkerPool pool(4);
  EXPECT_EQ(pool.Threads(), 4);
  EXPECT_TRUE(pool.StartError().empty());
  for (int round = 0; round < 50; ++round) {
    std::vector<std::atomic<int>> hits(97);
    std::atomic<int> idle{0};
    // One counter per index catches both a dropped and a repeated item, which a single total could
    // miss when the two cancel out.
    pool.Run(97, 4, [&](std::int32_t i) { ++hits[static_cast<std::size_t>(i)]; }, [&] { ++idle; });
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
                            // Set before the throw, because the items spinning below are released
                            // only by this flag.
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
    // The inner Run uses the same pool while its threads may be busy with outer items. Four outer
    // items times three inner ones give the 12 expected below.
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
  // A plain int is enough, since every item is expected on the calling thread even though 8
  // threads are asked for.
  int n = 0;
  pool.Run(5, 8, [&](std::int32_t) {
    EXPECT_EQ(std::this_thread::get_id(), self);
    ++n;
  });
  EXPECT_EQ(n, 5);
}

}  // namespace
}  // namespace vexil
