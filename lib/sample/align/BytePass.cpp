// The striped pass by columns in saturating bytes (the byte pass), over the whole read or
// for the hot letters only in blocks of the text, with its helpers per instruction set.
//
// Scores of a read against text it does not come from stay small (below about 200 with the
// assembly's scores), so most of a long text is decided in lanes of one byte, twice as many
// as of 16 bits. The pass keeps H + bias in unsigned bytes that saturate:
//     diagonal:  H' = (H + score + bias, saturated at 255) - bias, saturated at 0
//                   = max(0, H + score)              (bias = -min(Match, NonMatch, 0))
//     gap:       H' = H - G, saturated at 0          (G = -GapOpen)
// Every value is then at most its true value, and it is the true value whenever no addition
// saturated on the cell's best path: by induction along that path, each step from an exact
// cell gives at least the true value, and no value exceeds its true one. A saturated addition
// leaves
//     Top = 255 - bias,
// the largest value the pass can hold at all; a text letter where some cell holds Top is
// "hot". What the pass then decides, and what is filled again exactly, is
// "Bound B4: byte pass" (align/ColumnsLocal.cpp).
#include <algorithm>
#include <cstring>
#include <vector>

#include "AlignKernels.h"
#include "AlignSimd.h"

#if VEXIL_ALIGN_X86
#include <immintrin.h>
#endif

namespace vexil {

namespace {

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
  static VEXIL_TARGET_AVX512 inline void Pick(Vec& r, const Vec& Letters, std::uint8_t L,
                                              const Vec& Yes, const Vec& No) {
    r = _mm512_mask_blend_epi8(
        _mm512_cmpeq_epi8_mask(Letters, _mm512_set1_epi8(static_cast<char>(L))), No, Yes);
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
  static __attribute__((target("avx2"))) inline bool AnyAbove(const Vec& a, const Vec& b,
                                                              const Vec& mask) {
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
    r = _mm256_blend_epi32(
        r,
        _mm256_or_si256(_mm256_and_si256(r, _mm256_setr_epi32(-256, 0, 0, 0, 0, 0, 0, 0)),
                        _mm256_setr_epi32(v, 0, 0, 0, 0, 0, 0, 0)),
        1);
  }
  static __attribute__((target("avx2"))) inline std::uint64_t EqualLanes(const Vec& a,
                                                                         const Vec& b) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
  }
  static __attribute__((target("avx2"))) inline void Pick(Vec& r, const Vec& Letters,
                                                          std::uint8_t L, const Vec& Yes,
                                                          const Vec& No) {
    r = _mm256_blendv_epi8(No, Yes,
                           _mm256_cmpeq_epi8(Letters, _mm256_set1_epi8(static_cast<char>(L))));
  }
};
#endif

// The largest of the V bytes of v, by halves as every kernel takes it (LargestLane).
template <int V, typename Vec>
inline std::uint8_t LargestByte(const Vec& v) {
  typedef std::uint8_t Bytes __attribute__((vector_size(V)));
  Bytes bytes;
  std::memcpy(&bytes, &v, sizeof bytes);
  return LargestLane<V>(bytes);
}

// Vectors From .. To - 1 of a row (see ByteRow); Masked: their lanes past the end go to 0.
// Without Track, vMax is left as it is.
//
// Both gap steps subtract the same G, and a saturating subtraction keeps the order of its
// inputs, so the step down from the row before and the step left from the vector before are
// one step from the larger of their two cells:
//     max(above - G, left - G) = max(above, left) - G      (each saturated at 0),
// which spares one subtraction per vector. vLeft carries the cell before each vector (the step
// left is taken from it), not the step itself.
template <typename W, bool Masked, bool Track = true>
inline void ByteCells(std::int32_t From, std::int32_t To, const typename W::Vec* P,
                      const typename W::Vec* Hp, typename W::Vec* Hc, const typename W::Vec* masks,
                      const typename W::Vec& vBias, const typename W::Vec& vGap,
                      typename W::Vec& vHd, typename W::Vec& vLeft, typename W::Vec& vMax) {
  using Vec = typename W::Vec;
#pragma GCC unroll 2
  for (std::int32_t s = From; s < To; ++s) {
    // Read once: the store to Hc below could otherwise be taken to change it.
    const Vec above = Hp[s];
    Vec h, gap;
    W::Adds(h, vHd, P[s]);
    W::Subs(h, h, vBias);
    W::Max(gap, above, vLeft);
    W::Subs(gap, gap, vGap);
    W::Max(h, h, gap);
    if constexpr (Masked) W::And(h, h, masks[s]);
    Hc[s] = h;
    if constexpr (Track) W::Max(vMax, vMax, h);
    vLeft = h;
    vHd = above;
  }
}

// One row of the byte pass: vectors 0 .. seg - 1 of Hc from the row before (Hp), the letter
// scores P, the diagonal into vector 0 (vHd) and the cells the steps left into vector 0 come
// from (vLeft: a step left subtracts G from them); the
// vectors from fullSegs on hold lanes past the end, masked to 0. vMax gets the row's largest
// cells and vLast its last vector. blind: the first vectors the steps carried into the next
// lane are taken into without asking (see ByteColumnsBody). Without Track, vMax is left as
// it is.
template <typename W, bool Track = true>
inline void ByteRow(const typename W::Vec* P, const typename W::Vec* Hp, typename W::Vec* Hc,
                    const typename W::Vec* masks, std::int32_t seg, std::int32_t fullSegs,
                    std::int32_t blind, const typename W::Vec& vBias, const typename W::Vec& vGap,
                    typename W::Vec& vHd, typename W::Vec& vLeft, typename W::Vec& vMax,
                    typename W::Vec& vLast) {
  using Vec = typename W::Vec;
  constexpr int V = W::kLanes;
  ByteCells<W, false, Track>(0, fullSegs, P, Hp, Hc, masks, vBias, vGap, vHd, vLeft, vMax);
  ByteCells<W, true, Track>(fullSegs, seg, P, Hp, Hc, masks, vBias, vGap, vHd, vLeft, vMax);
  vLast = Hc[seg - 1];
  Vec vF;
  W::Subs(vF, vLeft, vGap);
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
        if constexpr (Track) W::Max(vMax, vMax, h);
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
      if constexpr (Track) W::Max(vMax, vMax, h);
      W::Subs(vF, h, vGap);
    }
    if (s >= seg) lastChanged = true;
    if (settled) break;
  }
  if (lastChanged) vLast = Hc[seg - 1];
}

