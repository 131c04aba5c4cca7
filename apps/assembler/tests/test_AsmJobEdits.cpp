#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Alignments.h"
#include "AsmJobEx.h"
#include "ReadSimulator.h"
#include "VexilGccBugs.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

using testing::ExactRead;
using testing::RSimRead;
using testing::TReadSimulator;

// A line without quality values at a matrix offset; lower-case letters stay lower case.
TVexObjEx* AddLine(TAsmJob& job, const std::string& name, const std::string& bases,
                   std::int32_t offset, bool isRef = false) {
  auto v = std::make_unique<TVexObjEx>();
  v->BuildFromScratch(bases, "/nonexistent/" + name + ".fasta", ">" + name, "");
  for (std::size_t i = 0; i < bases.size(); ++i)
    v->setBase(static_cast<std::int32_t>(i) + 1, bases[i]);
  v->SetAsmOffset(offset);
  v->IsReference = isRef;
  return isRef ? job.InsertLine(0, std::move(v)) : job.AddLine(std::move(v));
}

// One column made of the given cells, one line each; '~' marks a trimmed 'A'.
void ColumnJob(TAsmJob& job, const std::string& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const bool trimmed = cells[i] == '~';
    VEXIL_GCC_BUG_105651_BEGIN
    TVexObjEx* v =
        AddLine(job, "l" + std::to_string(i), std::string(1, trimmed ? 'A' : cells[i]), 0);
    VEXIL_GCC_BUG_105651_END
    if (trimmed) v->setBaseGr(1, true);
  }
}

TEST(ColumnStatistics, MajorityBase) {
  struct Case {
    const char* cells;
    const char* majority;
  } cases[] = {
      {"AATT", "T"},                 // equal counts: the later letter in A, C, G, T
      {"", "T"},                     // an empty column
      {"--NN", "T"},                 // no A, C, G or T
      {"AAAC", "A"}, {"aaaC", "C"},  // lower case is not counted
      {"~~~C", "C"},                 // trimmed cells are not counted
      {"GGCC", "G"},
  };
  for (const auto& c : cases) {
    TAsmJob job;
    ColumnJob(job, c.cells);
    EXPECT_EQ(job.MajorityBase(0), c.majority) << c.cells;
  }
}

TEST(ColumnStatistics, ColumnScore) {
  struct Case {
    const char* cells;
    const char* extra;
    bool add;
    std::int32_t score;
  } cases[] = {
      {"AAAC", "", false, 5},       // T2 6, R 1, U 1
      {"AAAC", "C", true, 5},       // A 3, C 2: T2 10, R 2
      {"AAAC", "C", false, 6},      // A 3, C 0
      {"AAAC", "A", false, 3},      // A 2, C 1: T2 4, R 1, U 1
      {"AC", "", false, 0},         // no letter occurs twice
      {"", "A", true, 0},           // one extra letter only
      {"AACCGGG", "", false, 5},    // T2 14, R 3: 4.67 rounds to 5
      {"AACCGGTTT", "", false, 4},  // T2 18, R 4: 4.5 rounds to the even 4
      {"AAaa~~", "", false, 4},     // lower case and trimmed cells are not counted
      {"AAN-", "", false, 4},       // neither are N and gaps
      {"AAAC", "N", true, 5},       // an extra letter outside A, C, G, T counts nothing
  };
  for (const auto& c : cases) {
    TAsmJob job;
    ColumnJob(job, c.cells);
    EXPECT_EQ(job.ColumnScore(0, c.extra, c.add), c.score) << c.cells << " extra " << c.extra;
  }
}

