#pragma once
// The kernels of the local alignment: their jobs, the layouts of their buffers and the table
// that chooses them. Internal to the sample library (Alignments.h is the callers' header).
//
// Glossary: this unit's words and the field's.
//   SeqA, SeqB         the two sequences; the matrix has a row for every letter of SeqB and a
//                      column for every letter of SeqA (row 1 and column 1 are the "-" in
//                      front).
//   read, text         query and target (parasail, ksw2): in the pass by columns the read
//                      (SeqB) is striped across the lanes and the text (SeqA, a precontig or a
//                      reference) gives one pass row per letter.
//   letters            residues; a letter's profile is the query profile of Farrar's method.
//   striped            Farrar's striped layout: lane l of vector s holds letter l * seg + s.
//   steps carried into the next lane
//                      Farrar's lazy-F loop: the leftward (gap) steps that cross from one
//                      lane into the next, carried until no cell changes.
//   blind              the first vectors the lazy-F loop updates without testing first.
//   byte pass          the 8-bit saturating pass (parasail's "sat" / ksw2's 8-bit path).
//   Top                255 - bias, the largest value the byte pass can hold.
//   hot                a text letter where some lane of the byte pass holds Top, that is,
//                      saturated at the top of the byte range.
//   block, tile        checkpoint spacing; a tile is block x block cells refilled for the
//                      traceback from the kept row above it and the kept column left of it.
//   walk back          the traceback.
//   band               the cells of a range of diagonals (letter of SeqA minus letter of SeqB).
//   Known              a score some cell of the matrix is known to reach (a lower bound of the
//                      best score).
//
// How a local alignment is decided (LocalAlignment, align/LocalAlignment.cpp), each step
// allowed only by its written bound, ties included:
//   1. Bands: a read that lies almost whole in a long SeqA is decided on bands of diagonals
//      around the exact occurrences of its pieces ("Bound B3: bands", align/BandedLocal.cpp).
//   2. Byte pass: otherwise, for a SeqA at least four times SeqB's length, the whole matrix
//      is filled by columns in saturating bytes (align/BytePass.cpp; what that decides is
//      "Bound B4: byte pass", align/ColumnsLocal.cpp), over the read's last letters only when
//      Known allows ("Bound B5: the read's letters in front", align/ColumnsLocal.cpp).
//   3. Blocks: once Known reaches Top, the byte pass need only find the hot letters, which it
//      does in blocks of the text (ByteHotBody, align/BytePass.cpp).
//   4. Exact stretch: the runs of hot letters are filled again in 16 or 32 bits, each from
//      span letters before it, and only the stretch of SeqA the best cell's walk back can
//      read is aligned ("Bound B6: the reading span", align/ColumnsLocal.cpp).
//   5. Tiles: every other pair is filled by the striped pass by rows, which keeps every
//      block-th row and column; the walk back refills only the tiles it passes through
//      (align/LocalAlignment.cpp). Scores too large for 32 bits ("Bound B1: 32-bit sums",
//      align/AlignDispatch.cpp) go to the cell-by-cell form in 64 bits.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Alignments.h"
#include "AlignmentsDetail.h"

// The instruction set of the AVX-512 kernels. A test build takes their intrinsics from
// SIMDe's portable forms and compiles them without it (tests/Avx512FromSimde.h), so that
// they run on any x86 processor with AVX2.
#ifndef VEXIL_TARGET_AVX512
#define VEXIL_TARGET_AVX512 __attribute__((target("avx512bw")))
#endif

