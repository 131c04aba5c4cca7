#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Alignments.h"
#include "GrowingText.h"
#include "VexilPlatform.h"
#include "VexilTestUtil.h"
#include "WorkerPool.h"

namespace vexil {
namespace {

// ---- The plain form: full score and traceback matrices, cell by cell ----------------------
// Kept here as the reference the fast alignment must match on every input. Scores are 64-bit
// so that it stays right for any score record.

struct PlainResult {
  std::string A, B;
  std::int32_t StartA = 0, EndA = 0, StartB = 0, EndB = 0;
};

template <typename Score>
PlainResult PlainLocalAlignmentIn(const std::string& seqA, const std::string& seqB,
                                  const REngScor& s) {
  PlainResult res;
  if (seqA.empty() || seqB.empty()) {
    res.StartA = std::int32_t(seqA.size()) + 1;
    res.EndA = std::int32_t(seqA.size());
    res.StartB = std::int32_t(seqB.size()) + 1;
    res.EndB = std::int32_t(seqB.size());
    return res;
  }
  const std::string a = "-" + seqA, b = "-" + seqB;
  const int m = int(a.size()), n = int(b.size());
  const std::size_t w = std::size_t(m) + 1;
  std::vector<Score> score((std::size_t(n) + 1) * w, 0);
  std::vector<char> ptr(score.size(), 0);
  auto at = [&](int r, int c) { return std::size_t(r) * w + std::size_t(c); };
  for (int c = 1; c <= m; ++c) ptr[at(0, c)] = a[c - 1];
  for (int r = 1; r <= n; ++r) ptr[at(r, 0)] = b[r - 1];
  Score best = 0;
  int endA = 0, endB = 0;
  for (int r = 2; r <= n; ++r) {
    for (int c = 2; c <= m; ++c) {
      const char la = a[c - 1], lb = b[r - 1];
      const Score diag = score[at(r - 1, c - 1)] + Score(la == lb ? s.Match : s.NonMatch);
      const Score up = score[at(r - 1, c)] + Score(s.GapOpen);
      const Score left = score[at(r, c - 1)] + Score(s.GapOpen);
      char ch;
      Score v;
      if (diag >= up) {
        if (diag >= left) {
          ch = '\\';
          v = diag;
        } else {
          ch = '-';
          v = left;
        }
      } else {
        if (up >= left) {
          ch = '|';
          v = up;
        } else {
          ch = '-';
          v = left;
        }
      }
      ptr[at(r, c)] = ch;
      score[at(r, c)] = v > 0 ? v : 0;
      if (score[at(r, c)] >= best) {
        best = score[at(r, c)];
        endA = c - 1;
        endB = r - 1;
      }
    }
  }
  int r = endB + 1, c = endA + 1;
  std::string outA, outB;
  while (r > 1 && c > 1 && score[at(r, c)] != 0) {
    switch (ptr[at(r, c)]) {
      case '\\':
        outA += a[c - 1];
        outB += b[r - 1];
        --r;
        --c;
        break;
      case '-':
        outA += a[c - 1];
        outB += '-';
        --c;
        break;
      case '|':
        outA += '-';
        outB += b[r - 1];
        --r;
        break;
    }
  }
  res.A.assign(outA.rbegin(), outA.rend());
  res.B.assign(outB.rbegin(), outB.rend());
  res.StartA = c;
  res.StartB = r;
  res.EndA = endA;
  res.EndB = endB;
  return res;
}

// In 32 bits where no sum can leave that range, which is much faster.
PlainResult PlainLocalAlignment(const std::string& seqA, const std::string& seqB,
                                const REngScor& s) {
  const long long step =
      std::max({1LL, std::llabs(s.Match), std::llabs(s.NonMatch), std::llabs(s.GapOpen)});
  if ((static_cast<long long>(seqA.size() + seqB.size()) + 2) * step < (1LL << 30))
    return PlainLocalAlignmentIn<std::int32_t>(seqA, seqB, s);
  return PlainLocalAlignmentIn<long long>(seqA, seqB, s);
}

char PlainConsensus(char a, char b) {
  const std::string valid = "-ACEGNTXacgnt", bases = "ACEGNTacgnt";
  if (valid.find(a) == std::string::npos || valid.find(b) == std::string::npos) return '!';
  if (std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b)))
    return a;
  if (bases.find(a) != std::string::npos && bases.find(b) != std::string::npos) return 'E';
  return 'X';
}

bool PlainOverlap(const std::string& seqA, const std::string& seqB, const REngScor& s,
                  float& identity, const REngAsm& p) {
  const PlainResult al = PlainLocalAlignment(seqA, seqB, s);
  std::string lA, lB, rA, rB;
  if (al.StartA > 1 && al.StartB > 1) {
    const int k = std::min(al.StartA, al.StartB) - 1;
    lA = seqA.substr(al.StartA - 1 - k, k);
    lB = seqB.substr(al.StartB - 1 - k, k);
  }
  const int ra = int(seqA.size()) - al.EndA, rb = int(seqB.size()) - al.EndB;
  if (ra > 0 && rb > 0) {
    const int k = std::min(ra, rb);
    rA = seqA.substr(al.EndA, k);
    rB = seqB.substr(al.EndB, k);
  }
  const std::string ga = lA + al.A + rA, gb = lB + al.B + rB;
  identity = 0;
  if (ga.empty()) return false;
  long long mm = 0;
  for (size_t i = 0; i < ga.size(); ++i) {
    const char c = PlainConsensus(ga[i], gb[i]);
    if (c == 'E' || c == 'X') ++mm;
  }
  const long long len = (long long)ga.size();
  identity = float((long double)((len - mm) * 100) / (long double)len);
  return identity >= p.IdentProc && len >= p.MinOverlap;
}

// LocalAlignment gives every output of the plain form.
::testing::AssertionResult AsThePlainForm(const std::string& a, const std::string& b,
                                          const REngScor& s) {
  const PlainResult want = PlainLocalAlignment(a, b, s);
  std::string ga = a, gb = b;
  std::int32_t sa = -7, ea = -7, sb = -7, eb = -7;
  LocalAlignment(ga, gb, sa, s, eb, ea, sb);
  if (ga == want.A && gb == want.B && sa == want.StartA && ea == want.EndA && sb == want.StartB &&
      eb == want.EndB)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "A " << sa << ".." << ea << " (plain " << want.StartA << ".." << want.EndA << "), B "
         << sb << ".." << eb << " (plain " << want.StartB << ".." << want.EndB << "), aligned A "
         << (ga == want.A ? "same" : "differs") << ", aligned B "
         << (gb == want.B ? "same" : "differs");
}

// ---- Seeded random pairs --------------------------------------------------------------------

class PairMaker {
 public:
  explicit PairMaker(unsigned seed) : FRng(seed) {}

  std::string Random(int len, const std::string& alphabet = "ACGT") {
    std::string s(len, 'A');
    for (char& c : s) c = alphabet[Pick(int(alphabet.size()))];
    return s;
  }
  // A copy with substitutions, insertions, deletions and N at the given per-letter rates.
  std::string Mutate(const std::string& src, double sub, double indel, double nRate) {
    std::string out;
    for (char c : src) {
      const double u = Unit();
      if (u < indel / 2) continue;            // deletion
      if (u < indel) out += "ACGT"[Pick(4)];  // insertion before the letter
      const double v = Unit();
      if (v < nRate)
        out += 'N';
      else if (v < nRate + sub)
        out += "ACGT"[Pick(4)];
      else
        out += c;
    }
    return out;
  }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(FRng); }
  int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(FRng); }
  double Unit() { return std::uniform_real_distribution<double>(0, 1)(FRng); }

  // One of several kinds of pair, so that ties, gaps, N and unequal lengths all occur.
  std::pair<std::string, std::string> Pair() {
    switch (Pick(7)) {
      case 0: {  // similar, same region
        const std::string base = Random(Between(1, 300));
        return {Mutate(base, 0.03, 0.02, 0.01), Mutate(base, 0.03, 0.02, 0.01)};
      }
      case 1: {  // overlapping ends, unequal lengths
        const std::string genome = Random(Between(50, 500));
        const int la = Between(10, int(genome.size()));
        const int start = Between(0, int(genome.size()) - 10);
        return {Mutate(genome.substr(0, la), 0.02, 0.01, 0.0),
                Mutate(genome.substr(start), 0.02, 0.01, 0.02)};
      }
      case 2:  // dissimilar
        return {Random(Between(1, 200)), Random(Between(1, 200))};
      case 3:  // tiny alphabet: many equal scores and ties
        return {Random(Between(1, 60), "AC"), Random(Between(1, 60), "AC")};
      case 4: {  // many N and IUPAC letters, some lower case
        const std::string base = Random(Between(1, 150), "ACGTNNRYacgtn-X");
        return {Mutate(base, 0.1, 0.05, 0.1), Random(Between(1, 150), "ACGTNacgt")};
      }
      case 5: {  // lengths around the vector width
        return {Random(Between(1, 20)), Random(Between(1, 20))};
      }
      default: {  // long gaps
        const std::string base = Random(Between(40, 300));
        std::string b = base;
        const int cut = Between(0, int(b.size()) - 1);
        b.erase(cut, std::min<int>(Between(1, 30), int(b.size()) - cut));
        b.insert(Between(0, int(b.size())), Random(Between(1, 25)));
        return {base, b};
      }
    }
  }

 private:
  std::mt19937 FRng;
};

const REngScor kScoreSets[] = {
    {10, -9, -20}, {1, -1, -2}, {2, -3, -1}, {5, -4, 0}, {3, 1, -1},
    {0, -1, -1},   {4, -2, 3},  {7, -7, -7}, {1, 0, 0},
};

