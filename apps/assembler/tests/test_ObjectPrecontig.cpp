#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <random>
#include <sstream>

#include "Alignments.h"
#include "AllocationSeam.h"
#include "AsmJobEx.h"
#include "AsmWorkload.h"
#include "ObjectPrecontig.h"
#include "ReadSimulator.h"
#include "SmplVex.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

std::string Random(std::mt19937_64& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back("ACGT"[rng() % 4]);
  return s;
}

std::unique_ptr<TVexObj> Sample(const std::string& bases, const std::string& name) {
  auto v = std::make_unique<TVexObj>();
  v->BuildFromScratch(bases, "/data/" + name + ".scf", ">" + name, "");
  return v;
}

// The scores and limits sorlocon runs with, the minimum overlap lowered where a fixture
// needs a short one.
TPrecObj Precontig(std::int32_t minOverlap = 25, std::int32_t ident = 80) {
  TPrecObj p;
  DefaultEngScor(p.Scores);
  p.AsmblParam.WordSize = 20;
  p.AsmblParam.IdentProc = ident;
  p.AsmblParam.MinOverlap = minOverlap;
  return p;
}

TEST(TPrecObj, DefinePrecontigSeedsFromGoodBasesUpperCased) {
  TPrecObj p = Precontig();
  auto seed = Sample("acgtNNacgt", "Seed");
  seed->setBaseGr(1, true);
  seed->setBaseGr(10, true);
  p.DefinePrecontig(*seed);
  EXPECT_EQ(p.Bases(), "CGTNNACG");
  EXPECT_EQ(p.ParentName, "Seed");
  EXPECT_TRUE(seed->Assembled);
  p.DefinePrecontig(*seed);  // a plain append: no duplicate test
  EXPECT_EQ(p.AssembledList, (std::vector<std::string>{"Seed", "Seed"}));
  EXPECT_EQ(p.PrecontigLength(), 8);
}

TEST(TPrecObj, IdenticalSampleGivesExactlyTheConsensus) {
  std::mt19937_64 rng(1);
  const std::string g = Random(rng, 60);
  TPrecObj p = Precontig();
  auto a = Sample(g, "a");
  auto b = Sample(g, "b");
  p.DefinePrecontig(*a);
  EXPECT_TRUE(p.OverlapVex(*b, false));
  EXPECT_EQ(p.Bases(), g);
  EXPECT_EQ(p.AssembledList, (std::vector<std::string>{"a", "b"}));
}

TEST(TPrecObj, SampleInsideKeepsTheLengthAndMarksItsGap) {
  std::mt19937_64 rng(2);
  const std::string g = Random(rng, 100);
  std::string inner = g.substr(20, 60);
  inner.erase(30, 1);  // the sample lacks precontig letter 51
  TPrecObj p = Precontig();
  auto a = Sample(g, "a");
  auto b = Sample(inner, "b");
  p.DefinePrecontig(*a);
  ASSERT_TRUE(p.OverlapVex(*b, false));
  ASSERT_EQ(p.Bases().size(), 100u);
  EXPECT_EQ(p.Bases().find_first_of("EX"), p.Bases().find_last_of("EX"));
  std::string expect = g;
  const std::size_t x = p.Bases().find('X');
  ASSERT_NE(x, std::string::npos);
  expect[x] = 'X';
  EXPECT_EQ(p.Bases(), expect);
  EXPECT_GE(x, 49u);  // the gap sits where the letter is missing (within its run of equals)
  EXPECT_LE(x, 51u);
}

TEST(TPrecObj, RightExtensionGrowsByTheTail) {
  std::mt19937_64 rng(3);
  const std::string g = Random(rng, 40);
  const std::string tail = Random(rng, 15);
  TPrecObj p = Precontig(20);
  auto a = Sample(g, "a");
  auto b = Sample(g.substr(20) + tail, "b");
  p.DefinePrecontig(*a);
  ASSERT_TRUE(p.OverlapVex(*b, false));
  EXPECT_EQ(p.Bases(), g + tail);
  // The same overlap is too short for the default minimum.
  TPrecObj q = Precontig(25);
  auto c = Sample(g.substr(20) + tail, "c");
  q.DefinePrecontig(*a);
  EXPECT_FALSE(q.OverlapVex(*c, false));
  EXPECT_EQ(q.Bases(), g);
  EXPECT_EQ(q.AssembledList.size(), 1u);
}

