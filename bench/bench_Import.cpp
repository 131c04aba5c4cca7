// Import time of the real trace files of the shared test data, through the universal importer
// as Glintor and sorlocon open them: read, parse, fill the sample, trim. The files are copied
// into a temporary folder first, each under the extension of its kind, so the extension-less
// ABIF files of the set are read too. Reported per file.
//
// BM_BytesPerBase gives the memory an imported sample holds per base, its cached base strings
// built (as the assembler and every export build them): a plain sequence of 1 Mb, and the real
// trace files, whose figure is also given without the trace array (12 bytes per trace sample).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ImporterUnivRec.h"
#include "OracleData.h"
#include "ReadSimulator.h"
#include "VexilTestUtil.h"

namespace {

namespace fs = std::filesystem;

// Every ABIF and SCF file of the set (by its signature: a text posing as a trace is none); the
// temporary folder lives as long as the program. Files the reader refuses stay in: refusing
// one is part of opening a folder too.
const std::vector<std::string>& TraceFiles() {
  static vexil::testing::TempDir dir;
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    const fs::path root = vexil::testing::TestDataDir();
    if (root.empty()) return out;
    int n = 0;
    for (const auto& listed : vexil::testing::OracleFileList(root)) {
      if (listed.kind != "abif" && listed.kind != "scf") continue;
      const std::string copy =
          dir / (std::to_string(n++) + (listed.kind == "abif" ? ".ab1" : ".scf"));
      fs::copy_file(root / listed.path, copy);
      const std::string head = vexil::testing::ReadFileBytes(copy).substr(0, 4);
      if (head == "ABIF" || head == ".scf") out.push_back(copy);
    }
    return out;
  }();
  return files;
}

void BM_ImportRealTraces(benchmark::State& state) {
  const std::vector<std::string>& files = TraceFiles();
  if (files.empty()) {
    state.SkipWithError("shared test data not found (set VEXIL_TESTDATA)");
    return;
  }
  for (auto _ : state) {
    for (const std::string& f : files) {
      vexil::TUniversalImporter importer;
      benchmark::DoNotOptimize(importer.ImportSample(f));
    }
  }
  state.counters["files"] = static_cast<double>(files.size());
  // Seconds per file, printed with its SI prefix (232u is 0.232 ms).
  state.counters["time_per_file"] = benchmark::Counter(
      static_cast<double>(files.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportRealTraces)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Bytes of heap in use (glibc), mapped blocks included.
double HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

const std::string& PlainFile() {
  static vexil::testing::TempDir dir;
  static const std::string file = [] {
    vexil::testing::TReadSimulator::TRng rng(1);
    const std::string bases = vexil::testing::TReadSimulator::RandomBases(rng, 1000000);
    std::string text = ">plain 1 Mb\r\n";
    for (std::size_t i = 0; i < bases.size(); i += 70) text += bases.substr(i, 70) + "\r\n";
    const std::string name = dir / "plain.fasta";
    vexil::testing::WriteFileBytes(name, text);
    return name;
  }();
  return file;
}

void BM_BytesPerBase(benchmark::State& state) {
  const bool traces = state.range(0) == 1;
  const std::vector<std::string> files =
      traces ? TraceFiles() : std::vector<std::string>{PlainFile()};
  if (files.empty()) {
    state.SkipWithError("shared test data not found (set VEXIL_TESTDATA)");
    return;
  }
  double perBase = 0, withoutTrace = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<vexil::TVexObjEx>> held;
    double bases = 0, traceBytes = 0;
    const double before = HeapBytes();
    for (const std::string& f : files) {
      vexil::TUniversalImporter importer;
      if (importer.ImportSample(f) != 1 || importer.Vexes() < 1) continue;
      held.push_back(importer.TakeVex(0));
      vexil::TVexObjEx& v = *held.back();
      benchmark::DoNotOptimize(v.Bases());
      benchmark::DoNotOptimize(v.GoodBases());
      bases += v.NrOfBases();
      if (v.HasChroma()) traceBytes += 12.0 * (v.NrOfSamples() + 1);
    }
    const double used = HeapBytes() - before;
    perBase = bases > 0 ? used / bases : 0;
    withoutTrace = bases > 0 ? (used - traceBytes) / bases : 0;
  }
  state.counters["bytes_per_base"] = perBase;
  if (traces) state.counters["without_trace"] = withoutTrace;
}
BENCHMARK(BM_BytesPerBase)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"traces"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
