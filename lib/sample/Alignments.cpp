#include "Alignments.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <thread>

#include "VexilPlatform.h"
#include "VexilTPU.h"
#include "VexilVersion.h"

namespace vexil {

namespace {

// Traceback byte: the step in the low two bits, and a flag for a cell whose score is 0 (the
// traceback stops there). This is all the traceback needs of the score matrix.
constexpr std::uint8_t kStepDiag = 0;  // "\": both letters aligned
constexpr std::uint8_t kStepUp = 1;    // "|": gap against a letter of SeqB
constexpr std::uint8_t kStepLeft = 2;  // "-": letter of SeqA against a gap
constexpr std::uint8_t kZeroScore = 4;
constexpr std::uint8_t kStepMask = 3;

constexpr int kLanes = 8;

// Address opened when the user asks to learn more about the memory message.
constexpr const char* kMemoryHelpPage = VEXIL_HOME_PAGE "/help/memory-requirements";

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

// Buffers kept between the calls of one thread, so that the N*(N-1)/2 comparisons of an
// assembly allocate nothing once the largest pair has been seen.
struct TAlignScratch {
  std::vector<std::int32_t> Prev, Cur;
  std::vector<std::int64_t> Prev64, Cur64;
  std::vector<std::int32_t> LettersA;  // SeqA widened, so that eight letters load at once
  std::vector<std::int32_t> Columns;   // scores of every row at each block's last letter
  std::vector<std::int32_t> Zeros;     // the left edge of the first block
  std::vector<std::int16_t> Prev16, Cur16, Letters16;  // the 16-bit score pass
  // Traceback bytes of one block. Not zero-filled: every byte the traceback reads is written
  // first, and the threads of a neighbour search each start with empty buffers.
  std::unique_ptr<std::uint8_t[]> Trace;
  std::size_t TraceSize = 0;
};
thread_local TAlignScratch tScratch;

// A traceback matrix this large is given back after the call instead of being kept.
constexpr std::size_t kKeepTraceBytes = std::size_t(64) << 20;

[[noreturn]] void ReportNoMemory(std::uint64_t bytes) {
  const std::string text = "[1] There is not sufficient memory to complete this task. Memory required: " +
                           std::to_string(bytes / 1024) + " KBytes";
  ShowErrorBox(text);
  if (Notifier().Confirm("Confirm", "Do you want to find out more about this error?"))
    DesktopServices().OpenTarget(kMemoryHelpPage);
  throw EAlignmentMemoryError(text);
}

struct TBestCell {
  std::int64_t Score = 0;
  std::int32_t Row = 0;  // matrix row r (letter r-1 of SeqB)
  std::int32_t Col = 0;  // k: letter k of SeqA (matrix column k+1)
};

typedef std::int32_t v8i __attribute__((vector_size(32)));
typedef std::uint8_t v8u8 __attribute__((vector_size(8)));
typedef std::uint8_t v32u8 __attribute__((vector_size(32)));

// Lane-wise select and maximum. Macros rather than functions: a function taking 32-byte
// vectors would change its calling convention between the AVX2 and the generic build.
#define VX_BLEND(mask, a, b) (((mask) & (a)) | (~(mask) & (b)))
#define VX_MAX(a, b) ((a) > (b) ? (a) : (b))

// Fills the traceback rows with 32-bit scores, eight columns at a time. Per row the scores
// without the left step (diagonal, up, 0) need only the row above; the left step is then the
// max-plus prefix H[k] = max(X[k], H[k-1] + gap), which is solved inside each group of eight by
// doubling and carried from group to group. Every cell gets exactly the value, step and best
// cell of the cell-by-cell form. `a` is SeqA as ints, padded to a multiple of 8 with -1, prev/cur hold
// stride + 1 scores (index k for letter k, index 0 the zero column), trace has stride bytes per
// row.
//
// Two uses. The score pass (kTrace false) visits the whole matrix, keeps the best cell and
// stores, for every row, the score at each multiple of `block` letters in cols[(k / block - 1)
// * lb + row]. The trace pass (kTrace true) refills one block of columns, rows 0..lb-1, from
// the scores its left edge had (left[row]; row -1 is 0 as everywhere) and writes its traceback
// bytes; `a` and `stride` then describe that block.
template <bool kTrace>
inline __attribute__((always_inline)) TBestCell FillRows32(const std::int32_t* a, std::int32_t la,
                                                           std::int32_t stride, const char* b,
                                                           std::int32_t lb, const REngScor& s,
                                                           std::int32_t* prev, std::int32_t* cur,
                                                           std::uint8_t* trace, const std::int32_t* left,
                                                           std::int32_t block, std::int32_t* cols) {
  const std::int32_t g = s.GapOpen;
  const v8i vMatch = {s.Match, s.Match, s.Match, s.Match, s.Match, s.Match, s.Match, s.Match};
  const v8i vNonMatch = {s.NonMatch, s.NonMatch, s.NonMatch, s.NonMatch,
                         s.NonMatch, s.NonMatch, s.NonMatch, s.NonMatch};
  const v8i vGap = {g, g, g, g, g, g, g, g};
  const v8i vGap2 = vGap + vGap;
  const v8i vGap4 = vGap2 + vGap2;
  const v8i vRamp = {g, 2 * g, 3 * g, 4 * g, 5 * g, 6 * g, 7 * g, 8 * g};
  const v8i vZero = {0, 0, 0, 0, 0, 0, 0, 0};
  const v8i vOne = {1, 1, 1, 1, 1, 1, 1, 1};
  const v8i vTwo = vOne + vOne;
  const v8i vFour = vTwo + vTwo;
  const std::int32_t kNeg = std::numeric_limits<std::int32_t>::min() / 2;
  const v8i vNeg = {kNeg, kNeg, kNeg, kNeg, kNeg, kNeg, kNeg, kNeg};
  const v8i vLa = {la, la, la, la, la, la, la, la};
  const v8i vStep = {kLanes, kLanes, kLanes, kLanes, kLanes, kLanes, kLanes, kLanes};

  TBestCell best;
  std::memset(prev, 0, sizeof(std::int32_t) * std::size_t(stride + 1));
  for (std::int32_t i = 0; i < lb; ++i) {
    const std::int32_t bl = static_cast<unsigned char>(b[i]);
    const v8i vB = {bl, bl, bl, bl, bl, bl, bl, bl};
    std::uint8_t* row = kTrace ? trace + std::size_t(i) * std::size_t(stride) : nullptr;
    const std::int32_t edge = kTrace ? left[i] : 0;
    cur[0] = edge;
    v8i carry = {edge, edge, edge, edge, edge, edge, edge, edge};  // H left of the group
    v8i laneMax = {-1, -1, -1, -1, -1, -1, -1, -1};
    v8i laneCol = vZero;
    v8i col = {1, 2, 3, 4, 5, 6, 7, 8};
    for (std::int32_t k = 1; k <= stride; k += kLanes) {
      v8i pd, pu;
      std::memcpy(&pd, prev + k - 1, sizeof pd);
      std::memcpy(&pu, prev + k, sizeof pu);
      v8i va;
      std::memcpy(&va, a + k - 1, sizeof va);
      const v8i eq = va == vB;
      const v8i diag = pd + VX_BLEND(eq, vMatch, vNonMatch);
      const v8i up = pu + vGap;
      const v8i x = VX_MAX(diag, up);
      v8i h = VX_MAX(x, vZero);
      v8i t = __builtin_shufflevector(h, vNeg, 8, 0, 1, 2, 3, 4, 5, 6) + vGap;
      h = VX_MAX(h, t);
      t = __builtin_shufflevector(h, vNeg, 8, 9, 0, 1, 2, 3, 4, 5) + vGap2;
      h = VX_MAX(h, t);
      t = __builtin_shufflevector(h, vNeg, 8, 9, 10, 11, 0, 1, 2, 3) + vGap4;
      h = VX_MAX(h, t);
      t = carry + vRamp;
      h = VX_MAX(h, t);
      const v8i carryIn = carry;
      std::memcpy(cur + k, &h, sizeof h);
      carry = __builtin_shufflevector(h, h, 7, 7, 7, 7, 7, 7, 7, 7);

      if constexpr (kTrace) {
        const v8i lft = __builtin_shufflevector(h, carryIn, 8, 0, 1, 2, 3, 4, 5, 6) + vGap;
        const v8i isDiag = (diag >= up) & (diag >= lft);
        const v8i isUp = ~isDiag & (up >= lft);
        const v8i isLeft = ~isDiag & ~isUp;
        const v8i code = (isUp & vOne) | (isLeft & vTwo) | ((h == vZero) & vFour);
        const v32u8 codeBytes = reinterpret_cast<const v32u8&>(code);  // lane values 0..7
        const v8u8 bytes = __builtin_shufflevector(codeBytes, codeBytes, 0, 4, 8, 12, 16, 20, 24, 28);
        std::memcpy(row + k - 1, &bytes, sizeof bytes);
      } else {
        const v8i take = (h >= laneMax) & (col <= vLa);
        laneMax = VX_BLEND(take, h, laneMax);
        laneCol = VX_BLEND(take, col, laneCol);
        col += vStep;
      }
    }
    if constexpr (kTrace) {
      std::swap(prev, cur);
      continue;
    }
    for (std::int32_t k = block; k < stride; k += block) cols[std::size_t(k / block - 1) * std::size_t(lb) + std::size_t(i)] = cur[k];
    std::int32_t rowMax = -1, rowCol = 0;
    for (int l = 0; l < kLanes; ++l) {
      if (laneMax[l] > rowMax || (laneMax[l] == rowMax && laneCol[l] > rowCol)) {
        rowMax = laneMax[l];
        rowCol = laneCol[l];
      }
    }
    if (rowMax >= best.Score) {
      best.Score = rowMax;
      best.Row = i + 2;
      best.Col = rowCol;
    }
    std::swap(prev, cur);
  }
  return best;
}

typedef std::int16_t v16h __attribute__((vector_size(32)));
constexpr int kLanes16 = 16;

// The score pass in 16-bit lanes, sixteen columns at a time, for pairs whose every sum stays
// far inside the int16 range (Fits16Bits): the same cells, values, best cell and block-edge
// scores as FillRows32<false>. `a` is SeqA padded to a multiple of 16 with -1; best cells are
// tracked per lane by group number, so that a column needs no 16-bit lane.
inline __attribute__((always_inline)) TBestCell ScoreRows16(const std::int16_t* a, std::int32_t la,
                                                            std::int32_t stride16, std::int32_t stride,
                                                            const char* b, std::int32_t lb, const REngScor& s,
                                                            std::int16_t* prev, std::int16_t* cur,
                                                            std::int32_t block, std::int32_t* cols) {
  const std::int16_t g = std::int16_t(s.GapOpen), m = std::int16_t(s.Match), nm = std::int16_t(s.NonMatch);
  const v16h vMatch = {m, m, m, m, m, m, m, m, m, m, m, m, m, m, m, m};
  const v16h vNonMatch = {nm, nm, nm, nm, nm, nm, nm, nm, nm, nm, nm, nm, nm, nm, nm, nm};
  const v16h vGap = {g, g, g, g, g, g, g, g, g, g, g, g, g, g, g, g};
  const v16h vGap2 = vGap + vGap;
  const v16h vGap4 = vGap2 + vGap2;
  const v16h vGap8 = vGap4 + vGap4;
  v16h vRamp;
  for (int l = 0; l < kLanes16; ++l) vRamp[l] = std::int16_t(g * (l + 1));
  const v16h vZero = {};
  const std::int16_t kNeg = -16384;
  const v16h vNeg = {kNeg, kNeg, kNeg, kNeg, kNeg, kNeg, kNeg, kNeg, kNeg, kNeg, kNeg, kNeg, kNeg, kNeg, kNeg, kNeg};
  const v16h vAll = ~vZero;  // every lane all ones, as a true comparison gives
  v16h vLastValid;  // lanes of the last group that hold letters of SeqA
  const std::int32_t lastStart = stride16 - kLanes16 + 1;
  for (int l = 0; l < kLanes16; ++l) vLastValid[l] = std::int16_t(lastStart + l <= la ? -1 : 0);
  const v16h vOneH = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

  TBestCell best;
  std::memset(prev, 0, sizeof(std::int16_t) * std::size_t(stride16 + 1));
  for (std::int32_t i = 0; i < lb; ++i) {
    const std::int16_t bl = static_cast<unsigned char>(b[i]);
    const v16h vB = {bl, bl, bl, bl, bl, bl, bl, bl, bl, bl, bl, bl, bl, bl, bl, bl};
    cur[0] = 0;
    v16h carry = vZero;
    v16h laneMax = vZero - vOneH;
    v16h laneGrp = vZero;
    v16h grp = vZero;
    for (std::int32_t k = 1; k <= stride16; k += kLanes16) {
      v16h pd, pu, va;
      std::memcpy(&pd, prev + k - 1, sizeof pd);
      std::memcpy(&pu, prev + k, sizeof pu);
      std::memcpy(&va, a + k - 1, sizeof va);
      const v16h eq = va == vB;
      const v16h diag = pd + VX_BLEND(eq, vMatch, vNonMatch);
      const v16h up = pu + vGap;
      const v16h x = VX_MAX(diag, up);
      v16h h = VX_MAX(x, vZero);
      v16h t = __builtin_shufflevector(h, vNeg, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14) + vGap;
      h = VX_MAX(h, t);
      t = __builtin_shufflevector(h, vNeg, 16, 17, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13) + vGap2;
      h = VX_MAX(h, t);
      t = __builtin_shufflevector(h, vNeg, 16, 17, 18, 19, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11) + vGap4;
      h = VX_MAX(h, t);
      t = __builtin_shufflevector(h, vNeg, 16, 17, 18, 19, 20, 21, 22, 23, 0, 1, 2, 3, 4, 5, 6, 7) + vGap8;
      h = VX_MAX(h, t);
      t = carry + vRamp;
      h = VX_MAX(h, t);
      std::memcpy(cur + k, &h, sizeof h);
      carry = __builtin_shufflevector(h, h, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15);
      const v16h valid = k == lastStart ? vLastValid : vAll;
      const v16h take = (h >= laneMax) & valid;
      laneMax = VX_BLEND(take, h, laneMax);
      laneGrp = VX_BLEND(take, grp, laneGrp);
      grp += vOneH;
    }
    for (std::int32_t k = block; k < stride; k += block)
      cols[std::size_t(k / block - 1) * std::size_t(lb) + std::size_t(i)] = cur[k];
    std::int32_t rowMax = -1, rowCol = 0;
    for (int l = 0; l < kLanes16; ++l) {
      if (laneMax[l] < 0) continue;
      const std::int32_t col = std::int32_t(laneGrp[l]) * kLanes16 + l + 1;
      if (laneMax[l] > rowMax || (laneMax[l] == rowMax && col > rowCol)) {
        rowMax = laneMax[l];
        rowCol = col;
      }
    }
    if (rowMax >= best.Score) {
      best.Score = rowMax;
      best.Row = i + 2;
      best.Col = rowCol;
    }
    std::swap(prev, cur);
  }
  return best;
}

__attribute__((target("avx2"))) TBestCell ScorePass16Avx2(const std::int16_t* a, std::int32_t la,
                                                          std::int32_t stride16, std::int32_t stride,
                                                          const char* b, std::int32_t lb, const REngScor& s,
                                                          std::int16_t* prev, std::int16_t* cur,
                                                          std::int32_t block, std::int32_t* cols) {
  return ScoreRows16(a, la, stride16, stride, b, lb, s, prev, cur, block, cols);
}

#define VX_FILL_ARGS                                                                          \
  const std::int32_t *a, std::int32_t la, std::int32_t stride, const char *b, std::int32_t lb, \
      const REngScor &s, std::int32_t *prev, std::int32_t *cur, std::uint8_t *trace,            \
      const std::int32_t *left, std::int32_t block, std::int32_t *cols
#define VX_FILL_PASS a, la, stride, b, lb, s, prev, cur, trace, left, block, cols

__attribute__((target("avx2"))) TBestCell ScorePassAvx2(VX_FILL_ARGS) {
  return FillRows32<false>(VX_FILL_PASS);
}
__attribute__((target("avx2"))) TBestCell TracePassAvx2(VX_FILL_ARGS) {
  return FillRows32<true>(VX_FILL_PASS);
}
TBestCell ScorePassGeneric(VX_FILL_ARGS) { return FillRows32<false>(VX_FILL_PASS); }
TBestCell TracePassGeneric(VX_FILL_ARGS) { return FillRows32<true>(VX_FILL_PASS); }

#undef VX_FILL_PASS
#undef VX_FILL_ARGS
#undef VX_MAX
#undef VX_BLEND

bool HasAvx2() { return AlignmentUsesAvx2(); }

// The cell-by-cell form in 64 bits, for scores so large that 32-bit sums could overflow.
TBestCell FillRows64(const std::string& A, const std::string& B, std::int32_t stride,
                     const REngScor& s, std::vector<std::int64_t>& prevV,
                     std::vector<std::int64_t>& curV, std::uint8_t* trace) {
  const std::int32_t la = std::int32_t(A.size()), lb = std::int32_t(B.size());
  prevV.assign(std::size_t(la) + 1, 0);
  curV.assign(std::size_t(la) + 1, 0);
  std::int64_t* prev = prevV.data();
  std::int64_t* cur = curV.data();
  TBestCell best;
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
    std::swap(prev, cur);
  }
  return best;
}

// True when no sum of the 32-bit fill can leave the int32 range: every score stays within
// (la + lb + 8) * the largest step, and the doubling adds at most 8 gaps to it.
bool Fits32Bits(std::int64_t la, std::int64_t lb, const REngScor& s) {
  const std::int64_t step = std::max({std::int64_t(1), std::abs(std::int64_t(s.Match)),
                                      std::abs(std::int64_t(s.NonMatch)),
                                      std::abs(std::int64_t(s.GapOpen))});
  const std::int64_t bound = (la + lb + 2 * kLanes + 2) * step;
  return bound < (std::int64_t(1) << 29);
}

// True when the 16-bit score pass is exact: no positive mismatch or gap score, so that no
// cell exceeds Match * min(la, lb), and that bound plus the sixteen gaps of the doubling stays
// far inside int16; and few enough groups of sixteen columns to be numbered in 16 bits.
bool Fits16Bits(std::int64_t la, std::int64_t lb, const REngScor& s) {
  if (s.NonMatch > 0 || s.GapOpen > 0 || s.Match > 1000 || s.NonMatch < -1000 || s.GapOpen < -1000) return false;
  if (la > 32000 * std::int64_t(kLanes16)) return false;
  const std::int64_t top = std::max<std::int64_t>(s.Match, 0) * std::min(la, lb);
  return top + 16 * std::int64_t(-s.GapOpen) + std::abs(std::int64_t(s.Match)) - s.NonMatch <= 16000;
}

// ---- Abort and kernel choice ----------------------------------------------------------------

std::atomic<bool> gAbortScope{false};   // a TAlignmentAbortScope lives
std::atomic<bool> gAbortSeen{false};
std::thread::id gAbortThread;            // written before gAbortScope is set
std::chrono::steady_clock::time_point gLastPoll;  // touched by the scope's thread only
constexpr auto kPollInterval = std::chrono::milliseconds(5);

std::atomic<int> gKernels{static_cast<int>(TAlignKernels::akBest)};

}  // namespace

