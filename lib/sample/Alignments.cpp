#include "Alignments.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "AlignmentsDetail.h"
#include "GrowingText.h"
#include "WordHash.h"
#include "WorkerPool.h"
#include "VexilPlatform.h"

#if VEXIL_ALIGN_X86
#include <immintrin.h>
#endif
// The instruction set of the AVX-512 kernels. A test build takes their intrinsics from
// SIMDe's portable forms and compiles them without it (tests/Avx512FromSimde.h), so that
// they run on any x86 processor with AVX2.
#ifndef VEXIL_TARGET_AVX512
#define VEXIL_TARGET_AVX512 __attribute__((target("avx512bw")))
#endif

// How the local alignment is filled. The matrix has a row for every letter of SeqB and a
// column for every letter of SeqA.
//
// A first pass keeps scores only, in lanes of 16 or 32 bits, with SeqA's columns striped
// across the lanes (lane l holds columns l * seg .. l * seg + seg - 1, one vector per seg
// position): the diagonal and upward steps of a whole row then need no lane of their
// neighbour, and the leftward steps that cross from one lane into the next are carried over
// afterwards until nothing changes. Every cell gets the value of the cell-by-cell form. The
// pass keeps the largest value of each row and the last row that reached the running
// maximum, from which the best cell (the last in row order among equal maxima) is read; and
// for every row the score at each multiple of a block of columns.
//
// The pass also keeps every block-th row. The traceback then refills only the tiles of
// block x block cells its walk passes through, each from the kept row above it and the kept
// column left of it, with the cell-by-cell choices of the step; memory grows with the lengths
// times a block, never with their product.

namespace vexil {

void ReportNoMemory(TAlignmentTask Task, std::uint64_t Bytes, std::int64_t La, std::int64_t Lb) {
  RAlignmentNoMemory details;
  details.Text = "[";
  details.Text += std::to_string(static_cast<int>(Task));
  details.Text += "] There is not sufficient memory to complete this task. Memory required: ";
  details.Text += std::to_string(Bytes / 1024);
  details.Text += " KBytes";
  details.LengthA = La;
  details.LengthB = Lb;
  details.Bytes = Bytes;
  throw EAlignmentMemoryError(std::move(details));
}

std::vector<TDiagonalBand> MergedBands(std::vector<TDiagonalBand> Bands, std::int64_t Lo, std::int64_t Hi) {
  for (TDiagonalBand& b : Bands) {
    b.Lo = std::max(b.Lo, Lo);
    b.Hi = std::min(b.Hi, Hi);
  }
  // Bands of equal Lo merge into one whatever their order, so the sort need not be stable.
  std::sort(Bands.begin(), Bands.end(), [](const TDiagonalBand& a, const TDiagonalBand& b) { return a.Lo < b.Lo; });
  std::vector<TDiagonalBand> out;
  for (const TDiagonalBand& b : Bands) {
    if (b.Lo > b.Hi) continue;
    if (!out.empty() && b.Lo <= out.back().Hi + 1) out.back().Hi = std::max(out.back().Hi, b.Hi);
    else out.push_back(b);
  }
  return out;
}

namespace {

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

std::uint64_t DefaultMemoryLimit() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::uint64_t(1) << 32;
  return std::uint64_t(pages) * std::uint64_t(pageSize) / 2;
}

std::atomic<std::uint64_t>& MemoryLimit() {
  static std::atomic<std::uint64_t> limit{DefaultMemoryLimit()};
  return limit;
}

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

// Buffers kept between the calls of one thread, so that the N*(N-1)/2 comparisons of an
// assembly allocate nothing once the largest pair has been seen.
struct TAlignScratch {
  TAlignedBytes Striped;               // rows, masks and letter profiles of the score pass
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
thread_local TAlignScratch tScratch;
thread_local RLocalAlignmentStats tLocalStats;
thread_local bool tColumnsUsed = false;  // the last local alignment of this thread ran by columns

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

// ---- The striped score pass ---------------------------------------------------------------

// What the score pass needs besides its buffers.
struct TStripedJob {
  const char* A;
  std::int32_t La;
  const char* B;
  std::int32_t Lb;
  const REngScor* Scores;
  std::int32_t Block;    // checkpoint columns at letters Block, 2 * Block, ... below La,
                         // checkpoint rows after every Block rows
  std::int32_t* Cols;    // (La - 1) / Block columns of Lb scores
  std::uint8_t* RowsOut; // Lb / Block rows, each as the pass keeps it (striped)
  std::uint8_t* Memory;  // TStripedLayout::MemoryBytes(La, Letters) bytes, 64-byte aligned
  std::int32_t Letters;  // distinct letters of B
  const std::uint8_t* LetterOf;  // per byte: its profile number
  // B continues here after its first Lb - TailLength letters (a text in two parts); none when
  // TailLength is 0.
  const char* Tail = nullptr;
  std::int32_t TailLength = 0;
  // ColumnOrder: rows of the pass before this one take no part in the best cell.
  std::int32_t CountFrom = 0;
  // The lanes of the kernel chosen for the job (TStripedLayout::Lanes), which its buffers are
  // laid out by; a kernel of other lanes refuses the job rather than read them otherwise.
  std::size_t Lanes = 0;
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
  if (job.Lanes != std::size_t(V)) throw std::logic_error("The alignment kernel does not match its buffers");
}

// A lane shift: lane 0 of out gets `in`, lane l the lane l - 1 of v. One shuffle of the
// registers (through memory, each row would wait for a store to reach its load), and without
// a vector result, which would change the calling convention between the AVX2 and the
// generic build.
template <typename Vec, typename T, int V, std::size_t... I>
inline __attribute__((always_inline)) void ShiftInLanes(Vec& out, const Vec& v, T in, std::index_sequence<I...>) {
  const Vec fill = Vec{} + in;
  out = __builtin_shufflevector(fill, v, 0, (V + static_cast<int>(I))...);
}
template <typename Vec, typename T, int V>
inline __attribute__((always_inline)) void ShiftIn(Vec& out, const Vec& v, T in) {
  static_assert(sizeof(Vec) == sizeof(T) * V, "a lane of the vector is a T");
  ShiftInLanes<Vec, T, V>(out, v, in, std::make_index_sequence<V - 1>());
}

template <typename Vec>
inline __attribute__((always_inline)) bool AnyLane(const Vec& mask) {
  std::uint64_t words[sizeof(Vec) / 8];
  std::memcpy(words, &mask, sizeof mask);
  std::uint64_t any = 0;
  for (std::size_t i = 0; i < sizeof(Vec) / 8; ++i) any |= words[i];
  return any != 0;
}

#define VX_MAX(a, b) ((a) > (b) ? (a) : (b))

// The largest letter of A (0-based, below La) whose cell in a striped row of V lanes and Seg
// vectors holds v; -1 when none. Letter c sits in lane c / Seg of vector c % Seg.
template <typename T, int V>
inline std::int32_t LastStripedLetterWith(const T* Cells, T v, std::int32_t La, std::int32_t Seg) {
  for (int l = V - 1; l >= 0; --l)
    for (std::int32_t s = Seg - 1; s >= 0; --s) {
      const std::int64_t c = std::int64_t(l) * Seg + s;
      if (c < La && Cells[std::size_t(s) * V + std::size_t(l)] == v) return static_cast<std::int32_t>(c);
    }
  return -1;
}

// ColumnOrder: the pass runs over the transposed matrix (A is the read, B the long text), and
// the best cell is the last in the order of the untransposed rows: the largest lane row (a
// letter of A), then the latest pass row. Best.Row and Best.Col are then those of the
// untransposed matrix.
template <typename T, int V, bool ColumnOrder = false>
inline __attribute__((always_inline)) TBestCell StripedScoreBody(const TStripedJob& job) {
  typedef T Vec __attribute__((vector_size(sizeof(T) * V)));
  CheckJobLanes<V>(job);
  const std::int32_t la = job.La, lb = job.Lb;
  const std::int32_t seg = (la + V - 1) / V;
  Vec* rows[3];
  for (int b = 0; b < 3; ++b) rows[b] = reinterpret_cast<Vec*>(job.Memory) + std::size_t(b) * std::size_t(seg);
  Vec* masks = reinterpret_cast<Vec*>(job.Memory) + 3 * std::size_t(seg);
  Vec* profiles = reinterpret_cast<Vec*>(job.Memory) + 4 * std::size_t(seg);
  const REngScor& sc = *job.Scores;

  // Lanes past SeqA's end: masked to 0, so that they never take part in a maximum. They
  // lie after every real column, so they feed no real cell.
  const std::int32_t fullSegs = std::max(0, std::min(seg, la - (V - 1) * seg));
  for (std::int32_t s = 0; s < seg; ++s)
    for (int l = 0; l < V; ++l) masks[s][l] = std::int64_t(l) * seg + s < la ? T(-1) : T(0);
  for (int p = 0; p < 256; ++p) {
    if (job.LetterOf[p] == 0xFF) continue;
    Vec* prof = profiles + std::size_t(job.LetterOf[p]) * std::size_t(seg);
    for (std::int32_t s = 0; s < seg; ++s)
      for (int l = 0; l < V; ++l) {
        const std::int64_t c = std::int64_t(l) * seg + s;
        prof[s][l] = c < la && static_cast<unsigned char>(job.A[c]) == p ? T(sc.Match) : T(sc.NonMatch);
      }
  }
  std::vector<std::size_t> edges;
  for (std::int64_t k = job.Block; k < la; k += job.Block) {
    const std::int64_t c = k - 1;
    edges.push_back(std::size_t(c % seg) * V + std::size_t(c / seg));
  }

  const T negT = std::numeric_limits<T>::min() / 2;
  Vec vZero = {};
  Vec vGap, vNeg;
  for (int l = 0; l < V; ++l) {
    vGap[l] = T(sc.GapOpen);
    vNeg[l] = negT;
  }
  for (std::int32_t s = 0; s < seg; ++s) rows[0][s] = vZero;  // row 1: all 0
  int prevB = 0, curB = 1, candB = -1;
  T runMax = 0;
  std::int32_t candRow = -1;
  TAbortTicker ticker;
  const std::int32_t headLength = lb - job.TailLength;
  std::int32_t bestLane = -1;  // ColumnOrder: the letter of A of the best cell, 0-based
  auto lastLetterWith = [&](const T* cells, T v) { return LastStripedLetterWith<T, V>(cells, v, la, seg); };
  const std::int32_t blind = std::min<std::int32_t>(seg, 2);
  Vec vLast = vZero;  // the last vector of the row before, kept in a register
  for (std::int32_t i = 0; i < lb; ++i) {
    const char bi = i < headLength ? job.B[i] : job.Tail[i - headLength];
    const Vec* P = profiles + std::size_t(job.LetterOf[static_cast<unsigned char>(bi)]) * std::size_t(seg);
    const Vec* Hp = rows[prevB];
    Vec* Hc = rows[curB];
    Vec vHd;
    ShiftIn<Vec, T, V>(vHd, vLast, T(0));  // column 1 ("-") scores 0
    Vec vF = vNeg;
    vF[0] = T(sc.GapOpen);  // the step left from column 1
    Vec vMax = vZero;
    std::int32_t s = 0;
    for (; s < seg; ++s) {
      Vec h = vHd + P[s];
      const Vec e = Hp[s] + vGap;
      h = VX_MAX(h, e);
      h = VX_MAX(h, vF);
      h = VX_MAX(h, vZero);
      if (s >= fullSegs) h &= masks[s];
      Hc[s] = h;
      vMax = VX_MAX(vMax, h);
      vF = h + vGap;
      vHd = Hp[s];
    }
    vLast = Hc[seg - 1];
    // Leftward steps from one lane into the next, until no cell changes; into the first
    // vectors without asking (see ByteColumnsBody).
    for (int sweep = 0; sweep < V; ++sweep) {
      ShiftIn<Vec, T, V>(vF, Vec(vF), negT);
      s = 0;
      if (sweep == 0)
        for (; s < blind; ++s) {
          Vec h = VX_MAX(Hc[s], vF) & masks[s];
          Hc[s] = h;
          vMax = VX_MAX(vMax, h);
          vF = h + vGap;
        }
      bool settled = false;
      for (; s < seg; ++s) {
        Vec h = Hc[s];
        if (!AnyLane((vF > h) & masks[s])) {
          settled = true;
          break;
        }
        h = VX_MAX(h, vF) & masks[s];
        Hc[s] = h;
        vMax = VX_MAX(vMax, h);
        vF = h + vGap;
      }
      if (s >= seg) vLast = Hc[seg - 1];
      if (settled) break;
    }
    const T* cells = reinterpret_cast<const T*>(Hc);
    if constexpr (ColumnOrder) {
      // Equal maxima: the larger letter of A wins, then the later row; every row that reaches
      // the running maximum is searched at once, so no row needs to be kept. Most rows stay
      // below it, which one comparison of the lanes tells.
      Vec vRun;
      for (int l = 0; l < V; ++l) vRun[l] = runMax > 0 ? runMax : T(1);
      T rowMax = 0;
      if (AnyLane(vMax >= vRun))
        for (int l = 0; l < V; ++l) rowMax = vMax[l] > rowMax ? vMax[l] : rowMax;
      if (rowMax > 0 && rowMax >= runMax && i >= job.CountFrom) {
        const std::int32_t c = lastLetterWith(cells, rowMax);
        if (rowMax > runMax || c >= bestLane) {
          runMax = rowMax;
          bestLane = c;
          candRow = i;
        }
      }
      std::swap(prevB, curB);
      ticker.Add(la);
      continue;
    }
    T rowMax = 0;
    for (int l = 0; l < V; ++l) rowMax = vMax[l] > rowMax ? vMax[l] : rowMax;
    for (std::size_t e = 0; e < edges.size(); ++e) job.Cols[e * std::size_t(lb) + std::size_t(i)] = cells[edges[e]];
    if ((i + 1) % job.Block == 0)
      std::memcpy(job.RowsOut + std::size_t(i / job.Block) * std::size_t(seg) * sizeof(Vec), Hc, std::size_t(seg) * sizeof(Vec));
    // The row that last reached the running maximum is kept aside; the next row goes to a
    // buffer that is neither this row nor that one.
    const int third = 3 - prevB - curB;
    int nextB;
    if (rowMax > 0 && rowMax >= runMax) {
      runMax = rowMax;
      candRow = i;
      candB = curB;
      nextB = prevB;
    } else {
      nextB = candB == prevB ? third : prevB;
    }
    prevB = curB;
    curB = nextB;
    ticker.Add(la);
  }
  TBestCell best;
  if constexpr (ColumnOrder) {
    if (runMax == 0) {  // no cell is positive: the very last one is the best
      best.Row = la + 1;
      best.Col = lb;
      return best;
    }
    best.Score = runMax;
    best.Row = bestLane + 2;
    best.Col = candRow + 1;
    return best;
  }
  if (runMax == 0) {  // no cell is positive: the very last one is the best
    best.Row = lb + 1;
    best.Col = la;
    return best;
  }
  const T* cand = reinterpret_cast<const T*>(rows[candB]);
  for (int l = V - 1; l >= 0 && best.Col == 0; --l)
    for (std::int32_t s2 = seg - 1; s2 >= 0; --s2) {
      const std::int64_t c = std::int64_t(l) * seg + s2;
      if (c < la && cand[std::size_t(s2) * V + std::size_t(l)] == runMax) {
        best.Col = static_cast<std::int32_t>(c + 1);
        break;
      }
    }
  best.Score = runMax;
  best.Row = candRow + 2;
  return best;
}

#if VEXIL_ALIGN_X86
__attribute__((target("avx2"))) TBestCell Striped16Avx2(const TStripedJob& job) {
  return StripedScoreBody<std::int16_t, 16>(job);
}
__attribute__((target("avx2"))) TBestCell Striped32Avx2(const TStripedJob& job) {
  return StripedScoreBody<std::int32_t, 8>(job);
}
VEXIL_TARGET_AVX512 TBestCell Striped16Avx512(const TStripedJob& job) {
  return StripedScoreBody<std::int16_t, 32>(job);
}
VEXIL_TARGET_AVX512 TBestCell Striped32Avx512(const TStripedJob& job) {
  return StripedScoreBody<std::int32_t, 16>(job);
}
#endif
TBestCell Striped16Generic(const TStripedJob& job) { return StripedScoreBody<std::int16_t, 8>(job); }
TBestCell Striped32Generic(const TStripedJob& job) { return StripedScoreBody<std::int32_t, 4>(job); }

// The same pass over the transposed matrix (ColumnOrder above).
#if VEXIL_ALIGN_X86
__attribute__((target("avx2"))) TBestCell Columns16Avx2(const TStripedJob& job) {
  return StripedScoreBody<std::int16_t, 16, true>(job);
}
__attribute__((target("avx2"))) TBestCell Columns32Avx2(const TStripedJob& job) {
  return StripedScoreBody<std::int32_t, 8, true>(job);
}
VEXIL_TARGET_AVX512 TBestCell Columns16Avx512(const TStripedJob& job) {
  return StripedScoreBody<std::int16_t, 32, true>(job);
}
VEXIL_TARGET_AVX512 TBestCell Columns32Avx512(const TStripedJob& job) {
  return StripedScoreBody<std::int32_t, 16, true>(job);
}
#endif
TBestCell Columns16Generic(const TStripedJob& job) { return StripedScoreBody<std::int16_t, 8, true>(job); }
TBestCell Columns32Generic(const TStripedJob& job) { return StripedScoreBody<std::int32_t, 4, true>(job); }

// ---- The same pass by columns in bytes ----------------------------------------------------
//
// Scores of a read against text it does not come from stay small (below about 200 with the
// assembly's scores), so most of a long text is decided in lanes of one byte, twice as many
// as of 16 bits. The pass keeps H + bias in unsigned bytes that saturate: a diagonal step adds
// the letter's score + bias (bias = -min(Match, NonMatch, 0), so nothing added is negative)
// with saturation at 255 and subtracts bias with saturation at 0, which is max(0, H + score);
// the gap steps subtract G with saturation at 0. Every value is then at most its true value,
// and it is the true value whenever no addition saturated on the cell's best path: by
// induction along that path, each step from an exact cell gives at least the true value, and
// no value exceeds its true one. A saturated addition leaves 255 - bias (`Top`), the largest
// value the pass can hold at all; a text letter where some cell holds Top is "hot".
//
// What the byte pass decides (ColumnsLocalAlignment). Without a hot letter no addition
// saturated, so every cell holds its true value and the pass's best cell (in the tie order of
// the pass by columns) is the matrix's. With one, the best score is at least Top (a hot cell's
// true value is at least what it holds), and every cell c whose true value v is the best
// holds Top itself: if c is exact it holds v >= Top; if not, let p be the last cell on c's
// best path whose addition saturated; p holds Top, no step after it saturates, and each such
// step adds at least its true score (a floor at 0 only raises it), so c holds at least Top +
// v - v(p) >= Top, since no cell's true value exceeds the best. So every cell that can end
// the alignment, ties included, lies at a hot letter, and the pass of 16 or 32 bits fills the
// runs of hot letters again, each from span letters before it (the bound beside
// ColumnsLocalAlignment), which gives their best cells their true values and no cell more
// than its own; the last best of those is the matrix's. A part of the pass that starts with
// zeros span letters early holds at most true values too, and the best path of a best cell
// it answers for lies inside it, so the same holds for each part.
struct THotRows {
  std::vector<std::pair<std::int32_t, std::int32_t>> Runs;  // first and last hot pass row
  void Add(std::int32_t Row) {
    if (!Runs.empty() && Runs.back().second + 1 == Row) Runs.back().second = Row;
    else Runs.push_back({Row, Row});
  }
};

bool ByteColumnPassAllowed();
bool HotBlocksAllowed();
bool Fits16Bits(std::int64_t la, std::int64_t lb, const REngScor& s);

// What the byte pass adds to every diagonal step so that nothing it adds is negative, and the
// largest value it holds (Top, see above).
std::int32_t ByteBias(const REngScor& s) { return std::max<std::int32_t>(0, -std::min<std::int32_t>(s.Match, s.NonMatch)); }
std::int32_t ByteTop(const REngScor& s) { return 255 - ByteBias(s); }

// The byte pass applies: positive matches, every score and its bias within a byte, and some
// room below 255 for Top.
bool FitsBytePass(const REngScor& s) {
  if (s.Match <= 0 || s.GapOpen >= 0 || s.GapOpen < -255) return false;
  const std::int32_t bias = ByteBias(s);
  return s.Match + bias <= 255 && s.NonMatch + bias <= 255 && ByteTop(s) > s.Match;
}

// The letters of the read the byte pass may leave out in front, when some cell of the matrix
// is known to score Known or more: the most letters a for which Known - a * Match >= Top.
//
// Why the pass over the read's letters a .. n - 1 alone (the cells of the rows before a
// counting as 0) still leaves every best cell hot. Let e be a best cell (true value s* >=
// Known) and P the path of its walk back, each step of which gives its cell exactly its value
// from the value of the cell before it. Let c be P's last cell in the rows before a;
// its value is at most a * Match, as every cell scores at most Match for each letter of the
// read its path takes (0 when P starts in the window). The steps of P after c all lie in the
// window. If none of them saturates, each gives at least its true score from the value before
// it (a floor at 0 only raises a value), and the step out of c starts from 0, so e holds at
// least s* - v(c) >= Known - a * Match >= Top in bytes: Top itself, the largest value the
// pass holds. If one does, let p be the last cell where an addition saturates: p holds Top,
// and e holds at least Top + s* - v(p) >= Top, since no cell's value exceeds s*. Either way e
// holds Top, its text letter is hot, and the exact pass over the hot letters (the whole read)
// decides as it does after the pass over the whole read (see ByteColumnsBody). For a read
// hanging over an end of the text by a share f, Known is about f * Match * n: the pass then
// fills about (1 - f) * n letters of each column instead of n.
std::int64_t ByteWindowSkip(std::int64_t Known, std::int64_t Lb, const REngScor& s) {
  const std::int64_t top = ByteTop(s);
  if (s.Match <= 0 || Known <= top) return 0;
  return std::clamp<std::int64_t>((Known - top) / s.Match, 0, Lb - 1);
}

// The helpers below are inlined into the (flattened) kernels of their instruction set. They
// take and give their vectors by reference, so that no call passes a vector by value: the
// body that calls them is compiled without the instruction set, where a vector argument would
// change the calling convention (a hard error for some compilers).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#if VEXIL_ALIGN_X86
struct TByteVecAvx512 {
  typedef __m512i Vec;
  static constexpr int kLanes = 64;
  static VEXIL_TARGET_AVX512 inline void Set(Vec& r, std::uint8_t v) {
    r = _mm512_set1_epi8(static_cast<char>(v));
  }
  static VEXIL_TARGET_AVX512 inline void Adds(Vec& r, const Vec& a, const Vec& b) {
    r = _mm512_adds_epu8(a, b);
  }
  static VEXIL_TARGET_AVX512 inline void Subs(Vec& r, const Vec& a, const Vec& b) {
    r = _mm512_subs_epu8(a, b);
  }
  static VEXIL_TARGET_AVX512 inline void Max(Vec& r, const Vec& a, const Vec& b) {
    r = _mm512_max_epu8(a, b);
  }
  static VEXIL_TARGET_AVX512 inline void And(Vec& r, const Vec& a, const Vec& b) {
    r = _mm512_and_si512(a, b);
  }
  // Some lane of a (within mask) above b.
  static VEXIL_TARGET_AVX512 inline bool AnyAbove(const Vec& a, const Vec& b, const Vec& mask) {
    return (_mm512_cmpgt_epu8_mask(a, b) & _mm512_test_epi8_mask(mask, mask)) != 0;
  }
  static VEXIL_TARGET_AVX512 inline bool AnyAtLeast(const Vec& a, const Vec& b) {
    return _mm512_cmpge_epu8_mask(a, b) != 0;
  }
  // ShiftIn with 0 in registers: lane l of r gets lane l - 1 of v. The 128-bit lanes move up
  // one (the lowest gets zeros), and each lane then takes the last byte of the one below.
  static VEXIL_TARGET_AVX512 inline void ShiftUp(Vec& r, const Vec& v) {
    // (The masked form: the plain one reads an undefined vector, which GCC 12 warns of.)
    r = _mm512_alignr_epi8(v, _mm512_maskz_alignr_epi64(0xFF, v, _mm512_setzero_si512(), 6), 15);
  }
  // Lane 0 of r gets v (the others keep theirs).
  static VEXIL_TARGET_AVX512 inline void SetLane0(Vec& r, std::uint8_t v) {
    r = _mm512_mask_set1_epi8(r, 1, static_cast<char>(v));
  }
  // The lanes of a that equal b, one bit each.
  static VEXIL_TARGET_AVX512 inline std::uint64_t EqualLanes(const Vec& a, const Vec& b) {
    return _mm512_cmpeq_epi8_mask(a, b);
  }
  // Lanes where Letters equals L get Yes, the others No.
  static VEXIL_TARGET_AVX512 inline void Pick(Vec& r, const Vec& Letters, std::uint8_t L, const Vec& Yes,
                                                             const Vec& No) {
    r = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(Letters, _mm512_set1_epi8(static_cast<char>(L))), No, Yes);
  }
};

struct TByteVecAvx2 {
  typedef __m256i Vec;
  static constexpr int kLanes = 32;
  static __attribute__((target("avx2"))) inline void Set(Vec& r, std::uint8_t v) {
    r = _mm256_set1_epi8(static_cast<char>(v));
  }
  static __attribute__((target("avx2"))) inline void Adds(Vec& r, const Vec& a, const Vec& b) {
    r = _mm256_adds_epu8(a, b);
  }
  static __attribute__((target("avx2"))) inline void Subs(Vec& r, const Vec& a, const Vec& b) {
    r = _mm256_subs_epu8(a, b);
  }
  static __attribute__((target("avx2"))) inline void Max(Vec& r, const Vec& a, const Vec& b) {
    r = _mm256_max_epu8(a, b);
  }
  static __attribute__((target("avx2"))) inline void And(Vec& r, const Vec& a, const Vec& b) {
    r = _mm256_and_si256(a, b);
  }
  static __attribute__((target("avx2"))) inline bool AnyAbove(const Vec& a, const Vec& b, const Vec& mask) {
    // a > b in some lane: a - b (saturated at 0) is not 0 there.
    const Vec d = _mm256_and_si256(_mm256_subs_epu8(a, b), mask);
    return !_mm256_testz_si256(d, d);
  }
  static __attribute__((target("avx2"))) inline bool AnyAtLeast(const Vec& a, const Vec& b) {
    const Vec ge = _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), a);
    return _mm256_movemask_epi8(ge) != 0;
  }
  static __attribute__((target("avx2"))) inline void ShiftUp(Vec& r, const Vec& v) {
    r = _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 15);
  }
  static __attribute__((target("avx2"))) inline void SetLane0(Vec& r, std::uint8_t v) {
    r = _mm256_blend_epi32(r, _mm256_or_si256(_mm256_and_si256(r, _mm256_setr_epi32(-256, 0, 0, 0, 0, 0, 0, 0)),
                                               _mm256_setr_epi32(v, 0, 0, 0, 0, 0, 0, 0)), 1);
  }
  static __attribute__((target("avx2"))) inline std::uint64_t EqualLanes(const Vec& a, const Vec& b) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
  }
  static __attribute__((target("avx2"))) inline void Pick(Vec& r, const Vec& Letters, std::uint8_t L, const Vec& Yes,
                                                         const Vec& No) {
    r = _mm256_blendv_epi8(No, Yes, _mm256_cmpeq_epi8(Letters, _mm256_set1_epi8(static_cast<char>(L))));
  }
};
#endif

