// The local alignment's entry points and the fill of a whole matrix in tiles: the striped
// pass by rows keeps every block-th row and column, and the walk back (the traceback) refills
// only the tiles it passes through. The order of the decision is that of the overview in
// align/AlignKernels.h.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "AlignDrivers.h"

namespace vexil {

thread_local TAlignScratch tScratch;
thread_local RLocalAlignmentStats tLocalStats;
thread_local bool tColumnsUsed = false;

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

void LocalAlignment(const TGrowingText& SeqA, std::string& AlignedA, std::string& SeqB,
                    std::int32_t& StartA, const REngScor& Scores, std::int32_t& EndB,
                    std::int32_t& EndA, std::int32_t& StartB, TWorkerPool* Pool) {
  const std::int64_t la = static_cast<std::int64_t>(SeqA.Size()),
                     lb = static_cast<std::int64_t>(SeqB.size());
  if (la > 0 && lb > 0 && la * lb >= (std::int64_t(1) << 22) && la >= 4 * lb &&
      Fits32Bits(la, lb, Scores)) {
    tLocalStats = RLocalAlignmentStats();
    tColumnsUsed = false;
    const TSeqA a{nullptr, &SeqA};
    std::uint64_t needed = 2 * (std::uint64_t(la) + std::uint64_t(lb));
    try {
      std::int64_t known = 0;
      if (BandedLocalAlignment(a, AlignedA, SeqB, StartA, Scores, EndB, EndA, StartB, needed, true,
                               known))
        return;
      if (ColumnsLocalAlignment(a, AlignedA, SeqB, StartA, Scores, EndB, EndA, StartB, Pool, needed,
                                known))
        return;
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

bool LastLocalAlignmentByColumns() {
  return tColumnsUsed;
}

RLocalAlignmentStats LastLocalAlignmentStats() {
  return tLocalStats;
}

namespace {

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

// LocalAlignmentOf fills the matrix that no bound spares in four steps: PlanTiles chooses the
// kernel and the tiles and counts the bytes, AllocateTiles takes them (both before anything
// changes), the score pass finds the best cell, and the walk back refills the tiles it passes
// through (TracebackTiles), or reads the whole traceback of the 64-bit form (FillRows64,
// TracebackWhole).

// What the fill of la x lb letters takes: the striped pass in 16 or 32 bits with tiles of
// Block x Block cells (Fast), else the cell-by-cell form in 64 bits with its whole traceback.
struct TTilePlan {
  bool Fast = false;
  TStripedKernelInfo Kernel;
  std::int32_t Stride = 0;  // SeqA's letters padded to whole tile groups
  std::int32_t Block = 0;
  std::size_t Edges = 0;       // kept columns: at every Block-th letter below la
  std::size_t KeptRows = 0;    // kept rows: after every Block rows
  std::size_t RowBytes = 0;    // of one kept row
  std::uint8_t LetterOf[256];  // per byte of SeqB: its profile number, 0xFF none
  std::int32_t Letters = 0;    // distinct letters of SeqB
  std::uint64_t Needed = 0;    // all of it, in bytes
  std::size_t KeptTrace = 0;   // traceback bytes: one tile, or the whole matrix
};

TTilePlan PlanTiles(const std::string& SeqA, const std::string& SeqB, const REngScor& Scores,
                    bool Fast) {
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
  if (blockWanted > 8192)
    blockWanted = std::max<std::int64_t>(8192, std::int64_t(std::cbrt(4.0 * double(cells))));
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
    const std::uint64_t work =
        (std::uint64_t(p.Stride) + 4 * std::uint64_t(p.Block) + std::uint64_t(lb) + 8) * 4;
    p.Needed = p.Kernel.MemoryBytes(std::size_t(la), p.Letters) + 64 + columns + rows + tile + work;
    p.KeptTrace = std::size_t(tile);
  } else {
    p.Needed = std::uint64_t(p.Stride) * std::uint64_t(lb) +
               3 * (std::uint64_t(p.Stride) + 1) * sizeof(std::int64_t);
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
      out.Columns =
          reinterpret_cast<std::int32_t*>(w.Columns.Get(p.Edges * std::size_t(lb) * 4 + 4));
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
void TracebackTiles(const TTilePlan& p, const TTileBuffers& buf, const REngScor& Scores,
                    TAlignScratch& w, TWalkBack& walk) {
  const std::string& SeqA = walk.A;
  const std::string& SeqB = walk.B;
  const std::int32_t la = std::int32_t(SeqA.size());
  const std::int32_t lb = std::int32_t(SeqB.size());
  const std::int32_t block = p.Block;
  for (std::int32_t i = 0; i < la; ++i)
    w.LettersA[std::size_t(i)] = static_cast<unsigned char>(SeqA[std::size_t(i)]);
  std::fill(w.LettersA.begin() + la, w.LettersA.end(), -1);
  const TTileKernel traceBlock = Kernels().Tile;
  // A score of a kept row, by letter k of SeqA (0 for the column in front of SeqA).
  auto keptScore = [&](std::size_t row, std::int32_t letter) -> std::int32_t {
    if (letter == 0) return 0;
    return p.Kernel.CellOf(buf.RowsOut + row * p.RowBytes, std::size_t(la),
                           std::size_t(letter - 1));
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
    const std::int32_t* left =
        k0 == 0 ? w.Zeros.data() : buf.Columns + std::size_t(k0 / block - 1) * std::size_t(lb);
    const std::int32_t* top = nullptr;  // row 1: all 0
    if (t0 > 0) {
      const std::size_t row = std::size_t(t0 / block - 1);
      for (std::int32_t c = 0; c <= width; ++c) w.Top[std::size_t(c)] = keptScore(row, k0 + c);
      std::fill(w.Top.begin() + width + 1, w.Top.begin() + bstride + 1, 0);
      top = w.Top.data();
    }
    traceBlock({w.LettersA.data() + k0, bstride, SeqB.data() + t0, r - 1 - t0, &Scores,
                w.Prev.data(), w.Cur.data(), w.Trace.get(), left + t0, top});
    const std::uint8_t* trace = w.Trace.get();
    while (r > 1 && k > k0 && r - 2 >= t0) {
      const std::uint8_t cell =
          trace[std::size_t(r - 2 - t0) * std::size_t(bstride) + std::size_t(k - 1 - k0)];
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
    const std::uint8_t cell =
        trace[std::size_t(walk.R - 2) * std::size_t(p.Stride) + std::size_t(walk.K - 1)];
    if (cell & kZeroScore) break;
    walk.Step(cell);
  }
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

}  // namespace

std::uint64_t AlignmentMemoryLimit() {
  return MemoryLimit().load();
}

void SetAlignmentMemoryLimit(std::uint64_t bytes) {
  MemoryLimit().store(bytes);
}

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

// See AlignDrivers.h.
void LocalAlignmentOf(std::string& SeqA, std::string& SeqB, std::int32_t& StartA,
                      const REngScor& Scores, std::int32_t& EndB, std::int32_t& EndA,
                      std::int32_t& StartB, bool Columns, std::uint64_t& Needed) {
  const std::int32_t la = std::int32_t(SeqA.size());
  const std::int32_t lb = std::int32_t(SeqB.size());
  TAlignScratch& w = tScratch;
  const bool fast = Fits32Bits(la, lb, Scores);
  const bool large = std::int64_t(la) * lb >= (std::int64_t(1) << 22);
  // A bound that spares most of the matrix first ("Bound B3: bands", then the pass by columns
  // with "Bound B4: byte pass").
  std::int64_t known = 0;
  if (fast && large &&
      BandedLocalAlignment(TSeqA{&SeqA, nullptr}, SeqA, SeqB, StartA, Scores, EndB, EndA, StartB,
                           Needed, Columns && la >= 4 * std::int64_t(lb), known))
    return;
  if (Columns && fast && large && la >= 4 * std::int64_t(lb) &&
      ColumnsLocalAlignment(TSeqA{&SeqA, nullptr}, SeqA, SeqB, StartA, Scores, EndB, EndA, StartB,
                            nullptr, Needed, known))
    return;

  // Plan and allocate: what the alignment keeps, refused as a whole when it is more than may
  // be taken.
  const TTilePlan plan = PlanTiles(SeqA, SeqB, Scores, fast);
  Needed = plan.Needed;
  if (plan.Needed > AlignmentMemoryLimit())
    ReportNoMemory(TAlignmentTask::Local, plan.Needed, la, lb);
  const TTileBuffers buffers = AllocateTiles(plan, w, la, lb);

  // Score, then walk back.
  TBestCell best;
  TWalkBack walk(SeqA, SeqB);
  if (fast) {
    TStripedJob job{SeqA.data(),     la,           SeqB.data(),     lb,
                    &Scores,         plan.Block,   buffers.Columns, buffers.RowsOut,
                    buffers.Striped, plan.Letters, plan.LetterOf};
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
  if (w.TraceSize + w.Striped.Size + w.Rows.Size + w.Columns.Size > kKeepLocalScratchBytes)
    w = TAlignScratch();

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

}  // namespace vexil
