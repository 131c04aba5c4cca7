#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "AlignSimd.h"
#include "Alignments.h"
#include "AlignmentsAsm.h"
#include "AlignmentsDetail.h"
#include "WordHash.h"

// The placement matrix has a row j for every precontig letter (row 1 for the "-" in front)
// and a column k for every sample letter (column 1 for the "-" in front); row 1 and column 1
// score 0. A path from column 1 to the last column is one placement; its score is its cells'
// steps: +1 / -1 for a letter against a letter, -2 for a letter against a gap, 0 for a sample
// letter in row 1 (before the precontig's first letter). Place fills only the bands of
// diagonals that can hold the best placement ("Bound P1: placement bands", beside
// TPlacementRun::LossBands, which FillBanded relies on), the whole matrix where no bound pays
// (TPlacementRun::WholeMatrix).

namespace vexil {

namespace {

// Traceback bytes.
constexpr std::uint8_t kDiag = '\\';  // letter against letter
constexpr std::uint8_t kLeft = '|';   // sample letter against a gap in the precontig
constexpr std::uint8_t kUp = '-';     // precontig letter against a gap in the sample

// Outside the filled bands. Far enough from INT32_MIN that the steps of any path stay in range.
constexpr std::int32_t kNeg = -(1 << 29);
// Inputs whose paths could reach kNeg are refused like a failed allocation.
constexpr std::int64_t kMaxLetters = std::int64_t(1) << 26;

std::string WithoutBlanks(const std::string& s) {
  std::string text;
  text.reserve(s.size());
  for (char ch : s)
    if (ch != ' ') text.push_back(ch);
  return text;
}

typedef std::int32_t v8i __attribute__((vector_size(32)));
typedef std::uint8_t v8u8 __attribute__((vector_size(8)));
typedef std::uint8_t v32u8 __attribute__((vector_size(32)));

// Cells klo..khi of one row j >= 2 (precontig letter p): prev is row j-1, valid at klo-1..khi,
// cur[klo-1] the cell left of the span. Writes cur[klo..khi] and, when row is set, the
// traceback byte of cell k at row[k - klo]. sp holds the sample letters as ints, the letter of
// column k at sp[k - 2]. diagRow and shifted are work space.
//
// Eight cells at a time, in three passes, so that only a running maximum stays serial:
//   t[k]   = max(diag, up), with no dependence inside the row;
//   cur[k] = max(t[k], cur[k-1] - 2) = max over i <= k of (t[i] + 2i) - 2k, a prefix maximum;
//   the traceback byte from cur, diag and cur[k-1] - 2, again independent per cell.
// The values, and with them every tie, are those of the cell-by-cell recurrence. The last group
// of a span may run up to seven cells past khi: every buffer has room for them, and what they
// write there (past the span, in cur, the work space and the traceback row) is either never
// read or written again before it is.
inline __attribute__((always_inline)) void FillSpanBody(char p, const std::int32_t* __restrict sp,
                                                        std::int32_t klo, std::int32_t khi,
                                                        const std::int32_t* __restrict prev,
                                                        std::int32_t* __restrict cur,
                                                        std::int32_t* __restrict diagRow,
                                                        std::int32_t* __restrict shifted,
                                                        std::uint8_t* __restrict row) {
  const std::int32_t pl = static_cast<unsigned char>(p);
  const v8i vP = {pl, pl, pl, pl, pl, pl, pl, pl};
  const v8i vMinus1 = {-1, -1, -1, -1, -1, -1, -1, -1};
  const v8i vTwo = {2, 2, 2, 2, 2, 2, 2, 2};
  const v8i lane2 = {0, 2, 4, 6, 8, 10, 12, 14};
  for (std::int32_t k = klo; k <= khi; k += 8) {
    v8i pd, pu, letters;
    std::memcpy(&pd, prev + k - 1, sizeof pd);
    std::memcpy(&pu, prev + k, sizeof pu);
    std::memcpy(&letters, sp + k - 2, sizeof letters);
    const v8i diag = pd + vMinus1 + ((letters == vP) & vTwo);
    const v8i up = pu - vTwo;
    v8i t;
    Max(t, diag, up);
    t += lane2 + 2 * k;
    std::memcpy(shifted + k, &t, sizeof t);
    if (row != nullptr) std::memcpy(diagRow + k, &diag, sizeof diag);
  }
  std::int32_t running = cur[klo - 1] + 2 * (klo - 1);
  // An in-register prefix maximum (three shift-and-max steps), then the maximum carried over
  // from the cells before. The carried maximum is kept as a scalar, max(running, the group's
  // last lane), so that the loop carries one scalar maximum from group to group rather than
  // a broadcast, a vector maximum and a lane extraction; the values are the same.
  const v8i negInf = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN,
                      INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
  for (std::int32_t k = klo; k <= khi; k += 8) {
    v8i v;
    std::memcpy(&v, shifted + k, sizeof v);
    // Lanes of negInf and v (v's lanes numbered 8..15) in the order given.
    v8i t = __builtin_shufflevector(negInf, v, 0, 8, 9, 10, 11, 12, 13, 14);
    Max(v, v, t);
    t = __builtin_shufflevector(negInf, v, 0, 1, 8, 9, 10, 11, 12, 13);
    Max(v, v, t);
    t = __builtin_shufflevector(negInf, v, 0, 1, 2, 3, 8, 9, 10, 11);
    Max(v, v, t);
    const std::int32_t last = v[7];
    const v8i carry = {running, running, running, running, running, running, running, running};
    Max(v, v, carry);
    running = std::max(running, last);
    const v8i out = v - (lane2 + 2 * k);
    std::memcpy(cur + k, &out, sizeof out);
  }
  if (row == nullptr) return;
  const v8i vDiag = {kDiag, kDiag, kDiag, kDiag, kDiag, kDiag, kDiag, kDiag};
  const v8i vLeft = {kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft};
  const v8i vUp = {kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp};
  for (std::int32_t k = klo; k <= khi; k += 8) {
    // Diagonal first, then left, then up.
    v8i v, diag, left;
    std::memcpy(&v, cur + k, sizeof v);
    std::memcpy(&diag, diagRow + k, sizeof diag);
    std::memcpy(&left, cur + k - 1, sizeof left);
    const v8i isDiag = v == diag;
    const v8i isLeft = v == left - vTwo;
    const v8i code = (isDiag & vDiag) | (~isDiag & ((isLeft & vLeft) | (~isLeft & vUp)));
    const v32u8 codeBytes = reinterpret_cast<const v32u8&>(code);
    const v8u8 bytes = __builtin_shufflevector(codeBytes, codeBytes, 0, 4, 8, 12, 16, 20, 24, 28);
    std::memcpy(row + (k - klo), &bytes, sizeof bytes);
  }
}

#if VEXIL_ALIGN_X86
__attribute__((target("avx2"))) void FillSpanAvx2(char p, const std::int32_t* __restrict sp,
                                                  std::int32_t klo, std::int32_t khi,
                                                  const std::int32_t* __restrict prev,
                                                  std::int32_t* __restrict cur,
                                                  std::int32_t* __restrict diagRow,
                                                  std::int32_t* __restrict shifted,
                                                  std::uint8_t* __restrict row) {
  FillSpanBody(p, sp, klo, khi, prev, cur, diagRow, shifted, row);
}
#endif
void FillSpanGeneric(char p, const std::int32_t* __restrict sp, std::int32_t klo, std::int32_t khi,
                     const std::int32_t* __restrict prev, std::int32_t* __restrict cur,
                     std::int32_t* __restrict diagRow, std::int32_t* __restrict shifted,
                     std::uint8_t* __restrict row) {
  FillSpanBody(p, sp, klo, khi, prev, cur, diagRow, shifted, row);
}

using TFillSpan = void (*)(char, const std::int32_t*, std::int32_t, std::int32_t,
                           const std::int32_t*, std::int32_t*, std::int32_t*, std::int32_t*,
                           std::uint8_t*);

TFillSpan SpanKernel() {
#if VEXIL_ALIGN_X86
  if (AlignmentUsesAvx2()) return FillSpanAvx2;
#endif
  return FillSpanGeneric;
}

// Buffers kept between the calls of one thread.
struct TPlaceScratch {
  std::vector<std::int32_t> Prev, Cur, Diag, Shifted;  // one row each, d + 18
  std::vector<std::int32_t> Letters;                   // the sample's letters as ints
  std::vector<std::int32_t> Checkpoints;
  std::vector<std::uint8_t> Trace;
  std::vector<std::size_t> RowStart;
  std::vector<std::int64_t> Starts;
};
thread_local TPlaceScratch tPlace;
thread_local RPlacementStats tPlaceStats;

// One band's rows, their spans and its checkpoint rows.
struct TBandRun {
  TDiagonalBand Band;
  std::int32_t First = 0, Last = -1;  // rows
  std::int32_t Block = 1;             // rows per traceback block
  std::size_t CheckpointAt = 0;       // in TPlaceScratch::Checkpoints
  std::vector<std::size_t> Offsets;   // of checkpoint row First + (b+1)*Block - 1, b = 0, 1, ...
};

// Fills the placement matrix of one sample over a set of bands and walks back from the first
// best row of the last column. For bands that hold every placement of loss <= D
// (TPlacementRun::LossBands, D = L - S0 for a known score S0), this gives the same result as
// the whole matrix, tie for tie. Cells outside the bands
// count as -infinity, row 1 and column 1 as their true 0, so every filled value belongs to a
// real path and is at most the true value. The placement the full form ends on (the first
// best row of the last column and the traceback from it) has loss <= D, so it lies wholly in
// one band and, cell by cell from its start, gets its true value. Hence the best filled value
// of the last column is s*, no earlier row reaches it (its true value is lower), and at each
// cell of the walk back the first step of "\", "|", "-" whose predecessor explains the value
// is the full form's step: that predecessor is exact, the ones before it are at most their
// true values. Bands whose diagonals meet are filled as one, so a cell belongs to one band.
class TPlacer {
 public:
  TPlacer(const std::string& P, const std::string& S, TPlaceScratch& W)
      : FP(P),
        FS(S),
        FW(W),
        FC(static_cast<std::int32_t>(P.size()) + 1),
        FD(static_cast<std::int32_t>(S.size()) + 1),
        FFill(SpanKernel()) {}

