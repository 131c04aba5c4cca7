#pragma once
// One assembly job: an owning list of sample lines (the reference at line 0 when one is
// loaded, then the input samples, the consensus line last once it exists), the job's
// settings, the alignment matrix seen through the lines' offsets, the mismatch marks of the
// consensus, the log of manual edits, the loading of sample files, and what a job writes
// outside itself: the contig pieces, the report and banner lines, the `Second contig` folder.
//
// The job writes into the TRamLog it is handed (Log) and only refers to the TVectorDetector
// it is handed (VectorDetector); it frees neither.
//
// Matrix column c maps to base c - AsmOffset + 1 of each line. Line indexes are 0-based. Cell
// and line accessors never read or write out of range: a line index outside the list or a
// column where the line has no base reads as zero and writes nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SmplVexAbstract.h"
#include "SmplVexEx.h"
#include "VexilDNA.h"
#include "VexilErrors.h"
#include "VexilGraphics.h"
#include "VexilLog.h"
#include "VexilTPUAsm.h"

namespace vexil {

class TVectorDetector;
class TWorkerPool;

// What the job says when one of its steps runs out of memory.
inline constexpr const char* kNoMemoryText =
    "There is not sufficient memory to complete this task.";

// A step of the job could not get the memory it needs. what() is kNoMemoryText; Cause names
// the step, the sample or reference and the lengths ("loading the sample '/in/a.scf' (81234
// bytes).").
class EJobMemoryError : public EVexilError {
 public:
  explicit EJobMemoryError(std::string Cause)
      : EVexilError(kNoMemoryText), FCause(std::move(Cause)) {}
  const std::string& Cause() const { return FCause; }

 private:
  std::string FCause;
};

// Runs Work; an allocation failure inside it becomes an EJobMemoryError naming Cause(), which
// is built after the failure, once the step has given back what it held. A failure that an
// inner step already named passes as it is.
template <typename TCause, typename TWork>
decltype(auto) WithMemoryCause(TCause&& Cause, TWork&& Work) {
  try {
    return Work();
  } catch (const std::bad_alloc&) {
    throw EJobMemoryError(Cause());
  }
}

// A memory message (kNoMemoryText, or an alignment's "[n] There is not sufficient memory ...")
// and the line naming its cause (" Cause: " + Cause) as errors of the log, which becomes
// Log.txt.
void LogNoMemory(TRamLog& Log, const std::string& Text, const std::string& Cause);

// Progress texts of long operations ("Current task: ...").
using TAsmblProgress = std::function<void(const std::string& sProgress)>;

// One logged manual edit (3 bytes, packed; the project file stores it as it stands).
struct REdit {
  char EditBase = 0;              // the base after the edit
  char OrigBase = 0;              // the base before it
  TMismStat Mismatch = msNormal;  // the status the edit gave the contig cell
};
static_assert(sizeof(REdit) == 3);

// Entry 0 carries nothing; entries 1..EditCounter hold the edits.
using TEditMatrix = std::vector<REdit>;

class TAsmJobAbst {
 public:
  // Runs this class's Reset. A derived class's constructor must call Reset() itself, because
  // a base constructor only reaches the base version of a virtual function.
  TAsmJobAbst();
  virtual ~TAsmJobAbst();
  TAsmJobAbst(const TAsmJobAbst&) = delete;
  TAsmJobAbst& operator=(const TAsmJobAbst&) = delete;

  // Frees every line, clears Log (when set) and both sample lists, and brings the settings
  // back to their defaults. CurrentSet, MaximImport, VectorDetector, Log, OnAsmblProgress,
  // the edit array and the six base colours stay as they are.
  virtual void Reset();

  // ---- Properties ----
  std::int32_t QVTreshold() const { return FQVTreshold; }
  void SetQVTreshold(std::int32_t Value) { FQVTreshold = Value; }
  // Writing stores Value - 1, so RulerOffset := 10 reads back 9.
  std::int32_t RulerOffset() const { return FRulerOffset; }
  void SetRulerOffset(std::int32_t Value) { FRulerOffset = Value - 1; }
  const TAsmblProgress& OnAsmblProgress() const { return FAsmblProgress; }
  void SetOnAsmblProgress(TAsmblProgress Value) { FAsmblProgress = std::move(Value); }
  // File name of the loaded reference, empty when none.
  const std::string& Reference() const { return FReferenceName; }
  // Removes and frees the reference line (when there is one), then loads Value as the
  // reference; Reference is Value when that load gave 1, else empty. Out of memory beyond
  // what the load itself refuses: EJobMemoryError naming the reference.
  void SetReference(const std::string& Value);
  // The first input line whose IsReference is set; nullptr when none.
  TVexObjEx* GetReferenceVex() const;
  TVexObjEx* ReferenceVex() const { return GetReferenceVex(); }