TEST(ColumnStatistics, FirstGapLineAndBaseCount) {
  TAsmJob job;
  AddLine(job, "ref", "A", 0, true);  // the reference counts as an input line
  TVexObjEx* t = AddLine(job, "t", "-", 0);
  t->setBaseGr(1, true);      // a trimmed gap is not found
  AddLine(job, "x", "C", 1);  // no base at column 0
  AddLine(job, "g", "-", 0);
  AddLine(job, "lc", "g", 0);
  AddLine(job, "n", "N", 0);
  EXPECT_EQ(job.FirstGapLine(0), 3);
  EXPECT_EQ(job.BaseCount(0), 2);  // "A" and "g"
  EXPECT_EQ(job.FirstGapLine(1), -1);
  EXPECT_EQ(job.BaseCount(1), 1);
  EXPECT_EQ(job.FirstGapLine(7), -1);
  EXPECT_EQ(job.BaseCount(7), 0);

  // The contig line is not an input line.
  job.BuildContigLine();
  job.Contig()->setBase(1, '-');
  EXPECT_EQ(job.FirstGapLine(0), 3);
  EXPECT_EQ(job.BaseCount(1), 1);
}

TEST(ShiftOffsetsToZero, LeftmostLineStartsAtColumnZero) {
  {
    TAsmJob job;
    AddLine(job, "a", "ACGTACGTACGT", 3);
    AddLine(job, "b", "ACGTACGTACGT", 5);
    AddLine(job, "c", "ACGTACGTACGT", 4);
    job.ShiftOffsetsToZero();
    EXPECT_EQ(job.GetLine(0)->AsmOffset(), 0);
    EXPECT_EQ(job.GetLine(1)->AsmOffset(), 2);
    EXPECT_EQ(job.GetLine(2)->AsmOffset(), 1);
  }
  {
    // With a contig: only the lines before it; without one, every line.
    TAsmJob job;
    AddLine(job, "a", "ACGTACGTACGT", -2);
    AddLine(job, "b", "ACGTACGTACGT", 1);
    job.BuildContigLine();
    job.Contig()->SetAsmOffset(0);
    job.ShiftOffsetsToZero();
    EXPECT_EQ(job.GetLine(0)->AsmOffset(), 0);
    EXPECT_EQ(job.GetLine(1)->AsmOffset(), 3);
    EXPECT_EQ(job.Contig()->AsmOffset(), 0);
  }
  TAsmJob empty;
  empty.ShiftOffsetsToZero();
  EXPECT_EQ(empty.Count(), 0);
}

// Three samples and their consensus: every column agrees.
struct EditFixture {
  EditFixture() {
    job.Log = &log;
    AddLine(job, "s1", "ACGTACGTACGTAA", 0);  // columns 0..13
    AddLine(job, "s2", "ACGTACGTACGTAA", 0);
    AddLine(job, "s3", "GTACGTACGTAA", 2);  // columns 2..13
    job.BuildContigLine();
  }
  TRamLog log;
  TAsmJob job;
};

TEST(DeleteBases, SampleLineKeepsTenBasesAndRebuildsTheConsensus) {
  {
    // A 10-base sample loses nothing.
    TAsmJob job;
    TVexObjEx* ten = AddLine(job, "ten", "ACGTACGTAC", 0);
    AddLine(job, "o", "ACGTACGTAC", 0);
    job.BuildContigLine();
    job.DeleteBases(2, 5, 0, false);
    EXPECT_EQ(ten->Bases(), "ACGTACGTAC");
  }
  {
    // A 12-base sample loses the two rightmost bases of the range, then stops.
    TAsmJob job;
    TVexObjEx* v = AddLine(job, "v", "ACGTACGTACGT", 0);
    AddLine(job, "o", "ACGTACGTACGT", 0);
    job.BuildContigLine();
    job.DeleteBases(3, 8, 0, true);
    EXPECT_EQ(v->Bases(),
              "ACGTACG"
              "CGT");  // bases 8 and 9 (columns 7, 8) removed
    EXPECT_EQ(v->NrOfBases(), 10);
  }
  {
    // A logged edit of a removed base is disabled; the consensus is rebuilt from Col1 on.
    EditFixture f;
    f.job.EditContigBase(5, 'C', 'G');
    ASSERT_EQ(f.job.EditCounter, 1);
    ASSERT_EQ(f.job.GetLine(0)->getEditPtr(6), 1);
    f.job.DeleteBases(5, 5, 0, false);
    EXPECT_EQ(f.job.EditMx[1].EditBase, '\0');
    EXPECT_EQ(f.job.EditMx[1].OrigBase, 'C');
    EXPECT_EQ(f.job.GetLine(0)->Bases(), "ACGTAGTACGTAA");
    // Column 5 now holds s1's G against C, C: the vote gives C again, and the disabled edit
    // is not restored.
    EXPECT_EQ(f.job.Contig()->Bases(), "ACGTACGTACGTAA");
    EXPECT_EQ(f.job.CellMismatch(5, f.job.ContigLine()), msUnsolved);
  }
  {
    // IsSingleViewer: the line changes, the consensus stays.
    EditFixture f;
    f.job.DeleteBases(1, 1, 1, true);
    EXPECT_EQ(f.job.GetLine(1)->Bases(), "AGTACGTACGTAA");
    EXPECT_EQ(f.job.CellMismatch(1, f.job.ContigLine()), msNormal);
  }
}

