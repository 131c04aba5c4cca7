// The whole matrix of a long SeqA, column by column. When SeqA (a precontig, a reference) is
// much longer than SeqB (a read) and no bound spares part of the matrix, the score pass runs
// over the transposed matrix: SeqB striped across the lanes, SeqA's letters one pass row each.
// A row of that pass is SeqB's length, so the pass keeps its few rows in the first-level cache
// whatever SeqA's length, where the pass over SeqA's letters streams rows of SeqA's length
// through memory for every letter of SeqB. The recurrence is symmetric (both gap steps cost
// GapOpen), so every cell gets the value of the cell-by-cell form; the pass picks the last best
// cell in the order of the untransposed rows. The pass runs in bytes first where it can
// ("Bound B4: byte pass"), over the read's last letters only when a known score allows
// ("Bound B5: the read's letters in front"), and only the stretch of SeqA the best cell's walk
// back can read is aligned ("Bound B6: the reading span").
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AlignDrivers.h"

namespace vexil {

namespace {

// Bound B6: the reading span. The most letters of SeqA the walk back from a best cell in row
// Rows (its letters of SeqB) can read, for gaps that cost (GapOpen < 0).
//
// Let the best cell be letter k of SeqA and letter r of SeqB, with score H > 0. The full form's
// walk back from it follows a path of cells that all score above 0 down to one that scores 0
// (or to the matrix edge). Let the path take d diagonal steps, u steps up and l steps left:
//     H = (sum of the d diagonal scores) - (u + l) G,   G = -GapOpen,
// each diagonal score at most D = max(Match, NonMatch). The path starts with a diagonal step
// (a gap from 0 gives no cell above 0). A step left leaves a cell above 0, so the cell it
// comes from scores at least G + 1, and no cell scores more than H: once l > 0,
//     H >= G + 1   and   l G <= d D - H <= r D - G - 1.
// The path thus reads
//     d + l <= W = r + max(0, (r D - 1) / G - 1)
// letters of SeqA, all within the W letters that end at k. The local alignment of those W
// letters with the first r letters of SeqB gives every cell at most its true value (the cells
// in front of the stretch count as 0, and no local alignment scores below 0) and every cell of
// the path exactly its value (its start is inside, each step from an exact cell); so its last
// cell (row r, letter k) scores H, which no cell of the stretch exceeds, and being the last
// cell in row order it ends that alignment too. Its walk back compares the same values in the
// same order (the step taken is exact, the others at most their true values) and takes the
// full form's steps, ties included, down to the same 0.
//
// The same holds for a part of the pass (ColumnsLocalAlignment) that starts its rows span =
// W - 1 letters before the first letter it answers for, with the cells in front of it at 0:
// every best cell from the part's first letter on gets its true value and no cell more than
// its own, and the parts' best cells, taken in row order, give the matrix's best.
std::int64_t ReadingSpan(std::int64_t Rows, const REngScor& Scores) {
  const std::int64_t D = std::max<std::int64_t>(Scores.Match, Scores.NonMatch),
                     G = -std::int64_t(Scores.GapOpen);
  return Rows + (D > 0 ? std::max<std::int64_t>(0, (Rows * D - 1) / G - 1) : 0);
}

// Bound B5: the read's letters in front. The letters of the read the byte pass may leave out
// in front, when some cell of the matrix is known to score Known or more: the most letters a
// for which
//     Known - a * Match >= Top.
//
// Why the pass over the read's letters a .. n - 1 alone (the cells of the rows before a
// counting as 0) still leaves every best cell hot. Let e be a best cell (true value s* >=
// Known) and P the path of its walk back, each step of which gives its cell exactly its value
// from the value of the cell before it. Let c be P's last cell in the rows before a; its value
// is at most
//     v(c) <= a * Match,
// as every cell scores at most Match for each letter of the read its path takes (0 when P
// starts in the window). The steps of P after c all lie in the window. If none of them
// saturates, each gives at least its true score from the value before it (a floor at 0 only
// raises a value), and the step out of c starts from 0, so e holds at least
//     s* - v(c) >= Known - a * Match >= Top
// in bytes: Top itself, the largest value the pass holds. If one does, let p be the last cell
// where an addition saturates: p holds Top, and e holds at least
//     Top + s* - v(p) >= Top,
// since no cell's value exceeds s*. Either way e holds Top, its text letter is hot, and the
// exact pass over the hot letters (the whole read) decides as it does after the pass over the
// whole read ("Bound B4: byte pass"). For a read hanging over an end of the text by a share
// f, Known is about f * Match * n: the pass then fills about (1 - f) * n letters of each
// column instead of n.
std::int64_t ByteWindowSkip(std::int64_t Known, std::int64_t Lb, const REngScor& s) {
  const std::int64_t top = ByteTop(s);
  if (s.Match <= 0 || Known <= top) return 0;
  return std::clamp<std::int64_t>((Known - top) / s.Match, 0, Lb - 1);
}

typedef std::vector<std::pair<std::int64_t, std::int64_t>> TStretches;  // [first, end)

// The letters of SeqA that the threads of a pass share out while they fill them. A thread
// takes a piece no thread has started, or else the back half of what is left of the longest
// piece another thread is filling, which then ends where the new one starts: a thread the
// machine holds back, or one that wakes late, leaves no other waiting, and a thread that
// keeps up has its piece cut no more than it must be. A piece taken over fills its span of
// letters in front once more ("Bound B6: the reading span"), so none is cut shorter than
// MinPiece letters. Any cut gives the same best cells and leaves them hot (each piece is a
// part of the pass as the bounds have it), so where the pieces end changes no result.
class TPassShare {
 public:
  struct TPiece final : TPassReach {
    TPassShare* Share = nullptr;
    std::int64_t First = 0, From = 0;  // it answers for letters from First on, its rows from From
    // Under the share's lock: the letters granted to its pass end at Next, the piece at End.
    std::int64_t Next = 0, End = 0;
    bool Started = false;
    // What its pass found, once it has ended.
    TBestCell Best;
    TStretches Hot;
    std::int32_t Reach(std::int32_t Want) override { return Share->Grant(*this, Want); }
  };
  struct TTaken {
    TPiece* Piece = nullptr;  // none: nothing left to take
    std::int64_t End = 0;     // where the piece ended when it was taken (it may end earlier)
  };

