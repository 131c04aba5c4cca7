#pragma once
// The precontig: the growing consensus string an assembly builds from one seed sample before
// any sample is placed in the alignment matrix. Every sample that overlaps it well enough is
// merged into it; at the end every member is placed inside it by semi-global alignment,
// which gives the sample its first matrix column.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "GrowingText.h"
#include "VexilDNA.h"

namespace vexil {

class TVexObj;
class TWorkerPool;

class TPrecObj {
 public:
  TPrecObj() = default;

  // Seeds the precontig: the seed's screen name becomes ParentName and is appended to
  // AssembledList (no duplicate test), the seed is marked Assembled, and Bases := its good
  // bases upper-cased.
  void DefinePrecontig(TVexObj& unVex);

  // Aligns the sample's good bases (reverse-complemented when Reverse) locally with the
  // precontig, extends the alignment positionally by the overhangs that face each other and
  // takes the consensus character of every compared column. When the identity reaches
  // AsmblParam.IdentProc over at least AsmblParam.MinOverlap columns, Bases becomes
  // lead + consensus + trail, the sample is reverse-complemented in place when Reverse, its
  // screen name is added to AssembledList and the result is true; otherwise nothing changes.
  // Only the compared stretch of the precontig is replaced: the rest is neither copied nor
  // moved, and the word index follows the change.
  // An alignment that runs out of memory throws its EAlignmentMemoryError (unit Alignments),
  // nothing changed, for the caller to report.
  bool OverlapVex(TVexObj& unVex, bool Reverse);

  // FindWordOrientation(Bases(), Other, WordSize), answered from the precontig's word index:
  // 1 when a WordSize-letter window of Other (upper-cased) occurs in the precontig, else -1
  // when one of its reverse complement does, else 0.
  std::int32_t WordOrientation(const std::string& Other, std::int32_t WordSize) const;

  // Places the sample inside the final precontig: its good region gets the gaps the placement
  // inserted and AsmOffset the matrix column of its base 1 (possibly negative). Out of memory:
  // the placement's EAlignmentMemoryError, the sample untouched. RefusedGap tells whether
  // every gap went in (see ApplyPlacement).
  bool SubStringAlignment(TVexObj& unVex);
  // The two halves of SubStringAlignment, for placements computed ahead: the sample's good
  // bases as they are aligned, and the result of the alignment applied to the sample. The
  // result of ApplyPlacement is the first column of the sample where a gap could not go in
  // (its trace has no free sample there), 0 when all did: such a sample is not aligned with
  // the others and must not take part in the consensus.
  static std::string PlacementText(TVexObj& unVex);
  std::int32_t ApplyPlacement(TVexObj& unVex, std::int32_t Offset, const std::string& Gapped) const;

  // Appended unless already present (ignoring case).
  void AddComposit(const std::string& CompositName);
  // 0-based index ignoring case, -1 when absent.
  std::int32_t IndexOfComposit(const std::string& CompositName) const;
  // Removes the name; an absent name is reported in an error box and changes nothing.
  void DeleteComposit(const std::string& CompositName);
  // The first name; empty after a bug report when the list is empty.
  std::string UrmatorulComposit() const;
  std::int32_t PrecontigLength() const { return static_cast<std::int32_t>(FText.Size()); }
  // The precontig (upper case), as a copy, and as the text the alignments read.
  std::string Bases() const { return FText.Text(); }
  const TGrowingText& Text() const { return FText; }
  // Some name of AssembledList equals (case-sensitively) the screen name of one of the
  // sample's neighbours.
  bool CanMergeVex(const TVexObj& unVex) const;

  // Threads for the pass over a long precontig (none: this thread alone).
  TWorkerPool* Workers = nullptr;

  // ApplyPlacement's result for the last SubStringAlignment.
  std::int32_t RefusedGap = 0;

  std::string ParentName;
  REngScor Scores;
  REngAsm AsmblParam;
  // Screen names, seed first; changed only by the members above, which keep the index below.
  std::vector<std::string> AssembledList;

 private:
  TGrowingText FText;  // the bases, upper case
  // The first index of every name of AssembledList, lower-cased, for its first FIndexed
  // entries: a growth of thousands of samples asks for each of them.
  mutable std::unordered_map<std::string, std::int32_t> FIndexOf;
  mutable std::size_t FIndexed = 0;
};

}  // namespace vexil