// Vectors From .. To - 1 of a row (see ByteRow); Masked: their lanes past the end go to 0.
template <typename W, bool Masked>
inline void ByteCells(std::int32_t From, std::int32_t To, const typename W::Vec* P, const typename W::Vec* Hp,
                      typename W::Vec* Hc, const typename W::Vec* masks, const typename W::Vec& vBias,
                      const typename W::Vec& vGap, typename W::Vec& vHd, typename W::Vec& vF, typename W::Vec& vMax) {
  using Vec = typename W::Vec;
  for (std::int32_t s = From; s < To; ++s) {
    Vec h, up;
    W::Adds(h, vHd, P[s]);
    W::Subs(h, h, vBias);
    W::Subs(up, Hp[s], vGap);
    W::Max(h, h, up);
    W::Max(h, h, vF);
    if constexpr (Masked) W::And(h, h, masks[s]);
    Hc[s] = h;
    W::Max(vMax, vMax, h);
    W::Subs(vF, h, vGap);
    vHd = Hp[s];
  }
}

// One row of the byte pass: vectors 0 .. seg - 1 of Hc from the row before (Hp), the letter
// scores P, the diagonal into vector 0 (vHd) and the leftward steps into vector 0 (vF); the
// vectors from fullSegs on hold lanes past the end, masked to 0. vMax gets the row's largest
// cells and vLast its last vector. blind: the first vectors the steps carried into the next
// lane are taken into without asking (see ByteColumnsBody).
template <typename W>
inline void ByteRow(const typename W::Vec* P, const typename W::Vec* Hp, typename W::Vec* Hc,
                    const typename W::Vec* masks, std::int32_t seg, std::int32_t fullSegs, std::int32_t blind,
                    const typename W::Vec& vBias, const typename W::Vec& vGap, typename W::Vec& vHd,
                    typename W::Vec& vF, typename W::Vec& vMax, typename W::Vec& vLast) {
  using Vec = typename W::Vec;
  constexpr int V = W::kLanes;
  ByteCells<W, false>(0, fullSegs, P, Hp, Hc, masks, vBias, vGap, vHd, vF, vMax);
  ByteCells<W, true>(fullSegs, seg, P, Hp, Hc, masks, vBias, vGap, vHd, vF, vMax);
  vLast = Hc[seg - 1];
  bool lastChanged = false;
  for (int sweep = 0; sweep < V; ++sweep) {
    W::ShiftUp(vF, Vec(vF));
    std::int32_t s = 0;
    if (sweep == 0)
      for (; s < blind; ++s) {
        Vec h = Hc[s];
        W::Max(h, h, vF);
        W::And(h, h, masks[s]);
        Hc[s] = h;
        W::Max(vMax, vMax, h);
        W::Subs(vF, h, vGap);
      }
    bool settled = false;
    for (; s < seg; ++s) {
      Vec h = Hc[s];
      if (!W::AnyAbove(vF, h, masks[s])) {
        settled = true;
        break;
      }
      W::Max(h, h, vF);
      W::And(h, h, masks[s]);
      Hc[s] = h;
      W::Max(vMax, vMax, h);
      W::Subs(vF, h, vGap);
    }
    if (s >= seg) lastChanged = true;
    if (settled) break;
  }
  if (lastChanged) vLast = Hc[seg - 1];
}

