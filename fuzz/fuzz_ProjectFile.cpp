// libFuzzer entry for the project file. A file that loads must save again, and that file
// must load and save to the same bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "AsmJobEx.h"
#include "VexilErrors.h"

namespace {

std::string TempName(const char* what) {
  return "/tmp/fuzz_ProjectFile." + std::to_string(::getpid()) + "." + what + ".SorloProj";
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string input = TempName("in");
  static const std::string saved = TempName("saved");
  static const std::string again = TempName("again");
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  vexil::TRamLog log;
  log.SetVerbosity(2);  // no "Loading project" line, so that the log text round-trips
  vexil::TAsmJob job;
  job.Log = &log;
  if (!job.LoadFromFile(input)) return 0;

  // What an editor does with a loaded job, where the matrix is of a size to walk.
  bool small = job.Count() > 0;
  for (std::int32_t i = 0; i < job.Count() && small; ++i) {
    const vexil::TVexObjEx* v = job.GetLine(i);
    small = v->AsmOffset() >= -5000 && v->AsmOffset() <= 5000 && v->NrOfBases() <= 5000;
  }
  if (small) {
    for (std::int32_t c = 0; c < job.CellCount(); ++c) {
      (void)job.MajorityBase(c);
      (void)job.ColumnScore(c, "A", true);
      (void)job.FirstGapLine(c);
      (void)job.ColumnConsensus(c);
    }
  }

  if (!job.SaveToFile(saved)) __builtin_trap();
  vexil::TRamLog log2;
  log2.SetVerbosity(2);
  vexil::TAsmJob job2;
  job2.Log = &log2;
  if (!job2.LoadFromFile(saved)) __builtin_trap();
  if (!job2.SaveToFile(again)) __builtin_trap();
  if (FileBytes(saved) != FileBytes(again)) __builtin_trap();
  if (small && job2.ContigExists()) {
    job2.RestoreEdits(0);
    (void)job2.RealignCells();
  }
  return 0;
}
