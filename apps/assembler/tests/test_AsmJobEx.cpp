#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "Alignments.h"
#include "AsmJobEx.h"
#include "ObjectPrecontig.h"
#include "ReadSimulator.h"
#include "SmplVex.h"
#include "VexilDNAAsm.h"
#include "VexilGccBugs.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using testing::ExactRead;
using testing::RSimRead;
using testing::RSimSettings;
using testing::TReadSimulator;

// A job set up as sorlocon sets one up: the system's scores, log and output names.
struct JobFixture {
  explicit JobFixture(const std::string& outDir) {
    job.Log = &log;
    DefaultEngScor(job.EngScor);
    job.MaximImport = 1000;
    job.ProjName = outDir + "/Project.SorloProj";
    job.ContigPrefix = "Contig - ";
    job.ContigExt = ".FASTA";
    job.AutoSaveContig = false;
  }
  bool Has(const std::string& text) const { return log.GetText().find(text) != std::string::npos; }
  TRamLog log;
  TAsmJob job;
};

// A line of the matrix: the bases (with QVs when given, through an SCF file) at an offset.
TVexObjEx* AddLine(TAsmJob& job, const testing::TempDir& dir, const std::string& name,
                   const std::string& bases, const std::vector<std::uint8_t>& qv,
                   std::int32_t offset, bool isRef = false) {
  auto v = std::make_unique<TVexObjEx>();
  if (qv.empty()) {
    v->BuildFromScratch(bases, dir / (name + ".fasta"), ">" + name, "");
  } else {
    RSimRead r;
    r.Name = name;
    r.Bases = bases;
    r.QV = qv;
    if (bases.size() < 3) {  // an SCF file needs 3 bases: pad both ends, keep the columns
      r.Bases = "T" + bases + "T";
      r.QV.insert(r.QV.begin(), 50);
      r.QV.push_back(50);
      --offset;
    }
    const std::string f = dir / (name + ".scf");
    TReadSimulator::WriteReadAsScf(r, f);
    EXPECT_TRUE(v->ImportChromatogram(f));
    EXPECT_TRUE(v->QVExist());
    v->EngTrim1.GoodQVTresh = 0;  // no quality trimming: the fixture sets the trimmed cells
    v->TrimEngine();
    // The readers store characters outside the base set as "N"; a matrix cell may hold them.
    const std::int32_t pad = bases.size() < 3 ? 1 : 0;
    for (std::size_t i = 0; i < bases.size(); ++i)
      v->setBase(static_cast<std::int32_t>(i) + 1 + pad, bases[i]);
  }
  if (qv.empty())
    for (std::size_t i = 0; i < bases.size(); ++i)
      v->setBase(static_cast<std::int32_t>(i) + 1, bases[i]);
  v->SetAsmOffset(offset);
  v->IsReference = isRef;
  return isRef ? job.InsertLine(0, std::move(v)) : job.AddLine(std::move(v));
}

TEST(ColumnConsensus, QualityRuleAndVote) {
  testing::TempDir dir;
  {
    // With QVs everywhere the single highest QV decides, the first of equals; without QVs on
    // one line the weighted vote does.
    TAsmJob job;
    AddLine(job, dir, "a", "A", {45}, 0);
    AddLine(job, dir, "g1", "G", {40}, 0);
    AddLine(job, dir, "g2", "g", {40}, 0);
    EXPECT_EQ(job.ColumnConsensus(0), 'A');
    AddLine(job, dir, "plain", "T", {}, 5);  // no QVs, but not at column 0
    EXPECT_EQ(job.ColumnConsensus(0), 'A');
  }
  {
    TAsmJob job;
    AddLine(job, dir, "a", "A", {45}, 0);
    AddLine(job, dir, "g1", "G", {40}, 0);
    AddLine(job, dir, "g2", "G", {}, 0);  // no QVs: the vote, G 70 against A 35
    EXPECT_EQ(job.ColumnConsensus(0), 'G');
  }
  {
    TAsmJob job;
    AddLine(job, dir, "a", "A", {30}, 0);
    AddLine(job, dir, "g1", "G", {40}, 0);
    AddLine(job, dir, "g2", "G", {40}, 0);
    EXPECT_EQ(job.ColumnConsensus(0), 'G');
    AddLine(job, dir, "p", "-", {}, 1);
    EXPECT_EQ(job.ColumnConsensus(0), 'G');
  }
  {
    // A gap counts with QVTreshold.
    TAsmJob job;
    AddLine(job, dir, "gap", "-", {2}, 0);
    AddLine(job, dir, "a", "A", {20}, 0);
    EXPECT_EQ(job.QVTreshold(), 25);
    EXPECT_EQ(job.ColumnConsensus(0), '-');
    job.SetQVTreshold(20);
    EXPECT_EQ(job.ColumnConsensus(0), '-');  // the first of equals
    job.SetQVTreshold(19);
    EXPECT_EQ(job.ColumnConsensus(0), 'A');
  }
  {
    // An N scores 1; trimmed cells and empty cells never win.
    TAsmJob job;
    TVexObjEx* t = AddLine(job, dir, "t", "CCC", {50, 50, 50}, 0);
    t->setBaseGr(1, true);
    AddLine(job, dir, "n", "NAA", {2, 60, 2}, 0);
    EXPECT_EQ(job.ColumnConsensus(0), 'N');
    EXPECT_EQ(job.ColumnConsensus(1), 'A');
    EXPECT_EQ(job.ColumnConsensus(2), 'C');
    EXPECT_EQ(job.ColumnConsensus(7), 0);
  }
}

