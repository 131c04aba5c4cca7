#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Alignments.h"
#include "AlignmentsAsm.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

// The placement written out exactly as the routine is defined: two full matrices, scores and
// traceback characters, the first best row of the last column, the walk back.
std::int32_t PlainSubStringAlignment(const std::string& Precontig, std::string& Sample) {
  std::string p = "-", s = "-";
  for (char ch : Precontig)
    if (ch != ' ') p.push_back(ch);
  for (char ch : Sample)
    if (ch != ' ') s.push_back(ch);
  const int c = static_cast<int>(p.size()), d = static_cast<int>(s.size());
  const std::size_t w = static_cast<std::size_t>(d) + 1;
  std::vector<int> score((static_cast<std::size_t>(c) + 1) * w, 0);
  std::vector<char> tb(score.size(), 0);
  auto at = [&](int j, int k) {
    return static_cast<std::size_t>(j) * w + static_cast<std::size_t>(k);
  };
  for (int k = 1; k <= d; ++k) tb[at(1, k)] = '|';
  for (int j = 2; j <= c; ++j)
    for (int k = 2; k <= d; ++k) {
      const int diag = score[at(j - 1, k - 1)] + (p[j - 1] == s[k - 1] ? 1 : -1);
      const int left = score[at(j, k - 1)] - 2;
      const int up = score[at(j - 1, k)] - 2;
      const int value = std::max({diag, left, up});
      score[at(j, k)] = value;
      tb[at(j, k)] = value == diag ? '\\' : value == left ? '|' : '-';
    }
  int best = -10000, row = c;
  for (int j = 1; j <= c; ++j)
    if (score[at(j, d)] > best) {
      best = score[at(j, d)];
      row = j;
    }
  std::string out;
  int j = row, k = d;
  while (k > 1) {
    if (tb[at(j, k)] == '-') {
      out.push_back('^');
      --j;
    } else if (tb[at(j, k)] == '\\') {
      out.push_back(s[k - 1]);
      --j;
      --k;
    } else {
      out.push_back(s[k - 1]);
      --k;
    }
  }
  std::reverse(out.begin(), out.end());
  Sample = out;
  return j - 1;
}

struct PlaceCase {
  const char* precontig;
  const char* sample;
  std::int32_t offset;
  const char* gapped;
};

TEST(SubStringAlignment, PlacesTheSampleAsDefined) {
  const PlaceCase cases[] = {
      {"TTACGTT", "ACG", 2, "ACG"},
      {"TTTACGGTACCC", "ACGTACC", 3, "AC^GTACC"},
      {"ACGGT", "ACGT", 0, "ACGT"},       // the first of two equal end rows wins
      {"TT ACG TT", "A C G", 2, "ACG"},   // blanks of both are ignored
      {"ACGTTT", "GGACGT", 0, "GGACGT"},  // letters before the precontig's start: offset 0
      {"", "ACG", 0, "ACG"},
      {"ACGT", "", 0, ""},
  };
  for (const auto& c : cases) {
    std::string s = c.sample;
    EXPECT_EQ(SubStringAlignment(c.precontig, s), c.offset) << c.precontig << " / " << c.sample;
    EXPECT_EQ(s, c.gapped) << c.precontig << " / " << c.sample;
  }
}

// The placement tells nobody: SubStringAlignment gives -1, and the index's Place the error
// with the message and the lengths, for the caller to tell the user.
TEST(SubStringAlignment, NoMemoryFailsAndTellsTheCaller) {
  testing::RecordingNotifier notes;
  const std::uint64_t old = AlignmentMemoryLimit();
  SetAlignmentMemoryLimit(10);
  std::string s = "AC G";
  EXPECT_EQ(SubStringAlignment("TTACGTT", s), -1);
  EXPECT_EQ(s, "-ACG");
  s = "AC G";
  RAlignmentNoMemory details;
  try {
    TPlacementIndex("TT ACGTT").Place(s);
    ADD_FAILURE() << "no EAlignmentMemoryError";
  } catch (const EAlignmentMemoryError& e) {
    details = e.Details();
  }
  SetAlignmentMemoryLimit(old);
  EXPECT_EQ(s, "AC G");
  EXPECT_EQ(details.Text,
            "[2] There is not sufficient memory to complete this task. Memory required: " +
                std::to_string(details.Bytes / 1024) + " KBytes");
  EXPECT_GT(details.Bytes, 10u);
  EXPECT_EQ(details.LengthA, 7);
  EXPECT_EQ(details.LengthB, 3);
  EXPECT_TRUE(notes.Messages.empty());
  EXPECT_TRUE(notes.Confirmations.empty());
}

