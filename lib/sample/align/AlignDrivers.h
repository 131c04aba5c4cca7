#pragma once
// What the drivers of the local alignment share: SeqA as they read it, the buffers a thread
// keeps between its calls, and the drivers that call one another. Internal to the sample
// library.
#include <cstdint>
#include <string>
#include <vector>

#include "AlignKernels.h"
#include "GrowingText.h"
#include "WorkerPool.h"

namespace vexil {

// SeqA as the banded filter and the pass by columns read it: a plain string, or a growing
// text whose word index gives the occurrences of a piece without a pass over the text.
struct TSeqA {
  const std::string* Plain = nullptr;
  const TGrowingText* Text = nullptr;
  std::int64_t Size() const {
    return Plain ? static_cast<std::int64_t>(Plain->size())
                 : static_cast<std::int64_t>(Text->Size());
  }
  char At(std::int64_t c) const {
    return Plain ? (*Plain)[static_cast<std::size_t>(c)] : Text->At(static_cast<std::size_t>(c));
  }
  // Letters From .. From + Count - 1 (all inside SeqA) in one piece.
  const char* Stretch(std::int64_t From, std::int64_t Count, std::string& Scratch) const {
    if (Plain) return Plain->data() + From;
    Scratch.clear();
    Text->AppendTo(static_cast<std::size_t>(From), static_cast<std::size_t>(Count), Scratch);
    return Scratch.data();
  }
};

// Buffers kept between the calls of one thread, so that the N*(N-1)/2 comparisons of an
// assembly allocate nothing once the largest pair has been seen.
struct TAlignScratch {
  TAlignedBytes Striped;  // rows, masks and letter profiles of the score pass
  std::vector<std::int32_t> Prev, Cur;
  std::vector<std::int64_t> Prev64, Cur64;
  std::vector<std::int32_t> LettersA;  // SeqA widened, so that eight letters load at once
  TAlignedBytes Columns;               // scores of every row at each block's last letter
  std::vector<std::int32_t> Zeros;     // the left edge of the first block
  std::vector<std::int32_t> Top;       // the row above a tile
  TAlignedBytes Rows;                  // every block-th row of the score pass, as it kept it
  // Traceback bytes of one block. Not zero-filled: every byte the traceback reads is written
  // first, and the threads of a neighbour search each start with empty buffers.
  std::unique_ptr<std::uint8_t[]> Trace;
  std::size_t TraceSize = 0;
};
extern thread_local TAlignScratch tScratch;
extern thread_local RLocalAlignmentStats tLocalStats;
extern thread_local bool tColumnsUsed;  // the last local alignment of this thread ran by columns

// LocalAlignment of two non-empty strings (align/LocalAlignment.cpp); Columns false keeps the
// whole matrix of a long SeqA out of the pass by columns (for the stretch that pass aligns).
// Needed: the bytes of what it is filling, once it knows them; the strings and positions
// change only after its last allocation.
void LocalAlignmentOf(std::string& SeqA, std::string& SeqB, std::int32_t& StartA,
                      const REngScor& Scores, std::int32_t& EndB, std::int32_t& EndA,
                      std::int32_t& StartB, bool Columns, std::uint64_t& Needed);

// LocalAlignment on bands of diagonals ("Bound B3: bands", align/BandedLocal.cpp); false, with
// nothing changed, when the filter does not apply or would not pay. Needed: the bytes of the
// bands it fills. Known gets a score that some cell reaches, when the first bands were filled
// (else it is left as it was). ByColumns: the whole matrix would go to the pass by columns in
// bytes, which fills cells about sixteen times as fast as the bands with their traceback, so
// bands of more than a sixteenth of the matrix do not pay.
bool BandedLocalAlignment(const TSeqA& SeqA, std::string& AlignedA, std::string& SeqB,
                          std::int32_t& StartA, const REngScor& Scores, std::int32_t& EndB,
                          std::int32_t& EndA, std::int32_t& StartB, std::uint64_t& Needed,
                          bool ByColumns, std::int64_t& Known);

// The seed of the cuts of the pass by columns at random letters (SetAlignmentPassCuts); 0:
// none.
std::uint32_t AlignmentPassCuts();

// The span of the pass by columns of la x lb letters: how many letters before the first it
// answers for each part starts ("Bound B6: the reading span", align/ColumnsLocal.cpp); 0 when
// the pass does not apply.
std::int64_t ColumnsSpan(std::int64_t la, std::int64_t lb, const REngScor& Scores);

// The whole matrix of a long SeqA, column by column (align/ColumnsLocal.cpp); false when it
// does not apply (ColumnsSpan). Pool: the threads that share the pass, or none. Known (0 when
// none is known) is a score that some cell of the matrix reaches.
bool ColumnsLocalAlignment(const TSeqA& SeqA, std::string& AlignedA, std::string& SeqB,
                           std::int32_t& StartA, const REngScor& Scores, std::int32_t& EndB,
                           std::int32_t& EndA, std::int32_t& StartB, TWorkerPool* Pool,
                           std::uint64_t& Needed, std::int64_t Known);

}  // namespace vexil
