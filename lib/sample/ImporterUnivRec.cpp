/*
 * Loads one sample file through the reader its kind calls for and keeps the yield in two lists,
 * built samples in FVexes and plain records in FRecords, with BuildVexes deciding which list a
 * sequence joins. ImportMultipleSamples checks that the file can be read and hands it to
 * ImportFile, which picks the reader and reports 1, 0 or -1. BuildVexes has to keep its value from
 * the import to the output, because GetAsMultiFasta and GetAsMFasta use it again to choose the
 * lists they write.
 */
#include "ImporterUnivRec.h"

#include <functional>
#include <new>
#include <string_view>

#include "ReadGBK.h"
#include "VexilAnsi.h"
#include "VexilErrors.h"
#include "VexilGccBugs.h"
#include "VexilTPU.h"

namespace vexil {

namespace {

constexpr const char* kCrLf = "\r\n";

// One sequence of the multi-FASTA text: optional comment line, wrapped bases, separators.
void AppendSequence(std::string& out, const std::string& commentAnsi, const std::string& bases,
                    bool addComment, std::int32_t wrapAfter, bool extraSep) {
  if (addComment) {
    out += commentAnsi;
    out += kCrLf;
  }
  out += WrapEveryAnsi(bases, wrapAfter);
  out += kCrLf;
  if (extraSep) out += kCrLf;
}

}  // namespace

TUniversalImporter::TUniversalImporter() {
  DefaultEngTrim(EngTrim);
  Clear();
}

void TUniversalImporter::Clear() {
  FFileName.clear();
  Log.Clear();
  LastItem = 0;
  FRecords.clear();
  FreeAllVexs();
}

// ---- Import -----------------------------------------------------------------------------

std::int32_t TUniversalImporter::ImportSample(const std::string& FileName) {
  Clear();
  return ImportMultipleSamples(FileName);
}

// The limit applies unless BuildVexes is btNone, and the limit itself still passes: with
// MaximImport 300, a file of 300 records is taken and one of 301 is dropped.
bool TUniversalImporter::OverLimit(std::int32_t RecordCount) {
  if (BuildVexes == btNone || MaximImport < 0 || RecordCount <= MaximImport) return false;
  Log.AddWarn("    This file contains more than " + IntegerToText(MaximImport) +
              " samples. Dropped. Note: You can change this threshold in the Settings window");
  return true;
}

std::int32_t TUniversalImporter::ImportMultipleSamples(const std::string& FileName) {
  // Each call starts a new log while the samples and records of earlier calls stay, so a caller
  // that loads several files must read Log after each one.
  Log.Clear();
  // The reason stands in the log, whatever the file is: a FIFO or a folder is named, and one
  // the user may not read says so instead of looking damaged.
  const std::string problem = FileReadProblem(FileName);
  if (!problem.empty()) {
    Log.AddError("    " + problem + ": " + FileName);
    return -1;
  }
  // Set only once the file has proved readable; after a refusal above, FFileName still holds what
  // it held before.
  FFileName = FileName;
  try {
    return ImportFile(FileName);
  } catch (const std::bad_alloc&) {
    ShowErrorBox(std::string("Not enough resources available to process this file.") + "CRLF" +
                 FileName);
    Log.AddError("    " + std::string(kNoMemoryForFile) + ": " + FileName);
    return -1;
  }
}

// A multi-record text file (FASTA or GenBank): every record becomes a sample when all are
// built, else a plain record. 0 when the file holds more records than the import takes.
template <class TMulti, class TAssign>
std::int32_t TUniversalImporter::ImportMultiRecord(const std::string& FileName,
                                                   std::int32_t (*CountRecords)(const std::string&),
                                                   TAssign Assign) {
  // BuildVexes is tested ahead of OverLimit so that an import that builds nothing skips the extra
  // count over the file.
  if (BuildVexes != btNone && OverLimit(CountRecords(FileName))) return 0;
  TMulti multi;
  const std::int32_t result = multi.LoadFromFile(FileName) ? 1 : -1;
  // The reader's messages are taken over before the result is looked at, otherwise the reason of a
  // failed load would be lost with multi.
  Log.Append(multi.Log, 1);
  if (result != 1) return result;
  if (BuildVexes == btAll) {
    for (int i = 0; i < multi.Count(); ++i) {
      auto vex = std::make_unique<TVexObjEx>();
      // Assign is a pointer to a TVexObjEx member, hence std::invoke. A record it refuses is
      // dropped, so FVexes may grow by fewer than multi.Count().
      if (std::invoke(Assign, *vex, multi.GetItem(i))) FVexes.push_back(std::move(vex));
    }
  } else {
    GrowRecords(multi.Count());
    for (int i = 0; i < multi.Count(); ++i) {
      const auto& rec = multi.GetItem(i);
      AddRecord(FileName, rec.Bases(), rec.Comment());
    }
  }
  return result;
}

std::int32_t TUniversalImporter::ImportFile(const std::string& FileName) {
  // Calls add to the lists, so only a comparison with the sizes from before tells whether this
  // file gave anything.
  const std::size_t vexesBefore = FVexes.size();
  const std::size_t recordsBefore = FRecords.size();
  std::int32_t result = -1;

  const bool textFile = IsFastaFile(FileName) || IsTxtFile(FileName) || IsSeqFile(FileName);
  if (textFile || IsGbkFile(FileName)) {
    // Before the record count: junk can hold more ">" lines than the limit takes, and would
    // then be "dropped" without its reason.
    const std::string notText = NotTextSampleFileReason(FileName);
    if (!notText.empty()) {
      Log.AddError("    " + notText + kCrLf + FileName);
      return -1;
    }
  }
  if (textFile) {
    result = ImportMultiRecord<TMultiFasta>(FileName, FastaRecordCount, &TVexObjEx::AssignSecv);
  } else if (IsChromaFile(FileName)) {
    // A trace file is read into a sample object in every mode; under btNone its bases and comment
    // are copied into a record and the object is freed at the end of this branch.
    auto vex = std::make_unique<TVexObjEx>();
    vex->EngTrim1 = EngTrim;
    result = vex->ImportChromatogram(FileName) ? 1 : -1;
    Log.Append(vex->Log, 1);
    if (result == 1) {
      if (BuildVexes == btNone) {
        GrowRecords(1);
        AddRecord(FileName, vex->Bases(), vex->Comment());
      } else {
        FVexes.push_back(std::move(vex));
      }
    }
  } else if (IsGbkFile(FileName)) {
    result = ImportMultiRecord<TMultiGbk>(FileName, GbkRecordCount, &TVexObjEx::AssignGBK);
  } else {
    Log.AddError(std::string("    Unsupported file!") + kCrLf + FileName);
    return -1;
  }

  // A file that gave nothing is not counted as loaded.
  if (result == 1 && FVexes.size() == vexesBefore && FRecords.size() == recordsBefore) {
    // Reached when the reader succeeded but held no records, or when Assign refused every one; the
    // caller would otherwise get 1 and find nothing new.
    Log.AddError("    No sample could be built from this file: " + FileName);
    result = -1;
  }
  return result;
}

// ---- Samples ----------------------------------------------------------------------------

void TUniversalImporter::CheckVexIndex(std::int32_t Index) const {
  if (Index < 0 || Index >= Vexes())
    throw EIndexError("List index out of bounds (" + IntegerToText(Index) + ")");
}

TVexObjEx* TUniversalImporter::GetVex(std::int32_t Index) const {
  CheckVexIndex(Index);
  return FVexes[static_cast<std::size_t>(Index)].get();
}

// The move leaves a null pointer in the slot and the list as long as before; the output methods
// step over such slots.
std::unique_ptr<TVexObjEx> TUniversalImporter::TakeVex(std::int32_t Index) {
  CheckVexIndex(Index);
  return std::move(FVexes[static_cast<std::size_t>(Index)]);
}

void TUniversalImporter::FreeVex(std::int32_t Index) {
  CheckVexIndex(Index);
  FVexes.erase(FVexes.begin() + Index);
}

// Goes from the last slot to the first: erasing the last one shifts no other, so each index is
// still valid when its turn comes.
void TUniversalImporter::FreeAllVexs() {
  for (std::int32_t i = Vexes() - 1; i >= 0; --i) FreeVex(i);
}

// ---- Records ----------------------------------------------------------------------------

TFastaRec TUniversalImporter::GetRecord(std::int32_t Index) const {
  if (Index < 0 || Index >= Records())
    throw EIndexError("Record index out of bounds (" + IntegerToText(Index) + ")");
  return FRecords[static_cast<std::size_t>(Index)];
}

std::unique_ptr<TVexObjEx> TUniversalImporter::GetRecordAsVexe(std::int32_t Index) const {
  const TFastaRec rec = GetRecord(Index);
  auto vex = std::make_unique<TVexObjEx>();
  vex->BuildFromScratch(rec.Bases, BareFileName(FFileName), rec.Comment, "");
  return vex;
}

// LastItem takes the old count before the list grows: with 5 records and N = 3, LastItem is 5 and
// the list has 8.
void TUniversalImporter::GrowRecords(std::int32_t N) {
  LastItem = Records();
  if (N > 0) FRecords.resize(FRecords.size() + static_cast<std::size_t>(N));
}

void TUniversalImporter::AddRecord(const std::string& FileName, const std::string& Bases,
                                   const std::string& Comment) {
  if (LastItem < 0) LastItem = 0;
  if (static_cast<std::size_t>(LastItem) >= FRecords.size())
    FRecords.resize(static_cast<std::size_t>(LastItem) + 1);
  TFastaRec& rec = FRecords[static_cast<std::size_t>(LastItem)];
  rec.ParentName = FileName;
  rec.Bases = Bases;
  if (UseNameAsComment) {
    VEXIL_GCC_BUG_105651_BEGIN
    rec.Comment = ">" + BareFileName(FFileName);
    VEXIL_GCC_BUG_105651_END
  } else {
    // The '>' is looked for after the control characters are gone, so the stored comment begins
    // with it: "abc" becomes "> abc".
    rec.Comment = RemoveControlChars(Comment);
    if (!StartsWithChar(rec.Comment, '>')) rec.Comment = "> " + rec.Comment;
  }
  ++LastItem;
}

// ---- Output -----------------------------------------------------------------------------

std::string TUniversalImporter::GetAsMultiFasta() const {
  // Records come first, then samples; under btOnlyChroma both lists are written. Line breaks in a
  // record's comment become spaces, since a broken comment would spill into the lines of bases.
  std::string out;
  if (BuildVexes != btAll)
    for (const TFastaRec& rec : FRecords)
      AppendSequence(out, TextToAnsi(ReplaceLineBreaks(rec.Comment, " ")), rec.Bases, FAddComments,
                     WrapAfter, FExtraSep);
  if (BuildVexes != btNone)
    for (const auto& vex : FVexes)
      if (vex)
        AppendSequence(out, TextToAnsi(vex->Comment()), vex->Bases(), FAddComments, WrapAfter,
                       FExtraSep);
  return out;
}

std::unique_ptr<TMultiFasta> TUniversalImporter::GetAsMFasta() {
  auto multi = std::make_unique<TMultiFasta>();
  if (BuildVexes != btAll)
    for (const TFastaRec& rec : FRecords) multi->Add(rec.ParentName, rec.Bases, rec.Comment);
  if (BuildVexes != btNone)
    for (const auto& vex : FVexes)
      if (vex) multi->Add(vex->FileName, vex->Bases(), vex->Comment());
  return multi;
}

}  // namespace vexil