// Random precontig and a read drawn from it (or not), with substitutions, insertions,
// deletions, N and blanks, of every length relation.
TEST(SubStringAlignment, FastFormEqualsThePlainFormOnRandomPairs) {
  std::mt19937_64 rng(20261216);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  for (int t = 0; t < 4000; ++t) {
    std::string p;
    const int plen = pick(120);
    const char* alpha = (t % 5 == 0) ? "ACGTN" : "ACGT";
    const int an = (t % 5 == 0) ? 5 : 4;
    for (int i = 0; i < plen; ++i) p.push_back(alpha[pick(an)]);
    std::string s;
    if (t % 3 == 0 || p.empty()) {
      const int slen = pick(60);
      for (int i = 0; i < slen; ++i) s.push_back(alpha[pick(an)]);
    } else {
      const int a = pick(static_cast<int>(p.size()));
      const int len = 1 + pick(static_cast<int>(p.size()) - a + 10);
      for (int i = a - pick(5); i < a + len; ++i) {
        const char ch = (i >= 0 && i < static_cast<int>(p.size())) ? p[i] : alpha[pick(an)];
        const int r = pick(100);
        if (r < 5) continue;                       // deletion
        if (r < 10) s.push_back(alpha[pick(an)]);  // insertion
        s.push_back(r < 16 ? alpha[pick(an)] : ch);
      }
    }
    if (t % 7 == 0 && !s.empty()) s.insert(s.begin() + pick(static_cast<int>(s.size())), ' ');
    if (t % 11 == 0 && !p.empty()) p.insert(p.begin() + pick(static_cast<int>(p.size())), ' ');
    std::string fast = s, plain = s;
    const std::int32_t a = SubStringAlignment(p, fast);
    const std::int32_t b = PlainSubStringAlignment(p, plain);
    ASSERT_EQ(a, b) << "case " << t << ": " << p << " / " << s;
    ASSERT_EQ(fast, plain) << "case " << t << ": " << p << " / " << s;
  }
}

// Reads placed in a long consensus, as the assembly places them: from inside, hanging over
// either end, with long gaps, or from elsewhere; the walk back then crosses several blocks of
// rows or ends in the first row.
TEST(SubStringAlignment, LongConsensusEqualsThePlainForm) {
  std::mt19937_64 rng(77);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  auto random = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back("ACGT"[pick(4)]);
    return s;
  };
  for (int t = 0; t < 12; ++t) {
    const std::string p = random(2000 + pick(5000));
    const int len = 100 + pick(900);
    std::string s;
    switch (t % 4) {
      case 0: s = p.substr(pick(static_cast<int>(p.size()) - len), len); break;
      case 1: s = random(len / 3) + p.substr(0, len); break;
      case 2: s = p.substr(p.size() - len) + random(len / 3); break;
      default: s = random(len); break;
    }
    if (t % 4 != 3)
      for (int e = 0; e < len / 20; ++e) {
        const int at = pick(static_cast<int>(s.size()));
        if (e % 3 == 0)
          s.erase(at, 1 + pick(12));
        else if (e % 3 == 1)
          s.insert(at, random(1 + pick(12)));
        else
          s[at] = "ACGTN"[pick(5)];
      }
    std::string fast = s, plain = s;
    const std::int32_t a = SubStringAlignment(p, fast);
    const std::int32_t b = PlainSubStringAlignment(p, plain);
    ASSERT_EQ(a, b) << "case " << t;
    ASSERT_EQ(fast, plain) << "case " << t;
  }
}