// The pass by columns (ColumnOrder of StripedScoreBody) in bytes: the best cell in the same
// tie order, exact when Hot stays empty; Hot gets the pass rows (text letters) where some cell
// holds Top, those before CountFrom included.
template <typename W>
inline TBestCell ByteColumnsBody(const TStripedJob& job, THotRows& Hot) {
  using Vec = typename W::Vec;
  constexpr int V = W::kLanes;
  CheckJobLanes<V>(job);
  const std::int32_t la = job.La, lb = job.Lb;
  const std::int32_t seg = (la + V - 1) / V;
  Vec* rows[2];
  for (int b = 0; b < 2; ++b) rows[b] = reinterpret_cast<Vec*>(job.Memory) + std::size_t(b) * std::size_t(seg);
  Vec* masks = reinterpret_cast<Vec*>(job.Memory) + 3 * std::size_t(seg);
  Vec* profiles = reinterpret_cast<Vec*>(job.Memory) + 4 * std::size_t(seg);
  const REngScor& sc = *job.Scores;
  const std::uint8_t bias = static_cast<std::uint8_t>(ByteBias(sc));
  const std::uint8_t top = static_cast<std::uint8_t>(ByteTop(sc));

  const std::int32_t fullSegs = std::max(0, std::min(seg, la - (V - 1) * seg));
  for (std::int32_t s = 0; s < seg; ++s) {
    std::uint8_t lanes[V];
    for (int l = 0; l < V; ++l) lanes[l] = std::int64_t(l) * seg + s < la ? 0xFF : 0;
    std::memcpy(&masks[s], lanes, sizeof lanes);
  }
  for (int p = 0; p < 256; ++p) {
    if (job.LetterOf[p] == 0xFF) continue;
    Vec* prof = profiles + std::size_t(job.LetterOf[p]) * std::size_t(seg);
    for (std::int32_t s = 0; s < seg; ++s) {
      std::uint8_t lanes[V];
      for (int l = 0; l < V; ++l) {
        const std::int64_t c = std::int64_t(l) * seg + s;
        lanes[l] = c >= la ? 0
                           : static_cast<std::uint8_t>((static_cast<unsigned char>(job.A[c]) == p ? sc.Match : sc.NonMatch) + bias);
      }
      std::memcpy(&prof[s], lanes, sizeof lanes);
    }
  }
  Vec vZero, vBias, vGap, vTop;
  W::Set(vZero, 0);
  W::Set(vBias, bias);
  W::Set(vGap, static_cast<std::uint8_t>(-sc.GapOpen));
  W::Set(vTop, top);
  Vec vRun;  // runMax, at least 1: a row's best matters once it reaches it
  W::Set(vRun, 1);
  for (std::int32_t s = 0; s < seg; ++s) rows[0][s] = vZero;
  int prevB = 0, curB = 1;
  std::uint8_t runMax = 0;
  std::int32_t candRow = -1, bestLane = -1;
  TAbortTicker ticker;
  const std::int32_t headLength = lb - job.TailLength;
  auto lastLetterWith = [&](const std::uint8_t* cells, std::uint8_t v) {
    return LastStripedLetterWith<std::uint8_t, V>(cells, v, la, seg);
  };
  // The last vector of the row before, kept in a register: the next row starts from it.
  Vec vLast = vZero;
  // Leftward steps into the next lane are carried into this many vectors without asking first:
  // carrying a step that changes nothing leaves every cell as it is, and costs less than the
  // branch that asks, whose answer the data decides.
  const std::int32_t blind = std::min<std::int32_t>(seg, 2);
  for (std::int32_t i = 0; i < lb; ++i) {
    const char bi = i < headLength ? job.B[i] : job.Tail[i - headLength];
    const Vec* P = profiles + std::size_t(job.LetterOf[static_cast<unsigned char>(bi)]) * std::size_t(seg);
    const Vec* Hp = rows[prevB];
    Vec* Hc = rows[curB];
    Vec vHd;
    W::ShiftUp(vHd, vLast);
    Vec vF = vZero;  // the step left from column 1 ("-", 0) scores below 0
    Vec vMax = vZero;
    ByteRow<W>(P, Hp, Hc, masks, seg, fullSegs, blind, vBias, vGap, vHd, vF, vMax, vLast);
    if (W::AnyAtLeast(vMax, vTop)) {
      Hot.Add(i);
    } else if (Hot.Runs.empty() && W::AnyAtLeast(vMax, vRun) && i >= job.CountFrom) {
      // The best cell matters only while nothing is hot: the same tie order as the pass of
      // StripedScoreBody by columns.
      std::uint8_t lanes[V];
      std::memcpy(lanes, &vMax, sizeof lanes);
      std::uint8_t rowMax = 0;
      for (int l = 0; l < V; ++l) rowMax = lanes[l] > rowMax ? lanes[l] : rowMax;
      const std::int32_t c = lastLetterWith(reinterpret_cast<const std::uint8_t*>(Hc), rowMax);
      if (rowMax > runMax || c >= bestLane) {
        runMax = rowMax;
        W::Set(vRun, runMax);
        bestLane = c;
        candRow = i;
      }
    }
    std::swap(prevB, curB);
    ticker.Add(la);
  }
  TBestCell best;
  if (runMax == 0) {
    best.Row = la + 1;
    best.Col = lb;
    return best;
  }
  best.Score = runMax;
  best.Row = bestLane + 2;
  best.Col = candRow + 1;
  return best;
}

// ---- The byte pass for hot letters only, in blocks of the text ------------------------------
//
// Once some cell is known to score Top or more, every best cell holds Top (see above), and the
// byte pass need find only the hot letters, not a best cell. It then runs the other way round:
// a block of kHotSegs * V letters of the text striped across the lanes, the read's letters one
// row each, so that a row spans kHotSegs vectors and what each row costs besides its cells (the
// shift at its start, the steps carried into the next lane, the check for Top) is shared by all
// of them; a block's rows, letter scores and text stay in the first-level cache. Each block
// starts from the last column of the one before it (every row's value at the letter in front
// of the block), and the recurrence is the same in the same saturating bytes (both gap steps
// subtract the same G, the diagonal adds the same score for the two letters), so every cell
// gets the value the pass by columns gives it, and the same letters are hot.
constexpr std::int32_t kHotSegs = 64;

// Buffers of the pass below, kept by each thread.
struct THotScratch {
  TAlignedBytes Bytes;
  std::vector<std::uint8_t> Column[2];  // the last column of a block, one byte per read letter
  std::vector<std::uint8_t> Hot;        // per letter of a block: some cell holds Top there
};
thread_local THotScratch tHotScratch;

// Which letters of the read's bytes have scores of their own: at most this many distinct ones
// (reads hold a handful); a read with more goes to the pass by columns.
constexpr std::int32_t kHotLetters = 24;

template <typename W>
inline bool ByteHotBody(const TStripedJob& job, THotRows& Hot) {
  using Vec = typename W::Vec;
  constexpr int V = W::kLanes;
  CheckJobLanes<V>(job);
  const std::int32_t w = job.La, lt = job.Lb;  // read letters (rows), text letters
  std::uint8_t classOf[256];
  std::uint8_t letterOf[kHotLetters];
  std::memset(classOf, 0xFF, sizeof classOf);
  std::int32_t classes = 0;
  for (std::int32_t i = 0; i < w; ++i) {
    const auto u = static_cast<unsigned char>(job.A[i]);
    if (classOf[u] != 0xFF) continue;
    if (classes == kHotLetters) return false;
    letterOf[classes] = u;
    classOf[u] = static_cast<std::uint8_t>(classes++);
  }
  THotScratch& scratch = tHotScratch;
  // Two rows, the masks, the profiles, and the block's text striped and plain.
  const std::size_t vectors = std::size_t(kHotSegs) * std::size_t(3 + classes) + 2 * std::size_t(kHotSegs);
  Vec* base = reinterpret_cast<Vec*>(scratch.Bytes.Get(vectors * sizeof(Vec)));
  Vec* rows[2] = {base, base + kHotSegs};
  Vec* masks = base + 2 * kHotSegs;
  Vec* profiles = base + 3 * kHotSegs;
  Vec* striped = profiles + std::size_t(classes) * kHotSegs;
  std::uint8_t* plain = reinterpret_cast<std::uint8_t*>(striped + kHotSegs);
  for (std::vector<std::uint8_t>& c : scratch.Column) c.assign(std::size_t(w), 0);
  // Every lane of a whole block holds a letter; the last block masks its own below.
  for (std::int32_t s2 = 0; s2 < kHotSegs; ++s2) W::Set(masks[s2], 0xFF);
  const REngScor& sc = *job.Scores;
  const std::uint8_t bias = static_cast<std::uint8_t>(ByteBias(sc));
  Vec vZero, vBias, vGap, vTop, vMatch, vNonMatch;
  W::Set(vZero, 0);
  W::Set(vBias, bias);
  W::Set(vGap, static_cast<std::uint8_t>(-sc.GapOpen));
  W::Set(vTop, static_cast<std::uint8_t>(ByteTop(sc)));
  W::Set(vMatch, static_cast<std::uint8_t>(sc.Match + bias));
  W::Set(vNonMatch, static_cast<std::uint8_t>(sc.NonMatch + bias));
  const std::uint8_t gap = static_cast<std::uint8_t>(-sc.GapOpen);
  const std::int32_t headLength = lt - job.TailLength;
  auto textAt = [&](std::int32_t j) { return static_cast<std::uint8_t>(j < headLength ? job.B[j] : job.Tail[j - headLength]); };
  std::vector<std::uint8_t>& hot = scratch.Hot;
  hot.resize(std::size_t(kHotSegs) * V);
  TAbortTicker ticker;
  int in = 0;  // the column before the block: Column[in]
  for (std::int32_t b0 = 0; b0 < lt; b0 += kHotSegs * V) {
    const std::int32_t nb = std::min<std::int32_t>(kHotSegs * V, lt - b0);
    const std::int32_t seg = (nb + V - 1) / V;
    const std::int32_t fullSegs = std::max(0, std::min(seg, nb - (V - 1) * seg));
    // The block's letters, then striped: letter l * seg + s2 to lane l of vector s2 (beyond the
    // text, in the last block, letters that match nothing and are masked to 0).
    if (b0 + nb <= headLength) std::memcpy(plain, job.B + b0, std::size_t(nb));
    else if (b0 >= headLength) std::memcpy(plain, job.Tail + (b0 - headLength), std::size_t(nb));
    else for (std::int32_t k = 0; k < nb; ++k) plain[k] = textAt(b0 + k);
    std::uint8_t* lanes = reinterpret_cast<std::uint8_t*>(striped);
    if (nb == seg * V) {
      for (int l = 0; l < V; ++l)
        for (std::int32_t s2 = 0; s2 < seg; ++s2) lanes[s2 * V + l] = plain[l * seg + s2];
    } else {
      for (int l = 0; l < V; ++l)
        for (std::int32_t s2 = 0; s2 < seg; ++s2) {
          const std::int32_t k = l * seg + s2;
          lanes[s2 * V + l] = k < nb ? plain[k] : 0;
        }
      for (std::int32_t s2 = fullSegs; s2 < seg; ++s2) {
        std::uint8_t valid[V];
        for (int l = 0; l < V; ++l) valid[l] = l * seg + s2 < nb ? 0xFF : 0;
        std::memcpy(&masks[s2], valid, sizeof valid);
      }
    }
    for (std::int32_t c = 0; c < classes; ++c) {
      Vec* prof = profiles + std::size_t(c) * kHotSegs;
      for (std::int32_t s2 = 0; s2 < seg; ++s2) {
        W::Pick(prof[s2], striped[s2], letterOf[c], vMatch, vNonMatch);
        if (s2 >= fullSegs) W::And(prof[s2], prof[s2], masks[s2]);
      }
    }
    std::fill(hot.begin(), hot.begin() + nb, 0);
    bool anyHot = false;
    const std::uint8_t* before = scratch.Column[in].data();  // each row's value in front of the block
    std::uint8_t* after = scratch.Column[1 - in].data();
    for (std::int32_t s2 = 0; s2 < seg; ++s2) rows[0][s2] = vZero;
    int prevB = 0, curB = 1;
    Vec vLast = vZero;
    const std::int32_t blind = std::min<std::int32_t>(seg, 2);
    for (std::int32_t i = 0; i < w; ++i) {
      const Vec* P = profiles + std::size_t(classOf[static_cast<unsigned char>(job.A[i])]) * kHotSegs;
      const Vec* Hp = rows[prevB];
      Vec* Hc = rows[curB];
      Vec vHd;
      W::ShiftUp(vHd, vLast);
      W::SetLane0(vHd, i > 0 ? before[i - 1] : std::uint8_t(0));
      Vec vF = vZero;
      W::SetLane0(vF, before[i] > gap ? static_cast<std::uint8_t>(before[i] - gap) : std::uint8_t(0));
      Vec vMax = vZero;
      ByteRow<W>(P, Hp, Hc, masks, seg, fullSegs, blind, vBias, vGap, vHd, vF, vMax, vLast);
      if (W::AnyAtLeast(vMax, vTop)) {
        anyHot = true;
        for (std::int32_t s2 = 0; s2 < seg; ++s2)
          for (std::uint64_t bits = W::EqualLanes(Hc[s2], vTop); bits != 0; bits &= bits - 1)
            hot[std::size_t(__builtin_ctzll(bits)) * std::size_t(seg) + std::size_t(s2)] = 1;
      }
      std::uint8_t cells[V];
      std::memcpy(cells, &Hc[seg - 1], sizeof cells);
      after[i] = cells[V - 1];
      std::swap(prevB, curB);
      ticker.Add(seg * V);
    }
    if (anyHot)
      for (std::int32_t k = 0; k < nb; ++k)
        if (hot[std::size_t(k)]) Hot.Add(b0 + k);
    in = 1 - in;
  }
  return true;
}

#pragma GCC diagnostic pop

// Flattened: the body and its helpers are inlined here, in this instruction set.
#if VEXIL_ALIGN_X86
VEXIL_TARGET_AVX512 __attribute__((flatten)) TBestCell Columns8Avx512(const TStripedJob& job, THotRows& Hot) {
  return ByteColumnsBody<TByteVecAvx512>(job, Hot);
}
__attribute__((target("avx2"), flatten)) TBestCell Columns8Avx2(const TStripedJob& job, THotRows& Hot) {
  return ByteColumnsBody<TByteVecAvx2>(job, Hot);
}
VEXIL_TARGET_AVX512 __attribute__((flatten)) bool Hot8Avx512(const TStripedJob& job, THotRows& Hot) {
  return ByteHotBody<TByteVecAvx512>(job, Hot);
}
__attribute__((target("avx2"), flatten)) bool Hot8Avx2(const TStripedJob& job, THotRows& Hot) {
  return ByteHotBody<TByteVecAvx2>(job, Hot);
}
#endif

// ---- The row-major refill of a block of columns -------------------------------------------

// Lane-wise select. A macro rather than a function: a function taking 32-byte vectors would
// change its calling convention between the AVX2 and the generic build.
#define VX_BLEND(mask, a, b) (((mask) & (a)) | (~(mask) & (b)))

// Refills the traceback of a tile: a block of columns, rows 0..lb-1 of the pass (b holds
// their letters), V columns at a time (8 for AVX2, 4 for the generic build, whose vectors are
// 16 bytes). Per row the scores without the left step (diagonal, up, 0) need only the row
// above; the left step is then the max-plus prefix H[k] = max(X[k], H[k-1] + gap), which is
// solved inside each group by doubling and carried from group to group. Every cell gets
// exactly the value and step of the cell-by-cell form.
//
// `a` is the block's letters as ints, padded to a multiple of 8 (`stride`) with -1; left[row]
// is the score left of the block in that row; top (stride + 1 scores, index 0 the left edge)
// is the row above the first, all 0 when null. The traceback bytes go to trace, stride per
// row.
// The max-plus prefix h[l] = max(h[l], h[l - 1] + gap) inside one group of V lanes (8 or 4),
// by doubling: vGap2 and vGap4 hold two and four gaps, vNeg a value below any score. By
// reference and inlined, so that no call passes a vector (see VX_BLEND).
template <typename Vec, int V>
inline __attribute__((always_inline)) void GapPrefixInGroup(Vec& h, const Vec& vNeg, const Vec& vGap, const Vec& vGap2,
                                                            const Vec& vGap4) {
  Vec t;
  if constexpr (V == 8) {
    t = __builtin_shufflevector(h, vNeg, 8, 0, 1, 2, 3, 4, 5, 6) + vGap;
    h = VX_MAX(h, t);
    t = __builtin_shufflevector(h, vNeg, 8, 9, 0, 1, 2, 3, 4, 5) + vGap2;
    h = VX_MAX(h, t);
    t = __builtin_shufflevector(h, vNeg, 8, 9, 10, 11, 0, 1, 2, 3) + vGap4;
    h = VX_MAX(h, t);
  } else {
    static_assert(V == 4, "groups of 8 or 4 lanes");
    (void)vGap4;
    t = __builtin_shufflevector(h, vNeg, 4, 0, 1, 2) + vGap;
    h = VX_MAX(h, t);
    t = __builtin_shufflevector(h, vNeg, 4, 5, 0, 1) + vGap2;
    h = VX_MAX(h, t);
  }
}