  std::int32_t Rows() const { return FC; }
  std::int32_t Cols() const { return FD; }
  // Every diagonal of the matrix.
  TDiagonalBand Whole() const { return {2 - std::int64_t(FD), std::int64_t(FC) - 2}; }
  // Cells the bands hold (an upper bound).
  std::int64_t Cells(const std::vector<TDiagonalBand>& Bands) const {
    std::int64_t cells = 0;
    for (const TDiagonalBand& b : Bands) cells += (b.Hi - b.Lo + 1) * std::int64_t(FD);
    return cells;
  }

  // Bytes the bands need; prepares the runs.
  std::uint64_t Plan(const std::vector<TDiagonalBand>& Bands) {
    FRuns.clear();
    std::uint64_t checkpoints = 0, trace = 0;
    for (const TDiagonalBand& b : Bands) {
      TBandRun r;
      r.Band = b;
      r.First = static_cast<std::int32_t>(std::max<std::int64_t>(2, b.Lo + 2));
      r.Last = static_cast<std::int32_t>(std::min<std::int64_t>(FC, b.Hi + FD));
      if (r.First > r.Last) continue;
      const std::int64_t rows = r.Last - r.First + 1;
      const std::int64_t width = std::min<std::int64_t>(b.Hi - b.Lo + 1, FD - 1);
      // A block of about sqrt(4 * rows) rows balances the checkpoints (rows / block rows of 4
      // bytes per cell) against the traceback of one block (block rows of 1 byte per cell).
      r.Block = static_cast<std::int32_t>(std::clamp<std::int64_t>(
          static_cast<std::int64_t>(std::sqrt(4.0 * double(rows))), 16, rows));
      checkpoints += std::uint64_t(rows / r.Block) * std::uint64_t(width) * 4;
      trace = std::max<std::uint64_t>(trace, std::uint64_t(r.Block) * std::uint64_t(width));
      FRuns.push_back(std::move(r));
    }
    return checkpoints + trace + 4 * 4 * (std::uint64_t(FD) + 2) + 16 * std::uint64_t(FRuns.size());
  }

