// The 32-bit kernels with a traceback byte per cell: the refill of a tile of the walk back and
// the fill of a band of diagonals, for every instruction set.
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "AlignKernels.h"
#include "AlignSimd.h"

namespace vexil {

namespace {

// Refills the traceback of a tile (TTileJob): V columns at a time (8 for AVX2, 4 for the
// generic build, whose vectors are 16 bytes). Per row the scores without the left step
// (diagonal, up, 0) need only the row above; the left step is then the max-plus prefix
//     H[k] = max(X[k], H[k - 1] + gap),
// which is solved inside each group by doubling (GapPrefixInGroup) and carried from group to
// group. Every cell gets exactly the value and step of the cell-by-cell form.
template <int V>
inline __attribute__((always_inline)) void TraceTile(const TTileJob& job) {
  static_assert(kTileGroup % V == 0, "a tile's rows are padded to whole groups");
  using Vec = typename TLaneVectors<V>::Vec;
  const std::int32_t* a = job.A;
  const std::int32_t stride = job.Stride;
  const char* b = job.B;
  const std::int32_t lb = job.Lb;
  const REngScor& s = *job.Scores;
  std::int32_t* prev = job.Prev;
  std::int32_t* cur = job.Cur;
  std::uint8_t* trace = job.Trace;
  const std::int32_t* left = job.Left;
  const std::int32_t* top = job.Top;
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
  const Vec vTwo = vOne + vOne;
  const Vec vFour = vTwo + vTwo;

  if (top)
    std::memcpy(prev, top, sizeof(std::int32_t) * std::size_t(stride + 1));
  else
    std::memset(prev, 0, sizeof(std::int32_t) * std::size_t(stride + 1));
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
      Vec score, diag, x, h, t, lft;
      Blend(score, eq, vMatch, vNonMatch);
      diag = pd + score;
      const Vec up = pu + vGap;
      Max(x, diag, up);
      Max(h, x, vZero);
      const Vec carryIn = carry;
      GapPrefixInGroup<Vec, V>(h, vNeg, vGap);
      t = carry + vRamp;
      Max(h, h, t);
      std::memcpy(cur + k, &h, sizeof h);
      LastLaneEverywhere<V>(carry, h);
      LeftOfGroup<Vec, V>(lft, h, carryIn, vGap);
      StoreSteps<V>(row + k - 1, diag, up, lft, h, vOne, vTwo, vFour, vZero);
    }
    ticker.Add(stride);
    std::swap(prev, cur);
  }
}

