/*
 * Checks how an assembly job is written to a project file and read back, down to single byte
 * offsets, and how damaged files and failed saves are handled. Two fixtures supply the jobs: one
 * assembles simulated reads from disk, the other is built in code so that its bytes can be
 * predicted. A project file is a four-byte length S, a job block of S bytes, then one
 * length-prefixed record per line with the contig last. The layout tests pin that form, the round
 * trip compares whole files, and the damage tests save a good file, change or cut some bytes and
 * load the result into a fresh job.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Alignments.h"
#include "AsmJobEx.h"
#include "ByteOrder.h"
#include "ReadSimulator.h"
#include "VexilErrors.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using testing::ExactRead;
using testing::ReadFileBytes;
using testing::RSimRead;
using testing::TReadSimulator;
using testing::WriteFileBytes;

// Two length-prefixed 16-character strings take 34 bytes, the entry count 4 and a zeroed area
// 1024, which makes 1062.
constexpr std::size_t kHeader = 1062;
// The tests find named or numbered values only in the first 127 bytes of this record; the other
// 1052 are expected to be zero. The edit entries start right behind it, at block offset 1062 +
// 1179 = 2241.
constexpr std::size_t kSettings = 1179;

// There is no bounds check: the caller must make sure that four bytes exist from the given offset
// on.
std::int32_t I32(const std::string& b, std::size_t at) {
  return static_cast<std::int32_t>(LoadLE32(b.data() + at));
}

// A job assembled from two overlapping simulated reads, with a third that has no partner.
struct AssembledJob {
  // The seed is fixed, so every instance gets the same reads and two jobs can be compared line by
  // line. r1 covers reference bases 0 to 299 and r2 covers 200 to 499 reversed, so they share 100
  // bases and r2 fits only after it is turned around. The third read comes from fresh random bases
  // and ends up in the list of unassembled samples.
  explicit AssembledJob(bool KeepTraceLevels = true) {
    TReadSimulator::TRng rng(31);
    const std::string g = TReadSimulator::RandomBases(rng, 500);
    const RSimRead reads[] = {ExactRead("r1", g.substr(0, 300)),
                              ExactRead("r2", ReverseComplement(g.substr(200, 300))),
                              ExactRead("odd", TReadSimulator::RandomBases(rng, 300))};
    std::vector<std::string> files;
    for (const auto& r : reads) {
      files.push_back(dir / (r.Name + ".scf"));
      TReadSimulator::WriteReadAsScf(r, files.back());
    }
    job.Log = &log;
    DefaultEngScor(job.EngScor);
    job.ProjName = dir / "Project.SorloProj";
    job.ContigPrefix = "Contig - ";
    job.ContigExt = ".FASTA";
    // The two bytes at the end are one UTF-8 letter, so the round trip also covers text outside
    // ASCII.
    job.MetaData = "run 7, caf\xc3\xa9";
    job.AutoSaveContig = false;
    job.KeepTraceLevels = KeepTraceLevels;
    job.LoadSamples(files);
    // No such file is written; only the name is listed, which gives the saved list of invalid
    // samples something to carry.
    job.SmplInvalid.push_back(dir / "broken.scf");
    EXPECT_TRUE(job.StartAssembly(false)) << log.GetText();
  }
  // Members are destroyed in reverse order, so the job goes before the log it points to, and the
  // folder goes last. Keep this order.
  testing::TempDir dir;
  TRamLog log;
  TAsmJob job;
};

// A small job built in code: three short lines without traces and their consensus.
struct SmallJob {
  // The steps depend on each other: the lines must be in the job before the consensus can be built
  // from them, and the consensus must exist before one of its bases can be edited.
  SmallJob() {
    job.Log = &log;
    const char* lines[] = {"ACGTACGTACGTACGTAA", "ACGTACGTACGTACGTAA", "GTACGTACGTACGTAA"};
    for (std::int32_t i = 0; i < 3; ++i) {
      auto v = std::make_unique<TVexObjEx>();
      v->BuildFromScratch(lines[i], "/data/s" + std::to_string(i) + ".fasta",
                          ">s" + std::to_string(i), "");
      // The third line is the first one without its leading two letters, so an offset of 2 puts it
      // in register with the others.
      v->SetAsmOffset(i == 2 ? 2 : 0);
      job.AddLine(std::move(v));
    }
    job.ProjName = "/data/Small.SorloProj";
    job.BuildContigLine();
    job.EditContigBase(4, 'A', 'T');
    job.SmplUnAssem = {"/data/x.scf"};
    log.AddInfo(" small job");
  }
  TRamLog log;
  TAsmJob job;
};

// A job that let its traces go assembles the same lines, and writes no project that would
// hold traces of zeros.
TEST(ProjectFile, AJobWithoutItsTracesAssemblesAlikeAndSavesNoProject) {
  // Both fixtures use the same seed, so any difference in bases, offsets or base positions can
  // only come from dropping the traces.
  AssembledJob kept;
  AssembledJob dropped(false);
  ASSERT_EQ(dropped.job.Count(), kept.job.Count());
  for (std::int32_t i = 0; i < kept.job.Count(); ++i) {
    TVexObjEx* a = kept.job.GetLine(i);
    TVexObjEx* b = dropped.job.GetLine(i);
    EXPECT_EQ(b->Bases(), a->Bases());
    EXPECT_EQ(b->AsmOffset(), a->AsmOffset());
    EXPECT_EQ(b->NrOfSamples(), a->NrOfSamples());
    for (std::int32_t k = 1; k <= a->NrOfBases(); ++k) ASSERT_EQ(b->Base2Smpl(k), a->Base2Smpl(k));
  }
  const std::string file = dropped.dir / "p.SorloProj";
  // The save must refuse and also leave nothing on disk, while the job that kept its traces saves
  // normally.
  EXPECT_FALSE(dropped.job.SaveToFile(file));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(kept.job.SaveToFile(kept.dir / "p.SorloProj"));
}

TEST(ProjectFile, LayoutOfTheJobBlock) {
  SmallJob s;
  // The ruler offset, threshold, scores and colours get distinctive values here, so that a field
  // written at the wrong offset shows up below.
  s.job.SetRulerOffset(10);
  s.job.SetQVTreshold(31);
  s.job.EngScor = {2, -3, -5};
  s.job.BaseColorGap = 0x123456;
  s.job.ColorBookmarkB = 0x00ABCDEF;
  testing::TempDir dir;
  const std::string file = dir / "p.SorloProj";
  ASSERT_TRUE(s.job.SaveToFile(file));
  const std::string b = ReadFileBytes(file);

  const std::int32_t S = I32(b, 0);
  const std::string block = b.substr(4, static_cast<std::size_t>(S));
  // The literal is split after the second length byte because a hex escape takes in every hex
  // digit that follows; joined, the 3 of the version would become part of it.
  EXPECT_EQ(block.substr(0, 34), std::string("\x10SorloProjectFile\x10"
                                             "3.00.21         "));
  EXPECT_EQ(I32(block, 34), 2);  // entry 0 and one edit
  EXPECT_EQ(block.substr(38, 1024), std::string(1024, '\0'));
  const std::string rec = block.substr(kHeader, kSettings);
  EXPECT_EQ(I32(rec, 0), 4);
  EXPECT_EQ(I32(rec, 12), 31);
  EXPECT_EQ(rec[18], 1);  // CopyFiles
  EXPECT_EQ(rec[19], 1);  // AutoSaveContig of a new job
  EXPECT_EQ(I32(rec, 20), 75);
  EXPECT_EQ(I32(rec, 32), 2);
  EXPECT_EQ(I32(rec, 36), -3);
  EXPECT_EQ(I32(rec, 40), -5);
  EXPECT_EQ(I32(rec, 44), 20);
  EXPECT_EQ(I32(rec, 56), 1);
  EXPECT_EQ(I32(rec, 64), 0x0078FF);  // RainbowTextClr
  EXPECT_EQ(I32(rec, 88), 0x123456);  // BaseColorGap
  EXPECT_EQ(I32(rec, 116), 0x00ABCDEF);
  EXPECT_EQ(rec.substr(120, 3), std::string(3, '\0'));
  // Offset 123 is not a multiple of four: the record is packed, so it cannot be read by laying an
  // ordinary aligned struct over it.
  EXPECT_EQ(I32(rec, 123), 9);  // the stored value of RulerOffset := 10
  EXPECT_EQ(rec.substr(127), std::string(kSettings - 127, '\0'));
  // Entry 0 carries nothing; entry 1 is the edit.
  EXPECT_EQ(block.substr(kHeader + kSettings, 6), std::string("\0\0\0T\x41\x02", 6));

  // The 6 skips two entries of three bytes each. From here on the strings carry their own lengths,
  // so they must be read in exactly this order.
  TVexilStream tail(block.substr(kHeader + kSettings + 6));
  // The list of samples is stored as one string, with a line break after each name, the last one
  // included.
  EXPECT_EQ(tail.ReadString(), "/data/x.scf\r\n");
  EXPECT_EQ(tail.ReadString(), "");
  EXPECT_EQ(tail.ReadString(), "Tag");
  EXPECT_EQ(tail.ReadString(), "Tag");
  EXPECT_EQ(tail.ReadString(), "?");
  EXPECT_EQ(tail.ReadString(), "?");
  EXPECT_EQ(tail.ReadString(), "");
  EXPECT_EQ(tail.ReadString(), "");
  EXPECT_EQ(tail.ReadString(), " small job");
  EXPECT_EQ(tail.ReadInteger(), 0);
  EXPECT_EQ(tail.ReadString(), "<*>Checkpoint<*>");
  EXPECT_EQ(tail.Remaining(), 0u);

  // Then one record per line, in list order, contig last.
  TVexilStream rest(b.substr(4 + static_cast<std::size_t>(S)));
  for (std::int32_t i = 0; i < 4; ++i) {
    const std::int32_t R = rest.ReadInteger();
    // Each record is read from a stream of its own, cut to R bytes, so a reader that wants too
    // much fails instead of running into the next record.
    TVexilStream own(rest.ReadString(R));
    TVexObjEx v;
    ASSERT_EQ(v.ReadFromStream(own), kVexReadOk);
    EXPECT_EQ(v.IsContig, i == 3);
    EXPECT_EQ(v.Bases(), s.job.GetLine(i)->Bases());
  }
  EXPECT_EQ(rest.Remaining(), 0u);
}

TEST(ProjectFile, NoEditsWriteNoEntries) {
  SmallJob s;
  // The fixture has already made one edit, so both the entries and the counter must be cleared to
  // get a job without edits.
  s.job.EditMx.clear();
  s.job.EditCounter = 0;
  TVexilStream m;
  s.job.WriteJobBlock(m);
  EXPECT_EQ(I32(m.Bytes(), 34), 0);
  // With a count of zero, not even entry 0 is written, and the first string follows the settings
  // directly.
  TVexilStream tail(m.Bytes().substr(kHeader + kSettings));
  EXPECT_EQ(tail.ReadString(), "/data/x.scf\r\n");

  // Three edits: four entries of three bytes.
  s.job.EditContigBase(1, 'C', 'G');
  s.job.EditContigBase(2, 'G', 'C');
  s.job.EditContigBase(3, 'T', 'A');
  TVexilStream m3;
  s.job.WriteJobBlock(m3);
  EXPECT_EQ(I32(m3.Bytes(), 34), 4);
  // The first edit brings entry 0 back, so three edits write 4 entries × 3 bytes = 12 bytes more
  // than none.
  EXPECT_EQ(m3.Size(), m.Size() + 12);
  // Each entry holds the new base, the old base and a state byte: changing C to G gives G, C, 2.
  // Entry 0 is three zero bytes.
  EXPECT_EQ(m3.Bytes().substr(kHeader + kSettings, 12), std::string("\0\0\0GC\x02"
                                                                    "CG\x02"
                                                                    "AT\x02",
                                                                    12));
}

TEST(ProjectFile, AssembledJobSavesLoadsAndSavesAgainToTheSameBytes) {
  AssembledJob a;
  a.job.SetRulerOffset(10);
  // The old base is read from the contig itself, since the consensus of random reads is not known
  // in advance.
  a.job.EditContigBase(100, a.job.CellBase(100, a.job.ContigLine()), 'N');
  a.job.EditContigBase(120, a.job.CellBase(120, a.job.ContigLine()), 'G');
  a.job.IsBatchMode = true;
  ASSERT_TRUE(a.job.Save());
  const std::string first = ReadFileBytes(a.job.ProjName);
  // Taken after the save, so the comparison at the end also shows that saving adds no visible line
  // that the file lacks.
  const std::string logText = a.log.GetText();

  TRamLog log2;
  log2.SetVerbosity(2);  // the "Loading project" line is verbose
  TAsmJob loaded;
  loaded.Log = &log2;
  ASSERT_TRUE(loaded.LoadFromFile(a.job.ProjName)) << log2.GetText();
  const std::string second = a.dir / "again.SorloProj";
  ASSERT_TRUE(loaded.SaveToFile(second));
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary files.
  EXPECT_TRUE(ReadFileBytes(second) == first);

  // What came back.
  EXPECT_EQ(loaded.ProjName, a.job.ProjName);
  // The contig has a record too, so it counts among the saved lines.
  EXPECT_EQ(loaded.FSavedVexs, a.job.Count());
  ASSERT_EQ(loaded.Count(), a.job.Count());
  ASSERT_TRUE(loaded.ContigExists());
  for (std::int32_t i = 0; i < loaded.Count(); ++i) {
    EXPECT_EQ(loaded.GetLine(i)->Bases(), a.job.GetLine(i)->Bases());
    EXPECT_EQ(loaded.GetLine(i)->AsmOffset(), a.job.GetLine(i)->AsmOffset());
  }
  EXPECT_EQ(loaded.Contig()->ContigBases(), a.job.Contig()->ContigBases());
  // The setter turns 10 into 9 and the load restores that 9 as it is. If loading went through the
  // setter, the value would drop to 8 and the second file would differ from the first.
  EXPECT_EQ(loaded.RulerOffset(), 9);
  EXPECT_TRUE(loaded.IsBatchMode);
  EXPECT_EQ(loaded.EditCounter, 2);
  // Entry 0 plus the two edits.
  ASSERT_EQ(loaded.EditMx.size(), 3u);
  EXPECT_EQ(loaded.EditMx[1].EditBase, 'N');
  EXPECT_EQ(loaded.EditMx[2].Mismatch, msSolved);
  EXPECT_EQ(loaded.SmplUnAssem, a.job.SmplUnAssem);
  ASSERT_EQ(loaded.SmplUnAssem.size(), 1u);
  EXPECT_EQ(loaded.SmplInvalid, a.job.SmplInvalid);
  EXPECT_EQ(loaded.ContigPrefix, "Contig - ");
  EXPECT_EQ(loaded.ContigExt, ".FASTA");
  EXPECT_EQ(loaded.MetaData, a.job.MetaData);
  EXPECT_EQ(loaded.InitialFiles, a.job.InitialFiles);
  EXPECT_EQ(loaded.TotalMismatches, a.job.TotalMismatches);
  EXPECT_EQ(loaded.EngScor.GapOpen, a.job.EngScor.GapOpen);
  EXPECT_EQ(log2.GetText(), logText);
  // The loaded job can be reassembled: the flags the file brought back are cleared first.
  loaded.SetOnAsmblProgress(nullptr);
  EXPECT_TRUE(loaded.IntegrateNewSample()) << log2.GetText();
}

TEST(ProjectFile, LoadingLogsTheProjectNameBeforeTheSavedLog) {
  SmallJob s;
  testing::TempDir dir;
  const std::string file = dir / "Small.SorloProj";
  ASSERT_TRUE(s.job.SaveToFile(file));
  TRamLog log;
  TAsmJob loaded;
  loaded.Log = &log;
  log.AddInfo("left from before");
  ASSERT_TRUE(loaded.LoadFromFile(file));
  // The load empties the log first: the line added above is gone, and only the project name and
  // the saved text remain.
  ASSERT_EQ(log.Count(), 2);
  EXPECT_EQ(log.Lines()[0], "#1#  Loading project: Small.SorloProj    ");
  EXPECT_EQ(log.Lines()[1], "#7# small job");
}

// A saved small job's file with one change applied.
std::string Patched(const std::string& bytes, std::size_t at, const std::string& with) {
  std::string b = bytes;
  // Overwrites as many bytes as the replacement has, so nothing behind it moves and every other
  // offset and length stays valid.
  b.replace(at, with.size(), with);
  return b;
}

struct LoadResult {
  bool ok;
  std::string log;
};

// The counter gives each call its own file name. The names start with t, which the header test
// relies on when it looks for the name in the message. A job without a log yields an empty text.
LoadResult Load(const testing::TempDir& dir, const std::string& bytes, TAsmJob& job) {
  static int n = 0;
  const std::string f = dir / ("t" + std::to_string(++n) + ".SorloProj");
  WriteFileBytes(f, bytes);
  TRamLog* log = job.Log;
  const bool ok = job.LoadFromFile(f);
  return {ok, log ? log->GetText() : std::string()};
}

TEST(ProjectFile, HeaderAndVersionChecks) {
  SmallJob s;
  testing::TempDir dir;
  ASSERT_TRUE(s.job.SaveToFile(dir / "good.SorloProj"));
  const std::string good = ReadFileBytes(dir / "good.SorloProj");
  // Offsets count from the start of the file, four more than in the block: 4 is the length byte of
  // the signature, 5 its text, 21 the length byte of the version and 22 its text. A length byte of
  // 7 in front of the right version is refused as well, because the version is stored padded to
  // 16.
  struct Case {
    std::size_t at;
    std::string with;
    const char* message;
  } cases[] = {
      {5, "projectFile", "  This is not a valid project file!"},  // letter case
      {4, std::string("\x0F", 1), "  This is not a valid project file!"},
      {21,
       std::string("\x07"
                   "3.00.21",
                   8),
       "  Unsupported project file version."},
      {22, "3.00.22", "  Unsupported project file version."},
  };
  for (const auto& c : cases) {
    TRamLog log;
    TAsmJob job;
    job.Log = &log;
    const LoadResult r = Load(dir, Patched(good, c.at, c.with), job);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("  Cannot load project: t"), std::string::npos) << r.log;
    // A wrong signature or version has its own message and must not also be reported as
    // corruption.
    EXPECT_EQ(log.GetErrors().find("corrupted"), std::string::npos);
    EXPECT_EQ(job.Count(), 0);
  }
}

TEST(ProjectFile, WrongCheckpointKeepsWhatWasReadAndTheResetSettings) {
  SmallJob s;
  s.job.SetQVTreshold(40);
  s.job.EngAsm = {12, 70, 30};
  s.job.ContigPrefix = "C-";
  s.job.SmplInvalid = {"/data/bad.ab1"};
  testing::TempDir dir;
  ASSERT_TRUE(s.job.SaveToFile(dir / "good.SorloProj"));
  const std::string good = ReadFileBytes(dir / "good.SorloProj");
  const std::size_t cp = good.find("<*>Checkpoint<*>");
  ASSERT_NE(cp, std::string::npos);

  TRamLog log;
  TAsmJob job;
  job.Log = &log;
  // The replacement is as long as the original, so the string still reads correctly and only the
  // comparison of its text fails.
  const LoadResult r = Load(dir, Patched(good, cp, "<*>Checkpoint<+>"), job);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(log.GetErrors().find("  This project file seems to be corrupted!"), std::string::npos);
  EXPECT_NE(log.GetErrors().find("  Cannot load project: "), std::string::npos);
  EXPECT_EQ(job.SmplUnAssem, s.job.SmplUnAssem);
  EXPECT_EQ(job.SmplInvalid, s.job.SmplInvalid);
  EXPECT_EQ(job.ContigPrefix, "C-");
  EXPECT_NE(r.log.find(" small job"), std::string::npos);
  // The file holds 40, but the job shows its reset value: the strings in front of the checkpoint
  // are taken over as they are read, the settings only once the checkpoint has matched.
  EXPECT_EQ(job.QVTreshold(), 25);
  EXPECT_EQ(job.EngAsm.WordSize, 20);
  EXPECT_EQ(job.EditCounter, 0);
  EXPECT_EQ(job.FSavedVexs, 0);
  EXPECT_EQ(job.Count(), 0);
}

TEST(ProjectFile, FileCutAtEveryLengthGivesTheCorruptionMessage) {
  SmallJob s;
  testing::TempDir dir;
  ASSERT_TRUE(s.job.SaveToFile(dir / "good.SorloProj"));
  const std::string good = ReadFileBytes(dir / "good.SorloProj");
  const std::string f = dir / "cut.SorloProj";
  WriteFileBytes(f, good);
  // Testing before decrementing visits size - 1 down to 0 without the unsigned index wrapping
  // around. Each step only shortens the same file, so it need not be written again.
  for (std::size_t len = good.size(); len-- > 0;) {
    fs::resize_file(f, len);
    TRamLog log;
    TAsmJob job;
    job.Log = &log;
    ASSERT_FALSE(job.LoadFromFile(f)) << len;
    ASSERT_NE(log.GetErrors().find("  This project file seems to be corrupted!"), std::string::npos)
        << len;
    // Lines whose records lie wholly before the cut may stay in the job, but never all four.
    ASSERT_LT(job.Count(), 4) << len;
  }
  // Bytes behind the last record are not read.
  WriteFileBytes(f, good + "trailing");
  TAsmJob job;
  EXPECT_TRUE(job.LoadFromFile(f));
  EXPECT_EQ(job.Count(), 4);
}

TEST(ProjectFile, DamagedSizesAreRefusedBeforeUse) {
  SmallJob s;
  testing::TempDir dir;
  ASSERT_TRUE(s.job.SaveToFile(dir / "good.SorloProj"));
  const std::string good = ReadFileBytes(dir / "good.SorloProj");
  const std::int32_t S = I32(good, 0);
  auto le = [](std::uint32_t v) {
    std::string b;
    AppendLE32(b, v);
    return b;
  };
  // The length field itself is not counted in S, hence the extra 4.
  const std::size_t firstRecord = 4 + static_cast<std::size_t>(S);
  // Each case overwrites one length or count field, or a signature. An S of 100, for example, lies
  // within the file but is less than the 2241 bytes that header and settings need.
  struct Case {
    std::size_t at;
    std::string with;
    bool corrupted;  // the corruption message; a record refused by its own reader says nothing
  } cases[] = {
      {0, le(0x7FFFFFFF), true},            // S beyond the file
      {0, le(0xFFFFFFFF), true},            // negative S
      {0, le(100), true},                   // S shorter than the header and settings
      {4 + 34, le(0x40000000), true},       // E beyond the block
      {4 + 34, le(0xFFFFFFF0), true},       // a negative E reads no entries; the rest is off
      {firstRecord, le(0x7FFFFFF0), true},  // R beyond the file
      {firstRecord, le(0xFFFFFFFF), true},  // negative R
      {firstRecord + 4, "XXXX", false},     // a record with a wrong signature
      {4 + kHeader + kSettings + 6, le(0x7FFFFFFF), true},  // a string length beyond the block
  };
  for (const auto& c : cases) {
    TRamLog log;
    TAsmJob job;
    job.Log = &log;
    const LoadResult r = Load(dir, Patched(good, c.at, c.with), job);
    EXPECT_FALSE(r.ok) << c.at;
    // Compared with the expected flag, so the test also fails if the corruption message appears
    // where it should not.
    EXPECT_EQ(
        log.GetErrors().find("  This project file seems to be corrupted!") != std::string::npos,
        c.corrupted)
        << c.at << "\n"
        << r.log;
    EXPECT_EQ(job.Count(), 0) << c.at;
  }
}

TEST(ProjectFile, AFailedSaveLeavesNoPartialFile) {
  SmallJob s;
  testing::TempDir dir;
  // The folder does not exist.
  EXPECT_FALSE(s.job.SaveToFile(dir / "missing/p.SorloProj"));
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // A folder stands under the name.
  fs::create_directory(dir / "taken.SorloProj");
  EXPECT_FALSE(s.job.SaveToFile(dir / "taken.SorloProj"));
  EXPECT_TRUE(fs::is_directory(dir / "taken.SorloProj"));
  // The folder made above is the only entry, so the failed saves left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // An existing project is replaced whole.
  const std::string f = dir / "p.SorloProj";
  // These bytes are no valid project, so the load below can only succeed if the save replaced
  // them.
  WriteFileBytes(f, std::string(100000, 'x'));
  ASSERT_TRUE(s.job.SaveToFile(f));
  TAsmJob job;
  EXPECT_TRUE(job.LoadFromFile(f));
  EXPECT_EQ(job.Count(), 4);
  // The blocking folder and the new project, with no temporary file beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(ProjectFile, AMissingFileThrows) {
  testing::TempDir dir;
  TAsmJob job;
  // A file that cannot be opened raises an exception, whereas a damaged one makes the load return
  // false; callers have to handle both.
  EXPECT_THROW(job.LoadFromFile(dir / "none.SorloProj"), EFileOpenError);
}

TEST(ProjectFile, StartAssemblySavesTheProjectWhenAsked) {
  AssembledJob a;
  // The fixture has already run an assembly, but without AutoSaveProj, so no project may exist
  // yet.
  ASSERT_FALSE(fs::exists(a.job.ProjName));
  a.job.AutoSaveProj = true;
  // A second run on the same job needs each input line cleared of the first run's result and the
  // old contig removed.
  for (std::int32_t i = 0; i < a.job.InputLines(); ++i) a.job.GetLine(i)->ClearSampleForReasembly();
  a.job.RemoveContig();
  ASSERT_TRUE(a.job.StartAssembly(false));
  EXPECT_NE(a.log.GetText().find(" Project saved as: " + a.job.ProjName), std::string::npos);
  TAsmJob loaded;
  EXPECT_TRUE(loaded.LoadFromFile(a.job.ProjName));
  EXPECT_EQ(loaded.Count(), a.job.Count());
}

TEST(ContigSaved, TellsWhetherTheRunSavedItsContig) {
  AssembledJob a;
  EXPECT_FALSE(a.job.ContigSaved());  // AutoSaveContig was off
  // Repeats the assembly on the same job, clearing the lines and the contig first so that each run
  // starts from the input samples.
  auto again = [&a]() {
    for (std::int32_t i = 0; i < a.job.InputLines(); ++i)
      a.job.GetLine(i)->ClearSampleForReasembly();
    a.job.RemoveContig();
    return a.job.StartAssembly(false);
  };
  a.job.AutoSaveContig = true;
  ASSERT_TRUE(again());
  EXPECT_TRUE(a.job.ContigSaved());
  EXPECT_TRUE(fs::exists(a.job.Contig()->ParentFileName));
  // A contig that cannot be written: a folder stands under its name.
  fs::remove(a.job.Contig()->ParentFileName);
  // The contig file of the previous run had to be removed first, because a folder cannot be
  // created where a file of that name stands.
  fs::create_directory(a.job.ContigFullName());
  a.job.IsBatchMode = true;
  // The run still counts as a success when its contig cannot be written; only ContigSaved tells
  // the difference.
  ASSERT_TRUE(again());
  EXPECT_FALSE(a.job.ContigSaved());
  a.job.Reset();
  EXPECT_FALSE(a.job.ContigSaved());
}

}  // namespace
}  // namespace vexil
