#pragma once
// Reader of ABIF chromatogram files (the big-endian tagged directory format of capillary
// sequencers). It takes the two base calls with their peaks and qualities and the four
// analysed traces, repairs damaged peak positions and reports into its own log.
// The system never writes ABIF.
#include <cstdint>
#include <string>
#include <vector>

#include "VexilDNA.h"
#include "VexilLog.h"

namespace vexil {

class TVexilStream;

// One directory entry as the file stores it (28 bytes, big-endian).
struct REntry {
  std::string Name;  // the 4 raw name bytes
  std::int32_t Number = 0;
  std::int16_t ElemType = 0;
  std::int16_t ElemSize = 0;
  std::int32_t NrOfElems = 0;
  std::int32_t DataSize = 0;
  std::int32_t DataOffset = 0;
  std::int32_t DataHandle = 0;
};
constexpr std::size_t kAbifEntrySize = 28;

struct TAbiHeader {
  std::string MagicNumber;  // lower-cased
  std::uint16_t Version = 0;
  std::uint32_t NrOfSamples = 0;
  std::uint32_t PtrsMXOffset = 0;
  std::uint32_t PtrsMXOffset2 = 0;
  REntry MainEntry;
};

using TAbiSamples = std::vector<std::uint16_t>;
using TPtr2Sample = std::vector<std::uint16_t>;

struct TAbiTrace {
  char Name = 0;  // the base letter of the trace (a byte of the FWO_ item)
  std::uint32_t NumberOf = 0;
  std::uint32_t Offset = 0;
  TAbiSamples Points;  // 0-based

  // Trace value i (0-based); 0 out of range.
  std::uint16_t Point(std::size_t i) const { return i < Points.size() ? Points[i] : 0; }
};

struct TQualityInfo {
  std::uint32_t NrOfQV = 0;
  std::uint32_t Offset = 0;
  std::vector<std::uint16_t> QvMX;  // 1-based, element 0 unused

  // Quality of base i (1-based); 0 where the file holds none.
  std::uint16_t QV(std::size_t i) const { return i >= 1 && i < QvMX.size() ? QvMX[i] : 0; }
};

struct TSide {
  std::uint32_t NrOfBases = 0;
  std::uint32_t NrOfPtrs = 0;
  std::uint32_t BaseArrayOfset = 0;
  TPtr2Sample Ptr2Smpl;   // 1-based, element 0 is 0
  std::string BaseArray;  // the base letters as the file holds them
  TQualityInfo QVData;

  // Peak of base i (1-based); 0 beyond the peaks the file holds.
  std::uint16_t Ptr(std::size_t i) const { return i >= 1 && i < Ptr2Smpl.size() ? Ptr2Smpl[i] : 0; }
  // Base letter i (1-based); 0 out of range.
  char Base(std::size_t i) const {
    return i >= 1 && i <= BaseArray.size() ? BaseArray[i - 1] : '\0';
  }
};

class TAbiObj {
 public:
  TAbiObj();

  void Clear();
  // Reads and repairs the file; true when both sides have more than 2 bases.
  // WriteLog has no effect.
  bool LoadFromFile(const std::string& FName, bool WriteLog = false);
  // The same on a file already in memory; FName only names it in the log.
  bool LoadFromMemory(const std::string& FName, std::string bytes);

  const std::string& FileName() const { return FFileName; }

  // Diagnostic texts.
  std::string Properties() const;
  std::string ReturnAddresses() const;
  std::string PrivateData() const;

  // The repairs of one side, in the order the load applies them; each works on the side's
  // peaks with H.NrOfSamples as the sample count and writes its lines into Log.
  void RangeCheck(TSide& side);
  bool SpreadDuplicates(TSide& side);  // true when it changed anything
  void FixFirstPeak(TSide& side);
  void FixPeakOrder(TSide& side);
  void FixLastPeak(TSide& side);
  // The first peak of the side that lies before the one in front of it (Base 0: none).
  RPeakRepair FirstBackwardPeak(const TSide& side) const;
  // Leaves no peak of the side before the one in front of it (RepairBackwardPeaks), with the
  // warning line that names Found, or the first base it repaired when Found names none.
  void RepairPeakOrder(TSide& side, RPeakRepair Found, const std::string& What);

  TAbiHeader H;
  std::vector<REntry> Entries;  // 1-based, element 0 unused
  TAbiTrace Trace1, Trace2, Trace3, Trace4;
  TSide Side1;  // edited bases (items numbered 1)
  TSide Side2;  // called bases (items of any other number)
  TRamLog Log;

 private:
  bool Load(TVexilStream& st);
  bool Parse(TVexilStream& st);
  void ApplyTag(const REntry& e);
  void ReadPeaks(TVexilStream& st, TSide& side, std::uint32_t offset, const char* warning);
  void ReadQualities(TVexilStream& st, TSide& side, const std::string& name, bool missingIsDamage);
  void ReadTrace(TVexilStream& st, TAbiTrace& trace, const std::string& name);
  // Warnings for a directory whose entries the reader uses disagree with the file: given
  // twice, counts that do not fit their data size, data that overlaps other data or the
  // directory, a trace order that does not name each base once.
  void CheckDirectory(std::uint64_t size);
  // Refuses a side whose repairs put most of its bases on one sample (Before: its peaks
  // before them).
  bool PeaksCollapsed(const TSide& side, const TPtr2Sample& Before, const std::string& what);

  std::string FFileName;
};

}  // namespace vexil