namespace vexil {

// Traceback byte: the step in the low two bits, and a flag for a cell whose score is 0 (the
// traceback stops there). This is all the traceback needs of the score matrix.
constexpr std::uint8_t kStepDiag = 0;  // "\": both letters aligned
constexpr std::uint8_t kStepUp = 1;    // "|": gap against a letter of SeqB
constexpr std::uint8_t kStepLeft = 2;  // "-": letter of SeqA against a gap
constexpr std::uint8_t kZeroScore = 4;
constexpr std::uint8_t kStepMask = 3;

// The tile refill (TraceTile) runs 8 or 4 cells at a time; a tile's rows are padded to a
// multiple of 8 letters, so that either kernel's last group stays inside the row.
constexpr int kTileGroup = 8;

// Bytes aligned for vectors of up to 64 bytes, not zero-filled: every byte read is written
// first.
struct TAlignedBytes {
  std::unique_ptr<std::uint8_t[]> Raw;
  std::size_t Size = 0;
  std::uint8_t* Get(std::size_t n) {
    if (Size < n) {
      Raw.reset();
      Size = 0;
      Raw.reset(new std::uint8_t[n + 64]);
      Size = n;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(Raw.get());
    return Raw.get() + ((64 - at % 64) % 64);
  }
};

struct TBestCell {
  std::int64_t Score = 0;
  std::int32_t Row = 0;  // matrix row r (letter r-1 of SeqB)
  std::int32_t Col = 0;  // k: letter k of SeqA (matrix column k+1)
};

// Counts filled cells and asks whether the user aborted every kPollCells.
struct TAbortTicker {
  std::int64_t Cells = 0;
  void Add(std::int64_t n) {
    Cells += n;
    if (Cells >= kPollCells) {
      Cells = 0;
      CheckAlignmentAbort();
    }
  }
};

// ---- The striped passes ------------------------------------------------------------------

// A pass by columns that other threads may shorten while it runs (ColumnsLocalAlignment):
// before each stretch of text letters it asks how far it may fill.
class TPassReach {
 public:
  // The end (a text letter of the job, at most Want) up to which the pass may fill; when it
  // is not beyond the letters already filled, the pass ends there.
  virtual std::int32_t Reach(std::int32_t Want) = 0;

