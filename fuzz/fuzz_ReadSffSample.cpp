// libFuzzer entry for SFF read records. The records are read from a cached stream over a file,
// so every input goes through one file in the process's private folder.
//
// Input: 2 bytes flows per read (big-endian), 1 byte of switches (bit 0: read or skip the
// data of even records, bit 1: clamp quality values), then the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "ReadSecv.h"
#include "ReadSffSample.h"
#include "SmplVexImport.h"
#include "StreamBuff.h"
#include "VexilBitmap.h"
#include "VexilLog.h"

namespace {

bool SameRecord(const vexil::TSFFRead& a, const vexil::TSFFRead& b) {
  return a.HdrLength == b.HdrLength && a.NameLength == b.NameLength && a.Name == b.Name &&
         a.NoOfBases == b.NoOfBases && a.ClipQualLeft == b.ClipQualLeft &&
         a.ClipQualRight == b.ClipQualRight && a.ClipAdaptLeft == b.ClipAdaptLeft &&
         a.ClipAdaptRight == b.ClipAdaptRight && a.FlowValues == b.FlowValues &&
         a.FlowIndex == b.FlowIndex && a.Bases() == b.Bases() && a.QVs == b.QVs;
}

// What was read must survive a write and a read back unchanged.
void CheckRoundTrip(vexil::TSFFRead& rec, const std::string& path) {
  {
    vexil::TWriteCachedStream ws(path, 64);
    if (!rec.Write(ws)) __builtin_trap();
    ws.FlushCache();
  }
  vexil::TReadCachedStream rs(path, 32);
  vexil::TSFFRead back;
  back.FlowsPerRead = rec.FlowsPerRead;
  back.DoChecking = false;
  if (!back.Read(rs, true) || !SameRecord(rec, back)) __builtin_trap();
  if (rs.Position() != rs.Size() || rs.Size() % 8 != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static const std::string input = vexil::fuzz::PrivateFile("in.sff");
  static const std::string output = vexil::fuzz::PrivateFile("out.sff");
  const std::uint16_t flows = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
  const std::uint8_t switches = data[2];
  vexil::fuzz::WriteInput(input, data + 3, size - 3);

  vexil::TRamLog log;
  vexil::TReadCachedStream rs(input, 64);
  vexil::TSFFRead rec;
  rec.Log = &log;
  rec.FlowsPerRead = flows;
  rec.DoChecking = (switches & 2) != 0;
  for (int n = 0; n < 64; ++n) {
    const bool readData = n % 2 == 0 ? (switches & 1) != 0 : true;
    const std::int64_t before = rs.Position();
    if (!rec.Read(rs, readData)) break;
    if (rs.Position() <= before) __builtin_trap();
    if (rec.Bases().size() > rec.NoOfBases || rec.QVs.size() > rec.NoOfBases) __builtin_trap();
    if (!readData && !rec.Bases().empty()) __builtin_trap();
    const std::string good = rec.GoodBases();
    if (static_cast<std::int32_t>(good.size()) != rec.NoOfGoodBases()) __builtin_trap();
    if (rec.DoChecking && rec.AverageQV() > 40) __builtin_trap();
    (void)rec.AverageQVAll();
    auto fasta = rec.AsFasta(n % 2 == 0);
    auto graph = rec.BuildQVGraph(16, 8);
    vexil::TVexImport sample;
    if (!sample.AssignSFF(rec)) __builtin_trap();
    if (readData) CheckRoundTrip(rec, output);
  }
  return 0;
}