  // Fills every planned band; BestRow and Best: the first row of the best last-column value,
  // row 1 (value 0) taking part.
  void Fill() {
    Allocate();
    FCheckpointSize = 0;
    FBest = 0;
    FBestRow = 1;
    FBestRun = -1;
    for (std::size_t i = 0; i < FRuns.size(); ++i) ScoreRun(i);
  }

  std::int32_t Best() const { return FBest; }
  std::int32_t BestRow() const { return FBestRow; }

  // The walk back from the best row: the gapped sample and the 0-based offset.
  std::int32_t Traceback(std::string& Placed) {
    Placed.clear();
    Placed.reserve(FS.size() + 16);
    std::int32_t j = FBestRow, k = FD;
    const TBandRun* r = FBestRun >= 0 ? &FRuns[static_cast<std::size_t>(FBestRun)] : nullptr;
    while (k > 1) {
      if (j == 1) {  // the move to the left of row 1
        Placed.push_back(FS[static_cast<std::size_t>(k - 2)]);
        --k;
        continue;
      }
      if (r == nullptr || j < r->First || j > r->Last) throw EBandLeft();
      const std::int32_t b = (j - r->First) / r->Block;
      const std::int32_t j0 = r->First + b * r->Block;
      LoadPrev(*r, b);
      std::int32_t* prev = FW.Prev.data();
      std::int32_t* cur = FW.Cur.data();
      FW.RowStart.resize(static_cast<std::size_t>(j - j0 + 1));
      std::size_t need = 0;
      for (std::int32_t row = j0; row <= j; ++row) {
        FW.RowStart[static_cast<std::size_t>(row - j0)] = need;
        need += static_cast<std::size_t>(Khi(*r, row) - Klo(*r, row) + 1);
      }
      if (FW.Trace.size() < need + 8) FW.Trace.resize(need + 8);
      for (std::int32_t row = j0; row <= j; ++row) {
        FillRow(*r, row, prev, cur,
                FW.Trace.data() + FW.RowStart[static_cast<std::size_t>(row - j0)]);
        std::swap(prev, cur);
      }
      while (k > 1 && j >= j0) {
        const std::int32_t klo = Klo(*r, j), khi = Khi(*r, j);
        if (k < klo || k > khi) throw EBandLeft();
        const std::uint8_t tb = FW.Trace[FW.RowStart[static_cast<std::size_t>(j - j0)] +
                                         static_cast<std::size_t>(k - klo)];
        if (tb == kUp) {
          Placed.push_back('^');
          --j;
        } else if (tb == kDiag) {
          Placed.push_back(FS[static_cast<std::size_t>(k - 2)]);
          --j;
          --k;
        } else {
          Placed.push_back(FS[static_cast<std::size_t>(k - 2)]);
          --k;
        }
      }
      if (k > 1 && j >= 2 && j < r->First) throw EBandLeft();
    }
    std::reverse(Placed.begin(), Placed.end());
    return j - 1;
  }

