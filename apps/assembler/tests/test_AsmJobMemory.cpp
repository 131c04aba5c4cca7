// A job that runs out of memory says so once, on its own thread, with a line naming what
// needed it: through the alignment memory limit (one pair of the neighbour search), and
// through a replaced operator new that fails one chosen allocation of a whole job at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Alignments.h"
#include "AllocationSeam.h"
#include "AsmJobEx.h"
#include "ReadSimulator.h"
#include "VectorProcessing.h"
#include "VexilDNAAsm.h"
#include "VexilTPU.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

using testing::ExactRead;
using testing::RSimRead;
using testing::TFailingAllocation;
using testing::TReadSimulator;

// A job set up as sorlocon sets one up, its contig saved into Out.
struct TSorloJob {
  explicit TSorloJob(const std::string& Out) {
    job.ProjName = WithTrailingDelimiter(Out) + "Project.SorloProj";
    job.ContigPrefix = "Contig - ";
    job.ContigExt = ".FASTA";
    job.AutoSaveContig = true;
    job.CopyFiles = true;
    job.MaximImport = 600;
    job.SetQVTreshold(25);
    DefaultEngAsm(job.EngAsm);
    DefaultEngScor(job.EngScor);
    job.VectorDetector = &detector;
    job.NeighborThreads = 1;
    log.SetVerbosity(1);
    job.Log = &log;
  }
  // The log's lines that are memory messages, each with the line after it.
  std::vector<std::pair<std::string, std::string>> MemoryMessages() const {
    std::vector<std::pair<std::string, std::string>> found;
    for (int i = 0; i < log.Count(); ++i) {
      const std::string line = log.GetLineContent(i);
      if (line.find("There is not sufficient memory to complete this task.") == std::string::npos)
        continue;
      found.emplace_back(line, i + 1 < log.Count() ? log.GetLineContent(i + 1) : std::string());
    }
    return found;
  }
  TRamLog log;
  TVectorDetector detector;
  TAsmJob job;
};

// Bytes the local alignment of the two strings needs.
std::uint64_t AlignmentNeed(const std::string& A, const std::string& B) {
  const std::uint64_t old = AlignmentMemoryLimit();
  SetAlignmentMemoryLimit(1);
  std::uint64_t bytes = 0;
  try {
    std::string a = A, b = B;
    std::int32_t sa, ea, sb, eb;
    LocalAlignment(a, b, sa, REngScor{10, -9, -20}, eb, ea, sb);
  } catch (const EAlignmentMemoryError& e) {
    bytes = e.Details().Bytes;
  }
  SetAlignmentMemoryLimit(old);
  return bytes;
}

// Three reads: a and b overlap, and so do b and a long c; only the test of b with c needs
// more memory than the limit allows. The run tells of it once, naming that pair, and
// assembles the other two.
TEST(AsmJobMemory, OnePairOutOfMemoryIsToldOnceNamingThePair) {
  testing::TempDir in, out;
  TReadSimulator::TRng rng(21);
  const std::string g = TReadSimulator::RandomBases(rng, 4000);
  const auto files = TReadSimulator::WriteReadsAsScf(
      {ExactRead("a", g.substr(0, 300)), ExactRead("b", g.substr(200, 300)),
       ExactRead("c", g.substr(450, 3000))},
      in.str());
  testing::RecordingNotifier notes;
  TSorloJob f(out.str());
  f.job.LoadSamples(files);
  ASSERT_EQ(f.job.InputLines(), 3);
  const std::string a = UpperCaseAscii(f.job.GetLine(0)->GoodBases());
  const std::string b = UpperCaseAscii(f.job.GetLine(1)->GoodBases());
  const std::string c = UpperCaseAscii(f.job.GetLine(2)->GoodBases());
  const std::uint64_t small = AlignmentNeed(a, b), large = AlignmentNeed(b, c);
  ASSERT_LT(small * 2, large);
  const std::uint64_t old = AlignmentMemoryLimit();
  SetAlignmentMemoryLimit(large - 1);
  const bool assembled = f.job.StartAssembly(false);
  SetAlignmentMemoryLimit(old);

  EXPECT_TRUE(assembled) << f.log.GetText();
  EXPECT_TRUE(f.job.RanOutOfMemory());
  const auto messages = f.MemoryMessages();
  ASSERT_EQ(messages.size(), 1u) << f.log.GetText();
  EXPECT_EQ(messages[0].first,
            " [1] There is not sufficient memory to complete this task. Memory required: " +
                std::to_string(large / 1024) + " KBytes");
  EXPECT_EQ(messages[0].second,
            " Cause: the overlap test of the sample 'b' (290 good bases) with the sample 'c' (2990 "
            "good bases).");
  EXPECT_NE(f.log.GetText().find("    Sample 'c' cannot be assembled because it has no neighbors."),
            std::string::npos);
  EXPECT_TRUE(notes.Messages.empty());
  EXPECT_TRUE(notes.Confirmations.empty());
}

