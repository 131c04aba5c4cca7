// Speed of the pairwise routines that an assembly runs once per pair of samples.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "Alignments.h"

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

// Cell updates per second of the local alignment, n x n letters.
void BM_LocalAlignment(benchmark::State& state) {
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
  const double cells = double(a.size()) * double(b.size());
  state.counters["cells/s"] =
      benchmark::Counter(cells * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LocalAlignment)->Arg(100)->Arg(700)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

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