 private:
  std::int32_t Klo(const TBandRun& r, std::int32_t j) const {
    return static_cast<std::int32_t>(std::max<std::int64_t>(2, j - r.Band.Hi));
  }
  std::int32_t Khi(const TBandRun& r, std::int32_t j) const {
    return static_cast<std::int32_t>(std::min<std::int64_t>(FD, j - r.Band.Lo));
  }

  void Allocate() {
    // Room for a last group of eight that runs past the row (see FillSpanBody).
    const std::size_t n = static_cast<std::size_t>(FD) + 18;
    FW.Prev.resize(n);
    FW.Cur.resize(n);
    FW.Diag.resize(n);
    FW.Shifted.resize(n);
    FW.Letters.assign(n, -1);
    for (std::size_t i = 0; i < FS.size(); ++i) FW.Letters[i] = static_cast<unsigned char>(FS[i]);
  }

  // Row j of band r from prev into cur (the spans' borders included, see FillSpanBody).
  void FillRow(const TBandRun& r, std::int32_t j, const std::int32_t* prev, std::int32_t* cur,
               std::uint8_t* trace) {
    const std::int32_t klo = Klo(r, j), khi = Khi(r, j);
    cur[1] = 0;
    cur[klo - 1] = klo - 1 == 1 ? 0 : kNeg;
    FFill(FP[static_cast<std::size_t>(j - 2)], FW.Letters.data(), klo, khi, prev, cur,
          FW.Diag.data(), FW.Shifted.data(), trace);
    if (khi + 1 <= FD) cur[khi + 1] = kNeg;
  }