// A job of a reference and a few simulated reads, whose contig is saved.
struct TSmallJobInput {
  testing::TempDir in, out;
  std::vector<std::string> files;
  std::string reference;
  TSmallJobInput() {
    testing::RSimSettings st;
    st.Seed = 5;
    st.RefLength = 1600;
    st.ReadLength = 500;
    st.NrOfReads = 5;
    st.EvenlySpaced = true;
    TReadSimulator sim(st);
    files = sim.WriteScf(in.str());
    reference = in / "reference.fasta";
    EXPECT_TRUE(SaveStringToFile(reference, ">reference\r\n" + sim.Reference() + "\r\n", true));
  }
  void Load(TSorloJob& f) const {
    f.job.SetReference(reference);
    f.job.LoadSamples(files);
  }
};

// Every allocation of a whole assembly fails in turn (a sample of them where there are many):
// the run never lets std::bad_alloc out, and each failure is in the log once, as a memory
// message followed by its cause.
TEST(AsmJobMemory, EveryAllocationThatFailsIsLoggedOnceWithItsCause) {
  testing::RecordingNotifier notes;  // what file routines say of their own failures
  TSmallJobInput input;
  std::int64_t total = 0;
  std::string plainLog;
  {
    TSorloJob f(input.out.str());
    input.Load(f);
    ASSERT_EQ(f.job.InputLines(), 6);
    const TFailingAllocation count(0);
    ASSERT_TRUE(f.job.StartAssembly(false)) << f.log.GetText();
    total = count.Allocations();
    EXPECT_FALSE(f.job.RanOutOfMemory());
    EXPECT_TRUE(f.MemoryMessages().empty());
  }
  ASSERT_GT(total, 100);
  // Every one of the first allocations, then an even spread over the rest.
  const std::int64_t runs = testing::kSlowBuild ? 80 : 400;
  std::vector<std::int64_t> picks;
  for (std::int64_t k = 1; k <= std::min<std::int64_t>(total, runs / 4); ++k) picks.push_back(k);
  for (std::int64_t r = 1; r <= runs - runs / 4; ++r)
    picks.push_back(runs / 4 + (total - runs / 4) * r / (runs - runs / 4));
  int failed = 0;
  for (const std::int64_t k : picks) {
    TSorloJob f(input.out.str());
    input.Load(f);
    bool hit = false, bare = false;
    {
      const TFailingAllocation seam(k);
      try {
        f.job.StartAssembly(false);
      } catch (const std::bad_alloc&) {
        bare = true;
      }
      hit = seam.Failed();
    }
    ASSERT_FALSE(bare) << "allocation " << k << " of " << total
                       << " came out of the job as std::bad_alloc";
    if (!hit) continue;
    ++failed;
    const auto messages = f.MemoryMessages();
    ASSERT_EQ(messages.size(), 1u) << "allocation " << k << " of " << total << ":\n"
                                   << f.log.GetText();
    EXPECT_EQ(messages[0].second.rfind(" Cause: ", 0), 0u) << "allocation " << k << ":\n"
                                                           << f.log.GetText();
    EXPECT_GT(messages[0].second.size(), std::string(" Cause: ").size() + 10) << messages[0].second;
    EXPECT_TRUE(f.job.RanOutOfMemory()) << "allocation " << k;
  }
  EXPECT_GT(failed, static_cast<int>(picks.size()) / 2);
}

