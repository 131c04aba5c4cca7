// Wall time and peak memory of whole assemblies of simulated reads: one plate (96 reads of
// 800 bases) and a larger project (500 reads of 1,000 bases at 10x coverage). Loading the SCF
// files is part of the measured run, as it is in a sorlocon run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "AsmJobEx.h"
#include "ReadSimulator.h"
#include "VexilTestUtil.h"

namespace {

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// state.range(0): threads for the neighbour search and the placements (0 = one per processor).
void RunAssembly(benchmark::State& state, std::int32_t reads, std::int32_t readLength,
                 std::int32_t refLength) {
  vexil::testing::TempDir in;
  vexil::testing::RSimSettings st;
  st.Seed = 2026;
  st.RefLength = refLength;
  st.ReadLength = readLength;
  st.NrOfReads = reads;
  vexil::testing::TReadSimulator sim(st);
  const std::vector<std::string> files = sim.WriteScf(in.str());
  std::int32_t assembled = 0;
  std::int32_t contigLength = 0;
  for (auto _ : state) {
    vexil::testing::TempDir out;
    vexil::TRamLog log;
    vexil::TAsmJob job;
    job.Log = &log;
    vexil::DefaultEngScor(job.EngScor);
    job.MaximImport = 1000;
    job.ProjName = out / "Bench.SorloProj";
    job.ContigPrefix = "Contig - ";
    job.ContigExt = ".FASTA";
    job.AutoSaveContig = false;
    job.NeighborThreads = static_cast<std::int32_t>(state.range(0));
    job.LoadSamples(files);
    const bool ok = job.StartAssembly(false);
    benchmark::DoNotOptimize(ok);
    assembled = job.InputLinesNoRef();
    contigLength = job.ContigExists() ? job.Contig()->ContigNrOfBases() : 0;
  }
  state.counters["reads_assembled"] = assembled;
  state.counters["contig_bases"] = contigLength;
  state.counters["peak_rss_MB"] = PeakRssMb();
}

// One plate: 96 reads of 800 bases from a 20 kb target (about 3.8x).
void BM_AssemblePlate(benchmark::State& state) {
  RunAssembly(state, 96, 800, 20000);
}
BENCHMARK(BM_AssemblePlate)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// 500 reads of 1,000 bases at 10x: a 50 kb target.
void BM_Assemble500x1000(benchmark::State& state) {
  RunAssembly(state, 500, 1000, 50000);
}
BENCHMARK(BM_Assemble500x1000)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
