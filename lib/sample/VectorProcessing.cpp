/*
 * Keeps a list of named recognition sequences, stores it as fixed-size binary records, and uses it
 * to mark or cut those sequences in samples. Entries live in FVectors; the active ones are copied
 * into two parallel lists, ListaValues and ListaNames, which detection and cleaning read. Loading
 * fills FVectors, rebuilds the two lists and then, if AutoExtrapolate is set, replaces values
 * holding ambiguity codes by their plain expansions. Adding an entry leaves the two lists as they
 * were, so RebuildActiveLists and then ApplyAutoExtrapolate must run before a search sees it. The
 * tag check for a read goes to FVectors directly and needs neither list.
 */
#include "VectorProcessing.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>

#include "Alignments.h"
#include "SmplVexAbstract.h"
#include "VexilAnsi.h"
#include "VexilDNA.h"
#include "VexilErrors.h"
#include "VexilTPU.h"

namespace vexil {

namespace {

// Record layout: the active flag is byte 0, the name starts at byte 1 with its length byte, and
// the value follows 256 bytes later at 257. Changing an offset makes existing files unreadable.
constexpr std::size_t kNameOffset = 1;
constexpr std::size_t kValueOffset = 257;
constexpr std::size_t kShortStringMax = 255;

// The first byte holds the length and the text has no terminating zero, so the length must be
// passed to the string explicitly.
std::string ShortStringText(const std::uint8_t (&s)[256]) {
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// Text beyond 255 bytes is cut, since the length has to fit in one byte: 300 bytes are stored as
// the first 255. The array is zeroed before the copy, so text must not point into s itself.
void SetShortString(std::uint8_t (&s)[256], std::string_view text) {
  const std::size_t n = std::min(text.size(), kShortStringMax);
  std::memset(s, 0, sizeof s);
  s[0] = std::uint8_t(n);
  std::memcpy(s + 1, text.data(), n);
}

// The letters an ambiguity code stands for, in the order they are tried; nullptr for a letter
// that is no code.
const char* Replacements(char c) {
  switch (c) {
    case 'M': return "AC";
    case 'R': return "AG";
    case 'W': return "AT";
    case 'S': return "CG";
    case 'Y': return "CT";
    case 'K': return "GT";
    case 'V': return "ACG";
    case 'H': return "ACT";
    case 'D': return "AGT";
    case 'B': return "CGT";
    case 'X':
    case 'N': return "GATC";
    default: return nullptr;
  }
}

// How many lines a value expands to, or kMaxVectorExpansions + 1 when more.
std::size_t ExpansionCount(const std::string& value) {
  std::size_t count = 1;
  for (char c : value) {
    const char* r = Replacements(c);
    if (r == nullptr) continue;
    // The count is at most the limit before each multiplication and grows at most fourfold, so
    // leaving as soon as the limit is passed also keeps it from overflowing. Two codes such as W
    // and N give 2 * 4 = 8.
    count *= std::strlen(r);
    if (count > kMaxVectorExpansions) return kMaxVectorExpansions + 1;
  }
  return count;
}

// Positions count from 0: with three entries 0 to 2 pass, and an empty list refuses every
// position.
void CheckPosition(std::int32_t position, std::size_t count) {
  if (position < 0 || std::size_t(position) >= count)
    throw EIndexError("List index out of bounds (" + std::to_string(position) + ")");
}

}  // namespace

void AppendVectorRecord(std::string& out, const TVector& vector) {
  const std::size_t at = out.size();
  // The new record is zero-filled first, so the bytes behind a short name or value are written as
  // zeros and not as leftovers of the entry.
  out.resize(at + kVectorRecordSize, '\0');
  char* p = out.data() + at;
  p[0] = vector.Active ? 1 : 0;
  const std::size_t nameLen = vector.Name[0];
  const std::size_t valueLen = vector.Value[0];
  std::memcpy(p + kNameOffset, vector.Name, 1 + nameLen);
  std::memcpy(p + kValueOffset, vector.Value, 1 + valueLen);
}

// The caller must supply a whole record; there is no length to check against. A length byte is at
// most 255, so each copy is at most 256 bytes and fits its array.
TVector LoadVectorRecord(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  TVector v;
  v.Active = b[0] != 0;
  std::memcpy(v.Name, b + kNameOffset, 1 + std::size_t(b[kNameOffset]));
  std::memcpy(v.Value, b + kValueOffset, 1 + std::size_t(b[kValueOffset]));
  return v;
}

// ---- TVectorDetector ----------------------------------------------------------------------

void TVectorDetector::FreeVectorEntries() {
  FVectors.clear();
}

void TVectorDetector::Clear() {
  FreeVectorEntries();
  ListaValues.clear();
  ListaNames.clear();
}

std::string TVectorDetector::GetValue(std::int32_t Position) const {
  CheckPosition(Position, FVectors.size());
  return ShortStringText(FVectors[std::size_t(Position)].Value);
}

// Names are held in ANSI and converted on the way out, whereas GetValue returns its bytes
// unchanged.
std::string TVectorDetector::GetName(std::int32_t Position) const {
  CheckPosition(Position, FVectors.size());
  return AnsiToText(ShortStringText(FVectors[std::size_t(Position)].Name));
}

bool TVectorDetector::ItemIsActive(std::int32_t Position) const {
  CheckPosition(Position, FVectors.size());
  return FVectors[std::size_t(Position)].Active;
}

void TVectorDetector::Add(const TVector& Vector) {
  TVector v;
  SetShortString(v.Value, ShortStringText(Vector.Value));
  SetShortString(v.Name, ShortStringText(Vector.Name));
  v.Active = Vector.Active;
  FVectors.push_back(v);
}

void TVectorDetector::Add(const std::string& Name, const std::string& Value, bool Active) {
  TVector v;
  SetShortString(v.Value, Value);
  // Conversion comes before the cut, so the 255 limit applies to the ANSI bytes and not to the
  // text passed in.
  SetShortString(v.Name, TextToAnsi(Name));
  v.Active = Active;
  FVectors.push_back(v);
}

// Records are added behind the entries already present; call Clear first to replace the list. If
// an exception is thrown, the records read so far stay in FVectors while the two active lists are
// not rebuilt.
void TVectorDetector::LoadFromStream(std::istream& Stream) {
  char record[kVectorRecordSize];
  for (;;) {
    Stream.read(record, std::streamsize(kVectorRecordSize));
    const std::streamsize got = Stream.gcount();
    if (got == std::streamsize(kVectorRecordSize)) {
      Add(LoadVectorRecord(record));
      continue;
    }
    // Zero bytes mean the stream ended exactly between two records, which is the normal end; an
    // empty stream is thus an empty list. Anything between zero and a full record is a truncated
    // file.
    if (got != 0) throw EReadError("Read beyond end of file");
    if (Stream.bad()) throw EReadError("The vector list could not be read");
    break;
  }
  RebuildActiveLists();
  ApplyAutoExtrapolate();
}

void TVectorDetector::LoadFromFile(const std::string& FileName) {
  // A folder opens like a file on Linux and then reads as empty; it is no vector list.
  std::error_code ec;
  std::ifstream in;
  if (!std::filesystem::is_directory(FileName, ec)) in.open(FileName, std::ios::binary);
  if (!in.is_open()) throw EFileOpenError("Cannot open file \"" + FileName + "\"");
  LoadFromStream(in);
}

void TVectorDetector::SaveToFile(const std::string& FileName) const {
  std::string data;
  data.reserve(FVectors.size() * kVectorRecordSize);
  for (const TVector& v : FVectors) AppendVectorRecord(data, v);
  if (!SaveStringToFile(FileName, data, true))
    throw EWriteError("Cannot write file \"" + FileName + "\"");
}

// An existing file is left alone and nothing is added. Otherwise the samples join the entries in
// memory and the whole list is saved, including what was there before.
void TVectorDetector::BuildSampleVectors(const std::string& FileName) {
  std::ifstream probe(FileName, std::ios::binary);
  if (probe) return;
  Add("Degenerated recognition seq", "TCAGAATTACW", false);
  Add("Sample recognition seq", "AGACGAAGTAA", true);
  Add("Sample recognition seq (reverse)", "CAGCGATGACGTGGGCAGAGA", true);
  SaveToFile(FileName);
}

void TVectorDetector::RebuildActiveLists() {
  ListaNames.clear();
  ListaValues.clear();
  for (const TVector& v : FVectors) {
    if (!v.Active) continue;
    ListaValues.push_back(ShortStringText(v.Value));
    ListaNames.push_back(AnsiToText(ShortStringText(v.Name)));
  }
}

void TVectorDetector::ApplyAutoExtrapolate() {
  if (AutoExtrapolate) ExpandAmbiguityCodes(ListaValues, ListaNames);
}

// Marks every occurrence of Value in the sample's cells, but keeps at most one record per half, so
// a later hit in the same half replaces the earlier one.
bool TVectorDetector::FindAndMarkVector(TVexAbstract& Vex, const std::string& Value,
                                        const std::string& Name) {
  // An empty value would be found everywhere and nowhere; it marks nothing.
  if (Value.empty()) return false;
  bool found = false;
  std::int32_t p = 0;
  for (;;) {
    // Positions count from 1. Restarting one base after the last hit also finds overlapping
    // occurrences.
    p = Vex.Search(Value, p + 1);
    if (p <= 0) break;
    found = true;
    RDetectedVector rec;
    rec.Starts = p;
    // Ends is inclusive: 11 bases found at 5 cover 5 to 15.
    rec.Ends = p + std::int32_t(Value.size()) - 1;
    rec.Name = Name;
    rec.Value = Value;
    // The start alone decides the side: in a sample of 100 bases a hit at 49 is Left and one at 50
    // is Right.
    if (p < Vex.NrOfBases() / 2)
      Vex.Vectors.Left = rec;
    else
      Vex.Vectors.Right = rec;
    for (std::int32_t i = rec.Starts; i <= rec.Ends; ++i) Vex.setVector(i, true);
  }
  return found;
}

// Each value is tried as it stands and then as its reverse complement, in list order. A successful
// search counts once however many places it marked, and the second success ends the work, so
// earlier entries take precedence.
void TVectorDetector::DetectVectors(TVexAbstract& Vex) {
  Vex.VectorsClear();
  int hits = 0;
  for (std::size_t i = 0; i < ListaValues.size(); ++i) {
    const std::string& value = ListaValues[i];
    const std::string name = i < ListaNames.size() ? ListaNames[i] : std::string();
    if (FindAndMarkVector(Vex, value, name) && ++hits == 2) return;
    if (FindAndMarkVector(Vex, ReverseComplement(value), name) && ++hits == 2) return;
  }
}

// Each value is applied to what the earlier ones left of the sequence, so list order can change
// the result. CleanedVectors receives the names of those that cut something, separated by commas.
std::string TVectorDetector::CleanVectors(const std::string& Bases, bool Keep,
                                          std::string& CleanedVectors) const {
  std::string result = Bases;
  CleanedVectors.clear();
  for (std::size_t i = 0; i < ListaValues.size(); ++i) {
    const bool hit =
        Keep ? CutKeepVector(result, ListaValues[i]) : CutDropVector(result, ListaValues[i]);
    if (!hit) continue;
    if (!CleanedVectors.empty()) CleanedVectors += ", ";
    if (i < ListaNames.size()) CleanedVectors += ListaNames[i];
  }
  return result;
}

// Returns the length of the first active entry that matches at ClipLeft, or 0 when none does.
// Values are compared as stored, without the expansion of ambiguity codes.
std::int32_t TVectorDetector::SequenceDetectMID(const std::string& Sequence,
                                                std::int32_t ClipLeft) const {
  for (const TVector& v : FVectors) {
    if (!v.Active) continue;
    const std::string value = ShortStringText(v.Value);
    if (MIDMatchesAt(Sequence, value, ClipLeft)) return std::int32_t(value.size());
  }
  return 0;
}

// ---- Routines -----------------------------------------------------------------------------

void ExpandAmbiguityCodes(std::vector<std::string>& Values, std::vector<std::string>& Names) {
  if (Names.size() < Values.size()) Names.resize(Values.size());
  // Every combination of a value is produced, so a value with many codes would grow the list
  // beyond any use (10 N give a million lines); such an entry is dropped before it expands.
  for (std::size_t i = 0; i < Values.size(); ++i) {
    const std::size_t count = ExpansionCount(Values[i]);
    if (count <= kMaxVectorExpansions) continue;
    ShowWarningBox("The recognition sequence \"" + Names[i] + "\" expands to more than " +
                   std::to_string(kMaxVectorExpansions) +
                   " sequences because of its ambiguity codes; it is not searched.");
    Values[i].clear();
  }

  // The size is read again on each pass because expansions are appended and must get their own
  // turn. Only the first code of a line is resolved per pass: AWR becomes AAR and ATR, which later
  // become AAA, AAG, ATA and ATG.
  for (std::size_t i = 0; i < Values.size(); ++i) {
    for (char& c : Values[i])
      if (c == 'U') c = 'T';
    // A copy is needed, since appending to Values may move its strings in memory.
    const std::string line = Values[i];
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
      const char* r = Replacements(line[pos]);
      if (r == nullptr) continue;
      const std::string name = Names[i];
      for (; *r != '\0'; ++r) {
        std::string expanded = line;
        expanded[pos] = *r;
        Values.push_back(std::move(expanded));
        Names.push_back(name);
      }
      Values[i].clear();
      break;
    }
  }

