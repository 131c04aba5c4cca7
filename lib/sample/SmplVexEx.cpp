/*
 * Turns a whole sample into one binary record and back, saves and loads that record as a file, and
 * draws the quality graph. RecordBytes builds the record in memory, and both stream and file
 * writing send out those bytes. ReadFromStream goes the other way with the same offset tables: it
 * checks and decodes into locals, then commits them to the object. LoadFromFile wraps it and folds
 * damage and exceptions into one result with a log line. A change to the layout has to reach the
 * offsets, the writer and the reader together.
 */
#include "SmplVexEx.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <string_view>
#include <vector>

#include "ByteOrder.h"
#include "VexilAnsi.h"
#include "VexilErrors.h"
#include "VexilGccBugs.h"
#include "VexilTPU.h"

namespace vexil {

namespace {

// Both are stored as a length byte and 16 characters.
constexpr std::string_view kSignature =
    "\x10"
    "DNA Sorlo VexEx ";
// The length byte is a literal of its own because a hex escape takes in all hex digits that follow
// it: written in one piece, the 3 here, or the D of the signature, would become part of the
// escape.
constexpr std::string_view kVersion =
    "\x10"
    "3.00.21         ";
static_assert(kSignature.size() == 17 && kVersion.size() == 17);

// Header layout.
constexpr std::size_t hSignature = 0, hVersion = 17, hStateSize = 34, hTraceBytes = 38,
                      hCellBytes = 42, hReserved = 46;
// 46 + 1024 = 1070, so the reserved block fills the header to its end.
static_assert(hReserved + 1024 == kVexRecordHeaderSize);

// State record layout (packed).
constexpr std::size_t sParentObject = 0, sOrigLength = 34, sReversed = 38, sIsReference = 39,
                      sIsPart = 40, sBasesNr = 41, sEngTrim1 = 45, sEngTrim2 = 57,
                      sNrOfSamples = 69, sQVExist = 73, sGoodQVStart = 74, sGoodQVEnd = 78,
                      sContigClass = 82, sAssembled = 83, sVeciniDepleated = 84, sAsmOffset = 85,
                      sIsContig = 89, sDateAdd = 90, sDateModify = 98, sDisabled = 107,
                      sChecked = 109, sVectorsShow = 114, sVectorsColor = 115, sVectorsKeep = 119,
                      sShowLowQvBases = 120, sRainbowBkg = 121, sShowMismatches = 122,
                      sRainbowTextClr = 123, sBaseColorC = 127, sBaseColorG = 131,
                      sBaseColorA = 135, sBaseColorT = 139, sBaseColorN = 143, sBaseColorGap = 147,
                      sColorEErrorB = 151, sColorESolvedB = 155, sColorSelectedB = 159,
                      sColorBookmarkB = 163, sColorBookmarkT = 167, sColorBkg = 171,
                      sFontColor = 175, sTagStrings = 210;
// 210 + 3 * 256 = 978. Bytes that no offset covers, such as 1 to 33 or 106, keep the zero
// RecordBytes fills the buffer with, and the reader ignores them.
static_assert(sTagStrings + 3 * 256 == kVexDiskSize);

constexpr const char* kInvalidFileMsg =
    "Invalid file. Please send the file to us and we will try to recover the information in it.";

// Writes exactly 0 or 1, while GetBool accepts any non-zero byte as true.
void PutBool(char* p, bool v) {
  *p = v ? '\1' : '\0';
}
void PutI32(char* p, std::int32_t v) {
  StoreLE32(p, static_cast<std::uint32_t>(v));
}
void PutU32(char* p, std::uint32_t v) {
  StoreLE32(p, v);
}
void PutDouble(char* p, double v) {
  std::string s;
  AppendLEDouble(s, v);
  std::copy(s.begin(), s.end(), p);
}
// Copies as many bytes as AppendEngTrim produces. They must fit the 12 bytes between sEngTrim1 and
// sEngTrim2, or the next field is overwritten.
void PutEngTrim(char* p, const REngTrim& v) {
  std::string s;
  AppendEngTrim(s, v);
  std::copy(s.begin(), s.end(), p);
}

bool GetBool(const char* p) {
  return *p != '\0';
}
std::int32_t GetI32(const char* p) {
  return static_cast<std::int32_t>(LoadLE32(p));
}
std::uint32_t GetU32(const char* p) {
  return LoadLE32(p);
}

// The length is taken after the conversion, so it counts the bytes that follow it and not those of
// the original text.
void AppendAnsiString(std::string& out, std::string_view text) {
  const std::string ansi = TextToAnsi(text);
  AppendLE32(out, static_cast<std::uint32_t>(ansi.size()));
  out += ansi;
}

// A length-prefixed 8-bit string, widened; a negative length is a damaged record.
bool ReadAnsiString(TVexilStream& s, std::string& value) {
  const std::int32_t n = s.ReadInteger();
  if (n < 0) return false;
  value = AnsiToText(s.ReadString(n));
  return true;
}

// Both ends are allowed, with 0 meaning no link. For a count of 500, 900 becomes 500 and -3
// becomes 0.
std::int32_t ClampIndex(std::int32_t value, std::int32_t count) {
  return std::clamp(value, 0, count);
}

}  // namespace

TDateTime NowAsDateTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // The zone offset is added to the UTC seconds to give local time. 25569 is the number of days
  // from 1899-12-30 to 1970-01-01, so local noon on that second date gives 43200 / 86400 + 25569 =
  // 25569.5.
  const double seconds = static_cast<double>(ts.tv_sec) + static_cast<double>(local.tm_gmtoff) +
                         static_cast<double>(ts.tv_nsec) / 1e9;
  return seconds / 86400.0 + 25569.0;
}