 protected:
  ~TPassReach() = default;
};

// What the score pass needs besides its buffers.
struct TStripedJob {
  const char* A;
  std::int32_t La;
  const char* B;
  std::int32_t Lb;
  const REngScor* Scores;
  std::int32_t Block;            // checkpoint columns at letters Block, 2 * Block, ... below La,
                                 // checkpoint rows after every Block rows
  std::int32_t* Cols;            // (La - 1) / Block columns of Lb scores
  std::uint8_t* RowsOut;         // Lb / Block rows, each as the pass keeps it (striped)
  std::uint8_t* Memory;          // TStripedLayout::MemoryBytes(La, Letters) bytes, 64-byte aligned
  std::int32_t Letters;          // distinct letters of B
  const std::uint8_t* LetterOf;  // per byte: its profile number
  // B continues here after its first Lb - TailLength letters (a text in two parts); none when
  // TailLength is 0.
  const char* Tail = nullptr;
  std::int32_t TailLength = 0;
  // ColumnOrder: rows of the pass before this one take no part in the best cell.
  std::int32_t CountFrom = 0;
  // ColumnOrder: asked before every stretch of rows; none: all Lb rows.
  TPassReach* Reach = nullptr;
  // The lanes of the kernel chosen for the job (TStripedLayout::Lanes), which its buffers are
  // laid out by; a kernel of other lanes refuses the job rather than read them otherwise.
  std::size_t Lanes = 0;
};

// The rows (text letters) a pass by columns may fill, asked of the job's Reach a stretch at a
// time.
struct TRowReach {
  static constexpr std::int32_t kRows = 1024;
  const TStripedJob& Job;
  std::int32_t End;  // the rows granted so far
  explicit TRowReach(const TStripedJob& J) : Job(J), End(J.Reach ? 0 : J.Lb) {}
  // Whether row I is filled: the rows are asked for in order.
  bool Allows(std::int32_t I) {
    if (I < End) return true;
    if (!Job.Reach || I >= Job.Lb) return false;
    End = Job.Reach->Reach(std::min(Job.Lb, I + kRows));
    return I < End;
  }
};

// How a striped pass lays out its buffers: lane l of a vector holds the cells of letters
// l * seg .. l * seg + seg - 1 of a row of La letters, one vector per position s < seg. Every
// kernel is chosen together with its layout (StripedKernel, ChooseColumnKernels), and whoever
// sizes or reads its buffers does so through that layout only.
struct TStripedLayout {
  std::size_t Lanes = 0;
  std::size_t CellBytes = 0;  // 1, 2 or 4
  std::size_t VectorBytes() const { return Lanes * CellBytes; }
  std::size_t Segments(std::size_t La) const { return (La + Lanes - 1) / Lanes; }
  // One row of the pass, as it keeps it (TStripedJob::RowsOut).
  std::size_t RowBytes(std::size_t La) const { return Segments(La) * VectorBytes(); }
  // TStripedJob::Memory: three rows, the masks, and a profile per distinct letter.
  std::size_t MemoryBytes(std::size_t La, std::int32_t Letters) const {
    return (4 + std::size_t(Letters)) * RowBytes(La);
  }
  // The score of letter C (0-based) of a row of La letters kept by the pass.
  std::int32_t CellOf(const std::uint8_t* Row, std::size_t La, std::size_t C) const {
    const std::size_t seg = Segments(La);
    const std::size_t at = (C % seg) * Lanes + C / seg;
    if (CellBytes == 2) return reinterpret_cast<const std::int16_t*>(Row)[at];
    return reinterpret_cast<const std::int32_t*>(Row)[at];
  }
};

// A kernel of V lanes given a job laid out for others: a fault of the kernel choice, which
// would otherwise read and write past its buffers.
template <int V>
inline void CheckJobLanes(const TStripedJob& job) {
  if (job.Lanes != std::size_t(V))
    throw std::logic_error("The alignment kernel does not match its buffers");
}

// The pass rows (text letters) of the byte pass where some cell holds Top, as runs.
struct THotRows {
  std::vector<std::pair<std::int32_t, std::int32_t>> Runs;  // first and last hot pass row
  void Add(std::int32_t Row) {
    if (!Runs.empty() && Runs.back().second + 1 == Row)
      Runs.back().second = Row;
    else
      Runs.push_back({Row, Row});
  }
};

// What the byte pass adds to every diagonal step so that nothing it adds is negative, and the
// largest value it holds (Top, "Bound B4: byte pass").
inline std::int32_t ByteBias(const REngScor& s) {
  return std::max<std::int32_t>(0, -std::min<std::int32_t>(s.Match, s.NonMatch));
}
inline std::int32_t ByteTop(const REngScor& s) {
  return 255 - ByteBias(s);
}

// ---- Bands and tiles -----------------------------------------------------------------------

// The best cell of the bands so far, in row order: the larger score, then the later row, then
// the later letter of SeqA.
struct TBandBest {
  std::int64_t Score = 0, Row = -1, Col = -1;
  void Offer(std::int64_t h, std::int64_t i, std::int64_t c) {
    if (h > 0 && (h > Score || (h == Score && (i > Row || (i == Row && c > Col))))) {
      Score = h;
      Row = i;
      Col = c;
    }
  }
};

// One band for the kernel of scores of type T: 32 bits, or 16 where the scores fit them
// (Fits16Bits), which takes twice the cells per instruction.
template <typename T>
struct TBandJobOf {
  const T* Letters;  // letter i + Lo + t of SeqA is Letters[i + LetterAt + t], widened
  std::int64_t LetterAt;
  const char* B;
  std::int64_t La, Lb, Lo, W;
  const REngScor* Scores;
  std::uint8_t* Trace;  // Lb rows of W bytes
  T* Prev;              // W + 2 scores each; index t + 1 holds cell t
  T* Cur;
};
typedef TBandJobOf<std::int32_t> TBandJob;
typedef TBandJobOf<std::int16_t> TBandJob16;

// The refill of one tile of the walk back (TraceTile): a block of columns, rows 0 .. Lb - 1 of
// the pass.
struct TTileJob {
  const std::int32_t* A;  // the block's letters as ints, padded to Stride with -1
  std::int32_t Stride;    // a multiple of kTileGroup
  const char* B;          // the rows' letters
  std::int32_t Lb;
  const REngScor* Scores;
  std::int32_t* Prev;  // Stride + 1 scores each, work space
  std::int32_t* Cur;
  std::uint8_t* Trace;       // Lb rows of Stride traceback bytes
  const std::int32_t* Left;  // per row: the score left of the block
  const std::int32_t* Top;   // the row above the first (Stride + 1 scores, index 0 the left
                             // edge); all 0 when null
};

// ---- Which kernel runs (align/AlignDispatch.cpp) -------------------------------------------
//
// Every pass is chosen there, with the lanes and the cell width its buffers are laid out by, so
// that a caller that reads those buffers (the walk back reads kept rows of the striped pass)
// reads them as the kernel that wrote them.
typedef TBestCell (*TStripedKernel)(const TStripedJob&);
typedef TBestCell (*TByteKernel)(const TStripedJob&, THotRows&);
typedef bool (*THotKernel)(const TStripedJob&, THotRows&);
typedef void (*TBandKernel)(const TBandJob&, TBandBest&);
typedef void (*TBand16Kernel)(const TBandJob16&, TBandBest&);
typedef void (*TTileKernel)(const TTileJob&);

struct TStripedKernelInfo : TStripedLayout {
  TStripedKernel Run = nullptr;
};

struct TByteKernelInfo : TStripedLayout {
  TByteKernel Run = nullptr;  // none: no byte pass on this processor
  // The hot letters alone, in blocks of the text, when a best cell is known to be hot; false
  // when it does not take the job (a read of many distinct letters).
  THotKernel Hot = nullptr;
};

// One instruction set: its passes by rows and by columns in 16 and 32 bits, and by columns in
// bytes where it has the saturating byte instructions.
struct TKernelSet {
  TStripedKernel Rows16, Rows32, Columns16, Columns32;
  std::size_t Lanes16, Lanes32;
  TByteKernel Columns8;
  THotKernel Hot8;
  std::size_t Lanes8;
  // One band of diagonals with its traceback, in 32 bits; 8 lanes with AVX-512 too, whose
  // 16-lane comparisons of 32-bit lanes the compiler does not keep in vectors. The same holds
  // for the refill of a tile of the walk back.
  TBandKernel Band;
  TBand16Kernel Band16;
  TTileKernel Tile;
};

// The set of the processor and of SetAlignmentKernels.
const TKernelSet& Kernels();

// The striped pass by rows (checkpoints for the walk back) or by columns, in 16 bits when
// Narrow, else 32.
TStripedKernelInfo StripedKernel(bool ByColumns, bool Narrow);

struct TColumnKernels {
  TStripedKernelInfo Exact;
  TByteKernelInfo Bytes;
};

// The passes by columns of la x lb letters: the exact one, and the byte pass in front of it
// where the processor and the scores allow one.
TColumnKernels ChooseColumnKernels(std::int64_t la, std::int64_t lb, const REngScor& Scores);

// The widths that hold every sum of a pass ("Bound B1: 32-bit sums",
// "Bound B2: 16-bit pass"), and the scores the byte pass applies to.
bool Fits32Bits(std::int64_t la, std::int64_t lb, const REngScor& s);
bool Fits16Bits(std::int64_t la, std::int64_t lb, const REngScor& s);
bool FitsBytePass(const REngScor& s);

// The kernels of each instruction set, behind the table (tests call them one by one).
#if VEXIL_ALIGN_X86
TBestCell Striped16Avx2(const TStripedJob& job);
TBestCell Striped32Avx2(const TStripedJob& job);
TBestCell Striped16Avx512(const TStripedJob& job);
TBestCell Striped32Avx512(const TStripedJob& job);
TBestCell Columns16Avx2(const TStripedJob& job);
TBestCell Columns32Avx2(const TStripedJob& job);
TBestCell Columns16Avx512(const TStripedJob& job);
TBestCell Columns32Avx512(const TStripedJob& job);
TBestCell Columns8Avx512(const TStripedJob& job, THotRows& Hot);
TBestCell Columns8Avx2(const TStripedJob& job, THotRows& Hot);
bool Hot8Avx512(const TStripedJob& job, THotRows& Hot);
bool Hot8Avx2(const TStripedJob& job, THotRows& Hot);
void TraceTileAvx2(const TTileJob& job);
void FillBandAvx2(const TBandJob& job, TBandBest& best);
void FillBand16Avx2(const TBandJob16& job, TBandBest& best);
#endif
TBestCell Striped16Generic(const TStripedJob& job);
TBestCell Striped32Generic(const TStripedJob& job);
TBestCell Columns16Generic(const TStripedJob& job);
TBestCell Columns32Generic(const TStripedJob& job);
void TraceTileGeneric(const TTileJob& job);
void FillBandGeneric(const TBandJob& job, TBandBest& best);
void FillBand16Generic(const TBandJob16& job, TBandBest& best);

}  // namespace vexil