TEST(DeleteBases, ContigLineTurnsTheRangeIntoGaps) {
  EditFixture f;
  TVexObjEx* c = f.job.Contig();
  c->setBaseQV(4, 30);
  f.job.DeleteBases(2, 4, f.job.ContigLine(), false);
  EXPECT_EQ(c->Bases(), "AC---CGTACGTAA");
  EXPECT_EQ(c->getBaseQV(4), 0);
  EXPECT_EQ(c->NrOfBases(), 14);
  // Not rebuilt: the samples still vote for the old letters there.
  EXPECT_EQ(f.job.ColumnConsensus(3), 'T');
  EXPECT_EQ(f.job.CellMismatch(3, f.job.ContigLine()), msNormal);
}

TEST(RestoreEdits, OnlyWhereEveryCellPointsAtTheSameEnabledEntry) {
  EditFixture f;
  const std::int32_t contig = f.job.ContigLine();
  f.job.EditContigBase(4, 'A', 'T');  // entry 1, on s1, s2, s3
  f.job.EditContigBase(6, 'G', 'C');  // entry 2
  f.job.EditContigBase(8, 'A', 'N');  // entry 3
  f.job.EditContigBase(0, 'A', 'G');  // entry 4: s1 and s2 only; s3 starts at column 2
  ASSERT_EQ(f.job.EditCounter, 4);
  // Entry 2: s3's cell points elsewhere. Entry 3: disabled.
  f.job.GetLine(2)->setEditPtr(f.job.Cell2VexBasePos(6, 2), 3);
  f.job.EditMx[3].EditBase = 0;

  f.job.BuildContigLine();  // the rebuilt consensus has lost every edit
  ASSERT_EQ(f.job.Contig()->Bases(), "ACGTACGTACGTAA");
  f.job.RestoreEdits(0);
  TVexObjEx* c = f.job.Contig();
  EXPECT_EQ(c->Bases(), "GCGTTCGTACGTAA");
  EXPECT_EQ(c->getOrigBase(5), 'A');
  EXPECT_EQ(f.job.CellMismatch(4, contig), msSolved);
  EXPECT_EQ(c->getOrigBase(1), 'A');

  // From a later column on, earlier columns stay.
  f.job.BuildContigLine();
  f.job.RestoreEdits(3);
  EXPECT_EQ(f.job.Contig()->Bases(), "ACGTTCGTACGTAA");
}

TEST(RestoreEdits, TheLastSampleLineAloneIsNotSearched) {
  TAsmJob job;
  AddLine(job, "s1", "ACGTACGTAC", 0);
  AddLine(job, "s2", "ACGTACGTACGTAC", 0);  // the last sample line alone covers 10..13
  job.BuildContigLine();
  job.EditContigBase(12, 'G', 'T');
  job.EditContigBase(2, 'G', 'A');
  job.BuildContigLine();
  job.RestoreEdits(0);
  EXPECT_EQ(job.Contig()->Bases(), "ACATACGTACGTAC");
}

