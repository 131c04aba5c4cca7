// libFuzzer entry for the binary sample record. A record that reads must also survive what
// callers do next, and write back to a record that reads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "SmplVexEx.h"
#include "VexilErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vexil::TVexilStream in(std::string(reinterpret_cast<const char*>(data), size));
  vexil::TVexObjEx vex;
  std::int32_t result = -1;
  try {
    result = vex.ReadFromStream(in);
  } catch (const vexil::EReadError&) {
    return 0;
  }
  if (result != vexil::kVexReadOk) return 0;

  // Walk the bases and the trace samples their peaks point at.
  unsigned sum = 0;
  for (std::int32_t i = 1; i <= vex.NrOfBases(); ++i) {
    const std::int32_t p = vex.Base2Smpl(i);
    if (p < 0 || p > vex.NrOfSamples()) __builtin_trap();
    sum += vex.getSample(p).SampleA;
  }
  for (std::int32_t s = 1; s <= vex.NrOfSamples(); ++s) {
    const std::int32_t b = vex.getSample(s).Ptr2Base;
    if (b < 0 || b > vex.NrOfBases()) __builtin_trap();
  }
  (void)sum;
  (void)vex.GoodBases();
  vex.ComputeColor();
  (void)vex.Mismatches();
  (void)vex.ContigBases();

  vexil::TVexilStream out;
  vex.WriteToStream(out);
  vexil::TVexObjEx again;
  vexil::TVexilStream back(out.Bytes());
  if (again.ReadFromStream(back) != vexil::kVexReadOk) __builtin_trap();
  vexil::TVexilStream out2;
  again.WriteToStream(out2);
  if (out2.Bytes() != out.Bytes()) __builtin_trap();
  return 0;
}