template <int V>
struct TTileVectors {
  typedef std::int32_t Vec __attribute__((vector_size(4 * V)));
  typedef std::uint8_t Bytes __attribute__((vector_size(4 * V)));
  typedef std::uint8_t Codes __attribute__((vector_size(V)));
};

template <int V>
inline __attribute__((always_inline)) void TraceTile(const std::int32_t* a, std::int32_t stride, const char* b,
                                                     std::int32_t lb, const REngScor& s, std::int32_t* prev,
                                                     std::int32_t* cur, std::uint8_t* trace, const std::int32_t* left,
                                                     const std::int32_t* top) {
  static_assert(kTileGroup % V == 0, "a tile's rows are padded to whole groups");
  using Vec = typename TTileVectors<V>::Vec;
  using Bytes = typename TTileVectors<V>::Bytes;
  using Codes = typename TTileVectors<V>::Codes;
  const std::int32_t g = s.GapOpen;
  Vec vMatch, vNonMatch, vGap, vRamp, vZero, vOne, vNeg;
  const std::int32_t kNeg = std::numeric_limits<std::int32_t>::min() / 2;
  for (int l = 0; l < V; ++l) {
    vMatch[l] = s.Match;
    vNonMatch[l] = s.NonMatch;
    vGap[l] = g;
    vRamp[l] = (l + 1) * g;
    vZero[l] = 0;
    vOne[l] = 1;
    vNeg[l] = kNeg;
  }
  const Vec vGap2 = vGap + vGap;
  const Vec vGap4 = vGap2 + vGap2;
  const Vec vTwo = vOne + vOne;
  const Vec vFour = vTwo + vTwo;

  if (top) std::memcpy(prev, top, sizeof(std::int32_t) * std::size_t(stride + 1));
  else std::memset(prev, 0, sizeof(std::int32_t) * std::size_t(stride + 1));
  TAbortTicker ticker;
  for (std::int32_t i = 0; i < lb; ++i) {
    const std::int32_t bl = static_cast<unsigned char>(b[i]);
    Vec vB, carry;  // carry: H left of the group
    const std::int32_t edge = left[i];
    for (int l = 0; l < V; ++l) {
      vB[l] = bl;
      carry[l] = edge;
    }
    std::uint8_t* row = trace + std::size_t(i) * std::size_t(stride);
    cur[0] = edge;
    for (std::int32_t k = 1; k <= stride; k += V) {
      Vec pd, pu, va;
      std::memcpy(&pd, prev + k - 1, sizeof pd);
      std::memcpy(&pu, prev + k, sizeof pu);
      std::memcpy(&va, a + k - 1, sizeof va);
      const Vec eq = va == vB;
      const Vec diag = pd + VX_BLEND(eq, vMatch, vNonMatch);
      const Vec up = pu + vGap;
      const Vec x = VX_MAX(diag, up);
      Vec h = VX_MAX(x, vZero);
      Vec t, lft;
      const Vec carryIn = carry;
      GapPrefixInGroup<Vec, V>(h, vNeg, vGap, vGap2, vGap4);
      t = carry + vRamp;
      h = VX_MAX(h, t);
      std::memcpy(cur + k, &h, sizeof h);
      if constexpr (V == 8) {
        carry = __builtin_shufflevector(h, h, 7, 7, 7, 7, 7, 7, 7, 7);
        lft = __builtin_shufflevector(h, carryIn, 8, 0, 1, 2, 3, 4, 5, 6) + vGap;
      } else {
        carry = __builtin_shufflevector(h, h, 3, 3, 3, 3);
        lft = __builtin_shufflevector(h, carryIn, 4, 0, 1, 2) + vGap;
      }
      const Vec isDiag = (diag >= up) & (diag >= lft);
      const Vec isUp = ~isDiag & (up >= lft);
      const Vec isLeft = ~isDiag & ~isUp;
      const Vec code = (isUp & vOne) | (isLeft & vTwo) | ((h == vZero) & vFour);
      const Bytes codeBytes = reinterpret_cast<const Bytes&>(code);  // lane values 0..7
      Codes bytes;
      if constexpr (V == 8) bytes = __builtin_shufflevector(codeBytes, codeBytes, 0, 4, 8, 12, 16, 20, 24, 28);
      else bytes = __builtin_shufflevector(codeBytes, codeBytes, 0, 4, 8, 12);
      std::memcpy(row + k - 1, &bytes, sizeof bytes);
    }
    ticker.Add(stride);
    std::swap(prev, cur);
  }
}

#define VX_FILL_ARGS                                                                             \
  const std::int32_t *a, std::int32_t stride, const char *b, std::int32_t lb, const REngScor &s, \
      std::int32_t *prev, std::int32_t *cur, std::uint8_t *trace, const std::int32_t *left,     \
      const std::int32_t *top
#define VX_FILL_PASS a, stride, b, lb, s, prev, cur, trace, left, top

#if VEXIL_ALIGN_X86
__attribute__((target("avx2"))) void TraceBlockAvx2(VX_FILL_ARGS) { TraceTile<8>(VX_FILL_PASS); }
#endif
void TraceBlockGeneric(VX_FILL_ARGS) { TraceTile<4>(VX_FILL_PASS); }

#undef VX_FILL_PASS
#undef VX_FILL_ARGS

// ---- One band of diagonals, row by row ----------------------------------------------------
//
// A band holds diagonals Lo .. Lo + w - 1 (letter of SeqA minus letter of SeqB); in row i its
// cell t is letter i + Lo + t of SeqA. The cell's diagonal step comes from cell t of the row
// above, its step up from cell t + 1 there, its step left from cell t - 1 of its own row. So,
// as in the tiles above, the scores without the left step need only the row above, and the
// left step is the max-plus prefix h[t] = max(x[t], h[t - 1] + gap), solved in each group of
// lanes by doubling and carried on; step and zero flag follow the cell-by-cell form's rules
// (diagonal before up before left), so every cell gets its value and step exactly.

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

struct TBandJob {
  const std::int32_t* Letters;  // letter i + Lo + t of SeqA is Letters[i + LetterAt + t], widened
  std::int64_t LetterAt;
  const char* B;
  std::int64_t La, Lb, Lo, W;
  const REngScor* Scores;
  std::uint8_t* Trace;  // Lb rows of W bytes
  std::int32_t* Prev;   // W + 2 scores each; index t + 1 holds cell t
  std::int32_t* Cur;
};

template <int V>
struct TBandVectors {
  typedef std::int32_t Vec __attribute__((vector_size(4 * V)));
  typedef std::uint8_t Bytes __attribute__((vector_size(4 * V)));
  typedef std::uint8_t Codes __attribute__((vector_size(V)));
};

template <int V>
inline __attribute__((always_inline)) void FillBandBody(const TBandJob& job, TBandBest& best) {
  using Vec = typename TBandVectors<V>::Vec;
  using Bytes = typename TBandVectors<V>::Bytes;
  using Codes = typename TBandVectors<V>::Codes;
  const REngScor& s = *job.Scores;
  const std::int32_t match = s.Match, nonMatch = s.NonMatch, gap = s.GapOpen;
  const std::int32_t kNeg = std::numeric_limits<std::int32_t>::min() / 2;
  Vec vMatch, vNonMatch, vGap, vRamp, vZero, vOne, vNeg;
  for (int l = 0; l < V; ++l) {
    vMatch[l] = match;
    vNonMatch[l] = nonMatch;
    vGap[l] = gap;
    vRamp[l] = (l + 1) * gap;
    vZero[l] = 0;
    vOne[l] = 1;
    vNeg[l] = kNeg;
  }
  const Vec vGap2 = vGap + vGap, vGap4 = vGap2 + vGap2;
  const Vec vTwo = vOne + vOne, vFour = vTwo + vTwo;
  const std::int64_t w = job.W;
  std::int32_t* prev = job.Prev;
  std::int32_t* cur = job.Cur;
  std::fill(prev, prev + w + 2, 0);
  std::fill(cur, cur + w + 2, 0);
  TAbortTicker ticker;
  for (std::int64_t i = 0; i < job.Lb; ++i) {
    const char bl = job.B[i];
    std::uint8_t* row = job.Trace + static_cast<std::size_t>(i * w);
    // The cells of the band inside the matrix: letters 0 <= i + Lo + t < la of SeqA.
    const std::int64_t tlo = std::clamp<std::int64_t>(-i - job.Lo, 0, w);
    const std::int64_t thi = std::clamp<std::int64_t>(job.La - i - job.Lo, tlo, w);
    std::fill(cur, cur + tlo + 1, 0);
    std::fill(cur + thi + 1, cur + w + 2, 0);
    std::memset(row, kZeroScore, static_cast<std::size_t>(tlo));
    std::memset(row + thi, kZeroScore, static_cast<std::size_t>(w - thi));
    const std::int32_t* letters = job.Letters + (i + job.LetterAt);
    Vec vB;
    for (int l = 0; l < V; ++l) vB[l] = static_cast<unsigned char>(bl);
    std::int32_t left = 0;  // cell tlo - 1, outside the band or the matrix
    Vec vMax = vZero;
    std::int64_t t = tlo;
    for (; t + V <= thi; t += V) {
      Vec pd, pu, va;
      std::memcpy(&pd, prev + t + 1, sizeof pd);
      std::memcpy(&pu, prev + t + 2, sizeof pu);
      std::memcpy(&va, letters + t, sizeof va);
      const Vec eq = va == vB;
      const Vec diag = pd + VX_BLEND(eq, vMatch, vNonMatch);
      const Vec up = pu + vGap;
      const Vec x = VX_MAX(diag, up);
      Vec h = VX_MAX(x, vZero);
      Vec sh, lft, carryIn;
      for (int l = 0; l < V; ++l) carryIn[l] = left;
      GapPrefixInGroup<Vec, V>(h, vNeg, vGap, vGap2, vGap4);
      sh = carryIn + vRamp;
      h = VX_MAX(h, sh);
      std::memcpy(cur + t + 1, &h, sizeof h);
      if constexpr (V == 8)
        lft = __builtin_shufflevector(h, carryIn, 8, 0, 1, 2, 3, 4, 5, 6) + vGap;
      else
        lft = __builtin_shufflevector(h, carryIn, 4, 0, 1, 2) + vGap;
      const Vec isDiag = (diag >= up) & (diag >= lft);
      const Vec isUp = ~isDiag & (up >= lft);
      const Vec isLeft = ~isDiag & ~isUp;
      const Vec code = (isUp & vOne) | (isLeft & vTwo) | ((h == vZero) & vFour);
      Codes bytes;
      const Bytes codeBytes = reinterpret_cast<const Bytes&>(code);  // lane values 0..7
      if constexpr (V == 8)
        bytes = __builtin_shufflevector(codeBytes, codeBytes, 0, 4, 8, 12, 16, 20, 24, 28);
      else
        bytes = __builtin_shufflevector(codeBytes, codeBytes, 0, 4, 8, 12);
      std::memcpy(row + t, &bytes, sizeof bytes);
      vMax = VX_MAX(vMax, h);
      left = h[V - 1];
    }
    std::int32_t rowMax = 0;
    for (int l = 0; l < V; ++l) rowMax = vMax[l] > rowMax ? vMax[l] : rowMax;
    for (; t < thi; ++t) {
      const std::int32_t diag = prev[t + 1] + (letters[t] == static_cast<unsigned char>(bl) ? match : nonMatch);
      const std::int32_t up = prev[t + 2] + gap;
      const std::int32_t lft = left + gap;
      std::uint8_t step;
      std::int32_t value;
      if (diag >= up) {
        step = diag >= lft ? kStepDiag : kStepLeft;
        value = diag >= lft ? diag : lft;
      } else {
        step = up >= lft ? kStepUp : kStepLeft;
        value = up >= lft ? up : lft;
      }
      const std::int32_t h = value > 0 ? value : 0;
      row[t] = std::uint8_t(step | (h == 0 ? kZeroScore : 0));
      cur[t + 1] = h;
      left = h;
      rowMax = h > rowMax ? h : rowMax;
    }
    // The row's last cell with its maximum, offered in row order.
    if (rowMax > 0 && rowMax >= best.Score)
      for (std::int64_t u = thi - 1; u >= tlo; --u)
        if (cur[u + 1] == rowMax) {
          best.Offer(rowMax, i, i + job.Lo + u);
          break;
        }
    std::swap(prev, cur);
    ticker.Add(w);
  }
}

#if VEXIL_ALIGN_X86
__attribute__((target("avx2"))) void FillBandAvx2(const TBandJob& job, TBandBest& best) { FillBandBody<8>(job, best); }
#endif
void FillBandGeneric(const TBandJob& job, TBandBest& best) { FillBandBody<4>(job, best); }

#undef VX_MAX
#undef VX_BLEND

// ---- Which kernel runs ----------------------------------------------------------------------
//
// Every pass is chosen here, with the lanes and the cell width its buffers are laid out by, so
// that a caller that reads those buffers (the walk back reads kept rows of the striped pass)
// reads them as the kernel that wrote them.
typedef TBestCell (*TStripedKernel)(const TStripedJob&);
typedef TBestCell (*TByteKernel)(const TStripedJob&, THotRows&);
typedef bool (*THotKernel)(const TStripedJob&, THotRows&);
typedef void (*TBandKernel)(const TBandJob&, TBandBest&);
typedef void (*TTileKernel)(const std::int32_t*, std::int32_t, const char*, std::int32_t, const REngScor&, std::int32_t*,
                            std::int32_t*, std::uint8_t*, const std::int32_t*, const std::int32_t*);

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
  TTileKernel Tile;
};

const TKernelSet& Kernels() {
#if VEXIL_ALIGN_X86
  static constexpr TKernelSet kAvx512{Striped16Avx512, Striped32Avx512, Columns16Avx512, Columns32Avx512, 32, 16,
                                      Columns8Avx512, Hot8Avx512, 64, FillBandAvx2, TraceBlockAvx2};
  static constexpr TKernelSet kAvx2{Striped16Avx2, Striped32Avx2, Columns16Avx2, Columns32Avx2, 16, 8, Columns8Avx2,
                                    Hot8Avx2, 32, FillBandAvx2, TraceBlockAvx2};
#endif
  static constexpr TKernelSet kGeneric{Striped16Generic, Striped32Generic, Columns16Generic, Columns32Generic, 8, 4,
                                       nullptr, nullptr, 0, FillBandGeneric, TraceBlockGeneric};
#if VEXIL_ALIGN_X86
  return AlignmentUsesAvx512() ? kAvx512 : AlignmentUsesAvx2() ? kAvx2 : kGeneric;
#else
  return kGeneric;
#endif
}

// The striped pass by rows (checkpoints for the walk back) or by columns, in 16 bits when
// Narrow, else 32.
TStripedKernelInfo StripedKernel(bool ByColumns, bool Narrow) {
  const TKernelSet& k = Kernels();
  TStripedKernelInfo info;
  info.Run = ByColumns ? (Narrow ? k.Columns16 : k.Columns32) : (Narrow ? k.Rows16 : k.Rows32);
  info.Lanes = Narrow ? k.Lanes16 : k.Lanes32;
  info.CellBytes = Narrow ? 2 : 4;
  return info;
}