TEST(RealignCells, MovesABaseIntoTheGapBeside) {
  // Column 2: ref A, s1 gap, s2 A, s3 A. Column 3: ref C, s1 A, s2 C, s3 C. Moving s1's A
  // into the gap lifts column 2 from 6 to 8 against column 3's 5. The gap then lies in
  // column 3, which the reference marks unsolved, and travels on to the end of s1.
  TAsmJob job;
  AddLine(job, "ref", "ACACGT", 0, true);
  AddLine(job, "s1", "AC-ACGT", 0);
  AddLine(job, "s2", "ACACGT", 0);
  AddLine(job, "s3", "ACACGT", 0);
  job.BuildContigLine();
  EXPECT_EQ(job.RealignCells(), 0);  // column 2 is not marked unsolved in line 0

  job.SetCellMismatch(2, 0, msUnsolved);
  EXPECT_EQ(job.RealignCells(), 4);
  EXPECT_EQ(job.GetLine(1)->Bases(), "ACACGT-");
  EXPECT_EQ(job.Contig()->Bases(), "ACACGT.");  // the reference ends at column 5
  EXPECT_EQ(job.RealignCells(), 0);
}

TEST(RealignCells, OneMoveWhereTheNextColumnAgrees) {
  // Without the reference's marks further on, only the marked column changes.
  TAsmJob job;
  AddLine(job, "ref", "ACACGT", 0, true);
  AddLine(job, "s1", "AC-ACGT", 0);
  AddLine(job, "s2", "ACACGT", 0);
  AddLine(job, "s3", "ACACGT", 0);
  job.BuildContigLine();
  for (std::int32_t c = 0; c < job.CellCount(); ++c) job.SetCellMismatch(c, 0, msNormal);
  job.SetCellMismatch(2, 0, msUnsolved);
  EXPECT_EQ(job.RealignCells(), 1);
  EXPECT_EQ(job.GetLine(1)->Bases(), "ACA-CGT");
  // The contig cells of both columns are recomputed from their new votes.
  EXPECT_EQ(job.Contig()->getBase(3), 'A');
  EXPECT_EQ(job.Contig()->getBase(4), 'C');
}

TEST(RealignCells, SkipsWhereTheMoveDoesNotHelp) {
  // The base beside the gap is not the majority letter.
  TAsmJob job;
  AddLine(job, "ref", "ACACGT", 0, true);
  AddLine(job, "s1", "AC-GCGT", 0);
  AddLine(job, "s2", "ACACGT", 0);
  AddLine(job, "s3", "ACACGT", 0);
  job.BuildContigLine();
  job.SetCellMismatch(2, 0, msUnsolved);
  EXPECT_EQ(job.RealignCells(), 0);
  EXPECT_EQ(job.GetLine(1)->Bases(), "AC-GCGT");

  // Fewer than two bases in the column, though the move would raise its score.
  TAsmJob few;
  AddLine(few, "ref", "AC-CGT", 0, true);
  AddLine(few, "s1", "AC-ACGT", 0);
  AddLine(few, "s2", "ACACGT", 0);
  few.BuildContigLine();
  few.SetCellMismatch(2, 0, msUnsolved);
  EXPECT_EQ(few.BaseCount(2), 1);
  EXPECT_EQ(few.RealignCells(), 0);
  EXPECT_EQ(few.GetLine(1)->Bases(), "AC-ACGT");
}