TEST(ColumnConsensus, WeightedVoteWithoutQVs) {
  testing::TempDir dir;
  struct Case {
    std::vector<std::string> column;
    char expect;
  };
  const Case cases[] = {
      {{"A", "C"}, 'A'},                               // 35 : 35, the first in character order
      {{"C", "A"}, 'A'},      {{"G", "G", "A"}, 'G'},  // 70 : 35
      {{"N", "N", "A"}, 'N'},                          // 40 : 35
      {{"N", "A"}, 'A'},                               // 20 : 35
      {{"n", "A"}, 'A'},       // a lower-case n weighs 35 as N; A comes first
      {{"-", "A"}, '-'},       // "-" comes before the letters
      {{"A", "*", "A"}, '-'},  // a character outside the set spoils the column
      {{"a", "c", "c"}, 'C'},
  };
  for (const Case& c : cases) {
    TAsmJob job;
    VEXIL_GCC_BUG_105651_BEGIN
    for (std::size_t i = 0; i < c.column.size(); ++i)
      AddLine(job, dir, "l" + std::to_string(i), c.column[i], {}, 0);
    VEXIL_GCC_BUG_105651_END
    std::string shown;
    for (const auto& s : c.column) shown += s;
    EXPECT_EQ(job.ColumnConsensus(0), c.expect) << shown;
  }
  TAsmJob job;
  AddLine(job, dir, "x", "Nn", {}, 0);
  EXPECT_EQ(job.Weight(0, 0), 20);
  EXPECT_EQ(job.Weight(1, 0), 35);
}

TEST(ColumnConsensus, ReferenceOnlyVetoes) {
  testing::TempDir dir;
  TAsmJob job;
  TVexObjEx* ref = AddLine(job, dir, "ref", "ACGTACGTAC", {}, 0, true);
  ref->setBaseGr(10, true);
  AddLine(job, dir, "s", "ccgTAAGT", {20, 20, 20, 20, 20, 20, 20, 20}, 3);
  job.BuildContigLine();
  ASSERT_TRUE(job.ContigExists());
  // Columns 3..8 are covered untrimmed by both: the sample's bases upper-cased; column 9 is
  // trimmed in the reference, column 10 lies beyond it.
  EXPECT_EQ(job.Contig()->Bases(), "...CCGTAA..");
  EXPECT_EQ(job.Contig()->ParentFileName, job.ContigFullName());
}

// Reads written as SCF files into a folder, loaded as sorlocon loads them.
std::vector<std::string> WriteReads(const testing::TempDir& dir,
                                    const std::vector<RSimRead>& reads) {
  return TReadSimulator::WriteReadsAsScf(reads, dir.str());
}

TEST(StartAssembly, TwoOverlappingReads) {
  testing::TempDir dir;
  TReadSimulator::TRng rng(11);
  const std::string g = TReadSimulator::RandomBases(rng, 500);
  auto files = WriteReads(dir, {ExactRead("r1", g.substr(0, 300)),
                                ExactRead("r2", ReverseComplement(g.substr(200, 300)))});
  JobFixture f(dir.str());
  f.job.LoadSamples(files);
  ASSERT_EQ(f.job.InputLines(), 2);
  ASSERT_TRUE(f.job.StartAssembly(false));
  EXPECT_TRUE(f.Has(" All samples assembled."));
  EXPECT_TRUE(f.Has(" Precontig: r1.scf"));
  ASSERT_TRUE(f.job.ContigExists());
  EXPECT_EQ(f.job.Contig()->ContigBases(), g.substr(5, 490));
  EXPECT_EQ(f.job.GetLine(0)->AsmOffset(), 0);
  EXPECT_TRUE(f.job.GetLine(1)->Reversed());
  EXPECT_TRUE(f.job.SmplUnAssem.empty());
}

TEST(StartAssembly, LonelySampleIsRemovedAndCounted) {
  testing::TempDir dir;
  TReadSimulator::TRng rng(12);
  const std::string g = TReadSimulator::RandomBases(rng, 500);
  auto files =
      WriteReads(dir, {ExactRead("r1", g.substr(0, 300)), ExactRead("r2", g.substr(200, 300)),
                       ExactRead("odd", TReadSimulator::RandomBases(rng, 300))});
  JobFixture f(dir.str());
  f.job.LoadSamples(files);
  ASSERT_TRUE(f.job.StartAssembly(false));
  EXPECT_TRUE(f.Has("    Sample 'odd' cannot be assembled because it has no neighbors."));
  EXPECT_TRUE(f.Has("      Hint: You may want to try to relax Trimming Engine parameters."));
  EXPECT_TRUE(f.Has(" Only 2 of 3 samples assembled."));
  EXPECT_EQ(f.job.SmplUnAssem, (std::vector<std::string>{files[2]}));
  EXPECT_EQ(f.job.InputLines(), 2);
}

