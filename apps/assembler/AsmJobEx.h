#pragma once
// The assembly itself: which samples overlap, a precontig grown from one seed through the
// graph of overlapping samples, every assembled sample placed in the alignment matrix, and
// the consensus line built column by column from the placed samples.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "AsmJobAbstract.h"
#include "VexilStreamHelper.h"
#include "WorkerPool.h"

namespace vexil {

class TAsmJob;
class TPrecObj;

// Fired with the job as sender.
using TAfterAssemble = std::function<void(TAsmJob& Sender)>;
using TNotifyEvent = std::function<void(TAsmJob& Sender)>;

class TAsmJob : public TAsmJobAbst {
 public:
  // The job's defaults (Reset), then AutoSaveContig := true.
  TAsmJob();
  ~TAsmJob() override = default;

  // The inherited Reset, then no announced lines, no consensus, ambiguity or progress
  // handler, neither auto-save, and an empty edit log. OnAbort stays set.
  void Reset() override;

  // Assembles the input lines (see the class comment); true when a consensus line with at
  // least one piece exists at the end. The job host is polled for an abort once per outer
  // sample of the neighbour search and once per placed sample.
  // Memory: a pair of the neighbour search or a sample of the precontig that runs out of
  // memory is left unlinked or unmerged; any other step that does ends the run with false.
  // Each is logged once, on this thread, as the memory message and a " Cause: " line naming
  // the step, the samples and their lengths.
  bool StartAssembly(bool ForcePrecontig);
  // Some step of the last StartAssembly ran out of memory (see there).
  bool RanOutOfMemory() const { return FRanOutOfMemory; }

  // Some line (the contig included) was read from SampleName, ignoring case.
  bool CheckDuplicateSample(const std::string& SampleName) const;
  // The last line was read from SampleName, ignoring case.
  bool CheckSampleIsContig(const std::string& SampleName) const;

  // The consensus letter of one column, or the character 0 for none. The reference never
  // votes, it only vetoes columns where it has no untrimmed base.
  char ColumnConsensus(std::int32_t MatrixCol) const;
  // The same, given the input lines that hold the column (TColumnLines).
  char ColumnConsensus(std::int32_t MatrixCol, const std::vector<std::int32_t>& Lines) const;
  // 20 for a stored "N", 35 for anything else (a lower-case "n" weighs 35).
  std::int32_t Weight(std::int32_t Col, std::int32_t Line) const;

  void BuildContigLine();
  bool RecomputeContigCell(std::int32_t MatrixCol);
  bool TrimEmptyContigTail();
  void ConsensFrom(std::int32_t FromCol, std::int32_t ToCol);
  void ConsensFrom(std::int32_t FromCol);
  void ConsensAfterManualEdit(std::int32_t MatrixCol);
  // Some line but the last has an untrimmed base at Col; Row := the first such line.
  bool ColumnCanConsens(std::int32_t Col, std::int32_t& Row) const;
  bool ColumnCanConsens(std::int32_t Col) const;

  // ---- Manual edits (need a contig line) ----
  // Takes the sample line out of the job, frees it and rebuilds the consensus with the
  // logged edits re-applied. A line that is not an input line of the job changes nothing.
  void RemoveSample(const TVexObjEx* Vex);
  // Re-assembles every line from scratch (seed line 0) after lines were added; the logged
  // edits are re-applied when the assembly succeeds. The result of StartAssembly.
  bool IntegrateNewSample();
  // Deletes the bases of line Linia from column Col2 down to Col1. On the contig line they
  // become gaps; a sample line stops where it would drop below 10 bases, disables the
  // logged edit of every base it removes and, unless IsSingleViewer, has the consensus
  // rebuilt from Col1 on.
  void DeleteBases(std::int32_t Col1, std::int32_t Col2, std::int32_t Linia, bool IsSingleViewer);
  // Re-applies the logged edits to the contig from FromCol on, wherever every untrimmed
  // sample cell of a column points at the same enabled entry.
  void RestoreEdits(std::int32_t FromCol);
  // Moves single bases into neighbouring gaps where that improves the agreement of the
  // columns that line 0 marks unsolved; the number of bases moved.
  std::int32_t RealignCells();
  // The smallest AsmOffset of the input lines is subtracted from each of them.
  void ShiftOffsetsToZero();
  // The most frequent upper-case A, C, G or T of the untrimmed input cells of the column;
  // among equal counts the later letter wins, so a column without any gives "T".
  std::string MajorityBase(std::int32_t MatrixCol) const;
  // Agreement of the column's untrimmed A, C, G, T; Extra's first letter counts once more
  // (Add) or once less.
  std::int32_t ColumnScore(std::int32_t MatrixCol, const std::string& Extra, bool Add) const;
  // The first input line whose cell at the column is an untrimmed '-'; -1 when none.
  std::int32_t FirstGapLine(std::int32_t MatrixCol) const;
  // The input lines whose cell at the column is an untrimmed A, C, G or T, either case.
  std::int32_t BaseCount(std::int32_t MatrixCol) const;