// The pass by columns (ColumnOrder of StripedScoreBody) in bytes: the best cell in the same
// tie order, exact when Hot stays empty ("Bound B4: byte pass"); Hot gets the pass rows (text
// letters) where some cell holds Top, those before CountFrom included.
template <typename W>
inline TBestCell ByteColumnsBody(const TStripedJob& job, THotRows& Hot) {
  using Vec = typename W::Vec;
  constexpr int V = W::kLanes;
  CheckJobLanes<V>(job);
  const std::int32_t la = job.La, lb = job.Lb;
  const std::int32_t seg = (la + V - 1) / V;
  Vec* rows[2];
  for (int b = 0; b < 2; ++b)
    rows[b] = reinterpret_cast<Vec*>(job.Memory) + std::size_t(b) * std::size_t(seg);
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
        lanes[l] =
            c >= la
                ? 0
                : static_cast<std::uint8_t>(
                      (static_cast<unsigned char>(job.A[c]) == p ? sc.Match : sc.NonMatch) + bias);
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
  TRowReach reach(job);
  for (std::int32_t i = 0; i < lb && reach.Allows(i); ++i) {
    const char bi = i < headLength ? job.B[i] : job.Tail[i - headLength];
    const Vec* P =
        profiles + std::size_t(job.LetterOf[static_cast<unsigned char>(bi)]) * std::size_t(seg);
    const Vec* Hp = rows[prevB];
    Vec* Hc = rows[curB];
    Vec vHd;
    W::ShiftUp(vHd, vLast);
    Vec vLeft = vZero;  // column 1 ("-") holds 0
    Vec vMax = vZero;
    ByteRow<W>(P, Hp, Hc, masks, seg, fullSegs, blind, vBias, vGap, vHd, vLeft, vMax, vLast);
    if (W::AnyAtLeast(vMax, vTop)) {
      Hot.Add(i);
    } else if (Hot.Runs.empty() && W::AnyAtLeast(vMax, vRun) && i >= job.CountFrom) {
      // The best cell matters only while nothing is hot: the same tie order as the pass of
      // StripedScoreBody by columns.
      const std::uint8_t rowMax = LargestByte<V>(vMax);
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
// Once some cell is known to score Top or more, every best cell holds Top
// ("Bound B4: byte pass", align/ColumnsLocal.cpp), and the byte pass need find only the hot
// letters, not a best cell. It then runs the other way round:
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
  const std::size_t vectors =
      std::size_t(kHotSegs) * std::size_t(3 + classes) + 2 * std::size_t(kHotSegs);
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
  const std::int32_t top = ByteTop(sc);
  W::Set(vTop, static_cast<std::uint8_t>(top));
  W::Set(vMatch, static_cast<std::uint8_t>(sc.Match + bias));
  W::Set(vNonMatch, static_cast<std::uint8_t>(sc.NonMatch + bias));
  // The most a diagonal step adds to a cell.
  const std::int32_t rise = std::max<std::int32_t>({0, sc.Match, sc.NonMatch});
  const std::int32_t headLength = lt - job.TailLength;
  auto textAt = [&](std::int32_t j) {
    return static_cast<std::uint8_t>(j < headLength ? job.B[j] : job.Tail[j - headLength]);
  };
  std::vector<std::uint8_t>& hot = scratch.Hot;
  hot.resize(std::size_t(kHotSegs) * V);
  TAbortTicker ticker;
  int in = 0;  // the column before the block: Column[in]
  for (std::int32_t b0 = 0; b0 < lt; b0 += kHotSegs * V) {
    std::int32_t nb = std::min<std::int32_t>(kHotSegs * V, lt - b0);
    if (job.Reach) {
      // A block cut short is the pass's last: the threads that took the rest start after it.
      const std::int32_t end = job.Reach->Reach(b0 + nb);
      if (end <= b0) break;
      nb = std::min(nb, end - b0);
    }
    const std::int32_t seg = (nb + V - 1) / V;
    const std::int32_t fullSegs = std::max(0, std::min(seg, nb - (V - 1) * seg));
    // The block's letters, then striped: letter l * seg + s2 to lane l of vector s2 (beyond the
    // text, in the last block, letters that match nothing and are masked to 0).
    if (b0 + nb <= headLength)
      std::memcpy(plain, job.B + b0, std::size_t(nb));
    else if (b0 >= headLength)
      std::memcpy(plain, job.Tail + (b0 - headLength), std::size_t(nb));
    else
      for (std::int32_t k = 0; k < nb; ++k) plain[k] = textAt(b0 + k);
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
    const std::uint8_t* before =
        scratch.Column[in].data();  // each row's value in front of the block
    std::uint8_t* after = scratch.Column[1 - in].data();
    for (std::int32_t s2 = 0; s2 < seg; ++s2) rows[0][s2] = vZero;
    int prevB = 0, curB = 1;
    Vec vLast = vZero;
    const std::int32_t blind = std::min<std::int32_t>(seg, 2);
    // At least every cell of the row before. A row's cells exceed those of the row before and
    // the two in front of the block by at most rise (a diagonal step; a gap step loses), so
    // a row whose bound stays below Top holds no hot cell, and its largest cell need not be
    // looked for: most rows of a text the read does not come from.
    std::int32_t bound = 0;
    for (std::int32_t i = 0; i < w; ++i) {
      const std::int32_t inFront = std::max<std::int32_t>(i > 0 ? before[i - 1] : 0, before[i]);
      bound = std::max(bound, inFront) + rise;
      const Vec* P =
          profiles + std::size_t(classOf[static_cast<unsigned char>(job.A[i])]) * kHotSegs;
      const Vec* Hp = rows[prevB];
      Vec* Hc = rows[curB];
      Vec vHd;
      W::ShiftUp(vHd, vLast);
      W::SetLane0(vHd, i > 0 ? before[i - 1] : std::uint8_t(0));
      Vec vLeft = vZero;
      W::SetLane0(vLeft, before[i]);
      Vec vMax = vZero;
      if (bound < top) {
        ByteRow<W, false>(P, Hp, Hc, masks, seg, fullSegs, blind, vBias, vGap, vHd, vLeft, vMax,
                          vLast);
      } else {
        ByteRow<W>(P, Hp, Hc, masks, seg, fullSegs, blind, vBias, vGap, vHd, vLeft, vMax, vLast);
        bound = LargestByte<V>(vMax);
        if (bound >= top) {
          anyHot = true;
          for (std::int32_t s2 = 0; s2 < seg; ++s2)
            for (std::uint64_t bits = W::EqualLanes(Hc[s2], vTop); bits != 0; bits &= bits - 1)
              hot[std::size_t(__builtin_ctzll(bits)) * std::size_t(seg) + std::size_t(s2)] = 1;
        }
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

}  // namespace

// Flattened: the body and its helpers are inlined here, in this instruction set.
#if VEXIL_ALIGN_X86
VEXIL_TARGET_AVX512 __attribute__((flatten)) TBestCell Columns8Avx512(const TStripedJob& job,
                                                                      THotRows& Hot) {
  return ByteColumnsBody<TByteVecAvx512>(job, Hot);
}
__attribute__((target("avx2"), flatten)) TBestCell Columns8Avx2(const TStripedJob& job,
                                                                THotRows& Hot) {
  return ByteColumnsBody<TByteVecAvx2>(job, Hot);
}
VEXIL_TARGET_AVX512 __attribute__((flatten)) bool Hot8Avx512(const TStripedJob& job,
                                                             THotRows& Hot) {
  return ByteHotBody<TByteVecAvx512>(job, Hot);
}
__attribute__((target("avx2"), flatten)) bool Hot8Avx2(const TStripedJob& job, THotRows& Hot) {
  return ByteHotBody<TByteVecAvx2>(job, Hot);
}
#endif

}  // namespace vexil