  // The row above block b of run r into Prev: row 1 (all 0), the rows above a band (outside
  // it), or a checkpoint row.
  void LoadPrev(const TBandRun& r, std::int32_t b) {
    std::int32_t* prev = FW.Prev.data();
    const std::size_t n = static_cast<std::size_t>(FD) + 2;
    if (b == 0) {
      if (r.First == 2) {
        std::fill(prev, prev + n, 0);
      } else {
        std::fill(prev, prev + n, kNeg);
        prev[1] = 0;
      }
      return;
    }
    const std::int32_t row = r.First + b * r.Block - 1;
    const std::int32_t klo = Klo(r, row), khi = Khi(r, row);
    const std::int32_t* saved = FW.Checkpoints.data() + r.Offsets[static_cast<std::size_t>(b - 1)];
    std::copy(saved, saved + (khi - klo + 1), prev + klo);
    prev[1] = 0;
    prev[klo - 1] = klo - 1 == 1 ? 0 : kNeg;
    if (khi + 1 <= FD) prev[khi + 1] = kNeg;
  }

  void ScoreRun(std::size_t index) {
    TBandRun& r = FRuns[index];
    LoadPrev(r, 0);
    std::int32_t* prev = FW.Prev.data();
    std::int32_t* cur = FW.Cur.data();
    std::fill(cur, cur + FD + 2, kNeg);
    r.Offsets.clear();
    r.CheckpointAt = FCheckpointSize;
    std::int64_t cells = 0;
    for (std::int32_t j = r.First; j <= r.Last; ++j) {
      FillRow(r, j, prev, cur, nullptr);
      const std::int32_t klo = Klo(r, j), khi = Khi(r, j);
      if (khi == FD) {
        const std::int32_t v = cur[FD];
        if (v > FBest || (v == FBest && j < FBestRow)) {
          FBest = v;
          FBestRow = j;
          FBestRun = static_cast<std::int32_t>(index);
        }
      }
      if ((j - r.First + 1) % r.Block == 0 && j < r.Last) {
        const std::size_t width = static_cast<std::size_t>(khi - klo + 1);
        if (FW.Checkpoints.size() < FCheckpointSize + width)
          FW.Checkpoints.resize(FCheckpointSize + width);
        std::copy(cur + klo, cur + khi + 1, FW.Checkpoints.data() + FCheckpointSize);
        r.Offsets.push_back(FCheckpointSize);
        FCheckpointSize += width;
      }
      cells += khi - klo + 1;
      tPlaceStats.Cells += khi - klo + 1;
      if (cells >= kPollCells) {
        cells = 0;
        CheckAlignmentAbort();
      }
      std::swap(prev, cur);
    }
  }