TVexObjEx::TVexObjEx() {
  FieldReset();
}

void TVexObjEx::Clear() {
  TVexObj::Clear();
  FieldReset();
}

void TVexObjEx::FieldReset() {
  FileName.clear();
  CommentEx.clear();
  Checked = false;
  Disabled = false;
  DateAdd = NowAsDateTime();
  // Copied rather than read from the clock again, so a fresh sample has two equal dates.
  DateModify = DateAdd;
  QVGraph.Reset(1, 1, clWhite);
}

void TVexObjEx::ClearSampleForReasembly() {
  SetAsmOffset(0);
  VeciniDepleated = false;
  VeciniList.clear();
  ContigClass = '?';
  Assembled = false;
  RemoveAllGaps();
}

// ---- The binary sample record -----------------------------------------------------------

std::string TVexObjEx::RecordBytes() {
  if (Comment().empty()) SetComment(">");
  VEXIL_GCC_BUG_105329_BEGIN
  if (CommentEx.empty()) CommentEx = ">";
  VEXIL_GCC_BUG_105329_END

  // The arrays follow the counts, so a record always agrees with itself.
  const std::int32_t nBases = NrOfBases();
  const std::int32_t nSamples = NrOfSamples();
  // Element 0 is stored too, hence the extra record: 700 bases give 701 cells. Without an array
  // and without bases nothing is written. ReadFromStream accepts just these two forms, so the rule
  // must stay the same on both sides.
  const std::size_t cells = (CellsMX.empty() && nBases == 0) ? 0 : std::size_t(nBases) + 1;
  const std::size_t traces = (Chroma.empty() && nSamples == 0) ? 0 : std::size_t(nSamples) + 1;

  // The fixed part is allocated and zeroed at once, so the fields below can be stored at their
  // offsets in any order.
  std::string out(kVexRecordHeaderSize + kVexDiskSize, '\0');
  char* h = out.data();
  std::copy(kSignature.begin(), kSignature.end(), h + hSignature);
  std::copy(kVersion.begin(), kVersion.end(), h + hVersion);
  PutI32(h + hStateSize, static_cast<std::int32_t>(kVexDiskSize));
  PutI32(h + hTraceBytes, static_cast<std::int32_t>(traces * kSampleRecordSize));
  PutI32(h + hCellBytes, static_cast<std::int32_t>(cells * kCellRecordSize));

  char* s = h + kVexRecordHeaderSize;
  s[sParentObject] = static_cast<char>(ParentObject());
  PutI32(s + sOrigLength, OrigLength);
  PutBool(s + sReversed, Reversed());
  PutBool(s + sIsReference, IsReference);
  PutBool(s + sIsPart, IsPart);
  PutU32(s + sBasesNr, static_cast<std::uint32_t>(nBases));
  PutEngTrim(s + sEngTrim1, EngTrim1);
  PutEngTrim(s + sEngTrim2, EngTrim2);
  PutU32(s + sNrOfSamples, static_cast<std::uint32_t>(nSamples));
  PutBool(s + sQVExist, QVExist());
  PutI32(s + sGoodQVStart, GoodQVStart());
  PutI32(s + sGoodQVEnd, LastGoodBase());
  s[sContigClass] = ContigClass;
  PutBool(s + sAssembled, Assembled);
  PutBool(s + sVeciniDepleated, VeciniDepleated);
  PutI32(s + sAsmOffset, AsmOffset());
  PutBool(s + sIsContig, IsContig);
  PutDouble(s + sDateAdd, DateAdd);
  PutDouble(s + sDateModify, DateModify);
  PutBool(s + sDisabled, Disabled);
  PutBool(s + sChecked, Checked);
  PutBool(s + sVectorsShow, Vectors.Show);
  PutU32(s + sVectorsColor, Vectors.Color);
  PutBool(s + sVectorsKeep, Vectors.Keep);
  PutBool(s + sShowLowQvBases, ShowLowQvBases);
  PutBool(s + sRainbowBkg, RainbowBkg());
  PutBool(s + sShowMismatches, ShowMismatches);
  PutU32(s + sRainbowTextClr, RainbowTextClr());
  PutU32(s + sBaseColorC, BaseColorC);
  PutU32(s + sBaseColorG, BaseColorG);
  PutU32(s + sBaseColorA, BaseColorA);
  PutU32(s + sBaseColorT, BaseColorT);
  PutU32(s + sBaseColorN, BaseColorN);
  PutU32(s + sBaseColorGap, BaseColorGap);
  PutU32(s + sColorEErrorB, ColorEErrorB);
  PutU32(s + sColorESolvedB, ColorESolvedB);
  PutU32(s + sColorSelectedB, ColorSelectedB);
  PutU32(s + sColorBookmarkB, ColorBookmarkB);
  PutU32(s + sColorBookmarkT, ColorBookmarkT());
  PutU32(s + sColorBkg, ColorBkg);
  PutU32(s + sFontColor, FontColor);

  // Appending may move the buffer, so h and s must not be used from here on. The eight strings
  // follow in the order in which ReadFromStream takes them; it reads the fourth and the last two
  // as well but drops their values.
  AppendAnsiString(out, ParentFileName);
  AppendAnsiString(out, Comment());
  AppendAnsiString(out, CommentEx);
  AppendAnsiString(out, "");
  AppendAnsiString(out, MetaData);
  AppendAnsiString(out, Log.GetData());
  AppendAnsiString(out, "Tag");
  AppendAnsiString(out, "Tag");

  out.reserve(out.size() + cells * kCellRecordSize + traces * kSampleRecordSize);
  // When the array is shorter than the count, default records fill the rest, so the bytes written
  // match the size already put in the header.
  for (std::size_t i = 0; i < cells; ++i)
    AppendCell(out, i < CellsMX.size() ? CellsMX.Get(i) : RCell{});
  for (std::size_t i = 0; i < traces; ++i)
    AppendSample(out, i < Chroma.size() ? Chroma.Get(i) : RSample{});
  return out;
}