TEST(TPrecObj, FacingOverhangsCountAgainstTheIdentity) {
  // 30 common letters, then 10 different letters on each side: the facing tails are compared.
  std::mt19937_64 rng(4);
  const std::string common = Random(rng, 30);
  std::string ta = "AAAAAAAAAA", tb = "CCCCCCCCCC";
  TPrecObj p = Precontig(25, 80);
  auto a = Sample(common + ta, "a");
  auto b = Sample(common + tb, "b");
  p.DefinePrecontig(*a);
  EXPECT_FALSE(p.OverlapVex(*b, false));  // 30 of 40 columns agree: 75 %
  p.AsmblParam.IdentProc = 75;
  EXPECT_TRUE(p.OverlapVex(*b, false));  // equality passes
  EXPECT_EQ(p.Bases(), common + "EEEEEEEEEE");
}

TEST(TPrecObj, ReverseComplementsThePassingSampleOnce) {
  std::mt19937_64 rng(5);
  const std::string g = Random(rng, 80);
  const std::string ext = g.substr(30) + Random(rng, 20);
  TPrecObj p = Precontig();
  auto a = Sample(g, "a");
  auto b = Sample(ReverseComplement(ext), "b");
  p.DefinePrecontig(*a);
  ASSERT_TRUE(p.OverlapVex(*b, true));
  EXPECT_TRUE(b->Reversed());
  EXPECT_EQ(b->Bases(), ext);
  EXPECT_EQ(p.Bases(), g + ext.substr(50));
  // A failing test leaves the sample as it was.
  auto c = Sample(Random(rng, 60), "c");
  const std::string before = c->Bases();
  EXPECT_FALSE(p.OverlapVex(*c, true));
  EXPECT_FALSE(c->Reversed());
  EXPECT_EQ(c->Bases(), before);
}

// Every allocation of a merge that grows the precontig fails in turn, for a sample that
// passes as it is and one that passes reversed: a merge that fails leaves the precontig, its
// list of members and the sample as they were, and the same merge then succeeds.
TEST(TPrecObj, AMergeThatRunsOutOfMemoryLeavesThePrecontigAsItWas) {
  std::mt19937_64 rng(9);
  const std::string g = Random(rng, 400);
  const std::string ext = g.substr(200) + Random(rng, 900);
  for (const bool reverse : {false, true}) {
    int failures = 0;
    for (std::int64_t k = 1;; ++k) {
      TPrecObj p = Precontig();
      auto a = Sample(g, "a");
      auto b = Sample(reverse ? ReverseComplement(ext) : ext, "b");
      p.DefinePrecontig(*a);
      const std::string bases = b->Bases();
      bool failed = false, merged = false;
      {
        const testing::TFailingAllocation seam(k);
        try {
          merged = p.OverlapVex(*b, reverse);
        } catch (const std::bad_alloc&) {
        } catch (const EAlignmentMemoryError&) {  // the alignment's own report of it
        }
        failed = seam.Failed();
      }
      if (!failed) {
        ASSERT_TRUE(merged);
        break;
      }
      ++failures;
      ASSERT_EQ(p.Bases(), g) << "allocation " << k;
      ASSERT_EQ(p.AssembledList, (std::vector<std::string>{"a"})) << "allocation " << k;
      ASSERT_TRUE(p.OverlapVex(*b, reverse)) << "allocation " << k;
      EXPECT_EQ(p.Bases(), g + ext.substr(200)) << "allocation " << k;
      EXPECT_EQ(p.AssembledList, (std::vector<std::string>{"a", "b"})) << "allocation " << k;
      EXPECT_EQ(b->Reversed(), reverse) << "allocation " << k;
      EXPECT_EQ(b->Bases(), reverse ? ReverseComplement(bases) : bases) << "allocation " << k;
    }
    EXPECT_GT(failures, 10);
  }
}