// ---- The filtered placement --------------------------------------------------------------

// Reads placed in precontigs large enough for the word filter: with the errors reads have,
// hanging over either end (letters before the precontig's first letter), inside repeats
// where two or three places score the same, in low-complexity and marked stretches, and
// reads too poor for the filter (the whole matrix is filled then).
class PlacementCases {
 public:
  explicit PlacementCases(std::uint64_t seed) : FRng(seed) {}

  int Pick(int n) { return static_cast<int>(FRng() % static_cast<std::uint64_t>(n)); }
  std::string Random(int n, const char* alpha = "ACGT") {
    const int an = static_cast<int>(std::strlen(alpha));
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(alpha[Pick(an)]);
    return s;
  }
  // Substitutions, insertions and deletions, each at about rate / 3 per letter.
  std::string Mutate(const std::string& src, int perMille) {
    std::string out;
    for (char ch : src) {
      const int r = Pick(3000);
      if (r < perMille) continue;
      if (r < 2 * perMille) out.push_back("ACGT"[Pick(4)]);
      out.push_back(r < 3 * perMille ? "ACGT"[Pick(4)] : ch);
    }
    return out;
  }

  // Precontig and read of case t.
  std::pair<std::string, std::string> Case(int t) {
    const int len = 150 + Pick(650);
    std::string p = Random(2000 + Pick(3000));
    const int at = Pick(static_cast<int>(p.size()) - len);
    switch (t % 9) {
      case 0:  // a good read from inside
        return {p, Mutate(p.substr(at, len), Pick(40))};
      case 1:  // letters before the precontig's first letter
        return {p, Random(1 + Pick(40)) + Mutate(p.substr(0, len), Pick(30))};
      case 2:  // running past the precontig's end
        return {p, Mutate(p.substr(p.size() - len / 2), Pick(30)) + Random(len / 2)};
      case 3: {  // two exact copies: equal scores, the first row wins
        const std::string r = p.substr(at, len);
        p.insert(std::min(p.size(), static_cast<std::size_t>(at + len + Pick(300))), r);
        return {p, Pick(2) ? r : Mutate(r, 10)};
      }
      case 4: {  // three copies, each with its own difference
        std::string r = p.substr(at, len);
        std::string q = p.substr(0, static_cast<std::size_t>(at));
        for (int copy = 0; copy < 3; ++copy) {
          std::string c = r;
          c[static_cast<std::size_t>(Pick(len))] = 'N';
          q += c + Random(Pick(20));
        }
        return {q + p.substr(static_cast<std::size_t>(at)), r};
      }
      case 5: {  // tandem and low-complexity stretches, marks of the precontig
        std::string unit = Random(1 + Pick(6));
        std::string rep;
        while (rep.size() < static_cast<std::size_t>(len)) rep += unit;
        p.insert(static_cast<std::size_t>(at), rep);
        for (int m = 0; m < 40; ++m)
          p[static_cast<std::size_t>(Pick(static_cast<int>(p.size())))] = "EXN!"[Pick(4)];
        return {p,
                Mutate(p.substr(static_cast<std::size_t>(at) - 20, static_cast<std::size_t>(len)),
                       Pick(20))};
      }
      case 6:  // long gaps in the read
      {
        std::string r = p.substr(at, len);
        r.erase(static_cast<std::size_t>(Pick(len / 2)), static_cast<std::size_t>(1 + Pick(40)));
        r.insert(static_cast<std::size_t>(Pick(static_cast<int>(r.size()))), Random(1 + Pick(40)));
        return {p, r};
      }
      case 7:  // too many errors for the filter
        return {p, Mutate(p.substr(at, len), 300 + Pick(300))};
      default:  // not from this precontig at all
        return {p, Random(len)};
    }
  }

 private:
  std::mt19937_64 FRng;
};

struct RPlacementCounts {
  int Filtered = 0;    // decided on bands only
  int SecondPass = 0;  // the first pass's bound was too tight
  int WholeMatrix = 0;
};

