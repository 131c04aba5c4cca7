// Import time of the real trace files of the shared test data, through the universal importer
// as Glintor and sorlocon open them: read, parse, fill the sample, trim. The files are copied
// into a temporary folder first, each under the extension of its kind, so the extension-less
// ABIF files of the set are read too. Reported per file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ImporterUnivRec.h"
#include "OracleData.h"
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
      const std::string copy = dir / (std::to_string(n++) + (listed.kind == "abif" ? ".ab1" : ".scf"));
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

}  // namespace

BENCHMARK_MAIN();