TEST(TPrecObj, MismatchMarksStayAndCountForLaterSamples) {
  std::mt19937_64 rng(6);
  const std::string g = Random(rng, 150);
  TPrecObj p = Precontig(25, 97);
  auto r1 = Sample(g.substr(40, 80), "r1");
  std::string e2 = g.substr(0, 80);
  e2[60] = e2[60] == 'A' ? 'C' : 'A';
  auto r2 = Sample(e2, "r2");
  p.DefinePrecontig(*r1);
  ASSERT_TRUE(p.OverlapVex(*r2, false));  // 39 of 40 columns
  ASSERT_EQ(p.Bases().size(), 120u);
  EXPECT_EQ(p.Bases()[60], 'E');
  // An exact copy of the reference text now meets the mark as a mismatch.
  auto r3 = Sample(g.substr(50, 100), "r3");
  p.AsmblParam.IdentProc = 100;
  EXPECT_FALSE(p.OverlapVex(*r3, false));
  p.AsmblParam.IdentProc = 98;
  ASSERT_TRUE(p.OverlapVex(*r3, false));  // 69 of 70
  EXPECT_EQ(p.Bases()[60], 'E');
  EXPECT_EQ(p.Bases().size(), 150u);
}

TEST(TPrecObj, PlacementSetsTheOffsetOfBaseOneAndInsertsGaps) {
  std::mt19937_64 rng(7);
  const std::string g = Random(rng, 100);
  TPrecObj p = Precontig();
  auto seed = Sample(g, "seed");
  p.DefinePrecontig(*seed);
  // Three trimmed letters in front, then precontig letters 31..70 with letter 51 missing.
  std::string body = g.substr(30, 40);
  body.erase(20, 1);
  auto s = Sample("TTT" + body, "s");
  for (int i = 1; i <= 3; ++i) s->setBaseGr(i, true);
  ASSERT_EQ(s->GoodQVStart(), 4);
  ASSERT_TRUE(p.SubStringAlignment(*s));
  // The good region starts in column 30; base 1 three columns earlier.
  EXPECT_EQ(s->AsmOffset(), 27);
  EXPECT_EQ(s->NrOfBases(), 43);
  const std::string placed = s->Bases().substr(3);
  ASSERT_EQ(placed.size(), 40u);
  EXPECT_EQ(placed.find('-'), placed.rfind('-'));
  std::string expect = g.substr(30, 40);
  expect[placed.find('-')] = '-';
  EXPECT_EQ(placed, expect);
  // The seed itself lands at column 0.
  ASSERT_TRUE(p.SubStringAlignment(*seed));
  EXPECT_EQ(seed->AsmOffset(), 0);
}

TEST(TPrecObj, AssembledListOperations) {
  testing::RecordingNotifier notes;
  TPrecObj p;
  EXPECT_EQ(p.UrmatorulComposit(), "");
  ASSERT_EQ(notes.Messages.size(), 1u);
  EXPECT_EQ(notes.Messages[0].kind, TMsgKind::mkBugReport);
  p.AddComposit("Read1");
  p.AddComposit("READ1");
  p.AddComposit("Read2");
  EXPECT_EQ(p.AssembledList, (std::vector<std::string>{"Read1", "Read2"}));
  EXPECT_EQ(p.IndexOfComposit("read2"), 1);
  EXPECT_EQ(p.IndexOfComposit("Read3"), -1);
  EXPECT_EQ(p.UrmatorulComposit(), "Read1");
  p.DeleteComposit("Read3");
  ASSERT_EQ(notes.Messages.size(), 2u);
  EXPECT_EQ(notes.Messages[1].kind, TMsgKind::mkError);
  EXPECT_EQ(notes.Messages[1].text,
            "Can't delete this Composite because it doesn't exist!!! \r\n[Read3]");
  EXPECT_EQ(p.AssembledList.size(), 2u);
  p.DeleteComposit("read1");
  EXPECT_EQ(p.AssembledList, (std::vector<std::string>{"Read2"}));
  // The names behind a deleted one move up, and a name can come back.
  EXPECT_EQ(p.IndexOfComposit("READ2"), 0);
  EXPECT_EQ(p.IndexOfComposit("Read1"), -1);
  p.AddComposit("read1");
  EXPECT_EQ(p.IndexOfComposit("READ1"), 1);

  auto a = Sample("ACGT", "Read2");
  auto b = Sample("ACGT", "b");
  auto c = Sample("ACGT", "read2");
  EXPECT_FALSE(p.CanMergeVex(*b));
  b->vAddVecin(c.get());
  EXPECT_FALSE(p.CanMergeVex(*b));  // the comparison keeps case
  b->vAddVecin(a.get());
  EXPECT_TRUE(p.CanMergeVex(*b));
}