void TVexObjEx::WriteToStream(TVexilStream& aStream) {
  // The record is complete before the stream is touched, so an exception while building it writes
  // nothing.
  const std::string bytes = RecordBytes();
  aStream.Write(bytes.data(), bytes.size());
}

std::int32_t TVexObjEx::ReadFromStream(TVexilStream& aStream) {
  if (aStream.Size() < kVexRecordHeaderSize) return kVexReadTooShort;
  // The pointers h, s and a all lead into these bytes, so the stream's contents must not change
  // until the commit is over.
  const std::string& data = aStream.Bytes();
  const char* h = data.data();
  // The length check above keeps the signature, version and size reads within the data.
  if (std::string_view(h + hSignature, kSignature.size()) != kSignature)
    return kVexReadBadSignature;
  if (std::string_view(h + hVersion, kVersion.size()) != kVersion) return kVexReadBadVersion;

  // Every size is checked against the counts and against the bytes that are there before
  // anything is allocated; nothing in the object changes until the whole record is read.
  const std::int64_t stateSize = GetI32(h + hStateSize);
  const std::int64_t traceBytes = GetI32(h + hTraceBytes);
  const std::int64_t cellBytes = GetI32(h + hCellBytes);
  if (stateSize != std::int64_t(kVexDiskSize)) return kVexReadDamaged;
  // The state record must be present in full before any of its fields is read through s.
  if (data.size() < kVexRecordHeaderSize + kVexDiskSize) return kVexReadDamaged;
  const char* s = h + kVexRecordHeaderSize;

  const std::uint32_t basesNr = GetU32(s + sBasesNr);
  const std::uint32_t samplesNr = GetU32(s + sNrOfSamples);
  // One below the largest 32-bit value, so that a count plus its element 0 still fits. The sizes
  // are worked out in 64 bits, where the multiplication cannot overflow.
  constexpr std::uint32_t kMaxCount = std::numeric_limits<std::int32_t>::max() - 1;
  if (basesNr > kMaxCount || samplesNr > kMaxCount) return kVexReadDamaged;
  const std::int64_t wantCells = (std::int64_t(basesNr) + 1) * std::int64_t(kCellRecordSize);
  const std::int64_t wantTraces = (std::int64_t(samplesNr) + 1) * std::int64_t(kSampleRecordSize);
  // An array is either absent, with 0 bytes and a count of 0, or holds exactly count + 1 records.
  // A negative size matches neither form and is refused here.
  if (cellBytes != 0 && cellBytes != wantCells) return kVexReadDamaged;
  if (cellBytes == 0 && basesNr != 0) return kVexReadDamaged;
  if (traceBytes != 0 && traceBytes != wantTraces) return kVexReadDamaged;
  if (traceBytes == 0 && samplesNr != 0) return kVexReadDamaged;

  aStream.SetPosition(kVexRecordHeaderSize + kVexDiskSize);
  std::string parentFileName, comment, commentEx, reserved, metaData, logText, tag1, tag2;
  for (std::string* str :
       {&parentFileName, &comment, &commentEx, &reserved, &metaData, &logText, &tag1, &tag2})
    if (!ReadAnsiString(aStream, *str)) return kVexReadDamaged;

  // Both sizes are known to be non-negative by now, so the casts are harmless. Testing the sum
  // first keeps a short file from causing a huge allocation.
  if (std::uint64_t(cellBytes) + std::uint64_t(traceBytes) > aStream.Remaining())
    return kVexReadDamaged;
  const std::int32_t nBases = static_cast<std::int32_t>(basesNr);
  const std::int32_t nSamples = static_cast<std::int32_t>(samplesNr);
  const char* a = data.data() + aStream.Position();
  TCellArray cells;
  cells.resize(static_cast<std::size_t>(cellBytes) / kCellRecordSize);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    RCell cell = LoadCell(a + i * kCellRecordSize);
    // Later code indexes the trace array with these.
    cell.Ptr2Smpl = ClampIndex(cell.Ptr2Smpl, nSamples);
    // Qualities run from 0 to 100 here; a stored 255 becomes 100.
    cell.QV = std::min<std::uint8_t>(cell.QV, 100);
    cells.Set(i, cell);
  }
  a += cellBytes;
  TTraceArray traces;
  traces.resize(static_cast<std::size_t>(traceBytes) / kSampleRecordSize);
  for (std::size_t i = 0; i < traces.size(); ++i) {
    RSample smp = LoadSample(a + i * kSampleRecordSize);
    // The link back to the bases gets the same treatment: 705 in a record of 700 bases becomes
    // 700.
    smp.Ptr2Base = ClampIndex(smp.Ptr2Base, nBases);
    traces.Set(i, smp);
  }
  aStream.SetPosition(aStream.Position() + static_cast<std::size_t>(cellBytes + traceBytes));

  // ---- commit ----
  ParentFileName = std::move(parentFileName);
  SetComment(comment);
  CommentEx = std::move(commentEx);
  MetaData = std::move(metaData);
  Log.AssignData(logText);

  CellsMX = std::move(cells);
  FNrOfBases = nBases;
  Chroma = std::move(traces);
  FSamples = Chroma.empty() ? 0 : nSamples;

  OrigLength = GetI32(s + sOrigLength);
  const auto parent = static_cast<std::uint8_t>(s[sParentObject]);
  // The byte was read as unsigned, so a large one cannot turn negative. Values above bfNone are
  // replaced by bfNone before they reach the enum.
  SetParentObject(parent <= bfNone ? static_cast<TBioFileType>(parent) : bfNone);
  SetReversed(GetBool(s + sReversed));
  IsReference = GetBool(s + sIsReference);
  IsPart = GetBool(s + sIsPart);
  Vectors.Show = GetBool(s + sVectorsShow);
  Vectors.Color = GetU32(s + sVectorsColor);
  Vectors.Keep = GetBool(s + sVectorsKeep);
  // The detector is not part of the record, so a pointer belonging to the earlier contents is
  // dropped.
  Vectors.Detector = nullptr;
  EngTrim1 = LoadEngTrim(s + sEngTrim1);
  EngTrim2 = LoadEngTrim(s + sEngTrim2);
  FQVExist = GetBool(s + sQVExist);
  SetGoodQVStart(GetI32(s + sGoodQVStart));
  SetLastGoodBase(GetI32(s + sGoodQVEnd));
  // The cells were moved in whole, past the per-cell setters, so the bases are flagged as stale by
  // hand before the rebuild.
  DirtyBases = true;
  RebuildBases();
  Checked = GetBool(s + sChecked);
  Disabled = GetBool(s + sDisabled);
  ContigClass = s[sContigClass];
  Assembled = GetBool(s + sAssembled);
  SetAsmOffset(GetI32(s + sAsmOffset));
  IsContig = GetBool(s + sIsContig);
  VeciniDepleated = GetBool(s + sVeciniDepleated);
  DateAdd = LoadLEDouble(s + sDateAdd);
  DateModify = LoadLEDouble(s + sDateModify);
  ShowLowQvBases = GetBool(s + sShowLowQvBases);
  SetRainbowBkg(GetBool(s + sRainbowBkg));
  ShowMismatches = GetBool(s + sShowMismatches);
  SetRainbowTextClr(GetU32(s + sRainbowTextClr));
  BaseColorC = GetU32(s + sBaseColorC);
  BaseColorG = GetU32(s + sBaseColorG);
  BaseColorA = GetU32(s + sBaseColorA);
  BaseColorT = GetU32(s + sBaseColorT);
  BaseColorN = GetU32(s + sBaseColorN);
  BaseColorGap = GetU32(s + sBaseColorGap);
  ColorEErrorB = GetU32(s + sColorEErrorB);
  ColorESolvedB = GetU32(s + sColorESolvedB);
  ColorSelectedB = GetU32(s + sColorSelectedB);
  ColorBookmarkB = GetU32(s + sColorBookmarkB);
  SetColorBookmarkT(GetU32(s + sColorBookmarkT));
  ColorBkg = GetU32(s + sColorBkg);
  FontColor = GetU32(s + sFontColor);
  // FileName and QVGraph are not in the record and keep what they held; the graph needs a new
  // BuildQVGraph to show these qualities.
  return kVexReadOk;
}