TEST(LocalAlignmentEquivalence, ThousandsOfSeededPairsMatchThePlainForm) {
  PairMaker maker(20240611u);
  int checked = 0;
  for (int i = 0; i < 6000; ++i) {
    const auto [a, b] = maker.Pair();
    const REngScor& s = kScoreSets[i % std::size(kScoreSets)];
    ASSERT_TRUE(AsThePlainForm(a, b, s)) << "pair " << i << ": " << a << " / " << b;

    const REngAsm p{20, 80 - (i % 3) * 10, i % 40};
    float fastId = -1, plainId = -1;
    const bool fast = SequencesOverlapEx(a, b, s, fastId, p);
    const bool plain = PlainOverlap(a, b, s, plainId, p);
    ASSERT_EQ(fast, plain) << "pair " << i;
    ASSERT_EQ(fastId, plainId) << "pair " << i;
    ++checked;
  }
  EXPECT_EQ(checked, 6000);
}

TEST(LocalAlignmentEquivalence, ScoresTooLargeFor32BitsStayExact) {
  // Sums of these scores leave the int32 range; the alignment must still match the plain form.
  PairMaker maker(77u);
  const REngScor huge[] = {{1000000000, -900000000, -2000000000},
                           {2000000000, 2000000000, -2000000000},
                           {300000000, -1, -1}};
  for (int i = 0; i < 300; ++i) {
    const auto [a, b] = maker.Pair();
    ASSERT_TRUE(AsThePlainForm(a, b, huge[i % 3])) << i;
  }
}

// A long consensus against one read, as the assembly's growth step aligns them: the read from
// inside, from either end or from elsewhere, with scores whose paths stay short and scores
// (no or positive gap cost) whose paths run across many column blocks.
TEST(LocalAlignmentEquivalence, LongConsensusAgainstAReadMatchesThePlainForm) {
  PairMaker maker(31337u);
  const REngScor sets[] = {{10, -9, -20}, {1, 0, 0}, {4, -2, 3}, {2, -3, -1}, {0, -1, -1}};
  for (int i = 0; i < 15; ++i) {
    const std::string genome = maker.Random(maker.Between(3000, 7000));
    const int lb = maker.Between(150, 1000);
    std::string read;
    switch (i % 3) {
      case 0:
        read = maker.Mutate(genome.substr(maker.Between(0, int(genome.size()) - lb), lb), 0.03,
                            0.02, 0.01);
        break;
      case 1:
        read = maker.Mutate(genome.substr(genome.size() - lb / 2), 0.02, 0.02, 0.0) +
               maker.Random(lb / 2);
        break;
      default: read = maker.Random(lb); break;
    }
    ASSERT_TRUE(AsThePlainForm(genome, read, sets[i % std::size(sets)])) << i;
  }
}

// Reads in a consensus long enough for the filter on bands of diagonals: inside it with few
// or more errors, in two exact copies (equal maxima: the later cell in row order ends the
// alignment), across marks and N, hanging over an end (the whole matrix decides then) and
// unrelated ones. Every kind of kernel takes part.
void ExpectReadsInAConsensusAsThePlainForm(std::uint32_t seed, int cases, int& banded, int& whole) {
  PairMaker maker(seed);
  const REngScor s{10, -9, -20};
  for (int i = 0; i < cases; ++i) {
    std::string genome = maker.Random(maker.Between(4700, 5200));
    const int lb = maker.Between(900, 1000);
    const int at = maker.Between(0, int(genome.size()) - lb);
    std::string read;
    switch (i % 6) {
      case 0: read = maker.Mutate(genome.substr(at, lb), 0.01, 0.005, 0.005); break;
      case 1: read = maker.Mutate(genome.substr(at, lb), 0.03, 0.01, 0.0); break;
      case 2: {  // two exact copies
        read = genome.substr(at, lb);
        genome.insert(std::size_t(maker.Between(0, int(genome.size()))), read);
        break;
      }
      case 3: {  // marks of a consensus
        read = genome.substr(at, lb);
        for (int m = 0; m < 60; ++m)
          genome[std::size_t(maker.Pick(int(genome.size())))] = "EXN"[maker.Pick(3)];
        break;
      }
      case 4:
        read = maker.Mutate(genome.substr(genome.size() - lb / 2), 0.01, 0.005, 0.0) +
               maker.Random(lb / 2);
        break;
      default: read = maker.Random(lb); break;
    }
    ASSERT_TRUE(AsThePlainForm(genome, read, s)) << i;
    const RLocalAlignmentStats stats = LastLocalAlignmentStats();
    EXPECT_FALSE(stats.BandLeft) << i;
    if (stats.Banded)
      ++banded;
    else
      ++whole;
  }
}

TEST(LocalAlignmentEquivalence, ReadsInALongConsensusOnBandsMatchThePlainForm) {
  int banded = 0, whole = 0;
  for (const TAlignKernels k :
       {TAlignKernels::akBest, TAlignKernels::akAvx2, TAlignKernels::akGeneric}) {
    SetAlignmentKernels(k);
    // Half the cases where the plain form runs unoptimised.
    ExpectReadsInAConsensusAsThePlainForm(4242u + static_cast<std::uint32_t>(k),
                                          testing::kSlowBuild ? 6 : 12, banded, whole);
  }
  SetAlignmentKernels(TAlignKernels::akBest);
  EXPECT_GE(banded, testing::kSlowBuild ? 8 : 16);
  EXPECT_GE(whole, testing::kSlowBuild ? 5 : 10);
}

// Two fixtures at the limits of the filter's bounds. A read whose gaps all go one way drifts
// across exactly as many diagonals as the bound allows; a read with a mismatch in every piece
// of 64 letters, beside a stretch of the consensus that holds one such piece exactly, must
// not be decided on that stretch's band.
// The plain form against LocalAlignment of a as a growing text too (with the tests of long
// texts below).
::testing::AssertionResult TextAsThePlainForm(const std::string& a, const std::string& b,
                                              const REngScor& s, bool* byColumns = nullptr);

TEST(LocalAlignmentEquivalence, ReadsAtTheLimitsOfTheBandBounds) {
  // Without the byte pass by columns, which would take over bands of more than a sixteenth
  // of these matrices.
  SetAlignmentBytePass(false);
  PairMaker maker(99u);
  const REngScor s{10, -9, -20};
  auto expectPlain = [&](const std::string& genome, const std::string& read, const char* what) {
    EXPECT_TRUE(AsThePlainForm(genome, read, s)) << what;
    EXPECT_FALSE(LastLocalAlignmentStats().BandLeft) << what;
  };
  const std::string genome = maker.Random(6000);
  // Gaps a few letters apart: the diagonals between them hold no piece of their own.
  std::string drifting = genome.substr(2000, 904);
  for (const int at : {460, 456, 452, 448}) drifting.erase(std::size_t(at), 1);
  expectPlain(genome, drifting, "four deletions");
  EXPECT_TRUE(LastLocalAlignmentStats().Banded);
  std::string inserted = genome.substr(3000, 896);
  for (const int at : {448, 452, 456, 460})
    inserted.insert(std::size_t(at), 1, inserted[std::size_t(at)] == 'A' ? 'C' : 'A');
  expectPlain(genome, inserted, "four insertions");
  EXPECT_TRUE(LastLocalAlignmentStats().Banded);

  // One gap of 35 letters: wider than the first pass's bands, so the bound's own bands decide.
  const std::string gapped = genome.substr(2500, 450) + genome.substr(2985, 450);
  expectPlain(genome, gapped, "a gap of 35 letters");
  EXPECT_TRUE(LastLocalAlignmentStats().Banded);

  std::string read = genome.substr(1000, 896);
  for (int p = 0; p < 14; ++p) {
    const std::size_t at = std::size_t(p * 64 + 40);
    read[at] = read[at] == 'A' ? 'C' : 'A';
  }
  std::string decoy = genome;
  decoy.replace(4500, 100, read.substr(0, 100));  // the read's first 100 letters again, exactly
  expectPlain(decoy, read, "an error in every long piece");
  EXPECT_TRUE(LastLocalAlignmentStats().Banded);

  // The count of errors an alignment of score T can hold: (M n - T) / min(M + X, G), each
  // mismatch costing its own X and the Match it takes the place of. A read copied whole with a
  // mismatch in every piece of 16 (55 of them, score 7755) holds no exact piece; a decoy of
  // its first 775 letters (7750) is what the bands around the pieces find. At the bound's
  // limit pieces of 16 must not decide; a bound that allowed a few errors fewer would let
  // them, and the alignment would end at the decoy.
  const std::string whole = maker.Random(880);
  std::string spoilt = whole;
  for (std::size_t at = 8; at < spoilt.size(); at += 16) spoilt[at] = spoilt[at] == 'A' ? 'C' : 'A';
  std::string text = maker.Random(8000);
  text.replace(1000, spoilt.size(), spoilt);
  text.replace(4960, 40, std::string(40, 'N'));
  text.replace(5000, 775, whole.substr(0, 775));
  text.replace(5775, 40, std::string(40, 'N'));
  const PlainResult want = PlainLocalAlignment(text, whole, s);
  ASSERT_EQ(want.StartA, 1001);
  ASSERT_EQ(want.EndB, 880);
  expectPlain(text, whole, "every piece spoilt beside a weaker exact decoy");
  EXPECT_TRUE(TextAsThePlainForm(text, whole, s)) << "every piece spoilt, as a growing text";
  SetAlignmentBytePass(true);
}

