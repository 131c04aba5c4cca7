/*
 * Exercises the assembly job TAsmJobAbst: its settings, its list of lines, column and cell
 * queries, mismatch marks and edit log, sample loading, contig saving and the sorting out of
 * foreign samples. Tests of pure in-memory behaviour build their lines with MakeLine,
 * MakeReference and MakeContig, while those that touch the disk use TJobFixture, which supplies a
 * temporary folder, a log and a named project. Two numberings meet throughout: columns and line
 * numbers count from 0, bases inside a line count from 1. A line's offset joins them, so base =
 * column - offset + 1. Many checks compare log text exactly, leading blanks included, so rewording
 * a message in the job breaks them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AsmJobAbstract.h"
#include "ReadSCF.h"
#include "VectorProcessing.h"
#include "VexilDNA.h"
#include "VexilGccBugs.h"
#include "VexilTestUtil.h"

using namespace vexil;
using vexil::testing::ReadFileBytes;
using vexil::testing::RecordingNotifier;
using vexil::testing::TempDir;
using vexil::testing::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// A sample whose quality flag a test may set directly.
class TTestVex : public TVexObjEx {
 public:
  // MakeLine calls this after it has filled in the QVs, so a line built with qv 0 ends up flagged
  // as having none, whatever the earlier calls did to the flag.
  void SetQVExist(bool Value) { FQVExist = Value; }
};

// A line built in code: bases, one QV for every base (0 means the sample has none), its
// offset, and the bases 1..trimLeft and the last trimRight bases marked trimmed.
std::unique_ptr<TVexObjEx> MakeLine(const std::string& bases, std::int32_t offset, int qv = 30,
                                    int trimLeft = 0, int trimRight = 0,
                                    const std::string& name = "/tmp/sample.scf") {
  auto v = std::make_unique<TTestVex>();
  v->BuildFromScratch(bases, name, "> sample", "");
  const std::int32_t n = v->NrOfBases();
  // Bases count from 1, so the right trim starts at n - trimRight + 1: with 5 bases and trimRight
  // 1 only base 5 is gray. Trims that overlap simply gray the whole line.
  for (std::int32_t i = 1; i <= n; ++i) {
    v->setBaseQV(i, qv);
    v->setBaseGr(i, i <= trimLeft || i > n - trimRight);
  }
  // The flag is set last, and by hand, because the line comes from plain bases and not from a
  // chromatogram that would carry QVs.
  v->SetQVExist(qv > 0);
  v->SetAsmOffset(offset);
  return v;
}

// A reference is a line with qv 0 and nothing trimmed, so its cells count as untrimmed wherever a
// test asks about gray cells.
std::unique_ptr<TVexObjEx> MakeReference(const std::string& bases, std::int32_t offset) {
  auto v = MakeLine(bases, offset, 0, 0, 0, "/tmp/reference.fasta");
  v->IsReference = true;
  return v;
}

// The contig gets neither an offset nor QVs here. Dots in its bases stand for columns without
// sequence and split it into pieces on saving; '-' is a gap inside a piece.
std::unique_ptr<TVexObjEx> MakeContig(const std::string& bases, const std::string& fileName) {
  auto v = std::make_unique<TVexObjEx>();
  v->BuildFromScratch(bases, fileName, "> contig", "");
  v->IsContig = true;
  return v;
}

// The log's lines without their level tags.
std::vector<std::string> LogLines(const TRamLog& log) {
  std::vector<std::string> out;
  for (int i = 0; i < log.Count(); ++i) out.push_back(log.GetLineContent(i));
  return out;
}

// Matches a whole line, indentation included; use HasLineContaining when part of the text varies
// or lies deeper in the line.
bool HasLine(const TRamLog& log, const std::string& line) {
  const auto lines = LogLines(log);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HasLineContaining(const TRamLog& log, const std::string& part) {
  for (const auto& l : LogLines(log))
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// An SCF file with one QV per base (the confidence of the called letter) and a peak per base.
void WriteScf(const std::string& path, const std::string& bases, const std::vector<int>& qvs) {
  // Needs at least as many entries in qvs as there are bases, with values that fit a byte.
  TScfObj scf;
  const std::uint32_t n = static_cast<std::uint32_t>(bases.size());
  scf.H.SetVersionText("3.00");
  scf.H.SampleSize = 2;
  scf.SetNrOfBases(n);
  // Twelve trace samples are reserved for each base, which leaves room for one peak in the middle
  // of every slot.
  scf.SetNrOfSamples(12 * n);
  for (std::uint32_t i = 1; i <= n; ++i) {
    TBase_v30& b = scf.BaseArray[i];
    b.Base = bases[i - 1];
    // The peak sits at sample 6 of the base's slot: 6 for base 1, 18 for base 2. Sample positions
    // count from 1 and the trace arrays from 0, hence the - 1 where the peak is written.
    b.Ptr2Smpl = 12 * i - 6;
    const auto q = static_cast<std::uint8_t>(qvs[i - 1]);
    // Only the probability of the called letter is set, since that is the one the base's QV is
    // taken from. Letters other than A, C and G all fall into the T branch.
    switch (b.Base) {
      case 'A':
        b.prob_A = q;
        scf.TraceA[b.Ptr2Smpl - 1] = 800;
        break;
      case 'C':
        b.prob_C = q;
        scf.TraceC[b.Ptr2Smpl - 1] = 800;
        break;
      case 'G':
        b.prob_G = q;
        scf.TraceG[b.Ptr2Smpl - 1] = 800;
        break;
      default:
        b.prob_T = q;
        scf.TraceT[b.Ptr2Smpl - 1] = 800;
        break;
    }
  }
  scf.Comments = "NAME=test";
  // A failed ASSERT leaves only this helper, not the test that called it, so that test goes on and
  // will fail again when it loads the file.
  ASSERT_TRUE(scf.SaveToFile(path));
}

// A read of n bases whose first `good` bases have QV 40 and the rest QV 2.
void WriteScfWithGoodBases(const std::string& path, int n, int good) {
  std::string bases;
  std::vector<int> qvs;
  const char letters[] = "ACGT";
  for (int i = 0; i < n; ++i) {
    // Gives a fixed, mixed sequence that starts ATGGCA, so runs are repeatable and the read is not
    // one repeated letter.
    bases += letters[(i * 7 + i / 3) % 4];
    // 40 and 2 lie on either side of the job's default QV threshold of 25, so end trimming should
    // keep exactly the good prefix.
    qvs.push_back(i < good ? 40 : 2);
  }
  WriteScf(path, bases, qvs);
}

// Gives a test a job that is ready to load and save inside its own temporary folder. Member order
// matters: Job is declared after Log and Dir, so it is destroyed before the log it points to and
// before its folder goes.
struct TJobFixture : public ::testing::Test {
  TJobFixture() {
    Job.Log = &Log;
    // The project path decides where output lands: contig files and the 'Second contig' folder are
    // both expected beside it, that is, directly in Dir.
    Job.ProjName = Dir / "Project.SorloProj";
    Job.ContigPrefix = "Contig - ";
    Job.ContigExt = ".FASTA";
    // High enough that the small multi-record files in these tests load whole; the test of the
    // import limit lowers it to 1.
    Job.MaximImport = 600;
  }
  TempDir Dir;
  TRamLog Log;
  TAsmJobAbst Job;
  RecordingNotifier Notes;
};

}  // namespace

// ---- Settings and lifecycle ---------------------------------------------------------------

TEST(AsmJobAbstract, ResetGivesTheDefaultsAndKeepsWhatItMust) {
  TRamLog log;
  TVectorDetector detector;
  TAsmJobAbst job;
  // These are the values of a job nobody has configured; the checks after Reset below expect the
  // threshold and CopyFiles to return to them.
  EXPECT_EQ(job.QVTreshold(), 25);
  EXPECT_EQ(job.RulerOffset(), 0);
  EXPECT_EQ(job.ContigPrefix, "?");
  EXPECT_EQ(job.ProjName, "?");
  EXPECT_TRUE(job.CopyFiles);
  EXPECT_TRUE(job.KeepVector);
  EXPECT_EQ(job.EngTrim.GoodBasesNr, 75);
  EXPECT_EQ(job.EngAsm.WordSize, 20);
  EXPECT_EQ(job.EngAsm.IdentProc, 80);
  EXPECT_EQ(job.EngAsm.MinOverlap, 25);
  EXPECT_EQ(job.EngScor.Match, 1);
  EXPECT_EQ(job.EngScor.NonMatch, -1);
  EXPECT_EQ(job.EngScor.GapOpen, -2);
  EXPECT_EQ(job.ColorBkg, 0xE3E3E3u);
  EXPECT_EQ(job.RainbowTextClr, 0x0078FFu);

  // The offset is stored one lower than the value passed in, so 10 reads back as 9.
  job.SetRulerOffset(10);
  EXPECT_EQ(job.RulerOffset(), 9);

  job.Log = &log;
  job.VectorDetector = &detector;
  log.AddInfo("old line");
  // From here on, every setting is moved away from its default, so the checks after Reset can tell
  // a value that was kept from one that was restored.
  job.CurrentSet = 4;
  job.MaximImport = 600;
  job.BaseColorA = 0x123456;
  VEXIL_GCC_BUG_106199_BEGIN
  job.EditMx.resize(3);
  VEXIL_GCC_BUG_106199_END
  job.EditCounter = 2;
  job.SetQVTreshold(10);
  job.CopyFiles = false;
  job.SmplInvalid.push_back("x");
  job.AddLine(MakeLine("ACGT", 0));
  int progress = 0;
  job.SetOnAsmblProgress([&](const std::string&) { ++progress; });

  // Reset drops the lines, the log's text, the edit counter, the invalid list and the assembly
  // settings. What the owner supplied stays: the log and detector pointers, the set number, the
  // import limit, the colours and the progress callback.
  job.Reset();
  EXPECT_EQ(job.Count(), 0);
  EXPECT_EQ(log.Count(), 0);
  EXPECT_EQ(job.Log, &log);
  EXPECT_EQ(job.VectorDetector, &detector);
  EXPECT_EQ(job.CurrentSet, 4);
  EXPECT_EQ(job.MaximImport, 600);
  EXPECT_EQ(job.BaseColorA, 0x123456u);
  // The edit array keeps its length while the counter goes back to 0, so its size alone does not
  // tell how many edits are live.
  EXPECT_EQ(job.EditMx.size(), 3u);
  EXPECT_EQ(job.EditCounter, 0);
  EXPECT_EQ(job.QVTreshold(), 25);
  EXPECT_TRUE(job.CopyFiles);
  EXPECT_TRUE(job.SmplInvalid.empty());
  // Tests only that a callback is still installed; it is not called here.
  EXPECT_TRUE(job.OnAsmblProgress());
}

// Both objects live on the stack and outlive the job. If the job, or a line holding the detector
// pointer, deleted either of them, the program would break at the closing brace or at the uses
// after it.
TEST(AsmJobAbstract, TheJobFreesNeitherItsLogNorItsDetector) {
  TRamLog log;
  TVectorDetector detector;
  detector.Add("v", "ACGTACGTAC", true);
  {
    TAsmJobAbst job;
    job.Log = &log;
    job.VectorDetector = &detector;
    job.AddLine(MakeLine("ACGT", 0));
    // Besides colours this hands the job's detector to the line, so the line's destructor is put
    // to the same test as the job's.
    job.ApplyJobColors(*job.GetLine(0));
    EXPECT_EQ(job.GetLine(0)->Vectors.Detector, &detector);
  }
  log.AddInfo("still usable");
  EXPECT_EQ(log.Count(), 1);
  EXPECT_EQ(detector.Count(), 1);
}

// ---- Lines --------------------------------------------------------------------------------

TEST(AsmJobAbstract, LineRolesWithAndWithoutReferenceAndContig) {
  TAsmJobAbst job;
  EXPECT_FALSE(job.ContigExists());
  EXPECT_FALSE(job.RefExists());
  EXPECT_EQ(job.InputLines(), 0);
  // With no lines, lookups answer with a null pointer instead of failing, so callers have to check
  // the result.
  EXPECT_EQ(job.Contig(), nullptr);
  EXPECT_EQ(job.GetLine(0), nullptr);
  // True for an empty job, because no line lacks QVs; a true answer therefore does not prove that
  // there are samples.
  EXPECT_TRUE(job.AllLinesHaveQV());

  TVexObjEx* a = job.AddLine(MakeLine("ACGT", 0));
  TVexObjEx* b = job.AddLine(MakeLine("ACGT", 2, 0));
  EXPECT_EQ(job.InputLines(), 2);
  EXPECT_EQ(job.FirstSampleLine(), 0);
  // One line built with qv 0 is enough to turn the answer to false.
  EXPECT_FALSE(job.AllLinesHaveQV());
  EXPECT_EQ(job.GetReferenceVex(), nullptr);

  TVexObjEx* ref = job.InsertLine(0, MakeReference("ACGTAC", 0));
  TVexObjEx* contig = job.AddLine(MakeContig("ACGTAC", "/tmp/c.FASTA"));
  EXPECT_TRUE(job.RefExists());
  EXPECT_TRUE(job.ContigExists());
  EXPECT_EQ(job.Contig(), contig);
  EXPECT_EQ(job.ContigLine(), 3);
  // The contig is not an input line but the reference is: 4 lines give 3 inputs, and 2 once the
  // reference is left out.
  EXPECT_EQ(job.InputLines(), 3);
  EXPECT_EQ(job.InputLinesNoRef(), 2);
  EXPECT_EQ(job.FirstSampleLine(), 1);
  EXPECT_EQ(job.GetReferenceVex(), ref);
  EXPECT_EQ(job.Vex2Line(b), 2);
  // The search covers the input lines only, so the contig gives -1 just like a line that is not in
  // the job.
  EXPECT_EQ(job.Vex2Line(contig), -1);
  EXPECT_EQ(job.ChromaCount(), 0);
  EXPECT_FALSE(job.AllHaveChroma());

  job.RemoveContig();
  EXPECT_FALSE(job.ContigExists());
  EXPECT_EQ(job.Count(), 3);
  // The line is found by its pointer and destroyed, so a must not be used afterwards. b moves up
  // from 2 to 1.
  job.DeleteLine(a);
  EXPECT_EQ(job.Vex2Line(b), 1);
  job.DeleteLineAt(7);  // outside: nothing
  EXPECT_EQ(job.Count(), 2);
}

TEST(AsmJobAbstract, CellCountIsOnePastTheLastColumnOfAnyLine) {
  TAsmJobAbst job;
  EXPECT_EQ(job.CellCount(), 0);
  job.AddLine(MakeLine(std::string(100, 'A'), 0));   // ends at 99
  job.AddLine(MakeLine(std::string(101, 'C'), 20));  // ends at 120
  // The count follows offset plus length, not the longest line alone: 20 + 101 = 121 beats 0 +
  // 100.
  EXPECT_EQ(job.CellCount(), 121);
}

TEST(AsmJobAbstract, SortLinesByOffsetIsStableAndKeepsReferenceAndContigInPlace) {
  TAsmJobAbst job;
  TVexObjEx* ref = job.AddLine(MakeReference("ACGTACGT", 0));
  std::vector<TVexObjEx*> lines;
  // Offsets 5, 0, 0, 3 must come out as 0, 0, 3, 5. The two lines at 0 keep their insertion order,
  // which is why lines[1] has to stay ahead of lines[2].
  for (int off : {5, 0, 0, 3}) lines.push_back(job.AddLine(MakeLine("ACGT", off)));
  TVexObjEx* contig = job.AddLine(MakeContig("ACGTACGTA", "/tmp/c.FASTA"));
  job.SortLinesByOffset();
  EXPECT_EQ(job.GetLine(0), ref);
  EXPECT_EQ(job.GetLine(1), lines[1]);
  EXPECT_EQ(job.GetLine(2), lines[2]);
  EXPECT_EQ(job.GetLine(3), lines[3]);
  EXPECT_EQ(job.GetLine(4), lines[0]);
  EXPECT_EQ(job.GetLine(5), contig);
}

// ---- Cells and columns --------------------------------------------------------------------

TEST(AsmJobAbstract, CellsMapColumnsThroughTheOffsetAndNeverLeaveTheLine) {
  TAsmJobAbst job;
  job.AddLine(MakeLine("ACGTA", 3, 30, 1, 1));  // columns 3..7, bases 1 and 5 trimmed
  EXPECT_EQ(job.Cell2VexBasePos(3, 0), 1);
  // The conversion does not clamp: 0 - 3 + 1 = -2. Ask CellHasBaseAssigned before using the result
  // as a base number.
  EXPECT_EQ(job.Cell2VexBasePos(0, 0), -2);
  EXPECT_FALSE(job.CellHasBaseAssigned(2, 0));
  EXPECT_TRUE(job.CellHasBaseAssigned(3, 0));
  EXPECT_TRUE(job.CellHasBaseAssigned(7, 0));
  EXPECT_FALSE(job.CellHasBaseAssigned(8, 0));
  EXPECT_EQ(job.CellBase(4, 0), 'C');
  EXPECT_EQ(job.CellBase(8, 0), '\0');
  EXPECT_EQ(job.CellBase(4, 5), '\0');  // no such line
  EXPECT_EQ(job.CellQV(4, 0), 30);
  EXPECT_TRUE(job.CellGray(3, 0));
  // Column 1 lies before the line starts, yet CellGrayEx calls it gray: it treats a cell without a
  // base like a trimmed one.
  EXPECT_TRUE(job.CellGrayEx(1, 0));
  EXPECT_FALSE(job.CellGrayEx(4, 0));
  // Column 3 holds a base, but a trimmed one, so it still counts as blank.
  EXPECT_FALSE(job.CellIsNotBlank(3, 0));
  EXPECT_TRUE(job.CellIsNotBlank(4, 0));
  EXPECT_FALSE(job.CellIsNotBlank(100, 0));

  // Column 4 is base 2 of a line at offset 3, so ACGTA becomes ATGTA.
  job.SetCellBase(4, 0, 'T');
  EXPECT_EQ(job.GetLine(0)->Bases(), "ATGTA");
  job.SetCellBase(50, 0, 'G');  // outside: nothing
  job.SetCellBase(4, 9, 'G');
  EXPECT_EQ(job.GetLine(0)->Bases(), "ATGTA");
  // Columns 4 and 5 are bases 2 and 3, so ATGTA becomes AGTTA.
  job.SwapLineCells(4, 5, 0);
  EXPECT_EQ(job.GetLine(0)->Bases(), "AGTTA");
  job.SwapLineCells(4, 50, 0);  // one side outside: nothing
  EXPECT_EQ(job.GetLine(0)->Bases(), "AGTTA");
  job.SetCellMismatch(5, 0, msUnsolved);
  EXPECT_EQ(job.CellMismatch(5, 0), msUnsolved);
}

TEST(AsmJobAbstract, ColumnHasMismatchCases) {
  struct Case {
    const char* name;
    std::string a, b;
    int trimA;
    bool expected;
  };
  const Case cases[] = {
      {"letter case does not count", "A", "a", 0, false},
      {"a gap differs from a letter", "A", "-", 0, true},
      {"different letters", "A", "C", 0, true},
      {"a trimmed cell takes no part", "A", "C", 1, false},
  };
  for (const Case& c : cases) {
    TAsmJobAbst job;
    // With trimA at 1 the only base of the first line is gray, which leaves a single cell in the
    // column and nothing to compare it with.
    job.AddLine(MakeLine(c.a, 0, 30, c.trimA));
    job.AddLine(MakeLine(c.b, 0));
    EXPECT_EQ(job.ColumnHasMismatch(0), c.expected) << c.name;
  }

  TAsmJobAbst job;
  job.AddLine(MakeReference("GG", 0));
  // The samples cover columns 0 to 1, column 1 and column 5. Column 1 therefore holds the
  // reference's G above two sample A's, and columns 2 to 4 hold nothing at all.
  job.AddLine(MakeLine("AA", 0, 30, 1));  // column 0 trimmed
  job.AddLine(MakeLine("A", 1));
  job.AddLine(MakeLine("T", 5, 30, 1));  // column 5 all trimmed
  EXPECT_FALSE(job.ColumnHasMismatch(1)) << "the reference takes no part";
  EXPECT_FALSE(job.ColumnHasMismatch(0)) << "one untrimmed cell only (the reference's)";
  EXPECT_FALSE(job.ColumnHasMismatch(3)) << "no line has a base";
  EXPECT_FALSE(job.ColumnHasMismatch(5)) << "every cell trimmed";
  // A column without any base counts as all gray, so a true answer does not mean that trimmed
  // bases are there.
  EXPECT_TRUE(job.ColumnAllGray(3));
  EXPECT_FALSE(job.ColumnAllGray(0));  // the reference's cell counts here
}

TEST(AsmJobAbstract, ColumnPredicates) {
  TAsmJobAbst job;
  job.AddLine(MakeLine("ACGT", 0, 30));
  job.AddLine(MakeLine("ACGT", 2, 0));  // no QVs, columns 2..5
  job.AddLine(MakeContig("ACGTAC....", "/tmp/c.FASTA"));
  EXPECT_TRUE(job.ColumnHasQv(0));
  // Both samples cover column 2 and the second has no QVs; one such line is enough to make the
  // answer false.
  EXPECT_FALSE(job.ColumnHasQv(2));
  // No sample reaches column 7, so none lacks a QV there and the answer is true. Combine this with
  // ColumnIsEmpty when that difference matters.
  EXPECT_TRUE(job.ColumnHasQv(7));
  EXPECT_FALSE(job.ColumnIsEmpty(5));
  EXPECT_TRUE(job.ColumnIsEmpty(6)) << "the contig line is not looked at";
}

// ---- Mismatch marks and the edit log -------------------------------------------------------

TEST(AsmJobAbstract, SetMismatchesMarksContigAndReferenceAndCountsThem) {
  TAsmJobAbst job;
  job.AddLine(MakeReference("ACGTACGTAC", 0));
  job.AddLine(MakeLine("ACGTACGTAC", 0));
  job.AddLine(MakeLine("ACCTAC-TAC", 0));  // differs at columns 2 and 6 ('-')
  TVexObjEx* contig = job.AddLine(MakeContig("ACGTACGTAC", "/tmp/c.FASTA"));
  // Base 9 is column 8, where all lines agree. The old mark has to be gone afterwards, which shows
  // that SetMismatches rewrites the contig's marks instead of adding to them.
  contig->setMismatch(9, msSolved);  // overwritten
  job.SetMismatches(0);
  for (int c = 0; c < 10; ++c) {
    const bool mark = c == 2 || c == 6;
    EXPECT_EQ(job.CellMismatch(c, 3), mark ? msUnsolved : msNormal) << c;
    // The reference cell: only letter differences count, never a gap.
    EXPECT_EQ(job.CellMismatch(c, 0), c == 2 ? msUnsolved : msNormal) << c;
  }
  // The total counts marked contig columns, not marked cells: columns 2 and 6 make 2, although the
  // reference carries a mark of its own at column 2.
  EXPECT_EQ(job.TotalMismatches, 2);

  // An edit that resolves a mark lowers the count; one that unresolves it raises it again.
  job.SetMismatchAfterManualEdit(2, msSolved);
  EXPECT_EQ(job.TotalMismatches, 1);
  EXPECT_EQ(job.CellMismatch(2, 3), msSolved);
  // Only a change into or out of msUnsolved moves the total. Both states here are already
  // resolved, so the edit is logged but the count stays at 1.
  job.SetMismatchAfterManualEdit(2, msNormal);  // solved -> normal: no change
  EXPECT_EQ(job.TotalMismatches, 1);
  job.SetMismatchAfterManualEdit(4, msUnsolved);
  EXPECT_EQ(job.TotalMismatches, 2);
  EXPECT_EQ(job.EditCounter, 3);
  // Three edits fill entries 1 to 3 and entry 0 stays unused, because an edit pointer of 0 on a
  // base means that it has no edit.
  ASSERT_EQ(job.EditMx.size(), 4u);
  // Changing only the mark leaves the base alone, so the entry holds the contig's G from column 2
  // as both old and new base.
  EXPECT_EQ(job.EditMx[1].EditBase, 'G');
  EXPECT_EQ(job.EditMx[1].OrigBase, 'G');
  EXPECT_EQ(job.EditMx[1].Mismatch, msSolved);
}

TEST(AsmJobAbstract, EditContigBaseLogsTheEditAndPointsSampleCellsAtIt) {
  TAsmJobAbst job;
  job.AddLine(MakeReference("ACGTAC", 0));
  job.AddLine(MakeLine("ACGT", 0));
  job.AddLine(MakeLine("GTAC", 2));
  job.AddLine(MakeContig("ACGTAC", "/tmp/c.FASTA"));
  // The arguments are the column, the old base and the new base. The old one is what the log keeps
  // as OrigBase.
  job.EditContigBase(3, 'T', 'A');
  EXPECT_EQ(job.EditCounter, 1);
  ASSERT_EQ(job.EditMx.size(), 2u);
  EXPECT_EQ(job.EditMx[1].EditBase, 'A');
  EXPECT_EQ(job.EditMx[1].OrigBase, 'T');
  EXPECT_EQ(job.EditMx[1].Mismatch, msSolved);
  EXPECT_EQ(job.CellBase(3, 3), 'A');
  EXPECT_EQ(job.CellMismatch(3, 3), msSolved);
  // Column 3 is base 4 of the line at offset 0 and base 2 of the line at offset 2. Both get the
  // number of the edit's entry in EditMx.
  EXPECT_EQ(job.GetLine(1)->getEditPtr(4), 1);
  EXPECT_EQ(job.GetLine(2)->getEditPtr(2), 1);
  EXPECT_EQ(job.GetLine(0)->getEditPtr(4), 0) << "the reference is not pointed at the edit";
  job.EditContigBase(0, 'A', 'C');
  EXPECT_EQ(job.GetLine(1)->getEditPtr(1), 2);
  // This line starts at column 2, so an edit in column 0 does not touch it and its first base
  // keeps 0.
  EXPECT_EQ(job.GetLine(2)->getEditPtr(1), 0);
}

// ---- Loading ------------------------------------------------------------------------------

TEST_F(TJobFixture, LoadSampleRefusesMissingFilesAndProjectFiles) {
  EXPECT_EQ(Job.LoadSample(Dir / "missing.scf"), -1);
  EXPECT_EQ(LogLines(Log),
            (std::vector<std::string>{"    " + (Dir / "missing.scf"), "    File does not exist!"}));

  Log.Clear();
  // The extension is in lower case here, unlike the fixture's own project name; it must be
  // recognised as a project all the same.
  WriteFileBytes(Dir / "old.sorloproj", "x");
  EXPECT_EQ(Job.LoadSample(Dir / "old.sorloproj"), -1);
  EXPECT_TRUE(HasLine(Log, "    This is a project file. You cannot assemble it."));
  EXPECT_TRUE(HasLine(Log, "    Hint: Double click a project file to load it."));
  EXPECT_EQ(Job.Count(), 0);
}

TEST_F(TJobFixture, AReferenceMustHoldOneRecord) {
  WriteFileBytes(Dir / "two.fasta", ">a\r\nACGTACGTAC\r\n>b\r\nGGGGCCCCAA\r\n");
  Job.SetReference(Dir / "two.fasta");
  EXPECT_EQ(Job.Reference(), "");
  EXPECT_EQ(Job.Count(), 0);
  const auto lines = LogLines(Log);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], " You cannot use multiFasta/multiGbk files as reference!");
  EXPECT_EQ(lines[2], " Reference file dropped.");
  EXPECT_EQ(lines[3], "");
  // The result tells the two refusals apart: 0 means the file was dropped by the record check
  // before import, -1 that loading failed. The second argument asks for loading as the reference.
  EXPECT_EQ(Job.LoadSample(Dir / "two.fasta", true), 0);
  WriteFileBytes(Dir / "two.gbk",
                 "LOCUS       A\r\nORIGIN\r\n        1 acgtacgtac\r\n//\r\n"
                 "LOCUS       B\r\nORIGIN\r\n        1 ggggccccaa\r\n//\r\n");
  EXPECT_EQ(Job.LoadSample(Dir / "two.gbk", true), 0);
  EXPECT_TRUE(HasLine(Log, " Reference file dropped."));
  EXPECT_EQ(Job.Count(), 0);

  // A ">" inside the header line is no second record.
  Log.Clear();
  WriteFileBytes(Dir / "one.fasta", ">a > b\r\nACGTACGTACGGTTAACC\r\n");
  Job.SetReference(Dir / "one.fasta");
  EXPECT_EQ(Job.Reference(), Dir / "one.fasta");
  ASSERT_TRUE(Job.RefExists());
  EXPECT_EQ(Job.GetLine(0)->Bases(), "ACGTACGTACGGTTAACC");

  // Setting another reference frees the first one.
  Job.SetReference("");
  EXPECT_FALSE(Job.RefExists());
  EXPECT_EQ(Job.Count(), 0);
}

TEST_F(TJobFixture, AReferenceThatImportsAsSeveralSamplesIsRefusedAfterImport) {
  // A .txt file is not tested for records before the import, but imports as two samples.
  WriteFileBytes(Dir / "two.txt", ">a\r\nACGTACGTAC\r\n>b\r\nGGGGCCCCAA\r\n");
  // Here the record check lets the file through, so the refusal comes only after import. The
  // result is -1 instead of 0, and both imported samples must be gone from the job.
  EXPECT_EQ(Job.LoadSample(Dir / "two.txt", true), -1);
  EXPECT_TRUE(HasLine(
      Log,
      "    The reference file contains more than one sequence! Probably it is a multiFasta file."));
  EXPECT_EQ(Job.Count(), 0);
}

TEST_F(TJobFixture, LoadedSamplesGetTheJobSettingsAndGoBeforeTheContig) {
  WriteFileBytes(Dir / "rna.fasta", ">r\r\nACGUACGUUU\r\n");
  // Job-wide values have to be set before loading, because a sample receives them as it is loaded.
  Job.MetaData = "run 7";
  Job.BaseColorA = 0x00FF00;
  ASSERT_EQ(Job.LoadSample(Dir / "rna.fasta"), 1);
  ASSERT_EQ(Job.Count(), 1);
  TVexObjEx* s = Job.GetLine(0);
  EXPECT_EQ(s->Bases(), "ACGTACGTTT") << "U becomes T in text samples";
  EXPECT_EQ(s->MetaData, "run 7");
  EXPECT_EQ(s->BaseColorA, 0x00FF00u);
  EXPECT_FALSE(s->IsReference);

  // With a contig present, a new sample must go in just before it. The contig has to stay last,
  // since the job finds it by that place; the checks below expect the same pointer after the load.
  TVexObjEx* contig = Job.AddLine(MakeContig("ACGT", Job.ContigFullName()));
  ASSERT_EQ(Job.LoadSample(Dir / "rna.fasta"), 1);
  EXPECT_EQ(Job.Count(), 3);
  EXPECT_EQ(Job.Contig(), contig);
  EXPECT_TRUE(Job.ContigExists());

  // The reference always becomes line 0.
  WriteFileBytes(Dir / "ref.fasta", ">ref\r\nACGTACGTACGTACGT\r\n");
  Job.SetReference(Dir / "ref.fasta");
  EXPECT_TRUE(Job.RefExists());
  EXPECT_EQ(Job.GetLine(0)->Bases(), "ACGTACGTACGTACGT");
  EXPECT_EQ(Job.Contig(), contig);
}

TEST_F(TJobFixture, PoorSamplesAreReportedAndTheFlagFollowsTheLastSample) {
  // 249 good bases of 1000 give the 24.9% quoted in the message, and 300 give 30%. The two files
  // lie on either side of the limit without fixing its exact value.
  WriteScfWithGoodBases(Dir / "poor.scf", 1000, 249);
  WriteScfWithGoodBases(Dir / "fair.scf", 1000, 300);
  ASSERT_EQ(Job.LoadSample(Dir / "poor.scf"), 1);
  EXPECT_TRUE(Job.LowQuality);
  EXPECT_TRUE(
      HasLine(Log,
              "    The quality of this sample is extremely poor. Only 24.9% of the bases were "
              "left after end trimming."));
  EXPECT_TRUE(Job.GetLine(0)->QVExist());
  ASSERT_EQ(Job.LoadSample(Dir / "fair.scf"), 1);
  EXPECT_FALSE(Job.LowQuality);
}

TEST_F(TJobFixture, ASampleWithoutBasesIsNoDivisionByZero) {
  WriteFileBytes(Dir / "empty.fasta", ">e\r\n");
  const std::int32_t r = Job.LoadSample(Dir / "empty.fasta");
  // Either outcome is allowed, a loaded empty sample or a refusal. What counts is that working out
  // the percentage of 0 bases does not fail; if the sample is kept, it has to be reported as 0%
  // and as low quality.
  EXPECT_TRUE(r == 1 || r == -1) << r;
  if (r == 1) {
    EXPECT_TRUE(Job.LowQuality);
    EXPECT_TRUE(HasLineContaining(Log, "Only 0% of the bases"));
  }
}

TEST_F(TJobFixture, LoadSamplesCollectsFailuresAndReportsProgress) {
  WriteScfWithGoodBases(Dir / "a.scf", 120, 120);
  WriteFileBytes(Dir / "b.fasta", ">b\r\nACGTACGTACGTAAAC\r\n");
  // Two records against a limit of 1 make this file exceed the limit on its own, whatever was
  // loaded before it.
  WriteFileBytes(Dir / "c.fasta", ">c\r\nACGT\r\n>d\r\nACGT\r\n");
  Job.MaximImport = 1;  // c.fasta is dropped by the limit: result 0, not invalid
  std::vector<std::string> progress;
  Job.SetOnAsmblProgress([&](const std::string& p) { progress.push_back(p); });

  Job.LoadSamples({Dir / "a.scf", Dir / "missing.scf", Dir / "b.fasta", Dir / "c.fasta"});
  // Counts the files asked for, the missing one included, and not the samples that were loaded.
  EXPECT_EQ(Job.InitialFiles, 4);
  EXPECT_EQ(Job.SmplInvalid, (std::vector<std::string>{Dir / "missing.scf"}));
  EXPECT_EQ(Job.Count(), 2);
  // Progress is reported once per file, for those that fail as well, so the [n/4] counter has no
  // holes.
  ASSERT_EQ(progress.size(), 4u);
  EXPECT_EQ(progress[0], "Current task: Importing sample a.scf   [1/4]");
  EXPECT_EQ(progress[3], "Current task: Importing sample c.fasta   [4/4]");
  // a.scf brings QVs and b.fasta has none, and this mix sets off the warning.
  EXPECT_TRUE(HasLine(Log,
                      " Not all samples have quality values (QV) attached! Better results can be "
                      "generated if all assembled samples contain QV information."));
  EXPECT_TRUE(HasLine(Log, "    Sample cannot be loaded. Removed from current job."));
  EXPECT_TRUE(HasLineContaining(Log, "     "));

  // A second call starts a new invalid list.
  Job.LoadSamples({Dir / "a.scf"});
  EXPECT_TRUE(Job.SmplInvalid.empty());
  EXPECT_EQ(Job.InitialFiles, 1);
}

TEST_F(TJobFixture, LoadSamplesFromAFolderTakesMatchingFilesOnly) {
  WriteScfWithGoodBases(Dir / "a.scf", 60, 60);
  WriteScfWithGoodBases(Dir / "b.SCF", 60, 60);
  WriteFileBytes(Dir / "c.fasta", ">c\r\nACGTACGTACGTAAAC\r\n");
  // A folder whose name fits the pattern; it must be skipped and not counted as a file.
  fs::create_directory(Dir.path() / "sub.scf");
  Job.LoadSamples(Dir.str(), "*.scf");
  // a.scf and b.SCF count: the pattern ignores letter case.
  EXPECT_EQ(Job.InitialFiles, 2);
  EXPECT_EQ(Job.Count(), 2);
}

// ---- Names --------------------------------------------------------------------------------

TEST(AsmJobAbstract, ContigNamesComeFromTheProjectFile) {
  TAsmJobAbst job;
  job.ProjName = "/out/run/Project.SorloProj";
  job.ContigPrefix = "Contig - ";
  job.ContigExt = ".FASTA";
  // The name is the prefix, the project file's name without its extension, then the contig
  // extension. The full name puts the project's folder in front.
  EXPECT_EQ(job.ContigName(), "Contig - Project.FASTA");
  EXPECT_EQ(job.ContigFullName(), "/out/run/Contig - Project.FASTA");
}

// ---- Saving the contig --------------------------------------------------------------------

TEST_F(TJobFixture, ContigPiecesAreSavedWithTheirReports) {
  const std::string first = Job.ContigFullName();
  // The dots cut this into ACGT and GG-A. The gap is dropped on saving, so the second piece has 3
  // bases, GGA, and the dot at the end opens no third piece.
  Job.AddLine(MakeContig("ACGT..GG-A.", first));
  Job.TotalMismatches = 3;
  EXPECT_TRUE(Job.SaveContig(false));

  // The first piece keeps the plain contig name; later ones get their number after a hyphen.
  const std::string second = Dir / "Contig - Project-2.FASTA";
  ASSERT_TRUE(fs::exists(first));
  ASSERT_TRUE(fs::exists(second));
  const std::string text1 = ReadFileBytes(first);
  const std::string text2 = ReadFileBytes(second);
  // The last 6 bytes are the line break and ACGT, so the check also shows that nothing follows the
  // bases in the file.
  EXPECT_EQ(text1.substr(text1.size() - 6), "\r\nACGT");
  EXPECT_EQ(text2.substr(text2.size() - 5), "\r\nGGA");
  EXPECT_FALSE(fs::exists(Dir / "Contig - Project-3.FASTA"));

  const auto lines = LogLines(Log);
  const std::vector<std::string> piece2 = {
      " ",
      " ",
      "  CONTIG 2",
      "    Name: Contig - Project-2",
      "    Length (before vector removal): 3 bases",
      "    Vectors removed: none.",
      "    Quality ",
      "       No. of ambiguities (before automatic error correction): 3",
      "       Ambiguity ratio: 0%",
      "    Contig saved as: " + second,
  };
  // Ten lines for each of the two pieces.
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 10, lines.end()), piece2);
  EXPECT_EQ(lines[9], "    Contig saved as: " + first);
  EXPECT_EQ(lines[4], "    Length (before vector removal): 4 bases");
}

TEST_F(TJobFixture, AContigWithoutPiecesSavesNothing) {
  Job.AddLine(MakeContig("....", Job.ContigFullName()));
  // False means that nothing was written; a contig of dots only leaves no trace in the log either.
  EXPECT_FALSE(Job.SaveContig(false));
  EXPECT_EQ(Log.Count(), 0);
  EXPECT_FALSE(fs::exists(Job.ContigFullName()));
  TAsmJobAbst empty;
  EXPECT_FALSE(empty.SaveContig(false));
}

TEST_F(TJobFixture, ReverseSavingAndVectorCleaningOfAPiece) {
  TVectorDetector detector;
  detector.ListaValues = {"GGATCCTTAA"};
  detector.ListaNames = {"pUC"};
  Job.VectorDetector = &detector;
  Job.KeepVector = false;
  const std::string truncated =
      " Over 50% of contig was truncated after cleaning the recognition sequence. Please check if "
      "your recognition sequence is ok.";
  // The vector at the left end; what follows it is the insert.
  Job.AddLine(MakeContig("GGATCC-TTAAACGTTGCAAC", Job.ContigFullName()));
  ASSERT_TRUE(Job.SaveContig(true));
  EXPECT_TRUE(HasLine(Log, "    Length (before vector removal): 20 bases"));
  EXPECT_TRUE(HasLine(Log, "    Length  (after vector removal): 10 bases"));
  EXPECT_TRUE(HasLine(Log, "    Vectors removed using the following recognition sequence: pUC"));
  EXPECT_FALSE(HasLine(Log, "    Vectors removed: none."));
  EXPECT_FALSE(HasLine(Log, truncated)) << "half the piece is left";
  const std::string saved = ReadFileBytes(Job.ContigFullName());
  // The last 12 bytes are the line break and the 10 insert bases, written as their reverse
  // complement because SaveContig was given true.
  EXPECT_EQ(saved.substr(saved.size() - 12), "\r\n" + ReverseComplement("ACGTTGCAAC"));

  // Cleaning that leaves less than half of a piece is warned about.
  Log.Clear();
  Job.RemoveContig();
  // The vector now sits at bases 11 to 20 of 22. The 10 bases before it are dropped together with
  // it, so only the final AC is left: 2 of 22, well below half.
  Job.AddLine(MakeContig("ACGTTGCAACGGATCCTTAAAC", Job.ContigFullName()));
  ASSERT_TRUE(Job.SaveContig(false));
  EXPECT_TRUE(HasLine(Log, "    Length  (after vector removal): 2 bases"));
  EXPECT_TRUE(HasLine(Log, truncated));
}

TEST_F(TJobFixture, AmbiguityRatioWarningAboveOnePercentOnly) {
  struct Case {
    int bases, marks;
    const char* ratio;
    bool warn;
  };
  // 1 of 100 is exactly 1% and gives no warning. 21 of 2000 is 1.05%, printed as 1.0 yet warned
  // about, so the comparison has to use the unrounded ratio.
  for (const Case c : {Case{100, 1, "1", false}, Case{2000, 21, "1.0", true}}) {
    TRamLog log;
    Job.Log = &log;
    Job.RemoveContig();
    TVexObjEx* contig = Job.AddLine(
        MakeContig(std::string(static_cast<std::size_t>(c.bases), 'A'), Job.ContigFullName()));
    // The ratio is taken from the marks on the contig's bases; TotalMismatches is left alone here.
    for (int i = 1; i <= c.marks; ++i) contig->setMismatch(i, msUnsolved);
    ASSERT_TRUE(Job.SaveContig(false));
    EXPECT_TRUE(HasLine(log, std::string("       Ambiguity ratio: ") + c.ratio + "%")) << c.bases;
    EXPECT_EQ(HasLine(log, "       Ambiguity ratio is higher than 1% !"), c.warn) << c.bases;
  }
}

TEST_F(TJobFixture, AFailedPieceIsReportedAndMakesTheWholeSaveFail) {
  // A folder under the file's name makes the write fail on any platform, without playing with
  // permissions.
  fs::create_directory(Dir.path() / "Contig - Project.FASTA");  // piece 1 cannot be written
  Job.AddLine(MakeContig("ACGT.GGA", Job.ContigFullName()));
  for (bool batch : {false, true}) {
    Log.Clear();
    // Both rounds share the notifier, so what the first one recorded has to go before the second
    // is judged.
    Notes.Messages.clear();
    Notes.Beeps.clear();
    Job.IsBatchMode = batch;
    EXPECT_FALSE(Job.SaveContig(false)) << "the last piece was saved, the first was not";
    EXPECT_TRUE(HasLineContaining(Log, "    Error while saving the contig: Cannot write to \"" +
                                           Job.ContigFullName() + "\""));
    // One failed piece does not stop the rest. In the second round this file already exists from
    // the first and is written again under the same name.
    EXPECT_TRUE(HasLine(Log, "    Contig saved as: " + (Dir / "Contig - Project-2.FASTA")));
    // The error box appears only outside batch mode, where somebody is there to close it; the log
    // entry is expected in both modes.
    const bool box = std::any_of(Notes.Messages.begin(), Notes.Messages.end(), [](const auto& m) {
      return m.kind == TMsgKind::mkError && m.text.find("Cannot write to") != std::string::npos;
    });
    EXPECT_EQ(box, !batch);
    EXPECT_EQ(Notes.Beeps.size(), 2u) << "the error signal sounds in batch mode too";
  }
}

TEST_F(TJobFixture, APieceNeverOverwritesTheFileASampleWasReadFrom) {
  // The sample is given the very name that the contig would be saved under.
  const std::string input = Job.ContigFullName();
  WriteFileBytes(input, ">mine\r\nACGTACGTACGTAAAC\r\n");
  ASSERT_EQ(Job.LoadSample(input), 1);
  Job.AddLine(MakeContig("TTTTGGGG", input));
  ASSERT_TRUE(Job.SaveContig(false));
  EXPECT_EQ(ReadFileBytes(input), ">mine\r\nACGTACGTACGTAAAC\r\n");
  // The replacement name has a blank and brackets, so it cannot be mistaken for the hyphen that
  // numbers pieces.
  const std::string used = Dir / "Contig - Project (2).FASTA";
  EXPECT_NE(ReadFileBytes(used).find("TTTTGGGG"), std::string::npos);
  EXPECT_TRUE(HasLine(Log, "    Contig saved as: " + used));
}

// ---- Banners ------------------------------------------------------------------------------

TEST_F(TJobFixture, JobHeaders) {
  Job.IsBatchMode = true;
  Job.CurrentSet = 3;
  Job.ShowJobStartHeader();
  Job.ShowJobEndHeader();
  auto lines = LogLines(Log);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], "    ===============================");
  EXPECT_EQ(lines[2], "       SEQUENCE ASSEMBLY STARTED");
  EXPECT_EQ(lines[3], "               [Set 3]");
  ASSERT_EQ(lines[4].size(), 9u + 19u);  // nine blanks, then yyyy-mm-dd HH:MM:SS
  EXPECT_EQ(lines[4].substr(0, 9), "         ");
  // Nine blanks come first, so the date's first hyphen is at 9 + 4 = 13 and the blank before the
  // time at 9 + 10 = 19. The digits are not checked because they change with the clock.
  EXPECT_EQ(lines[4][13], '-');
  EXPECT_EQ(lines[4][19], ' ');
  EXPECT_EQ(lines[5], "    ===============================");
  EXPECT_EQ(lines[6], "    (Press Escape to abort the job)");
  EXPECT_EQ(lines[7], " ");
  EXPECT_EQ(lines[9], "         SEQUENCE ASSEMBLY DONE    ");
  // Tests for a prefix: rfind with position 0 can only match at the start of the line. The elapsed
  // time between prefix and unit varies.
  EXPECT_EQ(lines[10].rfind("            Time: ", 0), 0u);
  EXPECT_EQ(lines[10].substr(lines[10].size() - 5), " sec.");
  EXPECT_EQ(lines[11], "    ===============================");
  EXPECT_EQ(lines[12], "");

  Log.Clear();
  Job.IsBatchMode = false;
  Job.ShowJobStartHeader();
  // Outside batch mode the start banner is two lines shorter than the eight above.
  EXPECT_EQ(Log.Count(), 6);
}

// ---- The Second contig folder -------------------------------------------------------------

TEST_F(TJobFixture, MovingToSecondContigNeverReplacesAFile) {
  // The input folder is kept apart from the project's folder, so the checks can tell that 'Second
  // contig' is made beside the project and not beside the sample.
  const fs::path input = Dir.path() / "input";
  fs::create_directories(input);
  fs::create_directories(Dir.path() / "Second contig");
  // Takes the name the moved file would get, as a leftover of an earlier run would.
  WriteFileBytes(Dir / "Second contig/s1.fasta", "earlier run");
  WriteFileBytes((input / "s1.fasta").string(), ">s1\r\nACGTACGTACGTAAAC\r\n");
  ASSERT_EQ(Job.LoadSample((input / "s1.fasta").string()), 1);
  Job.CopyFiles = false;
  // Drops the lines logged by the import, so the checks below see only what the move writes.
  Log.Clear();
  Job.MoveToSecondContig(*Job.GetLine(0));
  EXPECT_EQ(ReadFileBytes(Dir / "Second contig/s1.fasta"), "earlier run");
  EXPECT_EQ(ReadFileBytes(Dir / "Second contig/s1 (2).fasta"), ">s1\r\nACGTACGTACGTAAAC\r\n");
  EXPECT_FALSE(fs::exists(input / "s1.fasta"));
  EXPECT_TRUE(HasLine(
      Log, " Sequence \"s1\" belongs to a different contig. Moved to 'Second contig' folder."));
  EXPECT_TRUE(HasLineContaining(Log, "s1 (2).fasta"));
}

TEST_F(TJobFixture, CopyingToSecondContigKeepsTheInputAndFailuresAreReported) {
  const fs::path input = Dir.path() / "input";
  fs::create_directories(input);
  WriteFileBytes((input / "s2.fasta").string(), ">s2\r\nACGTACGTACGTAAAC\r\n");
  ASSERT_EQ(Job.LoadSample((input / "s2.fasta").string()), 1);
  Job.CopyFiles = true;
  Log.Clear();
  Job.MoveToSecondContig(*Job.GetLine(0));
  // With CopyFiles on, the source stays in place. The target folder was not created by this test,
  // so the call has to make it.
  EXPECT_TRUE(fs::exists(input / "s2.fasta"));
  EXPECT_TRUE(fs::exists(Dir.path() / "Second contig" / "s2.fasta"));
  EXPECT_TRUE(HasLine(
      Log, " Sequence \"s2\" belongs to a different contig. Copied to 'Second contig' folder."));

  // The source is gone: the log says so instead of claiming the copy.
  fs::remove(input / "s2.fasta");
  TAsmJobAbst other;
  TRamLog log;
  other.Log = &log;
  other.ProjName = Job.ProjName;
  // The line is built in memory, since LoadSample refuses a file that does not exist. Its name
  // points at the file just deleted.
  auto v = MakeLine("ACGT", 0, 30, 0, 0, (input / "s2.fasta").string());
  other.MoveToSecondContig(*v);
  EXPECT_FALSE(HasLineContaining(log, "Copied to 'Second contig' folder."));
  EXPECT_TRUE(HasLineContaining(log, "could not be copied"));
}

TEST_F(TJobFixture, RecordsOfOneFileMoveTheirFileOnce) {
  const fs::path input = Dir.path() / "input";
  fs::create_directories(input);
  const std::string multi = (input / "multi.fasta").string();
  WriteFileBytes(multi, ">a\r\nACGTACGTACGTAAAC\r\n>b\r\nTTGGCCAATTGGCCAA\r\n");
  // The result 1 means success and is not a sample count: this one file adds two lines.
  ASSERT_EQ(Job.LoadSample(multi), 1);
  ASSERT_EQ(Job.Count(), 2);
  // Since a record's name is not the name of a file on disk, the move has to find its way back to
  // the file that both records came from.
  ASSERT_NE(Job.GetLine(0)->ParentFileName, multi) << "records carry a numbered name";
  Job.CopyFiles = false;
  Log.Clear();
  Job.MoveToSecondContig(*Job.GetLine(0));
  // The file is already gone by now. The second call must neither fail on the missing source nor
  // create a second copy, yet it still has to log its own sequence as moved.
  Job.MoveToSecondContig(*Job.GetLine(1));
  EXPECT_FALSE(fs::exists(multi));
  EXPECT_TRUE(fs::exists(Dir.path() / "Second contig" / "multi.fasta"));
  EXPECT_FALSE(fs::exists(Dir.path() / "Second contig" / "multi (2).fasta"));
  // Counts the "Moved" messages: one is expected per record, although only one file changed place.
  int copied = 0;
  for (const auto& l : LogLines(Log))
    if (l.find("Moved to 'Second contig' folder.") != std::string::npos) ++copied;
  EXPECT_EQ(copied, 2);
}
