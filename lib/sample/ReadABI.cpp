/*
 * Decodes an ABIF trace file, whose numbers are big-endian, into two sides of bases, peaks and
 * quality values and four traces. LoadFromFile and LoadFromMemory clear the object and go through
 * Load, which turns exceptions into a log line, to Parse. Parse reads the directory, lets ApplyTag
 * note offsets and counts, and only then fetches the arrays those point at; the peak repairs after
 * that keep a fixed order. Entries, Ptr2Smpl and QvMX count from 1 with a filler at 0, whereas
 * BaseArray and the trace points count from 0.
 */
#include "ReadABI.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>

#include "ByteOrder.h"
#include "VexilAnsi.h"
#include "VexilDNA.h"
#include "VexilErrors.h"
#include "VexilStreamHelper.h"
#include "VexilTPU.h"

namespace vexil {
namespace {

constexpr const char* kInvalidFile = "Invalid ABI file. Please send this file to us.";
constexpr const char* kCorruptFile =
    "This ABI file is corrupt! Please send it to us and we will try to recover the information.";
constexpr const char* kReadBeyond1 =
    "This ABI file contains errors! Error: Read beyond end of file. The program will attempt to "
    "fix "
    "this problem.";
constexpr const char* kReadBeyond2 =
    "This ABI file contains errors! Error: Read beyond end of file. DNA Sorlo will attempt to fix "
    "this problem.";
constexpr const char* kCrLf = "\r\n";
// The header in front of every item's data: magic, version, the directory's entry, reserved.
constexpr std::uint64_t kAbifHeaderSize = 128;

// Refuses input the file cannot back; the load turns it into its "invalid file" line.
void Require(bool ok) {
  if (!ok) throw EReadError("Stream read error");
}

// A trace letter is a character whose code is the byte of the FWO_ item.
std::string CodeText(char c) {
  // Codes from 0x80 up are written as two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
  const auto b = static_cast<unsigned char>(c);
  if (b < 0x80) return std::string(1, c);
  std::string s;
  s += static_cast<char>(0xC0 | (b >> 6));
  s += static_cast<char>(0x80 | (b & 0x3F));
  return s;
}

std::string Num(std::int64_t v) {
  return std::to_string(v);
}

// Reads one directory entry and leaves the stream right behind it, so repeated calls walk the
// directory. The name stays as four raw bytes; the numbers are kept signed, and code that needs an
// offset or a count as unsigned casts it back.
REntry ReadEntry(TVexilStream& st) {
  unsigned char b[kAbifEntrySize];
  st.ReadBuffer(b, sizeof b);
  REntry e;
  e.Name.assign(reinterpret_cast<const char*>(b), 4);
  e.Number = static_cast<std::int32_t>(LoadBE32(b + 4));
  e.ElemType = static_cast<std::int16_t>(LoadBE16(b + 8));
  e.ElemSize = static_cast<std::int16_t>(LoadBE16(b + 10));
  e.NrOfElems = static_cast<std::int32_t>(LoadBE32(b + 12));
  e.DataSize = static_cast<std::int32_t>(LoadBE32(b + 16));
  e.DataOffset = static_cast<std::int32_t>(LoadBE32(b + 20));
  e.DataHandle = static_cast<std::int32_t>(LoadBE32(b + 24));
  return e;
}

// Peaks are 16-bit: a sample count beyond that range cannot be pointed at.
std::int64_t PeakLimit(std::uint32_t nrOfSamples) {
  return std::min<std::int64_t>(nrOfSamples, 0xFFFF);
}

// The limit must lie in 0 .. 65535, as PeakLimit assures, or the cast would wrap.
std::uint16_t Clamp(std::int64_t v, std::int64_t limit) {
  if (v < 0) return 0;
  if (v > limit) return static_cast<std::uint16_t>(limit);
  return static_cast<std::uint16_t>(v);
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, while 2.6 gives 3.
std::int64_t RoundHalfEven(double x) {
  const double f = std::floor(x);
  const double diff = x - f;
  auto r = static_cast<std::int64_t>(f);
  if (diff > 0.5 || (diff == 0.5 && (r % 2 != 0))) ++r;
  return r;
}

// Peaks the side holds, and the positions that have both a base and a peak.
std::size_t PtrCount(const TSide& s) {
  // NrOfPtrs can be smaller than the array after ReadPeaks has lowered it, and the filler at 0 is
  // not a peak; taking the smaller count keeps loops from 1 to PtrCount inside the array.
  return s.Ptr2Smpl.empty() ? 0 : std::min<std::size_t>(s.NrOfPtrs, s.Ptr2Smpl.size() - 1);
}
std::size_t Handled(const TSide& s) {
  return std::min<std::size_t>(s.NrOfBases, PtrCount(s));
}

void ResetSide(TSide& s) {
  s = TSide{};
  s.Ptr2Smpl.assign(1, 0);
}

}  // namespace

TAbiObj::TAbiObj() {
  Clear();
}

void TAbiObj::Clear() {
  FFileName.clear();
  H = TAbiHeader{};
  Entries.clear();
  // Traces too, so that nothing of an earlier file survives a reuse of the object.
  Trace1 = Trace2 = Trace3 = Trace4 = TAbiTrace{};
  ResetSide(Side1);
  ResetSide(Side2);
  Log.Clear();
}

bool TAbiObj::LoadFromFile(const std::string& FName, bool /*WriteLog*/) {
  Clear();
  FFileName = FName;
  // "Please send this file to us" is for a file that was read and is damaged: one that cannot
  // be read says why.
  bool missing = false;
  const std::string problem = FileReadProblem(FName, &missing);
  if (!problem.empty()) {
    Log.AddError(missing ? "File does not exist!" : problem + ".");
    return false;
  }
  TVexilStream st;
  try {
    st.LoadFromFile(FName);
  } catch (const std::bad_alloc&) {
    Log.AddError(std::string(kNoMemoryForFile) + ".");
    return false;
  } catch (const std::exception& e) {
    Log.AddError(e.what());
    return false;
  }
  return Load(st);
}

bool TAbiObj::LoadFromMemory(const std::string& FName, std::string bytes) {
  Clear();
  FFileName = FName;
  TVexilStream st(std::move(bytes));
  return Load(st);
}

// bad_alloc has to be caught first because it is a std::exception too and would otherwise be
// logged as a damaged file. Whatever Parse had filled in before an exception stays in the object,
// so its contents are complete only when the result is true.
bool TAbiObj::Load(TVexilStream& st) {
  try {
    return Parse(st);
  } catch (const std::bad_alloc&) {
    Log.AddError(std::string(kNoMemoryForFile) + ".");
    return false;
  } catch (const std::exception&) {
    Log.AddWarn(kInvalidFile);
    return false;
  }
}

// Copies offset and count of a known entry to the fields the later reads use; other entries change
// nothing. Numbers other than 1 go to the second side, and a repeated entry overwrites the earlier
// one.
void TAbiObj::ApplyTag(const REntry& e) {
  const auto offset = static_cast<std::uint32_t>(e.DataOffset);
  const auto count = static_cast<std::uint32_t>(e.NrOfElems);
  if (e.Name == "FWO_") {
    // The four letters sit in the offset field itself, the first in the top byte: 0x47415443 names
    // the traces G, A, T and C.
    Trace1.Name = static_cast<char>(offset >> 24);
    Trace2.Name = static_cast<char>(offset >> 16);
    Trace3.Name = static_cast<char>(offset >> 8);
    Trace4.Name = static_cast<char>(offset);
  } else if (e.Name == "PBAS") {
    TSide& s = e.Number == 1 ? Side1 : Side2;
    s.BaseArrayOfset = offset;
    s.NrOfBases = count;
  } else if (e.Name == "PLOC") {
    if (e.Number == 1) {
      H.PtrsMXOffset = offset;
      Side1.NrOfPtrs = count;
    } else {
      H.PtrsMXOffset2 = offset;
      Side2.NrOfPtrs = count;
    }
  } else if (e.Name == "PCON") {
    TSide& s = e.Number == 1 ? Side1 : Side2;
    s.QVData.Offset = offset;
    s.QVData.NrOfQV = count;
  } else if (e.Name == "DATA" && e.Number >= 9 && e.Number <= 12) {
    TAbiTrace* const traces[] = {&Trace1, &Trace2, &Trace3, &Trace4};
    TAbiTrace& t = *traces[e.Number - 9];
    t.Offset = offset;
    t.NumberOf = count;
  }
}

bool TAbiObj::Parse(TVexilStream& st) {
  const std::string& bytes = st.Bytes();
  const std::uint64_t size = bytes.size();
  // From 512 bytes on, neither the header nor the look at byte 128 below can run past the end.
  if (size < 512) {
    Log.AddError("The size of this ABI file is invalid!");
    return false;
  }

  char magic[4];
  st.SetPosition(0);
  st.ReadBuffer(magic, 4);
  H.MagicNumber = LowerCaseAscii(std::string_view(magic, 4));
  if (H.MagicNumber != "abif") {
    if (H.MagicNumber == ".scf") {
      Log.AddError(
          "This is a SCF file with a wrong extension.\r\nPlease correct file's extension and try "
          "again.");
    } else {
      // A magic word found 128 bytes in means that something of that length stands before the ABIF
      // data; such a file is named in the log but not read.
      st.SetPosition(128);
      st.ReadBuffer(magic, 4);
      H.MagicNumber = LowerCaseAscii(std::string_view(magic, 4));
      if (H.MagicNumber == "abif")
        Log.AddError("This is a Mac file. This program does not support Mac files yet.");
      else
        Log.AddError(kCorruptFile);
    }
    return false;
  }

  unsigned char ver[2];
  st.ReadBuffer(ver, 2);
  H.Version = LoadBE16(ver);
  H.MainEntry = ReadEntry(st);
  const std::int64_t dirOffset = H.MainEntry.DataOffset;
  // An offset at or past the end is refused here; a negative one passes and is caught by the
  // Require below if there are entries to read.
  if (dirOffset >= static_cast<std::int64_t>(size)) {
    Log.AddError(kCorruptFile);
    return false;
  }

  // The directory must lie inside the file before it is sized from its count.
  const std::int64_t dirCount = H.MainEntry.NrOfElems;
  Require(dirCount >= 0);
  if (dirCount > 0) {
    Require(dirOffset >= 0);
    // Compares with the number of entries that fit into the rest of the file: with 1000 bytes and
    // the directory at 720, 280 / 28 lets at most 10 through.
    Require(static_cast<std::uint64_t>(dirCount) <=
            (size - static_cast<std::uint64_t>(dirOffset)) / kAbifEntrySize);
  }
  Entries.assign(static_cast<std::size_t>(dirCount) + 1, REntry{});
  if (dirCount > 0) st.SetPosition(static_cast<std::size_t>(dirOffset));
  for (std::size_t i = 1; i < Entries.size(); ++i) {
    Entries[i] = ReadEntry(st);
    ApplyTag(Entries[i]);
  }

  H.NrOfSamples = Trace1.NumberOf;
  if (H.NrOfSamples == 0) {
    Log.AddError("The number of samples is zero!");
    return false;
  }
  // Only adds warnings. It needs the full directory, and it runs ahead of the array reads so that
  // its warnings stand in the log even if one of those throws.
  CheckDirectory(size);
  if (H.NrOfSamples < Trace2.NumberOf)
    H.NrOfSamples = Trace2.NumberOf;
  else if (H.NrOfSamples < Trace3.NumberOf)
    H.NrOfSamples = Trace3.NumberOf;
  else if (H.NrOfSamples < Trace4.NumberOf)
    H.NrOfSamples = Trace4.NumberOf;

  for (TSide* s : {&Side1, &Side2}) {
    const std::uint64_t off = s->BaseArrayOfset, n = s->NrOfBases;
    if (n == 0) continue;
    Require(off <= size && n <= size - off);
    s->BaseArray.assign(bytes, static_cast<std::size_t>(off), static_cast<std::size_t>(n));
  }

  if (Side1.NrOfPtrs == 0 || Side2.NrOfPtrs == 0) {
    Log.AddError("This ABI file contains errors! {Number of pointers= 0}");
    return false;
  }

  ReadPeaks(st, Side1, H.PtrsMXOffset, kReadBeyond1);
  ReadPeaks(st, Side2, H.PtrsMXOffset2, kReadBeyond2);

  const std::int64_t samples = H.NrOfSamples;
  for (TSide* s : {&Side1, &Side2}) {
    // Peaks past the last sample are pulled onto it, but only where there is a base too.
    // RangeCheck therefore meets values that are too large only behind the last base.
    const std::size_t n = Handled(*s);
    for (std::size_t i = 1; i <= n; ++i)
      if (s->Ptr2Smpl[i] > samples) s->Ptr2Smpl[i] = static_cast<std::uint16_t>(samples);
  }

  // Peaks that go backwards are named before the repairs below change them.
  const TPtr2Sample before1 = Side1.Ptr2Smpl, before2 = Side2.Ptr2Smpl;
  RPeakRepair backwards1 = FirstBackwardPeak(Side1), backwards2 = FirstBackwardPeak(Side2);
  // RangeCheck goes first because SpreadDuplicates leaves zeros alone: the peaks 0, 0, 0 become 1,
  // 1, 1 here and then 1, 2, 3.
  RangeCheck(Side1);
  RangeCheck(Side2);
  const bool spread1 = SpreadDuplicates(Side1);
  const bool spread2 = SpreadDuplicates(Side2);
  FixFirstPeak(Side1);
  FixFirstPeak(Side2);
  FixPeakOrder(Side1);
  FixPeakOrder(Side2);
  FixLastPeak(Side1);
  FixLastPeak(Side2);
  if (spread1 || spread2) Log.AddVerb("Bases pointing to the same sample found. Fixed.");
  // Those repairs can leave a peak before the one in front (or put one there): no sample
  // gets a base-to-sample map that goes backwards.
  RepairPeakOrder(Side1, backwards1, "base");
  RepairPeakOrder(Side2, backwards2, "called base");
  // A "repair" that leaves most bases on one sample keeps nothing of the file's peaks.
  if (PeaksCollapsed(Side1, before1, "bases") || PeaksCollapsed(Side2, before2, "called bases"))
    return false;

  // Files of older instruments hold no quality values at all; one side without them while
  // the other has them is a damaged directory.
  const bool qv1 = Side1.QVData.NrOfQV > 0, qv2 = Side2.QVData.NrOfQV > 0;
  // qv1 and qv2 are taken before the first call because ReadQualities raises an empty side's
  // NrOfQV to its base count; asked afterwards, Side1 would seem to have had values of its own.
  ReadQualities(st, Side1, "PCON1", qv2);
  ReadQualities(st, Side2, "PCON2", qv1);
  ReadTrace(st, Trace1, "DATA9");
  ReadTrace(st, Trace2, "DATA10");
  ReadTrace(st, Trace3, "DATA11");
  ReadTrace(st, Trace4, "DATA12");

  // Both sides need at least three bases. This is judged last, so the object is already filled
  // when false is returned here.
  const bool result = Side1.NrOfBases > 2 && Side2.NrOfBases > 2;
  if (!result) Log.AddError("Sample file is empty!");

  const auto& lines = Log.Lines();
  if (std::any_of(lines.begin(), lines.end(),
                  [](const std::string& l) { return l.compare(0, 3, "#5#") == 0; }))
    Log.AddHint("We strongly recommend you to use the SCF format instead of ABI!");
  return result;
}

// Fills the peaks of one side and lowers NrOfPtrs until they fit into the file. With 1000 bytes,
// offset 990 and 8 peaks, 990 + 16 is too much and the count falls to 5; the array keeps its 9
// elements, the last three being 0.
void TAbiObj::ReadPeaks(TVexilStream& st, TSide& side, std::uint32_t offset, const char* warning) {
  const std::string& bytes = st.Bytes();
  const std::uint64_t size = bytes.size();
  // A count the whole file could not hold is forged: refuse it before sizing the array.
  Require(side.NrOfPtrs <= size / 2);
  side.Ptr2Smpl.assign(static_cast<std::size_t>(side.NrOfPtrs) + 1, 0);
  while (side.NrOfPtrs > 0 && std::uint64_t(offset) + 2 * std::uint64_t(side.NrOfPtrs) > size) {
    --side.NrOfPtrs;
    Log.AddWarn(warning);
  }
  // With no peaks left the offset may lie outside the buffer, so it is not added at all.
  const auto* p =
      reinterpret_cast<const unsigned char*>(bytes.data()) + (side.NrOfPtrs ? offset : 0);
  for (std::size_t i = 1; i <= side.NrOfPtrs; ++i) side.Ptr2Smpl[i] = LoadBE16(p + 2 * (i - 1));
}

// An absent list becomes one 0 per base, with a warning only if missingIsDamage says that the
// other side has values. A present list keeps its own count even when it differs from the number
// of bases, so QvMX may be indexed up to NrOfQV, not up to NrOfBases.
void TAbiObj::ReadQualities(TVexilStream& st, TSide& side, const std::string& name,
                            bool missingIsDamage) {
  TQualityInfo& q = side.QVData;
  if (q.NrOfQV == 0) {
    q.NrOfQV = side.NrOfBases;  // bounded: the base letters were read from the file
    q.QvMX.assign(static_cast<std::size_t>(q.NrOfQV) + 1, 0);
    if (q.NrOfQV > 0 && missingIsDamage)
      Log.AddWarn("This ABI file contains errors! The quality values " + name +
                  " are missing: every base gets QV 0.");
    return;
  }
  const std::string& bytes = st.Bytes();
  const std::uint64_t size = bytes.size();
  Require(q.NrOfQV <= size);
  q.QvMX.assign(static_cast<std::size_t>(q.NrOfQV) + 1, 0);
  // Quality bytes missing at the end of the file stay 0.
  const std::uint64_t avail =
      q.Offset < size ? std::min<std::uint64_t>(q.NrOfQV, size - q.Offset) : 0;
  // avail is what the file still holds: at offset 995 of 1000 bytes, 8 values give 5 read and 3
  // left at 0, which the warning below counts.
  for (std::size_t i = 1; i <= avail; ++i)
    q.QvMX[i] = static_cast<unsigned char>(bytes[q.Offset + i - 1]);
  if (avail < q.NrOfQV)
    Log.AddWarn("This ABI file contains errors! The quality values " + name +
                " run past the end of the file: " + Num(q.NrOfQV - avail) + " of " + Num(q.NrOfQV) +
                " values were filled with 0.");
  if (q.NrOfQV != side.NrOfBases)
    Log.AddWarn("This ABI file contains errors! " + name + " holds " + Num(q.NrOfQV) +
                " quality values for " + Num(side.NrOfBases) + " bases" +
                (q.NrOfQV < side.NrOfBases ? ": the bases without one get QV 0." : "."));
}

void TAbiObj::ReadTrace(TVexilStream& st, TAbiTrace& trace, const std::string& name) {
  const std::string& bytes = st.Bytes();
  const std::uint64_t size = bytes.size();
  Require(trace.NumberOf <= size / 2);
  // Points keep the length the directory gives; nothing in this method stretches or cuts them to
  // H.NrOfSamples, and the last warning only reports the difference.
  trace.Points.assign(trace.NumberOf, 0);
  // Values missing at the end of the file stay 0.
  const std::uint64_t whole =
      trace.Offset < size ? std::min<std::uint64_t>(trace.NumberOf, (size - trace.Offset) / 2) : 0;
  // whole counts complete 16-bit values: 11 bytes left for 8 values give 5, and the odd byte goes
  // through RevReadWord below.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + (whole ? trace.Offset : 0);
  for (std::size_t i = 0; i < whole; ++i) trace.Points[i] = LoadBE16(p + 2 * i);
  if (whole < trace.NumberOf && trace.Offset < size) {
    st.SetPosition(static_cast<std::size_t>(trace.Offset + 2 * whole));
    trace.Points[whole] = st.RevReadWord();  // a half value at the very end
  }
  // Analysed traces are signed 16-bit values that never fall below 0: many that do are read
  // from where the trace is not, a byte off.
  const auto negative = std::count_if(trace.Points.begin(), trace.Points.end(),
                                      [](std::uint16_t v) { return v >= 0x8000; });
  if (negative > 0)
    Log.AddWarn("This ABI file contains errors! The trace " + name + " holds " + Num(negative) +
                " negative values: its data may not lie where the directory says.");
  if (whole < trace.NumberOf)
    Log.AddWarn("This ABI file contains errors! The trace " + name +
                " runs past the end of the file: " + Num(trace.NumberOf - whole) + " of " +
                Num(trace.NumberOf) + " values were filled with 0.");
  // The sample has one length for all four traces: a shorter one is filled, a longer one cut.
  if (trace.NumberOf != H.NrOfSamples)
    Log.AddWarn("This ABI file contains errors! The trace " + name + " holds " +
                Num(trace.NumberOf) + " values, the sample " + Num(H.NrOfSamples) +
                (trace.NumberOf < H.NrOfSamples ? ": the missing values are 0."
                                                : ": the rest is not used."));
}

// Checks the directory against itself and against the file size and writes warnings; nothing is
// changed or refused. The first loop gathers the byte ranges of all entries with outside data, so
// that the second can also find overlaps with entries the reader does not use.
void TAbiObj::CheckDirectory(std::uint64_t size) {
  const std::string damaged = "This ABI file contains errors! ";
  // The entries the reader takes, by the name it gives them.
  auto usedName = [](const REntry& e) -> std::string {
    // Named the way ApplyTag assigns: whatever is not number 1 belongs to the second side, so PBAS
    // 2 and PBAS 3 count as the same entry.
    if (e.Name == "PBAS" || e.Name == "PLOC" || e.Name == "PCON")
      return e.Name + (e.Number == 1 ? "1" : "2");
    if (e.Name == "DATA" && e.Number >= 9 && e.Number <= 12) return e.Name + Num(e.Number);
    if (e.Name == "FWO_") return e.Name;
    return {};
  };
  struct RBlock {
    std::uint64_t From, To;
    std::size_t Entry;
  };
  // The data of every entry that keeps it outside its own 28 bytes, and the directory itself.
  std::vector<RBlock> blocks;
  for (std::size_t i = 1; i < Entries.size(); ++i) {
    const REntry& e = Entries[i];
    const auto bytes = static_cast<std::uint32_t>(e.DataSize);
    // Data of up to 4 bytes sits in the offset field, which then is no address and forms no block.
    if (bytes > 4)
      blocks.push_back({static_cast<std::uint32_t>(e.DataOffset),
                        std::uint64_t(static_cast<std::uint32_t>(e.DataOffset)) + bytes, i});
  }
  const std::uint64_t dirFrom = static_cast<std::uint32_t>(H.MainEntry.DataOffset);
  const std::uint64_t dirTo = dirFrom + kAbifEntrySize * (Entries.size() - 1);
  std::vector<std::string> seen;
  for (std::size_t i = 1; i < Entries.size(); ++i) {
    const REntry& e = Entries[i];
    const std::string name = usedName(e);
    if (name.empty()) continue;
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
      Log.AddWarn(damaged + "The directory holds " + name +
                  " more than once; the last one is used.");
      continue;
    }
    seen.push_back(name);
    if (name == "FWO_") continue;
    const std::uint64_t count = static_cast<std::uint32_t>(e.NrOfElems);
    const std::uint64_t width =
        name.compare(0, 4, "PLOC") == 0 || name.compare(0, 4, "DATA") == 0 ? 2 : 1;
    const std::uint64_t stored = static_cast<std::uint32_t>(e.DataSize);
    // A PLOC of 500 values must state 1000 bytes, a PBAS of 500 values exactly 500.
    if (count * width != stored) {
      Log.AddWarn(damaged + "The directory entry " + name + " gives " + Num(std::int64_t(count)) +
                  " values of " + Num(std::int64_t(width)) + (width == 1 ? " byte" : " bytes") +
                  ", but " + Num(std::int64_t(stored)) + " bytes of data.");
      continue;
    }
    if (stored <= 4) continue;
    const std::uint64_t from = static_cast<std::uint32_t>(e.DataOffset), to = from + stored;
    if (to > size) continue;  // told where the values are read
    if (from < kAbifHeaderSize) {
      Log.AddWarn(damaged + "The data of " + name + " overlaps the header.");
      continue;
    }
    // Two ranges overlap when each starts before the other ends; ranges that merely touch do not
    // count, such as 200 to 300 and 300 to 400.
    if (from < dirTo && dirFrom < to) {
      Log.AddWarn(damaged + "The data of " + name + " overlaps the directory.");
      continue;
    }
    for (const RBlock& b : blocks) {
      if (b.Entry == i || !(b.From < to && from < b.To)) continue;
      const REntry& other = Entries[b.Entry];
      Log.AddWarn(damaged + "The data of " + name + " overlaps the data of " +
                  AnsiToText(other.Name) + Num(other.Number) + ".");
      break;
    }
  }
  // Each of the four traces must be named by one base letter of its own.
  if (std::find(seen.begin(), seen.end(), "FWO_") == seen.end()) {
    Log.AddWarn(damaged + "The trace order FWO_ is missing: the traces are not used.");
    return;
  }
  std::string order;
  for (const TAbiTrace* t : {&Trace1, &Trace2, &Trace3, &Trace4}) order += t->Name;
  // Sorting makes the test independent of the order: GATC gives ACGT and passes, GATG gives AGGT
  // and is reported.
  std::string sorted = order;
  std::sort(sorted.begin(), sorted.end());
  if (sorted != "ACGT")
    Log.AddWarn(damaged + "The trace order FWO_ reads \"" + AnsiToText(order) +
                "\": only the traces named A, C, G and T, each once, are used.");
}

// Fails the load when the repairs, not the file, have put more than half of the bases on one
// sample. Of 100 bases, 60 on one sample fail if at most 50 shared one before; exactly 50
// afterwards still pass. Fewer than 3 bases are not judged.
bool TAbiObj::PeaksCollapsed(const TSide& side, const TPtr2Sample& before,
                             const std::string& what) {
  const std::size_t n = Handled(side);
  if (n < 3 || before.size() < n + 1) return false;
  auto share = [&](const TPtr2Sample& P) {
    return MostSharedPeak(
        std::vector<std::int64_t>(P.begin(), P.begin() + 1 + static_cast<std::ptrdiff_t>(n)));
  };
  const RPeakShare most = share(side.Ptr2Smpl);
  if (most.Bases * 2 <= n || share(before).Bases * 2 > n) return false;
  Log.AddError("This ABI file contains errors! After the repair of the peak positions " +
               Num(std::int64_t(most.Bases)) + " of " + Num(std::int64_t(n)) + " " + what +
               " point at sample " + Num(most.Sample) + ": the trace cannot be used.");
  return true;
}

// ---- repairs ----

RPeakRepair TAbiObj::FirstBackwardPeak(const TSide& side) const {
  // The result holds the position, its peak and the one in front. Positions start at 2 here, so
  // RepairPeakOrder can read Base 0 as nothing found.
  const auto& P = side.Ptr2Smpl;
  const std::size_t n = PtrCount(side);
  for (std::size_t i = 2; i <= n; ++i)
    if (P[i] < P[i - 1]) return {i, P[i], P[i - 1]};
  return {};
}

// Works on a widened copy that goes through RepairBackwardPeaks and is then written back. The
// warning prefers the backward peak found before the repairs; only without one does it name what
// this last pass found.
void TAbiObj::RepairPeakOrder(TSide& side, RPeakRepair found, const std::string& what) {
  auto& P = side.Ptr2Smpl;
  const std::size_t n = PtrCount(side);
  std::vector<std::int64_t> peaks(n + 1, 0);
  for (std::size_t i = 1; i <= n; ++i) peaks[i] = P[i];
  const RPeakRepair left = RepairBackwardPeaks(peaks, PeakLimit(H.NrOfSamples));
  if (found.Base == 0) found = left;
  if (found.Base != 0) Log.AddWarn(BackwardPeakText(found, what));
  for (std::size_t i = 1; i <= n; ++i) P[i] = static_cast<std::uint16_t>(peaks[i]);
}

// Gives peaks beyond the last sample a place near the one in front, and peaks at 0 the sample 1.
// Going upward matters, since P[i - 1] has been settled by the time it is used.
void TAbiObj::RangeCheck(TSide& side) {
  auto& P = side.Ptr2Smpl;
  const std::size_t n = PtrCount(side);
  const std::int64_t S = H.NrOfSamples;
  const std::int64_t limit = PeakLimit(H.NrOfSamples);
  for (std::size_t i = 1; i <= n; ++i) {
    if (P[i] > S) {
      Log.AddInfo("The base " + Num(std::int64_t(i)) + " points to sample " + Num(P[i]) +
                  " which is out of range. Current number of samples " + Num(S));
      std::int64_t d;
      // The first and last peaks, and positions from S on, use a gap of 12 and so land 6 behind
      // the peak before. The others take half the distance between their neighbours: 100 and 140
      // give 120. Testing i == n also keeps P[i + 1] inside the array.
      if (i < 2 || std::int64_t(i) > S - 1 || i == n)
        d = 12;
      else
        d = std::abs(std::int64_t(P[i + 1]) - std::int64_t(P[i - 1]));
      P[i] = Clamp(std::int64_t(P[i - 1]) + d / 2, limit);
    } else if (P[i] == 0) {
      const std::string letter =
          i <= side.BaseArray.size() ? AnsiToText(side.BaseArray.substr(i - 1, 1)) : "";
      Log.AddInfo("Warning in " + std::filesystem::path(FFileName).filename().string() +
                  " file! The base " + letter + " on position " + Num(std::int64_t(i)) +
                  " points to sample 0");
      P[i] = Clamp(1, limit);
    }
  }
}

// Each pass sets every run of equal peaks behind position i to the value of P[i] + 1, for
// i = 1 .. N-1 in turn. A run of L equal peaks thus becomes a, a+1, ..., a+L-1; the run is
// carried along unwritten ([lo, hi] holding val) so that a long run costs L, not L*L.
bool TAbiObj::SpreadDuplicates(TSide& side) {
  auto& P = side.Ptr2Smpl;
  const std::size_t N = Handled(side);
  const std::int64_t limit = PeakLimit(H.NrOfSamples);
  bool any = false;
  for (;;) {
    bool changed = false;
    std::size_t lo = 1, hi = 0;  // empty when hi < lo; otherwise lo is the next position
    std::uint16_t val = 0;
    for (std::size_t i = 1; i < N; ++i) {
      std::uint16_t a;
      if (lo <= hi && lo == i) {
        a = val;
        P[i] = val;
        ++lo;
      } else {
        a = P[i];
      }
      // Past the limit the rest of the run gets 0, which is never matched as a duplicate, so the
      // run is not raised again; the order repairs come after this and meet those zeros.
      const std::uint16_t next =
          std::int64_t(a) + 1 <= limit ? static_cast<std::uint16_t>(a + 1) : 0;
      std::size_t j = i + 1;
      if (lo <= hi) {
        // The carried run starts right behind i; it moves on only when it equals P[i].
        if (val == 0 || val != a) continue;
        // The run moves up by one more and may swallow what follows: in 5, 5, 5, 6 the raised 6
        // meets the old 6 behind the run, and the result is 5, 6, 7, 8.
        j = hi + 1;
        val = next;
        changed = true;
      } else {
        lo = i + 1;
        hi = i;
        val = next;
      }
      while (j <= N && P[j] != 0 && P[j] == a) {
        hi = j;
        ++j;
        changed = true;
      }
    }
    // The loop over i stops at N - 1, so a run that reaches N still has its last value unwritten.
    for (std::size_t k = lo; k <= hi; ++k) P[k] = val;
    if (!changed) break;
    any = true;
  }
  return any;
}

// A first peak that lies more than 36 samples before the second, or after it, moves to 12 before
// it: 10 and 60 become 48 and 60, as do 80 and 60. A second peak below 12 gives 0.
void TAbiObj::FixFirstPeak(TSide& side) {
  auto& P = side.Ptr2Smpl;
  if (Handled(side) < 2) return;
  if (std::int64_t(P[2]) - std::int64_t(P[1]) > 36 || P[1] > P[2])
    P[1] = Clamp(std::int64_t(P[2]) - 12, PeakLimit(H.NrOfSamples));
}

// Walks from 2 to N - 1, so that both neighbours exist. A peak higher than its successor is put 12
// behind its predecessor: 100, 300, 130 becomes 100, 112, 130.
void TAbiObj::FixPeakOrder(TSide& side) {
  auto& P = side.Ptr2Smpl;
  const std::size_t N = Handled(side);
  const std::int64_t limit = PeakLimit(H.NrOfSamples);
  std::size_t j = 2;
  while (j < N) {
    if (P[j] > P[j + 1]) {
      P[j] = Clamp(std::int64_t(P[j - 1]) + 12, limit);
      ++j;
    } else if (P[j] < P[j - 1]) {
      // A dip: spread the peaks evenly from the one before it to the first one that is
      // not below that again.
      const std::size_t k = j - 1;
      std::size_t m = j;
      while (m < N && P[m] < P[k]) ++m;
      // In 100, 60, 70, 130 with more peaks behind, the step is 30 / 3 = 10 and the dip becomes
      // 110, 120. If no peak before N climbs back, the step is 0 and the dip is levelled to P[k].
      const double step = m < N ? double(P[m] - P[k]) / double(m - k) : 0.0;
      double target = P[k] + step;
      j = k + 1;
      while (j < N && P[j] < target) {
        P[j] = Clamp(RoundHalfEven(target), limit);
        target += step;
        ++j;
      }
    } else {
      ++j;
    }
  }
}

// Uses PtrCount rather than Handled, so it looks at the last pointer even when pointers outnumber
// bases. 500, 500 becomes 500, 512, cut to the sample limit.
void TAbiObj::FixLastPeak(TSide& side) {
  auto& P = side.Ptr2Smpl;
  const std::size_t n = PtrCount(side);
  if (n < 2) return;
  if (P[n] <= P[n - 1]) {
    P[n] = Clamp(std::int64_t(P[n - 1]) + 12, PeakLimit(H.NrOfSamples));
    Log.AddVerb("The sample assigned to the last base is wrong. Fixed.");
  }
}

// ---- diagnostic texts ----

std::string TAbiObj::Properties() const {
  // The counts are those after loading: ReadPeaks may have lowered the pointers, and ReadQualities
  // may have set the number of QVs to that of the bases.
  std::string s;
  s += "  Version:          " + Num(H.Version) + kCrLf;
  s += "  No of bases1:     " + Num(Side1.NrOfBases) + kCrLf;
  s += "  No of bases2:     " + Num(Side2.NrOfBases) + kCrLf;
  s += "  No of QVs 1:      " + Num(Side1.QVData.NrOfQV) + kCrLf;
  s += "  No of QVs 2:      " + Num(Side2.QVData.NrOfQV) + kCrLf;
  s += "  No of pointers1:  " + Num(Side1.NrOfPtrs) + kCrLf;
  s += "  No of pointers2:  " + Num(Side2.NrOfPtrs);
  return s;
}

std::string TAbiObj::ReturnAddresses() const {
  const std::int64_t n = H.MainEntry.NrOfElems;
  std::string s = "Header size: 28 Bytes x " + Num(n) + " = " + Num(28 * n) +
                  ". Header count: " + Num(n) + " records" + kCrLf;
  s += ". Header address: " + Num(H.MainEntry.DataOffset) + kCrLf;
  s += "Bases array ofset1: " + Num(Side1.BaseArrayOfset) + kCrLf;
  s += "Bases array ofset2: " + Num(Side2.BaseArrayOfset) + kCrLf;
  s += "Ptrs array offset1: " + Num(H.PtrsMXOffset) + kCrLf;
  s += "Ptrs array offset2: " + Num(H.PtrsMXOffset2) + kCrLf;
  s += "Trace order: " + CodeText(Trace1.Name) + " " + CodeText(Trace2.Name) + " " +
       CodeText(Trace3.Name) + " " + CodeText(Trace4.Name) + kCrLf + kCrLf;
  for (const TAbiTrace* t : {&Trace1, &Trace2, &Trace3, &Trace4})
    s += "Trace " + CodeText(t->Name) + " = " + Num(t->NumberOf) +
         "samples. Address: " + Num(t->Offset) + kCrLf;
  return s;
}

std::string TAbiObj::PrivateData() const {
  std::string s = std::string("Tags: ") + kCrLf;
  for (std::size_t i = 1; i < Entries.size(); ++i) {
    const REntry& e = Entries[i];
    s += AnsiToText(e.Name) + ":  " + Num(e.ElemType) + "  " + Num(e.ElemSize) + "  " +
         Num(e.NrOfElems) + "  " + Num(e.DataSize) + "  " + Num(e.DataOffset) + kCrLf;
  }
  // Tag names are raw bytes of the file; a NUL among them would end the text early for code that
  // takes it as a C string.
  std::replace(s.begin(), s.end(), '\0', '?');
  return s;
}

}  // namespace vexil