// The pairs of every size and score set, on the AVX2 and on the generic kernels.
TEST(LocalAlignmentEquivalence, EveryKernelMatchesThePlainForm) {
  for (const TAlignKernels k : {TAlignKernels::akAvx2, TAlignKernels::akGeneric}) {
    SetAlignmentKernels(k);
    PairMaker maker(777u);
    for (int i = 0; i < 1500; ++i) {
      const auto [a, b] = maker.Pair();
      ASSERT_TRUE(AsThePlainForm(a, b, kScoreSets[i % std::size(kScoreSets)])) << "pair " << i;
    }
  }
  SetAlignmentKernels(TAlignKernels::akBest);
}

// ---- A long text against a short read: the whole matrix by columns ------------------------

// LocalAlignment on a growing text (with its gap placed inside by a few splices that leave the
// letters as they are) gives every output of the plain form, and so does LocalAlignment on
// the text as a string.
::testing::AssertionResult TextAsThePlainForm(const std::string& a, const std::string& b,
                                              const REngScor& s, bool* byColumns) {
  ::testing::AssertionResult plain = AsThePlainForm(a, b, s);
  if (!plain) return plain << " (as a string)";
  if (byColumns) *byColumns = LastLocalAlignmentByColumns();
  const PlainResult want = PlainLocalAlignment(a, b, s);
  TGrowingText text(a);
  const std::size_t at = a.size() / 3;
  text.Replace(at, at + 5, a.substr(at, 5));
  text.Replace(a.size() / 2, a.size() / 2, "");
  std::string ga, gb = b;
  std::int32_t sa = -7, ea = -7, sb = -7, eb = -7;
  LocalAlignment(text, ga, gb, sa, s, eb, ea, sb);
  if (text.Text() != a) return ::testing::AssertionFailure() << "the text changed";
  if (!(ga == want.A && gb == want.B && sa == want.StartA && ea == want.EndA && sb == want.StartB &&
        eb == want.EndB))
    return ::testing::AssertionFailure()
           << "text: A " << sa << ".." << ea << " (plain " << want.StartA << ".." << want.EndA
           << "), B " << sb << ".." << eb << " (plain " << want.StartB << ".." << want.EndB << ")";
  // In parts on the threads of a pool (each part starting a stretch early, see
  // align/ColumnsLocal.cpp).
  static TWorkerPool pool(3);
  ga.clear();
  gb = b;
  LocalAlignment(text, ga, gb, sa, s, eb, ea, sb, &pool);
  if (!(ga == want.A && gb == want.B && sa == want.StartA && ea == want.EndA && sb == want.StartB &&
        eb == want.EndB))
    return ::testing::AssertionFailure()
           << "text in parts: A " << sa << ".." << ea << " (plain " << want.StartA << ".."
           << want.EndA << "), B " << sb << ".." << eb;
  // In pieces cut at random letters (some a letter long, some cut inside a block of the hot
  // pass), on one thread and on the pool.
  static std::uint32_t seed = 0;
  for (TWorkerPool* p : {static_cast<TWorkerPool*>(nullptr), &pool}) {
    SetAlignmentPassCuts(++seed);
    ga.clear();
    gb = b;
    LocalAlignment(text, ga, gb, sa, s, eb, ea, sb, p);
    SetAlignmentPassCuts(0);
    if (!(ga == want.A && gb == want.B && sa == want.StartA && ea == want.EndA &&
          sb == want.StartB && eb == want.EndB))
      return ::testing::AssertionFailure()
             << "text in pieces cut by seed " << seed << ": A " << sa << ".." << ea << " (plain "
             << want.StartA << ".." << want.EndA << "), B " << sb << ".." << eb;
  }
  return ::testing::AssertionSuccess();
}

// Reads against texts at least four times their length and large enough to leave the small
// path: hanging over either end (the case no band can decide), inside with errors, in two
// exact copies (equal maxima on one row: the later letter of the text wins), two halves
// copied in the opposite order (equal maxima on different rows: the later row wins although
// its cell lies further left), tandem repeats, unrelated reads, and a read whose every piece
// holds an error beside a decoy with exact pieces. A table of score sets, every kernel.
TEST(LocalAlignmentEquivalence, ReadsAgainstALongTextByColumnsMatchThePlainForm) {
  const REngScor sets[] = {{10, -9, -20}, {1, -1, -2}, {2, -3, -1},
                           {5, -4, -1},   {3, 1, -1},  {7, -7, -7}};
  int byColumns = 0, cases = 0;
  for (const TAlignKernels k :
       {TAlignKernels::akBest, TAlignKernels::akAvx2, TAlignKernels::akGeneric}) {
    SetAlignmentKernels(k);
    PairMaker maker(515u + static_cast<unsigned>(k));
    const int rounds = testing::kSlowBuild ? 8 : 24;
    for (int i = 0; i < rounds; ++i) {
      const int lb = maker.Between(260, 420);
      const int la = maker.Between(16000, 19000);
      std::string text = maker.Random(la);
      std::string read;
      switch (i % 8) {
        case 0:
          read = maker.Mutate(text.substr(std::size_t(la - lb / 3)), 0.02, 0.01, 0.0) +
                 maker.Random(lb - lb / 3);
          break;
        case 1:
          read = maker.Random(lb - lb / 4) +
                 maker.Mutate(text.substr(0, std::size_t(lb / 4)), 0.02, 0.01, 0.0);
          break;
        case 2:
          read = maker.Mutate(text.substr(std::size_t(maker.Between(0, la - lb)), std::size_t(lb)),
                              0.08, 0.04, 0.01);
          break;
        case 3: {
          read = text.substr(5000, std::size_t(lb));
          text.replace(12000, std::size_t(lb), read);
          break;
        }
        case 4: {
          read = text.substr(3000, std::size_t(lb));
          text.replace(9000, std::size_t(lb / 2), read.substr(std::size_t(lb - lb / 2)));
          text.replace(14000, std::size_t(lb / 2), read.substr(0, std::size_t(lb / 2)));
          text.replace(3000, std::size_t(lb), maker.Random(lb));
          break;
        }
        case 5: {
          const std::string unit = maker.Random(maker.Between(2, 9));
          std::string tandem;
          while (tandem.size() < std::size_t(la)) tandem += unit;
          text = maker.Mutate(tandem.substr(0, std::size_t(la)), 0.01, 0.0, 0.0);
          read = maker.Mutate(tandem.substr(0, std::size_t(lb)), 0.05, 0.02, 0.0);
          break;
        }
        case 6: read = maker.Random(lb, i % 2 ? "ACGT" : "AC"); break;
        default: {
          read = text.substr(7000, std::size_t(lb));
          for (std::size_t p = 3; p < read.size(); p += 6) read[p] = read[p] == 'A' ? 'C' : 'A';
          text.replace(15000, 64, text.substr(7000, 64));  // exact pieces, a weaker alignment
          break;
        }
      }
      bool columns = false;
      ASSERT_TRUE(TextAsThePlainForm(text, read, sets[i % std::size(sets)], &columns))
          << "case " << i << " kernels " << int(k);
      byColumns += columns ? 1 : 0;
      ++cases;
    }
  }
  SetAlignmentKernels(TAlignKernels::akBest);
  EXPECT_GE(byColumns, cases / 2);
}

// The stretch the columns' walk back is aligned on holds every letter of the text a path of
// positive cells can read: here a read in two halves with a gap of many letters between them
// in the text, which the best alignment crosses. A stretch of only as many letters as the
// read has (the bound without its gap term) would cut the path.
TEST(LocalAlignmentEquivalence, TheColumnsStretchHoldsAPathAcrossALongGap) {
  PairMaker maker(4711u);
  for (const REngScor& s : {REngScor{1, -1, -1}, REngScor{2, -3, -1}, REngScor{10, -9, -20}}) {
    for (const int gap : {10, 120, 199}) {
      std::string text = maker.Random(18000);
      const std::string half1 = text.substr(9000, 200),
                        half2 = text.substr(9200 + std::size_t(gap), 200);
      const std::string read = half1 + half2;
      bool columns = false;
      ASSERT_TRUE(TextAsThePlainForm(text, read, s, &columns)) << s.Match << " gap " << gap;
    }
  }
}

// Reads whose alignment crosses the border between two parts of the pass by columns (three
// parts of 6,000 letters): each part fills a stretch in front of its first letter, so a path
// that starts in the part before still gets its value.
TEST(LocalAlignmentEquivalence, AlignmentsAcrossThePartsOfThePassMatchThePlainForm) {
  PairMaker maker(6006u);
  const std::string text = maker.Random(18000);
  for (const REngScor& s : {REngScor{10, -9, -20}, REngScor{1, -1, -2}})
    for (const int x : {1, 110, 219}) {
      // Half of it unrelated, so that no band can decide it.
      const std::string read =
          maker.Mutate(text.substr(std::size_t(6000 - x), 220), 0.02, 0.01, 0.0) +
          maker.Random(200);
      bool columns = false;
      ASSERT_TRUE(TextAsThePlainForm(text, read, s, &columns)) << s.Match << " crossing by " << x;
      EXPECT_TRUE(columns) << s.Match << " crossing by " << x;
    }
}