  // Cuts (0: none): the seed of cuts at random letters, for the tests of every way to share.
  TPassShare(std::int64_t La, std::int32_t Pieces, std::int64_t Span, std::int64_t MinPiece,
             std::uint32_t Cuts)
      : FSpan(Span), FMinPiece(MinPiece), FCuts(Cuts) {
    for (std::int32_t p = 0; p < Pieces; ++p) Add(La * p / Pieces, La * (p + 1) / Pieces, false);
  }

  TTaken Take() {
    const std::lock_guard<std::mutex> lock(FMutex);
    for (TPiece& p : FPieces)
      if (!p.Started && p.Next < p.End) {
        p.Started = true;
        return {&p, p.End};
      }
    TPiece* longest = nullptr;
    for (TPiece& p : FPieces)
      if (p.Started && (!longest || p.End - p.Next > longest->End - longest->Next)) longest = &p;
    if (!longest || longest->End - longest->Next < 2 * FMinPiece) return {};
    const std::int64_t end = longest->End;
    longest->End = end - (end - longest->Next) / 2;
    TPiece& taken = Add(longest->End, end, true);
    return {&taken, end};
  }

  // Every piece, once the pass has ended.
  const std::deque<TPiece>& Pieces() const { return FPieces; }

 private:
  TPiece& Add(std::int64_t First, std::int64_t End, bool Started) {
    TPiece& p = FPieces.emplace_back();
    p.Share = this;
    p.First = p.Next = First;
    p.From = std::max<std::int64_t>(0, First - FSpan);
    p.End = End;
    p.Started = Started;
    return p;
  }

