#pragma once
// The assembler's additions to the DNA primitives (unit VexilDNA), kept in a unit of their
// own: the neighbour test of two samples, the orientation test by a common word, the file-kind
// tests and the assembly defaults.
#include <cstdint>
#include <string>
#include <vector>

#include "Alignments.h"
#include "VexilDNA.h"

namespace vexil {

class TVexObj;
class TWorkerPool;

// WordSize 20, IdentProc 80, MinOverlap 25: the assembly defaults of the whole system.
void DefaultEngAsm(REngAsm& value);

// What the neighbour test needs of one sample, prepared once: its good bases upper-cased
// (ASCII letters), their reverse complement, and the word index of the forward form.
struct TNeighborProbe {
  std::string Good;
  std::string GoodRC;
  TWordIndex Words;    // of Good
  TWordIndex WordsRC;  // of GoodRC: only where a partner of the sample has no index

  void Prepare(TVexObj& Sample, std::int32_t WordSize);
  // Good and GoodRC only. The index of a reference of megabases takes some 27 bytes a base;
  // its pairs read the indexes of the other side instead (ProbesAreNeighbors).
  void PrepareUnindexed(TVexObj& Sample);
  void IndexReverse(std::int32_t WordSize) { WordsRC.Build(GoodRC, WordSize); }
};

// Which of the prepared samples of a neighbour search goes without a word index: the one with
// the most good bases, when it has more than all the samples behind it together (so its index
// would take more than the reverse indexes those then need); -1 when none. Lengths are the
// sizes of the good bases, in line order.
std::int32_t UnindexedProbe(const std::vector<std::size_t>& Lengths);

// The neighbour test on prepared samples, without linking: whether B (forward, else reverse
// complemented) shares a WordSize-letter word with A and, for the first orientation that
// does, passes SequencesOverlap against A. Every window of B is tried, the one that ends at
// B's last letter included. Safe to call from several threads at once. An orientation known
// to share no word (TSharedWords) may be passed as false and is not searched. A shared word is
// a window of both sides, so when A has no index, B's two indexes are searched with A's
// windows instead: the answer is the same. An overlap test that runs out of memory ends the
// test with its EAlignmentMemoryError.
bool ProbesAreNeighbors(const TNeighborProbe& A, const TNeighborProbe& B, const REngScor& Scores,
                        const REngAsm& Params, bool MayShareForward = true,
                        bool MayShareReverse = true);

// Which pairs of prepared samples can share a WordSize-letter word, for all pairs at once, so
// that the word search of the neighbour test runs only where a word may be shared: words are
// compared by a hash, so a pair not found shares no word, and a pair found is still searched
// exactly by ProbesAreNeighbors.
//
// The work stays near the number of pairs found, whatever repeats the samples hold. Every
// distinct word (hash) has its set of owners, the probes whose good bases hold it; words with
// the same owners share one set, and each probe keeps the distinct sets of its own words and
// of its reverse complement's words. The candidates of probe I are the union of the owners of
// I's words, so marking each of I's distinct sets once gives exactly the probes the plain pair
// loop over every word finds; a word repeated within a read, or common to the many reads that
// cover a repeat, costs once per read, not once per word and pair.
class TSharedWords {
 public:
  // On the threads of Pool when one is given (not from inside one of its work items); the
  // sets are the same either way.
  void Build(const std::vector<TNeighborProbe>& Probes, std::int32_t WordSize,
             TWorkerPool* Pool = nullptr);
  // Forward[j] (Reverse[j]) set for every j > I whose good bases (reverse complemented) may
  // share a word with the good bases of probe I; both resized to the number of probes.
  void Candidates(std::int32_t I, std::vector<std::uint8_t>& Forward,
                  std::vector<std::uint8_t>& Reverse) const;
  // Owners the last Candidates call looked at, for tests of the bound above.
  std::int64_t LastVisited() const { return FVisited; }

 private:
  std::vector<std::int64_t> FSetStart;  // set r: FOwners[FSetStart[r] .. FSetStart[r + 1])
  std::vector<std::int32_t> FOwners;    // the probes of each set, ascending
  std::vector<std::vector<std::int32_t>> FForward, FReverse;  // per probe: its distinct sets
  mutable std::int64_t FVisited = 0;
};

// ProbesAreNeighbors on the two samples; on true each is added to the other's neighbour list
// (A's list first). Out of memory: its EAlignmentMemoryError, nothing linked.
bool SamplesAreNeighbors(TVexObj& SampleA, TVexObj& SampleB, const REngScor& Scores,
                         const REngAsm& Params);

// 1 when a WordSize-letter window of Other (upper-cased) occurs in Seq (upper-cased), else -1
// when a window of Other's reverse complement does, else 0 (always 0 for a WordSize below 1
// or an Other shorter than WordSize). The forward orientation is tried first.
std::int32_t FindWordOrientation(const std::string& Seq, const std::string& Other,
                                 std::int32_t WordSize);

// ABIF, SCF, FASTA, SEQ, TXT or GenBank by extension.
bool IsSupportedFile(const std::string& FileName);
// The extension is ".SorloProj", ignoring case.
bool IsProjectFile(const std::string& FileName);
// A GenBank file with more than one record ("//" on a line of its own); false when missing.
bool IsMultiGbkFile(const std::string& FileName);
// A FASTA file with more than one record (">" at the start of a line); false when the file
// cannot be read (after ReadWholeFile's message).
bool IsMultiFastaFile(const std::string& FileName);

}  // namespace vexil