  // Remove the emptied lines from both lists, keeping the order of the others.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < Values.size(); ++i) {
    if (Values[i].empty()) continue;
    // The test avoids moving a string onto itself, which could lose its content.
    if (kept != i) {
      Values[kept] = std::move(Values[i]);
      Names[kept] = std::move(Names[i]);
    }
    ++kept;
  }
  Values.resize(kept);
  Names.resize(kept);
}

// The value as given takes precedence; its reverse complement is tried only when that is absent,
// so one call cuts at most once. S is unchanged when the result is false.
bool CutKeepVector(std::string& S, const std::string& Value) {
  if (Value.empty()) return false;
  if (S.find(Value) != std::string::npos) {
    S = TextFrom(S, Value);
    return true;
  }
  const std::string rc = ReverseComplement(Value);
  if (S.find(rc) != std::string::npos) {
    S = TextThrough(S, rc);
    return true;
  }
  return false;
}

bool CutDropVector(std::string& S, const std::string& Value) {
  if (Value.empty()) return false;
  if (S.find(Value) != std::string::npos) {
    S = TextAfter(S, Value);
    return true;
  }
  const std::string rc = ReverseComplement(Value);
  if (S.find(rc) != std::string::npos) {
    S = TextBefore(S, rc);
    return true;
  }
  return false;
}

bool MIDMatchesAt(const std::string& Sequence, const std::string& Value, std::int32_t ClipLeft) {
  // ClipLeft counts from 1, and anything lower is treated as 1; 5 skips four bases. Near the end
  // the piece is shorter than the tag, and past the end it is empty.
  const std::size_t from = ClipLeft < 1 ? 0 : std::size_t(ClipLeft) - 1;
  const std::string piece =
      from < Sequence.size() ? Sequence.substr(from, Value.size()) : std::string();
  REngScor scores;
  DefaultEngScor(scores);
  const REngAsm params{10, 80, 0};
  try {
    return SequencesOverlap(Value, piece, scores, params);
  } catch (const EAlignmentMemoryError&) {
    // A tag and a piece of its own length need a few kilobytes; only a memory limit set for
    // a test refuses them, and then the tag is not found.
    return false;
  }
}

}  // namespace vexil
