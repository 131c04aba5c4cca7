// libFuzzer entry for the vector list reader: every input is read as a vector list, expanded,
// and then used to mark and cut a fixed sample.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "SmplVexAbstract.h"
#include "VectorProcessing.h"
#include "VexilErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Warnings about oversized expansions are expected here; keep them off stderr.
  static vexil::fuzz::TSilentNotifier silent;
  vexil::SetNotifier(&silent);
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  vexil::TVectorDetector det;
  try {
    det.LoadFromStream(in);
  } catch (const vexil::EVexilError&) {
    return 0;
  }
  for (std::int32_t i = 0; i < det.Count(); ++i) {
    (void)det.GetName(i);
    (void)det.GetValue(i);
  }
  static const std::string kBases = "GGGAAACCCTTTACGTACGTNNACGTAGACGAAGTAACCCAGCGATGACGTGGG";
  vexil::TVexAbstract vex;
  vex.SetNrOfBases(std::int32_t(kBases.size()));
  vex.SetBases(kBases);
  det.DetectVectors(vex);
  std::string names;
  (void)det.CleanVectors(kBases, true, names);
  (void)det.CleanVectors(kBases, false, names);
  (void)det.SequenceDetectMID(kBases, 3);
  return 0;
}