// One band of diagonals, row by row. A band holds diagonals Lo .. Lo + w - 1 (letter of SeqA
// minus letter of SeqB); in row i its cell t is letter i + Lo + t of SeqA. The cell's diagonal
// step comes from cell t of the row above, its step up from cell t + 1 there, its step left
// from cell t - 1 of its own row. So, as in TraceTile, the scores without the left step need
// only the row above, and the left step is the max-plus prefix
//     h[t] = max(x[t], h[t - 1] + gap),
// solved in each group of lanes by doubling and carried on; step and zero flag follow the
// cell-by-cell form's rules (diagonal before up before left), so every cell gets its value and
// step exactly. The best cell goes to best in row order (TBandBest).
template <typename T, int V>
inline __attribute__((always_inline)) void FillBandBody(const TBandJobOf<T>& job, TBandBest& best) {
  using Vec = typename TLaneVectors<V, T>::Vec;
  const REngScor& s = *job.Scores;
  const std::int32_t match = s.Match, nonMatch = s.NonMatch, gap = s.GapOpen;
  const T kNeg = std::numeric_limits<T>::min() / 2;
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
  const Vec vTwo = vOne + vOne, vFour = vTwo + vTwo;
  const std::int64_t w = job.W;
  T* prev = job.Prev;
  T* cur = job.Cur;
  std::fill(prev, prev + w + 2, 0);
  std::fill(cur, cur + w + 2, 0);
  TAbortTicker ticker;
  for (std::int64_t i = 0; i < job.Lb; ++i) {
    const char bl = job.B[i];
    std::uint8_t* row = job.Trace + static_cast<std::size_t>(i * w);
    // The cells of the band inside the matrix: letters 0 <= i + Lo + t < la of SeqA.
    const std::int64_t tlo = std::clamp<std::int64_t>(-i - job.Lo, 0, w);
    const std::int64_t thi = std::clamp<std::int64_t>(job.La - i - job.Lo, tlo, w);
    // Rows inside the matrix (most of them) keep just the two cells around the band at 0.
    cur[0] = 0;
    cur[w + 1] = 0;
    if (tlo > 0) {
      std::fill(cur, cur + tlo + 1, 0);
      std::memset(row, kZeroScore, static_cast<std::size_t>(tlo));
    }
    if (thi < w) {
      std::fill(cur + thi + 1, cur + w + 2, 0);
      std::memset(row + thi, kZeroScore, static_cast<std::size_t>(w - thi));
    }
    const T* letters = job.Letters + (i + job.LetterAt);
    const Vec vB = Vec{} + static_cast<T>(static_cast<unsigned char>(bl));
    // The cell left of the group in every lane (cell tlo - 1 first, outside the band or the
    // matrix): a broadcast within the vectors, which the row's chain of groups waits on, where
    // a round trip through a scalar would cost it several steps more.
    Vec carry = vZero;
    Vec vMax = vZero;
    std::int64_t t = tlo;
    for (; t + V <= thi; t += V) {
      Vec pd, pu, va;
      std::memcpy(&pd, prev + t + 1, sizeof pd);
      std::memcpy(&pu, prev + t + 2, sizeof pu);
      std::memcpy(&va, letters + t, sizeof va);
      const Vec eq = va == vB;
      Vec score, diag, x, h, sh, lft;
      Blend(score, eq, vMatch, vNonMatch);
      diag = pd + score;
      const Vec up = pu + vGap;
      Max(x, diag, up);
      Max(h, x, vZero);
      GapPrefixInGroup<Vec, V>(h, vNeg, vGap);
      sh = carry + vRamp;
      Max(h, h, sh);
      std::memcpy(cur + t + 1, &h, sizeof h);
      LeftOfGroup<Vec, V>(lft, h, carry, vGap);
      StoreSteps<V, T>(row + t, diag, up, lft, h, vOne, vTwo, vFour, vZero);
      Max(vMax, vMax, h);
      LastLaneEverywhere<V>(carry, h);
    }
    std::int32_t left = carry[0];
    std::int32_t rowMax = LargestLane<V>(vMax);
    for (; t < thi; ++t) {
      const std::int32_t diag =
          prev[t + 1] + (letters[t] == static_cast<unsigned char>(bl) ? match : nonMatch);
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
      cur[t + 1] = static_cast<T>(h);
      left = h;
      rowMax = h > rowMax ? h : rowMax;
    }
    // The row's last cell with its maximum, offered in row order: looked for V cells at a
    // time from the end, then cell by cell in the group that holds it.
    if (rowMax > 0 && rowMax >= best.Score) {
      const Vec vRowMax = Vec{} + static_cast<T>(rowMax);
      std::int64_t u = thi;
      while (u - V >= tlo) {
        Vec v;
        std::memcpy(&v, cur + (u - V) + 1, sizeof v);
        if (AnyLane(v == vRowMax)) break;
        u -= V;
      }
      for (--u; u >= tlo; --u)
        if (cur[u + 1] == rowMax) {
          best.Offer(rowMax, i, i + job.Lo + u);
          break;
        }
    }
    std::swap(prev, cur);
    ticker.Add(w);
  }
}

}  // namespace

#if VEXIL_ALIGN_X86
__attribute__((target("avx2"))) void TraceTileAvx2(const TTileJob& job) {
  TraceTile<8>(job);
}
__attribute__((target("avx2"))) void FillBandAvx2(const TBandJob& job, TBandBest& best) {
  FillBandBody<std::int32_t, 8>(job, best);
}
__attribute__((target("avx2"))) void FillBand16Avx2(const TBandJob16& job, TBandBest& best) {
  FillBandBody<std::int16_t, 16>(job, best);
}
#endif
void TraceTileGeneric(const TTileJob& job) {
  TraceTile<4>(job);
}
void FillBandGeneric(const TBandJob& job, TBandBest& best) {
  FillBandBody<std::int32_t, 4>(job, best);
}
void FillBand16Generic(const TBandJob16& job, TBandBest& best) {
  FillBandBody<std::int16_t, 8>(job, best);
}

}  // namespace vexil
