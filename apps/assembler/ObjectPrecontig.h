#pragma once
// The precontig: the growing consensus string an assembly builds from one seed sample before
// any sample is placed in the alignment matrix. Every sample that overlaps it well enough is
// merged into it; at the end every member is placed inside it by semi-global alignment,
// which gives the sample its first matrix column.
#include <cstdint>
#include <string>
#include <vector>

#include "VexilDNA.h"

namespace vexil {

class TVexObj;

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
  // An alignment that runs out of memory throws its EAlignmentMemoryError (unit Alignments),
  // nothing changed, for the caller to report.
  bool OverlapVex(TVexObj& unVex, bool Reverse);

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
  std::int32_t PrecontigLength() const { return static_cast<std::int32_t>(Bases.size()); }
  // Some name of AssembledList equals (case-sensitively) the screen name of one of the
  // sample's neighbours.
  bool CanMergeVex(const TVexObj& unVex) const;

  // ApplyPlacement's result for the last SubStringAlignment.
  std::int32_t RefusedGap = 0;

  std::string ParentName;
  REngScor Scores;
  REngAsm AsmblParam;
  std::vector<std::string> AssembledList;  // screen names, seed first
  std::string Bases;                       // upper case
};

}  // namespace vexil