struct TColumnKernels {
  TStripedKernelInfo Exact;
  TByteKernelInfo Bytes;
};

// The passes by columns of la x lb letters: the exact one, and the byte pass in front of it
// where the processor and the scores allow one.
TColumnKernels ChooseColumnKernels(std::int64_t la, std::int64_t lb, const REngScor& Scores) {
  TColumnKernels out;
  out.Exact = StripedKernel(true, Fits16Bits(la, lb, Scores));
  const TKernelSet& k = Kernels();
  if (k.Columns8 && FitsBytePass(Scores) && ByteColumnPassAllowed()) {
    out.Bytes.Run = k.Columns8;
    if (HotBlocksAllowed()) out.Bytes.Hot = k.Hot8;
    out.Bytes.Lanes = k.Lanes8;
    out.Bytes.CellBytes = 1;
  }
  return out;
}

// The cell-by-cell form in 64 bits, for scores so large that 32-bit sums could overflow. It
// keeps the whole traceback: only score records far beyond any alignment's need come here.
TBestCell FillRows64(const std::string& A, const std::string& B, std::int32_t stride,
                     const REngScor& s, std::vector<std::int64_t>& prevV,
                     std::vector<std::int64_t>& curV, std::uint8_t* trace) {
  const std::int32_t la = std::int32_t(A.size()), lb = std::int32_t(B.size());
  prevV.assign(std::size_t(la) + 1, 0);
  curV.assign(std::size_t(la) + 1, 0);
  std::int64_t* prev = prevV.data();
  std::int64_t* cur = curV.data();
  TBestCell best;
  TAbortTicker ticker;
  for (std::int32_t i = 0; i < lb; ++i) {
    std::uint8_t* row = trace + std::size_t(i) * std::size_t(stride);
    cur[0] = 0;
    for (std::int32_t k = 1; k <= la; ++k) {
      const std::int64_t diag = prev[k - 1] + (A[k - 1] == B[i] ? s.Match : s.NonMatch);
      const std::int64_t up = prev[k] + s.GapOpen;
      const std::int64_t left = cur[k - 1] + s.GapOpen;
      std::uint8_t step;
      std::int64_t value;
      if (diag >= up) {
        if (diag >= left) {
          step = kStepDiag;
          value = diag;
        } else {
          step = kStepLeft;
          value = left;
        }
      } else if (up >= left) {
        step = kStepUp;
        value = up;
      } else {
        step = kStepLeft;
        value = left;
      }
      const std::int64_t h = value > 0 ? value : 0;
      cur[k] = h;
      row[k - 1] = std::uint8_t(step | (h == 0 ? kZeroScore : 0));
      if (h >= best.Score) {
        best.Score = h;
        best.Row = i + 2;
        best.Col = k;
      }
    }
    ticker.Add(la);
    std::swap(prev, cur);
  }
  return best;
}

// True when no sum of the 32-bit fill can leave the int32 range. A cell is 0 or the score of
// a path, which takes at most min(la, lb) diagonal steps; without a positive gap score the
// other steps only lower it, so every cell lies in [0, step * min(la, lb)] and a candidate
// one step beyond. A positive gap score lets a path gain on every one of its la + lb steps.
// The doubling of the gap prefix adds at most 8 gaps (2 * kTileGroup + 2 steps of margin).
bool Fits32Bits(std::int64_t la, std::int64_t lb, const REngScor& s) {
  const std::int64_t step = std::max({std::int64_t(1), std::abs(std::int64_t(s.Match)),
                                      std::abs(std::int64_t(s.NonMatch)),
                                      std::abs(std::int64_t(s.GapOpen))});
  const std::int64_t steps = s.GapOpen > 0 ? la + lb : std::min(la, lb);
  const std::int64_t bound = (steps + 2 * kTileGroup + 2) * step;
  return bound < (std::int64_t(1) << 29);
}

// True when the 16-bit score pass is exact: no positive mismatch or gap score, so that no
// cell exceeds Match * min(la, lb), and that bound plus a step and a gap stays far inside
// int16.
bool Fits16Bits(std::int64_t la, std::int64_t lb, const REngScor& s) {
  if (s.NonMatch > 0 || s.GapOpen > 0 || s.Match > 1000 || s.NonMatch < -1000 || s.GapOpen < -1000) return false;
  const std::int64_t top = std::max<std::int64_t>(s.Match, 0) * std::min(la, lb);
  return top + 16 * std::int64_t(-s.GapOpen) + std::abs(std::int64_t(s.Match)) - s.NonMatch <= 16000;
}

// ---- Local alignment on bands of diagonals ------------------------------------------------
//
// For a long SeqA (a precontig) and a read SeqB that lies in it almost whole, most of the
// matrix cannot hold the best alignment: BandedLocalAlignment fills only bands of diagonals
// around the exact occurrences of pieces of SeqB in SeqA (the bound beside ExactBands).

// SeqA as the banded filter reads it: a plain string, or a growing text whose word index
// gives the occurrences of a piece without a pass over the text.
struct TSeqA {
  const std::string* Plain = nullptr;
  const TGrowingText* Text = nullptr;
  std::int64_t Size() const { return Plain ? static_cast<std::int64_t>(Plain->size()) : static_cast<std::int64_t>(Text->Size()); }
  char At(std::int64_t c) const { return Plain ? (*Plain)[static_cast<std::size_t>(c)] : Text->At(static_cast<std::size_t>(c)); }
  // Letters From .. From + Count - 1 (all inside SeqA) in one piece.
  const char* Stretch(std::int64_t From, std::int64_t Count, std::string& Scratch) const {
    if (Plain) return Plain->data() + From;
    Scratch.clear();
    Text->AppendTo(static_cast<std::size_t>(From), static_cast<std::size_t>(Count), Scratch);
    return Scratch.data();
  }
};

// Every diagonal q - u of an exact occurrence at q in A of a piece u of B (the pieces start at
// multiples of Length and are whole), sorted, without repeats. False when more than Cap.
bool PieceDiagonals(const std::string& A, const std::string& B, std::int32_t Length, std::vector<std::int64_t>& Out,
                    std::size_t Cap);

// The same from the word index of a growing text: every occurrence of every piece is found, so
// the count that meets Cap and the diagonals are those of the scan.
bool PieceDiagonals(const TSeqA& A, const std::string& B, std::int32_t Length, std::vector<std::int64_t>& Out,
                    std::size_t Cap) {
  if (A.Plain || Length < static_cast<std::int32_t>(A.Text->WordLength()))
    return PieceDiagonals(A.Plain ? *A.Plain : A.Text->Text(), B, Length, Out, Cap);
  Out.clear();
  const std::size_t len = static_cast<std::size_t>(Length);
  const std::size_t pieces = B.size() / len;
  if (pieces == 0 || static_cast<std::size_t>(A.Size()) < len) return true;
  for (std::size_t u = 0; u < pieces; ++u) {
    const std::int64_t first = static_cast<std::int64_t>(u * len);
    const bool whole = A.Text->ForEachOccurrence(std::string_view(B).substr(u * len, len), [&](std::size_t q) {
      if (Out.size() >= Cap) return false;
      Out.push_back(static_cast<std::int64_t>(q) - first);
      return true;
    });
    if (!whole) return false;
  }
  std::sort(Out.begin(), Out.end());
  Out.erase(std::unique(Out.begin(), Out.end()), Out.end());
  return true;
}

bool PieceDiagonals(const std::string& A, const std::string& B, std::int32_t Length, std::vector<std::int64_t>& Out,
                    std::size_t Cap) {
  Out.clear();
  const std::size_t len = static_cast<std::size_t>(Length);
  const std::size_t pieces = B.size() / len;
  if (pieces == 0 || A.size() < len) return true;
  const TRollingWordHash hash(len);
  // The pieces by hash, in a small open table; chains through next.
  const std::size_t slots = HashTableSlots(pieces * 4);
  std::vector<std::int32_t> head(slots, -1), next(pieces, -1);
  std::vector<std::uint64_t> hashes(pieces);
  auto slotOf = [&](std::uint64_t h) { return ((h ^ (h >> 31)) * 0x9E3779B97F4A7C15ULL >> 32) & (slots - 1); };
  for (std::size_t u = 0; u < pieces; ++u) {
    hashes[u] = hash.First(B.data() + u * len);
    const std::size_t slot = slotOf(hashes[u]);
    next[u] = head[slot];
    head[slot] = static_cast<std::int32_t>(u);
  }
  const std::size_t windows = A.size() - len + 1;
  std::uint64_t h = hash.First(A.data());
  for (std::size_t q = 0;; ++q) {
    for (std::int32_t u = head[slotOf(h)]; u >= 0; u = next[static_cast<std::size_t>(u)]) {
      if (hashes[static_cast<std::size_t>(u)] != h) continue;
      if (std::memcmp(A.data() + q, B.data() + static_cast<std::size_t>(u) * len, len) != 0) continue;
      if (Out.size() >= Cap) return false;
      Out.push_back(static_cast<std::int64_t>(q) - static_cast<std::int64_t>(static_cast<std::size_t>(u) * len));
    }
    if (q + 1 >= windows) break;
    h = hash.Next(h, A[q], A[q + len]);
  }
  std::sort(Out.begin(), Out.end());
  Out.erase(std::unique(Out.begin(), Out.end()), Out.end());
  return true;
}

// The bands of Half diagonals on either side of each of Diagonals, in the La x Lb matrix
// (diagonals 1 - Lb .. La - 1).
std::vector<TDiagonalBand> BandsAround(const std::vector<std::int64_t>& Diagonals, std::int64_t Half, std::int64_t La,
                                       std::int64_t Lb) {
  std::vector<TDiagonalBand> bands;
  bands.reserve(Diagonals.size());
  for (const std::int64_t d : Diagonals) bands.push_back({d - Half, d + Half});
  return MergedBands(std::move(bands), 1 - Lb, La - 1);
}

// The bands filled cell by cell, the traceback bytes kept for every cell.
struct TBandedLocal {
  std::vector<TDiagonalBand> Bands;
  std::vector<std::size_t> At;     // per band: its first byte in Trace
  // Per band: Lb rows of Hi - Lo + 1 bytes. Not zero-filled: FillBands writes every byte of
  // every row.
  std::unique_ptr<std::uint8_t[]> Trace;
  std::size_t TraceSize = 0;
  TBestCell Best;
  std::string Letters;             // a band's letters of a growing text
  std::vector<std::int32_t> PrevRow, CurRow;  // a band's scores of two rows
  std::vector<std::int32_t> Wide;  // a band's letters widened, so that a vector of them loads at once
};

// Fills the bands (see above). False when their traceback would take more than MaxBytes.
bool FillBands(const TSeqA& A, const std::string& B, const REngScor& s, TBandedLocal& out, std::uint64_t MaxBytes) {
  const std::int64_t la = A.Size(), lb = static_cast<std::int64_t>(B.size());
  std::uint64_t bytes = 0;
  out.At.clear();
  for (const TDiagonalBand& b : out.Bands) {
    out.At.push_back(static_cast<std::size_t>(bytes));
    bytes += std::uint64_t(b.Hi - b.Lo + 1) * std::uint64_t(lb);
  }
  if (bytes > MaxBytes) return false;
  if (out.TraceSize < bytes) {
    out.Trace.reset();
    out.TraceSize = 0;
    out.Trace.reset(new std::uint8_t[static_cast<std::size_t>(bytes)]);
    out.TraceSize = static_cast<std::size_t>(bytes);
  }
  const TBandKernel kernel = Kernels().Band;
  TBandBest best;
  for (std::size_t bi = 0; bi < out.Bands.size(); ++bi) {
    const TDiagonalBand& band = out.Bands[bi];
    const std::int64_t w = band.Hi - band.Lo + 1;
    // Index t + 1 holds diagonal Lo + t; 0 and w + 1 lie outside the band and score 0, and so
    // do the cells outside the matrix, and the row and the column before its first letters:
    // just what the recurrence needs of them.
    out.PrevRow.resize(static_cast<std::size_t>(w + 2));
    out.CurRow.resize(static_cast<std::size_t>(w + 2));
    // The letters of SeqA the band reaches: Lo .. Hi + lb - 1, clipped.
    const std::int64_t lo = std::max<std::int64_t>(0, band.Lo), hi = std::min<std::int64_t>(la, band.Hi + lb);
    const char* stretch = hi > lo ? A.Stretch(lo, hi - lo, out.Letters) : nullptr;
    out.Wide.resize(static_cast<std::size_t>(std::max<std::int64_t>(hi - lo, 0)));
    for (std::int64_t q = 0; q < hi - lo; ++q) out.Wide[static_cast<std::size_t>(q)] = static_cast<unsigned char>(stretch[q]);
    const TBandJob job{out.Wide.data(), band.Lo - lo, B.data(), la, lb, band.Lo, w, &s, out.Trace.get() + out.At[bi],
                       out.PrevRow.data(), out.CurRow.data()};
    kernel(job, best);
  }
  out.Best = TBestCell();
  out.Best.Score = best.Score;
  out.Best.Row = static_cast<std::int32_t>(best.Row + 2);
  out.Best.Col = static_cast<std::int32_t>(best.Col + 1);
  return true;
}

// The traceback byte of the cell (row i of SeqB, letter c of SeqA, both 0-based); throws
// EBandLeft when the cell lies in no band.
std::uint8_t BandCell(const TBandedLocal& b, std::int64_t i, std::int64_t c) {
  const std::int64_t d = c - i;
  auto it = std::upper_bound(b.Bands.begin(), b.Bands.end(), d, [](std::int64_t v, const TDiagonalBand& band) { return v < band.Lo; });
  if (it == b.Bands.begin()) throw EBandLeft();
  --it;
  if (d > it->Hi) throw EBandLeft();
  const std::size_t bi = static_cast<std::size_t>(it - b.Bands.begin());
  const std::int64_t w = it->Hi - it->Lo + 1;
  return b.Trace.get()[b.At[bi] + static_cast<std::size_t>(i * w + (d - it->Lo))];
}