  // ---- Lines ----
  std::int32_t Count() const { return static_cast<std::int32_t>(FLines.size()); }
  // nullptr outside 0..Count-1.
  TVexObjEx* GetLine(std::int32_t Index) const;
  // The job takes the line: appended, or inserted before Index (clamped to 0..Count).
  // Both return the line.
  TVexObjEx* AddLine(std::unique_ptr<TVexObjEx> Vex);
  TVexObjEx* InsertLine(std::int32_t Index, std::unique_ptr<TVexObjEx> Vex);
  // Gives the line up without freeing it; nullptr outside the list.
  std::unique_ptr<TVexObjEx> ExtractLine(std::int32_t Index);
  // Lines Index1 and Index2 change places (nothing when either is outside the list).
  void ExchangeLines(std::int32_t Index1, std::int32_t Index2);

  bool ContigExists() const;
  // The last line (nullptr for a job without lines); callers test ContigExists first.
  TVexObjEx* Contig() const;
  std::int32_t ContigLine() const { return Count() - 1; }  // also when no contig exists
  // Reference included, contig excluded.
  std::int32_t InputLines() const;
  bool RefExists() const;
  std::int32_t InputLinesNoRef() const;
  std::int32_t FirstSampleLine() const { return RefExists() ? 1 : 0; }
  // Index among the input lines; -1 when absent (the contig is never found).
  std::int32_t Vex2Line(const TVexObj* unVex) const;
  std::int32_t ChromaCount() const;
  bool AllHaveChroma() const;
  // Every input line from FirstSampleLine on has QVs; true when there is none.
  bool AllLinesHaveQV() const;
  // Removes the line and frees it; removing the reference empties Reference.
  void DeleteLine(const TVexObjEx* Vex);
  void DeleteLineAt(std::int32_t Index);
  // TotalMismatches := 0; the contig line (when one exists) is removed and freed.
  void RemoveContig();
  // Input lines (reference and contig stay in place) in ascending AsmOffset order; lines of
  // equal offset keep their order.
  void SortLinesByOffset();
  // The job's colours and vector settings into the sample.
  void ApplyJobColors(TVexObj& Vex) const;
  void ComputeColorVexs();

  // ---- Names ----
  // ContigPrefix + the bare name of ProjName + ContigExt.
  std::string ContigName() const;
  // The folder of ProjName (with its "/") + ContigName.
  std::string ContigFullName() const;

  // ---- Cells ----
  std::int32_t Cell2VexBasePos(std::int32_t MatrixCol, std::int32_t MatrixLine) const;
  std::int32_t Cell2VexBasePos(std::int32_t MatrixCol, const TVexObj& TheVex) const;
  bool CellHasBaseAssigned(std::int32_t MatrixCol, std::int32_t MatrixLine) const;
  bool CellHasBaseAssigned(const TVexObj& unVex, std::int32_t MatrixCol) const;
  // The character 0 where the line has no base.
  char CellBase(std::int32_t MatrixCol, std::int32_t MatrixLine) const;
  std::uint8_t CellQV(std::int32_t MatrixCol, std::int32_t MatrixLine) const;
  bool CellGray(std::int32_t MatrixCol, std::int32_t MatrixLine) const;
  // CellGray where a base is assigned, else true.
  bool CellGrayEx(std::int32_t MatrixCol, std::int32_t MatrixLine) const;
  // A base is assigned and it is not trimmed.
  bool CellIsNotBlank(std::int32_t MatrixCol, std::int32_t MatrixLine) const;
  TMismStat CellMismatch(std::int32_t MatrixCol, std::int32_t MatrixLine) const;
  void SetCellBase(std::int32_t MatrixCol, std::int32_t MatrixLine, char Base);
  void SetContigCellBase(std::int32_t MatrixCol, char Base);
  void SetCellMismatch(std::int32_t MatrixCol, std::int32_t MatrixLine, TMismStat Status);
  void SwapLineCells(std::int32_t MatrixCol1, std::int32_t MatrixCol2, std::int32_t MatrixLine);
  // 1 + the largest AsmEnd over all lines; 0 for a job without lines.
  std::int32_t CellCount() const;

