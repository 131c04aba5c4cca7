/*
 * Checks how a sample in an assembly colours its cells, keeps its neighbours and counts its contig
 * letters and mismatches. A helper class fills the cells with given letters and gives each letter
 * a colour of its own. The colour tests set flags on the cells, then call ComputeColor and read
 * the background and text colours back from the cells. Cells count from 1, while the list of
 * neighbours counts from 0.
 */
#include <gtest/gtest.h>

#include "SmplVex.h"
#include "VexilErrors.h"

namespace vexil {
namespace {

// A sample with the given letters, every cell untrimmed and without flags.
class TTestVex : public TVexObj {
 public:
  // The number of cells is set first, because letters are stored only in cells that exist. The
  // letter colours differ from each other, so a colour read back names its letter.
  explicit TTestVex(const std::string& letters) {
    SetNrOfBases(static_cast<std::int32_t>(letters.size()));
    SetBases(letters);
    BaseColorA = 0x0000A1;
    BaseColorC = 0x0000C1;
    BaseColorG = 0x0000E1;
    BaseColorT = 0x0000F1;
    BaseColorN = 0x000011;
    BaseColorGap = 0x000022;
  }
  void SetQVExist(bool v) { FQVExist = v; }
  // Works on a copy of the cell and writes it back whole, which keeps the other fields as they
  // were.
  void SetBookmark(std::int32_t i, bool v) {
    RCell c = Cell(i);
    c.Bookmark = v;
    setCell(i, c);
  }
  TColor Bkg(std::int32_t i) const { return Cell(i).ColorB; }
  TColor Txt(std::int32_t i) const { return Cell(i).ColorT; }
};

TEST(SmplVex, NewObjectAndClear) {
  TVexObj v;
  EXPECT_EQ(v.ContigClass, '?');
  EXPECT_EQ(v.AsmOffset(), 0);
  // The end is offset + bases - 1. An empty sample at offset 0 therefore ends at -1, and 5 bases
  // at offset 10 end at 14.
  EXPECT_EQ(v.AsmEnd(), -1);
  EXPECT_TRUE(v.VeciniList.empty());
  EXPECT_EQ(v.vGetAllNeighbors(), "");
  EXPECT_EQ(v.RainbowTextClr(), 0x0078FFu);
  EXPECT_EQ(v.ColorBookmarkT(), 0xFFFFFFu);
  EXPECT_EQ(v.ColorBkg, 0xE3E3E3u);
  EXPECT_EQ(v.ColorEErrorB, 0xAAAAF2u);
  EXPECT_EQ(v.ColorESolvedB, 0x3EE5E5u);
  EXPECT_EQ(v.ColorSelectedB, 0x008000u);
  EXPECT_TRUE(v.ShowLowQvBases);
  EXPECT_TRUE(v.ShowMismatches);
  EXPECT_EQ(v.BaseColorA, 0u);

  TVexObj other;
  // Every value is moved away from its default first, so that Clear has something to restore.
  v.SetAsmOffset(7);
  v.IsReference = v.IsContig = v.Assembled = v.VeciniDepleated = true;
  v.ContigClass = 'M';
  v.vAddVecin(&other);
  v.ColorBkg = 1;
  v.SetRainbowBkg(true);
  v.ShowMismatches = false;
  v.BaseColorA = 0x123456;
  v.Clear();
  EXPECT_EQ(v.AsmOffset(), 0);
  EXPECT_FALSE(v.IsReference || v.IsContig || v.Assembled || v.VeciniDepleated);
  EXPECT_EQ(v.ContigClass, '?');
  EXPECT_TRUE(v.VeciniList.empty());
  EXPECT_EQ(v.ColorBkg, 0xE3E3E3u);
  EXPECT_FALSE(v.RainbowBkg());
  EXPECT_TRUE(v.ShowMismatches);
  EXPECT_EQ(v.BaseColorA, 0x123456u) << "letter colours belong to the owner";
}

TEST(SmplVex, AsmEndFollowsOffset) {
  TTestVex v("ACGTA");
  v.SetAsmOffset(10);
  EXPECT_EQ(v.AsmEnd(), 14);
}

TEST(SmplVex, Neighbours) {
  TVexObj self, a, b;
  // The short name is the file name without folder and extension, so this neighbour is listed as
  // A.
  a.ParentFileName = "/data/A.scf";
  b.ParentFileName = "/data/B.ab1";
  self.vAddVecin(&a);
  EXPECT_EQ(self.vGetAllNeighbors(), "A");
  self.vAddVecin(&b);
  self.vAddVecin(&a);  // no duplicate test
  EXPECT_EQ(self.vGetAllNeighbors(), "A, B, A");
  EXPECT_EQ(self.vGetPtr2Vecin(1), &b);
  EXPECT_EQ(self.vGetShortNameOf(1), "B");
  self.vDeleteVecin(0);
  EXPECT_EQ(self.vGetAllNeighbors(), "B, A");
  // Two neighbours are left, at 0 and 1. Index 2 is the first one outside and raises an error
  // instead of returning a pointer.
  EXPECT_THROW(self.vGetPtr2Vecin(2), EIndexError);
  EXPECT_THROW(self.vGetPtr2Vecin(-1), EIndexError);
  EXPECT_THROW(self.vDeleteVecin(2), EIndexError);
  EXPECT_THROW(self.vGetShortNameOf(5), EIndexError);
  // The neighbours are not owned: clearing the list leaves them alive.
  self.Clear();
  EXPECT_EQ(a.ScreenName(), "A");
}

TEST(SmplVex, ComputeColorBackgroundRules) {
  // One cell per rule, in the order the rules are tried.
  TTestVex v("ACGTNAAxaN");
  v.SetBookmark(2, true);
  v.setVector(2, true);  // the bookmark wins over the vector
  v.setVector(3, true);
  v.setBaseGr(3, true);
  v.setVector(4, true);
  v.setMismatch(4, msUnsolved);  // the vector wins over the mismatch
  v.setMismatch(6, msSolved);
  v.setMismatch(7, msSolved);
  v.setBaseGr(7, true);
  v.setMismatch(9, msUnsolved);
  v.setBaseGr(10, true);
  v.ComputeColor();

  EXPECT_EQ(v.Bkg(1), 0xE3E3E3u);  // plain
  EXPECT_EQ(v.Bkg(2), 0x000000u);  // bookmark
  EXPECT_EQ(v.Txt(2), 0xFFFFFFu);
  EXPECT_EQ(v.Bkg(3), 0xD5D27Bu);  // trimmed vector: FEF800 blended with C0C0C0
  EXPECT_EQ(v.Bkg(4), 0xFEF800u);  // vector
  EXPECT_EQ(v.Bkg(5), 0xD0D0E4u);  // untrimmed N
  EXPECT_EQ(v.Bkg(6), 0x3EE5E5u);  // solved
  // Each colour byte is scaled and rounded: 62 x 0.8 = 49.6 gives 50 (0x32), 229 x 0.8 = 183.2
  // gives 183 (0xB7).
  EXPECT_EQ(v.Bkg(7), 0x32B7B7u);  // solved in a trimmed cell: 80 %
  EXPECT_EQ(v.ColorESolvedGray(), 0x32B7B7u);
  EXPECT_EQ(v.Bkg(9), 0xAAAAF2u);   // unsolved
  EXPECT_EQ(v.Bkg(10), 0xC0C0C0u);  // trimmed N
  // Text: the letter colour; x is no base; a lower-case a is an A.
  EXPECT_EQ(v.Txt(1), 0x0000A1u);
  EXPECT_EQ(v.Txt(5), 0x000011u);
  EXPECT_EQ(v.Txt(8), 0x808080u);
  EXPECT_EQ(v.Txt(9), 0x0000A1u);
}

TEST(SmplVex, ComputeColorSwitches) {
  TTestVex v("NAAA");
  v.setVector(2, true);
  v.setMismatch(3, msUnsolved);
  // Cell 1 is an N, cell 2 vector and cell 3 a mismatch. With all three switches off each of them
  // falls back to the plain background.
  v.ShowLowQvBases = false;
  v.ShowMismatches = false;
  v.Vectors.Show = false;
  v.ColorBkg = 0x112233;
  v.ComputeColor();
  for (std::int32_t i = 1; i <= 4; ++i) EXPECT_EQ(v.Bkg(i), 0x112233u) << i;
}

TEST(SmplVex, ComputeColorReferenceAndContig) {
  TTestVex ref("AAAA");
  ref.IsReference = true;
  ref.setMismatch(2, msUnsolved);
  ref.setBaseGr(3, true);
  ref.ComputeColor();
  EXPECT_EQ(ref.Bkg(1), 0xE9A0E9u);
  EXPECT_EQ(ref.Bkg(2), 0xAA22CCu);
  EXPECT_EQ(ref.Bkg(3), 0xCC99CCu);

  TTestVex contig("AA");
  contig.IsContig = true;
  contig.ComputeColor();
  // The contig colour is the background with blue raised by 18 and the other two lowered by 12: E3
  // becomes F5 and D7. It is derived inside ComputeColor, which has to run again after ColorBkg
  // changes.
  EXPECT_EQ(contig.Bkg(1), 0xF5D7D7u);
  contig.ColorBkg = 0xFFFFFF;
  contig.ComputeColor();
  EXPECT_EQ(contig.Bkg(2), 0xFFF3F3u) << "blue stays at 255";
  contig.ColorBkg = 0x050505;
  contig.ComputeColor();
  EXPECT_EQ(contig.AutoContigColor(), 0x170000u) << "red and green stop at 0";

  // Outside a consensus the derived colour is neither computed nor used.
  TTestVex plain("A");
  plain.ColorBkg = 0x010203;
  plain.ComputeColor();
  EXPECT_EQ(plain.AutoContigColor(), 0u);
  EXPECT_EQ(plain.Bkg(1), 0x010203u);
}

TEST(SmplVex, ComputeColorRainbow) {
  TTestVex v("CG");
  v.SetRainbowBkg(true);
  v.SetBookmark(2, true);
  // The mismatch on cell 1 must not show: with the rainbow on, the background is the letter
  // colour, and a bookmark changes only the text.
  v.setMismatch(1, msUnsolved);
  v.ComputeColor();
  EXPECT_EQ(v.Bkg(1), 0x0000C1u);
  EXPECT_EQ(v.Txt(1), 0x0078FFu);
  EXPECT_EQ(v.Bkg(2), 0x0000E1u) << "letter colour as background";
  EXPECT_EQ(v.Txt(2), 0xFFFFFFu) << "ColorBookmarkT as text";
}

TEST(SmplVex, CellHasLowQV) {
  TTestVex v("AAAnNA");
  // The limit is 25: a QV of 24 is low and 25 is not. Cell 5 is an N with QV 60, which counts as
  // low by its letter alone.
  v.setBaseQV(1, 24);
  v.setBaseQV(2, 25);
  v.setBaseQV(3, 10);
  v.setBaseQV(4, 60);
  v.setBaseQV(5, 60);
  v.setBaseQV(6, 10);
  v.setBaseGr(6, true);
  EXPECT_FALSE(v.CellHasLowQV(1)) << "QVs count only when the sample has them";
  EXPECT_TRUE(v.CellHasLowQV(5));
  v.SetQVExist(true);
  EXPECT_TRUE(v.CellHasLowQV(1));
  EXPECT_FALSE(v.CellHasLowQV(2));
  EXPECT_TRUE(v.CellHasLowQV(3));
  EXPECT_FALSE(v.CellHasLowQV(4)) << "only an upper-case N";
  EXPECT_TRUE(v.CellHasLowQV(5));
  EXPECT_FALSE(v.CellHasLowQV(6)) << "trimmed";
  // Cells outside the sample are reported as not low, so a caller may ask without testing the
  // range.
  EXPECT_FALSE(v.CellHasLowQV(0));
  EXPECT_FALSE(v.CellHasLowQV(99));
}

TEST(SmplVex, ContigStatistics) {
  struct Case {
    const char* letters;
    std::int32_t starts, ends, count, runs;
    const char* bases;
  };
  // A dot is an empty place. In the first row letters stand at 3, 4 and 6, so 3 are counted in 2
  // runs, and the inner dot stays in the returned text. Without letters start and end are both 0.
  const Case cases[] = {
      {"..AC.G..", 3, 6, 3, 2, "AC.G"}, {"ACGT", 1, 4, 4, 1, "ACGT"}, {"A..A", 1, 4, 2, 2, "A..A"},
      {"....", 0, 0, 0, 0, ""},         {"", 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    TTestVex v(c.letters);
    EXPECT_EQ(v.ContigStarts(), c.starts) << c.letters;
    EXPECT_EQ(v.ContigEnds(), c.ends) << c.letters;
    EXPECT_EQ(v.ContigNrOfBases(), c.count) << c.letters;
    EXPECT_EQ(v.ContigCount(), c.runs) << c.letters;
    EXPECT_EQ(v.ContigBases(), c.bases) << c.letters;
  }
}

TEST(SmplVex, Mismatches) {
  TTestVex v("ACGTA");
  v.setMismatch(2, msUnsolved);
  v.setMismatch(5, msUnsolved);  // the last base is not counted
  v.setMismatch(3, msSolved);
  EXPECT_EQ(v.Mismatches(), 1);
  EXPECT_EQ(v.MismatchesTotal(), 2);
  // One counted mismatch over all 5 bases. The total of 2, which includes the last base, is not
  // what is used here.
  EXPECT_DOUBLE_EQ(v.MismatchesPercent(), 20.0);
  v.setMismatch(4, msUnsolved);
  v.setBaseGr(4, true);
  EXPECT_EQ(v.Mismatches(), 1) << "trimmed cells are not counted";
  // The total takes every unsolved cell, so 2, 4 and 5, whether trimmed or last.
  EXPECT_EQ(v.MismatchesTotal(), 3);

  TVexObj empty;
  // An empty sample gives zero without dividing by its number of bases.
  EXPECT_EQ(empty.Mismatches(), 0);
  EXPECT_EQ(empty.MismatchesPercent(), 0.0);
}

}  // namespace
}  // namespace vexil
