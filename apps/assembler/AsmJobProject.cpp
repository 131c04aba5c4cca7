/*
 * Turns a job and its samples into one byte string of length-prefixed parts, and back. The first
 * part is the job block: a fixed header, a fixed settings record, the edit log, then strings
 * closed by a checkpoint. One part per sample follows. SaveToFile gets the block from
 * WriteJobBlock and adds the samples; LoadFromFile cuts the parts out again and hands the first to
 * ReadJobBlock, which sets FSavedVexs, the number of sample parts to expect. Writer and reader
 * share the offsets below and must keep the same field order.
 */
#include <exception>
#include <limits>
#include <string_view>

#include "AsmJobEx.h"
#include "ByteOrder.h"
#include "ObjectPrecontig.h"
#include "VexilAnsi.h"
#include "VexilErrors.h"
#include "VexilTPU.h"

// The project file: the job block written and read, and the project saved and loaded.
namespace vexil {

namespace {

constexpr std::string_view kProjSignature = "SorloProjectFile";
constexpr std::string_view kProjVersion = "3.00.21         ";  // the version padded to 16
constexpr std::size_t kProjHeaderSize = 1062;
constexpr std::size_t kProjSettingsSize = 1179;
// On disk an entry is the edited base, the original base and the mismatch state, one byte each.
constexpr std::size_t kEditEntrySize = 3;
const char* const kMsgNotProject = "  This is not a valid project file!";
const char* const kMsgVersion = "  Unsupported project file version.";
const char* const kMsgCorrupted = "  This project file seems to be corrupted!";

static_assert(kProjSignature.size() == 16 && kProjVersion.size() == 16);

// Offsets in the settings record.
enum : std::size_t {
  sLines = 0,
  sInitialFiles = 4,
  sTotalMismatches = 8,
  sQVTreshold = 12,
  sLowQuality = 16,
  sIsBatchMode = 17,
  sCopyFiles = 18,
  sAutoSaveContig = 19,
  // Each engine group is three 32-bit values at +0, +4 and +8, so trimming fills bytes 20 to 31,
  // scoring 32 to 43 and assembly 44 to 55, right up to sEditCounter.
  sEngTrim = 20,
  sEngScor = 32,
  sEngAsm = 44,
  sEditCounter = 56,
  sKeepVector = 60,
  sShowVectors = 61,
  sColors = 64,  // fourteen colours
  sRulerOffset = 123,
};
// The colours end at byte 119 and the ruler offset starts at 123, so bytes 120 to 122 stay zero.
// As 123 is no multiple of four, a plain struct laid over the record would not match it.
static_assert(sColors + 14 * 4 == 120);

// Does no bounds check: the caller must make sure that at + 4 lies within the buffer.
void PutI32(std::string& buf, std::size_t at, std::int32_t v) {
  StoreLE32(buf.data() + at, static_cast<std::uint32_t>(v));
}
std::int32_t GetI32(const char* p, std::size_t at) {
  return static_cast<std::int32_t>(LoadLE32(p + at));
}

// The header's short string at At (its length byte and 16 places) is exactly Text.
bool ShortStringIs(const std::string& Block, std::size_t At, std::string_view Text) {
  // The size test comes first because compare throws when its start lies past the end. For the
  // version, At is 17, so at least 34 bytes are needed.
  if (Block.size() < At + 1 + Text.size()) return false;
  return static_cast<unsigned char>(Block[At]) == Text.size() &&
         Block.compare(At + 1, Text.size(), Text) == 0;
}

// A path without a slash comes back whole, and one ending in a slash gives an empty name.
std::string FileNameOnly(const std::string& Path) {
  const std::size_t slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

}  // namespace

void TAsmJob::WriteJobBlock(TVexilStream& Stream) {
  const std::int32_t entries = static_cast<std::int32_t>(EditMx.size());
  // Both fixed records start zero-filled, so places that no field uses are written as zeros and
  // the bytes do not vary from save to save.
  std::string header(kProjHeaderSize, '\0');
  header[0] = static_cast<char>(kProjSignature.size());
  header.replace(1, kProjSignature.size(), kProjSignature);
  header[17] = static_cast<char>(kProjVersion.size());
  header.replace(18, kProjVersion.size(), kProjVersion);
  PutI32(header, 34, entries);

  std::string rec(kProjSettingsSize, '\0');
  PutI32(rec, sLines, Count());
  PutI32(rec, sInitialFiles, InitialFiles);
  PutI32(rec, sTotalMismatches, TotalMismatches);
  PutI32(rec, sQVTreshold, FQVTreshold);
  rec[sLowQuality] = LowQuality ? 1 : 0;
  rec[sIsBatchMode] = IsBatchMode ? 1 : 0;
  rec[sCopyFiles] = CopyFiles ? 1 : 0;
  rec[sAutoSaveContig] = AutoSaveContig ? 1 : 0;
  PutI32(rec, sEngTrim, EngTrim.GoodBasesNr);
  PutI32(rec, sEngTrim + 4, EngTrim.WindLength);
  PutI32(rec, sEngTrim + 8, EngTrim.GoodQVTresh);
  PutI32(rec, sEngScor, EngScor.Match);
  PutI32(rec, sEngScor + 4, EngScor.NonMatch);
  PutI32(rec, sEngScor + 8, EngScor.GapOpen);
  PutI32(rec, sEngAsm, EngAsm.WordSize);
  PutI32(rec, sEngAsm + 4, EngAsm.IdentProc);
  PutI32(rec, sEngAsm + 8, EngAsm.MinOverlap);
  PutI32(rec, sEditCounter, EditCounter);
  rec[sKeepVector] = KeepVector ? 1 : 0;
  rec[sShowVectors] = ShowVectors ? 1 : 0;
  // The position in this list is the file format: colour k lies at 64 + 4k, so FontColor, k = 7,
  // is at byte 92. ReadJobBlock has the same list as pointers, and the two must change together.
  const TColor colors[14] = {RainbowTextClr, BaseColorC,    BaseColorG,    BaseColorA,
                             BaseColorT,     BaseColorN,    BaseColorGap,  FontColor,
                             ColorBkg,       ColorVector,   ColorESolvedB, ColorEErrorB,
                             ColorBookmarkT, ColorBookmarkB};
  for (std::size_t k = 0; k < 14; ++k)
    PutI32(rec, sColors + 4 * k, static_cast<std::int32_t>(colors[k]));
  PutI32(rec, sRulerOffset, FRulerOffset);

  Stream.Write(header.data(), header.size());
  Stream.Write(rec.data(), rec.size());
  for (const REdit& e : EditMx) {
    // Packed by hand, so that padding or the enum's size in REdit cannot alter the three-byte
    // layout.
    const char entry[kEditEntrySize] = {e.EditBase, e.OrigBase, static_cast<char>(e.Mismatch)};
    Stream.Write(entry, sizeof entry);
  }
  Stream.WriteAnsiStringList(SmplUnAssem);
  Stream.WriteAnsiStringList(SmplInvalid);
  // Fillers that ReadJobBlock reads and drops, like the empty string before the checkpoint.
  // Leaving one out would shift every string after it.
  Stream.WriteAnsiString("Tag");
  Stream.WriteAnsiString("Tag");
  Stream.WriteAnsiString(TextToAnsi(ContigPrefix));
  Stream.WriteAnsiString(TextToAnsi(ContigExt));
  Stream.WriteAnsiString(TextToAnsi(FReferenceName));
  Stream.WriteAnsiString(TextToAnsi(MetaData));
  Stream.WriteAnsiString(TextToAnsi(JobLog().GetText()));
  Stream.WriteAnsiString("");
  Stream.WriteCheckPoint();
}

// The settings are assigned only once the checkpoint has been read, so a damaged block leaves them
// alone. The edit log, the sample lists and the names may already be replaced when it returns
// false.
bool TAsmJob::ReadJobBlock(TVexilStream& Stream) {
  TRamLog& log = JobLog();
  const std::string& block = Stream.Bytes();
  Stream.SetPosition(0);
  if (!ShortStringIs(block, 0, kProjSignature)) {
    log.AddError(kMsgNotProject);
    return false;
  }
  if (!ShortStringIs(block, 17, kProjVersion)) {
    log.AddError(kMsgVersion);
    return false;
  }
  // Tested after the signature, so a short foreign file is reported as no project rather than a
  // corrupted one. It must precede the fixed-offset reads below.
  if (block.size() < kProjHeaderSize + kProjSettingsSize) {
    log.AddError(kMsgCorrupted);
    return false;
  }
  const std::int32_t entries = GetI32(block.data(), 34);
  const std::string rec = block.substr(kProjHeaderSize, kProjSettingsSize);
  Stream.SetPosition(kProjHeaderSize + kProjSettingsSize);

  try {
    // A zero or negative count reads no entries. The product below is taken in 64 bits because
    // three times a large 32-bit count would overflow: 1,000,000,000 entries need 3,000,000,000
    // bytes.
    if (entries > 0) {
      // Checked before the array grows: the count is whatever the file says.
      if (static_cast<std::uint64_t>(entries) * kEditEntrySize > Stream.Remaining())
        throw EReadError("edit log");
      EditMx.assign(static_cast<std::size_t>(entries), REdit{});
      for (REdit& e : EditMx) {
        char entry[kEditEntrySize];
        Stream.ReadBuffer(entry, sizeof entry);
        e.EditBase = entry[0];
        e.OrigBase = entry[1];
        e.Mismatch = static_cast<TMismStat>(static_cast<std::uint8_t>(entry[2]));
      }
    }
    SmplUnAssem = Stream.ReadStringList();
    SmplInvalid = Stream.ReadStringList();
    Stream.ReadString();
    Stream.ReadString();
    ContigPrefix = Stream.ReadStringU();
    ContigExt = Stream.ReadStringU();
    FReferenceName = Stream.ReadStringU();
    MetaData = Stream.ReadStringU();
    const std::string logText = Stream.ReadStringU();
    // Line by line, so that the log reads back the text that was saved.
    if (!logText.empty()) {
      std::size_t start = 0;
      for (;;) {
        // For "A\r\nB" the first pass finds the break at 1, logs "A" and restarts at 3; the second
        // finds none, logs "B" and stops. Text ending in a break logs a last empty line.
        const std::size_t end = logText.find("\r\n", start);
        log.AddMsg(
            logText.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
      }
    }
    Stream.ReadString();
    // The checkpoint must follow the last string directly, so a failure here means that the reads
    // above lost step with the file.
    if (!Stream.ReadCheckPoint()) throw EReadError("checkpoint");
  } catch (const EReadError&) {
    log.AddError(kMsgCorrupted);
    return false;
  }

  const char* r = rec.data();
  FSavedVexs = GetI32(r, sLines);
  InitialFiles = GetI32(r, sInitialFiles);
  TotalMismatches = GetI32(r, sTotalMismatches);
  FQVTreshold = GetI32(r, sQVTreshold);
  LowQuality = r[sLowQuality] != 0;
  IsBatchMode = r[sIsBatchMode] != 0;
  CopyFiles = r[sCopyFiles] != 0;
  AutoSaveContig = r[sAutoSaveContig] != 0;
  EngTrim = {GetI32(r, sEngTrim), GetI32(r, sEngTrim + 4), GetI32(r, sEngTrim + 8)};
  EngScor = {GetI32(r, sEngScor), GetI32(r, sEngScor + 4), GetI32(r, sEngScor + 8)};
  EngAsm = {GetI32(r, sEngAsm), GetI32(r, sEngAsm + 4), GetI32(r, sEngAsm + 8)};
  EditCounter = GetI32(r, sEditCounter);
  KeepVector = r[sKeepVector] != 0;
  ShowVectors = r[sShowVectors] != 0;
  TColor* colors[14] = {&RainbowTextClr, &BaseColorC,    &BaseColorG,    &BaseColorA,
                        &BaseColorT,     &BaseColorN,    &BaseColorGap,  &FontColor,
                        &ColorBkg,       &ColorVector,   &ColorESolvedB, &ColorEErrorB,
                        &ColorBookmarkT, &ColorBookmarkB};
  for (std::size_t k = 0; k < 14; ++k)
    *colors[k] = static_cast<TColor>(LoadLE32(r + sColors + 4 * k));
  FRulerOffset = GetI32(r, sRulerOffset);
  return true;
}

bool TAsmJob::Save() {
  return SaveToFile(ProjName);
}

// The whole file is built in memory, so each early false return comes before the target is
// touched.
bool TAsmJob::SaveToFile(const std::string& FileName) {
  // A project without its traces would not be the samples it names.
  for (std::int32_t i = 0; i < Count(); ++i)
    if (!GetLine(i)->TraceLevelsKept()) return false;
  TVexilStream m;
  WriteJobBlock(m);
  constexpr std::size_t kMaxPart =
      static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  // The limit is the signed 32-bit maximum because LoadFromFile reads the size as signed and
  // rejects negative ones.
  if (m.Size() > kMaxPart) return false;
  std::string file;
  AppendLE32(file, static_cast<std::uint32_t>(m.Size()));
  file += m.Bytes();
  for (std::int32_t i = 0; i < Count(); ++i) {
    // The stream is reused, so it must be emptied first: its size becomes the length prefix of
    // this sample alone.
    m.Clear();
    GetLine(i)->WriteToStream(m);
    if (m.Size() > kMaxPart) return false;
    AppendLE32(file, static_cast<std::uint32_t>(m.Size()));
    file += m.Bytes();
  }
  return ReplaceFileAtomically(FileName, file);
}

bool TAsmJob::LoadFromFile(const std::string& FileName) {
  // Reset and the new ProjName come before the file is read, so a failed load does not return to
  // the earlier job. Samples added before a damaged record also stay.
  Reset();
  TRamLog& log = JobLog();
  const std::string name = FileNameOnly(FileName);
  log.AddVerb("  Loading project: " + name + "\r\n\r\n");
  ProjName = FileName;

  TVexilStream file;
  file.LoadFromFile(FileName);
  const std::string& bytes = file.Bytes();
  auto corrupted = [&]() {
    log.AddError(kMsgCorrupted);
    log.AddError("  Cannot load project: " + name);
    return false;
  };
  // Every size is checked against the bytes that are left before anything is copied.
  auto nextPart = [&](TVexilStream& Part) {
    if (file.Remaining() < 4) return false;
    const std::int32_t size = file.ReadInteger();
    // The length field is already consumed here. With 10 bytes left and a stated size of 7, only 6
    // remain after it, so the part is refused.
    if (size < 0 || static_cast<std::size_t>(size) > file.Remaining()) return false;
    Part.SetBytes(bytes.substr(file.Position(), static_cast<std::size_t>(size)));
    file.SetPosition(file.Position() + static_cast<std::size_t>(size));
    return true;
  };

  TVexilStream m;
  if (!nextPart(m)) return corrupted();
  // ReadJobBlock has logged the reason itself, so only the closing message is added; corrupted()
  // would log a second reason.
  if (!ReadJobBlock(m)) {
    log.AddError("  Cannot load project: " + name);
    return false;
  }
  for (std::int32_t i = 0; i < FSavedVexs; ++i) {
    // Each record gets a stream of its own: the record reader starts at the stream's start.
    if (!nextPart(m)) return corrupted();
    auto vex = std::make_unique<TVexObjEx>();
    std::int32_t result;
    try {
      result = vex->ReadFromStream(m);
    } catch (const std::exception&) {
      result = kVexReadDamaged;
    }
    // The matrix adds offsets to base positions: an offset that could overflow them is damage.
    constexpr std::int32_t kMaxOffset = std::numeric_limits<std::int32_t>::max() / 2;
    // The limit is 1073741823, so an offset plus a position of that same size gives 2147483646,
    // which still fits.
    if (result == kVexReadOk && (vex->AsmOffset() > kMaxOffset || vex->AsmOffset() < -kMaxOffset))
      result = kVexReadDamaged;
    if (result != kVexReadOk) return false;
    // The detector is set before detection runs, and both precede the move, which leaves vex null.
    vex->Vectors.Detector = VectorDetector;
    vex->DetectVectors();
    AddLine(std::move(vex));
  }
  return true;
}

}  // namespace vexil