RPlacementCounts ExpectPlacementsAsThePlainForm(std::uint64_t seed, int cases) {
  RPlacementCounts counts;
  PlacementCases maker(seed);
  for (int t = 0; t < cases; ++t) {
    const auto [p, s] = maker.Case(t);
    std::string fast = s, plain = s;
    const std::int32_t a = SubStringAlignment(p, fast);
    const RPlacementStats stats = LastPlacementStats();
    const std::int32_t b = PlainSubStringAlignment(p, plain);
    EXPECT_EQ(a, b) << "case " << t << " of seed " << seed;
    EXPECT_EQ(fast, plain) << "case " << t << " of seed " << seed;
    EXPECT_FALSE(stats.BandLeft) << "case " << t << " of seed " << seed;
    if (stats.WholeMatrix)
      ++counts.WholeMatrix;
    else
      ++counts.Filtered;
    if (stats.BandPasses == 2) ++counts.SecondPass;
  }
  return counts;
}

TEST(SubStringAlignment, FilteredFormEqualsThePlainForm) {
  // A third of the cases where the plain form runs unoptimised.
  const int cases = testing::kSlowBuild ? 60 : 180;
  const RPlacementCounts counts = ExpectPlacementsAsThePlainForm(2024, cases);
  // Every kind of case takes part: decided on bands in one or two passes, or on the whole
  // matrix.
  EXPECT_GE(counts.Filtered, cases / 2);
  EXPECT_GE(counts.SecondPass, cases / 18);
  EXPECT_GE(counts.WholeMatrix, cases / 9);
}

TEST(SubStringAlignment, GenericKernelsGiveTheSameResults) {
  SetAlignmentKernels(TAlignKernels::akGeneric);
  ExpectPlacementsAsThePlainForm(7, testing::kSlowBuild ? 15 : 45);
  SetAlignmentKernels(TAlignKernels::akBest);
}

// The first letter stands before the precontig's first letter and every other piece of the
// sample holds one mismatch: no piece matches exactly, only the band along the top of the
// matrix holds the placement.
TEST(SubStringAlignment, PlacementStartingInRowOneWithoutAnExactPieceIsFound) {
  PlacementCases maker(11);
  const std::string p = maker.Random(3000);
  std::string s = p.substr(0, 239);
  for (const int at : {60, 100, 140, 180, 220})
    s[static_cast<std::size_t>(at - 1)] = s[static_cast<std::size_t>(at - 1)] == 'A' ? 'C' : 'A';
  s.insert(s.begin(), p[0] == 'G' ? 'T' : 'G');
  std::string fast = s, plain = s;
  EXPECT_EQ(SubStringAlignment(p, fast), PlainSubStringAlignment(p, plain));
  EXPECT_EQ(fast, plain);
  EXPECT_EQ(fast, s);
  EXPECT_FALSE(LastPlacementStats().WholeMatrix);
}

// A long sample in a long precontig, as the reference is placed in the precontig it seeded:
// the filter keeps a narrow band of diagonals (and the traceback a few blocks of it).
TEST(SubStringAlignment, LongSampleIsPlacedOnANarrowBand) {
  PlacementCases maker(99);
  std::string p = maker.Random(60000);
  std::string s = p.substr(0, 59000);
  for (int m = 0; m < 30; ++m) p[static_cast<std::size_t>(maker.Pick(59000))] = 'E';
  p.insert(30000, "A");  // a gap column of the precontig
  std::string gapped = s;
  EXPECT_EQ(SubStringAlignment(p, gapped), 0);
  EXPECT_LT(LastPlacementStats().Cells, std::int64_t(200) * 59000);
  std::string expect = s;
  expect.insert(30000, "^");
  EXPECT_EQ(gapped, expect);
}