// Why the bands hold the best alignment. With Match = M > 0, NonMatch = -X < 0 and
// GapOpen = -G < 0, an alignment with m matches, x mismatches and g gap positions scores
// s = M m - X x - G g. Let some alignment with score T be known (the best, s*, is then >= T)
// and let n = length(SeqB). Every alignment with s >= T then has
//   - at most E = x + g <= (M n - T) / c' errors, c' = min(M + X, G): the letters of SeqB it
//     takes, m + x and those of its gaps that stand against SeqB, are at most n, so
//     M n - T >= M (n - m) + X x + G g >= (M + X) x + G g;
//   - at least m >= (T + c E) / M matches, c = min(X, G), so its rows of SeqB span at least m letters and
//     hold at least m / L - 2 whole pieces of SeqB cut at multiples of L;
//   - at most g <= (M n - T) / G gap positions, so it never leaves the diagonals within g of
//     any of its cells.
// An error spoils at most one piece, so when (T + c E) / (M L) - 2 > E for every E up to the
// bound, one piece is matched letter for letter: an exact occurrence of the piece in SeqA, on
// whose diagonal the alignment lies within g. Filling only those bands, cells outside them
// counting as 0 (no cell of a local alignment is below 0), gives every cell at most its true
// value; the alignment the full form ends on (the last best cell in row order and the walk
// back from it) lies in one band and gets its true values cell by cell, so the same best cell
// is found and the walk back takes the same steps, ties included, and stops at the same 0.
// Bands whose diagonals meet are filled as one. T comes from a first pass over bands around
// the exact occurrences of pieces of 16 letters, which is the exact one already when its bands
// hold those of the bound; when the bound cannot be met, or the bands would be large, the
// whole matrix is filled.
//
// The bands of the exact filter for a known score T, or false when the bound cannot be met.
// Pieces of 16, 32 or 64 letters (at multiples of their length) are made of pieces of 16, so
// their diagonals are among Diagonals16, those of the pieces of 16; only pieces of 8 need a
// search of their own, which a growing text indexed by words of 16 letters could only answer
// by a pass over the whole text: there, on a text long enough for the matrix to need a bound,
// the bands around the pieces of 8 that occur by chance alone would outgrow what bands may
// take (about length(SeqA) / 4^8 occurrences of each of n / 8 pieces, each band some 2 Gaps
// diagonals wide), so they are not tried. Gaps: the half width the bands get.
bool ExactBands(const TSeqA& A, const std::string& B, const REngScor& s, std::int64_t T,
                const std::vector<std::int64_t>& Diagonals16, std::vector<TDiagonalBand>& Bands, std::int64_t& Gaps) {
  const std::int64_t M = s.Match, X = -std::int64_t(s.NonMatch), G = -std::int64_t(s.GapOpen);
  const std::int64_t n = static_cast<std::int64_t>(B.size());
  if (M <= 0 || X <= 0 || G <= 0 || T <= 0) return false;
  const std::int64_t c = std::min(X, G);
  const std::int64_t spare = M * n - T;
  if (spare < 0) return false;
  const std::int64_t errors = spare / std::min(M + X, G);
  Gaps = spare / G;
  const bool eights = A.Plain || A.Text->WordLength() <= 8;
  // The longest pieces for which (T + c E) / (M L) - 2 > E holds at E = 0 and E = errors (it
  // is linear in E).
  std::int64_t length = 0;
  for (const std::int64_t L : {64, 32, 16, 8}) {
    if (L == 8 && !eights) break;
    if (T > 2 * M * L && T + c * errors > (errors + 2) * M * L) {
      length = L;
      break;
    }
  }
  if (length == 0) return false;
  std::vector<std::int64_t> own;
  if (length == 8 && !PieceDiagonals(A, B, 8, own, 4096)) return false;
  Bands = BandsAround(length == 8 ? own : Diagonals16, Gaps, A.Size(), n);
  return !Bands.empty();
}

// Every diagonal of Inner lies in Outer (both sorted and merged).
bool BandsHold(const std::vector<TDiagonalBand>& Outer, const std::vector<TDiagonalBand>& Inner) {
  std::size_t o = 0;
  for (const TDiagonalBand& b : Inner) {
    while (o < Outer.size() && Outer[o].Hi < b.Lo) ++o;
    if (o == Outer.size() || Outer[o].Lo > b.Lo || Outer[o].Hi < b.Hi) return false;
  }
  return true;
}

std::uint64_t BandCells(const std::vector<TDiagonalBand>& Bands, std::int64_t Lb) {
  std::uint64_t cells = 0;
  for (const TDiagonalBand& b : Bands) cells += std::uint64_t(b.Hi - b.Lo + 1) * std::uint64_t(Lb);
  return cells;
}

// ---- Abort and kernel choice ----------------------------------------------------------------

// The scope's state: none, being opened by the thread that claimed it, or living. Only the
// thread that claimed the scope writes what belongs to it, and others read it only once the
// scope lives; all of it is atomic, since a poll may still read it while a scope closes and
// the next one opens.
constexpr int kNoScope = 0, kScopeOpening = 1, kScopeLives = 2;
std::atomic<int> gAbortScope{kNoScope};
std::atomic<bool> gAbortSeen{false};
std::atomic<std::thread::id> gAbortThread{std::thread::id()};
using TPollClock = std::chrono::steady_clock;
std::atomic<TPollClock::rep> gLastPoll{0};  // ticks of the last poll of the job host
constexpr auto kPollInterval = std::chrono::milliseconds(5);

std::atomic<int> gKernels{static_cast<int>(TAlignKernels::akBest)};
std::atomic<bool> gBytePass{true};
std::atomic<bool> gHotBlocks{true};

}  // namespace

TAlignmentAbortScope::TAlignmentAbortScope() {
  // Claimed first, filled in after: of two scopes opened at once, only the owner writes.
  int expected = kNoScope;
  if (!gAbortScope.compare_exchange_strong(expected, kScopeOpening, std::memory_order_acquire)) return;
  FOwner = true;
  gAbortThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  gLastPoll.store(std::numeric_limits<TPollClock::rep>::min(), std::memory_order_relaxed);
  gAbortSeen.store(false, std::memory_order_relaxed);
  gAbortScope.store(kScopeLives, std::memory_order_release);
}

TAlignmentAbortScope::~TAlignmentAbortScope() {
  if (!FOwner) return;
  // Cleared before the scope is given up, so that it never clears what a next scope saw.
  gAbortSeen.store(false, std::memory_order_relaxed);
  gAbortScope.store(kNoScope, std::memory_order_release);
}

bool TAlignmentAbortScope::Poll() {
  if (gAbortScope.load(std::memory_order_acquire) != kScopeLives) return false;
  if (!gAbortSeen.load(std::memory_order_relaxed) &&
      std::this_thread::get_id() == gAbortThread.load(std::memory_order_relaxed)) {
    const TPollClock::rep now = TPollClock::now().time_since_epoch().count();
    const TPollClock::rep last = gLastPoll.load(std::memory_order_relaxed);
    const TPollClock::rep interval = std::chrono::duration_cast<TPollClock::duration>(kPollInterval).count();
    if (last == std::numeric_limits<TPollClock::rep>::min() || now - last >= interval) {
      gLastPoll.store(now, std::memory_order_relaxed);
      if (JobHost().AbortRequested()) gAbortSeen.store(true);
    }
  }
  return gAbortSeen.load(std::memory_order_relaxed);
}

void CheckAlignmentAbort() {
  if (TAlignmentAbortScope::Poll()) throw EAlignmentAborted("Task aborted");
}

void SetAlignmentKernels(TAlignKernels Kernels) { gKernels.store(static_cast<int>(Kernels)); }

TAlignKernels AlignmentKernels() { return static_cast<TAlignKernels>(gKernels.load()); }

namespace {
bool ByteColumnPassAllowed() { return gBytePass.load(); }
bool HotBlocksAllowed() { return gHotBlocks.load(); }
}  // namespace

void SetAlignmentBytePass(bool On) { gBytePass.store(On); }

void SetAlignmentHotBlocks(bool On) { gHotBlocks.store(On); }

bool AlignmentUsesAvx2() {
#if VEXIL_ALIGN_X86
  static const bool has = __builtin_cpu_supports("avx2");
#else
  constexpr bool has = false;
#endif
  return has && AlignmentKernels() != TAlignKernels::akGeneric;
}

bool AlignmentUsesAvx512() {
#if defined(VEXIL_AVX512_FROM_SIMDE)
  // SIMDe's forms need no AVX-512, but the band and tile kernels of the set are AVX2's.
  static const bool has = __builtin_cpu_supports("avx2");
#elif VEXIL_ALIGN_X86
  static const bool has = __builtin_cpu_supports("avx512bw");
#else
  constexpr bool has = false;
#endif
  return has && AlignmentKernels() == TAlignKernels::akBest;
}

RLocalAlignmentStats LastLocalAlignmentStats() { return tLocalStats; }

std::uint64_t AlignmentMemoryLimit() { return MemoryLimit().load(); }

void SetAlignmentMemoryLimit(std::uint64_t bytes) { MemoryLimit().store(bytes); }

