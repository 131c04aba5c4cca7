#pragma once
// Pairwise comparison of two base strings: a local alignment with traceback, the consensus
// character of one aligned column and the overlap test that decides whether two reads overlap
// well enough to be assembled. All strings are 8-bit base letters; positions are 1-based.
//
// These routines run once per pair of samples in an assembly and once per sample against the
// growing consensus, so the alignment keeps no matrix: a vectorised first pass finds the best
// cell and keeps the scores of every block-th row and column, and the traceback refills only
// the tiles its walk crosses; a read that lies almost whole in a long sequence is decided on
// bands of diagonals a bound proves enough, and where no bound applies the whole matrix of a
// long sequence is filled in saturating bytes first (over the read's last letters only, and in
// blocks of the text, once a score some cell reaches is known), only the stretches where a
// cell reaches the top of a byte again exactly, and only the stretch the best cell's walk can
// reach is aligned (lib/sample/align/, whose overview is in AlignKernels.h). Buffers are reused
// between calls of the same thread.
// Results are those of the full score-matrix form, tie for tie.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VexilDNA.h"
#include "VexilErrors.h"

namespace vexil {

// What an alignment that could not get the memory it needs reports: the message for the user
// ("[1] There is not sufficient memory to complete this task. Memory required: ... KBytes"),
// the letters of the two sequences it was given and the bytes it needed.
struct RAlignmentNoMemory {
  std::string Text;
  std::int64_t LengthA = 0;  // SeqA, or the precontig of a placement
  std::int64_t LengthB = 0;  // SeqB, or the sample of a placement
  std::uint64_t Bytes = 0;
};

// An alignment could not get the memory it needs. Nobody has been told yet: the job or
// program that called it tells the user once, with what the comparison concerned, and fails
// that comparison. what() is the message.
class EAlignmentMemoryError : public EVexilError {
 public:
  explicit EAlignmentMemoryError(RAlignmentNoMemory Details)
      : EVexilError(Details.Text), FDetails(std::move(Details)) {}
  const RAlignmentNoMemory& Details() const { return FDetails; }

 private:
  RAlignmentNoMemory FDetails;
};

// The user asked to abort the job while an alignment ran (see TAlignmentAbortScope).
class EAlignmentAborted : public EVexilError {
 public:
  using EVexilError::EVexilError;
};

// While a scope lives, long alignments (local alignments and placements, on any thread) ask
// every few million cells whether the user wants to abort: on the thread that opened the
// scope they poll the job host (JobHost), at most every few milliseconds; on other threads
// they see what that thread saw. Once an abort was seen, every alignment that asks throws
// EAlignmentAborted. A scope opened while another lives does nothing; of two opened at once
// one owns the scope and the other does nothing.
class TAlignmentAbortScope {
 public:
  TAlignmentAbortScope();
  ~TAlignmentAbortScope();
  TAlignmentAbortScope(const TAlignmentAbortScope&) = delete;
  TAlignmentAbortScope& operator=(const TAlignmentAbortScope&) = delete;

  // This scope is the one that lives (it was opened while no other did).
  bool Owner() const { return FOwner; }

  // Polls the job host now when called on the scope's thread; true once an abort was seen.
  static bool Poll();

