// The AVX-512 kernels, checked on any x86 processor with AVX2. This program compiles the
// alignment unit a second time, with the AVX-512 intrinsics of its helpers taken from SIMDe's
// portable forms (Avx512FromSimde.h), and runs the kernels of every instruction set on the
// same jobs: thousands of random ones and the borders of their lanes, segments, blocks and
// byte range. Each must give what the plain cell-by-cell form gives, and the AVX-512 kernels
// what the AVX2 and generic ones give. The alignment tests run in this program too, where
// "the best kernels" are the AVX-512 ones. On a processor with AVX-512 the real kernels run
// in test_Alignments as well.
// clang-format off
#include "Avx512FromSimde.h"
// The kernels of the unit and their table, so that they can be called one by one; the
// definitions here take the place of the library's.
#include "align/StripedPass.cpp"
#include "align/BytePass.cpp"
#include "align/AlignDispatch.cpp"
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "VexilTestUtil.h"

namespace vexil {
namespace {

// ---- The plain forms, cell by cell --------------------------------------------------------

// A job of the passes: Read striped across the lanes, the pass rows the letters of Text (its
// last TailLength letters given apart, as a text in two parts is).
struct TKernelCase {
  std::string Read, Text;
  REngScor Scores{1, -1, -2};
  std::int32_t CountFrom = 0, TailLength = 0, Block = 1;
};

std::int64_t CellScore(const TKernelCase& c, std::size_t r, std::size_t t) {
  return c.Read[r] == c.Text[t] ? c.Scores.Match : c.Scores.NonMatch;
}

// Every cell of the exact matrix: H[t][r] for pass row t (a letter of Text) and letter r of
// Read; row -1 and letter -1 score 0.
std::vector<std::vector<std::int64_t>> PlainCells(const TKernelCase& c) {
  const std::size_t la = c.Read.size(), lb = c.Text.size();
  std::vector<std::vector<std::int64_t>> h(lb, std::vector<std::int64_t>(la, 0));
  for (std::size_t t = 0; t < lb; ++t)
    for (std::size_t r = 0; r < la; ++r) {
      const std::int64_t diag = (t && r ? h[t - 1][r - 1] : 0) + CellScore(c, r, t);
      const std::int64_t up = (t ? h[t - 1][r] : 0) + c.Scores.GapOpen;
      const std::int64_t left = (r ? h[t][r - 1] : 0) + c.Scores.GapOpen;
      h[t][r] = std::max({diag, up, left, std::int64_t(0)});
    }
  return h;
}

// The best cell as the passes give it: Score at Row / Col, or with no positive cell (Score 0)
// the very last one, LastRow / LastCol.
TBestCell CellOrLast(std::int64_t Score, std::int32_t Row, std::int32_t Col, std::int32_t LastRow,
                     std::int32_t LastCol) {
  TBestCell best;
  best.Score = Score;
  best.Row = Score > 0 ? Row : LastRow;
  best.Col = Score > 0 ? Col : LastCol;
  return best;
}

// The best cell of the pass by rows: the last row that reaches the maximum, in it the last
// letter; with no positive cell the very last one.
TBestCell PlainRowsBest(const TKernelCase& c, const std::vector<std::vector<std::int64_t>>& h) {
  const std::int32_t la = std::int32_t(c.Read.size()), lb = std::int32_t(c.Text.size());
  std::int64_t runMax = 0;
  std::int32_t row = -1;
  for (std::int32_t t = 0; t < lb; ++t) {
    const std::int64_t m = *std::max_element(h[t].begin(), h[t].end());
    if (m > 0 && m >= runMax) {
      runMax = m;
      row = t;
    }
  }
  if (runMax == 0) return CellOrLast(0, 0, 0, lb + 1, la);
  std::int32_t r = la - 1;
  while (h[row][r] != runMax) --r;
  return CellOrLast(runMax, row + 2, r + 1, 0, 0);
}

// The best cell of the pass by columns: among equal maxima the larger letter of Read, then
// the later pass row; rows before CountFrom take no part. Only rows for which Take holds are
// looked at (the byte pass stops looking once a letter is hot).
template <typename Cells, typename Take>
TBestCell PlainColumnsBest(const TKernelCase& c, const Cells& h, Take take) {
  const std::int32_t la = std::int32_t(c.Read.size()), lb = std::int32_t(c.Text.size());
  std::int64_t runMax = 0;
  std::int32_t lane = -1, row = -1;
  for (std::int32_t t = c.CountFrom; t < lb; ++t) {
    if (!take(t)) continue;
    const std::int64_t m = *std::max_element(h[t].begin(), h[t].end());
    if (m <= 0 || m < runMax) continue;
    std::int32_t r = la - 1;
    while (h[t][r] != m) --r;
    if (m > runMax || r >= lane) {
      runMax = m;
      lane = r;
      row = t;
    }
  }
  return CellOrLast(runMax, lane + 2, row + 1, la + 1, lb);
}

// The byte pass cell by cell: H + bias in bytes that saturate at 255 and 0, so that a cell
// holds at most its true value and Top (255 - bias) where an addition saturated.
struct TPlainBytes {
  std::vector<std::vector<std::int64_t>> Cells;
  std::vector<std::pair<std::int32_t, std::int32_t>> Hot;  // runs of pass rows holding Top
  TBestCell Best;
};

TPlainBytes PlainBytePass(const TKernelCase& c) {
  const std::size_t la = c.Read.size(), lb = c.Text.size();
  const std::int64_t bias =
      std::max<std::int64_t>(0, -std::min<std::int64_t>(c.Scores.Match, c.Scores.NonMatch));
  const std::int64_t top = 255 - bias, gap = -std::int64_t(c.Scores.GapOpen);
  auto sat = [](std::int64_t v) { return std::clamp<std::int64_t>(v, 0, 255); };
  TPlainBytes out;
  auto& h = out.Cells;
  h.assign(lb, std::vector<std::int64_t>(la, 0));
  for (std::size_t t = 0; t < lb; ++t) {
    bool hot = false;
    for (std::size_t r = 0; r < la; ++r) {
      const std::int64_t diag =
          sat(sat((t && r ? h[t - 1][r - 1] : 0) + CellScore(c, r, t) + bias) - bias);
      const std::int64_t up = sat((t ? h[t - 1][r] : 0) - gap);
      const std::int64_t left = sat((r ? h[t][r - 1] : 0) - gap);
      h[t][r] = std::max({diag, up, left});
      hot = hot || h[t][r] >= top;
    }
    if (!hot) continue;
    if (!out.Hot.empty() && out.Hot.back().second + 1 == std::int32_t(t))
      out.Hot.back().second = std::int32_t(t);
    else
      out.Hot.push_back({std::int32_t(t), std::int32_t(t)});
  }
  const std::int32_t firstHot = out.Hot.empty() ? std::int32_t(lb) : out.Hot.front().first;
  out.Best = PlainColumnsBest(c, h, [&](std::int32_t t) { return t < firstHot; });
  return out;
}

// ---- The kernels on one job ---------------------------------------------------------------

struct TJobBuffers {
  TAlignedBytes Memory;
  std::uint8_t LetterOf[256];
  std::int32_t Letters = 0;
  std::vector<std::int32_t> Cols;
  std::vector<std::uint8_t> RowsOut;
};

TStripedJob MakeJob(const TKernelCase& c, std::size_t Lanes, std::size_t CellBytes,
                    TJobBuffers& buf) {
  std::memset(buf.LetterOf, 0xFF, sizeof buf.LetterOf);
  buf.Letters = 0;
  for (const char ch : c.Text) {
    const auto u = static_cast<unsigned char>(ch);
    if (buf.LetterOf[u] == 0xFF) buf.LetterOf[u] = static_cast<std::uint8_t>(buf.Letters++);
  }
  TStripedLayout layout;
  layout.Lanes = Lanes;
  layout.CellBytes = CellBytes;
  const std::size_t la = c.Read.size(), lb = c.Text.size();
  TStripedJob job{};
  job.A = c.Read.data();
  job.La = std::int32_t(la);
  job.B = c.Text.data();
  job.Lb = std::int32_t(lb);
  job.Tail = c.Text.data() + (lb - std::size_t(c.TailLength));
  job.TailLength = c.TailLength;
  job.Scores = &c.Scores;
  job.Block = c.Block;
  buf.Cols.assign((la - 1) / std::size_t(c.Block) * lb, -1);
  buf.RowsOut.assign(lb / std::size_t(c.Block) * layout.RowBytes(la), 0);
  job.Cols = buf.Cols.data();
  job.RowsOut = buf.RowsOut.data();
  job.Memory = buf.Memory.Get(layout.MemoryBytes(la, buf.Letters));
  job.Letters = buf.Letters;
  job.LetterOf = buf.LetterOf;
  job.CountFrom = c.CountFrom;
  job.Lanes = Lanes;
  return job;
}

struct TStripedRun {
  const char* Name;
  TStripedKernel Run;
  std::size_t Lanes, CellBytes;
};

// The passes of 16 and 32 bits of every instruction set, by rows and by columns.
const TStripedRun kRowKernels[] = {
    {"rows 16 AVX-512", Striped16Avx512, 32, 2}, {"rows 16 AVX2", Striped16Avx2, 16, 2},
    {"rows 16 generic", Striped16Generic, 8, 2}, {"rows 32 AVX-512", Striped32Avx512, 16, 4},
    {"rows 32 AVX2", Striped32Avx2, 8, 4},       {"rows 32 generic", Striped32Generic, 4, 4},
};
const TStripedRun kColumnKernels[] = {
    {"columns 16 AVX-512", Columns16Avx512, 32, 2}, {"columns 16 AVX2", Columns16Avx2, 16, 2},
    {"columns 16 generic", Columns16Generic, 8, 2}, {"columns 32 AVX-512", Columns32Avx512, 16, 4},
    {"columns 32 AVX2", Columns32Avx2, 8, 4},       {"columns 32 generic", Columns32Generic, 4, 4},
};

struct TByteRun {
  const char* Name;
  TByteKernel Columns;
  THotKernel Hot;
  std::size_t Lanes;
};
const TByteRun kByteKernels[] = {
    {"bytes AVX-512", Columns8Avx512, Hot8Avx512, 64},
    {"bytes AVX2", Columns8Avx2, Hot8Avx2, 32},
};

std::string Describe(const TKernelCase& c) {
  return "read " + std::to_string(c.Read.size()) + ", text " + std::to_string(c.Text.size()) +
         " (tail " + std::to_string(c.TailLength) + "), scores " + std::to_string(c.Scores.Match) +
         "/" + std::to_string(c.Scores.NonMatch) + "/" + std::to_string(c.Scores.GapOpen) +
         ", count from " + std::to_string(c.CountFrom) + ", block " + std::to_string(c.Block);
}

std::string RunsText(const std::vector<std::pair<std::int32_t, std::int32_t>>& Runs) {
  std::string s = std::to_string(Runs.size()) + " runs of hot letters:";
  for (std::size_t k = 0; k < Runs.size() && k < 6; ++k)
    s += " " + std::to_string(Runs[k].first) + ".." + std::to_string(Runs[k].second);
  return s + (Runs.size() > 6 ? " ..." : "");
}

::testing::AssertionResult SameCell(const char* name, const TBestCell& got, const TBestCell& want) {
  if (got.Score == want.Score && got.Row == want.Row && got.Col == want.Col)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << name << ": score " << got.Score << " at " << got.Row << "/" << got.Col
         << ", the plain form " << want.Score << " at " << want.Row << "/" << want.Col;
}

// Every kernel of 16 and 32 bits on the job: the plain form's best cell, by rows also its kept
// columns and rows.
::testing::AssertionResult ExactKernelsAsThePlainForm(const TKernelCase& c) {
  const auto h = PlainCells(c);
  const std::int32_t la = std::int32_t(c.Read.size()), lb = std::int32_t(c.Text.size());
  const bool narrow = Fits16Bits(la, lb, c.Scores);
  TJobBuffers buf;
  const TBestCell rowsBest = PlainRowsBest(c, h);
  for (const TStripedRun& k : kRowKernels) {
    if (k.CellBytes == 2 && !narrow) continue;
    TKernelCase whole = c;
    whole.CountFrom = 0;
    whole.TailLength = 0;
    const TStripedJob job = MakeJob(whole, k.Lanes, k.CellBytes, buf);
    if (auto same = SameCell(k.Name, k.Run(job), rowsBest); !same) return same;
    for (std::int32_t e = 0; std::int64_t(e + 1) * c.Block < la; ++e)
      for (std::int32_t t = 0; t < lb; ++t)
        if (buf.Cols[std::size_t(e) * std::size_t(lb) + std::size_t(t)] !=
            h[t][std::size_t(e + 1) * std::size_t(c.Block) - 1])
          return ::testing::AssertionFailure() << k.Name << ": kept column " << e << " row " << t;
    TStripedLayout layout;
    layout.Lanes = k.Lanes;
    layout.CellBytes = k.CellBytes;
    for (std::int32_t b = 0; std::int64_t(b + 1) * c.Block <= lb; ++b)
      for (std::int32_t r = 0; r < la; ++r)
        if (layout.CellOf(buf.RowsOut.data() + std::size_t(b) * layout.RowBytes(std::size_t(la)),
                          std::size_t(la),
                          std::size_t(r)) != h[std::size_t(b + 1) * std::size_t(c.Block) - 1][r])
          return ::testing::AssertionFailure() << k.Name << ": kept row " << b << " letter " << r;
  }
  const TBestCell columnsBest = PlainColumnsBest(c, h, [](std::int32_t) { return true; });
  for (const TStripedRun& k : kColumnKernels) {
    if (k.CellBytes == 2 && !narrow) continue;
    if (auto same = SameCell(k.Name, k.Run(MakeJob(c, k.Lanes, k.CellBytes, buf)), columnsBest);
        !same)
      return same;
  }
  return ::testing::AssertionSuccess();
}

// The byte passes of AVX-512 and AVX2 on the job: the plain byte form's hot letters and best
// cell, which is the exact pass's while nothing is hot; in blocks, the same hot letters.
::testing::AssertionResult ByteKernelsAsThePlainForm(const TKernelCase& c, bool* anyHot = nullptr) {
  const TPlainBytes want = PlainBytePass(c);
  if (anyHot) *anyHot = !want.Hot.empty();
  if (want.Hot.empty()) {
    const TBestCell exact = PlainColumnsBest(c, PlainCells(c), [](std::int32_t) { return true; });
    if (auto same = SameCell("the plain byte form against the exact one", want.Best, exact); !same)
      return same;
  }
  TJobBuffers buf;
  for (const TByteRun& k : kByteKernels) {
    THotRows hot;
    const TBestCell got = k.Columns(MakeJob(c, k.Lanes, 1, buf), hot);
    if (hot.Runs != want.Hot)
      return ::testing::AssertionFailure()
             << k.Name << ": " << RunsText(hot.Runs) << "; the plain form " << RunsText(want.Hot);
    if (want.Hot.empty())
      if (auto same = SameCell(k.Name, got, want.Best); !same) return same;
    THotRows blocks;
    if (k.Hot(MakeJob(c, k.Lanes, 1, buf), blocks) && blocks.Runs != want.Hot)
      return ::testing::AssertionFailure() << k.Name << " in blocks: " << RunsText(blocks.Runs)
                                           << "; the plain form " << RunsText(want.Hot);
  }
  return ::testing::AssertionSuccess();
}

// ---- Jobs -----------------------------------------------------------------------------------

class TCaseMaker {
 public:
  explicit TCaseMaker(unsigned seed) : FRng(seed) {}
  int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(FRng); }
  std::string Random(int n, const std::string& alphabet = "ACGT") {
    std::string s(std::size_t(n), 'A');
    for (char& ch : s) ch = alphabet[std::size_t(Between(0, int(alphabet.size()) - 1))];
    return s;
  }
  // A copy with about one change in Every letters.
  std::string Mutate(std::string s, int every) {
    for (char& ch : s)
      if (Between(1, every) == 1) ch = "ACGTN"[Between(0, 4)];
    return s;
  }
  // A read and a text of the given lengths: unrelated, or the text holding copies of parts of
  // the read (long enough to reach Top where the scores allow), in several alphabets.
  TKernelCase Case(int la, int lb, const REngScor& s) {
    TKernelCase c;
    c.Scores = s;
    const std::string alphabet = Between(0, 5) == 0   ? "AC"
                                 : Between(0, 4) == 0 ? "ACGTNacgtRY"
                                                      : "ACGT";
    c.Read = Random(la, alphabet);
    c.Text = Random(lb, alphabet);
    for (int copies = Between(0, 3); copies > 0; --copies) {
      const int len = Between(1, std::min(la, lb));
      const int from = Between(0, la - len), at = Between(0, lb - len);
      c.Text.replace(std::size_t(at), std::size_t(len),
                     Mutate(c.Read.substr(std::size_t(from), std::size_t(len)), Between(8, 60)));
    }
    c.CountFrom = Between(0, 3) == 0 ? Between(0, lb) : 0;
    c.TailLength = Between(0, 2) == 0 ? Between(0, lb) : 0;
    c.Block = Between(1, std::max(1, std::min(la, lb)));
    return c;
  }