// ---- Files ----------------------------------------------------------------------------

bool TVexObjEx::SaveToFile(const std::string& aFileName) {
  // The FileName member is not changed by saving.
  return ReplaceFileAtomically(aFileName, RecordBytes());
}

std::string TVexObjEx::SaveBeside(const std::string& Wanted) {
  if (Wanted.empty()) return {};
  const std::string target = FreeFileName(Wanted);
  return SaveToFile(target) ? target : std::string();
}

std::string TVexObjEx::Save() {
  // Uses the file the sample came from, not FileName, the record it was loaded from. An empty
  // parent name saves nothing.
  return SaveBeside(ParentFileName);
}

std::string TVexObjEx::SaveToFolder(const std::string& DestFolder) {
  return SaveBeside(WithTrailingDelimiter(DestFolder) + ShortName());
}

std::int32_t TVexObjEx::LoadFromFile(const std::string& aFileName) {
  std::int32_t result = -1;
  FileName = aFileName;
  try {
    TVexilStream stream;
    stream.LoadFromFile(aFileName);
    stream.SetPosition(0);
    result = ReadFromStream(stream);
  } catch (const std::exception&) {
    result = kVexReadDamaged;
  }
  // A record cut or damaged anywhere, in its strings or in its arrays, has one outcome.
  if (result == kVexReadDamaged) {
    result = -1;
    Log.AddError(kInvalidFileMsg);
  }
  return result;
}

