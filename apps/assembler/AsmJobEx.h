#pragma once
// The assembly itself: which samples overlap, a precontig grown from one seed through the
// graph of overlapping samples, every assembled sample placed in the alignment matrix, and
// the consensus line built column by column from the placed samples.
#include <cstdint>
#include <functional>
#include <string>

#include "AsmJobAbstract.h"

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
  bool StartAssembly(bool ForcePrecontig);

  // Some line (the contig included) was read from SampleName, ignoring case.
  bool CheckDuplicateSample(const std::string& SampleName) const;
  // The last line was read from SampleName, ignoring case.
  bool CheckSampleIsContig(const std::string& SampleName) const;

  // The consensus letter of one column, or the character 0 for none. The reference never
  // votes, it only vetoes columns where it has no untrimmed base.
  char ColumnConsensus(std::int32_t MatrixCol) const;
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

  // Re-applies the logged manual edits from FromCol on; the manual-edit operations fill it.
  void RestoreEdits(std::int32_t FromCol);
  // Writes the project file to ProjName; true when it was written.
  bool Save();

  const TNotifyEvent& OnAbort() const { return FAbort; }
  void SetOnAbort(TNotifyEvent Value) { FAbort = std::move(Value); }
  const TAfterAssemble& OnAfterConsensus() const { return FAfterConsensus; }
  void SetOnAfterConsensus(TAfterAssemble Value) { FAfterConsensus = std::move(Value); }
  const TAfterAssemble& OnAfterAmbiguity() const { return FAfterAmbiguity; }
  void SetOnAfterAmbiguity(TAfterAssemble Value) { FAfterAmbiguity = std::move(Value); }

  std::int32_t FSavedVexs = 0;
  bool AutoSaveProj = false;
  bool AutoSaveContig = false;
  // Threads for the pair tests of the neighbour search and for the placements; 0 = one per
  // processor. Results are applied in the order of one thread, so they never depend on it.
  std::int32_t NeighborThreads = 0;

private:
  bool NeighborSearch();
  void RemoveLonelySamples();
  TVexObjEx* PickSeed(bool ForcePrecontig) const;
  void MarkMainComponent(TVexObj* Seed);
  void GrowFrom(TPrecObj& Prec, TVexObj* Seed, TVexObj* S);
  void TryOverlap(TPrecObj& Prec, TVexObj& S);
  void DropUnassembled();
  bool PlaceLines(TPrecObj& Prec);
  bool AbortPolled();

  TNotifyEvent FAbort;
  TAfterAssemble FAfterConsensus;
  TAfterAssemble FAfterAmbiguity;
};

}  // namespace vexil
