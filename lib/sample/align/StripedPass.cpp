// The striped score pass in lanes of 16 or 32 bits (Farrar's method), by rows of the matrix
// or over the transposed matrix, for every instruction set.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "AlignKernels.h"
#include "AlignSimd.h"

namespace vexil {

namespace {

// A first pass keeps scores only, with SeqA's columns striped across the lanes (lane l holds
// columns l * seg .. l * seg + seg - 1, one vector per seg position): the diagonal and upward
// steps of a whole row then need no lane of their neighbour, and the leftward steps that
// cross from one lane into the next are carried over afterwards until nothing changes
// (Farrar's lazy-F loop). Every cell gets the value of the cell-by-cell form. The pass keeps
// the largest value of each row and the last row that reached the running maximum, from
// which the best cell (the last in row order among equal maxima) is read; for every row the
// score at each multiple of a block of columns (TStripedJob::Cols); and every block-th row
// (TStripedJob::RowsOut), from which the walk back refills its tiles.
//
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
  for (int b = 0; b < 3; ++b)
    rows[b] = reinterpret_cast<Vec*>(job.Memory) + std::size_t(b) * std::size_t(seg);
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
        prof[s][l] =
            c < la && static_cast<unsigned char>(job.A[c]) == p ? T(sc.Match) : T(sc.NonMatch);
      }
  }
  std::vector<std::size_t> edges;
  for (std::int64_t k = job.Block; k < la; k += job.Block) {
    const std::int64_t c = k - 1;
    edges.push_back(std::size_t(c % seg) * V + std::size_t(c / seg));
  }

  const T negT = std::numeric_limits<T>::min() / 2;
  Vec vZero = {};
  Vec vGap;
  for (int l = 0; l < V; ++l) vGap[l] = T(sc.GapOpen);
  for (std::int32_t s = 0; s < seg; ++s) rows[0][s] = vZero;  // row 1: all 0
  int prevB = 0, curB = 1, candB = -1;
  T runMax = 0;
  std::int32_t candRow = -1;
  TAbortTicker ticker;
  const std::int32_t headLength = lb - job.TailLength;
  std::int32_t bestLane = -1;  // ColumnOrder: the letter of A of the best cell, 0-based
  auto lastLetterWith = [&](const T* cells, T v) {
    return LastStripedLetterWith<T, V>(cells, v, la, seg);
  };
  const std::int32_t blind = std::min<std::int32_t>(seg, 2);
  Vec vLast = vZero;  // the last vector of the row before, kept in a register
  TRowReach reach(job);
  for (std::int32_t i = 0; i < lb && reach.Allows(i); ++i) {
    const char bi = i < headLength ? job.B[i] : job.Tail[i - headLength];
    const Vec* P =
        profiles + std::size_t(job.LetterOf[static_cast<unsigned char>(bi)]) * std::size_t(seg);
    const Vec* Hp = rows[prevB];
    Vec* Hc = rows[curB];
    Vec vHd;
    ShiftIn<Vec, T, V>(vHd, vLast, T(0));  // column 1 ("-") scores 0
    // The cell before each vector, from which the step left is taken: column 1 ("-", 0) for
    // the first lane. Both gap steps add the same GapOpen, so the step down and the step left
    // are one step from the larger of their two cells, an addition less per vector:
    //     max(above + GapOpen, left + GapOpen) = max(above, left) + GapOpen.
    // The lanes after the first start from 0: no cell is below 0, so the larger of 0 and the
    // cell above is the cell above, and their step is the step down alone, as before the
    // steps into the next lane, which come after the row.
    Vec vLeft = vZero;
    Vec vMax = vZero;
    std::int32_t s = 0;
#pragma GCC unroll 2
    for (; s < seg; ++s) {
      // Read once: the store to Hc below could otherwise be taken to change it.
      const Vec above = Hp[s];
      Vec h = vHd + P[s];
      Max(h, h, vZero);
      Vec gap;
      Max(gap, above, vLeft);
      Max(h, h, gap + vGap);
      if (s >= fullSegs) h &= masks[s];
      Hc[s] = h;
      Max(vMax, vMax, h);
      vLeft = h;
      vHd = above;
    }
    Vec vF = vLeft + vGap;
    vLast = Hc[seg - 1];
    // Leftward steps from one lane into the next, until no cell changes; into the first
    // vectors without asking (see ByteColumnsBody).
    for (int sweep = 0; sweep < V; ++sweep) {
      ShiftIn<Vec, T, V>(vF, Vec(vF), negT);
      s = 0;
      if (sweep == 0)
        for (; s < blind; ++s) {
          Vec h;
          Max(h, Hc[s], vF);
          h &= masks[s];
          Hc[s] = h;
          Max(vMax, vMax, h);
          vF = h + vGap;
        }
      bool settled = false;
      for (; s < seg; ++s) {
        Vec h = Hc[s];
        if (!AnyLane((vF > h) & masks[s])) {
          settled = true;
          break;
        }
        Max(h, h, vF);
        h &= masks[s];
        Hc[s] = h;
        Max(vMax, vMax, h);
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
      if (AnyLane(vMax >= vRun)) rowMax = LargestLane<V>(vMax);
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
    const T rowMax = LargestLane<V>(vMax);  // at least 0: vMax starts from 0
    for (std::size_t e = 0; e < edges.size(); ++e)
      job.Cols[e * std::size_t(lb) + std::size_t(i)] = cells[edges[e]];
    if ((i + 1) % job.Block == 0)
      std::memcpy(job.RowsOut + std::size_t(i / job.Block) * std::size_t(seg) * sizeof(Vec), Hc,
                  std::size_t(seg) * sizeof(Vec));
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

}  // namespace

// The kernels: the body above, inlined into each instruction set.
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
TBestCell Striped16Generic(const TStripedJob& job) {
  return StripedScoreBody<std::int16_t, 8>(job);
}
TBestCell Striped32Generic(const TStripedJob& job) {
  return StripedScoreBody<std::int32_t, 4>(job);
}

// The same pass over the transposed matrix (ColumnOrder of StripedScoreBody).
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
TBestCell Columns16Generic(const TStripedJob& job) {
  return StripedScoreBody<std::int16_t, 8, true>(job);
}
TBestCell Columns32Generic(const TStripedJob& job) {
  return StripedScoreBody<std::int32_t, 4, true>(job);
}

}  // namespace vexil