// An allocation that fails while the samples load, beyond what a reader refuses, names the
// file it was loading; none comes out as std::bad_alloc.
TEST(AsmJobMemory, LoadingOutOfMemoryNamesTheFile) {
  testing::RecordingNotifier notes;  // what the readers say of their own failures
  TSmallJobInput input;
  std::int64_t total = 0;
  {
    TSorloJob f(input.out.str());
    const TFailingAllocation count(0);
    input.Load(f);
    total = count.Allocations();
  }
  const std::int64_t runs = testing::kSlowBuild ? 60 : 300;
  int named = 0;
  for (std::int64_t r = 1; r <= runs; ++r) {
    const std::int64_t k = r * total / runs;
    TSorloJob f(input.out.str());
    std::string cause;
    bool bare = false;
    {
      const TFailingAllocation seam(k);
      try {
        input.Load(f);
      } catch (const EJobMemoryError& e) {
        cause = e.Cause();
        EXPECT_EQ(std::string(e.what()), kNoMemoryText);
      } catch (const std::bad_alloc&) {
        bare = true;
      }
    }
    ASSERT_FALSE(bare) << "allocation " << k << " of " << total;
    if (cause.empty()) continue;
    ++named;
    bool names = cause.rfind("loading the reference '" + input.reference + "' (", 0) == 0;
    for (const std::string& file : input.files)
      names = names || cause.rfind("loading the sample '" + file + "' (", 0) == 0;
    EXPECT_TRUE(names || cause == "loading 5 samples.") << cause;
    if (names) {
      EXPECT_EQ(cause.substr(cause.size() - 8), " bytes).") << cause;
    }
  }
  EXPECT_GT(named, 0);
}

// The growth of a precontig past the room it had and, once it is long, its comparisons on
// the job's other threads: every allocation from the first merge on to the placement fails in
// turn, on a job of several threads. None leaves the job as std::bad_alloc, each is told once
// with its cause, and the sanitizer build finds no write outside a buffer in what follows (a
// text whose buffer grew without its index arrays was written past them by the next merge).
TEST(AsmJobMemory, EveryAllocationOfTheGrowthFailsCleanlyOnSeveralThreads) {
  testing::RecordingNotifier notes;
  testing::TempDir in, out;
  testing::RSimSettings st;
  st.Seed = 8;
  st.RefLength = 5000;
  st.ReadLength = 1000;
  st.NrOfReads = 9;
  st.EvenlySpaced = true;
  if (testing::kSlowBuild) {
    // Still past the room of the first read, on several threads, in a time the sanitizer
    // build can afford for every allocation; the growth's own comparisons then stay on one.
    st.RefLength = 2000;
    st.ReadLength = 600;
    st.NrOfReads = 6;
  }
  TReadSimulator sim(st);
  const std::vector<std::string> files = sim.WriteScf(in.str());
  struct TOutcome {
    bool Bare = false, Hit = false, Assembled = false;
    std::int64_t Allocations = 0;
  };
  // The seam lives from the first merge of the growth to the first placement.
  auto run = [&](TSorloJob& f, std::int64_t k) {
    TOutcome o;
    std::optional<TFailingAllocation> seam;
    bool done = false;
    auto finish = [&] {
      if (!seam) return;
      o.Allocations = seam->Allocations();
      o.Hit = seam->Failed();
      seam.reset();
      done = true;
    };
    f.job.NeighborThreads = 4;
    f.job.LoadSamples(files);
    f.job.SetOnAsmblProgress([&](const std::string& text) {
      if (!seam && !done && text.rfind("Current task: Overlapping sequences.", 0) == 0)
        seam.emplace(k);
      if (seam && text.rfind("Current task: Alignment.", 0) == 0) finish();
    });
    try {
      o.Assembled = f.job.StartAssembly(false);
    } catch (const std::bad_alloc&) {
      o.Bare = true;
    }
    finish();
    return o;
  };
  std::int64_t total = 0;
  {
    TSorloJob f(out.str());
    const TOutcome o = run(f, 0);
    ASSERT_TRUE(o.Assembled) << f.log.GetText();
    EXPECT_FALSE(f.job.RanOutOfMemory());
    EXPECT_GE(f.job.InputLines(), st.NrOfReads) << f.log.GetText();
    total = o.Allocations;
  }
  ASSERT_GT(total, 50);
  int hits = 0;
  for (std::int64_t k = 1; k <= total + 5; ++k) {
    TSorloJob f(out.str());
    const TOutcome o = run(f, k);
    ASSERT_FALSE(o.Bare) << "allocation " << k << " of " << total
                         << " came out of the job as std::bad_alloc";
    if (!o.Hit) continue;
    ++hits;
    const auto messages = f.MemoryMessages();
    ASSERT_EQ(messages.size(), 1u) << "allocation " << k << " of " << total << ":\n"
                                   << f.log.GetText();
    EXPECT_EQ(messages[0].second.rfind(" Cause: ", 0), 0u) << "allocation " << k << ":\n"
                                                           << f.log.GetText();
    EXPECT_TRUE(f.job.RanOutOfMemory()) << "allocation " << k;
  }
  EXPECT_GT(hits, static_cast<int>(total) / 2);
}

}  // namespace
}  // namespace vexil