  // Want and the answer count from the piece's From: the letters in front of First are its
  // own, those from First on are granted up to End.
  std::int32_t Grant(TPiece& P, std::int32_t Want) {
    const std::int64_t want = P.From + Want;
    if (want <= P.First) return Want;
    const std::lock_guard<std::mutex> lock(FMutex);
    const std::int64_t end = std::min(want, P.End);
    if (FCuts != 0 && end < P.End) {
      FCuts = FCuts * 1103515245u + 12345u;
      if ((FCuts >> 16) % 2 == 0) {
        const std::int64_t at = end + 1 + std::int64_t(FCuts >> 8) % (P.End - end);
        if (at < P.End) Add(at, P.End, false);
        P.End = at;
      }
    }
    P.Next = std::max(P.Next, end);
    return static_cast<std::int32_t>(end - P.From);
  }

  std::mutex FMutex;
  std::deque<TPiece> FPieces;
  const std::int64_t FSpan, FMinPiece;
  std::uint32_t FCuts;
};

}  // namespace

// The span of the pass by columns ("Bound B6: the reading span"); 0 when it does not apply.
std::int64_t ColumnsSpan(std::int64_t la, std::int64_t lb, const REngScor& Scores) {
  if (Scores.GapOpen >= 0 || la == 0 || lb == 0 || !Fits32Bits(la, lb, Scores)) return 0;
  const std::int64_t span = std::max<std::int64_t>(1, ReadingSpan(lb, Scores) - 1);
  return span * 2 > la ? 0 : span;  // else the stretch would not be much shorter than SeqA
}

// Bound B4: byte pass. What the byte pass (align/BytePass.cpp) decides, and why the runs of
// hot letters filled again exactly give the matrix's best cell, ties included.
//
// Without a hot letter no addition saturated, so every cell holds its true value and the
// pass's best cell (in the tie order of the pass by columns) is the matrix's. With one, the
// best score is at least Top (a hot cell's true value is at least what it holds), and every
// cell c whose true value v is the best holds Top itself: if c is exact it holds v >= Top; if
// not, let p be the last cell on c's best path whose addition saturated; p holds Top, no step
// after it saturates, and each such step adds at least its true score (a floor at 0 only
// raises it), so c holds at least
//     Top + v - v(p) >= Top,
// since no cell's true value exceeds the best. So every cell that can end the alignment, ties
// included, lies at a hot letter, and the pass of 16 or 32 bits fills the runs of hot letters
// again, each from span letters before it ("Bound B6: the reading span"), which gives their
// best cells their true values and no cell more than its own; the last best of those is the
// matrix's. A part of the pass that starts with zeros span letters early holds at most true
// values too, and the best path of a best cell it answers for lies inside it, so the same
// holds for each part. Once Known reaches Top, every best cell is hot before the pass begins,
// and the pass need only find the hot letters (ByteHotBody, in blocks of the text).
//
// See AlignDrivers.h for what the routine offers.
bool ColumnsLocalAlignment(const TSeqA& SeqA, std::string& AlignedA, std::string& SeqB,
                           std::int32_t& StartA, const REngScor& Scores, std::int32_t& EndB,
                           std::int32_t& EndA, std::int32_t& StartB, TWorkerPool* Pool,
                           std::uint64_t& Needed, std::int64_t Known) {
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
      if (SeqA.Text->Holds(static_cast<unsigned char>(u)))
        letterOf[u] = static_cast<std::uint8_t>(letters++);
  } else {
    for (const char ch : head) {
      const auto u = static_cast<unsigned char>(ch);
      if (letterOf[u] == 0xFF) letterOf[u] = static_cast<std::uint8_t>(letters++);
    }
  }
  const TColumnKernels kernels = ChooseColumnKernels(la, lb, Scores);
  const std::size_t exactBytes = kernels.Exact.MemoryBytes(static_cast<std::size_t>(lb), letters);
  const std::size_t byteBytes =
      kernels.Bytes.Run ? kernels.Bytes.MemoryBytes(static_cast<std::size_t>(lb), letters) : 0;
  const std::size_t bytes = std::max(exactBytes, byteBytes);
  const std::int32_t workers =
      Pool
          ? static_cast<std::int32_t>(std::clamp<std::int64_t>(la / (8 * span), 1, Pool->Threads()))
          : 1;
  // A piece for each thread, shared out again as threads come free (TPassShare); no piece is
  // cut shorter than eight spans, so that the rows a piece taken over fills in front of its
  // first letter add at most an eighth to it.
  const std::int64_t minPiece = std::max<std::int64_t>(8 * span, 4096);
  Needed = (bytes + 64) * std::uint64_t(workers);
  if (Needed > AlignmentMemoryLimit()) ReportNoMemory(TAlignmentTask::Local, Needed, la, lb);