namespace {

// The most letters of SeqA the walk back from a best cell in row Rows (its letters of SeqB)
// can read, for gaps that cost (GapOpen < 0; see ColumnsLocalAlignment).
std::int64_t ReadingSpan(std::int64_t Rows, const REngScor& Scores) {
  const std::int64_t D = std::max<std::int64_t>(Scores.Match, Scores.NonMatch),
                     G = -std::int64_t(Scores.GapOpen);
  return Rows + (D > 0 ? std::max<std::int64_t>(0, (Rows * D - 1) / G - 1) : 0);
}

// The span of the pass by columns (see ColumnsLocalAlignment); 0 when it does not apply.
std::int64_t ColumnsSpan(std::int64_t la, std::int64_t lb, const REngScor& Scores) {
  if (Scores.GapOpen >= 0 || la == 0 || lb == 0 || !Fits32Bits(la, lb, Scores)) return 0;
  const std::int64_t span = std::max<std::int64_t>(1, ReadingSpan(lb, Scores) - 1);
  return span * 2 > la ? 0 : span;  // else the stretch would not be much shorter than SeqA
}

// LocalAlignment on bands of diagonals (the bound beside ExactBands); false, with nothing
// changed, when the filter does not apply or would not pay. Needed: the bytes of the bands it
// fills. Known gets a score that some cell reaches, when the first bands were filled (else it
// is left as it was). ByColumns: the whole matrix would go to the pass by columns in bytes, which fills cells
// about sixteen times as fast as the bands with their traceback, so bands of more than a
// sixteenth of the matrix do not pay.
bool BandedLocalAlignment(const TSeqA& SeqA, std::string& AlignedA, std::string& SeqB, std::int32_t& StartA,
                          const REngScor& Scores, std::int32_t& EndB, std::int32_t& EndA, std::int32_t& StartB,
                          std::uint64_t& Needed, bool ByColumns, std::int64_t& Known) {
  const std::int64_t la = SeqA.Size(), lb = static_cast<std::int64_t>(SeqB.size());
  if (Scores.Match <= 0 || Scores.NonMatch >= 0 || Scores.GapOpen >= 0 || lb < 32) return false;
  const std::uint64_t full = std::uint64_t(la) * std::uint64_t(lb);
  const bool bytes = ByColumns && ColumnsSpan(la, lb, Scores) > 0 && ChooseColumnKernels(la, lb, Scores).Bytes.Run;
  const std::uint64_t maxBytes =
      std::min<std::uint64_t>({full / (bytes ? 16 : 8), std::uint64_t(64) << 20, AlignmentMemoryLimit()});
  // A first score T from bands around the exact occurrences of pieces of 16 letters.
  std::vector<std::int64_t> diagonals;
  if (!PieceDiagonals(SeqA, SeqB, 16, diagonals, 512)) return false;
  // Kept between the calls of the thread: the traceback of the bands is megabytes.
  thread_local TBandedLocal tBanded;
  TBandedLocal& banded = tBanded;
  if (banded.TraceSize > kKeepLocalScratchBytes) banded = TBandedLocal();
  banded.Bands = BandsAround(diagonals, 32, la, lb);
  if (banded.Bands.empty() || BandCells(banded.Bands, lb) > maxBytes) return false;
  Needed = BandCells(banded.Bands, lb);
  if (!FillBands(SeqA, SeqB, Scores, banded, maxBytes)) return false;
  // No cell of the bands holds more than its true value: some cell scores at least this.
  Known = banded.Best.Score;
  std::vector<TDiagonalBand> bands;
  std::int64_t gaps = 0;
  if (!ExactBands(SeqA, SeqB, Scores, banded.Best.Score, diagonals, bands, gaps)) return false;
  // When the first pass filled every cell of these bands (and maybe more), it already is the
  // exact one.
  if (!BandsHold(banded.Bands, bands)) {
    if (BandCells(bands, lb) > maxBytes) return false;
    Needed = BandCells(bands, lb);
    banded.Bands = std::move(bands);
    if (!FillBands(SeqA, SeqB, Scores, banded, maxBytes)) return false;
    tLocalStats.BandHalfWidth = gaps;
  }
  const TBestCell best = banded.Best;
  if (best.Score <= 0) return false;
  std::int64_t i = best.Row - 2, c = best.Col - 1;  // the cell, 0-based
  std::string outA, outB;
  try {
    while (i >= 0 && c >= 0) {
      const std::uint8_t cell = BandCell(banded, i, c);
      if (cell & kZeroScore) break;
      switch (cell & kStepMask) {
        case kStepDiag:
          outA.push_back(SeqA.At(c));
          outB.push_back(SeqB[static_cast<std::size_t>(i)]);
          --i;
          --c;
          break;
        case kStepLeft:
          outA.push_back(SeqA.At(c));
          outB.push_back('-');
          --c;
          break;
        default:
          outA.push_back('-');
          outB.push_back(SeqB[static_cast<std::size_t>(i)]);
          --i;
          break;
      }
    }
  } catch (const EBandLeft&) {
    tLocalStats.BandLeft = true;
    return false;  // cannot happen by the bound; the whole matrix decides then
  }
  tLocalStats.Banded = true;
  tLocalStats.BandCells = static_cast<std::int64_t>(BandCells(banded.Bands, lb));
  std::reverse(outA.begin(), outA.end());
  std::reverse(outB.begin(), outB.end());
  EndA = best.Col;
  EndB = best.Row - 1;
  StartA = static_cast<std::int32_t>(c + 2);
  StartB = static_cast<std::int32_t>(i + 2);
  AlignedA = std::move(outA);
  SeqB = std::move(outB);
  return true;
}

// ---- The whole matrix of a long SeqA, column by column -------------------------------------
//
// When SeqA (a precontig, a reference) is much longer than SeqB (a read) and no bound spares
// part of the matrix, the score pass runs over the transposed matrix: SeqB striped across the
// lanes, SeqA's letters one pass row each. A row of that pass is SeqB's length, so the pass
// keeps its few rows in the first-level cache whatever SeqA's length, where the pass over
// SeqA's letters streams rows of SeqA's length through memory for every letter of SeqB. The
// recurrence is symmetric (both gap steps cost GapOpen), so every cell gets the value of the
// cell-by-cell form; the pass picks the last best cell in the order of the untransposed rows.
//
// The alignment itself is then that of a stretch. Let the best cell be letter k of SeqA and
// letter r of SeqB, with score H > 0. The full form's walk back from it follows a path of
// cells that all score above 0 down to one that scores 0 (or to the matrix edge). Let the path
// take d diagonal steps, u steps up and l steps left: H = (sum of the d diagonal scores) - (u + l)
// * G with G = -GapOpen, each diagonal score at most D = max(Match, NonMatch). The path starts
// with a diagonal step (a gap from 0 gives no cell above 0). A step left leaves a cell above 0,
// so the cell it comes from scores at least G + 1, and no cell scores more than H: once l > 0,
// H >= G + 1 and l * G <= d * D - H <= r * D - G - 1. The path thus reads d + l <= W = r +
// max(0, (r * D - 1) / G - 1) letters of SeqA (ReadingSpan), all within the W letters that
// end at k. The local alignment of those W letters with the first r letters of SeqB gives
// every cell at most its true value (the cells in front of the stretch count as 0, and no
// local alignment scores below 0) and every cell of the path exactly its value (its start is
// inside, each step from an exact cell); so its last cell (row r, letter k) scores H, which no
// cell of the stretch exceeds, and being the last cell in row order it ends that alignment
// too. Its walk back compares the same values in the same order (the step taken is exact, the
// others at most their true values) and takes the full form's steps, ties included, down to
// the same 0.

void LocalAlignmentOf(std::string& SeqA, std::string& SeqB, std::int32_t& StartA, const REngScor& Scores,
                      std::int32_t& EndB, std::int32_t& EndA, std::int32_t& StartB, bool Columns,
                      std::uint64_t& Needed);

// The pass over many letters of SeqA is cut into parts for the threads of a pool. A part
// starts its rows `span` letters before the first letter it answers for, with the cells in
// front of it at 0: by the argument above, the walk back from a best cell at a letter k reads
// at most W = ReadingSpan(length(SeqB)) letters of SeqA, the first of them at most W - 1
// letters before k, so every best cell from the part's first letter on gets its true value
// (with span = W - 1) and no cell more than its own, and the parts' best cells, taken in row
// order, give the matrix's best.
//
// Known (0 when none is known) is a score that some cell of the matrix reaches: the byte pass
// then leaves out the read's letters in front that cannot make a best cell hot (the bound
// beside ByteWindowSkip).
bool ColumnsLocalAlignment(const TSeqA& SeqA, std::string& AlignedA, std::string& SeqB, std::int32_t& StartA,
                           const REngScor& Scores, std::int32_t& EndB, std::int32_t& EndA, std::int32_t& StartB,
                           TWorkerPool* Pool, std::uint64_t& Needed, std::int64_t Known) {
  const std::int64_t la = SeqA.Size(), lb = static_cast<std::int64_t>(SeqB.size());
  const std::int64_t span = ColumnsSpan(la, lb, Scores);
  if (span == 0) return false;

  // SeqA's letters, each with a profile of its scores against SeqB.
  std::string_view head, tail;
  if (SeqA.Plain) {
    head = *SeqA.Plain;
  } else {
    head = SeqA.Text->Front();
    tail = SeqA.Text->Back();
  }
  std::uint8_t letterOf[256];
  std::memset(letterOf, 0xFF, sizeof letterOf);
  std::int32_t letters = 0;
  if (SeqA.Text) {
    for (int u = 0; u < 256; ++u)
      if (SeqA.Text->Holds(static_cast<unsigned char>(u))) letterOf[u] = static_cast<std::uint8_t>(letters++);
  } else {
    for (const char ch : head) {
      const auto u = static_cast<unsigned char>(ch);
      if (letterOf[u] == 0xFF) letterOf[u] = static_cast<std::uint8_t>(letters++);
    }
  }
  const TColumnKernels kernels = ChooseColumnKernels(la, lb, Scores);
  const std::size_t exactBytes = kernels.Exact.MemoryBytes(static_cast<std::size_t>(lb), letters);
  const std::size_t byteBytes = kernels.Bytes.Run ? kernels.Bytes.MemoryBytes(static_cast<std::size_t>(lb), letters) : 0;
  const std::size_t bytes = std::max(exactBytes, byteBytes);
  const std::int32_t workers =
      Pool ? static_cast<std::int32_t>(std::clamp<std::int64_t>(la / (8 * span), 1, Pool->Threads())) : 1;
  // On several threads, a few parts for each, taken as the threads come free: a part that
  // takes longer (its hot letters, a thread the machine holds back) then leaves no other
  // thread waiting. The parts are as long as each other and a whole number for each thread,
  // so that the last round leaves no thread idle (six parts on four threads would take two
  // rounds of four). Each part is at least 32 spans long, so that the rows it fills in front
  // of its first letter add at most a thirty-second to it.
  const std::int32_t parts =
      workers > 1 ? workers * static_cast<std::int32_t>(std::clamp<std::int64_t>(la / (32 * span * workers), 1, 4)) : 1;
  Needed = (bytes + 64) * std::uint64_t(workers);
  if (Needed > AlignmentMemoryLimit()) ReportNoMemory(TAlignmentTask::Local, Needed, la, lb);

  // The pass over letters first .. end - 1 of SeqA, its rows from span letters before first
  // (the bound above); in bytes when Hot is given, over the read's letters from skip on,
  // and Hot then gets the stretches of SeqA the byte pass leaves undecided (see
  // ByteColumnsBody).
  typedef std::vector<std::pair<std::int64_t, std::int64_t>> TStretches;  // [first, end)
  std::int64_t skip = kernels.Bytes.Run ? ByteWindowSkip(Known, lb, Scores) : 0;
  // A cell known to score Top or more makes every best cell hot: the pass need find only the
  // hot letters, which it does faster in blocks of the text.
  bool hotKnown = kernels.Bytes.Hot && Known >= ByteTop(Scores);
  std::atomic<std::int32_t> hotBlockParts{0};  // for the statistics: parts run in blocks
  auto pass = [&](std::int64_t first, std::int64_t end, TStretches* Hot) {
    const std::int64_t from = std::max<std::int64_t>(0, first - span);
    TAlignScratch& w = tScratch;
    std::uint8_t* striped = nullptr;
    try {
      striped = w.Striped.Get(bytes);
    } catch (const std::bad_alloc&) {
      w = TAlignScratch();
      ReportNoMemory(TAlignmentTask::Local, bytes + 64, la, lb);
    }
    const std::int64_t split = static_cast<std::int64_t>(head.size());
    const char* start = from < split ? head.data() + from : tail.data() + (from - split);
    TStripedJob job{SeqB.data(), static_cast<std::int32_t>(lb), start, static_cast<std::int32_t>(end - from), &Scores,
                    std::numeric_limits<std::int32_t>::max(), nullptr, nullptr, striped, letters, letterOf};
    if (from < split && end > split) {
      job.Tail = tail.data();
      job.TailLength = static_cast<std::int32_t>(end - split);
    }
    job.CountFrom = static_cast<std::int32_t>(first - from);
    TBestCell b;
    if (Hot) {
      THotRows hot;
      job.A = SeqB.data() + skip;
      job.La = static_cast<std::int32_t>(lb - skip);
      job.Lanes = kernels.Bytes.Lanes;
      if (hotKnown && kernels.Bytes.Hot(job, hot))
        hotBlockParts.fetch_add(1, std::memory_order_relaxed);
      else
        b = kernels.Bytes.Run(job, hot);
      for (const auto& run : hot.Runs)
        Hot->push_back({from + run.first, from + run.second + 1});
    } else {
      job.Lanes = kernels.Exact.Lanes;
      b = kernels.Exact.Run(job);
    }
    if (b.Score > 0) b.Col += static_cast<std::int32_t>(from);
    return b;
  };
  // The best cells of several passes in row order: the larger score, then the later row, then
  // the later letter of SeqA.
  auto bestOf = [](const std::vector<TBestCell>& found) {
    TBestCell best;
    for (const TBestCell& b : found)
      if (b.Score > best.Score || (b.Score == best.Score && b.Score > 0 &&
                                   (b.Row > best.Row || (b.Row == best.Row && b.Col > best.Col))))
        best = b;
    return best;
  };
  std::vector<TBestCell> found;
  std::vector<TStretches> hot;
  TStretches stretches;
  for (;;) {
    hotBlockParts.store(0, std::memory_order_relaxed);
    found.assign(static_cast<std::size_t>(parts), TBestCell());
    hot.assign(static_cast<std::size_t>(parts), TStretches());
    auto scan = [&](std::int32_t p) {
      found[static_cast<std::size_t>(p)] =
          pass(la * p / parts, la * (p + 1) / parts, kernels.Bytes.Run ? &hot[static_cast<std::size_t>(p)] : nullptr);
    };
    if (parts > 1) Pool->Run(parts, workers, scan);
    else scan(0);
    for (const TStretches& h : hot) stretches.insert(stretches.end(), h.begin(), h.end());
    // A pass over part of the read leaves the best cells hot (the bound beside
    // ByteWindowSkip), and so does a Known of Top or more, so nothing hot means a Known no cell
    // reaches: the whole read decides, in the pass that finds a best cell.
    if (!stretches.empty() || (skip == 0 && !hotKnown)) break;
    skip = 0;
    hotKnown = false;
  }
  tLocalStats.ByteSkippedLetters = skip;
  tLocalStats.HotBlockParts = hotBlockParts.load(std::memory_order_relaxed);
  tLocalStats.ByteHotLetters = 0;
  TBestCell best;
  if (stretches.empty()) {
    best = bestOf(found);
  } else {
    // The runs of hot letters filled again by the exact pass; runs closer than span letters
    // share one pass, whose rows would overlap.
    std::sort(stretches.begin(), stretches.end());
    std::int64_t seen = 0;  // the hot letters, once each (the parts' rows overlap)
    for (const auto& st : stretches) {
      tLocalStats.ByteHotLetters += std::max<std::int64_t>(0, st.second - std::max(st.first, seen));
      seen = std::max(seen, st.second);
    }
    TStretches merged;
    for (const auto& st : stretches) {
      if (!merged.empty() && st.first <= merged.back().second + span)
        merged.back().second = std::max(merged.back().second, st.second);
      else
        merged.push_back(st);
    }
    found.clear();
    for (const auto& st : merged) found.push_back(pass(st.first, st.second, nullptr));
    best = bestOf(found);
    tLocalStats.ByteStretchLetters = 0;
    for (const auto& st : merged) tLocalStats.ByteStretchLetters += st.second - st.first;
  }
  tLocalStats.BytePass = kernels.Bytes.Run != nullptr;
  if (best.Score <= 0) {
    tColumnsUsed = true;  // no cell scores above 0: the walk back stops at the very last one
    StartA = static_cast<std::int32_t>(la + 1);
    EndA = static_cast<std::int32_t>(la);
    StartB = static_cast<std::int32_t>(lb + 1);
    EndB = static_cast<std::int32_t>(lb);
    AlignedA.clear();
    SeqB.clear();
    return true;
  }
  const std::int64_t rows = best.Row - 1, k = best.Col;
  const std::int64_t rowSpan = ReadingSpan(rows, Scores);
  const std::int64_t lo = std::max<std::int64_t>(0, k - rowSpan);
  std::string scratch;
  std::string stretch(SeqA.Stretch(lo, k - lo, scratch), static_cast<std::size_t>(k - lo));
  std::string prefix = SeqB.substr(0, static_cast<std::size_t>(rows));
  std::int32_t sA = 0, eA = 0, sB = 0, eB = 0;
  LocalAlignmentOf(stretch, prefix, sA, Scores, eB, eA, sB, false, Needed);
  if (eA != k - lo || eB != rows) return false;  // cannot happen by the argument above
  tColumnsUsed = true;
  StartA = static_cast<std::int32_t>(sA + lo);
  EndA = static_cast<std::int32_t>(eA + lo);
  StartB = sB;
  EndB = eB;
  AlignedA = std::move(stretch);
  SeqB = std::move(prefix);
  return true;
}

// ---- The whole matrix in tiles ----------------------------------------------------------------
//
// LocalAlignmentOf fills the matrix that no bound spares in four steps: PlanTiles chooses the
// kernel and the tiles and counts the bytes, AllocateTiles takes them (both before anything
// changes), the score pass finds the best cell, and the walk back refills the tiles it passes
// through (TracebackTiles), or reads the whole traceback of the 64-bit form.

// What the fill of la x lb letters takes: the striped pass in 16 or 32 bits with tiles of
// Block x Block cells (Fast), else the cell-by-cell form in 64 bits with its whole traceback.
struct TTilePlan {
  bool Fast = false;
  TStripedKernelInfo Kernel;
  std::int32_t Stride = 0;    // SeqA's letters padded to whole tile groups
  std::int32_t Block = 0;
  std::size_t Edges = 0;      // kept columns: at every Block-th letter below la
  std::size_t KeptRows = 0;   // kept rows: after every Block rows
  std::size_t RowBytes = 0;   // of one kept row
  std::uint8_t LetterOf[256]; // per byte of SeqB: its profile number, 0xFF none
  std::int32_t Letters = 0;   // distinct letters of SeqB
  std::uint64_t Needed = 0;   // all of it, in bytes
  std::size_t KeptTrace = 0;  // traceback bytes: one tile, or the whole matrix
};

TTilePlan PlanTiles(const std::string& SeqA, const std::string& SeqB, const REngScor& Scores, bool Fast) {
  const std::int32_t la = std::int32_t(SeqA.size());
  const std::int32_t lb = std::int32_t(SeqB.size());
  TTilePlan p;
  p.Fast = Fast;
  p.Kernel = StripedKernel(false, Fits16Bits(la, lb, Scores));
  p.Stride = (la + kTileGroup - 1) / kTileGroup * kTileGroup;
  // Tiles of block x block cells: the score pass keeps the scores of every block-th column
  // and every block-th row, and the walk back refills only the tiles it passes through, each
  // from the row above it and the column left of it. A tile costs block x block cells, and
  // the checkpoints 8 bytes per cell / block; blocks grow with the pair so that those stay
  // near 64 MB, and beyond that a cube root balances them against the tile.
  const std::int64_t cells = std::int64_t(la) * std::int64_t(lb);
  std::int64_t blockWanted = std::max<std::int64_t>(32, cells * 8 / (std::int64_t(64) << 20));
  if (blockWanted > 8192) blockWanted = std::max<std::int64_t>(8192, std::int64_t(std::cbrt(4.0 * double(cells))));
  p.Block = static_cast<std::int32_t>((blockWanted + 15) / 16 * 16);
  p.Edges = std::size_t((la - 1) / p.Block);
  p.KeptRows = std::size_t(lb / p.Block);

  // The letters of SeqB, each with a profile of its scores against SeqA.
  std::memset(p.LetterOf, 0xFF, sizeof p.LetterOf);
  for (std::int32_t i = 0; i < lb; ++i) {
    const auto ch = static_cast<unsigned char>(SeqB[std::size_t(i)]);
    if (p.LetterOf[ch] == 0xFF) p.LetterOf[ch] = static_cast<std::uint8_t>(p.Letters++);
  }
  p.RowBytes = p.Kernel.RowBytes(std::size_t(la));

  if (Fast) {
    const std::uint64_t tile = std::uint64_t(p.Block) * std::uint64_t(std::min(p.Block, lb));
    const std::uint64_t columns = p.Edges * std::uint64_t(lb) * 4;
    const std::uint64_t rows = p.KeptRows * p.RowBytes;
    const std::uint64_t work = (std::uint64_t(p.Stride) + 4 * std::uint64_t(p.Block) + std::uint64_t(lb) + 8) * 4;
    p.Needed = p.Kernel.MemoryBytes(std::size_t(la), p.Letters) + 64 + columns + rows + tile + work;
    p.KeptTrace = std::size_t(tile);
  } else {
    p.Needed = std::uint64_t(p.Stride) * std::uint64_t(lb) + 3 * (std::uint64_t(p.Stride) + 1) * sizeof(std::int64_t);
    p.KeptTrace = std::size_t(std::uint64_t(p.Stride) * std::uint64_t(lb));
  }
  return p;
}

// The buffers of a plan, in the thread's scratch; a failed allocation gives the scratch back
// and reports the plan's bytes.
struct TTileBuffers {
  std::uint8_t* Striped = nullptr;
  std::int32_t* Columns = nullptr;
  std::uint8_t* RowsOut = nullptr;
};

TTileBuffers AllocateTiles(const TTilePlan& p, TAlignScratch& w, std::int32_t la, std::int32_t lb) {
  TTileBuffers out;
  try {
    if (w.TraceSize < p.KeptTrace) {
      w.Trace.reset();
      w.TraceSize = 0;
      w.Trace.reset(new std::uint8_t[p.KeptTrace]);
      w.TraceSize = p.KeptTrace;
    }
    if (p.Fast) {
      out.Striped = w.Striped.Get(p.Kernel.MemoryBytes(std::size_t(la), p.Letters));
      if (w.Prev.size() < std::size_t(p.Block) + 1) {
        w.Prev.resize(std::size_t(p.Block) + 1);
        w.Cur.resize(std::size_t(p.Block) + 1);
        w.Top.resize(std::size_t(p.Block) + 1);
      }
      if (w.LettersA.size() < std::size_t(p.Stride) + std::size_t(p.Block))
        w.LettersA.resize(std::size_t(p.Stride) + std::size_t(p.Block));
      out.Columns = reinterpret_cast<std::int32_t*>(w.Columns.Get(p.Edges * std::size_t(lb) * 4 + 4));
      out.RowsOut = w.Rows.Get(p.KeptRows * p.RowBytes + 64);
      if (w.Zeros.size() < std::size_t(lb)) w.Zeros.resize(std::size_t(lb), 0);
    }
  } catch (const std::bad_alloc&) {
    w = TAlignScratch();
    ReportNoMemory(TAlignmentTask::Local, p.Needed, la, lb);
  }
  return out;
}

// The walk back from a best cell: matrix row R and letter K of SeqA, the aligned letters
// gathered from the end.
struct TWalkBack {
  TWalkBack(const std::string& SeqA, const std::string& SeqB) : A(SeqA), B(SeqB) {}
  const std::string& A;
  const std::string& B;
  std::int32_t R = 0, K = 0;
  std::string OutA, OutB;
  void Step(std::uint8_t cell) {
    switch (cell & kStepMask) {
      case kStepDiag:
        OutA.push_back(A[std::size_t(K - 1)]);
        OutB.push_back(B[std::size_t(R - 2)]);
        --R;
        --K;
        break;
      case kStepLeft:
        OutA.push_back(A[std::size_t(K - 1)]);
        OutB.push_back('-');
        --K;
        break;
      default:
        OutA.push_back('-');
        OutB.push_back(B[std::size_t(R - 2)]);
        --R;
        break;
    }
  }
};

// The walk back through the tiles of the striped pass, each refilled from the kept row above
// it and the kept column left of it, down to a cell that scores 0 or the matrix edge.
void TracebackTiles(const TTilePlan& p, const TTileBuffers& buf, const REngScor& Scores, TAlignScratch& w,
                    TWalkBack& walk) {
  const std::string& SeqA = walk.A;
  const std::string& SeqB = walk.B;
  const std::int32_t la = std::int32_t(SeqA.size());
  const std::int32_t lb = std::int32_t(SeqB.size());
  const std::int32_t block = p.Block;
  for (std::int32_t i = 0; i < la; ++i) w.LettersA[std::size_t(i)] = static_cast<unsigned char>(SeqA[std::size_t(i)]);
  std::fill(w.LettersA.begin() + la, w.LettersA.end(), -1);
  const TTileKernel traceBlock = Kernels().Tile;
  // A score of a kept row, by letter k of SeqA (0 for the column in front of SeqA).
  auto keptScore = [&](std::size_t row, std::int32_t letter) -> std::int32_t {
    if (letter == 0) return 0;
    return p.Kernel.CellOf(buf.RowsOut + row * p.RowBytes, std::size_t(la), std::size_t(letter - 1));
  };
  std::int32_t& r = walk.R;
  std::int32_t& k = walk.K;
  bool stopped = false;
  while (!stopped && r > 1 && k > 0) {
    // The tile that holds the cell: letters k0+1..k0+width, pass rows t0..r-2 (matrix
    // rows t0+2..r).
    const std::int32_t k0 = (k - 1) / block * block;
    const std::int32_t width = std::min(block, la - k0);
    const std::int32_t bstride = (width + kTileGroup - 1) / kTileGroup * kTileGroup;
    const std::int32_t t0 = (r - 2) / block * block;
    const std::int32_t* left = k0 == 0 ? w.Zeros.data() : buf.Columns + std::size_t(k0 / block - 1) * std::size_t(lb);
    const std::int32_t* top = nullptr;  // row 1: all 0
    if (t0 > 0) {
      const std::size_t row = std::size_t(t0 / block - 1);
      for (std::int32_t c = 0; c <= width; ++c) w.Top[std::size_t(c)] = keptScore(row, k0 + c);
      std::fill(w.Top.begin() + width + 1, w.Top.begin() + bstride + 1, 0);
      top = w.Top.data();
    }
    traceBlock(w.LettersA.data() + k0, bstride, SeqB.data() + t0, r - 1 - t0, Scores, w.Prev.data(), w.Cur.data(),
               w.Trace.get(), left + t0, top);
    const std::uint8_t* trace = w.Trace.get();
    while (r > 1 && k > k0 && r - 2 >= t0) {
      const std::uint8_t cell = trace[std::size_t(r - 2 - t0) * std::size_t(bstride) + std::size_t(k - 1 - k0)];
      if (cell & kZeroScore) {
        stopped = true;
        break;
      }
      walk.Step(cell);
    }
  }
}

// The walk back through the whole traceback of the 64-bit form, Stride bytes a row.
void TracebackWhole(const TTilePlan& p, const std::uint8_t* trace, TWalkBack& walk) {
  while (walk.R > 1 && walk.K > 0) {
    const std::uint8_t cell = trace[std::size_t(walk.R - 2) * std::size_t(p.Stride) + std::size_t(walk.K - 1)];
    if (cell & kZeroScore) break;
    walk.Step(cell);
  }
}

// LocalAlignment of two non-empty strings; Columns false keeps the whole matrix of a long SeqA
// out of the pass by columns (for the stretch that pass aligns). Needed: the bytes of what it
// is filling, once it knows them; the strings and positions change only after its last
// allocation.
void LocalAlignmentOf(std::string& SeqA, std::string& SeqB, std::int32_t& StartA, const REngScor& Scores,
                      std::int32_t& EndB, std::int32_t& EndA, std::int32_t& StartB, bool Columns,
                      std::uint64_t& Needed) {
  const std::int32_t la = std::int32_t(SeqA.size());
  const std::int32_t lb = std::int32_t(SeqB.size());
  TAlignScratch& w = tScratch;
  const bool fast = Fits32Bits(la, lb, Scores);
  const bool large = std::int64_t(la) * lb >= (std::int64_t(1) << 22);
  // A bound that spares most of the matrix first (each beside its routine).
  std::int64_t known = 0;
  if (fast && large &&
      BandedLocalAlignment(TSeqA{&SeqA, nullptr}, SeqA, SeqB, StartA, Scores, EndB, EndA, StartB, Needed,
                           Columns && la >= 4 * std::int64_t(lb), known))
    return;
  if (Columns && fast && large && la >= 4 * std::int64_t(lb) &&
      ColumnsLocalAlignment(TSeqA{&SeqA, nullptr}, SeqA, SeqB, StartA, Scores, EndB, EndA, StartB, nullptr, Needed, known))
    return;

  // Plan and allocate: what the alignment keeps, refused as a whole when it is more than may
  // be taken.
  const TTilePlan plan = PlanTiles(SeqA, SeqB, Scores, fast);
  Needed = plan.Needed;
  if (plan.Needed > AlignmentMemoryLimit()) ReportNoMemory(TAlignmentTask::Local, plan.Needed, la, lb);
  const TTileBuffers buffers = AllocateTiles(plan, w, la, lb);

  // Score, then walk back.
  TBestCell best;
  TWalkBack walk(SeqA, SeqB);
  if (fast) {
    TStripedJob job{SeqA.data(), la,         SeqB.data(),     lb,           &Scores,        plan.Block,
                    buffers.Columns, buffers.RowsOut, buffers.Striped, plan.Letters, plan.LetterOf};
    job.Lanes = plan.Kernel.Lanes;
    best = plan.Kernel.Run(job);
    walk.R = best.Row;
    walk.K = best.Col;
    TracebackTiles(plan, buffers, Scores, w, walk);
  } else {
    best = FillRows64(SeqA, SeqB, plan.Stride, Scores, w.Prev64, w.Cur64, w.Trace.get());
    walk.R = best.Row;
    walk.K = best.Col;
    TracebackWhole(plan, w.Trace.get(), walk);
  }
  if (w.TraceSize + w.Striped.Size + w.Rows.Size + w.Columns.Size > kKeepLocalScratchBytes) w = TAlignScratch();

  std::string& outA = walk.OutA;
  std::string& outB = walk.OutB;
  if (outA.size() != outB.size()) throw EVexilError("Invalid alignment output");
  std::reverse(outA.begin(), outA.end());
  std::reverse(outB.begin(), outB.end());
  EndA = best.Col;
  EndB = best.Row - 1;
  StartA = walk.K + 1;
  StartB = walk.R;
  SeqA = std::move(outA);
  SeqB = std::move(outB);
}

}  // namespace

