#pragma once
// Recognition of known short sequences (vector ends, primers, MID tags) in a sample's bases:
// a list of named recognition sequences kept as the vector list file, marking of the
// occurrences in a sample, cutting them out of a base string and testing a read start against
// MID tags.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vexil {

class TVexAbstract;

// One entry of the vector list file: 513 bytes, packed. Name and Value are ShortString[255]:
// a length byte, then the text (Windows-1252 for the name, base letters for the value); bytes
// after the text carry nothing.
struct TVector {
  bool Active = false;           // @0   0 = inactive, any other byte = active
  std::uint8_t Name[256] = {};   // @1
  std::uint8_t Value[256] = {};  // @257
};
static_assert(sizeof(TVector) == 513);
inline constexpr std::size_t kVectorRecordSize = 513;

// Field by field: Active as 1 or 0, each string as its length byte and text, every byte after
// the text 0. The load reads exactly 513 bytes at p and keeps only what is significant.
void AppendVectorRecord(std::string& out, const TVector& vector);
TVector LoadVectorRecord(const void* p);

// An ambiguity code is expanded into every combination of letters; an entry that would give
// more searched sequences than this is not searched (a warning says so).
inline constexpr std::size_t kMaxVectorExpansions = 4096;

class TVectorDetector {
 public:
  TVectorDetector() = default;
  virtual ~TVectorDetector() = default;

  void Clear();  // every entry and both searched lists
  std::int32_t Count() const { return std::int32_t(FVectors.size()); }
  // Entry Position (0-based); a position outside 0..Count-1 throws EIndexError.
  std::string GetValue(std::int32_t Position) const;  // 8-bit base letters
  std::string GetName(std::int32_t Position) const;   // UTF-8 text
  bool ItemIsActive(std::int32_t Position) const;

  void Add(const TVector& Vector);
  // Value and the Windows-1252 form of Name are cut at 255 bytes.
  void Add(const std::string& Name, const std::string& Value, bool Active);

  // Appends every record of the file, then rebuilds the searched lists (expanded when
  // AutoExtrapolate). A file that cannot be opened throws EFileOpenError; a file whose size is
  // not a multiple of 513 throws EReadError after appending its whole records, and the
  // searched lists are then not rebuilt.
  void LoadFromFile(const std::string& FileName);
  // The same on an open stream (the whole rest of it).
  void LoadFromStream(std::istream& Stream);
  // Creates or replaces the file with every entry, active or not, in order. Throws EWriteError
  // when the file cannot be written.
  void SaveToFile(const std::string& FileName) const;
  // When FileName does not exist: the three sample entries, saved there.
  void BuildSampleVectors(const std::string& FileName);

  // Marks the searched sequences and their reverse complements found in Vex (its Vector
  // flags and Vectors.Left/Right); stops after the second hit.
  void DetectVectors(TVexAbstract& Vex);
  // Bases with every recognised vector cut away (Keep: the vector itself stays);
  // CleanedVectors gets the names of the entries found, joined with ", ".
  std::string CleanVectors(const std::string& Bases, bool Keep, std::string& CleanedVectors) const;
  // Length of the first active entry whose value matches Sequence at ClipLeft; 0 when none.
  std::int32_t SequenceDetectMID(const std::string& Sequence, std::int32_t ClipLeft) const;

  bool AutoExtrapolate = true;
  // The recognition sequences actually searched, and the entry name of each (same index).
  std::vector<std::string> ListaValues;
  std::vector<std::string> ListaNames;

 protected:
  std::vector<TVector> FVectors;  // every entry, in file order

 private:
  void FreeVectorEntries();
  void RebuildActiveLists();
  void ApplyAutoExtrapolate();
  bool FindAndMarkVector(TVexAbstract& Vex, const std::string& Value, const std::string& Name);
};

// Expands the upper-case IUPAC codes of every line breadth-first (U becomes T); each expanded
// line carries the name of its entry. Lines left empty are removed from both lists. A line
// that would expand to more than kMaxVectorExpansions lines is removed with a warning.
void ExpandAmbiguityCodes(std::vector<std::string>& Values, std::vector<std::string>& Names);
// S from the first occurrence of Value on (or up to and including its reverse complement);
// false and S unchanged when neither occurs.
bool CutKeepVector(std::string& S, const std::string& Value);
// S after the first occurrence of Value (or before its reverse complement).
bool CutDropVector(std::string& S, const std::string& Value);
// The overlap test of Value against the same number of letters of Sequence from ClipLeft.
bool MIDMatchesAt(const std::string& Sequence, const std::string& Value, std::int32_t ClipLeft);

}  // namespace vexil