TEST(StartAssembly, TooFewSamplesAbandonTheJob) {
  testing::TempDir dir;
  TReadSimulator::TRng rng(13);
  auto files = WriteReads(dir, {ExactRead("a", TReadSimulator::RandomBases(rng, 300)),
                                ExactRead("b", TReadSimulator::RandomBases(rng, 300))});
  JobFixture f(dir.str());
  f.job.LoadSamples(files);
  EXPECT_FALSE(f.job.StartAssembly(false));
  EXPECT_TRUE(
      f.Has("  Current job has been abandoned. Not enough samples were left after quality check."));
  EXPECT_TRUE(f.Has("              TASK ABORTED         "));
  EXPECT_EQ(f.job.InputLines(), 0);
  EXPECT_FALSE(f.job.ContigExists());
}

TEST(StartAssembly, ReferenceWithoutNeighboursIsDropped) {
  testing::TempDir dir;
  TReadSimulator::TRng rng(14);
  const std::string g = TReadSimulator::RandomBases(rng, 500);
  testing::WriteFileBytes(dir / "ref.fasta",
                          ">ref\r\n" + TReadSimulator::RandomBases(rng, 400) + "\r\n");
  auto files =
      WriteReads(dir, {ExactRead("r1", g.substr(0, 300)), ExactRead("r2", g.substr(200, 300))});
  JobFixture f(dir.str());
  f.job.SetReference(dir / "ref.fasta");
  ASSERT_TRUE(f.job.RefExists());
  f.job.LoadSamples(files);
  ASSERT_TRUE(f.job.StartAssembly(false));
  EXPECT_TRUE(f.Has("    No sample can be assembled to reference."));
  EXPECT_FALSE(f.job.RefExists());
  EXPECT_EQ(f.job.Contig()->ContigBases(), g.substr(5, 490));
}

TEST(StartAssembly, WithAReferenceTheContigCoversItsSpan) {
  testing::TempDir dir;
  TReadSimulator::TRng rng(15);
  const std::string g = TReadSimulator::RandomBases(rng, 600);
  testing::WriteFileBytes(dir / "ref.fasta", ">ref\r\n" + g.substr(50, 400) + "\r\n");
  auto files = WriteReads(dir, {ExactRead("r1", g.substr(0, 300)),
                                ExactRead("r2", ReverseComplement(g.substr(250, 300)))});
  JobFixture f(dir.str());
  f.job.SetReference(dir / "ref.fasta");
  f.job.LoadSamples(files);
  ASSERT_TRUE(f.job.StartAssembly(false));
  EXPECT_TRUE(f.Has(" Precontig: ref.fasta"));
  ASSERT_TRUE(f.job.RefExists());
  EXPECT_EQ(f.job.Contig()->ContigBases(), g.substr(50, 400));
  EXPECT_EQ(f.job.Contig()->ContigCount(), 1);
}

TEST(StartAssembly, OtherGroupMovesToSecondContigWithoutReplacingFiles) {
  testing::TempDir in;
  testing::TempDir out;
  TReadSimulator::TRng rng(16);
  const std::string g = TReadSimulator::RandomBases(rng, 500);
  const std::string h = TReadSimulator::RandomBases(rng, 500);
  auto files =
      WriteReads(in, {ExactRead("a1", g.substr(0, 300)), ExactRead("a2", g.substr(200, 300)),
                      ExactRead("a3", g.substr(100, 300)), ExactRead("b1", h.substr(0, 300)),
                      ExactRead("b2", h.substr(200, 300))});
  fs::create_directories(out.path() / "Second contig");
  testing::WriteFileBytes(out.path() / "Second contig" / "b1.scf", "keep me");
  JobFixture f(out.str());
  f.job.CopyFiles = false;
  f.job.LoadSamples(files);
  ASSERT_TRUE(f.job.StartAssembly(false));
  EXPECT_EQ(f.job.InputLines(), 3);
  EXPECT_TRUE(f.Has("belongs to a different contig"));
  EXPECT_EQ(testing::ReadFileBytes(out.path() / "Second contig" / "b1.scf"), "keep me");
  EXPECT_TRUE(fs::exists(out.path() / "Second contig" / "b2.scf"));
  EXPECT_FALSE(fs::exists(files[4]));
  // b1 moved beside the file it must not replace.
  int scf = 0;
  for (const auto& e : fs::directory_iterator(out.path() / "Second contig"))
    scf += e.path().extension() == ".scf";
  EXPECT_EQ(scf, 3);
}