// A text long enough for several parts per thread of the pool: reads that cross the borders of
// the parts, hang over the text's end (the growth of a precontig) or lie inside it give in
// parts what one thread gives.
TEST(LocalAlignmentEquivalence, ManyPartsOfThePassOnAPoolGiveWhatOneThreadGives) {
  PairMaker maker(9090u);
  const int la = testing::kSlowBuild ? 90000 : 160000;
  TGrowingText text(maker.Random(la));
  const std::string plain = text.Text();
  static TWorkerPool pool(3);
  int byColumns = 0;
  for (const REngScor& s : {REngScor{1, -1, -2}, REngScor{10, -9, -20}}) {
    std::vector<std::string> reads;
    for (int p = 1; p < 7; ++p) {  // across the borders of parts of about la / 7 letters
      const int at = la * p / 7 - 150;
      reads.push_back(maker.Mutate(plain.substr(std::size_t(at), 300), 0.02, 0.01, 0.0) +
                      maker.Random(150));
    }
    reads.push_back(maker.Mutate(plain.substr(std::size_t(la - 250)), 0.01, 0.0, 0.0) +
                    maker.Random(200));
    reads.push_back(maker.Random(200) + maker.Mutate(plain.substr(0, 250), 0.01, 0.0, 0.0));
    reads.push_back(maker.Random(420));
    for (std::size_t r = 0; r < reads.size(); ++r) {
      std::string a1, b1 = reads[r], a2, b2 = reads[r];
      std::int32_t sa1 = 0, ea1 = 0, sb1 = 0, eb1 = 0, sa2 = 0, ea2 = 0, sb2 = 0, eb2 = 0;
      LocalAlignment(text, a1, b1, sa1, s, eb1, ea1, sb1);
      const bool columns = LastLocalAlignmentByColumns();
      byColumns += columns ? 1 : 0;
      LocalAlignment(text, a2, b2, sa2, s, eb2, ea2, sb2, &pool);
      EXPECT_EQ(LastLocalAlignmentByColumns(), columns) << "read " << r;
      ASSERT_EQ(a2, a1) << "read " << r;
      ASSERT_EQ(b2, b1) << "read " << r;
      EXPECT_EQ(std::vector<std::int32_t>({sa2, ea2, sb2, eb2}),
                std::vector<std::int32_t>({sa1, ea1, sb1, eb1}))
          << "read " << r;
    }
  }
  EXPECT_GE(byColumns, 12);
}

// The whole matrix of a read against a long text is first filled in saturating bytes, and only
// the runs of text letters where a cell holds Top (255 - bias) again in 16 bits. A planted
// copy whose score lies just below, at and above Top decides each side of that limit: below
// it the byte pass alone decides, at and above it the runs are filled again; a read that
// hangs over either end of the text, two copies of equal score (the later one wins), tandem
// repeats and a best alignment far from any exact word are all in the table, with and without
// the byte pass, on one thread and in parts.
TEST(LocalAlignmentEquivalence, TheBytePassOfTheColumnsMatchesThePlainForm) {
  const REngScor sets[] = {{10, -9, -20}, {1, -1, -2}, {5, -4, -1},
                           {3, 1, -1},    {7, -7, -7}, {2, -3, -5}};
  PairMaker maker(2020u);
  int alone = 0, again = 0, cases = 0;
  for (const REngScor& s : sets) {
    const int bias = std::max(0, -std::min(s.Match, s.NonMatch));
    const int top = 255 - bias;
    const int rounds = testing::kSlowBuild ? 5 : 10;
    std::int64_t background = -1;  // letters left hot by an unrelated read
    for (int i = 0; i < rounds; ++i) {
      const int la = maker.Between(18000, 20000);
      const int lb = maker.Between(280, 340);
      std::string text = maker.Random(la);
      std::string read;
      // A planted run of n exact letters between walls of N, which no extension crosses.
      auto plant = [&](int n, int at, int inRead) {
        const std::string copy = text.substr(std::size_t(at), std::size_t(n));
        read.replace(std::size_t(inRead), std::size_t(n), copy);
        for (int w = 1; w <= 40; ++w) {
          if (inRead - w >= 0) read[std::size_t(inRead - w)] = 'N';
          if (inRead + n - 1 + w < int(read.size())) read[std::size_t(inRead + n - 1 + w)] = 'N';
        }
      };
      const int n0 = top / s.Match;  // n0 * Match <= Top < (n0 + 1) * Match
      int planted = 0;
      switch (i) {
        case 0: read = maker.Random(lb); break;  // unrelated: the bytes decide alone
        case 1:
          read = maker.Random(lb);
          plant(planted = n0 - 1, la / 3 - 5, 100);
          break;
        case 2:
          read = maker.Random(lb);
          plant(planted = n0, la / 2 - 20, 120);
          break;
        case 3:
          read = maker.Random(lb);
          plant(planted = n0 + 1, la / 3 + 3, 90);
          break;
        case 4:
          read = maker.Random(lb);
          plant(planted = n0 + 3, 2 * la / 3 - 1, 150);
          break;
        case 5: {  // two copies of equal score far apart: the later cell in row order wins
          read = maker.Random(lb);
          const std::string copy = text.substr(2000, std::size_t(n0 + 2));
          text.replace(9000, copy.size(), copy);
          plant(n0 + 2, 2000, 110);
          break;
        }
        case 6:  // hanging over the text's end, and over its start
          read = maker.Mutate(text.substr(std::size_t(la - lb / 3)), 0.03, 0.01, 0.0) +
                 maker.Random(lb - lb / 3);
          break;
        case 7:
          read = maker.Random(lb - lb / 4) +
                 maker.Mutate(text.substr(0, std::size_t(lb / 4)), 0.03, 0.01, 0.0);
          break;
        case 8: {  // tandem repeats in both
          const std::string unit = maker.Random(maker.Between(2, 7));
          std::string tandem;
          while (tandem.size() < std::size_t(la)) tandem += unit;
          text.replace(4000, 3000, tandem.substr(0, 3000));
          read = maker.Mutate(tandem.substr(0, std::size_t(lb)), 0.06, 0.02, 0.0);
          break;
        }
        default: {  // every sixth letter changed: no exact word of 16, an alignment all the same
          read = text.substr(7000, std::size_t(lb));
          for (std::size_t p = 3; p < read.size(); p += 6) read[p] = read[p] == 'A' ? 'C' : 'A';
          break;
        }
      }
      for (const bool bytes : {true, false}) {
        SetAlignmentBytePass(bytes);
        ASSERT_TRUE(TextAsThePlainForm(text, read, s))
            << s.Match << "/" << s.NonMatch << "/" << s.GapOpen << " case " << i
            << (bytes ? " in bytes" : " exact");
      }
      SetAlignmentBytePass(true);
      // What the last (pooled) alignment with the byte pass did.
      std::string ga, gb = read;
      std::int32_t sa = 0, ea = 0, sb = 0, eb = 0;
      TGrowingText grown(text);
      LocalAlignment(grown, ga, gb, sa, s, eb, ea, sb);
      const RLocalAlignmentStats st = LastLocalAlignmentStats();
      if (LastLocalAlignmentByColumns() && st.BytePass) {
        ++cases;
        (st.ByteStretchLetters == 0 ? alone : again) += 1;
        // The limit: where unrelated letters stay below Top, a planted run scoring below it
        // leaves nothing hot; one scoring Top or more always does.
        if (i == 0) background = st.ByteStretchLetters;
        if (planted > 0 && planted * s.Match >= top) {
          EXPECT_GT(st.ByteStretchLetters, 0) << "case " << i << " at or above Top";
        } else if (planted > 0 && background == 0) {
          EXPECT_EQ(st.ByteStretchLetters, 0) << "case " << i << " below Top";
        }
      }
    }
  }
  if (AlignmentUsesAvx2()) {
    EXPECT_GE(alone, 3) << again << " of " << cases;
    EXPECT_GE(again, 10) << alone << " of " << cases;
    EXPECT_GE(cases, 15) << alone << " alone, " << again << " again";
  }
}

// The byte pass over the read's last letters only, once the first bands found a score T that
// some cell reaches: it leaves out the a letters in front for which T - a * Match >= Top. The
// limit: the read's first k letters copied exactly into the text (the best alignment, which
// the first bands find whole, so T is its score) keep ceil(Top / Match) letters in the
// window, just enough to make its last cell hot; a copy of the read's last m < k letters
// elsewhere, wholly in the window and hot too, scores less. One letter more left out, and
// only the weaker copy would be hot: the alignment would end there. Walls of N keep both
// copies from growing. A table of score sets, on one thread and in parts.
TEST(LocalAlignmentEquivalence, TheByteWindowKeepsTheBestCellHotAtItsLimit) {
  if (!AlignmentUsesAvx2()) GTEST_SKIP() << "no byte pass on this processor";
  // Gaps dear enough that no alignment grows through unrelated letters.
  const REngScor sets[] = {{10, -9, -20}, {1, -1, -2}, {3, -4, -8}, {2, -3, -5}, {7, -7, -7}};
  PairMaker maker(8080u);
  for (const REngScor& s : sets) {
    const int top = 255 - std::max(0, -std::min(s.Match, s.NonMatch));
    const int inWindow = (top + s.Match - 1) / s.Match;  // letters a hot cell needs
    const int k = inWindow + 40, m = inWindow + 5;
    const int lb = std::max(3 * k, 320);
    const std::string read = maker.Random(lb);
    std::string text = maker.Random(20000);
    auto plant = [&](const std::string& copy, std::size_t at) {
      text.replace(at - 80, 80, std::string(80, 'N'));
      text.replace(at, copy.size(), copy);
      text.replace(at + copy.size(), 80, std::string(80, 'N'));
    };
    plant(read.substr(0, std::size_t(k)), 5000);
    plant(read.substr(std::size_t(lb - m)), 12000);
    const PlainResult want = PlainLocalAlignment(text, read, s);
    ASSERT_EQ(want.StartA, 5001) << s.Match;
    ASSERT_EQ(want.EndB, k) << s.Match;
    bool columns = false;
    ASSERT_TRUE(TextAsThePlainForm(text, read, s, &columns))
        << s.Match << "/" << s.NonMatch << "/" << s.GapOpen;
    EXPECT_TRUE(columns);
    TGrowingText grown(text);
    std::string ga, gb = read;
    std::int32_t sa = 0, ea = 0, sb = 0, eb = 0;
    LocalAlignment(grown, ga, gb, sa, s, eb, ea, sb);
    EXPECT_EQ(LastLocalAlignmentStats().ByteSkippedLetters, k - inWindow) << s.Match;
  }
}

