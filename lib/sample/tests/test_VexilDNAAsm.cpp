#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "SmplVex.h"
#include "VexilDNAAsm.h"
#include "VexilGccBugs.h"
#include "VexilTestUtil.h"
#include "WorkerPool.h"

namespace vexil {
namespace {

std::string Upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

// The neighbour test as VexilDNAAsm.h describes it (ProbesAreNeighbors), one substring search
// per window of Other, every window (the last one included) tried; then the overlap test once
// for the first orientation with a common word.
bool PlainNeighbors(const std::string& goodA, const std::string& goodB, const REngScor& sc,
                    const REngAsm& pa) {
  const std::string own = Upper(goodA);
  for (const std::string& other : {Upper(goodB), Upper(ReverseComplement(goodB))}) {
    const int w = pa.WordSize;
    if (w < 1) return false;
    const int windows = static_cast<int>(other.size()) - w + 1;
    for (int i = 1; i <= windows; ++i) {
      if (own.find(other.substr(i - 1, w)) == std::string::npos) continue;
      if (SequencesOverlap(own, other, sc, pa)) return true;
      break;
    }
  }
  return false;
}

int PlainOrientation(const std::string& seq, const std::string& other, int w) {
  const std::string s = Upper(seq);
  const int windows = static_cast<int>(other.size()) - w + 1;
  if (w < 1) return 0;
  const std::string fw = Upper(other), rc = Upper(ReverseComplement(other));
  for (int i = 1; i <= windows; ++i)
    if (s.find(fw.substr(i - 1, w)) != std::string::npos) return 1;
  for (int i = 1; i <= windows; ++i)
    if (s.find(rc.substr(i - 1, w)) != std::string::npos) return -1;
  return 0;
}

std::unique_ptr<TVexObj> Sample(const std::string& bases, const std::string& name) {
  auto v = std::make_unique<TVexObj>();
  v->BuildFromScratch(bases, "/tmp/" + name + ".fasta", ">" + name, "");
  return v;
}

std::string Random(std::mt19937_64& rng, int n, const char* alpha = "ACGT", int an = 4) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(alpha[rng() % static_cast<std::uint64_t>(an)]);
  return s;
}

REngScor Scores() {
  REngScor s;
  DefaultEngScor(s);
  return s;
}

REngAsm Params() {
  REngAsm p;
  DefaultEngAsm(p);
  return p;
}

TEST(VexilDNAAsm, DefaultsAre20_80_25) {
  const REngAsm p = Params();
  EXPECT_EQ(p.WordSize, 20);
  EXPECT_EQ(p.IdentProc, 80);
  EXPECT_EQ(p.MinOverlap, 25);
}

TEST(SamplesAreNeighbors, OverlappingSamplesAreLinkedBothWays) {
  std::mt19937_64 rng(1);
  const std::string g = Random(rng, 300);
  auto a = Sample(g.substr(0, 200), "a");
  auto b = Sample(ReverseComplement(g.substr(100, 200)), "b");  // the other strand
  auto c = Sample(Random(rng, 200), "c");
  EXPECT_TRUE(SamplesAreNeighbors(*a, *b, Scores(), Params()));
  ASSERT_EQ(a->VeciniList.size(), 1u);
  ASSERT_EQ(b->VeciniList.size(), 1u);
  EXPECT_EQ(a->VeciniList[0], b.get());
  EXPECT_EQ(b->VeciniList[0], a.get());
  EXPECT_FALSE(SamplesAreNeighbors(*a, *c, Scores(), Params()));
  EXPECT_EQ(a->VeciniList.size(), 1u);
  EXPECT_TRUE(c->VeciniList.empty());
}

TEST(SamplesAreNeighbors, WindowEdges) {
  std::mt19937_64 rng(2);
  const std::string own = Random(rng, 200);
  // B's only common 20-letter word is its last window: found, since every window is tried.
  std::string b = Random(rng, 30) + own.substr(0, 30);
  auto A = Sample(own, "a");
  auto B = Sample(b, "b");
  REngAsm p = Params();
  p.IdentProc = 30;
  EXPECT_EQ(PlainNeighbors(own, b, Scores(), p), SamplesAreNeighbors(*A, *B, Scores(), p));
  EXPECT_TRUE(A->VeciniList.size() == 1u);
  // B of exactly 20 letters: one window, but an overlap shorter than MinOverlap.
  auto C = Sample(own.substr(50, 20), "c");
  EXPECT_FALSE(SamplesAreNeighbors(*A, *C, Scores(), Params()));
  // Shorter than a word: no window at all.
  auto D = Sample(own.substr(50, 19), "d");
  REngAsm small = Params();
  small.MinOverlap = 1;
  EXPECT_FALSE(SamplesAreNeighbors(*A, *D, Scores(), small));
}

// Similar, dissimilar, with N, with lower case, of unequal length: the indexed test and the
// window-by-window search agree on every pair.
TEST(SamplesAreNeighbors, IndexedTestEqualsThePlainSearchOnRandomPairs) {
  std::mt19937_64 rng(20261216);
  const REngScor sc = Scores();
  int found = 0;
  for (int t = 0; t < 3000; ++t) {
    REngAsm pa = Params();
    if (t % 4 == 1) pa.WordSize = 8;
    if (t % 4 == 2) pa.IdentProc = 60;
    const char* alpha = (t % 6 == 0) ? "ACGTN" : (t % 6 == 1 ? "acgtACGT" : "ACGT");
    const int an = (t % 6 == 0) ? 5 : (t % 6 == 1 ? 8 : 4);
    const std::string g = Random(rng, 40 + static_cast<int>(rng() % 300), alpha, an);
    std::string a = g.substr(0, rng() % (g.size() + 1));
    std::string b;
    if (t % 3 == 0) {
      b = Random(rng, static_cast<int>(rng() % 200), alpha, an);
    } else {
      const std::size_t from = rng() % (g.size() + 1);
      for (std::size_t i = from; i < g.size(); ++i) {
        const auto r = rng() % 100;
        if (r < 3) continue;
        if (r < 6) b.push_back(alpha[rng() % static_cast<std::uint64_t>(an)]);
        b.push_back(r < 12 ? alpha[rng() % static_cast<std::uint64_t>(an)] : g[i]);
      }
      b += Random(rng, static_cast<int>(rng() % 50), alpha, an);
      if (t % 2 == 0) b = ReverseComplement(b);
    }
    TNeighborProbe A, B;
    auto va = Sample(a, "a");
    auto vb = Sample(b, "b");
    A.Prepare(*va, pa.WordSize);
    B.Prepare(*vb, pa.WordSize);
    const bool fast = ProbesAreNeighbors(A, B, sc, pa);
    ASSERT_EQ(fast, PlainNeighbors(va->GoodBases(), vb->GoodBases(), sc, pa)) << "case " << t;
    // A without its index: B's two indexes, searched with A's windows, answer the same.
    TNeighborProbe bare, both;
    bare.PrepareUnindexed(*va);
    both.Prepare(*vb, pa.WordSize);
    both.IndexReverse(pa.WordSize);
    ASSERT_EQ(ProbesAreNeighbors(bare, both, sc, pa), fast)
        << "case " << t << ", A without an index";
    found += fast;
  }
  EXPECT_GT(found, 300);  // the cases exercise both answers
}

// The pairs that may share a word, against the plain pair loop over every word of both (as
// exact substrings, which a shared hash can only add to), on genomes full of repeats: a unit
// of 300 letters in forty copies, tandem runs of short units, and reads sampled over both
// strands. Each probe's look-up costs only its distinct sets of owners: a repeat that all its
// reads share is visited once per read, not once per word, so the work stays within a few
// times the pairs found, a fraction of what a loop over every word would look at.
TEST(SharedWords, CandidatesAreThePairsThatShareAWordAndStayBoundedUnderRepeats) {
  std::mt19937_64 rng(424242);
  for (int round = 0; round < 3; ++round) {
    const int w = round == 1 ? 8 : 20;
    const std::string unit = Random(rng, 300);
    std::string genome;
    for (int c = 0; c < 40; ++c) {
      genome += Random(rng, 200 + static_cast<int>(rng() % 400));
      genome += c % 5 == 4 ? std::string(120, 'A') + std::string(60, 'T') : unit;
      if (c % 7 == 3) {
        const std::string tandem = Random(rng, 2 + static_cast<int>(rng() % 5));
        for (int k = 0; k < 60; ++k) genome += tandem;
      }
    }
    std::vector<std::string> reads;
    for (int r = 0; r < (testing::kSlowBuild ? 80 : 160); ++r) {
      const std::size_t at = rng() % (genome.size() - 500);
      std::string read = genome.substr(at, 300 + rng() % 200);
      if (rng() % 10 == 0) read[rng() % read.size()] = 'N';
      if (r % 3 == 0) read = ReverseComplement(read);
      if (r % 11 == 0) read = Random(rng, 350);                    // shares nothing
      if (r % 13 == 0) read = read.substr(0, std::size_t(w) - 1);  // too short for a word
      reads.push_back(read);
    }
    std::vector<TNeighborProbe> probes(reads.size());
    std::vector<std::unique_ptr<TVexObj>> samples;
    for (std::size_t i = 0; i < reads.size(); ++i) {
      VEXIL_GCC_BUG_105651_BEGIN
      samples.push_back(Sample(reads[i], "r" + std::to_string(i)));
      VEXIL_GCC_BUG_105651_END
      probes[i].Prepare(*samples.back(), w);
    }
    TSharedWords shared, pooled;
    shared.Build(probes, w);
    // On the threads of a pool, a few passes at once: the same sets, asked the same way.
    static TWorkerPool pool(3);
    pooled.Build(probes, w, &pool);
    // The plain pair loop.
    auto words = [&](const std::string& s) {
      std::set<std::string> out;
      for (std::size_t p = 0; p + std::size_t(w) <= s.size(); ++p)
        out.insert(s.substr(p, std::size_t(w)));
      return out;
    };
    std::vector<std::set<std::string>> fw, rc;
    for (const TNeighborProbe& p : probes) {
      fw.push_back(words(p.Good));
      rc.push_back(words(p.GoodRC));
    }
    auto meets = [](const std::set<std::string>& a, const std::set<std::string>& b) {
      for (const std::string& x : a)
        if (b.count(x)) return true;
      return false;
    };
    std::int64_t pairs = 0, visited = 0;
    std::vector<std::uint8_t> forward, reverse;
    std::vector<std::uint8_t> pooledForward, pooledReverse;
    for (std::size_t i = 0; i < probes.size(); ++i) {
      shared.Candidates(static_cast<std::int32_t>(i), forward, reverse);
      visited += shared.LastVisited();
      pooled.Candidates(static_cast<std::int32_t>(i), pooledForward, pooledReverse);
      ASSERT_EQ(pooledForward, forward) << "round " << round << " probe " << i;
      ASSERT_EQ(pooledReverse, reverse) << "round " << round << " probe " << i;
      ASSERT_EQ(pooled.LastVisited(), shared.LastVisited()) << "round " << round << " probe " << i;
      for (std::size_t j = 0; j < probes.size(); ++j) {
        const bool f = j > i && meets(fw[i], fw[j]), r = j > i && meets(rc[i], fw[j]);
        ASSERT_EQ(forward[j] != 0, f)
            << "round " << round << " pair " << i << "," << j << " forward";
        ASSERT_EQ(reverse[j] != 0, r)
            << "round " << round << " pair " << i << "," << j << " reverse";
        pairs += f + r;
      }
    }
    // What a loop over every word of every probe, forward and reverse, would look at: the
    // owners of each word it meets.
    std::map<std::string, std::int64_t> owners;
    for (const auto& f : fw)
      for (const std::string& x : f) ++owners[x];
    std::int64_t perWord = 0;
    for (const TNeighborProbe& p : probes)
      for (const std::string* s : {&p.Good, &p.GoodRC})
        for (std::size_t q = 0; q + std::size_t(w) <= s->size(); ++q) {
          const auto it = owners.find(s->substr(q, std::size_t(w)));
          perWord += it == owners.end() ? 0 : it->second;
        }
    EXPECT_GT(pairs, testing::kSlowBuild ? 250 : 1000) << "round " << round;
    // Words of 8 letters recur by chance all over, so their sets of owners differ more often.
    EXPECT_LE(visited * (w >= 20 ? 5 : 2), perWord)
        << "round " << round << ": " << pairs << " pairs, " << visited << " owners visited";
    EXPECT_LE(visited, 64 * pairs)
        << "round " << round << ": " << perWord << " owners of every word";
  }
}

bool ShareWord(const std::string& a, const std::string& b, std::size_t w) {
  for (std::size_t p = 0; p + w <= a.size(); ++p)
    if (b.find(a.substr(p, w)) != std::string::npos) return true;
  return false;
}

// Probe I is offered exactly the later probes that share a word with it, forward or reverse
// complemented (by 64-bit hashes; random text has no collisions to speak of).
TEST(SharedWords, CandidatesAreTheLaterProbesThatShareAWord) {
  std::mt19937_64 rng(7);
  for (int t = 0; t < 300; ++t) {
    const std::size_t n = 2 + rng() % 7;
    const std::int32_t w = 4 + static_cast<std::int32_t>(rng() % 5);
    const std::string g = Random(rng, 300);
    std::vector<std::unique_ptr<TVexObj>> samples;
    std::vector<TNeighborProbe> probes(n);
    for (std::size_t k = 0; k < n; ++k) {
      std::string bases = g.substr(rng() % g.size(), rng() % 60);
      if (rng() % 3 == 0) bases = ReverseComplement(bases);
      if (rng() % 4 == 0) bases = Random(rng, static_cast<int>(rng() % 30));
      VEXIL_GCC_BUG_105651_BEGIN
      samples.push_back(Sample(bases, "s" + std::to_string(k)));
      VEXIL_GCC_BUG_105651_END
      probes[k].Prepare(*samples.back(), w);
    }
    TSharedWords shared;
    shared.Build(probes, w);
    std::vector<std::uint8_t> forward, reverse;
    for (std::size_t i = 0; i < n; ++i) {
      shared.Candidates(static_cast<std::int32_t>(i), forward, reverse);
      ASSERT_EQ(forward.size(), n);
      ASSERT_EQ(reverse.size(), n);
      for (std::size_t j = 0; j < n; ++j) {
        const std::size_t ww = static_cast<std::size_t>(w);
        EXPECT_EQ(forward[j] != 0, j > i && ShareWord(probes[i].Good, probes[j].Good, ww))
            << t << ": " << i << "-" << j;
        EXPECT_EQ(reverse[j] != 0, j > i && ShareWord(probes[j].GoodRC, probes[i].Good, ww))
            << t << ": " << i << "-" << j;
      }
    }
  }
}

// The longest sample goes without an index when it is longer than all behind it together.
TEST(SharedWords, UnindexedProbe) {
  const struct {
    std::vector<std::size_t> Lengths;
    std::int32_t Want;
  } cases[] = {
      {{}, -1},
      {{500}, -1},
      {{10000000, 700, 650, 710}, 0},
      {{900, 500, 500}, -1},
      {{300, 900, 800}, 1},
      {{700, 650, 1000}, 2},
      {{800, 800}, -1},
      {{801, 800}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(UnindexedProbe(c.Lengths), c.Want) << c.Lengths.size();
}

TEST(FindWordOrientation, ForwardFirstThenReverse) {
  std::mt19937_64 rng(3);
  const std::string seq = Random(rng, 100);
  const std::string word = seq.substr(10, 20);
  EXPECT_EQ(FindWordOrientation(seq, Random(rng, 5) + word + Random(rng, 5), 20), 1);
  EXPECT_EQ(FindWordOrientation(seq, ReverseComplement(word), 20), -1);
  // In both orientations: the forward pass comes first.
  const std::string both = seq + ReverseComplement(word);
  EXPECT_EQ(FindWordOrientation(both, word, 20), 1);
  EXPECT_EQ(FindWordOrientation(seq, Random(rng, 40), 20), 0);
  EXPECT_EQ(FindWordOrientation(seq, word.substr(0, 19), 20), 0);
  // Case does not matter.
  EXPECT_EQ(FindWordOrientation(Upper(seq), "acgt" + std::string(), 4),
            PlainOrientation(seq, "acgt", 4));
  for (int t = 0; t < 2000; ++t) {
    const std::string s = Random(rng, 1 + static_cast<int>(rng() % 200), "ACGTacgtN", 9);
    const std::string o = Random(rng, static_cast<int>(rng() % 40), "ACGTacgtN", 9);
    const int w = 1 + static_cast<int>(rng() % 6);
    ASSERT_EQ(FindWordOrientation(s, o, w), PlainOrientation(s, o, w)) << t;
  }
}

TEST(FileKinds, ExtensionsAndRecordCounts) {
  EXPECT_TRUE(IsProjectFile("/x/y.sorloproj"));
  EXPECT_TRUE(IsProjectFile("y.SORLOPROJ"));
  EXPECT_FALSE(IsProjectFile("x.SorloProj.bak"));
  EXPECT_FALSE(IsProjectFile("SorloProj"));
  EXPECT_TRUE(IsSupportedFile("a.ab1"));
  EXPECT_TRUE(IsSupportedFile("a.SCF"));
  EXPECT_TRUE(IsSupportedFile("a.gb"));
  EXPECT_FALSE(IsSupportedFile("a.SorloProj"));

  testing::TempDir dir;
  testing::RecordingNotifier notes;
  testing::WriteFileBytes(dir / "one.fasta", ">seq a->b\r\nACGT\r\n");
  testing::WriteFileBytes(dir / "two.fasta", ">a\nACGT\n>b\nACGT\n");
  testing::WriteFileBytes(dir / "one.gb",
                          "LOCUS x\nCOMMENT see http://example.org\nORIGIN\n 1 acgt\n//\n");
  testing::WriteFileBytes(dir / "two.gb",
                          "LOCUS x\nORIGIN\n 1 acgt\n//\nLOCUS y\nORIGIN\n 1 acgt\n//\n");
  EXPECT_FALSE(IsMultiFastaFile(dir / "one.fasta"));
  EXPECT_TRUE(IsMultiFastaFile(dir / "two.fasta"));
  EXPECT_FALSE(IsMultiFastaFile(dir / "two.gb"));  // not a FASTA name
  EXPECT_FALSE(IsMultiGbkFile(dir / "one.gb"));
  EXPECT_TRUE(IsMultiGbkFile(dir / "two.gb"));
  EXPECT_FALSE(IsMultiGbkFile(dir / "missing.gb"));
  EXPECT_FALSE(IsMultiFastaFile(dir / "missing.fasta"));
}

}  // namespace
}  // namespace vexil