// A read whose trace has no free sample between its peaks (one sample per base) cannot take a
// gap. With a base missing, its placement needs one: it is left out with a log line that names
// it and the column, and the contig is the one the other two reads give.
TEST(StartAssembly, AReadThatCannotTakeItsGapsIsLeftOut) {
  testing::TempDir dir;
  TReadSimulator::TRng rng(17);
  const std::string g = TReadSimulator::RandomBases(rng, 700);
  std::string damaged = g.substr(100, 260);
  damaged.erase(130, 1);
  std::vector<std::string> files = WriteReads(
      dir,
      {ExactRead("r1", g.substr(0, 400)), ExactRead("r2", ReverseComplement(g.substr(300, 400)))});
  files.push_back(dir / "tight.scf");
  TReadSimulator::WriteReadAsScf(ExactRead("tight", damaged), files.back(), 1);

  JobFixture without(dir.str());
  without.job.LoadSamples({files[0], files[1]});
  ASSERT_TRUE(without.job.StartAssembly(false));

  JobFixture f(dir.str());
  f.job.LoadSamples(files);
  ASSERT_EQ(f.job.InputLines(), 3);
  ASSERT_TRUE(f.job.StartAssembly(false)) << f.log.GetText();
  const std::string log = f.log.GetText();
  const std::size_t at = log.find(" Cannot insert gap at column ");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string tail = " of the sample 'tight': it is left out of the contig.\r\n";
  EXPECT_EQ(log.substr(log.find(' ', at + 29), tail.size()), tail) << log.substr(at, 100);
  EXPECT_TRUE(f.Has(" Only 2 of 3 samples assembled."));
  EXPECT_EQ(f.job.SmplUnAssem, (std::vector<std::string>{files[2]}));
  EXPECT_EQ(f.job.InputLines(), 2);
  EXPECT_EQ(f.job.Contig()->ContigBases(), without.job.Contig()->ContigBases());
  EXPECT_EQ(f.job.Contig()->ContigBases(), g.substr(5, 690));
}

class AbortingHost : public IJobHost {
 public:
  explicit AbortingHost(int abortAt) : FAbortAt(abortAt) { SetJobHost(this); }
  ~AbortingHost() override { SetJobHost(nullptr); }
  void ProcessMessages() override { ++Pumped; }
  bool AbortRequested() override { return ++Polled >= FAbortAt; }
  int Pumped = 0;
  int Polled = 0;

 private:
  int FAbortAt;
};

TEST(StartAssembly, EscapeDuringTheNeighbourSearch) {
  testing::TempDir dir;
  TReadSimulator::TRng rng(17);
  const std::string g = TReadSimulator::RandomBases(rng, 800);
  auto files =
      WriteReads(dir, {ExactRead("r1", g.substr(0, 300)), ExactRead("r2", g.substr(200, 300)),
                       ExactRead("r3", g.substr(400, 300)),
                       ExactRead("x", TReadSimulator::RandomBases(rng, 300))});
  JobFixture f(dir.str());
  f.job.LoadSamples(files);
  testing::RecordingNotifier notes;
  AbortingHost host(1);
  int aborted = 0;
  f.job.SetOnAbort([&](TAsmJob&) { ++aborted; });
  EXPECT_FALSE(f.job.StartAssembly(false));
  EXPECT_EQ(aborted, 1);
  EXPECT_EQ(host.Pumped, 1);
  ASSERT_EQ(notes.Messages.size(), 1u);
  EXPECT_EQ(notes.Messages[0].kind, TMsgKind::mkInfo);
  EXPECT_EQ(notes.Messages[0].text, "Task aborted");
  EXPECT_EQ(notes.Beeps, (std::vector<std::pair<int, int>>{{700, 70}, {200, 300}}));
  // Nothing removed; the links of the first outer sample are in place, no others.
  ASSERT_EQ(f.job.InputLines(), 4);
  EXPECT_EQ(f.job.GetLine(0)->vGetAllNeighbors(), "r2");
  EXPECT_EQ(f.job.GetLine(1)->vGetAllNeighbors(), "r1");
  EXPECT_TRUE(f.job.GetLine(2)->VeciniList.empty());
  EXPECT_FALSE(f.job.ContigExists());
}

TEST(StartAssembly, EscapeDuringPlacement) {
  testing::TempDir dir;
  TReadSimulator::TRng rng(18);
  const std::string g = TReadSimulator::RandomBases(rng, 800);
  auto files =
      WriteReads(dir, {ExactRead("r1", g.substr(0, 300)), ExactRead("r2", g.substr(200, 300)),
                       ExactRead("r3", g.substr(400, 300))});
  JobFixture f(dir.str());
  f.job.LoadSamples(files);
  testing::RecordingNotifier notes;
  AbortingHost host(2 + 1);  // two outer samples in the search, then the first placed line
  EXPECT_FALSE(f.job.StartAssembly(false));
  EXPECT_EQ(host.Pumped, 3);
  ASSERT_EQ(notes.Messages.size(), 1u);
  EXPECT_EQ(notes.Messages[0].text, "Task aborted");
  EXPECT_FALSE(f.job.ContigExists());
}

