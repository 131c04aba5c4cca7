#pragma once
// The assembler's placement of a read inside the growing consensus: a semi-global alignment
// in which every letter of the read is placed while the consensus may stand out on both
// sides. It belongs with the pairwise alignment routines (unit Alignments) and is kept in a
// unit of its own beside them.
#include <cstdint>
#include <string>
#include <vector>

namespace vexil {

// Places Sample inside Precontig with fixed scores (match +1, mismatch -1, gap -2; exact byte
// comparison; blanks of both are ignored). Sample is replaced by its gapped form: all its
// letters in order, "^" wherever the precontig has a letter the sample lacks. The result is
// the 0-based position in Precontig (blanks removed) of the sample's first letter. Among end
// rows of equal score the first wins; letters standing before the precontig's first letter
// give offset 0.
// When the alignment cannot get the memory it needs (AlignmentMemoryLimit of unit Alignments,
// or a failed allocation) Sample becomes "-" + its letters without blanks and the result is
// -1; nobody is told (TPlacementIndex::Place gives the message, for a caller that tells the
// user). A long placement stops with EAlignmentAborted when the user aborts the job
// (TAlignmentAbortScope of unit Alignments).
std::int32_t SubStringAlignment(const std::string& Precontig, std::string& Sample);

// What the last placement of this thread did, for tests and benchmarks: the cells it filled
// (every pass, without the walk back), the passes over bands of the matrix, whether it
// filled the whole matrix, and whether a walk back left the bands it was proven to stay in
// (a fault: the placement is then made over the whole matrix).
struct RPlacementStats {
  std::int64_t Cells = 0;
  std::int32_t BandPasses = 0;
  bool WholeMatrix = false;
  bool BandLeft = false;
  // The loss D whose bands the second pass filled (0 when the first pass decided).
  std::int64_t Loss = 0;
};
RPlacementStats LastPlacementStats();

// One precontig with an index of its words, for placing many samples in it; Place gives
// exactly what SubStringAlignment gives, except that where that one returns -1 for want of
// memory, these throw EAlignmentMemoryError ("[2] There is not sufficient memory ...", with
// the precontig's and the sample's lengths; the constructor's with the sample's as 0) and
// leave Sample as it was. Place may run on several threads at once.
//
// Only the parts of the matrix that can hold a placement at least as good as one already
// found are filled ("Bound P1: placement bands" in align/Placement.cpp), and the traceback is
// kept for a block of rows at a time and refilled from checkpoint rows, so memory grows with
// the sample's length times a block, never with the product of the two lengths.
class TPlacementIndex {
 public:
  explicit TPlacementIndex(const std::string& Precontig);

  std::int32_t Place(std::string& Sample) const;

  // The precontig without blanks.
  const std::string& Text() const { return FText; }

  // Letters of an indexed word.
  static constexpr std::size_t kWordLength = 8;
  // Appends to Starts the 0-based start in Text of every exact occurrence of the Length
  // letters at Piece (none when Length is below kWordLength); false, with Starts incomplete,
  // once more than Cap starts were found.
  bool Occurrences(const char* Piece, std::size_t Length, std::vector<std::int64_t>& Starts,
                   std::size_t Cap) const;

 private:
  // Place, with Needed set to the bytes of what it is filling once it knows them.
  std::int32_t PlaceIn(std::string& Sample, std::uint64_t& Needed) const;

  std::string FText;
  std::vector<std::uint32_t> FHeads;  // per hash slot: 1-based first position of a word, 0 none
  std::vector<std::uint32_t> FNext;   // per position: 1-based next position of the same slot
  std::uint64_t FMask = 0;
  int FShift = 64;
  // The top bits of the multiplied word, so that every letter of it counts.
  std::uint64_t SlotOf(std::uint64_t Key) const {
    return (Key * 0x9E3779B97F4A7C15ULL) >> FShift & FMask;
  }
};

}  // namespace vexil
