// Speed of the pairwise routines that an assembly runs once per pair of samples and once per
// sample against the precontig. The kernel argument (0 the best the processor offers, 1 at most
// AVX2, 2 the generic ones) forces a path, so that the generic path can be measured on any
// machine; the plain scalar loops give the yardstick it must reach.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "Alignments.h"
#include "AlignmentsAsm.h"
#include "GrowingText.h"
#include "WorkerPool.h"

namespace {

std::string RandomBases(std::mt19937& rng, int len) {
  std::string s(len, 'A');
  for (char& c : s) c = "ACGT"[rng() % 4];
  return s;
}

// A read of the same region with about 2 % substitutions and 1 % indels.
std::string Resequence(std::mt19937& rng, const std::string& src) {
  std::string out;
  for (char c : src) {
    const unsigned u = rng() % 1000;
    if (u < 5) continue;
    if (u < 10) out += "ACGT"[rng() % 4];
    out += (u < 30) ? "ACGT"[rng() % 4] : c;
  }
  return out;
}

const vexil::REngScor kScores{10, -9, -20};

void UseKernels(const benchmark::State& state, int argument) {
  const vexil::TAlignKernels kernels[] = {
      vexil::TAlignKernels::akBest, vexil::TAlignKernels::akAvx2, vexil::TAlignKernels::akGeneric};
  vexil::SetAlignmentKernels(kernels[std::clamp<long>(state.range(argument), 0, 2)]);
}

void CellRate(benchmark::State& state, double cells) {
  state.counters["cells/s"] =
      benchmark::Counter(cells * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The local alignment of two reads of one region, n x n letters, with its traceback.
void BM_LocalAlignment(benchmark::State& state) {
  UseKernels(state, 1);
  std::mt19937 rng(1);
  const int n = int(state.range(0));
  const std::string genome = RandomBases(rng, n);
  const std::string a = Resequence(rng, genome), b = Resequence(rng, genome);
  std::int32_t sa, ea, sb, eb;
  for (auto _ : state) {
    std::string x = a, y = b;
    vexil::LocalAlignment(x, y, sa, kScores, eb, ea, sb);
    benchmark::DoNotOptimize(x.data());
  }
  CellRate(state, double(a.size()) * double(b.size()));
  vexil::SetAlignmentKernels(vexil::TAlignKernels::akBest);
}
BENCHMARK(BM_LocalAlignment)
    ->ArgsProduct({{100, 1000, 5000}, {0, 1, 2}})
    ->ArgNames({"n", "kernels"})
    ->Unit(benchmark::kMicrosecond);

// The growth step: a read of 900 letters against a precontig of 25 kb, once lying inside it
// (bands of diagonals decide), once hanging over its end (the whole matrix is filled).
void BM_LocalAlignmentPrecontig(benchmark::State& state) {
  UseKernels(state, 1);
  std::mt19937 rng(2);
  const std::string precontig = RandomBases(rng, 25000);
  const bool inside = state.range(0) != 0;
  const std::string read = inside
                               ? Resequence(rng, precontig.substr(12000, 900))
                               : Resequence(rng, precontig.substr(24600)) + RandomBases(rng, 500);
  std::int32_t sa, ea, sb, eb;
  for (auto _ : state) {
    std::string x = precontig, y = read;
    vexil::LocalAlignment(x, y, sa, kScores, eb, ea, sb);
    benchmark::DoNotOptimize(x.data());
  }
  CellRate(state, double(precontig.size()) * double(read.size()));
  vexil::SetAlignmentKernels(vexil::TAlignKernels::akBest);
}
BENCHMARK(BM_LocalAlignmentPrecontig)
    ->ArgsProduct({{1, 0}, {0, 1, 2}})
    ->ArgNames({"inside", "kernels"})
    ->Unit(benchmark::kMicrosecond);

// The growth step as the assembly runs it for most reads: a read of 900 letters lying inside a
// precontig of 200 kb held as a growing text, which bands of diagonals around its words decide.
void BM_BandsInsideGrowingText(benchmark::State& state) {
  UseKernels(state, 0);
  std::mt19937 rng(7);
  const std::string precontig = RandomBases(rng, 200000);
  const std::string read = Resequence(rng, precontig.substr(120000, 900));
  const vexil::TGrowingText text(precontig, vexil::TGrowingText::kLongWord);
  std::int32_t sa, ea, sb, eb;
  for (auto _ : state) {
    std::string x, y = read;
    vexil::LocalAlignment(text, x, y, sa, kScores, eb, ea, sb, nullptr);
    benchmark::DoNotOptimize(x.data());
  }
  vexil::SetAlignmentKernels(vexil::TAlignKernels::akBest);
}
BENCHMARK(BM_BandsInsideGrowingText)
    ->Arg(0)
    ->Arg(2)
    ->ArgName("kernels")
    ->Unit(benchmark::kMicrosecond);

// The growth step of a read hanging over the end of a precontig of 200 kb by half its length:
// its pass over the whole precontig on a pool of 1, 2 or 4 threads, how well the threads share
// it. Between the steps this thread works alone for a while, as the rest of a growth step and
// the reads that bands decide make it: a quarter of a millisecond, or two.
void BM_PassOverPrecontigOnThreads(benchmark::State& state) {
  std::mt19937 rng(6);
  const std::string precontig = RandomBases(rng, 200000);
  const std::string read = Resequence(rng, precontig.substr(200000 - 450)) + RandomBases(rng, 450);
  const vexil::TGrowingText text(precontig, vexil::TGrowingText::kLongWord);
  vexil::TWorkerPool pool(std::int32_t(state.range(0)));
  const auto pause = std::chrono::microseconds(state.range(1));
  std::int32_t sa, ea, sb, eb;
  for (auto _ : state) {
    std::string x, y = read;
    vexil::LocalAlignment(text, x, y, sa, kScores, eb, ea, sb, &pool);
    benchmark::DoNotOptimize(x.data());
    state.PauseTiming();
    const auto until = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < until) {
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PassOverPrecontigOnThreads)
    ->ArgsProduct({{1, 2, 4}, {250, 2000}})
    ->ArgNames({"threads", "alone_us"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The yardstick: Smith-Waterman cell by cell, 32-bit scores, with a full traceback matrix.
void BM_LocalAlignmentPlainScalar(benchmark::State& state) {
  std::mt19937 rng(1);
  const int n = int(state.range(0));
  const std::string genome = RandomBases(rng, n);
  const std::string a = Resequence(rng, genome), b = Resequence(rng, genome);
  const std::size_t w = a.size() + 1;
  std::vector<std::int32_t> prev(w), cur(w);
  std::vector<std::uint8_t> trace(w * (b.size() + 1));
  for (auto _ : state) {
    std::fill(prev.begin(), prev.end(), 0);
    std::int32_t best = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
      cur[0] = 0;
      std::uint8_t* row = trace.data() + (i + 1) * w;
      for (std::size_t k = 1; k < w; ++k) {
        const std::int32_t diag =
            prev[k - 1] + (a[k - 1] == b[i] ? kScores.Match : kScores.NonMatch);
        const std::int32_t up = prev[k] + kScores.GapOpen, left = cur[k - 1] + kScores.GapOpen;
        std::int32_t v = diag >= up ? (diag >= left ? diag : left) : (up >= left ? up : left);
        row[k] = std::uint8_t(v == diag ? 0 : v == up ? 1 : 2);
        v = v > 0 ? v : 0;
        cur[k] = v;
        best = v >= best ? v : best;
      }
      std::swap(prev, cur);
    }
    benchmark::DoNotOptimize(best);
    benchmark::DoNotOptimize(trace.data());
  }
  CellRate(state, double(a.size()) * double(b.size()));
}
BENCHMARK(BM_LocalAlignmentPlainScalar)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Placement of a read of 900 letters in a precontig of 50 kb, as the assembly places every
// read: on bands of the matrix (the index of the precontig built once, outside the loop).
void BM_PlacementInPrecontig(benchmark::State& state) {
  UseKernels(state, 0);
  std::mt19937 rng(3);
  std::string precontig = RandomBases(rng, 50000);
  const std::string read = Resequence(rng, precontig.substr(30000, 900));
  for (int m = 0; m < 900; ++m) precontig[rng() % precontig.size()] = 'E';
  const vexil::TPlacementIndex index(precontig);
  for (auto _ : state) {
    std::string s = read;
    benchmark::DoNotOptimize(index.Place(s));
  }
  CellRate(state, double(precontig.size()) * double(read.size()));
  vexil::SetAlignmentKernels(vexil::TAlignKernels::akBest);
}
BENCHMARK(BM_PlacementInPrecontig)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("kernels")
    ->Unit(benchmark::kMicrosecond);

// Placement that fills the whole matrix (a read unlike the precontig), for the cell rate of
// the kernel itself.
void BM_PlacementWholeMatrix(benchmark::State& state) {
  UseKernels(state, 0);
  std::mt19937 rng(4);
  const std::string precontig = RandomBases(rng, 20000);
  const std::string read = RandomBases(rng, 900);
  for (auto _ : state) {
    std::string s = read;
    benchmark::DoNotOptimize(vexil::SubStringAlignment(precontig, s));
  }
  CellRate(state, double(precontig.size()) * double(read.size()));
  vexil::SetAlignmentKernels(vexil::TAlignKernels::akBest);
}
BENCHMARK(BM_PlacementWholeMatrix)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("kernels")
    ->Unit(benchmark::kMillisecond);

// The yardstick of the placement: its recurrence cell by cell with a full traceback matrix.
void BM_PlacementPlainScalar(benchmark::State& state) {
  std::mt19937 rng(4);
  const std::string p = RandomBases(rng, 20000);
  const std::string s = RandomBases(rng, 900);
  const std::size_t d = s.size() + 1;
  std::vector<std::int32_t> prev(d + 1), cur(d + 1);
  std::vector<std::uint8_t> trace((p.size() + 2) * (d + 1));
  for (auto _ : state) {
    std::fill(prev.begin(), prev.end(), 0);
    std::int32_t best = -10000;
    for (std::size_t j = 0; j < p.size(); ++j) {
      cur[1] = 0;
      std::uint8_t* row = trace.data() + (j + 2) * (d + 1);
      for (std::size_t k = 2; k <= d; ++k) {
        const std::int32_t diag = prev[k - 1] + (p[j] == s[k - 2] ? 1 : -1);
        const std::int32_t left = cur[k - 1] - 2, up = prev[k] - 2;
        const std::int32_t v = std::max({diag, left, up});
        cur[k] = v;
        row[k] = std::uint8_t(v == diag ? '\\' : v == left ? '|' : '-');
      }
      best = std::max(best, cur[d]);
      std::swap(prev, cur);
    }
    benchmark::DoNotOptimize(best);
    benchmark::DoNotOptimize(trace.data());
  }
  CellRate(state, double(p.size()) * double(s.size()));
}
BENCHMARK(BM_PlacementPlainScalar)->Unit(benchmark::kMillisecond);

// The overlap test of two 700-base reads: overlapping halves, or unrelated.
void BM_SequencesOverlap700(benchmark::State& state) {
  std::mt19937 rng(2);
  const bool related = state.range(0) != 0;
  const std::string genome = RandomBases(rng, 1050);
  const std::string a = Resequence(rng, genome.substr(0, 700));
  const std::string b = related ? Resequence(rng, genome.substr(350, 700)) : RandomBases(rng, 700);
  const vexil::REngAsm params{20, 80, 25};
  for (auto _ : state) benchmark::DoNotOptimize(vexil::SequencesOverlap(a, b, kScores, params));
  state.counters["pairs/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SequencesOverlap700)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The neighbour pre-test: index one 700-base read, then look for a common 20-letter word of
// another read (unrelated: every window is tried).
void BM_WordIndexPretest700(benchmark::State& state) {
  std::mt19937 rng(3);
  const std::string own = RandomBases(rng, 700), other = RandomBases(rng, 700);
  const vexil::TWordIndex index(own, 20);
  for (auto _ : state) benchmark::DoNotOptimize(index.FirstCommonWindow(other));
  state.counters["pairs/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WordIndexPretest700)->Unit(benchmark::kMicrosecond);

void BM_WordIndexBuild700(benchmark::State& state) {
  std::mt19937 rng(4);
  const std::string own = RandomBases(rng, 700);
  vexil::TWordIndex index;
  for (auto _ : state) {
    index.Build(own, 20);
    benchmark::DoNotOptimize(&index);
  }
}
BENCHMARK(BM_WordIndexBuild700)->Unit(benchmark::kMicrosecond);

// The plain pre-test the index replaces: a substring search per window.
void BM_WindowScanPretest700(benchmark::State& state) {
  std::mt19937 rng(3);
  const std::string own = RandomBases(rng, 700), other = RandomBases(rng, 700);
  for (auto _ : state) {
    int found = 0;
    for (std::size_t i = 0; i + 20 <= other.size() && !found; ++i)
      if (own.find(other.data() + i, 0, 20) != std::string::npos) found = int(i) + 1;
    benchmark::DoNotOptimize(found);
  }
  state.counters["pairs/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowScanPretest700)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