// An alignment that runs out of memory leaves its message and a line naming its cause in the
// job's log (which becomes Log.txt), not only on the screen.
TEST(StartAssembly, AlignmentOutOfMemoryIsLoggedWithItsCause) {
  testing::TempDir dir;
  TReadSimulator::TRng rng(19);
  const std::string g = TReadSimulator::RandomBases(rng, 500);
  auto files =
      WriteReads(dir, {ExactRead("r1", g.substr(0, 300)), ExactRead("r2", g.substr(200, 300))});
  JobFixture f(dir.str());
  f.job.LoadSamples(files);
  testing::RecordingNotifier notes;
  const std::uint64_t old = AlignmentMemoryLimit();
  SetAlignmentMemoryLimit(1024);
  const bool assembled = f.job.StartAssembly(false);
  SetAlignmentMemoryLimit(old);
  EXPECT_FALSE(assembled);
  EXPECT_TRUE(f.job.RanOutOfMemory());
  EXPECT_TRUE(f.Has(" [1] There is not sufficient memory to complete this task. Memory required: "))
      << f.log.GetText();
  EXPECT_TRUE(
      f.Has(" Cause: the overlap test of the sample 'r1' (290 good bases) with the sample 'r2' "
            "(290 good bases)."))
      << f.log.GetText();
  // The log is how the job tells the user: no box besides, from this thread or another.
  EXPECT_TRUE(notes.Messages.empty());
  EXPECT_TRUE(notes.Confirmations.empty());
}

// An overlap or a placement that runs out of memory changes nothing and passes the
// alignment's error, with its message and the lengths, to the job, which tells the user;
// nobody has been told yet.
TEST(TPrecObjMemory, FailedAlignmentsPassTheirErrorOn) {
  testing::RecordingNotifier notes;
  TReadSimulator::TRng rng(20);
  const std::string g = TReadSimulator::RandomBases(rng, 400);
  TPrecObj p;
  DefaultEngScor(p.Scores);
  DefaultEngAsm(p.AsmblParam);
  auto seed = std::make_unique<TVexObj>();
  seed->BuildFromScratch(g.substr(0, 300), "/x/a.fasta", ">a", "");
  auto other = std::make_unique<TVexObj>();
  other->BuildFromScratch(g.substr(100, 300), "/x/b.fasta", ">b", "");
  p.DefinePrecontig(*seed);
  const std::string precontig = p.Bases(), bases = other->Bases();
  const std::uint64_t old = AlignmentMemoryLimit();
  SetAlignmentMemoryLimit(64);
  auto failure = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const EAlignmentMemoryError& e) {
      return e.Details();
    }
    ADD_FAILURE() << "no EAlignmentMemoryError";
    return RAlignmentNoMemory();
  };
  const RAlignmentNoMemory overlap = failure([&] { p.OverlapVex(*other, false); });
  EXPECT_EQ(overlap.Text.rfind(
                "[1] There is not sufficient memory to complete this task. Memory required: ", 0),
            0u);
  EXPECT_EQ(overlap.LengthA, 300);
  EXPECT_EQ(overlap.LengthB, 300);
  EXPECT_GT(overlap.Bytes, 64u);
  const RAlignmentNoMemory placement = failure([&] { p.SubStringAlignment(*other); });
  EXPECT_EQ(placement.Text.rfind(
                "[2] There is not sufficient memory to complete this task. Memory required: ", 0),
            0u);
  EXPECT_EQ(placement.LengthA, 300);
  EXPECT_EQ(placement.LengthB, 300);
  SetAlignmentMemoryLimit(old);
  EXPECT_EQ(p.Bases(), precontig);
  EXPECT_EQ(other->Bases(), bases);
  EXPECT_EQ(p.AssembledList.size(), 1u);
  EXPECT_TRUE(notes.Messages.empty());
  EXPECT_TRUE(notes.Confirmations.empty());
  EXPECT_TRUE(p.OverlapVex(*other, false));
}

// The contig, the lines' order, offsets and bases, and the log: everything one run produces.
std::string Outcome(const JobFixture& f);