// Reads hanging over either end of a long text by every share, as the growth of a precontig
// meets them, with decoys: the overlapping part copied elsewhere (equal scores: the later cell
// wins), the read copied whole with many errors (an alignment that beats the overlap or not,
// with no exact piece to find it by), the part that hangs over copied elsewhere, and tandem
// repeats. The byte pass over part of the read must decide as the plain form does; most cases
// leave letters out.
TEST(LocalAlignmentEquivalence, ReadsOverAnEndWithAByteWindowMatchThePlainForm) {
  const REngScor sets[] = {{10, -9, -20}, {1, -1, -2}, {5, -4, -1}, {2, -3, -5}};
  const double shares[] = {0.03, 0.1, 0.3, 0.5, 0.7, 0.85, 0.97};
  PairMaker maker(9191u);
  int windowed = 0, cases = 0;
  const int rounds = testing::kSlowBuild ? 14 : 42;
  for (int i = 0; i < rounds; ++i) {
    const REngScor& s = sets[i % std::size(sets)];
    const int lb = maker.Between(300, 500);
    const int la = maker.Between(16000, 19000);
    std::string text = maker.Random(la);
    const int over = std::max(8, int(shares[i % std::size(shares)] * lb));
    const bool atStart = (i / 7) % 2 == 0;
    const std::string overlap =
        atStart ? text.substr(0, std::size_t(over)) : text.substr(std::size_t(la - over));
    const std::string hanging = maker.Random(lb - over);
    const std::string read = atStart ? hanging + maker.Mutate(overlap, 0.02, 0.01, 0.0)
                                     : maker.Mutate(overlap, 0.02, 0.01, 0.0) + hanging;
    switch (i % 5) {
      case 0: text.replace(9000, overlap.size(), overlap); break;
      case 1: text.replace(6000, read.size(), maker.Mutate(read, 0.12, 0.02, 0.0)); break;
      case 2: text.replace(7000, hanging.size(), maker.Mutate(hanging, 0.05, 0.0, 0.0)); break;
      case 3: {
        const std::string unit = maker.Random(maker.Between(2, 6));
        std::string tandem;
        while (tandem.size() < 2000) tandem += unit;
        text.replace(4000, 2000, tandem.substr(0, 2000));
        break;
      }
      default: break;
    }
    ASSERT_TRUE(TextAsThePlainForm(text, read, s))
        << "case " << i << " share " << over << " of " << lb;
    TGrowingText grown(text);
    std::string ga, gb = read;
    std::int32_t sa = 0, ea = 0, sb = 0, eb = 0;
    LocalAlignment(grown, ga, gb, sa, s, eb, ea, sb);
    windowed += LastLocalAlignmentStats().ByteSkippedLetters > 0 ? 1 : 0;
    ++cases;
  }
  if (AlignmentUsesAvx2()) {
    EXPECT_GE(windowed, cases / 2) << "of " << cases;
  }
}

// The byte pass in blocks of the text gives every cell the value the pass by columns gives it:
// the same letters are hot, so the same stretches are filled again and the alignment is the
// plain form's. Copies of parts of the read planted across the borders of the blocks (2,048
// or 4,096 letters on AVX2 or AVX-512), at the text's ends, in a text split by its gap, with
// N, lower case and tandem repeats, and with every kernel of the byte pass's machine.
TEST(LocalAlignmentEquivalence, TheBytePassInBlocksLeavesTheSameLettersHot) {
  if (!AlignmentUsesAvx2()) GTEST_SKIP() << "no byte pass on this processor";
  const REngScor sets[] = {{10, -9, -20}, {1, -1, -2}, {2, -3, -5}, {7, -7, -7}};
  PairMaker maker(4096u);
  int hotCases = 0;
  const int rounds = testing::kSlowBuild ? 8 : 20;
  for (int i = 0; i < rounds; ++i) {
    const REngScor& s = sets[i % std::size(sets)];
    const int la = maker.Between(3 * 4096 + 500, 20000);
    const int lb = maker.Between(560, 700);
    std::string text = maker.Random(la, i % 5 == 4 ? "ACGTNacgt" : "ACGT");
    std::string read = maker.Random(lb);
    const int block = AlignmentUsesAvx512() ? 4096 : 2048;
    // Parts of the read, copied with a few errors around a border of the blocks and at an end.
    const int border = block * maker.Between(1, la / block - 1);
    ASSERT_GE(la / block, 3);
    const int len = maker.Between(60, lb / 2);
    const int from = maker.Between(0, lb - len);
    text.replace(std::size_t(border - len / 2), std::size_t(len),
                 maker.Mutate(read.substr(std::size_t(from), std::size_t(len)), 0.03, 0.01, 0.0)
                     .substr(0, std::size_t(len)));
    if (i % 3 == 0) text.replace(0, 80, read.substr(std::size_t(lb - 80)));
    if (i % 3 == 1) text.replace(std::size_t(la - 90), 90, read.substr(0, 90));
    // Two halves of the read's end, each scoring below Top, across another border with one
    // letter between them: only the step left into the block, from the letter in front of
    // it, makes the second half hot.
    const int half = (255 - std::max(0, -std::min(s.Match, s.NonMatch)) - 1) / s.Match;
    const int other = border == block ? 2 * block : border - block;
    text.replace(std::size_t(other - half), std::size_t(half),
                 read.substr(std::size_t(lb - 5 - 2 * half), std::size_t(half)));
    text[std::size_t(other)] = 'N';
    text.replace(std::size_t(other + 1), std::size_t(half),
                 read.substr(std::size_t(lb - 5 - half), std::size_t(half)));
    if (i % 7 == 6) {
      const std::string unit = maker.Random(maker.Between(2, 5));
      std::string tandem;
      while (tandem.size() < 700) tandem += unit;
      text.replace(std::size_t(block - 350), 700, tandem.substr(0, 700));
      read.replace(10, 200, tandem.substr(0, 200));
    }
    std::int64_t letters[2] = {0, 0};
    for (const bool blocks : {true, false}) {
      SetAlignmentHotBlocks(blocks);
      ASSERT_TRUE(TextAsThePlainForm(text, read, s))
          << "case " << i << (blocks ? " in blocks" : " by columns");
      TGrowingText grown(text);
      grown.Replace(std::size_t(border + 7), std::size_t(border + 7),
                    "");  // the gap inside a block
      std::string ga, gb = read;
      std::int32_t sa = 0, ea = 0, sb = 0, eb = 0;
      LocalAlignment(grown, ga, gb, sa, s, eb, ea, sb);
      letters[blocks ? 0 : 1] = LastLocalAlignmentStats().ByteStretchLetters;
    }
    SetAlignmentHotBlocks(true);
    EXPECT_EQ(letters[0], letters[1]) << "case " << i;
    hotCases += letters[0] > 0 ? 1 : 0;
  }
  EXPECT_GE(hotCases, rounds / 2);
}

TEST(LocalAlignment, LongIdenticalStretchDoesNotWrap) {
  // 5000 equal letters score 50000 with Match 10: more than a 16-bit cell holds.
  PairMaker maker(5u);
  const std::string s = maker.Random(5000);
  std::string a = "TTTT" + s, b = s + "GGGG";
  std::int32_t sa, ea, sb, eb;
  LocalAlignment(a, b, sa, {10, -9, -20}, eb, ea, sb);
  EXPECT_EQ(a, s);
  EXPECT_EQ(b, s);
  EXPECT_EQ(sa, 5);
  EXPECT_EQ(ea, 5004);
  EXPECT_EQ(sb, 1);
  EXPECT_EQ(eb, 5000);
}

// ---- The cases LocalAlignment's comment in Alignments.h names -------------------------------

const REngScor kDefault{10, -9, -20};

TEST(LocalAlignment, IdenticalStringsAlignWhole) {
  const std::string s = "ACGTTGCAACGGTACCATGA";
  std::string a = s, b = s;
  std::int32_t sa, ea, sb, eb;
  LocalAlignment(a, b, sa, kDefault, eb, ea, sb);
  EXPECT_EQ(a, s);
  EXPECT_EQ(b, s);
  EXPECT_EQ(sa, 1);
  EXPECT_EQ(sb, 1);
  EXPECT_EQ(ea, 20);
  EXPECT_EQ(eb, 20);
  float id = 0;
  EXPECT_TRUE(SequencesOverlapEx(s, s, kDefault, id, {20, 80, 20}));
  EXPECT_EQ(id, 100.0f);
}

TEST(LocalAlignment, NoCommonLetterGivesEmptyAlignmentAtTheEnd) {
  std::string a = "AAAAA", b = "CCC";
  std::int32_t sa, ea, sb, eb;
  LocalAlignment(a, b, sa, kDefault, eb, ea, sb);
  EXPECT_EQ(a, "");
  EXPECT_EQ(b, "");
  EXPECT_EQ(sa, 6);
  EXPECT_EQ(ea, 5);
  EXPECT_EQ(sb, 4);
  EXPECT_EQ(eb, 3);
  // The left overhang then compares the last three letters of each: all mismatches.
  float id = -1;
  EXPECT_FALSE(SequencesOverlapEx("AAAAA", "CCC", kDefault, id, {20, 1, 0}));
  EXPECT_EQ(id, 0.0f);
}

TEST(LocalAlignment, CaseDiffersButTheOverlapFoldsIt) {
  std::string a = "acgt", b = "ACGT";
  std::int32_t sa, ea, sb, eb;
  LocalAlignment(a, b, sa, kDefault, eb, ea, sb);
  EXPECT_EQ(a, "");
  float id = 0;
  EXPECT_TRUE(SequencesOverlapEx("acgt", "ACGT", kDefault, id, {20, 100, 4}));
  EXPECT_EQ(id, 100.0f);
}