  const std::string& FP;
  const std::string& FS;
  TPlaceScratch& FW;
  const std::int32_t FC, FD;
  const TFillSpan FFill;
  std::vector<TBandRun> FRuns;
  std::size_t FCheckpointSize = 0;
  std::int32_t FBest = 0, FBestRow = 1, FBestRun = -1;
};

// Hash slots of an index of the given number of words.
std::size_t IndexSlots(std::size_t Words) {
  return HashTableSlots(Words * 2);
}

// One placement, step by step: the bands of a first pass around the sample's seeds and, where
// its score does not prove them enough, those of that score's loss (plan), their bytes checked
// and taken (allocate) and filled (score), then the walk back; where a step gives up, the
// whole matrix. Needed follows the bytes of what is being filled.
class TPlacementRun {
 public:
  TPlacementRun(const TPlacementIndex& Index, const std::string& S, TPlaceScratch& W,
                std::uint64_t& Needed)
      : FIndex(Index),
        FP(Index.Text()),
        FS(S),
        FL(static_cast<std::int64_t>(S.size())),
        FW(W),
        FNeeded(Needed),
        FPlacer(FP, S, W),
        FWhole(FPlacer.Whole()),
        FFullCells(std::int64_t(FPlacer.Rows() - 1) * std::int64_t(FPlacer.Cols() - 1)) {}

  // Fills the bands that hold the best placement; false when no bound pays, and the whole
  // matrix decides.
  //
  // The first pass looks for a good placement around every exact occurrence of the sample's
  // seeds (consecutive pieces of `seed` letters). Its bands hold those of a loss d1
  // ("Bound P1: placement bands"): each of d1's pieces is at least 2 * seed - 1 letters long, so it
  // holds a whole seed, and an occurrence of the piece puts that seed on the same diagonal; the
  // bands are at least d1 / 2 wide on either side. When the placement found there, of score S0, is
  // worse than d1 allows, a second pass fills the bands of its own loss D = L - S0, which is
  // exact. When the pieces get shorter than an indexed word, or the bands would cover much of
  // the matrix, the whole matrix is filled (one band holding every diagonal).
  bool FillBanded() {
    // Seeds long enough that chance occurrences in a precontig of random letters would add
    // about a quarter of a band, each band costing the sample's length times its width.
    std::int64_t seed = 12;
    while (seed < 24 && double(FL / seed) * double(FP.size()) / std::pow(4.0, double(seed)) > 0.25)
      ++seed;
    if (FFullCells <= (std::int64_t(1) << 16) || FL < 2 * seed) return false;
    const std::int64_t d1 = std::min<std::int64_t>(128, 2 * (FL / (2 * seed - 1) - 1));
    std::vector<TDiagonalBand> bands;
    if (!SeedBands(seed, std::max<std::int64_t>(8, d1 / 2), bands)) return false;
    Fill(bands);
    ++tPlaceStats.BandPasses;
    if (d1 >= 0 && FPlacer.Best() >= FL - d1) return true;
    if (!LossBands(FL - FPlacer.Best(), bands)) return false;
    Fill(bands);
    ++tPlaceStats.BandPasses;
    tPlaceStats.Loss = FL - FPlacer.Best();
    return true;
  }

  // The walk back over the bands filled last; false when it left them (the bound failed), and
  // the whole matrix decides.
  bool BandedTraceback(std::string& Placed, std::int32_t& Offset) {
    try {
      Offset = FPlacer.Traceback(Placed);
      return true;
    } catch (const EBandLeft&) {
      tPlaceStats.BandLeft = true;
      return false;
    }
  }

  // The whole matrix and its walk back.
  std::int32_t WholeMatrix(std::string& Placed) {
    tPlaceStats.WholeMatrix = true;
    Fill({FWhole});
    try {
      return FPlacer.Traceback(Placed);
    } catch (const EBandLeft&) {
      // One band holds every diagonal, so the walk cannot leave it; if it did, the result is
      // no placement at all.
      throw EVexilError("Invalid alignment output");
    }
  }