// The samples of other contigs, more than a batch of copies made ahead, copied to a folder
// where some of their names are taken: one thread and several copy the same bytes to the same
// names, keep what was there, leave no temporary file and log the same lines.
TEST(StartAssembly, OtherGroupsCopyToSecondContigAsOneThreadDoes) {
  testing::TempDir in;
  TReadSimulator::TRng rng(61);
  const std::string g = TReadSimulator::RandomBases(rng, 700);
  std::vector<RSimRead> reads;
  for (int r = 0; r < 4; ++r)
    reads.push_back(ExactRead("a" + std::to_string(r), g.substr(r * 130, 300)));
  for (int group = 0; group < 40; ++group) {
    const std::string h = TReadSimulator::RandomBases(rng, 320);
    reads.push_back(ExactRead("b" + std::to_string(group) + "x", h.substr(0, 220)));
    reads.push_back(ExactRead("b" + std::to_string(group) + "y", h.substr(100, 220)));
  }
  const std::vector<std::string> files = WriteReads(in, reads);
  std::string first;
  std::map<std::string, std::string> firstFolder;
  for (const int threads : {1, 3}) {
    testing::TempDir out;
    const fs::path second = out.path() / "Second contig";
    fs::create_directories(second);
    testing::WriteFileBytes(second / "b3x.scf", "keep me");
    testing::WriteFileBytes(second / "b30y.scf", "keep me too");
    JobFixture f(out.str());
    f.job.NeighborThreads = threads;
    f.job.LoadSamples(files);
    ASSERT_TRUE(f.job.StartAssembly(false)) << threads;
    EXPECT_EQ(f.job.InputLines(), 4) << threads;
    std::map<std::string, std::string> folder;
    for (const auto& e : fs::directory_iterator(second))
      folder[e.path().filename().string()] = testing::ReadFileBytes(e.path());
    EXPECT_EQ(folder.size(), 82u) << threads;
    EXPECT_EQ(folder["b3x.scf"], "keep me");
    EXPECT_EQ(folder["b30y.scf"], "keep me too");
    EXPECT_EQ(folder["b3x (2).scf"], testing::ReadFileBytes(in.path() / "b3x.scf"));
    EXPECT_EQ(folder["b17y.scf"], testing::ReadFileBytes(in.path() / "b17y.scf"));
    std::string outcome = Outcome(f);
    EXPECT_NE(outcome.find("Saved as: " + (second / "b30y (2).scf").string()), std::string::npos);
    for (std::size_t at; (at = outcome.find(out.str())) != std::string::npos;)
      outcome.replace(at, out.str().size(), "OUT");
    if (first.empty()) {
      first = outcome;
      firstFolder = folder;
    } else {
      EXPECT_EQ(outcome, first) << threads << " threads";
      EXPECT_EQ(folder, firstFolder) << threads << " threads";
    }
  }
}

std::string Outcome(const JobFixture& f) {
  std::ostringstream s;
  for (std::int32_t i = 0; i < f.job.Count(); ++i) {
    TVexObjEx* v = f.job.GetLine(i);
    s << v->ScreenName() << ' ' << v->AsmOffset() << ' ' << v->Reversed() << ' ' << v->Bases()
      << '\n';
  }
  // Everything but the elapsed time.
  const std::string log = f.log.GetText();
  const auto t = log.find("            Time: ");
  s << log.substr(0, t)
    << log.substr(log.find('\r', t == std::string::npos ? log.size() : t) == std::string::npos
                      ? log.size()
                      : log.find('\r', t == std::string::npos ? log.size() : t));
  return s.str();
}

TEST(StartAssembly, ThreadsGiveTheResultOfOneThread) {
  testing::TempDir dir;
  RSimSettings st;
  st.Seed = 99;
  st.RefLength = 4000;
  st.ReadLength = 600;
  st.Coverage = 4;
  TReadSimulator sim(st);
  auto files = sim.WriteScf(dir.str());
  std::string first;
  for (int threads : {1, 3, 8}) {
    testing::TempDir out;
    JobFixture f(out.str());
    f.job.NeighborThreads = threads;
    f.job.LoadSamples(files);
    f.job.StartAssembly(false);
    ASSERT_TRUE(f.job.ContigExists()) << threads;
    const std::string outcome = Outcome(f);
    if (first.empty())
      first = outcome;
    else
      EXPECT_EQ(outcome, first) << threads << " threads";
  }
}

// The files are imported ahead on the job's threads and taken in their turn: whatever the
// threads, the loading logs the same lines in the same order, keeps the same lines and refuses
// the same files, among them a missing file, a damaged trace, a folder, a project file and a
// plain sequence between the traces.
TEST(LoadSamples, ThreadsLoadAsOneThreadDoes) {
  testing::TempDir dir;
  RSimSettings st;
  st.Seed = 5;
  st.RefLength = 3000;
  st.ReadLength = 500;
  st.Coverage = 6;
  TReadSimulator sim(st);
  std::vector<std::string> files = sim.WriteScf(dir.str());
  ASSERT_GE(files.size(), 20u);
  testing::WriteFileBytes(dir / "broken.scf", std::string(".scf and then nothing a trace holds"));
  fs::create_directories(dir / "folder.scf");
  testing::WriteFileBytes(dir / "old.SorloProj", "x");
  testing::WriteFileBytes(dir / "plain.fasta", ">p\r\nACGTACGTTGCAACGTTTGA\r\n");
  files.insert(files.begin() + 2, dir / "missing.scf");
  files.insert(files.begin() + 5, dir / "broken.scf");
  files.insert(files.begin() + 9, dir / "folder.scf");
  files.insert(files.begin() + 17, dir / "old.SorloProj");
  files.insert(files.begin() + 18, dir / "plain.fasta");
  std::string first;
  for (int threads : {1, 3, 8}) {
    testing::TempDir out;
    JobFixture f(out.str());
    f.job.NeighborThreads = threads;
    f.job.KeepTraceLevels = threads != 8;
    f.job.LoadSamples(files);
    std::string outcome = Outcome(f);
    for (const std::string& file : f.job.SmplInvalid) outcome += "refused " + file + "\n";
    for (std::int32_t i = 0; i < f.job.Count(); ++i) {
      TVexObjEx* v = f.job.GetLine(i);
      outcome += std::to_string(v->NrOfSamples()) + " samples, trimmed at " +
                 std::to_string(v->GoodQVStart()) + "\n";
      for (std::int32_t b = 1; b <= v->NrOfBases(); ++b)
        outcome += std::to_string(v->Base2Smpl(b)) + ",";
      outcome += "\n";
    }
    if (first.empty())
      first = outcome;
    else
      EXPECT_EQ(outcome, first) << threads << " threads";
  }
  EXPECT_NE(first.find("refused " + (dir / "broken.scf")), std::string::npos);
  EXPECT_NE(first.find("File does not exist!"), std::string::npos);
}