TEST(LocalAlignment, EqualMaximaTheLaterCellInRowOrderWins) {
  // "ACG" occurs twice in SeqB; both give 30. Rows follow SeqB, so the later occurrence ends it.
  std::string a = "ACG", b = "ACGTTTTTACG";
  std::int32_t sa, ea, sb, eb;
  LocalAlignment(a, b, sa, kDefault, eb, ea, sb);
  EXPECT_EQ(sb, 9);
  EXPECT_EQ(eb, 11);
  // In SeqA the later occurrence in a row is further right, and the later row still wins.
  std::string a2 = "ACGTTTTTACG", b2 = "ACG";
  LocalAlignment(a2, b2, sa, kDefault, eb, ea, sb);
  EXPECT_EQ(sa, 9);
  EXPECT_EQ(ea, 11);
}

TEST(LocalAlignment, TiesPreferDiagonalThenUp) {
  // With a free gap every path scores the same; the step order decides the strings.
  std::string a = "AC", b = "AGC";
  std::int32_t sa, ea, sb, eb;
  LocalAlignment(a, b, sa, {1, -1, 0}, eb, ea, sb);
  const PlainResult want = PlainLocalAlignment("AC", "AGC", {1, -1, 0});
  EXPECT_EQ(a, want.A);
  EXPECT_EQ(b, want.B);
  EXPECT_EQ(a, "A-C");
  EXPECT_EQ(b, "AGC");
}

TEST(LocalAlignment, EmptySequenceGivesEmptyAlignment) {
  for (const auto& [x, y] :
       std::vector<std::pair<std::string, std::string>>{{"", "ACGT"}, {"ACGT", ""}, {"", ""}}) {
    std::string a = x, b = y;
    std::int32_t sa, ea, sb, eb;
    LocalAlignment(a, b, sa, kDefault, eb, ea, sb);
    EXPECT_EQ(a, "");
    EXPECT_EQ(b, "");
    EXPECT_EQ(sa, std::int32_t(x.size()) + 1);
    EXPECT_EQ(ea, std::int32_t(x.size()));
    EXPECT_EQ(sb, std::int32_t(y.size()) + 1);
    EXPECT_EQ(eb, std::int32_t(y.size()));
    float id = -1;
    EXPECT_FALSE(SequencesOverlapEx(x, y, kDefault, id, {20, 0, 0}));
    EXPECT_EQ(id, 0.0f);
  }
}

TEST(LocalAlignment, OnlyNStillAlignsByteForByte) {
  std::string a = "NNNNNNNNNN", b = "NNNNNN";
  std::int32_t sa, ea, sb, eb;
  LocalAlignment(a, b, sa, kDefault, eb, ea, sb);
  EXPECT_EQ(b, "NNNNNN");
  // N against N is equal, not a mismatch.
  float id = 0;
  EXPECT_TRUE(SequencesOverlapEx("NNNNNNNNNN", "NNNNNN", kDefault, id, {20, 80, 6}));
}

TEST(ConsensusChar, Table) {
  struct Case {
    char a, b, want;
  };
  const Case cases[] = {
      {'R', 'A', '!'}, {'N', 'A', 'E'}, {'a', 'A', 'a'}, {'-', 'X', 'X'}, {'e', 'A', '!'},
      {'A', 'a', 'A'}, {'A', 'C', 'E'}, {'E', 'A', 'E'}, {'A', '-', 'X'}, {'-', '-', '-'},
      {'X', 'X', 'X'}, {'x', 'X', '!'}, {'n', 'N', 'n'}, {'T', 'X', 'X'}, {'U', 'T', '!'},
  };
  for (const Case& c : cases) EXPECT_EQ(ConsensusChar(c.a, c.b), c.want) << c.a << " " << c.b;
  // Every pair of bytes agrees with the plain table.
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 256; ++y)
      ASSERT_EQ(ConsensusChar(char(x), char(y)), PlainConsensus(char(x), char(y))) << x << " " << y;
}

TEST(SequencesOverlap, ThresholdsAreInclusive) {
  // 10 letters, one mismatch in the right overhang: L 10, identity 90.
  const std::string a = "ACGTACGTAC", b = "ACGTACGTAA";
  float id = 0;
  EXPECT_TRUE(SequencesOverlapEx(a, b, kDefault, id, {20, 90, 10}));
  EXPECT_EQ(id, 90.0f);
  EXPECT_FALSE(SequencesOverlapEx(a, b, kDefault, id, {20, 91, 10}));
  EXPECT_FALSE(SequencesOverlapEx(a, b, kDefault, id, {20, 90, 11}));
  EXPECT_TRUE(SequencesOverlap(a, b, kDefault, {20, 90, 10}));
}

TEST(SequencesOverlap, AmbiguityLettersDoNotCountAsMismatches) {
  float id = 0;
  EXPECT_TRUE(SequencesOverlapEx("ACGTRACGTA", "ACGTAACGTA", kDefault, id, {20, 100, 10}));
  EXPECT_EQ(id, 100.0f);
  EXPECT_FALSE(SequencesOverlapEx("ACGTNACGTA", "ACGTAACGTA", kDefault, id, {20, 100, 10}));
  EXPECT_EQ(id, 90.0f);
}

TEST(SequencesOverlap, OverhangsCountAsIfTheReadsOverlappedEndToEnd) {
  // The local alignment covers the common middle; the differing letters beside it on both
  // sides still count.
  float id = 0;
  EXPECT_FALSE(SequencesOverlapEx("GGGGACGTACGTACGTCCCC", "TTTTACGTACGTACGTAAAA", kDefault, id,
                                  {20, 70, 0}));
  EXPECT_FLOAT_EQ(id, 60.0f);
}

// The alignment tells nobody: its error carries the message and the lengths to the caller,
// and the overlap test passes it on.
TEST(LocalAlignment, MemoryShortageIsReportedToTheCallerAndFailsCleanly) {
  testing::RecordingNotifier notifier;
  const std::uint64_t old = AlignmentMemoryLimit();
  SetAlignmentMemoryLimit(4096);
  const std::string x(200, 'A'), y(100, 'A');
  std::string a = x, b = y;
  std::int32_t sa = -5, ea = -5, sb = -5, eb = -5;
  RAlignmentNoMemory details;
  try {
    LocalAlignment(a, b, sa, kDefault, eb, ea, sb);
    ADD_FAILURE() << "no EAlignmentMemoryError";
  } catch (const EAlignmentMemoryError& e) {
    details = e.Details();
    EXPECT_EQ(std::string(e.what()), details.Text);
  }
  EXPECT_EQ(details.Text.rfind(
                "[1] There is not sufficient memory to complete this task. Memory required: ", 0),
            0u);
  EXPECT_EQ(details.Text,
            "[1] There is not sufficient memory to complete this task. Memory required: " +
                std::to_string(details.Bytes / 1024) + " KBytes");
  EXPECT_GT(details.Bytes, 4096u);
  EXPECT_EQ(details.LengthA, 200);
  EXPECT_EQ(details.LengthB, 100);
  EXPECT_EQ(a, x);
  EXPECT_EQ(b, y);
  EXPECT_EQ(sa, -5);
  float id = -1;
  EXPECT_THROW(SequencesOverlapEx(x, y, kDefault, id, {20, 0, 0}), EAlignmentMemoryError);
  EXPECT_EQ(id, 0.0f);
  SetAlignmentMemoryLimit(old);

  EXPECT_TRUE(notifier.Messages.empty());
  EXPECT_TRUE(notifier.Confirmations.empty());
  // A later alignment that fits works as usual.
  std::string c = "ACGT", d = "ACGT";
  LocalAlignment(c, d, sa, kDefault, eb, ea, sb);
  EXPECT_EQ(c, "ACGT");
}

// ---- Word index for the neighbour pre-test ----------------------------------------------

std::int32_t PlainFirstCommonWindow(const std::string& own, const std::string& other, int w) {
  if (w < 1) return 0;
  for (int i = 1; i + w - 1 <= int(other.size()); ++i)
    if (own.find(other.substr(i - 1, w)) != std::string::npos) return i;
  return 0;
}

TEST(TWordIndex, MatchesThePlainWindowScan) {
  PairMaker maker(99u);
  for (int i = 0; i < 4000; ++i) {
    const int w = (i % 5 == 0) ? maker.Between(1, 4) : maker.Between(5, 24);
    std::string own, other;
    switch (i % 4) {
      case 0: {
        const std::string g = maker.Random(maker.Between(0, 400));
        own = maker.Mutate(g, 0.05, 0.02, 0.01);
        other = maker.Mutate(g, 0.05, 0.02, 0.01);
        break;
      }
      case 1:
        own = maker.Random(maker.Between(0, 300));
        other = maker.Random(maker.Between(0, 300));
        break;
      case 2:
        own = maker.Random(maker.Between(0, 100), "AC");
        other = maker.Random(maker.Between(0, 100), "AC");
        break;
      default: {
        own = maker.Random(maker.Between(30, 300), "ACGTN");
        other = maker.Random(maker.Between(0, 40)) + own.substr(maker.Between(0, 10), w + 2);
        break;
      }
    }
    const TWordIndex index(own, w);
    ASSERT_EQ(index.FirstCommonWindow(other), PlainFirstCommonWindow(own, other, w))
        << i << " w=" << w << " own=" << own << " other=" << other;
  }
}

TEST(TWordIndex, TriesTheLastWindowAndRefusesShortOrEmptyWords) {
  const std::string own = "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTACGTACGTACGTACGTACGT";
  const std::string other = std::string(30, 'G') + "ACGTACGTACGTACGTACGT";  // last window only
  const TWordIndex index(own, 20);
  EXPECT_EQ(index.FirstCommonWindow(other), 31);
  EXPECT_TRUE(index.Contains("ACGTACGTACGTACGTACGT"));
  EXPECT_FALSE(index.Contains("ACGT"));
  EXPECT_EQ(TWordIndex(own, 0).FirstCommonWindow(other), 0);
  EXPECT_EQ(TWordIndex("ACG", 20).FirstCommonWindow(other), 0);
  EXPECT_EQ(index.FirstCommonWindow("ACGT"), 0);
}