// ---- Quality graph --------------------------------------------------------------------

void TVexObjEx::BuildQVGraph(std::int32_t ChromaWidth, std::int32_t ChromaHeight) {
  // TColor keeps red in its lowest byte, so these are light blue, light green and dark blue.
  constexpr TColor kClrBackground = 0xFFD0D0, kClrTrimmed = 0xD0FFCF, kClrQV = 0x800000;
  const std::int32_t w = std::max(ChromaWidth, 0);
  const std::int32_t h = std::max(ChromaHeight, 0);
  QVGraph.Reset(w, h, kClrBackground);
  const std::int32_t n = NrOfBases();
  if (n <= 0 || w <= 0 || h <= 0) return;  // nothing to scale by

  // Bases per pixel column and quality units per pixel row. With 700 bases on 350 x 50 pixels both
  // are 2, so base 20 falls in column 10 and a quality of 40 is drawn at 50 - 40 / 2 = 30.
  const double step = double(n) / w;
  const double scale = 100.0 / h;
  auto roundX = [](double v) {
    // Limited before the cast, because converting a double outside the integer range is undefined.
    return static_cast<std::int32_t>(std::clamp(std::nearbyint(v), -1e9, 1e9));
  };
  const std::int32_t start = GoodQVStart();
  const std::int32_t last = LastGoodBase();
  QVGraph.FillRect(0, 0, roundX(start / step), h, kClrTrimmed);
  QVGraph.FillRect(roundX(last / step), 0, w, h, kClrTrimmed);

  // The curve starts in the bottom left corner.
  std::int32_t px = 0, py = h;
  for (std::int32_t x = 0;; ++x) {
    // Multiplied afresh for each column, so rounding errors do not add up. Near the end p may
    // round up to n, which is still a valid base because bases are numbered from 1.
    const double p = x * step;
    if (!(p < n)) break;
    const std::int32_t q = getBaseQV(roundX(p));  // base 0 reads as QV 0
    const std::int32_t y = roundX(h - q / scale);
    QVGraph.Line(px, py, x, y, kClrQV);
    px = x;
    py = y;
  }
}

}  // namespace vexil
