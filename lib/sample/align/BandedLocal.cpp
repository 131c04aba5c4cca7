// Local alignment on bands of diagonals. For a long SeqA (a precontig) and a read SeqB that
// lies in it almost whole, most of the matrix cannot hold the best alignment:
// BandedLocalAlignment fills only bands of diagonals around the exact occurrences of pieces of
// SeqB in SeqA ("Bound B3: bands", beside ExactBands).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AlignDrivers.h"
#include "WordHash.h"

namespace vexil {

std::vector<TDiagonalBand> MergedBands(std::vector<TDiagonalBand> Bands, std::int64_t Lo,
                                       std::int64_t Hi) {
  for (TDiagonalBand& b : Bands) {
    b.Lo = std::max(b.Lo, Lo);
    b.Hi = std::min(b.Hi, Hi);
  }
  // Bands of equal Lo merge into one whatever their order, so the sort need not be stable.
  std::sort(Bands.begin(), Bands.end(),
            [](const TDiagonalBand& a, const TDiagonalBand& b) { return a.Lo < b.Lo; });
  std::vector<TDiagonalBand> out;
  for (const TDiagonalBand& b : Bands) {
    if (b.Lo > b.Hi) continue;
    if (!out.empty() && b.Lo <= out.back().Hi + 1)
      out.back().Hi = std::max(out.back().Hi, b.Hi);
    else
      out.push_back(b);
  }
  return out;
}

namespace {

// Every diagonal q - u of an exact occurrence at q in A of a piece u of B (the pieces start at
// multiples of Length and are whole), sorted, without repeats. False when more than Cap.
bool PieceDiagonals(const std::string& A, const std::string& B, std::int32_t Length,
                    std::vector<std::int64_t>& Out, std::size_t Cap);

// The same from the word index of a growing text: every occurrence of every piece is found, so
// the count that meets Cap and the diagonals are those of the scan.
bool PieceDiagonals(const TSeqA& A, const std::string& B, std::int32_t Length,
                    std::vector<std::int64_t>& Out, std::size_t Cap) {
  if (A.Plain || Length < static_cast<std::int32_t>(A.Text->WordLength()))
    return PieceDiagonals(A.Plain ? *A.Plain : A.Text->Text(), B, Length, Out, Cap);
  Out.clear();
  const std::size_t len = static_cast<std::size_t>(Length);
  const std::size_t pieces = B.size() / len;
  if (pieces == 0 || static_cast<std::size_t>(A.Size()) < len) return true;
  for (std::size_t u = 0; u < pieces; ++u) {
    const std::int64_t first = static_cast<std::int64_t>(u * len);
    const bool whole =
        A.Text->ForEachOccurrence(std::string_view(B).substr(u * len, len), [&](std::size_t q) {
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

bool PieceDiagonals(const std::string& A, const std::string& B, std::int32_t Length,
                    std::vector<std::int64_t>& Out, std::size_t Cap) {
  Out.clear();
  const std::size_t len = static_cast<std::size_t>(Length);
  const std::size_t pieces = B.size() / len;
  if (pieces == 0 || A.size() < len) return true;
  const TRollingWordHash hash(len);
  // The pieces by hash, in a small open table; chains through next.
  const std::size_t slots = HashTableSlots(pieces * 4);
  std::vector<std::int32_t> head(slots, -1), next(pieces, -1);
  std::vector<std::uint64_t> hashes(pieces);
  auto slotOf = [&](std::uint64_t h) {
    return ((h ^ (h >> 31)) * 0x9E3779B97F4A7C15ULL >> 32) & (slots - 1);
  };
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
      if (std::memcmp(A.data() + q, B.data() + static_cast<std::size_t>(u) * len, len) != 0)
        continue;
      if (Out.size() >= Cap) return false;
      Out.push_back(static_cast<std::int64_t>(q) -
                    static_cast<std::int64_t>(static_cast<std::size_t>(u) * len));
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
std::vector<TDiagonalBand> BandsAround(const std::vector<std::int64_t>& Diagonals,
                                       std::int64_t Half, std::int64_t La, std::int64_t Lb) {
  std::vector<TDiagonalBand> bands;
  bands.reserve(Diagonals.size());
  for (const std::int64_t d : Diagonals) bands.push_back({d - Half, d + Half});
  return MergedBands(std::move(bands), 1 - Lb, La - 1);
}

// The bands filled cell by cell, the traceback bytes kept for every cell.
struct TBandedLocal {
  std::vector<TDiagonalBand> Bands;
  std::vector<std::size_t> At;  // per band: its first byte in Trace
  // Per band: Lb rows of Hi - Lo + 1 bytes. Not zero-filled: FillBands writes every byte of
  // every row.
  std::unique_ptr<std::uint8_t[]> Trace;
  std::size_t TraceSize = 0;
  TBestCell Best;
  std::string Letters;  // a band's letters of a growing text
  // A band's scores of two rows, and its letters widened so that a vector of them loads at
  // once: in 32 bits, or in 16 where the scores fit them.
  template <typename T>
  struct TRows {
    std::vector<T> Prev, Cur, Wide;
  };
  TRows<std::int32_t> Rows32;
  TRows<std::int16_t> Rows16;
};

// The bands of out filled one after the other by the kernel of scores of type T.
template <typename T, typename K>
void FillBandsIn(const TSeqA& A, const std::string& B, const REngScor& s, TBandedLocal& out,
                 TBandedLocal::TRows<T>& rows, K kernel, TBandBest& best) {
  const std::int64_t la = A.Size(), lb = static_cast<std::int64_t>(B.size());
  for (std::size_t bi = 0; bi < out.Bands.size(); ++bi) {
    const TDiagonalBand& band = out.Bands[bi];
    const std::int64_t w = band.Hi - band.Lo + 1;
    // Index t + 1 holds diagonal Lo + t; 0 and w + 1 lie outside the band and score 0, and so
    // do the cells outside the matrix, and the row and the column before its first letters:
    // just what the recurrence needs of them.
    rows.Prev.resize(static_cast<std::size_t>(w + 2));
    rows.Cur.resize(static_cast<std::size_t>(w + 2));
    // The letters of SeqA the band reaches: Lo .. Hi + lb - 1, clipped.
    const std::int64_t lo = std::max<std::int64_t>(0, band.Lo),
                       hi = std::min<std::int64_t>(la, band.Hi + lb);
    const char* stretch = hi > lo ? A.Stretch(lo, hi - lo, out.Letters) : nullptr;
    rows.Wide.resize(static_cast<std::size_t>(std::max<std::int64_t>(hi - lo, 0)));
    for (std::int64_t q = 0; q < hi - lo; ++q)
      rows.Wide[static_cast<std::size_t>(q)] =
          static_cast<T>(static_cast<unsigned char>(stretch[q]));
    const TBandJobOf<T> job{rows.Wide.data(),
                            band.Lo - lo,
                            B.data(),
                            la,
                            lb,
                            band.Lo,
                            w,
                            &s,
                            out.Trace.get() + out.At[bi],
                            rows.Prev.data(),
                            rows.Cur.data()};
    kernel(job, best);
  }
}

// Fills the bands with the band kernel (FillBandBody, align/TileBandKernels.cpp). False when
// their traceback would take more than MaxBytes.
bool FillBands(const TSeqA& A, const std::string& B, const REngScor& s, TBandedLocal& out,
               std::uint64_t MaxBytes) {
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
  TBandBest best;
  if (Fits16Bits(la, lb, s))
    FillBandsIn(A, B, s, out, out.Rows16, Kernels().Band16, best);
  else
    FillBandsIn(A, B, s, out, out.Rows32, Kernels().Band, best);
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
  auto it = std::upper_bound(b.Bands.begin(), b.Bands.end(), d,
                             [](std::int64_t v, const TDiagonalBand& band) { return v < band.Lo; });
  if (it == b.Bands.begin()) throw EBandLeft();
  --it;
  if (d > it->Hi) throw EBandLeft();
  const std::size_t bi = static_cast<std::size_t>(it - b.Bands.begin());
  const std::int64_t w = it->Hi - it->Lo + 1;
  return b.Trace.get()[b.At[bi] + static_cast<std::size_t>(i * w + (d - it->Lo))];
}

// Bound B3: bands. Why the bands hold the best alignment. With Match = M > 0,
// NonMatch = -X < 0 and GapOpen = -G < 0, an alignment with m matches, x mismatches and g gap
// positions scores
//     s = M m - X x - G g.
// Let some alignment with score T be known (the best, s*, is then >= T) and let
// n = length(SeqB). Every alignment with s >= T then has
//   - at most E errors, where
//         E = x + g <= (M n - T) / c',   c' = min(M + X, G):
//     the letters of SeqB it takes, m + x and those of its gaps that stand against SeqB, are
//     at most n, so
//         M n - T >= M (n - m) + X x + G g >= (M + X) x + G g;
//   - at least
//         m >= (T + c E) / M,   c = min(X, G)
//     matches, so its rows of SeqB span at least m letters and hold at least m / L - 2 whole
//     pieces of SeqB cut at multiples of L;
//   - at most
//         g <= (M n - T) / G
//     gap positions, so it never leaves the diagonals within g of any of its cells.
// An error spoils at most one piece, so when
//     (T + c E) / (M L) - 2 > E   for every E up to the bound,
// one piece is matched letter for letter: an exact occurrence of the piece in SeqA, on whose
// diagonal the alignment lies within g. Filling only those bands, cells outside them counting
// as 0 (no cell of a local alignment is below 0), gives every cell at most its true value; the
// alignment the full form ends on (the last best cell in row order and the walk back from it)
// lies in one band and gets its true values cell by cell, so the same best cell is found and
// the walk back takes the same steps, ties included, and stops at the same 0. Bands whose
// diagonals meet are filled as one. T comes from a first pass over bands around the exact
// occurrences of pieces of 16 letters, which is the exact one already when its bands hold
// those of the bound; when the bound cannot be met, or the bands would be large, the whole
// matrix is filled.
//
// The bands of the exact filter for a known score T ("Bound B3: bands"), or false when the
// bound cannot be met.
// Pieces of 16, 32 or 64 letters (at multiples of their length) are made of pieces of 16, so
// their diagonals are among Diagonals16, those of the pieces of 16; only pieces of 8 need a
// search of their own, which a growing text indexed by words of 16 letters could only answer
// by a pass over the whole text: there, on a text long enough for the matrix to need a bound,
// the bands around the pieces of 8 that occur by chance alone would outgrow what bands may
// take (about length(SeqA) / 4^8 occurrences of each of n / 8 pieces, each band some 2 Gaps
// diagonals wide), so they are not tried. Gaps: the half width the bands get.
bool ExactBands(const TSeqA& A, const std::string& B, const REngScor& s, std::int64_t T,
                const std::vector<std::int64_t>& Diagonals16, std::vector<TDiagonalBand>& Bands,
                std::int64_t& Gaps) {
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

}  // namespace

// See AlignDrivers.h; the bands are those of "Bound B3: bands" (ExactBands).
bool BandedLocalAlignment(const TSeqA& SeqA, std::string& AlignedA, std::string& SeqB,
                          std::int32_t& StartA, const REngScor& Scores, std::int32_t& EndB,
                          std::int32_t& EndA, std::int32_t& StartB, std::uint64_t& Needed,
                          bool ByColumns, std::int64_t& Known) {
  const std::int64_t la = SeqA.Size(), lb = static_cast<std::int64_t>(SeqB.size());
  if (Scores.Match <= 0 || Scores.NonMatch >= 0 || Scores.GapOpen >= 0 || lb < 32) return false;
  const std::uint64_t full = std::uint64_t(la) * std::uint64_t(lb);
  const bool bytes =
      ByColumns && ColumnsSpan(la, lb, Scores) > 0 && ChooseColumnKernels(la, lb, Scores).Bytes.Run;
  const std::uint64_t maxBytes = std::min<std::uint64_t>(
      {full / (bytes ? 16 : 8), std::uint64_t(64) << 20, AlignmentMemoryLimit()});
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
    return false;  // cannot happen by Bound B3; the whole matrix decides then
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

}  // namespace vexil