// ---- Abort scope ----------------------------------------------------------------------------

// Two scopes opened at the same moment on two threads: one owns the scope, and only its thread
// polls the job host. A scope that wrote the owner's thread before it owned the scope could
// leave the other thread polling.
TEST(TAlignmentAbortScope, TwoScopesOpenedAtOnceHaveOneOwnerWhoseThreadPolls) {
  struct TRecordingHost : IJobHost {
    std::mutex M;
    std::vector<std::thread::id> Askers;
    void ProcessMessages() override {}
    bool AbortRequested() override {
      const std::lock_guard<std::mutex> lock(M);
      Askers.push_back(std::this_thread::get_id());
      return false;
    }
  } host;
  SetJobHost(&host);
#ifdef NDEBUG
  const int rounds = 3000;
#else
  const int rounds = 500;
#endif
  // Both threads live through every round; each step of a round starts when both have
  // reached it.
  std::atomic<int> arrived{0};
  auto meet = [&](int step) {
    arrived.fetch_add(1);
    while (arrived.load() < 2 * step) std::this_thread::yield();
  };
  bool owner[2] = {false, false};
  std::thread::id ids[2];
  int bad = 0, split = 0;
  auto body = [&](int t) {
    ids[t] = std::this_thread::get_id();
    for (int round = 0; round < rounds; ++round) {
      meet(3 * round + 1);
      {
        const TAlignmentAbortScope scope;
        owner[t] = scope.Owner();
        TAlignmentAbortScope::Poll();
        meet(3 * round + 2);  // both scopes live until both have polled
      }
      meet(3 * round + 3);
      if (t == 0) {
        if (owner[0] == owner[1]) ++split;
        // The owner's first poll asks the host; nobody else ever does.
        const std::thread::id ownerId = owner[0] ? ids[0] : ids[1];
        if (host.Askers != std::vector<std::thread::id>{ownerId}) ++bad;
        host.Askers.clear();
      }
    }
  };
  std::thread b(body, 1);
  body(0);
  b.join();
  SetJobHost(nullptr);
  EXPECT_EQ(split, 0) << "rounds without exactly one owner, of " << rounds;
  EXPECT_EQ(bad, 0) << "rounds where another thread than the owner's polled, of " << rounds;
  // Afterwards a scope opens as usual.
  const TAlignmentAbortScope scope;
  EXPECT_TRUE(scope.Owner());
}

// ---- Every bound at its limit --------------------------------------------------------------
//
// Each filter that skips part of a search is tested where its bound is met exactly, for a
// table of score sets, so that a bound one diagonal or letter too tight changes a result or
// makes a walk back leave its bands (which the statistics show; the whole matrix would then
// hide the fault).

// The exact bands (ExactBands): Gaps = (M n - T) / G diagonals on either side of the diagonal
// of every exact piece. The read is P, copied exactly from the text, and Q, copied g letters
// further on (the letters between the copies are Z, which nothing matches), with Q holding no
// whole piece of 16, so that only P's pieces give diagonals. The first bands (32 diagonals on
// either side) cannot reach Q and find T = M |P|; Q pays for its gap, G g < M |Q| < G (g + 1),
// so that Gaps = g and the best alignment ends g diagonals off P's, on the bound's last
// diagonal. Q after P drifts up (Q has at most 30 letters after a piece cut one letter into
// P), Q before P down (at most 15 letters, in front of the first whole piece). Only score sets
// with M |Q| > 32 G reach beyond the first bands at all; for the others (G above about M) the
// first bands already hold every diagonal the bound allows.
struct TBandLimit {
  REngScor Scores;
  bool Up;
  int Q = 0, Gaps = 0;
};

// The longest Q (and its g) for which the limit holds, beyond the first bands; Q = 0 when none.
TBandLimit BandLimit(const REngScor& s, bool up) {
  TBandLimit limit{s, up};
  const int M = s.Match, G = -s.GapOpen;
  for (int q = up ? 30 : 15; q > 0; --q) {
    const int g = (M * q - 1) / G;  // the largest g with G g < M q
    if (g > 32 && (M * q) % G != 0) {
      limit.Q = q;
      limit.Gaps = g;
      return limit;
    }
  }
  return limit;
}

TEST(BoundLimits, ExactBandsHoldAnAlignmentOnTheirLastDiagonal) {
  SetAlignmentBytePass(false);  // bands of the bound, not the pass by columns, decide
  const REngScor sets[] = {{5, -4, -2}, {3, -2, -2}, {10, -9, -8}, {10, -9, -4}, {4, -3, -3}};
  PairMaker maker(3333u);
  int cases = 0;
  for (const REngScor& s : sets)
    for (const bool up : {true, false}) {
      const TBandLimit limit = BandLimit(s, up);
      if (limit.Q == 0) continue;
      const int lp = 16 * 100 + (up ? 1 : 0), lq = limit.Q, g = limit.Gaps;
      std::string text = maker.Random(8000);
      const std::string p = maker.Random(lp), q = maker.Random(lq);
      const std::string first = up ? p : q, second = up ? q : p;
      const std::size_t at = 3000;
      text.replace(at, first.size(), first);
      text.replace(at + first.size(), std::size_t(g), std::string(std::size_t(g), 'Z'));
      text.replace(at + first.size() + std::size_t(g), second.size(), second);
      const std::string read = first + second;
      const std::string what = std::to_string(s.Match) + "/" + std::to_string(s.NonMatch) + "/" +
                               std::to_string(s.GapOpen) + (up ? " up " : " down ") +
                               std::to_string(g);
      const PlainResult want = PlainLocalAlignment(text, read, s);
      ASSERT_EQ(want.StartA, int(at) + 1) << what;
      ASSERT_EQ(want.StartB, 1) << what;
      ASSERT_EQ(want.EndB, int(read.size())) << what;
      ASSERT_EQ(want.EndA, int(at + read.size()) + g) << what;
      EXPECT_TRUE(AsThePlainForm(text, read, s)) << what;
      const RLocalAlignmentStats stats = LastLocalAlignmentStats();
      EXPECT_TRUE(stats.Banded) << what;
      EXPECT_FALSE(stats.BandLeft) << what;
      EXPECT_EQ(stats.BandHalfWidth, g) << what;
      EXPECT_TRUE(TextAsThePlainForm(text, read, s)) << what << ", as a growing text";
      ++cases;
    }
  SetAlignmentBytePass(true);
  EXPECT_GE(cases, 7);
}

// The rows of a band (FillBandBody) end at the text's last letter and start at its first: a
// read copied from the text's end (or start), with a few mismatches, whose best cell lies on
// the text's last letter (or whose walk back ends on its first), decided on bands.
TEST(BoundLimits, BandRowsReachBothEndsOfTheText) {
  SetAlignmentBytePass(false);
  const REngScor sets[] = {{10, -9, -20}, {1, -1, -2}, {5, -4, -3}, {2, -3, -1}};
  PairMaker maker(5151u);
  for (const REngScor& s : sets)
    for (const bool atEnd : {true, false}) {
      const std::string text = maker.Random(7000);
      const int lb = 900;
      std::string read =
          atEnd ? text.substr(text.size() - std::size_t(lb)) : text.substr(0, std::size_t(lb));
      for (const int at : {100, 400, 700})
        read[std::size_t(at)] = read[std::size_t(at)] == 'A' ? 'C' : 'A';
      const std::string what = std::to_string(s.Match) + (atEnd ? " at the end" : " at the start");
      const PlainResult want = PlainLocalAlignment(text, read, s);
      if (atEnd)
        ASSERT_EQ(want.EndA, int(text.size())) << what;
      else
        ASSERT_EQ(want.StartA, 1) << what;
      EXPECT_TRUE(AsThePlainForm(text, read, s)) << what;
      EXPECT_TRUE(LastLocalAlignmentStats().Banded) << what;
      EXPECT_FALSE(LastLocalAlignmentStats().BandLeft) << what;
    }
  SetAlignmentBytePass(true);
}

// Bands are filled in 16-bit lanes where the scores fit them and in 32-bit lanes where they do
// not; in either, a gap longer than the lanes of a vector (its left steps carried from group
// to group) and a band cut by the text's ends must give the plain form's alignment, with the
// best kernels and the generic ones.
TEST(BoundLimits, BandsOfEitherWidthCarryLongGaps) {
  // For a read of 900 letters, the first two fit 16 bits (900 Match and 16 gaps stay below
  // 16000), the others do not.
  const REngScor sets[] = {{10, -9, -20}, {1, -1, -2}, {40, -30, -50}, {25, -20, -19}};
  PairMaker maker(1616u);
  const std::string text = maker.Random(5000);
  for (const TAlignKernels k : {TAlignKernels::akBest, TAlignKernels::akGeneric}) {
    SetAlignmentKernels(k);
    for (const REngScor& s : sets) {
      int banded = 0;
      for (const int gap : {9, 12, 20})
        for (const int at : {0, 2000}) {
          // 900 letters of the text with a stretch of gap letters left out and, further on, as
          // many put in (gaps both ways).
          const std::string from = text.substr(std::size_t(at), 900 + std::size_t(gap));
          const std::string read = from.substr(0, 300) + from.substr(300 + std::size_t(gap), 300) +
                                   maker.Random(gap) +
                                   from.substr(600 + std::size_t(gap), 300 - std::size_t(gap));
          const std::string what = std::to_string(s.Match) + " gap " + std::to_string(gap) +
                                   " at " + std::to_string(at) +
                                   (k == TAlignKernels::akGeneric ? " generic" : "");
          EXPECT_TRUE(AsThePlainForm(text, read, s)) << what;
          banded += LastLocalAlignmentStats().Banded ? 1 : 0;
          EXPECT_TRUE(TextAsThePlainForm(text, read, s)) << what << ", as a growing text";
        }
      EXPECT_GE(banded, 3) << s.Match;
    }
  }
  SetAlignmentKernels(TAlignKernels::akBest);
}