// A message an import shows while a helper thread reads its file ahead comes on the job's own
// thread, in the file's turn: at the same point of the log as when one thread reads them all.
TEST(LoadSamples, MessagesOfAFileReadAheadComeInItsTurn) {
  testing::TempDir dir;
  RSimSettings st;
  st.Seed = 8;
  st.RefLength = 2000;
  st.ReadLength = 400;
  st.Coverage = 4;
  TReadSimulator sim(st);
  std::vector<std::string> files = sim.WriteScf(dir.str());
  ASSERT_GE(files.size(), 10u);
  // A feature value whose closing quote never comes: the GenBank reader shows an error box.
  const std::string gbk = dir / "open.gbk";
  testing::WriteFileBytes(
      gbk,
      "LOCUS       AB000001                  40 bp    DNA     linear   BCT 01-JAN-2000\n"
      "DEFINITION  one record.\n"
      "FEATURES             Location/Qualifiers\n"
      "     source          1..40\n"
      "                     /gene=\"open\n"
      "                     no end\n"
      "                     still none\n"
      "ORIGIN\n"
      "        1 gatcctccat atacaacggt gatcctccat atacaacggt\n"
      "//\n");
  files.insert(files.begin() + 6, gbk);
  struct TWhereShown : INotifier {
    const TRamLog* Log = nullptr;
    std::thread::id Main = std::this_thread::get_id();
    std::mutex Lock;
    std::vector<std::string> Shown;
    void Show(TMsgKind, const std::string&, const std::string& text) override {
      const std::lock_guard<std::mutex> hold(Lock);
      Shown.push_back(
          text +
          (std::this_thread::get_id() == Main ? " on the job's thread" : " on another thread") +
          " after " + std::to_string(Log->GetText().size()) + " bytes of log");
    }
    bool Confirm(const std::string&, const std::string&) override { return false; }
    void Beep(int, int) override {}
  };
  std::vector<std::string> first;
  for (int threads : {1, 3}) {
    testing::TempDir out;
    JobFixture f(out.str());
    f.job.NeighborThreads = threads;
    TWhereShown where;
    where.Log = &f.log;
    SetNotifier(&where);
    f.job.LoadSamples(files);
    SetNotifier(nullptr);
    ASSERT_EQ(where.Shown.size(), 1u) << threads << " threads";
    EXPECT_NE(where.Shown[0].find("Can't find field delimiter for /gene= on the job's thread"),
              std::string::npos)
        << where.Shown[0];
    if (first.empty())
      first = where.Shown;
    else
      EXPECT_EQ(where.Shown, first) << threads << " threads";
  }
}

// The contig, without gaps and without the columns that found no consensus, aligned with
// the expected text: the share of identical columns.
float IdentityAgainst(const std::string& contig, const std::string& expected,
                      std::int32_t& startInExpected, std::int32_t& endInExpected,
                      std::int32_t& alignedLength) {
  std::string c;
  for (char ch : contig)
    if (ch != '-' && ch != '.') c.push_back(ch);
  REngScor sc;
  DefaultEngScor(sc);
  std::string a = expected, b = c;
  std::int32_t sa = 0, ea = 0, sb = 0, eb = 0;
  LocalAlignment(a, b, sa, sc, eb, ea, sb);
  startInExpected = sa;
  endInExpected = ea;
  alignedLength = static_cast<std::int32_t>(a.size());
  std::int32_t same = 0;
  for (std::size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
  return a.empty() ? 0.0f : 100.0f * same / static_cast<float>(a.size());
}

TEST(StartAssembly, SimulatedReadsRebuildTheirReference) {
  testing::TempDir dir;
  RSimSettings st;
  st.Seed = 5;
  st.RefLength = 3000;
  st.ReadLength = 800;
  st.NrOfReads = 8;
  st.EvenlySpaced = true;
  TReadSimulator sim(st);
  JobFixture f(dir.str());
  f.job.LoadSamples(sim.WriteScf(dir.str()));
  ASSERT_TRUE(f.job.StartAssembly(false));
  EXPECT_TRUE(f.Has(" All samples assembled.")) << f.log.GetText();
  std::string contig = f.job.Contig()->ContigBases();
  std::int32_t s = 0, e = 0, len = 0;
  float id = IdentityAgainst(contig, sim.Reference(), s, e, len);
  if (id < 50) id = IdentityAgainst(ReverseComplement(contig), sim.Reference(), s, e, len);
  EXPECT_GE(id, 99.0f);
  // Both ends of the reference are covered by one read only, whose trimmed end is lost.
  EXPECT_LE(s, 100);
  EXPECT_GE(e, 2900);
}

// ---- Real reads ----------------------------------------------------------------------------

struct RealCase {
  std::string name;
  std::vector<std::string> files;
};

std::vector<RealCase> ReadCases(const fs::path& data) {
  std::ifstream in(data / "oracle/assembly/CASES.txt");
  std::vector<RealCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto sp = line.find(' ');
    if (line.empty() || sp == std::string::npos) continue;
    const std::string name = line.substr(0, sp);
    if (cases.empty() || cases.back().name != name) cases.push_back({name, {}});
    cases.back().files.push_back((data / line.substr(sp + 1)).string());
  }
  return cases;
}

