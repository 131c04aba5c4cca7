#include "AlignmentsAsm.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Alignments.h"
#include "VexilPlatform.h"
#include "VexilTPU.h"
#include "VexilVersion.h"

namespace vexil {

namespace {

constexpr const char* kMemoryHelpPage = VEXIL_HOME_PAGE "/help/memory-requirements";

// Traceback bytes.
constexpr std::uint8_t kDiag = '\\';  // letter against letter
constexpr std::uint8_t kLeft = '|';   // sample letter against a gap in the precontig
constexpr std::uint8_t kUp = '-';     // precontig letter against a gap in the sample

struct TPlaceScratch {
  std::vector<std::int32_t> Prev, Cur, Diag, Shifted;
  std::vector<std::int32_t> Rows;  // the score row at the end of every block of rows
  // Not zero-filled: every cell the traceback reads is written first.
  std::unique_ptr<std::uint8_t[]> Trace;
  std::size_t TraceSize = 0;
};
thread_local TPlaceScratch tPlace;

// Trace buffers above this size are given back after the call.
constexpr std::size_t kKeepTraceBytes = std::size_t(64) << 20;

std::string WithoutBlanks(const std::string& s) {
  std::string text;
  text.reserve(s.size());
  for (char ch : s)
    if (ch != ' ') text.push_back(ch);
  return text;
}

void TellNoMemory(std::uint64_t c, std::uint64_t d) {
  const std::uint64_t bytes = 3 * (c + 1) * (d + 1);
  ShowErrorBox("[2] There is not sufficient memory to complete this task. Memory required: " +
               std::to_string(bytes / 1024) + " KBytes");
  if (Notifier().Confirm("Confirm", "Do you want to find out more about this error?"))
    ShellOpen(kMemoryHelpPage);
}

typedef std::int32_t v8i __attribute__((vector_size(32)));

// A macro, not a function: a function taking 32-byte vectors would change its calling
// convention between the AVX2 and the generic clone.
#define VMAX8(a, b) ((a) > (b) ? (a) : (b))
// Lanes of a and b (b's lanes numbered 8..15) in the order given.
#if defined(__clang__)
#define SHIFT8(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define SHIFT8(a, b, ...) __builtin_shuffle(a, b, (v8i){__VA_ARGS__})
#endif

// One row j >= 2 of the placement matrix from the row above; row[k-1] is the traceback byte
// of column k, none written when row is null. The buffers never overlap.
__attribute__((target_clones("avx2", "default"))) void FillRow(char p, const char* __restrict sp, std::size_t d, const std::int32_t* __restrict prev,
             std::int32_t* __restrict cur, std::int32_t* __restrict diagRow, std::int32_t* __restrict shifted,
             std::uint8_t* __restrict row) {
  if (row != nullptr) {
    for (std::size_t k = 2; k <= d; ++k) {
      const std::int32_t diag = prev[k - 1] + (sp[k - 2] == p ? 1 : -1);
      const std::int32_t up = prev[k] - 2;
      diagRow[k] = diag;
      shifted[k] = (diag > up ? diag : up) + 2 * static_cast<std::int32_t>(k);
    }
  } else {
    for (std::size_t k = 2; k <= d; ++k) {
      const std::int32_t diag = prev[k - 1] + (sp[k - 2] == p ? 1 : -1);
      const std::int32_t up = prev[k] - 2;
      shifted[k] = (diag > up ? diag : up) + 2 * static_cast<std::int32_t>(k);
    }
  }
  cur[1] = 0;
  std::int32_t running = 2;  // cur[1] + 2 * 1
  std::size_t k = 2;
  // Eight cells at a time: an in-register prefix maximum (three shift-and-max steps), then
  // the maximum carried over from the cells before.
  v8i negInf = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
  v8i lane = {0, 1, 2, 3, 4, 5, 6, 7};
  for (; k + 8 <= d + 1; k += 8) {
    v8i v;
    std::memcpy(&v, shifted + k, sizeof v);
    v = VMAX8(v, SHIFT8(negInf, v, 0, 8, 9, 10, 11, 12, 13, 14));
    v = VMAX8(v, SHIFT8(negInf, v, 0, 1, 8, 9, 10, 11, 12, 13));
    v = VMAX8(v, SHIFT8(negInf, v, 0, 1, 2, 3, 8, 9, 10, 11));
    v8i carry = {running, running, running, running, running, running, running, running};
    v = VMAX8(v, carry);
    running = v[7];
    v8i out = v - 2 * (lane + static_cast<std::int32_t>(k));
    std::memcpy(cur + k, &out, sizeof out);
  }
  for (; k <= d; ++k) {
    running = shifted[k] > running ? shifted[k] : running;
    cur[k] = running - 2 * static_cast<std::int32_t>(k);
  }
  if (row == nullptr) return;
  row[0] = 0;
  for (std::size_t k = 2; k <= d; ++k) {
    // Branch-free, so that the pass runs on vectors: diagonal first, then left, then up.
    const std::int32_t v = cur[k];
    const auto isDiag = static_cast<std::uint8_t>(v == diagRow[k]);
    const auto isLeft = static_cast<std::uint8_t>(v == cur[k - 1] - 2);
    const std::uint8_t notDiag = isDiag ^ 1u;
    row[k - 1] = static_cast<std::uint8_t>(isDiag * kDiag + notDiag * (isLeft * kLeft + (isLeft ^ 1u) * kUp));
  }
}

}  // namespace

std::int32_t SubStringAlignment(const std::string& Precontig, std::string& Sample, bool ReportNoMemory) {
  const std::string P = WithoutBlanks(Precontig);
  const std::string S = WithoutBlanks(Sample);
  // Prefixed lengths: row 1 and column 1 stand for the leading "-".
  const std::size_t c = P.size() + 1;
  const std::size_t d = S.size() + 1;

  // The refusal stays tied to the size of the whole traceback matrix (rows 1..c, columns
  // 1..d), whatever part of it is kept, so that the same pairs are refused as always.
  const std::uint64_t traceBytes = std::uint64_t(c) * std::uint64_t(d);
  // A first pass keeps only scores, and the score row at the end of every block of rows; the
  // traceback then refills, bottom to top, the blocks its walk passes through. The walk takes
  // one row per letter of the sample, plus its gaps, so a block as tall as the sample is
  // usually refilled once or twice instead of the whole matrix being kept.
  const std::size_t block = std::max<std::size_t>(d, 16);
  const std::size_t edges = (c - 1) / block;  // rows block, 2*block, ... below c
  const std::size_t keptTrace = block * d;
  TPlaceScratch& w = tPlace;
  try {
    if (traceBytes > AlignmentMemoryLimit() || traceBytes > std::uint64_t(SIZE_MAX)) throw std::bad_alloc();
    if (w.TraceSize < keptTrace) {
      w.Trace.reset();
      w.TraceSize = 0;
      w.Trace.reset(new std::uint8_t[keptTrace]);
      w.TraceSize = keptTrace;
    }
    w.Prev.assign(d + 1, 0);
    w.Cur.assign(d + 1, 0);
    w.Diag.assign(d + 1, 0);
    w.Shifted.assign(d + 1, 0);
    if (w.Rows.size() < edges * (d + 1)) w.Rows.resize(edges * (d + 1));
  } catch (const std::bad_alloc&) {
    w.Trace.reset();
    w.TraceSize = 0;
    w.Rows = std::vector<std::int32_t>();
    if (ReportNoMemory) TellNoMemory(c, d);
    Sample = "-" + S;
    return -1;
  }
  std::int32_t* prev = w.Prev.data();
  std::int32_t* cur = w.Cur.data();

  // Row 1 has score 0 everywhere. Its traceback is a move to the left everywhere, so that
  // sample letters may stand before the precontig's first letter at no cost. Column 1 keeps
  // score 0 (and no traceback) in every row, so the sample may start at any precontig
  // position at no cost.
  // Best end row over rows 1..c of the last column: the first with the highest score.
  std::int32_t best = -10000;
  std::size_t bestRow = c;
  if (prev[d] > best) {
    best = prev[d];
    bestRow = 1;
  }
  // Each row in three passes, so that only a running maximum stays serial:
  //   t[k]   = max(diag, up), with no dependence inside the row;
  //   cur[k] = max(t[k], cur[k-1] - 2) = max over i <= k of (t[i] + 2i) - 2k, a prefix maximum;
  //   the traceback byte from cur, diag and cur[k-1] - 2, again independent per cell.
  // The values, and with them every tie, are those of the cell-by-cell recurrence.
  for (std::size_t j = 2; j <= c; ++j) {
    FillRow(P[j - 2], S.data(), d, prev, cur, w.Diag.data(), w.Shifted.data(), nullptr);
    if (cur[d] > best) {
      best = cur[d];
      bestRow = j;
    }
    if (j % block == 0 && j < c) std::copy(cur, cur + d + 1, w.Rows.data() + (j / block - 1) * (d + 1));
    std::swap(prev, cur);
  }

  std::string placed;
  placed.reserve(S.size() + P.size());
  std::size_t j = bestRow;
  std::size_t k = d;
  std::uint8_t* const trace = w.Trace.get();
  while (k > 1) {
    if (j == 1) {  // the move to the left of row 1
      placed.push_back(S[k - 2]);
      --k;
      continue;
    }
    // Rows j0+1..j from the score row j0 (row 1 is all zero); row r at (r-j0-1)*d.
    const std::size_t j0 = (j - 1) / block * block == 0 ? 1 : (j - 1) / block * block;
    if (j0 == 1) {
      std::fill(prev, prev + d + 1, 0);
    } else {
      std::copy(w.Rows.data() + (j0 / block - 1) * (d + 1), w.Rows.data() + (j0 / block) * (d + 1), prev);
    }
    for (std::size_t r = j0 + 1; r <= j; ++r) {
      FillRow(P[r - 2], S.data(), d, prev, cur, w.Diag.data(), w.Shifted.data(), trace + (r - j0 - 1) * d);
      std::swap(prev, cur);
    }
    while (k > 1 && j > j0) {
      const std::uint8_t tb = trace[(j - j0 - 1) * d + (k - 1)];
      if (tb == kUp) {
        placed.push_back('^');
        --j;
      } else if (tb == kDiag) {
        placed.push_back(S[k - 2]);
        --j;
        --k;
      } else {
        placed.push_back(S[k - 2]);
        --k;
      }
    }
  }
  std::reverse(placed.begin(), placed.end());
  Sample = std::move(placed);
  if (w.TraceSize > kKeepTraceBytes) {
    w.Trace.reset();
    w.TraceSize = 0;
  }
  return static_cast<std::int32_t>(j) - 1;
}

}  // namespace vexil