// Every value the byte pass in blocks (ByteHotBody) carries across a border: into a block from
// the column in front of it, and inside a block from one lane's letters into the next. At
// each lane position of a block (lane 0 is the block's border) a copy of read letters in two
// halves, each scoring below Top and together at least Top, crosses the border by a diagonal
// step (one block) or by a step left over one letter between the halves (the next block): a
// value that did not cross would leave that copy's letters cold. An exact copy of the read's
// first hundred letters gives the first bands a score above Top, so the pass runs in blocks;
// the halves hold no whole piece of 16 (and walls of N keep one from growing out of them by
// chance), so they add no bands. The letters left hot must be
// those of the pass by columns, and the alignment the plain form's, with every byte kernel.
TEST(BoundLimits, TheBytePassInBlocksCarriesEveryBorder) {
  if (!AlignmentUsesAvx2()) GTEST_SKIP() << "no byte pass on this processor";
  const REngScor sets[] = {{10, -9, -20}, {20, -15, -30}, {9, -9, -9}, {12, -10, -15}};
  std::vector<TAlignKernels> kernels{TAlignKernels::akAvx2};
  if (AlignmentUsesAvx512()) kernels.push_back(TAlignKernels::akBest);
  PairMaker maker(2048u);
  for (const TAlignKernels k : kernels) {
    SetAlignmentKernels(k);
    const int lanes = AlignmentUsesAvx512() ? 64 : 32, seg = 64, block = seg * lanes;
    for (const REngScor& s : sets) {
      const int top = 255 - std::max(0, -std::min(s.Match, s.NonMatch));
      const int G = -s.GapOpen;
      // Halves of equal length, each below Top, together at least Top after a step left.
      const int half = (top + G + 2 * s.Match - 1) / (2 * s.Match);
      ASSERT_LT(half * s.Match, top);
      ASSERT_LE(2 * half, 30);
      const std::string read = maker.Random(600);
      std::string text = maker.Random(4 * block);
      text.replace(200, 100, read.substr(0, 100));
      int crossings = 0;
      for (int kind = 0; kind < 2; ++kind)  // 0: a diagonal step, 1: a step left
        for (int l = 0; l < lanes; ++l) {
          const std::size_t border = std::size_t((1 + kind) * block + l * seg);
          const std::size_t from = std::size_t(161 + 32 * (l % 8));  // no whole piece of 16
          text.replace(border - std::size_t(half), std::size_t(half),
                       read.substr(from, std::size_t(half)));
          if (kind == 1) text[border] = 'N';
          text.replace(border + std::size_t(kind), std::size_t(half),
                       read.substr(from + std::size_t(half), std::size_t(half)));
          // Walls that no read letter matches, so that no piece of 16 grows out of the copy by
          // chance.
          text[border - std::size_t(half) - 1] = 'N';
          text[border + std::size_t(kind + half)] = 'N';
          ++crossings;
        }
      const std::string what = std::to_string(s.Match) + "/" + std::to_string(s.NonMatch) + "/" +
                               std::to_string(s.GapOpen) + " lanes " + std::to_string(lanes);
      std::int64_t hot[2] = {0, 0};
      for (const bool blocks : {true, false}) {
        SetAlignmentHotBlocks(blocks);
        EXPECT_TRUE(AsThePlainForm(text, read, s))
            << what << (blocks ? " in blocks" : " by columns");
        const RLocalAlignmentStats stats = LastLocalAlignmentStats();
        EXPECT_TRUE(LastLocalAlignmentByColumns()) << what;
        EXPECT_EQ(stats.HotBlockParts, blocks ? 1 : 0) << what;
        hot[blocks ? 0 : 1] = stats.ByteHotLetters;
      }
      SetAlignmentHotBlocks(true);
      EXPECT_EQ(hot[0], hot[1]) << what;
      // Each crossing leaves at least its last letter hot, and so does the copy in front.
      EXPECT_GE(hot[1], crossings + 1) << what;
    }
  }
  SetAlignmentKernels(TAlignKernels::akBest);
}

// The stretches of the pass by columns: the walk back aligns the letters of the text a path of
// positive cells ending at the best cell can read, and each part of the pass (and each run of
// hot letters filled again) starts its rows as many letters early. The most a path of r read
// letters reads: with D = max(Match, NonMatch) per diagonal step, G per gap, and the best score
// H above every cell of the path, a step left leaves a cell of at least G + 1 for one above 0,
// so H >= G + 1 and l G <= r D - H gives l <= (r D - 1) / G - 1 steps left. The path that
// reaches it, for scores where D divides G and a mismatch costs at least H: a = G / D + 1
// matches (H = G + D), then again and again a letter of the text against a gap and b = G / D
// matches, each returning to H; the text holds nothing else a read letter matches, so no
// other cell exceeds H, and the path's last cell, on the read's last letter, ends the
// alignment. The text around it holds letters no read letter matches.
struct TReadingPath {
  std::string Text, Read;
  std::size_t Start = 0;  // the text letter of the path's first cell
  int Left = 0;
};

// The path of Periods returns to H, ending on text letter End (0-based) of a text of La letters.
TReadingPath LongestReadingPath(const REngScor& s, int periods, std::size_t end, std::size_t la,
                                PairMaker& maker) {
  const int D = std::max(s.Match, s.NonMatch), G = -s.GapOpen;
  const int a = G / D + 1, b = G / D;
  TReadingPath path;
  path.Read = maker.Random(a + periods * b);
  std::string planted = path.Read.substr(0, std::size_t(a));
  for (int p = 0; p < periods; ++p)
    planted += "Z" + path.Read.substr(std::size_t(a + p * b), std::size_t(b));
  path.Text = maker.Random(int(la), "BDHKMRSVWY");
  path.Start = end + 1 - planted.size();
  path.Text.replace(path.Start, planted.size(), planted);
  path.Left = periods;
  return path;
}

const REngScor kReadingScores[] = {
    {10, -30, -20}, {1, -3, -2}, {5, -20, -15}, {2, -6, -4}, {1, -2, -1}};

TEST(BoundLimits, TheWalkBackStretchHoldsTheLongestReadingPath) {
  PairMaker maker(7117u);
  for (const REngScor& s : kReadingScores) {
    const int D = std::max(s.Match, s.NonMatch), G = -s.GapOpen;
    const int periods = 200 / (G / D) + 1;
    const int r = G / D + 1 + periods * (G / D);
    const std::size_t la = std::size_t(std::max(16000, (1 << 22) / r + 1)), end = la / 2;
    const TReadingPath path = LongestReadingPath(s, periods, end, la, maker);
    ASSERT_EQ(int(path.Read.size()), r);
    // The bound's limit, reached.
    ASSERT_EQ(path.Left, (r * D - 1) / G - 1) << s.Match;
    const PlainResult want = PlainLocalAlignment(path.Text, path.Read, s);
    const std::string what = std::to_string(s.Match) + "/" + std::to_string(s.NonMatch) + "/" +
                             std::to_string(s.GapOpen);
    ASSERT_EQ(want.StartA, int(path.Start) + 1) << what;
    ASSERT_EQ(want.EndA, int(end) + 1) << what;
    ASSERT_EQ(want.StartB, 1) << what;
    ASSERT_EQ(want.EndB, r) << what;
    for (const bool bytes : {true, false}) {
      SetAlignmentBytePass(bytes);
      bool columns = false;
      EXPECT_TRUE(TextAsThePlainForm(path.Text, path.Read, s, &columns)) << what;
      EXPECT_TRUE(columns) << what;  // not the whole matrix after a walk back that failed
    }
  }
  SetAlignmentBytePass(true);
}

// The same path ending on the first letter of a part of the pass (three parts on the pool's
// threads): that part's rows must start early enough for the path's first letter.
TEST(BoundLimits, APartOfThePassByColumnsStartsEarlyEnoughForTheLongestReadingPath) {
  PairMaker maker(8118u);
  for (const REngScor& s : kReadingScores) {
    const int D = std::max(s.Match, s.NonMatch), G = -s.GapOpen;
    const int periods = 200 / (G / D) + 1;
    const int r = G / D + 1 + periods * (G / D);
    // Three parts whatever the span (a part is at least eight spans long).
    const std::size_t la = std::size_t(std::max(40 * (r + r * D / G), (1 << 22) / r + 1));
    const std::size_t first = la / 3;  // part 1's first letter
    const TReadingPath path = LongestReadingPath(s, periods, first, la, maker);
    const std::string what = std::to_string(s.Match) + "/" + std::to_string(s.NonMatch) + "/" +
                             std::to_string(s.GapOpen);
    const PlainResult want = PlainLocalAlignment(path.Text, path.Read, s);
    ASSERT_EQ(want.StartA, int(path.Start) + 1) << what;
    ASSERT_EQ(want.EndA, int(first) + 1) << what;
    for (const bool bytes : {true, false}) {
      SetAlignmentBytePass(bytes);
      bool columns = false;
      EXPECT_TRUE(TextAsThePlainForm(path.Text, path.Read, s, &columns)) << what;
      EXPECT_TRUE(columns) << what;
    }
  }
  SetAlignmentBytePass(true);
}

}  // namespace
}  // namespace vexil
