// libFuzzer entry for the ABIF reader: any bytes must load or be refused with a log line,
// without a crash, a hang or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ReadABI.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vexil::TAbiObj obj;
  const bool ok =
      obj.LoadFromMemory("fuzz.ab1", std::string(reinterpret_cast<const char*>(data), size));
  if (!ok && obj.Log.Count() == 0) __builtin_trap();  // every refusal says why
  if (ok) {
    // Touch what an importer takes over, through the range-safe accessors.
    unsigned sum = 0;
    for (const vexil::TSide* s : {&obj.Side1, &obj.Side2})
      for (std::size_t i = 1; i <= s->NrOfBases; ++i)
        sum += s->Ptr(i) + s->QVData.QV(i) + std::uint8_t(s->Base(i));
    (void)obj.Properties();
    (void)obj.ReturnAddresses();
    (void)obj.PrivateData();
    if (sum == 0xFFFFFFFFu) return 1;
  }
  return 0;
}