void LocalAlignment(std::string& SeqA, std::string& SeqB, std::int32_t& StartA,
                    const REngScor& Scores, std::int32_t& EndB, std::int32_t& EndA,
                    std::int32_t& StartB) {
  tLocalStats = RLocalAlignmentStats();
  tColumnsUsed = false;
  const std::int32_t la = std::int32_t(SeqA.size());
  const std::int32_t lb = std::int32_t(SeqB.size());
  if (la == 0 || lb == 0) {
    // No cell to fill: nothing takes part.
    StartA = la + 1;
    EndA = la;
    StartB = lb + 1;
    EndB = lb;
    SeqA.clear();
    SeqB.clear();
    return;
  }
  // Until the alignment knows what it fills: at least the two aligned strings.
  std::uint64_t needed = 2 * (std::uint64_t(la) + std::uint64_t(lb));
  try {
    LocalAlignmentOf(SeqA, SeqB, StartA, Scores, EndB, EndA, StartB, true, needed);
  } catch (const std::bad_alloc&) {
    // Whatever the fill, the bands or the walk back could not get; the buffers kept for the
    // next call are given back too.
    tScratch = TAlignScratch();
    ReportNoMemory(TAlignmentTask::Local, needed, la, lb);
  }
}

void LocalAlignment(const TGrowingText& SeqA, std::string& AlignedA, std::string& SeqB, std::int32_t& StartA,
                    const REngScor& Scores, std::int32_t& EndB, std::int32_t& EndA, std::int32_t& StartB,
                    TWorkerPool* Pool) {
  const std::int64_t la = static_cast<std::int64_t>(SeqA.Size()), lb = static_cast<std::int64_t>(SeqB.size());
  if (la > 0 && lb > 0 && la * lb >= (std::int64_t(1) << 22) && la >= 4 * lb && Fits32Bits(la, lb, Scores)) {
    tLocalStats = RLocalAlignmentStats();
    tColumnsUsed = false;
    const TSeqA a{nullptr, &SeqA};
    std::uint64_t needed = 2 * (std::uint64_t(la) + std::uint64_t(lb));
    try {
      std::int64_t known = 0;
      if (BandedLocalAlignment(a, AlignedA, SeqB, StartA, Scores, EndB, EndA, StartB, needed, true, known)) return;
      if (ColumnsLocalAlignment(a, AlignedA, SeqB, StartA, Scores, EndB, EndA, StartB, Pool, needed, known)) return;
    } catch (const std::bad_alloc&) {
      tScratch = TAlignScratch();
      ReportNoMemory(TAlignmentTask::Local, needed, la, lb);
    }
  }
  // A text not much longer than the read, or scores no bound is written for: as a string.
  std::string text;
  try {
    text = SeqA.Text();
  } catch (const std::bad_alloc&) {
    ReportNoMemory(TAlignmentTask::Local, 2 * (std::uint64_t(la) + std::uint64_t(lb)), la, lb);
  }
  AlignedA = std::move(text);
  LocalAlignment(AlignedA, SeqB, StartA, Scores, EndB, EndA, StartB);
}

bool LastLocalAlignmentByColumns() { return tColumnsUsed; }

char ConsensusChar(char A, char B) {
  static constexpr std::string_view kValid = "-ACEGNTXacgnt";
  if (kValid.find(A) == std::string_view::npos || kValid.find(B) == std::string_view::npos)
    return '!';
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
  if (upper(A) == upper(B)) return A;
  const bool baseA = A != '-' && A != 'X';
  const bool baseB = B != '-' && B != 'X';
  if (baseA && baseB) return 'E';
  return 'X';
}

bool SequencesOverlapEx(const std::string& SeqA, const std::string& SeqB, const REngScor& Scores,
                        float& Identity, const REngAsm& Params) {
  Identity = 0;
  std::string alA = SeqA, alB = SeqB;
  std::int32_t startA = 0, endA = 0, startB = 0, endB = 0;
  LocalAlignment(alA, alB, startA, Scores, endB, endA, startB);

  std::string leftA, leftB, rightA, rightB;
  if (startA > 1 && startB > 1) {
    const std::int32_t k = std::min(startA, startB) - 1;
    leftA = SeqA.substr(std::size_t(startA - 1 - k), std::size_t(k));
    leftB = SeqB.substr(std::size_t(startB - 1 - k), std::size_t(k));
  }
  const std::int32_t rA = std::int32_t(SeqA.size()) - endA;
  const std::int32_t rB = std::int32_t(SeqB.size()) - endB;
  if (rA > 0 && rB > 0) {
    const std::int32_t k = std::min(rA, rB);
    rightA = SeqA.substr(std::size_t(endA), std::size_t(k));
    rightB = SeqB.substr(std::size_t(endB), std::size_t(k));
  }
  const std::string ga = leftA + alA + rightA;
  const std::string gb = leftB + alB + rightB;
  const std::int64_t len = std::int64_t(ga.size());
  if (len == 0 || gb.size() != ga.size()) return false;  // an empty read overlaps nothing

  std::int64_t mismatches = 0;
  for (std::size_t i = 0; i < ga.size(); ++i) {
    const char c = ConsensusChar(ga[i], gb[i]);
    if (c == 'E' || c == 'X') ++mismatches;
  }
  Identity = static_cast<float>(static_cast<long double>((len - mismatches) * 100) /
                                static_cast<long double>(len));
  return double(Identity) >= double(Params.IdentProc) && len >= Params.MinOverlap;
}

bool SequencesOverlap(const std::string& SeqA, const std::string& SeqB, const REngScor& Scores,
                      const REngAsm& Params) {
  float identity = 0;
  return SequencesOverlapEx(SeqA, SeqB, Scores, identity, Params);
}

// ---- TWordIndex -------------------------------------------------------------------------

bool TWordIndex::Lookup(std::uint64_t hash, const char* word) const {
  if (FSlots.empty()) return false;
  const std::uint64_t mixed = MixWordHash(hash);
  const std::uint32_t tag = std::uint32_t(mixed >> 32);
  for (std::uint64_t i = mixed & FMask;; i = (i + 1) & FMask) {
    const std::uint32_t pos = FSlots[i];
    if (pos == 0) return false;
    if (FTags[i] == tag && std::memcmp(FOwn.data() + (pos - 1), word, std::size_t(FWordSize)) == 0)
      return true;
  }
}

void TWordIndex::Build(std::string_view Own, std::int32_t WordSize) {
  FOwn.assign(Own);
  FWordSize = WordSize;
  FSlots.clear();
  FTags.clear();
  FMask = 0;
  if (WordSize < 1 || FOwn.size() < std::size_t(WordSize)) return;
  const TRollingWordHash hash(static_cast<std::size_t>(WordSize));

  const std::size_t words = FOwn.size() - std::size_t(WordSize) + 1;
  const std::size_t slots = HashTableSlots(words * 2);
  FSlots.assign(slots, 0);
  FTags.assign(slots, 0);
  FMask = slots - 1;

  const char* s = FOwn.data();
  std::uint64_t h = hash.First(s);
  for (std::size_t p = 0;; ++p) {
    const std::uint64_t mixed = MixWordHash(h);
    const std::uint32_t tag = std::uint32_t(mixed >> 32);
    for (std::uint64_t i = mixed & FMask;; i = (i + 1) & FMask) {
      const std::uint32_t pos = FSlots[i];
      if (pos == 0) {
        FSlots[i] = std::uint32_t(p + 1);
        FTags[i] = tag;
        break;
      }
      if (FTags[i] == tag && std::memcmp(s + (pos - 1), s + p, std::size_t(WordSize)) == 0) break;
    }
    if (p + 1 >= words) break;
    h = hash.Next(h, s[p], s[p + std::size_t(WordSize)]);
  }
}

bool TWordIndex::Contains(std::string_view Word) const {
  if (FWordSize < 1 || Word.size() != std::size_t(FWordSize)) return false;
  return Lookup(TRollingWordHash(Word.size()).First(Word.data()), Word.data());
}

std::int32_t TWordIndex::FirstCommonWindow(std::string_view Other) const {
  if (FWordSize < 1 || FSlots.empty() || Other.size() < std::size_t(FWordSize)) return 0;
  const std::size_t windows = Other.size() - std::size_t(FWordSize) + 1;
  const char* s = Other.data();
  const TRollingWordHash hash(static_cast<std::size_t>(FWordSize));
  std::uint64_t h = hash.First(s);
  for (std::size_t p = 0;; ++p) {
    if (Lookup(h, s + p)) return std::int32_t(p + 1);
    if (p + 1 >= windows) return 0;
    h = hash.Next(h, s[p], s[p + std::size_t(FWordSize)]);
  }
}

}  // namespace vexil
