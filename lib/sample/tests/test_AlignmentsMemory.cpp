// Allocation failures inside the alignments, one allocation at a time (a replaced operator new):
// whichever allocation fails, in the score pass, the bands, the tiles of the traceback, the
// placement's index, its bands or its walk back, the alignment comes out with
// EAlignmentMemoryError and its inputs as they were, never with a bare std::bad_alloc, and the
// next alignment on the thread is right again.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <thread>

#include "Alignments.h"
#include "AlignmentsAsm.h"
#include "AllocationSeam.h"

namespace vexil {
namespace {

using testing::TFailingAllocation;

std::string RandomBases(std::mt19937_64& rng, std::size_t n) {
  std::string s(n, 'A');
  for (char& c : s) c = "ACGT"[rng() % 4];
  return s;
}

// About one letter in Every changed, and a letter dropped now and then.
std::string Mutated(std::mt19937_64& rng, const std::string& s, unsigned Every = 10) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (rng() % Every == 0)
      out.push_back("ACGT"[rng() % 4]);
    else if (rng() % 97 != 0)
      out.push_back(s[i]);
  }
  return out;
}

// Runs one alignment with the N-th allocation inside it failing: Align is called with the
// guard, which arms the seam around just the alignment; Failed tells whether it failed.
struct TGuard {
  std::int64_t N = 0;
  bool Failed = false;
  bool NoMemory = false;
  std::string Message;  // the memory error's text
  std::string Bare;     // what came out instead of it
  void operator()(const std::function<void()>& Alignment) {
    const TFailingAllocation seam(N);
    try {
      Alignment();
    } catch (const EAlignmentMemoryError& e) {
      NoMemory = true;
      Failed = seam.Failed();
      Message = e.Details().Text;
      throw;
    } catch (const std::bad_alloc&) {
      Bare = "a bare std::bad_alloc";
    }
    Failed = seam.Failed();
  }
};
// One call: prepares its inputs, runs the alignment through the guard, and describes the
// outcome ("ok ..." with the results; after a memory error, whether its inputs changed).
using TCall = std::function<std::string(TGuard&)>;

// Calls on a thread of their own, so that no buffer an earlier call kept hides an allocation.
std::string OnThread(const TCall& Call, TGuard& Guard) {
  std::string text;
  std::thread worker([&] {
    try {
      text = Call(Guard);
    } catch (const EAlignmentMemoryError&) {
      text = "no memory";
    }
  });
  worker.join();
  return text;
}

// Fails the first, the second, ... allocation of the alignment until one run needs no more;
// each run either gives the right result or the memory error with the inputs unchanged, and a
// run after it is right.
void EveryAllocationFails(const TCall& Call, const char* What) {
  TGuard plain;
  const std::string expected = OnThread(Call, plain);
  ASSERT_EQ(expected.rfind("ok ", 0), 0u) << What << ": " << expected;
  std::int64_t n = 1;
  for (;; ++n) {
    TGuard guard;
    guard.N = n;
    const std::string got = OnThread(Call, guard);
    ASSERT_TRUE(guard.Bare.empty())
        << What << ": allocation " << n << " came out as " << guard.Bare;
    if (!guard.Failed) {
      EXPECT_EQ(got, expected) << What;
      break;
    }
    if (guard.NoMemory) {
      EXPECT_EQ(got, "no memory") << What << ": allocation " << n;
      EXPECT_EQ(guard.Message.find(
                    " There is not sufficient memory to complete this task. Memory required: "),
                3u)
          << What << ": allocation " << n << ": " << guard.Message;
    } else {
      EXPECT_EQ(got, expected) << What << ": allocation " << n;
    }
    TGuard after;
    EXPECT_EQ(OnThread(Call, after), expected)
        << What << ": the call after allocation " << n << " failed";
  }
  EXPECT_GT(n, 3) << What << ": hardly any allocation was tried";
}

const REngScor kScores{10, -9, -20};

std::string Local(TGuard& Guard, const std::string& A, const std::string& B, const REngScor& Scores,
                  bool WantBanded) {
  std::string a = A, b = B;
  std::int32_t sa = -7, ea = -7, sb = -7, eb = -7;
  try {
    Guard([&] { LocalAlignment(a, b, sa, Scores, eb, ea, sb); });
  } catch (const EAlignmentMemoryError&) {
    if (a != A || b != B || sa != -7 || ea != -7 || sb != -7 || eb != -7)
      return std::string("inputs changed");
    throw;
  }
  if (LastLocalAlignmentStats().Banded != WantBanded) return std::string("another path was taken");
  return "ok " + a + " " + b + " " + std::to_string(sa) + " " + std::to_string(ea) + " " +
         std::to_string(sb) + " " + std::to_string(eb);
}

TEST(AlignmentMemory, LocalAlignmentOnBandsFailsOnlyWithTheMemoryError) {
  std::mt19937_64 rng(11);
  const std::string a = RandomBases(rng, 200000);
  const std::string b = Mutated(rng, a.substr(120000, 900), 60);
  EveryAllocationFails([&](TGuard& g) { return Local(g, a, b, kScores, true); }, "banded");
}

TEST(AlignmentMemory, LocalAlignmentOverTilesFailsOnlyWithTheMemoryError) {
  std::mt19937_64 rng(12);
  const std::string g = RandomBases(rng, 2400);
  const std::string a = g.substr(0, 1500), b = Mutated(rng, g.substr(800, 1500));
  EveryAllocationFails([&](TGuard& g) { return Local(g, a, b, kScores, false); }, "tiles");
  // Scores so large that the cell-by-cell form in 64 bits decides.
  EveryAllocationFails(
      [&](TGuard& g) {
        return Local(g, a.substr(0, 300), b.substr(0, 300), {100000000, -90000000, -200000000},
                     false);
      },
      "64-bit");
}

std::string Placed(TGuard& Guard, const std::string& Precontig, const std::string& Sample,
                   bool WantBands) {
  std::string s = Sample;
  std::int32_t offset = -1;
  try {
    Guard([&] { offset = TPlacementIndex(Precontig).Place(s); });
  } catch (const EAlignmentMemoryError&) {
    if (s != Sample) return std::string("inputs changed");
    throw;
  }
  if ((LastPlacementStats().BandPasses > 0) != WantBands)
    return std::string("another path was taken");
  return "ok " + std::to_string(offset) + " " + s;
}

TEST(AlignmentMemory, PlacementFailsOnlyWithTheMemoryError) {
  std::mt19937_64 rng(13);
  const std::string p = RandomBases(rng, 20000);
  const std::string s = Mutated(rng, p.substr(9000, 800));
  EveryAllocationFails([&](TGuard& g) { return Placed(g, p, s, true); }, "placement on bands");
  EveryAllocationFails(
      [&](TGuard& g) { return Placed(g, p.substr(8950, 300), s.substr(0, 200), false); },
      "placement, whole matrix");
}

}  // namespace
}  // namespace vexil