  // The pass over letters first .. end - 1 of SeqA, its rows from span letters before first
  // ("Bound B6: the reading span"); in bytes when Hot is given, over the read's letters from
  // skip on, and Hot then gets the stretches of SeqA the byte pass leaves undecided ("Bound B4:
  // byte pass").
  std::int64_t skip = kernels.Bytes.Run ? ByteWindowSkip(Known, lb, Scores) : 0;
  // A cell known to score Top or more makes every best cell hot: the pass need find only the
  // hot letters, which it does faster in blocks of the text.
  bool hotKnown = kernels.Bytes.Hot && Known >= ByteTop(Scores);
  std::atomic<std::int32_t> hotBlockParts{0};  // for the statistics: parts run in blocks
  auto pass = [&](std::int64_t first, std::int64_t end, TStretches* Hot, TPassReach* Reach) {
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
    TStripedJob job{SeqB.data(), static_cast<std::int32_t>(lb),
                    start,       static_cast<std::int32_t>(end - from),
                    &Scores,     std::numeric_limits<std::int32_t>::max(),
                    nullptr,     nullptr,
                    striped,     letters,
                    letterOf};
    if (from < split && end > split) {
      job.Tail = tail.data();
      job.TailLength = static_cast<std::int32_t>(end - split);
    }
    job.CountFrom = static_cast<std::int32_t>(first - from);
    job.Reach = Reach;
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
      for (const auto& run : hot.Runs) Hot->push_back({from + run.first, from + run.second + 1});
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
  TStretches stretches;
  for (;;) {
    hotBlockParts.store(0, std::memory_order_relaxed);
    TPassShare share(la, workers, span, minPiece, AlignmentPassCuts());
    auto fill = [&](std::int32_t) {
      for (TPassShare::TTaken t = share.Take(); t.Piece; t = share.Take())
        t.Piece->Best =
            pass(t.Piece->First, t.End, kernels.Bytes.Run ? &t.Piece->Hot : nullptr, t.Piece);
    };
    if (workers > 1)
      Pool->Run(workers, workers, fill);
    else
      fill(0);
    found.clear();
    for (const TPassShare::TPiece& p : share.Pieces()) {
      found.push_back(p.Best);
      stretches.insert(stretches.end(), p.Hot.begin(), p.Hot.end());
    }
    // A pass over part of the read leaves the best cells hot
    // ("Bound B5: the read's letters in front"), and so does a Known of Top or more
    // ("Bound B4: byte pass"), so nothing hot means a Known no cell reaches: the whole read
    // decides, in the pass that finds a best cell.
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
    for (const auto& st : merged) found.push_back(pass(st.first, st.second, nullptr, nullptr));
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
  if (eA != k - lo || eB != rows) return false;  // cannot happen by Bound B6
  tColumnsUsed = true;
  StartA = static_cast<std::int32_t>(sA + lo);
  EndA = static_cast<std::int32_t>(eA + lo);
  StartB = sB;
  EndB = eB;
  AlignedA = std::move(stretch);
  SeqB = std::move(prefix);
  return true;
}

}  // namespace vexil