 private:
  bool FOwner = false;
};

// Throws EAlignmentAborted once an abort was seen (polling first, see TAlignmentAbortScope).
void CheckAlignmentAbort();

// Which kernels the alignments run: the best the processor offers (AVX-512 or AVX2 where
// present), at most the AVX2 ones, or the generic ones every processor runs; for benchmarks
// and for tests of each path. The results are the same.
enum class TAlignKernels { akBest, akAvx2, akGeneric };
void SetAlignmentKernels(TAlignKernels Kernels);
TAlignKernels AlignmentKernels();
// The AVX2 kernels run: the processor has AVX2 and the generic ones are not asked for.
bool AlignmentUsesAvx2();
// The AVX-512 kernels run (where there are some): the processor has AVX-512BW and the best
// kernels are asked for.
bool AlignmentUsesAvx512();
// The whole matrix of a read against a long text is first filled in bytes where the
// processor can (AVX2 or AVX-512), and only its undecided stretches again in 16 or 32 bits;
// off, the exact pass fills all of it. On by default; for tests and benchmarks of both. The
// results are the same.
void SetAlignmentBytePass(bool On);
// Once some cell is known to score at least the largest value the byte pass holds, that pass
// looks only for the text letters where a cell holds it, in blocks of the text; off, it runs
// by columns as it does otherwise. On by default; for tests and benchmarks of both. The
// results are the same, and so are the letters filled again.
void SetAlignmentHotBlocks(bool On);
// The pass over a long text is shared out in pieces as the threads of a pool come free; with
// a Seed other than 0 the pieces are also cut at random letters the seed picks, on one
// thread as on several, so that tests can try many ways of sharing. 0 by default; the
// results are the same.
void SetAlignmentPassCuts(std::uint32_t Seed);

// Smith-Waterman with linear gaps (every gap position costs Scores.GapOpen), exact byte
// comparison. SeqA and SeqB are replaced by their aligned forms (gaps as "-"); StartA..EndA
// and StartB..EndB are the letters, in the strings as passed in, that take part. An empty
// alignment has Start = End + 1. On ties the diagonal beats up and left, and up beats left;
// among equal best scores the last cell in row order (rows = letters of SeqB) ends the
// alignment. An empty SeqA or SeqB gives an empty alignment (StartA = length + 1, EndA =
// length, the same for B) and two empty aligned strings.
// Throws EAlignmentMemoryError when the memory it needs is more than AlignmentMemoryLimit or
// cannot be had (every allocation of the alignment, its traceback and its bands included);
// SeqA and SeqB and the positions are then left as they were. A long alignment stops with
// EAlignmentAborted when the user aborts the job.
void LocalAlignment(std::string& SeqA, std::string& SeqB, std::int32_t& StartA,
                    const REngScor& Scores, std::int32_t& EndB, std::int32_t& EndA,
                    std::int32_t& StartB);

class TGrowingText;
class TWorkerPool;

// LocalAlignment of a long text that stays as it is: AlignedA receives SeqA's aligned form, the
// rest is that of LocalAlignment on SeqA.Text(), tie for tie. The text's word index gives the
// bands a bound proves enough, where it proves some; otherwise the whole matrix is filled,
// column by column (see align/ColumnsLocal.cpp), without a copy of the text, in parts on the
// threads of Pool when one is given (not from inside one of its work items).
void LocalAlignment(const TGrowingText& SeqA, std::string& AlignedA, std::string& SeqB,
                    std::int32_t& StartA, const REngScor& Scores, std::int32_t& EndB,
                    std::int32_t& EndA, std::int32_t& StartB, TWorkerPool* Pool = nullptr);
// The last LocalAlignment of this thread filled the whole matrix of a long SeqA by columns
// and aligned only the stretch that holds the alignment; for tests and benchmarks.
bool LastLocalAlignmentByColumns();

// What the last LocalAlignment of this thread did, for tests and benchmarks: whether it was
// decided on bands of diagonals (and how many cells they held), and whether a walk back left
// the bands it was proven to stay in (a fault: the whole matrix decides then).
struct RLocalAlignmentStats {
  bool Banded = false;
  std::int64_t BandCells = 0;
  bool BandLeft = false;
  // The half width the bound gave the bands that decided, when the bands of the first score
  // did not already hold them and were filled again (0 otherwise).
  std::int64_t BandHalfWidth = 0;
  // By columns: whether the byte pass ran first, and how many letters of the text the exact
  // pass then filled again (0: the byte pass decided alone).
  bool BytePass = false;
  std::int64_t ByteStretchLetters = 0;
  // Letters of the read in front that the byte pass left out (a score some cell reaches was
  // known, so that they could not make a best cell hot).
  std::int64_t ByteSkippedLetters = 0;
  // Letters of the text the byte pass left hot (before the runs were merged), and the parts of
  // that pass that ran in blocks of the text rather than by columns.
  std::int64_t ByteHotLetters = 0;
  std::int32_t HotBlockParts = 0;
};
RLocalAlignmentStats LastLocalAlignmentStats();

// The consensus of one aligned column: "!" when either character is outside
// "-ACEGNTXacgnt", A itself when both are equal ignoring ASCII case, "E" for two different
// bases, "X" for a base against a gap or a marked column.
char ConsensusChar(char A, char B);

// Aligns copies of SeqA and SeqB locally, extends the alignment by the overhangs both reads
// have on the left and on the right, and counts the columns whose consensus is "E" or "X".
// Identity = (L - mismatches) * 100 / L; true when Identity >= Params.IdentProc and
// L >= Params.MinOverlap. An empty read gives Identity 0 and false; an alignment that runs out
// of memory throws its EAlignmentMemoryError (Identity is 0 then).
bool SequencesOverlapEx(const std::string& SeqA, const std::string& SeqB, const REngScor& Scores,
                        float& Identity, const REngAsm& Params);
bool SequencesOverlap(const std::string& SeqA, const std::string& SeqB, const REngScor& Scores,
                      const REngAsm& Params);

// Bytes one alignment may take (default: half the physical memory). A larger need is refused
// like a failed allocation: on Linux an oversized allocation would not fail cleanly but be
// killed by the kernel once its pages are touched.
std::uint64_t AlignmentMemoryLimit();
void SetAlignmentMemoryLimit(std::uint64_t bytes);

// The exact words (WordSize letters) of one sequence, for the neighbour pre-test: whether a
// window of another sequence occurs anywhere in it, answered in time linear in the other
// sequence instead of a substring search per window. Comparison is exact (bytes).
class TWordIndex {
 public:
  TWordIndex() = default;
  TWordIndex(std::string_view Own, std::int32_t WordSize) { Build(Own, WordSize); }

  void Build(std::string_view Own, std::int32_t WordSize);
  std::int32_t WordSize() const { return FWordSize; }
  // Word occurs in the indexed sequence (a word of another length never does).
  bool Contains(std::string_view Word) const;
  // 1-based start of the first window of Other, of the starts 1 .. length(Other) - WordSize + 1
  // (the window that ends at Other's last letter included), that occurs in the indexed
  // sequence; 0 when none does, and always when WordSize is below 1.
  std::int32_t FirstCommonWindow(std::string_view Other) const;

 private:
  bool Lookup(std::uint64_t hash, const char* word) const;

  std::string FOwn;
  std::int32_t FWordSize = 0;
  std::vector<std::uint32_t> FSlots;  // 1-based start in FOwn of a distinct word; 0 = free
  std::vector<std::uint32_t> FTags;   // upper hash bits of the word in the same slot
  std::uint64_t FMask = 0;
};

}  // namespace vexil