 private:
  // The first pass's bands: half diagonals on either side of every exact occurrence of a seed
  // (consecutive pieces of Seed letters), and the top band; false when a seed has too many
  // occurrences or the bands would not pay.
  bool SeedBands(std::int64_t Seed, std::int64_t Half, std::vector<TDiagonalBand>& Bands) {
    std::vector<std::int64_t> diagonals;
    std::vector<std::int64_t>& starts = FW.Starts;
    bool ok = true;
    for (std::int64_t u = 0; ok && u + Seed <= FL; u += Seed) {
      starts.clear();
      ok = FIndex.Occurrences(FS.data() + u, static_cast<std::size_t>(Seed), starts, 4096);
      for (const std::int64_t q : starts)
        if (diagonals.empty() || diagonals.back() != q - u) diagonals.push_back(q - u);
    }
    std::sort(diagonals.begin(), diagonals.end());
    diagonals.erase(std::unique(diagonals.begin(), diagonals.end()), diagonals.end());
    Bands.clear();
    Bands.push_back({-2 * Half, Half});
    for (const std::int64_t delta : diagonals) Bands.push_back({delta - Half, delta + Half});
    Bands = MergedBands(std::move(Bands), FWhole.Lo, FWhole.Hi);
    return ok && FPlacer.Cells(Bands) * 2 < FFullCells;
  }

  // Bound P1: placement bands. The bands that hold every placement of loss <= D; false when
  // the filter would not pay. Why they do: for a sample of L letters, a placement with m matches, x
  // mismatches, i sample letters against a gap, g precontig letters against a gap ("^") and f
  // letters in row 1 has L = m + x + i + f and score s = m - x - 2i - 2g, so its loss is
  //     L - s = f + 2x + 3i + 2g.
  // Let some placement with score S0 be known (the true best, s*, is then >= S0) and D = L - S0;
  // every placement that can end the traceback has loss <= D. Such a placement
  //   - with f > 0 starts in row 1 and, on the rows below, never leaves the diagonals
  //     j - k in [-f - i, -f + g], inside [-D, D / 2] (the top band);
  //   - with f = 0 has at most x + i + g <= D / 2 errors. Cut the sample into D / 2 + 1
  //     pieces: an error spoils at most one piece, so one piece is matched letter for letter
  //     to consecutive precontig letters, an exact occurrence found through the word index.
  //     From that piece the path drifts by one diagonal per gap, at most i + g <= D / 2, so it
  //     lies on the diagonals within D / 2 of the occurrence's diagonal.
  // These bounds depend on the fixed scores +1 / -1 / -2 (and on row 1 being free).
  bool LossBands(std::int64_t D, std::vector<TDiagonalBand>& Bands) {
    Bands.clear();
    const std::int64_t half = D / 2;
    const std::int64_t pieces = half + 1;
    const std::int64_t length = FL / pieces;
    if (length < static_cast<std::int64_t>(TPlacementIndex::kWordLength)) return false;
    Bands.push_back({-D, half});
    std::vector<std::int64_t>& starts = FW.Starts;
    const std::size_t cap = 4096;
    for (std::int64_t piece = 0; piece < pieces; ++piece) {
      const std::int64_t u = piece * length;
      starts.clear();
      if (!FIndex.Occurrences(FS.data() + u, static_cast<std::size_t>(length), starts, cap))
        return false;
      for (const std::int64_t q : starts) Bands.push_back({q - u - half, q - u + half});
      if (Bands.size() > cap) return false;
    }
    Bands = MergedBands(std::move(Bands), FWhole.Lo, FWhole.Hi);
    return FPlacer.Cells(Bands) * 2 < FFullCells;
  }

  // Plans the bands, refuses them when they need more than may be taken, and fills them. A
  // failed allocation of the fill comes out of Place as the memory error too.
  void Fill(const std::vector<TDiagonalBand>& Bands) {
    const std::uint64_t bytes = FPlacer.Plan(Bands);
    FNeeded = bytes;
    if (bytes > AlignmentMemoryLimit() || FL + std::int64_t(FP.size()) >= kMaxLetters) {
      FW = TPlaceScratch();
      ReportNoMemory(TAlignmentTask::Placement, bytes, static_cast<std::int64_t>(FP.size()), FL);
    }
    FPlacer.Fill();
  }