 private:
  std::mt19937 FRng;
};

// Score sets the byte pass takes (FitsBytePass), its limits among them: a bias of 0 and of
// 128, Top just above Match, the dearest gap a byte holds, Match + bias at 255.
const REngScor kByteScores[] = {{10, -9, -20},   {1, -1, -2},   {2, -3, -5}, {7, -7, -7},
                                {5, -4, -1},     {3, 1, -1},    {1, 0, -1},  {1, -128, -1},
                                {127, -1, -255}, {100, -27, -3}};
// And the exact passes: besides, scores no byte holds and gaps or mismatches that pay.
const REngScor kExactScores[] = {
    {10, -9, -20}, {1, -1, -2}, {2, -3, -1}, {5, -4, 0},           {3, 1, -1},
    {0, -1, -1},   {7, -7, -7}, {1, 0, 0},   {1000, -1000, -1000}, {300, -20000, -70000}};

TEST(AlignmentKernelsFromSimde, TheAvx512KernelsRunHere) {
  if (!__builtin_cpu_supports("avx2"))
    GTEST_SKIP() << "no AVX2: the AVX2 kernels beside them cannot run";
  EXPECT_TRUE(AlignmentUsesAvx512());
  for (const REngScor& s : kByteScores)
    EXPECT_TRUE(FitsBytePass(s)) << s.Match << "/" << s.NonMatch << "/" << s.GapOpen;
}

// Thousands of random jobs, each on every pass of 16 and 32 bits.
TEST(AlignmentKernelsFromSimde, ExactPassesOfEveryInstructionSetMatchThePlainForm) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  TCaseMaker maker(51201u);
  const int cases = testing::kSlowBuild ? 600 : 3000;
  for (int i = 0; i < cases; ++i) {
    const int la = maker.Between(1, i % 10 == 0 ? 400 : 120),
              lb = maker.Between(1, i % 7 == 0 ? 300 : 100);
    const TKernelCase c =
        maker.Case(la, lb, kExactScores[std::size_t(i) % std::size(kExactScores)]);
    ASSERT_TRUE(ExactKernelsAsThePlainForm(c)) << "case " << i << ": " << Describe(c);
  }
}