std::string FastaBody(const std::string& text) {
  std::string s;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') continue;
    for (char ch : line)
      if (std::isalpha(static_cast<unsigned char>(ch)))
        s.push_back(static_cast<char>(std::toupper(ch)));
  }
  return s;
}

// Copies of the inputs: the job may move files, and the shared data is read-only.
std::vector<std::string> CopyInto(const testing::TempDir& dir,
                                  const std::vector<std::string>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) {
    out.push_back(dir / fs::path(f).filename().string());
    fs::copy_file(f, out.back());
  }
  return out;
}

TEST(StartAssemblyRealReads, Brca1PairsLieOnTheirRegion) {
  VEXIL_REQUIRE_TESTDATA(data);
  const fs::path regionFile = data / "oracle/assembly/HS14680_2168-2783.expected_region.fasta";
  if (!fs::exists(regionFile)) GTEST_SKIP() << "assembly oracle not found";
  const std::string region = FastaBody(testing::ReadFileBytes(regionFile));
  ASSERT_EQ(region.size(), 616u);
  int tested = 0;
  for (const RealCase& c : ReadCases(data)) {
    if (c.name.rfind("staden_", 0) != 0) continue;
    for (bool withRef : {false, true}) {
      SCOPED_TRACE(c.name + (withRef ? " with reference" : " without reference"));
      testing::TempDir dir;
      testing::TempDir out;
      const auto files = CopyInto(dir, c.files);
      JobFixture f(out.str());
      if (withRef) {
        fs::copy_file(regionFile, dir / "region.fasta");
        f.job.SetReference(dir / "region.fasta");
        ASSERT_TRUE(f.job.RefExists());
      }
      f.job.LoadSamples(files);
      ASSERT_EQ(f.job.InputLinesNoRef(), 2);
      ASSERT_TRUE(f.job.StartAssembly(false)) << f.log.GetText();
      EXPECT_TRUE(f.Has(" All samples assembled."));
      const std::string contig = f.job.Contig()->ContigBases();
      std::int32_t s = 0, e = 0, len = 0;
      float id = IdentityAgainst(contig, region, s, e, len);
      if (!withRef && id < 50) id = IdentityAgainst(ReverseComplement(contig), region, s, e, len);
      // The reads and the region share more than 500 bases; the known mutation sites and the
      // reads' ambiguous calls are a handful of columns, far inside what 80 % identity allows.
      EXPECT_GE(len, 500);
      EXPECT_GE(id, static_cast<float>(f.job.EngAsm.IdentProc)) << contig;
      EXPECT_GE(id, 97.0f) << contig;
      EXPECT_LE(s, 60);
      EXPECT_GE(e, 560);
      if (withRef) {
        EXPECT_LE(static_cast<std::int32_t>(contig.size()), 616 + 10);
      }
      ++tested;
    }
  }
  EXPECT_EQ(tested, 14);
}

TEST(StartAssemblyRealReads, SixteenSPairMakesOneContig) {
  VEXIL_REQUIRE_TESTDATA(data);
  const fs::path expectFile = data / "oracle/assembly/seqflow16s_3sm1.merger.fasta";
  if (!fs::exists(expectFile)) GTEST_SKIP() << "assembly oracle not found";
  const std::string merged = FastaBody(testing::ReadFileBytes(expectFile));
  for (const RealCase& c : ReadCases(data)) {
    if (c.name.rfind("seqflow16s_", 0) != 0) continue;
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto files = CopyInto(dir, c.files);
    JobFixture f(dir.str());
    f.job.LoadSamples(files);
    ASSERT_TRUE(f.job.StartAssembly(false)) << f.log.GetText();
    EXPECT_EQ(f.job.Contig()->ContigCount(), 1);
    const std::string contig = f.job.Contig()->ContigBases();
    std::int32_t s = 0, e = 0, len = 0;
    float id = IdentityAgainst(contig, merged, s, e, len);
    if (id < 50) id = IdentityAgainst(ReverseComplement(contig), merged, s, e, len);
    EXPECT_GE(id, 97.0f);
    // The independent merge of the untrimmed-trimmed calls is 1400 bases; this assembly keeps
    // the reads' good regions, so it is shorter but spans most of it.
    EXPECT_GE(static_cast<std::int32_t>(contig.size()), 1100) << contig.size();
    EXPECT_LE(static_cast<std::int32_t>(contig.size()), 1450);
  }
}

}  // namespace
}  // namespace vexil