// Several threads place samples in one index at once, as the assembly does.
TEST(TPlacementIndex, ThreadsGiveTheResultsOfOneThread) {
  PlacementCases maker(5);
  const std::string p = maker.Random(8000);
  std::vector<std::string> samples;
  for (int i = 0; i < 12; ++i) {
    const int at = maker.Pick(7400);
    samples.push_back(maker.Mutate(p.substr(static_cast<std::size_t>(at), 600), 15));
  }
  const TPlacementIndex index(p);
  std::vector<std::string> one = samples, many = samples;
  std::vector<std::int32_t> oneAt(samples.size()), manyAt(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) oneAt[i] = index.Place(one[i]);
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < 4; ++t)
    pool.emplace_back([&, t] {
      for (std::size_t i = t; i < samples.size(); i += 4) manyAt[i] = index.Place(many[i]);
    });
  for (auto& th : pool) th.join();
  EXPECT_EQ(oneAt, manyAt);
  EXPECT_EQ(one, many);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::string plain = samples[i];
    EXPECT_EQ(PlainSubStringAlignment(p, plain), oneAt[i]);
    EXPECT_EQ(plain, one[i]);
  }
}

// ---- Every bound at its limit --------------------------------------------------------------

// The loss bands of the second pass (LossBands): for a loss D, D / 2 diagonals on either side
// of every exact occurrence of one of the sample's D / 2 + 1 pieces. A sample copied from the
// precontig with g of its letters left out, one inside each of g pieces, has loss 2 g and
// exactly one whole piece: its placement drifts g = D / 2 diagonals from that piece's, to the
// bands' last diagonal above it (the exact piece first) or below it (the exact piece last).
// g is the smallest loss the first pass (bands of d1 / 2 around the seeds) does not accept,
// so the second pass fills the loss bands, which the statistics show.
TEST(BoundLimits, LossBandsHoldAPlacementOnTheirLastDiagonals) {
  std::mt19937_64 rng(2112);
  auto random = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back("ACGT"[rng() % 4]);
    return s;
  };
  for (const int length : {600, 1000, 1500})
    for (const bool exactFirst : {true, false}) {
      const std::string precontig = random(6000);
      // The first pass's seed and the loss it accepts, as the placement chooses them.
      int seed = 12;
      while (seed < 24 &&
             double(length / seed) * double(precontig.size()) / std::pow(4.0, double(seed)) > 0.25)
        ++seed;
      const int d1 = std::min(128, 2 * (length / (2 * seed - 1) - 1));
      const int g = d1 / 2 + 1;
      const int piece = length / (g + 1);
      ASSERT_GE(piece, 8);
      // The sample from the precontig's letters at 2000 on, one letter left out in the middle
      // of each piece but the exact one, never in a run of equal letters (where the gap could
      // move into the next piece).
      std::string sample;
      std::size_t from = 2000;
      for (int k = 0; k <= g; ++k) {
        const bool spoilt = exactFirst ? k > 0 : k < g;
        const std::size_t cut = from + std::size_t(piece / 2);
        std::size_t out = cut;
        while (precontig[out] == precontig[out - 1] || precontig[out] == precontig[out + 1]) ++out;
        const std::size_t end = from + std::size_t(piece) + (spoilt ? 1 : 0);
        for (std::size_t q = from; q < end; ++q)
          if (!spoilt || q != out) sample.push_back(precontig[q]);
        from = end;
      }
      sample += precontig.substr(from, std::size_t(length) - sample.size());
      ASSERT_EQ(sample.size(), std::size_t(length));
      const std::string what =
          std::to_string(length) + (exactFirst ? " drifting up" : " drifting down");
      std::string fast = sample, plain = sample;
      const std::int32_t want = PlainSubStringAlignment(precontig, plain);
      ASSERT_EQ(want, 2000) << what;
      ASSERT_EQ(std::count(plain.begin(), plain.end(), '^'), g) << what;
      EXPECT_EQ(SubStringAlignment(precontig, fast), want) << what;
      EXPECT_EQ(fast, plain) << what;
      const RPlacementStats stats = LastPlacementStats();
      EXPECT_EQ(stats.BandPasses, 2) << what;
      EXPECT_EQ(stats.Loss, 2 * g) << what;
      EXPECT_FALSE(stats.WholeMatrix) << what;
      EXPECT_FALSE(stats.BandLeft) << what;
    }
}

}  // namespace
}  // namespace vexil