// Thousands of random jobs on the byte passes, by columns and in blocks; most with a hot letter.
TEST(AlignmentKernelsFromSimde, BytePassesOfEveryInstructionSetMatchThePlainForm) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  TCaseMaker maker(6464u);
  const int cases = testing::kSlowBuild ? 600 : 3000;
  int hot = 0;
  for (int i = 0; i < cases; ++i) {
    const REngScor& s = kByteScores[std::size_t(i) % std::size(kByteScores)];
    const int la = maker.Between(1, i % 10 == 0 ? 500 : 150),
              lb = maker.Between(1, i % 9 == 0 ? 600 : 200);
    const TKernelCase c = maker.Case(la, lb, s);
    bool anyHot = false;
    ASSERT_TRUE(ByteKernelsAsThePlainForm(c, &anyHot)) << "case " << i << ": " << Describe(c);
    hot += anyHot ? 1 : 0;
  }
  EXPECT_GE(hot, cases / 5);
  EXPECT_LE(hot, cases - cases / 5);
}

// The borders: reads of every length around the lanes and segments of each instruction set
// (1, and multiples of 4 .. 64 lanes and one either side), texts of one letter and of a block
// of the byte pass in blocks (4,096 letters with AVX-512, 2,048 with AVX2) and one either
// side, a read of as many distinct letters as that pass takes and one more, a read identical
// to the text (hot everywhere), and the limits of the byte range.
TEST(AlignmentKernelsFromSimde, TheBordersOfLanesSegmentsAndBlocksMatchThePlainForm) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  TCaseMaker maker(1024u);
  std::vector<int> reads = {1, 2, 3};
  for (const int v : {4, 8, 16, 32, 64})
    for (const int m : {1, 2, 3})
      for (const int d : {-1, 0, 1}) reads.push_back(v * m + d);
  int n = 0;
  for (const int la : reads)
    for (const int lb : {1, 2, 7, 64, 65, 130}) {
      for (const REngScor& s : {REngScor{1, -1, -2}, REngScor{127, -1, -255}, REngScor{1, -128, -1},
                                REngScor{10, -9, -20}}) {
        TKernelCase c = maker.Case(la, lb, s);
        ASSERT_TRUE(ExactKernelsAsThePlainForm(c)) << Describe(c);
        ASSERT_TRUE(ByteKernelsAsThePlainForm(c)) << Describe(c);
        c.Text = c.Read.substr(0, std::size_t(std::min(la, lb))) +
                 c.Text.substr(std::size_t(std::min(la, lb)));
        ASSERT_TRUE(ByteKernelsAsThePlainForm(c))
            << "the read copied into the text: " << Describe(c);
        ++n;
      }
    }
  EXPECT_GT(n, 400);
  for (const int lb : {2047, 2048, 2049, 4095, 4096, 4097, 8193})
    for (const int la : {1, 5, 40}) {
      TKernelCase c =
          maker.Case(la, lb, kByteScores[std::size_t(lb + la) % std::size(kByteScores)]);
      // Copies of the read across the blocks' borders, and one at the end of the text.
      for (const int at : {2048, 4096, lb - la})
        if (at - la / 2 >= 0 && at - la / 2 + la <= lb)
          c.Text.replace(std::size_t(at - la / 2), std::size_t(la), c.Read);
      ASSERT_TRUE(ByteKernelsAsThePlainForm(c)) << Describe(c);
    }
  // Distinct letters: the blocks take a read of 24, the pass by columns one of 25.
  std::string letters;
  for (int k = 0; k < 25; ++k) letters += char('A' + k);
  for (const int distinct : {24, 25}) {
    TKernelCase c = maker.Case(200, 3000, {10, -9, -20});
    for (std::size_t k = 0; k < c.Read.size(); ++k) c.Read[k] = letters[k % std::size_t(distinct)];
    c.Text.replace(1000, 200, c.Read);
    ASSERT_TRUE(ByteKernelsAsThePlainForm(c)) << distinct << " distinct letters";
  }
}

}  // namespace
}  // namespace vexil
