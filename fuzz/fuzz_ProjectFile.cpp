// libFuzzer entry for the project file. A file that loads must save again, and that file
// must load and save to the same bytes. The files live in the process's private folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "AsmJobEx.h"
#include "FuzzSupport.h"
#include "VexilErrors.h"
#include "VexilTPU.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string input = vexil::fuzz::PrivateFile("in.SorloProj");
  static const std::string saved = vexil::fuzz::PrivateFile("saved.SorloProj");
  static const std::string again = vexil::fuzz::PrivateFile("again.SorloProj");
  vexil::fuzz::WriteInput(input, data, size);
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
  if (vexil::ReadWholeFile(saved) != vexil::ReadWholeFile(again)) __builtin_trap();
  if (small && job2.ContigExists()) {
    job2.RestoreEdits(0);
    (void)job2.RealignCells();
  }
  return 0;
}
