#pragma once
// Opens one sample file of any supported kind and turns it into built samples or into plain
// sequence records, as BuildVexes asks; the reader is chosen by the file's extension.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ReadSecv.h"
#include "SmplVexEx.h"
#include "VexilDNA.h"
#include "VexilLog.h"

namespace vexil {

enum TBuildType : std::uint8_t {
  btNone,        // nothing is built: every sequence becomes a record
  btOnlyChroma,  // trace files become samples, text sequences records
  btAll,         // every sequence becomes a sample
};

struct TFastaRec {
  std::string Comment;     // begins with ">"
  std::string Bases;       // 8-bit
  std::string ParentName;  // the file the record came from
};

// Samples are held in slots until a caller takes them with TakeVex; a taken slot stays in
// the list (so indices do not move) but is empty. Whatever is still held when the importer is
// cleared or destroyed is freed with it; nothing is freed twice.
class TUniversalImporter {
 public:
  TUniversalImporter();
  TUniversalImporter(const TUniversalImporter&) = delete;
  TUniversalImporter& operator=(const TUniversalImporter&) = delete;

  // Forgets the last file, the log, the records and the samples still held; the settings
  // stay.
  void Clear();

  // 1 imported, 0 dropped by the MaximImport limit, -1 failed (the reason in Log). Adds to
  // what earlier calls left.
  std::int32_t ImportMultipleSamples(const std::string& FileName);
  // Clear, then ImportMultipleSamples.
  std::int32_t ImportSample(const std::string& FileName);

  std::int32_t Count() const { return Vexes() + Records(); }
  bool IsMulti() const { return Count() > 1; }
  std::int32_t Vexes() const { return static_cast<std::int32_t>(FVexes.size()); }
  std::int32_t Records() const { return static_cast<std::int32_t>(FRecords.size()); }

  // The sample in slot Index, still owned by the importer; nullptr once taken. EIndexError
  // outside the list.
  TVexObjEx* GetVex(std::int32_t Index) const;
  // Hands the sample in slot Index to the caller; nullptr when it was taken before.
  std::unique_ptr<TVexObjEx> TakeVex(std::int32_t Index);
  // A copy of the record; EIndexError outside the array.
  TFastaRec GetRecord(std::int32_t Index) const;
  // A new sample built from the record, named after the bare name of the last file.
  std::unique_ptr<TVexObjEx> GetRecordAsVexe(std::int32_t Index) const;
  // Frees the sample (unless it was taken) and removes its slot.
  void FreeVex(std::int32_t Index);
  void FreeAllVexs();

  // All sequences as one multi-FASTA text in Windows-1252.
  std::string GetAsMultiFasta() const;
  std::unique_ptr<TMultiFasta> GetAsMFasta();

  // Appends N empty records; the next AddRecord fills the first of them.
  void GrowRecords(std::int32_t N);
  void AddRecord(const std::string& FileName, const std::string& Bases, const std::string& Comment);

  bool AddComments() const { return FAddComments; }
  void SetAddComments(bool Value) { FAddComments = Value; }
  bool ExtraSeparator() const { return FExtraSep; }
  void SetExtraSeparator(bool Value) { FExtraSep = Value; }
  const std::string& FileName() const { return FFileName; }

  TRamLog Log;
  TBuildType BuildVexes = btAll;
  std::int32_t WrapAfter = 1000000000;
  bool UseNameAsComment = false;
  REngTrim EngTrim;
  std::int32_t MaximImport = 300;  // negative: no limit

 private:
  std::int32_t ImportFile(const std::string& FileName);
  template <class TMulti, class TAssign>
  std::int32_t ImportMultiRecord(const std::string& FileName,
                                 std::int32_t (*CountRecords)(const std::string&), TAssign Assign);
  bool OverLimit(std::int32_t RecordCount);
  void CheckVexIndex(std::int32_t Index) const;

  std::int32_t LastItem = 0;
  std::string FFileName;
  bool FAddComments = true;
  bool FExtraSep = true;
  std::vector<TFastaRec> FRecords;
  std::vector<std::unique_ptr<TVexObjEx>> FVexes;
};

}  // namespace vexil