TEST(RemoveSample, RebuildsTheConsensusAndShiftsTheOffsets) {
  TRamLog log;
  TAsmJob job;
  job.Log = &log;
  AddLine(job, "a", "ACGTACGTACGT", 0);
  TVexObjEx* b = AddLine(job, "b", "GTACGTACGTAA", 2);
  TVexObjEx* c = AddLine(job, "c", "GTACGTACGTAA", 2);
  job.BuildContigLine();
  job.EditContigBase(9, 'C', 'N');
  job.RemoveSample(job.GetLine(0));
  ASSERT_EQ(job.Count(), 3);
  ASSERT_TRUE(job.ContigExists());
  EXPECT_EQ(job.GetLine(0), b);
  EXPECT_EQ(job.GetLine(1), c);
  EXPECT_EQ(b->AsmOffset(), 0);
  EXPECT_EQ(c->AsmOffset(), 0);
  // The edit of column 9 moved with b and c to column 7 and is re-applied there.
  EXPECT_EQ(job.Contig()->Bases(), "GTACGTANGTAA");
  EXPECT_EQ(job.TotalMismatches, job.Contig()->Mismatches());
  EXPECT_NE(log.GetText().find("Sample a.fasta was manually removed from contig."),
            std::string::npos);

  // A line that is not an input line changes nothing.
  TVexObjEx stranger;
  job.RemoveSample(&stranger);
  job.RemoveSample(job.Contig());
  EXPECT_EQ(job.Count(), 3);

  // With one sample left it is the last sample line too, which the re-application does not
  // search: the edit stays off.
  job.RemoveSample(b);
  EXPECT_EQ(job.Contig()->Bases(), "GTACGTACGTAA");
}

TEST(IntegrateNewSample, ReassemblesWithTheNewLineAndRestoresTheEdits) {
  testing::TempDir dir;
  TReadSimulator::TRng rng(21);
  const std::string g = TReadSimulator::RandomBases(rng, 700);
  const RSimRead reads[] = {ExactRead("r1", g.substr(0, 300)),
                            ExactRead("r2", ReverseComplement(g.substr(200, 300))),
                            ExactRead("r3", g.substr(400, 300))};
  for (const auto& r : reads) TReadSimulator::WriteReadAsScf(r, dir / (r.Name + ".scf"));

  TRamLog log;
  TAsmJob job;
  job.Log = &log;
  DefaultEngScor(job.EngScor);
  job.ProjName = dir / "Project.SorloProj";
  job.AutoSaveContig = false;
  job.LoadSamples(std::vector<std::string>{dir / "r1.scf", dir / "r2.scf"});
  ASSERT_TRUE(job.StartAssembly(false));
  // An edit in the overlap of r1 and r2.
  const std::int32_t col = 250;
  const char orig = job.Contig()->getBase(col + 1);
  const char edited = orig == 'A' ? 'C' : 'A';
  job.EditContigBase(col, orig, edited);

  ASSERT_EQ(job.LoadSample(dir / "r3.scf"), 1);
  ASSERT_EQ(job.InputLines(), 3);
  job.SmplUnAssem.push_back("stale");
  log.Clear();
  ASSERT_TRUE(job.IntegrateNewSample()) << log.GetText();
  EXPECT_EQ(job.InputLines(), 3);
  EXPECT_EQ(job.InitialFiles, 3);
  EXPECT_TRUE(job.SmplUnAssem.empty());
  EXPECT_NE(log.GetText().find(" All samples assembled."), std::string::npos) << log.GetText();
  EXPECT_NE(log.GetText().find(" Precontig: r1.scf"), std::string::npos);

  // The column whose cells carry the edit shows it again.
  std::int32_t found = -1;
  for (std::int32_t c = 0; c < job.CellCount() && found < 0; ++c) {
    bool all = job.CellIsNotBlank(c, 0) && job.CellIsNotBlank(c, 1);
    for (std::int32_t l = 0; l < 2 && all; ++l)
      all = job.GetLine(l)->getEditPtr(job.Cell2VexBasePos(c, l)) == 1;
    if (all) found = c;
  }
  ASSERT_GE(found, 0);
  EXPECT_EQ(job.CellBase(found, job.ContigLine()), edited);
  EXPECT_EQ(job.CellMismatch(found, job.ContigLine()), msSolved);
}

TEST(IntegrateNewSample, WithoutAContigTheLastSampleIsAssembledToo) {
  TAsmJob job;
  AddLine(job, "a", "ACGTACGTACGT", 0);
  AddLine(job, "b", "TTTTGGGGCCCC", 0);
  // Nothing overlaps: the assembly fails, but both lines were there to try.
  EXPECT_FALSE(job.IntegrateNewSample());
  EXPECT_EQ(job.InitialFiles, 2);
}

}  // namespace
}  // namespace vexil