// ---- A whole job -----------------------------------------------------------------------

// Everything a job produces (lines in order with offset, orientation and bases, then the log
// without the elapsed time and with the folders replaced), folded to a 64-bit FNV-1a digest.
std::uint64_t JobDigest(std::int32_t threads, std::size_t& length) {
  testing::TempDir in, out;
  testing::RSimSettings st;
  st.Seed = 4242;
  st.RefLength = 6000;
  st.ReadLength = 800;
  st.NrOfReads = 60;
  testing::TReadSimulator sim(st);
  const std::vector<std::string> files = sim.WriteScf(in.str());
  TRamLog log;
  TAsmJob job;
  job.Log = &log;
  DefaultEngScor(job.EngScor);
  job.MaximImport = 1000;
  job.ProjName = out / "Golden.SorloProj";
  job.ContigPrefix = "Contig - ";
  job.ContigExt = ".FASTA";
  job.AutoSaveContig = false;
  job.NeighborThreads = threads;
  job.LoadSamples(files);
  EXPECT_TRUE(job.StartAssembly(false));
  std::ostringstream s;
  for (std::int32_t i = 0; i < job.Count(); ++i) {
    TVexObjEx* v = job.GetLine(i);
    s << v->ScreenName() << ' ' << v->AsmOffset() << ' ' << v->Reversed() << ' ' << v->Bases()
      << '\n';
  }
  std::string text = log.GetText();
  for (const std::string& dir : {in.str(), out.str()})
    for (std::size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at))
      text.replace(at, dir.size(), "<dir>");
  const auto t = text.find("Time: ");
  if (t != std::string::npos) text.erase(t, text.find('\r', t) - t);
  s << text;
  const std::string all = s.str();
  length = all.size();
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (unsigned char ch : all) h = (h ^ ch) * 0x100000001B3ULL;
  return h;
}

// The outcome of a 60-read job, recorded once from the cell-by-cell alignments: any change of
// a tie, a traceback step or a placement shows here.
TEST(TPrecObjJob, SixtyReadJobKeepsItsRecordedOutcome) {
  for (std::int32_t threads : {1, 4}) {
    std::size_t length = 0;
    const std::uint64_t digest = JobDigest(threads, length);
    EXPECT_EQ(length, 77349u) << threads;
    EXPECT_EQ(digest, 0xE80B3765D4A4D4ABULL)
        << std::hex << digest << std::dec << " threads " << threads;
  }
}

// ---- Whole workloads ---------------------------------------------------------------------

using testing::kSlowBuild;

struct RRecordedOutcome {
  testing::TWorkload W;
  std::size_t ResultBytes;
  std::uint64_t Result;
  std::size_t LogBytes;
  std::uint64_t Log;
};

