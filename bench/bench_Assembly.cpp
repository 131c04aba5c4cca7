// Wall time and peak memory of whole assemblies of simulated reads: one plate (96 reads of
// 800 bases) and a larger project (500 reads of 1,000 bases at 10x coverage). Loading the SCF
// files is part of the measured run, as it is in a sorlocon run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "AsmJobEx.h"
#include "ReadSimulator.h"
#include "VexilDNA.h"
#include "VexilDNAAsm.h"
#include "VexilTestUtil.h"
#include "WorkerPool.h"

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

// The word sets of the neighbour search alone (TSharedWords::Build): reads of 1,000 bases at
// 10x with one error in a hundred, 5,000 and 20,000 of them, on one thread and two; how its
// time grows with the reads and how the threads share it.
void BM_SharedWordsBuild(benchmark::State& state) {
  const auto reads = static_cast<std::int32_t>(state.range(0));
  vexil::testing::TReadSimulator::TRng rng(7);
  const std::string target = vexil::testing::TReadSimulator::RandomBases(rng, reads * 100);
  std::vector<vexil::TNeighborProbe> probes(static_cast<std::size_t>(reads));
  for (vexil::TNeighborProbe& p : probes) {
    const std::uint64_t at = rng.Next() % (target.size() - 1000);
    p.Good = target.substr(at, 1000);
    for (char& c : p.Good)
      if (rng.Next() % 100 == 0) c = "ACGT"[rng.Next() % 4];
    p.GoodRC = vexil::ReverseComplement(p.Good);
  }
  vexil::TWorkerPool pool(static_cast<std::int32_t>(state.range(1)));
  for (auto _ : state) {
    vexil::TSharedWords shared;
    shared.Build(probes, 20, &pool);
    benchmark::DoNotOptimize(&shared);
  }
}
BENCHMARK(BM_SharedWordsBuild)
    ->ArgsProduct({{5000, 20000}, {1, 2}})
    ->ArgNames({"reads", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