TAlignmentAbortScope::TAlignmentAbortScope() {
  bool expected = false;
  if (!gAbortScope.load(std::memory_order_acquire)) {
    gAbortThread = std::this_thread::get_id();
    gLastPoll = std::chrono::steady_clock::time_point();
    gAbortSeen.store(false);
    FOwner = gAbortScope.compare_exchange_strong(expected, true, std::memory_order_release);
  }
}

TAlignmentAbortScope::~TAlignmentAbortScope() {
  if (!FOwner) return;
  gAbortScope.store(false, std::memory_order_release);
  gAbortSeen.store(false);
}

bool TAlignmentAbortScope::Poll() {
  if (!gAbortScope.load(std::memory_order_acquire)) return false;
  if (!gAbortSeen.load(std::memory_order_relaxed) && std::this_thread::get_id() == gAbortThread) {
    const auto now = std::chrono::steady_clock::now();
    if (now - gLastPoll >= kPollInterval) {
      gLastPoll = now;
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

bool AlignmentUsesAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && AlignmentKernels() == TAlignKernels::akBest;
}

std::uint64_t AlignmentMemoryLimit() { return MemoryLimit().load(); }

void SetAlignmentMemoryLimit(std::uint64_t bytes) { MemoryLimit().store(bytes); }

void LocalAlignment(std::string& SeqA, std::string& SeqB, std::int32_t& StartA,
                    const REngScor& Scores, std::int32_t& EndB, std::int32_t& EndA,
                    std::int32_t& StartB) {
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

  const std::int32_t stride = (la + kLanes - 1) / kLanes * kLanes;
  // The refusal stays tied to the size of the whole traceback matrix, whatever part of it is
  // actually kept, so that the same pairs are refused as always.
  const std::uint64_t traceBytes = std::uint64_t(stride) * std::uint64_t(lb);
  const std::uint64_t needed =
      traceBytes + 3 * (std::uint64_t(stride) + 1) * sizeof(std::int64_t);
  if (needed > AlignmentMemoryLimit()) ReportNoMemory(needed);

  TAlignScratch& w = tScratch;
  const bool fast = Fits32Bits(la, lb, Scores);
  // The 32-bit form keeps the traceback of one block of columns at a time: a first pass keeps
  // only scores (and the scores at every block edge), and the traceback refills the blocks it
  // walks through, right to left, from their left edges. A local alignment rarely spans much
  // more than twice the shorter sequence, so a block about as wide as SeqB is usually the
  // only one, or one of two, that is refilled.
  const std::int32_t block = std::min(stride, (std::max(lb, 16) + kLanes - 1) / kLanes * kLanes);
  const std::size_t edges = std::size_t((stride - 1) / block);
  const std::size_t keptTrace = fast ? std::size_t(block) * std::size_t(lb) : std::size_t(traceBytes);
  try {
    if (w.TraceSize < keptTrace) {
      w.Trace.reset();
      w.TraceSize = 0;
      w.Trace.reset(new std::uint8_t[keptTrace]);
      w.TraceSize = keptTrace;
    }
    if (fast) {
      if (w.Prev.size() < std::size_t(stride) + 1) {
        w.Prev.resize(std::size_t(stride) + 1);
        w.Cur.resize(std::size_t(stride) + 1);
      }
      if (w.LettersA.size() < std::size_t(stride)) w.LettersA.resize(std::size_t(stride));
      if (w.Columns.size() < edges * std::size_t(lb)) w.Columns.resize(edges * std::size_t(lb));
      if (w.Zeros.size() < std::size_t(lb)) w.Zeros.resize(std::size_t(lb), 0);
    }
  } catch (const std::bad_alloc&) {
    w = TAlignScratch();
    ReportNoMemory(needed);
  }

  TBestCell best;
  std::int32_t r = 0, k = 0;  // traceback position: matrix row r and the letter k of SeqA
  std::string outA, outB;
  auto step = [&](std::uint8_t cell) {
    switch (cell & kStepMask) {
      case kStepDiag:
        outA.push_back(SeqA[std::size_t(k - 1)]);
        outB.push_back(SeqB[std::size_t(r - 2)]);
        --r;
        --k;
        break;
      case kStepLeft:
        outA.push_back(SeqA[std::size_t(k - 1)]);
        outB.push_back('-');
        --k;
        break;
      default:
        outA.push_back('-');
        outB.push_back(SeqB[std::size_t(r - 2)]);
        --r;
        break;
    }
  };
  if (fast) {
    for (std::int32_t i = 0; i < la; ++i) w.LettersA[std::size_t(i)] = static_cast<unsigned char>(SeqA[std::size_t(i)]);
    std::fill(w.LettersA.begin() + la, w.LettersA.begin() + stride, -1);
    const bool avx2 = HasAvx2();
    if (avx2 && Fits16Bits(la, lb, Scores)) {
      const std::int32_t stride16 = (la + kLanes16 - 1) / kLanes16 * kLanes16;
      try {
        if (w.Letters16.size() < std::size_t(stride16)) {
          w.Letters16.resize(std::size_t(stride16));
          w.Prev16.resize(std::size_t(stride16) + 1);
          w.Cur16.resize(std::size_t(stride16) + 1);
        }
      } catch (const std::bad_alloc&) {
        w = TAlignScratch();
        ReportNoMemory(needed);
      }
      for (std::int32_t i = 0; i < la; ++i) w.Letters16[std::size_t(i)] = static_cast<unsigned char>(SeqA[std::size_t(i)]);
      std::fill(w.Letters16.begin() + la, w.Letters16.begin() + stride16, std::int16_t(-1));
      best = ScorePass16Avx2(w.Letters16.data(), la, stride16, stride, SeqB.data(), lb, Scores, w.Prev16.data(),
                             w.Cur16.data(), block, w.Columns.data());
    } else {
      best = (avx2 ? ScorePassAvx2 : ScorePassGeneric)(w.LettersA.data(), la, stride, SeqB.data(), lb, Scores,
                                                      w.Prev.data(), w.Cur.data(), nullptr, nullptr, block,
                                                      w.Columns.data());
    }
    r = best.Row;
    k = best.Col;
    bool stopped = false;
    while (!stopped && r > 1 && k > 0) {
      // The block of letters k0+1..k0+width that holds letter k, rows 2..r.
      const std::int32_t k0 = (k - 1) / block * block;
      const std::int32_t width = std::min(block, stride - k0);
      const std::int32_t* left =
          k0 == 0 ? w.Zeros.data() : w.Columns.data() + std::size_t(k0 / block - 1) * std::size_t(lb);
      (avx2 ? TracePassAvx2 : TracePassGeneric)(w.LettersA.data() + k0, width, width, SeqB.data(), r - 1, Scores,
                                                w.Prev.data(), w.Cur.data(), w.Trace.get(), left, block,
                                                nullptr);
      const std::uint8_t* trace = w.Trace.get();
      while (r > 1 && k > k0) {
        const std::uint8_t cell = trace[std::size_t(r - 2) * std::size_t(width) + std::size_t(k - 1 - k0)];
        if (cell & kZeroScore) {
          stopped = true;
          break;
        }
        step(cell);
      }
    }
  } else {
    best = FillRows64(SeqA, SeqB, stride, Scores, w.Prev64, w.Cur64, w.Trace.get());
    r = best.Row;
    k = best.Col;
    const std::uint8_t* trace = w.Trace.get();
    while (r > 1 && k > 0) {
      const std::uint8_t cell = trace[std::size_t(r - 2) * std::size_t(stride) + std::size_t(k - 1)];
      if (cell & kZeroScore) break;
      step(cell);
    }
  }
  if (w.TraceSize > kKeepTraceBytes) w = TAlignScratch();

  if (outA.size() != outB.size()) throw EVexilError("Invalid alignment output");
  std::reverse(outA.begin(), outA.end());
  std::reverse(outB.begin(), outB.end());
  EndA = best.Col;
  EndB = best.Row - 1;
  StartA = k + 1;
  StartB = r;
  SeqA = std::move(outA);
  SeqB = std::move(outB);
}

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
  try {
    LocalAlignment(alA, alB, startA, Scores, endB, endA, startB);
  } catch (const EAlignmentMemoryError&) {
    return false;
  }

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

namespace {
constexpr std::uint64_t kHashBase = 0x100000001B3ULL;

inline std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}
}  // namespace

std::uint64_t TWordIndex::HashAt(const char* p) const {
  std::uint64_t h = 0;
  for (std::int32_t i = 0; i < FWordSize; ++i) h = h * kHashBase + static_cast<unsigned char>(p[i]);
  return h;
}

bool TWordIndex::Lookup(std::uint64_t hash, const char* word) const {
  if (FSlots.empty()) return false;
  const std::uint64_t mixed = Mix(hash);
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
  FPowTop = 1;
  if (WordSize < 1 || FOwn.size() < std::size_t(WordSize)) return;
  for (std::int32_t i = 1; i < WordSize; ++i) FPowTop *= kHashBase;

  const std::size_t words = FOwn.size() - std::size_t(WordSize) + 1;
  std::size_t slots = 16;
  while (slots < words * 2) slots *= 2;
  FSlots.assign(slots, 0);
  FTags.assign(slots, 0);
  FMask = slots - 1;

  const char* s = FOwn.data();
  std::uint64_t h = HashAt(s);
  for (std::size_t p = 0;; ++p) {
    const std::uint64_t mixed = Mix(h);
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
    h = (h - FPowTop * static_cast<unsigned char>(s[p])) * kHashBase +
        static_cast<unsigned char>(s[p + std::size_t(WordSize)]);
  }
}

bool TWordIndex::Contains(std::string_view Word) const {
  if (FWordSize < 1 || Word.size() != std::size_t(FWordSize)) return false;
  return Lookup(HashAt(Word.data()), Word.data());
}

std::int32_t TWordIndex::FirstCommonWindow(std::string_view Other) const {
  if (FWordSize < 1 || FSlots.empty() || Other.size() < std::size_t(FWordSize)) return 0;
  const std::size_t windows = Other.size() - std::size_t(FWordSize) + 1;
  const char* s = Other.data();
  std::uint64_t h = HashAt(s);
  for (std::size_t p = 0;; ++p) {
    if (Lookup(h, s + p)) return std::int32_t(p + 1);
    if (p + 1 >= windows) return 0;
    h = (h - FPowTop * static_cast<unsigned char>(s[p])) * kHashBase +
        static_cast<unsigned char>(s[p + std::size_t(FWordSize)]);
  }
}

}  // namespace vexil