// Runs the workload on each thread count and compares everything it produced (lines,
// offsets, orientation, bases, quality values, trimmed flags, contig piece files, the log
// without its time lines) with the recorded outcome.
void ExpectRecordedOutcome(const RRecordedOutcome& Want,
                           std::initializer_list<std::int32_t> Threads) {
  const char* name = testing::WorkloadName(Want.W);
  for (const std::int32_t threads : Threads) {
    // A fresh input folder for every run: a job moves the samples of other groups out of it.
    testing::TempDir in, out;
    testing::RWorkloadInput input;
    std::string why;
    if (!testing::MakeWorkload(Want.W, in.path(), input, why)) GTEST_SKIP() << name << ": " << why;
    const testing::RJobOutcome o = testing::RunJob(input, in.path(), out.path(), threads);
    EXPECT_TRUE(o.Assembled) << name << ", threads " << threads;
    EXPECT_EQ(o.Result.size(), Want.ResultBytes) << name << ", threads " << threads;
    EXPECT_EQ(testing::Digest(o.Result), Want.Result)
        << name << ", threads " << threads << ": result 0x" << std::hex
        << testing::Digest(o.Result);
    EXPECT_EQ(o.Log.size(), Want.LogBytes) << name << ", threads " << threads;
    EXPECT_EQ(testing::Digest(o.Log), Want.Log)
        << name << ", threads " << threads << ": log 0x" << std::hex << testing::Digest(o.Log);
  }
}

// Outcomes recorded while every read was still aligned against every row of the precontig.
TEST(TPrecObjJob, PlateKeepsItsRecordedOutcome) {
  ExpectRecordedOutcome(
      {testing::TWorkload::wlPlate, 346710, 0x7E045E2AD7CAFAC6ULL, 30617, 0xFA3362B748286058ULL},
      {1, 4});
}

TEST(TPrecObjJob, FiveHundredReadJobKeepsItsRecordedOutcome) {
  if (kSlowBuild) GTEST_SKIP() << "500 reads of 1,000 bases: left to the optimised build";
  ExpectRecordedOutcome({testing::TWorkload::wlReads500, 2743888, 0x6D59C0E0BE619C88ULL, 191211,
                         0x94CC42D7CAFF4EACULL},
                        {1, 4});
}

// Recorded before the growth step read the precontig's word index and filled whole matrices
// by columns: the job at finishing scale keeps its outcome.
TEST(TPrecObjJob, ThousandReadJobKeepsItsRecordedOutcome) {
  if (kSlowBuild) GTEST_SKIP() << "1,000 reads of 1,000 bases: left to the optimised build";
  ExpectRecordedOutcome({testing::TWorkload::wlReads1000, 5490572, 0x05C951D4DF1695D9ULL, 401973,
                         0x071423E152641687ULL},
                        {1, 4});
}

TEST(TPrecObjJob, TwoThousandReadJobKeepsItsRecordedOutcome) {
  if (kSlowBuild) GTEST_SKIP() << "2,000 reads of 1,000 bases: left to the optimised build";
  ExpectRecordedOutcome({testing::TWorkload::wlReads2000, 10980024, 0x7422F37AFA53D069ULL, 802221,
                         0xEEFD7CB401553618ULL},
                        {4});
}

TEST(TPrecObjJob, LongReferenceJobKeepsItsRecordedOutcome) {
  if (kSlowBuild) GTEST_SKIP() << "an 85 kb reference: left to the optimised build";
  ExpectRecordedOutcome({testing::TWorkload::wlLongRef85k, 699947, 0x256DB719C4BE0479ULL, 3124,
                         0x7E377A3E37759BF2ULL},
                        {1, 4});
}

// These two ran out of memory while every traceback kept the product of the two lengths, so
// no outcome of the full matrix exists: theirs were recorded once the bands and tiles stood,
// whose equivalence with the full form the alignment tests show. They guard against change.
TEST(TPrecObjJob, MegabaseReferenceJobKeepsItsOutcome) {
  if (kSlowBuild) GTEST_SKIP() << "a 1 Mb reference: left to the optimised build";
  ExpectRecordedOutcome({testing::TWorkload::wlLongRef1M, 8019953, 0x3627713D9F6D6AF0ULL, 3126,
                         0xDAD8BC31002F2F48ULL},
                        {1, 4});
}

TEST(TPrecObjJob, TwoLongSequencesJobKeepsItsOutcome) {
  if (kSlowBuild) GTEST_SKIP() << "two sequences of 100 kb: left to the optimised build";
  ExpectRecordedOutcome({testing::TWorkload::wlTwoLong100k, 1403527, 0x19C8C424F633BB15ULL, 1109,
                         0x7E8E594A9A59B2E8ULL},
                        {1, 4});
}

}  // namespace
}  // namespace vexil