  // ---- Columns ----
  // The input lines (reference included, contig excluded) that have a base assigned at each
  // column, in line order, for the columns asked in ascending order: a pass over every
  // column costs the cells of the lines, not the columns times the lines.
  class TColumnLines {
   public:
    explicit TColumnLines(const TAsmJobAbst& Job);
    // The lines that hold MatrixCol; MatrixCol never below the one asked before.
    const std::vector<std::int32_t>& At(std::int32_t MatrixCol);

   private:
    const TAsmJobAbst& FJob;
    std::vector<std::int32_t> FByStart;  // lines by AsmOffset, then line order
    std::size_t FNext = 0;               // next of FByStart to enter
    std::vector<std::int32_t> FActive;   // lines holding the last column asked, in line order
  };
  // The lines of one column, by a look at every input line.
  std::vector<std::int32_t> LinesAt(std::int32_t MatrixCol) const;

  // No line but the last has a base assigned at the column.
  bool ColumnIsEmpty(std::int32_t Column) const;
  bool ColumnAllGray(std::int32_t MatrixCol) const;
  bool ColumnHasQv(std::int32_t Col) const;
  // Two untrimmed sample bases of the column differ (ignoring case); the reference takes
  // no part.
  bool ColumnHasMismatch(std::int32_t MatrixCol) const;
  // The same, given the lines that hold the column (TColumnLines).
  bool ColumnAllGray(std::int32_t MatrixCol, const std::vector<std::int32_t>& Lines) const;
  bool ColumnHasQv(std::int32_t Col, const std::vector<std::int32_t>& Lines) const;
  bool ColumnHasMismatch(std::int32_t MatrixCol, const std::vector<std::int32_t>& Lines) const;

  // ---- Mismatches and edits (need a contig line) ----
  void SetMismatches(std::int32_t FromCol);
  void SetReferenceMismatch(std::int32_t MatrixCol);
  void SetReferenceMismatch(std::int32_t MatrixCol, const std::vector<std::int32_t>& Lines);
  void SetMissStatusOnColumn(std::int32_t MatrixCol, TMismStat Status);
  void SetMismatchAfterManualEdit(std::int32_t MatrixCol, TMismStat NewStatus);
  void EditCell(std::int32_t MatrixCol, char OrigBase, char NewBase, TMismStat Mismatch);
  void EditContigBase(std::int32_t MatrixCol, char OrigBase, char NewBase);

  // ---- Loading ----
  // 1 loaded, 0 dropped, -1 failed; every refusal is a line of Log.
  std::int32_t LoadSample(const std::string& sFileName, bool IsRef);
  std::int32_t LoadSample(const std::string& sFileName) { return LoadSample(sFileName, false); }
  // Out of memory beyond what LoadSample refuses: EJobMemoryError naming the sample.
  void LoadSamples(const std::vector<std::string>& InputSamples);
  // The files of InputFolder (no sub-folders) that match the mask FileType.
  void LoadSamples(const std::string& InputFolder, const std::string& FileType);

  // ---- Saving and reports ----
  // Every piece of the contig (a maximal run of characters other than ".") as its own
  // sequence file: piece 1 under the contig's ParentFileName, piece k under the same name
  // with "-k" before the extension. True only when every piece was saved; false too when the
  // contig has no piece. A piece never replaces the file a line of the job was read from.
  bool SaveContig(bool SaveAsReverse);
  // When a contig exists: its ParentFileName := NewName, then SaveContig(false).
  void SaveContigAs(const std::string& NewName);
  // The start banner; takes the job's start time.
  void ShowJobStartHeader();
  // The end banner with the seconds since ShowJobStartHeader.
  void ShowJobEndHeader();
  // Copies (CopyFiles) or moves the sample's file into the "Second contig" folder beside
  // ProjName, never replacing a file there, and logs what happened. A record of a
  // multi-record file brings its whole file, once per job. Anything but a real folder at that
  // name (a symbolic link above all) is left alone and never followed: the files go to the
  // first free "Second contig (2)", ... instead, which the log names.
  // Staged (from StageSecondContigCopies): the copy made ahead for the sample, which then only
  // takes its name; the caller syncs the folder's names (SyncSecondContig) before it is done.
  void MoveToSecondContig(const TVexObjEx& Vex, TOpenFolder::TStaged* Staged = nullptr);
  // The copies MoveToSecondContig is to make of these samples' files, made ahead on the threads
  // of Pool (when given), one per sample (none where a file is there already or comes with an
  // earlier sample). Empty when there is nothing to copy ahead: the files are moved, or the
  // folder is not open yet (the first move opens it).
  std::vector<TOpenFolder::TStaged> StageSecondContigCopies(
      const std::vector<const TVexObjEx*>& Lines, TWorkerPool* Pool);
  // The names the copies took so far outlast a power cut.
  void SyncSecondContig() { FSecondContig.SyncNames(); }
  // The files the last SaveContig wrote, in piece order.
  const std::vector<std::string>& SavedPieces() const { return FSavedPieces; }
  // How many samples of other contigs this job could not copy or move to their folder.
  int SecondContigFailures() const { return FSecondContigFailures; }