  // ---- Project file (".SorloProj") ----
  // SaveToFile(ProjName).
  bool Save();
  // The whole file is written through a temporary file and a rename, so a failed save
  // leaves any earlier file whole and no partial file under FileName. True when written;
  // false, writing nothing, for a job that did not keep its traces (KeepTraceLevels).
  bool SaveToFile(const std::string& FileName);
  // Resets the job and reads the file into it; true when the job block and every line
  // record were read. Every failure is an error line of the log; a file that cannot be read
  // throws EFileOpenError.
  bool LoadFromFile(const std::string& FileName);
  // The job block: header, settings record, edit log, lists, texts, log text, checkpoint.
  void WriteJobBlock(TVexilStream& Stream);
  // Reads the job block from the stream's start; true when the checkpoint was found. Lists,
  // texts and the edit log read before a failure stay in the job; the settings are applied
  // only after the checkpoint.
  bool ReadJobBlock(TVexilStream& Stream);

  // Whether the last StartAssembly saved every piece of its contig.
  bool ContigSaved() const { return FContigSaved; }

  const TNotifyEvent& OnAbort() const { return FAbort; }
  void SetOnAbort(TNotifyEvent Value) { FAbort = std::move(Value); }
  const TAfterAssemble& OnAfterConsensus() const { return FAfterConsensus; }
  void SetOnAfterConsensus(TAfterAssemble Value) { FAfterConsensus = std::move(Value); }
  const TAfterAssemble& OnAfterAmbiguity() const { return FAfterAmbiguity; }
  void SetOnAfterAmbiguity(TAfterAssemble Value) { FAfterAmbiguity = std::move(Value); }

  std::int32_t FSavedVexs = 0;
  bool AutoSaveProj = false;
  bool AutoSaveContig = false;
  // Threads for the pair tests of the neighbour search, the pass over a long precontig and the
  // placements; 0 = one per
  // processor the process may run on. Results are applied in the order of one thread, so
  // they never depend on it.
  std::int32_t NeighborThreads = 0;

 protected:
  std::int32_t LoadThreads() const override { return WorkerThreads(); }

 private:
  bool Assemble(bool ForcePrecontig);
  // NeighborThreads, or one per processor this process may run on.
  std::int32_t WorkerThreads() const;
  bool NeighborSearch();
  void RemoveLonelySamples();
  TVexObjEx* PickSeed(bool ForcePrecontig) const;
  void MarkMainComponent(TVexObj* Seed);
  void GrowFrom(TPrecObj& Prec, TVexObj* Seed, TVexObj* S);
  void TryOverlap(TPrecObj& Prec, TVexObj& S);
  void DropUnassembled();
  // Places every line; a line whose gaps cannot all go in is left out with a log line. False
  // when a placement failed, the user aborted, or fewer than two samples are left.
  bool PlaceLines(TPrecObj& Prec);
  bool AbortPolled();
  // The end of an aborted run: OnAbort, the abort signal and the "Task aborted" box.
  void Aborted();
  // The memory message of a step that ran out of memory and the line naming its cause, into
  // the log; RanOutOfMemory from then on.
  void LogNoMemory(const std::string& Text, const std::string& Cause);

  // The threads of the running StartAssembly (none outside it).
  std::unique_ptr<TWorkerPool> FPool;
  TNotifyEvent FAbort;
  bool FContigSaved = false;
  bool FRanOutOfMemory = false;
  bool FReferenceNoMemory = false;  // a comparison of the reference ran out of memory
  TAfterAssemble FAfterConsensus;
  TAfterAssemble FAfterAmbiguity;
};

}  // namespace vexil