  const TPlacementIndex& FIndex;
  const std::string& FP;
  const std::string& FS;
  const std::int64_t FL;
  TPlaceScratch& FW;
  std::uint64_t& FNeeded;
  TPlacer FPlacer;
  const TDiagonalBand FWhole;
  const std::int64_t FFullCells;
};

}  // namespace

TPlacementIndex::TPlacementIndex(const std::string& Precontig) try
    : FText(WithoutBlanks(Precontig)) {
  if (FText.size() < kWordLength || FText.size() >= std::size_t(UINT32_MAX)) return;
  static_assert(kWordLength == sizeof(std::uint64_t), "a word is one key");
  const std::size_t words = FText.size() - kWordLength + 1;
  const std::size_t slots = IndexSlots(words);
  FHeads.assign(slots, 0);
  FNext.assign(words, 0);
  FMask = slots - 1;
  FShift = 64;
  for (std::size_t n = slots; n > 1; n >>= 1) --FShift;
  for (std::size_t q = 0; q < words; ++q) {
    const std::uint64_t slot = SlotOf(PackedWord(FText.data() + q));
    FNext[q] = FHeads[slot];
    FHeads[slot] = static_cast<std::uint32_t>(q + 1);
  }
} catch (const std::bad_alloc&) {
  // The index is part of every placement in this precontig: a placement that cannot be made.
  const std::size_t n = Precontig.size();
  const std::size_t words = n >= kWordLength ? n - kWordLength + 1 : 0;
  ReportNoMemory(TAlignmentTask::Placement, n + 4 * (std::uint64_t(IndexSlots(words)) + words),
                 static_cast<std::int64_t>(n), 0);
}

bool TPlacementIndex::Occurrences(const char* Piece, std::size_t Length,
                                  std::vector<std::int64_t>& Starts, std::size_t Cap) const {
  if (FHeads.empty() || Length < kWordLength) return true;
  const std::uint64_t slot = SlotOf(PackedWord(Piece));
  for (std::uint32_t at = FHeads[slot]; at != 0; at = FNext[at - 1]) {
    const std::size_t q = at - 1;
    if (q + Length > FText.size() || std::memcmp(FText.data() + q, Piece, Length) != 0) continue;
    if (Starts.size() >= Cap) return false;
    Starts.push_back(static_cast<std::int64_t>(q));
  }
  return true;
}

std::int32_t TPlacementIndex::Place(std::string& Sample) const {
  // Until the placement knows what it fills: at least the sample and its gapped form.
  std::uint64_t needed = 2 * std::uint64_t(Sample.size());
  try {
    return PlaceIn(Sample, needed);
  } catch (const std::bad_alloc&) {
    // Whatever the bands, the fill or the walk back could not get; the buffers kept for the
    // next call are given back too.
    tPlace = TPlaceScratch();
    const auto letters =
        std::count_if(Sample.begin(), Sample.end(), [](char ch) { return ch != ' '; });
    ReportNoMemory(TAlignmentTask::Placement, needed, static_cast<std::int64_t>(FText.size()),
                   static_cast<std::int64_t>(letters));
  }
}

std::int32_t TPlacementIndex::PlaceIn(std::string& Sample, std::uint64_t& Needed) const {
  const std::string S = WithoutBlanks(Sample);
  tPlaceStats = RPlacementStats();
  if (S.empty()) {  // no column to fill: every row scores 0 and the first wins
    Sample.clear();
    return 0;
  }
  TPlaceScratch& w = tPlace;
  TPlacementRun run(*this, S, w, Needed);
  std::string placed;
  std::int32_t offset = -1;
  if (!run.FillBanded() || !run.BandedTraceback(placed, offset)) offset = run.WholeMatrix(placed);
  Sample = std::move(placed);
  if (w.Trace.capacity() + 4 * w.Checkpoints.capacity() > kKeepPlacementScratchBytes)
    w = TPlaceScratch();
  return offset;
}

RPlacementStats LastPlacementStats() {
  return tPlaceStats;
}

std::int32_t SubStringAlignment(const std::string& Precontig, std::string& Sample) {
  try {
    return TPlacementIndex(Precontig).Place(Sample);
  } catch (const EAlignmentMemoryError&) {
    try {
      Sample = "-" + WithoutBlanks(Sample);
    } catch (const std::bad_alloc&) {
      // The sample keeps its text; the result alone tells the caller.
    }
    return -1;
  }
}

}  // namespace vexil