  // ---- Fields ----
  TEditMatrix EditMx;
  std::int32_t EditCounter = 0;
  std::int32_t CurrentSet = 0;
  std::string ContigPrefix;
  std::string ContigExt;  // with its dot
  std::string ProjName;   // full path; its folder is the job's output folder
  std::int32_t MaximImport = 0;
  std::int32_t InitialFiles = 0;
  std::int32_t TotalMismatches = 0;
  REngTrim EngTrim;
  REngScor EngScor;
  REngAsm EngAsm;
  bool CopyFiles = true;
  // The trace intensities of the loaded samples stay in memory. A job that saves no project
  // (sorlocon) clears it before loading: it then keeps per trace sample only the link to its
  // base, the project file cannot be written, and every other result is the same.
  bool KeepTraceLevels = true;
  bool LowQuality = false;  // the last loaded sample kept less than 25 % of its bases
  bool IsBatchMode = false;
  std::vector<std::string> SmplUnAssem;  // file names of samples that could not be assembled
  std::vector<std::string> SmplInvalid;  // file names LoadSamples could not load
  bool KeepVector = true;
  bool ShowVectors = true;
  TVectorDetector* VectorDetector = nullptr;  // not owned
  std::string MetaData;
  TRamLog* Log = nullptr;  // not owned
  TColor RainbowTextClr = 0;
  TColor ColorBookmarkT = 0;
  TColor ColorBookmarkB = 0;
  TColor BaseColorC = 0;
  TColor BaseColorG = 0;
  TColor BaseColorA = 0;
  TColor BaseColorT = 0;
  TColor BaseColorN = 0;
  TColor BaseColorGap = 0;
  TColor ColorVector = 0;
  TColor ColorESolvedB = 0;
  TColor ColorEErrorB = 0;
  TColor FontColor = 0;
  TColor ColorBkg = 0;

 protected:
  // Log when one is set; otherwise a log of the job's own, so that a job without a log
  // never writes through a null pointer.
  TRamLog& JobLog() { return Log ? *Log : FOwnLog; }
  // Sends the text to OnAsmblProgress when it is set.
  void Progress(const std::string& Text) const;
  // Whether a progress text goes anywhere: a loop that reports once per pair builds its text
  // only then.
  bool ProgressWanted() const { return static_cast<bool>(FAsmblProgress); }
  // The threads LoadSamples reads its files on: the next few files are imported at once
  // while each is still taken (logged, added) in its turn.
  virtual std::int32_t LoadThreads() const { return 1; }

  std::int32_t FQVTreshold = 25;
  std::int32_t FRulerOffset = 0;
  TAsmblProgress FAsmblProgress;
  std::string FReferenceName;
  std::vector<std::unique_ptr<TVexObjEx>> FLines;
  std::uint32_t FStartTick = 0;

 private:
  struct RImport;
  std::int32_t LoadSample(const std::string& sFileName, bool IsRef, RImport* Ready);
  // The import of a file ahead of its turn: nothing when its turn will refuse it before the
  // import (missing, unreadable, a project file), else what the importer made of it.
  void ImportAhead(const std::string& sFileName, RImport& Out) const;
  void ResetFields();
  TVexObjEx* LineAt(std::int32_t Index) const;
  // The file a piece of the contig goes to: Wanted, unless a line of the job was read from
  // that file; then the first free "name (2).ext", ...
  std::string PieceTarget(const std::string& Wanted) const;

  TRamLog FOwnLog;
  // Source files already copied or moved to the "Second contig" folder by this job.
  std::set<std::string> FSecondContigDone;
  // That folder, held open once found, so that a link put at its name later is not followed.
  TOpenFolder FSecondContig;
  std::vector<std::string> FSavedPieces;
  int FSecondContigFailures = 0;
};

}  // namespace vexil
