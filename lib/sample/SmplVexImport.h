#pragma once
// A sample filled from a reader object (SCF, ABIF, plain text sequence, GenBank record) and
// written back out as SCF, FASTA, SEQ or TXT; plus the texts and pictures that describe it.
#include <cstdint>
#include <memory>
#include <string>

#include "SmplVexAbstract.h"
#include "VexilDNA.h"
#include "VexilLog.h"

namespace vexil {

class TAbiObj;
class TScfObj;
class TSimpleSeqObj;
class TGbkObj;
class TSFFRead;
class TRgbImage;
class TChromaDisplay;

class TVexImport : public TVexAbstract {
 public:
  TVexImport();
  ~TVexImport() override;
  // Copies go through Assign, which copies only the fields its comment below lists.
  TVexImport(const TVexImport&) = delete;
  TVexImport& operator=(const TVexImport&) = delete;

  // The inherited reset, then: no parent version, ParentObject bfNone, OrigLength 0,
  // IsPart false, Log emptied, no display.
  void Clear() override;

  // Clear, then the file name, comment, reversed flag, log lines, QVExist, both trimming
  // settings, the cells, the cached base strings and the traces of Source. MetaData,
  // ParentVersion, ParentObject, IsPart and Vectors are not copied.
  virtual void Assign(const TVexImport& Source);

  // ---- Properties ----
  // The file-name part of ParentFileName, extension included.
  std::string ShortName() const;
  // The file name without folder and without its last extension.
  std::string ScreenName() const;
  const std::string& ParentVersion() const { return FParentVer; }
  void SetParentVersion(const std::string& Value) { FParentVer = Value; }
  TBioFileType ParentObject() const { return FParentObj; }
  void SetParentObject(TBioFileType Value) { FParentObj = Value; }
  bool QVExist() const { return FQVExist; }

  // ---- Import; every one begins with BeginImport and ends with FinishImport ----
  // An object may be imported into again: the second import gives what a new object would.
  // An ABIF or SCF file chosen by its extension. False for any other extension ("Unsupported
  // file!" and the name in Log) and when the reader refuses the file (its lines in Log).
  bool ImportChromatogram(const std::string& FileName);
  // EditedField takes side 1 (the edited bases), otherwise side 2 (the called bases).
  bool AssignAbi(const TAbiObj& ABI, bool EditedField);
  bool AssignScf(const TScfObj& SCF);
  bool AssignSecv(const TSimpleSeqObj& SECV);
  bool AssignGBK(const TGbkObj& Gbk);
  // An SFF read without traces: its name as ParentFileName, its bases and quality values.
  bool AssignSFF(const TSFFRead& SFF);
  void BuildFromScratch(const std::string& sBases, const std::string& sFullName,
                        const std::string& sComments, const std::string& sMetaData);

  // ---- Export ----
  // Clean writes only the kept region (CleanFromTo); a clean export of a sample without a
  // kept base, or an SCF export that would hold fewer bases than the SCF reader takes,
  // writes nothing and fails with a message. No export writes over ParentFileName:
  // a target naming it, or an existing file the caller did not name itself, moves to the
  // first free "name (2).ext", "name (3).ext", ... LastExportName() is the file written
  // (empty after a failure). Write errors of the SCF writer reach the caller as EWriteError.

  // Into the kind of file the sample came from, beside ParentFileName.
  bool ExportBack(bool Clean, std::int32_t& BasesLeft);
  // SCF, FASTA, SEQ or TXT by the extension of FileName; false for any other extension.
  bool ExportAs(const std::string& FileName, bool Clean, std::int32_t& BasesLeft);
  // ParentFileName with the extension ".FASTA".
  bool ExportAsFASTA(bool Clean, std::int32_t& BasesLeft);
  // FASTA, SEQ or TXT by the extension of NewName; BasesLeft is the number of bases written.
  bool ExportAsSecv(const std::string& NewName, bool Clean, std::int32_t& BasesLeft);
  bool ExportToSCF(const std::string& FileName, bool Clean);
  // ParentFileName with the extension ".scf"; the name written, empty after a failure.
  std::string ExportToSCF(bool Clean);
  std::string ExportToSCF(const char*) = delete;  // would pick the bool overload
  const std::string& LastExportName() const { return FLastExportName; }
  // The kept region holds a base (a clean export has something to write).
  bool HasKeptBase() const;
  // The base records an SCF export writes: the whole sample's, or with Clean the kept
  // region's (the whole sample's without quality values); gaps have none.
  std::int32_t ScfBaseCount(bool Clean) const;

  // A text sequence of the sample (the kept region without vectors when Clean, gaps removed).
  std::unique_ptr<TSimpleSeqObj> MakeSecv(const std::string& FileName, bool Clean);
  // A new sample of the kept region only, named "<folder>/<bare name>_Trimmed.scf"; without
  // a kept base it holds no bases and no traces.
  std::unique_ptr<TVexImport> CloneAndTrim();

  // ---- Reports ----
  std::string GetPropertiesName() const;
  std::string GetPropertiesSimple() const;
  std::string ShowEstimatedQuality() const;
  std::string ShowQVExist() const;
  std::string ShowBases() const;
  std::string ShowBasesAfterTrim() const;

  // ---- Development aids ----
  // The trace-to-base table as a text file; false when it was not written.
  bool DebugToTxt(const std::string& Path) const;
  // The traces with their base links (caller owns the picture).
  std::unique_ptr<TRgbImage> DebugToBmp(bool ShowArrows, std::int32_t YDivider) const;
  // An empty Path means ParentFileName with ".bmp"; YDivider 0 or below means 10.
  bool DebugToBmpSave(const std::string& Path, bool ShowArrows, std::int32_t YDivider) const;
  // The four traces as a picture one pixel per trace sample wide; a sample without trace
  // samples writes nothing and gives false.
  bool SaveChromaAsBmp(const std::string& Nume) const;
  // Artificial traces and qualities for the sample's bases, 12 trace samples per base.
  void FakeChroma(std::int32_t PeakHeight, bool Randomiz);

  std::int32_t OrigLength = 0;  // number of bases when the sample was imported
  bool IsPart = false;          // one record of a file holding several
  TRamLog Log;
  TChromaDisplay* ChromaDisplay = nullptr;  // not owned; nothing sets it

 protected:
  // The shared first step of every import: both arrays sized and emptied, and what only some
  // imports set (the SCF version, the part and reversed flags, the detected vectors) reset.
  void BeginImport(std::int32_t Bases, std::int32_t Samples);
  // The shared last step of every import: the end trace samples set to 1 in all four
  // channels, the base cache marked dirty, OrigLength := NrOfBases, TrimEngine.
  void FinishImport();

  std::string FParentVer;

 private:
  void ImportReset();
  // Where an export of Wanted may write: Wanted itself unless it names the source file, or
  // (when Replace is false) an existing file; otherwise the first free " (k)" variant.
  std::string ExportTarget(const std::string& Wanted, bool Replace);
  bool FailNoGoodBases();
  bool FailExport(const std::string& Message);
  // The SCF reader refuses a file of fewer than kScfMinBases bases: false, with the message,
  // when the export would write one.
  bool ScfReadable(bool Clean);
  bool WriteScf(const std::string& FileName, bool Clean);
  bool WriteSecv(const std::string& FileName, bool Clean, std::int32_t& BasesLeft);

  std::string FLastExportName;
};

}  // namespace vexil
