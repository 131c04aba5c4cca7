// libFuzzer entry for the SCF reader. The reader opens files by name, so every input goes
// through one file in the process's private folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "ReadSCF.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = vexil::fuzz::PrivateFile("in.scf");
  vexil::fuzz::WriteInput(path, data, size);
  vexil::TScfObj scf;
  if (scf.LoadFromFile(path)) {
    // What a caller does next: walk the bases and the traces they point at.
    unsigned sum = 0;
    for (std::size_t i = 1; i <= scf.NrOfBases(); ++i) {
      const std::uint32_t p = scf.BaseArray[i].Ptr2Smpl;
      if (p > scf.NrOfSamples() || (p == 0 && scf.NrOfSamples() > 0)) __builtin_trap();
      if (p > 0) sum += scf.TraceA[p - 1] + scf.TraceT[p - 1];
    }
    (void)sum;
    (void)scf.Bases();
  }
  return 0;
}
