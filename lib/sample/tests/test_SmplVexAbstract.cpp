/*
 * Checks the sample model, in which cells for the bases and samples of the trace point at each
 * other, both counted from 1. Most tests build a sample with evenly spaced peaks, edit it and then
 * test that the links agree in both directions. The record tests fix the stored bytes, and a
 * random test holds the cell columns against a plain array of records. For trimming, the quality
 * values and settings are put in before the engine runs, and the region is read back from the trim
 * flags. Letters are cached until the next read, so tests that count change events read them once
 * beforehand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "SmplVexAbstract.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

// A sample of the given letters; with spacing > 0 it gets a trace whose base i peaks at sample
// spacing*i, with distinct intensities per channel, and spacing extra samples behind the last.
TVexAbstract MakeSample(const std::string& letters, std::int32_t spacing = 0,
                        std::int32_t qv = 40) {
  // The cells have to exist before letters and QVs go in, because writes outside the array are
  // dropped without a word.
  TVexAbstract s;
  const auto n = static_cast<std::int32_t>(letters.size());
  s.SetNrOfBases(n);
  s.SetBases(letters);
  for (std::int32_t i = 1; i <= n; ++i) s.setBaseQV(i, qv);
  if (spacing > 0) {
    // With 4 bases and a spacing of 10 the peaks lie at 10, 20, 30 and 40 of 50 samples, which
    // leaves room to insert a base behind the last peak.
    s.SetNrOfSamples(spacing * (n + 1));
    for (std::int32_t k = 1; k <= s.NrOfSamples(); ++k) {
      RSample smp;
      // The four channels lie 1000 apart, so a value tells both channel and sample: at sample 10
      // they are 10, 1010, 2010 and 3010. T is the largest at each sample.
      smp.SampleA = static_cast<std::uint16_t>(k);
      smp.SampleC = static_cast<std::uint16_t>(1000 + k);
      smp.SampleG = static_cast<std::uint16_t>(2000 + k);
      smp.SampleT = static_cast<std::uint16_t>(3000 + k);
      s.setSample(k, smp);
    }
    // Linked after the samples are filled, because setSample writes the base pointer of the sample
    // too and would wipe the links.
    for (std::int32_t i = 1; i <= n; ++i) s.LinkBase2Smpl(i, spacing * i);
  }
  return s;
}

// Every base has a peak pointing back at it, peaks increase, no other sample names a base.
::testing::AssertionResult PeaksCorrespond(const TVexAbstract& s) {
  std::int32_t previous = 0;
  std::int32_t peaks = 0;
  // Follows each base to its peak and back again. As the peaks must also increase, two bases
  // cannot share one.
  for (std::int32_t b = 1; b <= s.NrOfBases(); ++b) {
    const std::int32_t p = s.Base2Smpl(b);
    if (p < 1 || p > s.NrOfSamples())
      return ::testing::AssertionFailure() << "base " << b << " peak " << p;
    if (s.Sample2BaseI(p) != b)
      return ::testing::AssertionFailure()
             << "sample " << p << " names " << s.Sample2BaseI(p) << " not " << b;
    if (p <= previous) return ::testing::AssertionFailure() << "peaks not increasing at base " << b;
    previous = p;
  }
  for (std::int32_t k = 1; k <= s.NrOfSamples(); ++k)
    if (s.SampleHasBaseAssigned(k)) ++peaks;
  // Each base already has a peak of its own here, so an equal count leaves no sample that names a
  // base without being its peak.
  if (peaks != s.NrOfBases())
    return ::testing::AssertionFailure() << peaks << " peaks for " << s.NrOfBases();
  return ::testing::AssertionSuccess();
}

// One character per cell, t for trimmed, so that a whole region can be compared at a glance.
std::string TrimFlags(const TVexAbstract& s) {
  std::string flags;
  for (std::int32_t i = 1; i <= s.NrOfBases(); ++i) flags.push_back(s.getBaseGr(i) ? 't' : '.');
  return flags;
}

// ---- Records --------------------------------------------------------------------------

TEST(SmplVexAbstractRecords, CellLayoutIsFixed) {
  EXPECT_EQ(sizeof(RCell), 28u);
  EXPECT_EQ(offsetof(RCell, Base), 0u);
  EXPECT_EQ(offsetof(RCell, QV), 1u);
  EXPECT_EQ(offsetof(RCell, MismStatus), 2u);
  EXPECT_EQ(offsetof(RCell, Trimmed), 3u);
  EXPECT_EQ(offsetof(RCell, OrigBase), 4u);
  // Three bytes of padding bring EditPtr to offset 8, and two more at 14 bring ColorB to 16. They
  // are named fields, so their contents are stored and compared like the rest.
  EXPECT_EQ(offsetof(RCell, Pad5), 5u);
  EXPECT_EQ(offsetof(RCell, EditPtr), 8u);
  EXPECT_EQ(offsetof(RCell, Bookmark), 12u);
  EXPECT_EQ(offsetof(RCell, Vector), 13u);
  EXPECT_EQ(offsetof(RCell, Pad14), 14u);
  EXPECT_EQ(offsetof(RCell, ColorB), 16u);
  EXPECT_EQ(offsetof(RCell, ColorT), 20u);
  EXPECT_EQ(offsetof(RCell, Ptr2Smpl), 24u);
  // Four intensities of 2 bytes and one pointer of 4 bytes fill the 12 bytes without padding.
  EXPECT_EQ(sizeof(RSample), 12u);
  EXPECT_EQ(offsetof(RSample, SampleA), 0u);
  EXPECT_EQ(offsetof(RSample, SampleC), 2u);
  EXPECT_EQ(offsetof(RSample, SampleG), 4u);
  EXPECT_EQ(offsetof(RSample, SampleT), 6u);
  EXPECT_EQ(offsetof(RSample, Ptr2Base), 8u);
}

TEST(SmplVexAbstractRecords, CellSerialisesToTheExactBytes) {
  RCell c;
  c.Base = 'G';
  c.QV = 99;
  c.MismStatus = msSolved;
  c.Trimmed = true;
  c.OrigBase = 'A';
  // Four different bytes show the order in the file: the lowest one, 04, comes first.
  c.EditPtr = 0x01020304;
  c.Bookmark = true;
  c.Vector = true;
  c.ColorB = 0x00FEF800;
  c.ColorT = 0xFF000005;
  // A negative pointer has to survive as two's complement: -2 becomes FE FF FF FF.
  c.Ptr2Smpl = -2;
  std::string out;
  AppendCell(out, c);
  // The length is given because the text contains zero bytes and would otherwise end at the first.
  // The literal is broken before the A, which a hex escape in front would take as one more digit.
  const std::string expected(
      "G\x63\x02\x01"
      "A\0\0\0"
      "\x04\x03\x02\x01"
      "\x01\x01\0\0"
      "\x00\xF8\xFE\x00"
      "\x05\x00\x00\xFF"
      "\xFE\xFF\xFF\xFF",
      28);
  ASSERT_EQ(out.size(), kCellRecordSize);
  EXPECT_EQ(out, expected);

  // Loading and storing again must give the same bytes, which covers all fields without comparing
  // them one by one.
  const RCell back = LoadCell(out.data());
  std::string again;
  AppendCell(again, back);
  EXPECT_EQ(again, expected);
  EXPECT_EQ(back.Ptr2Smpl, -2);
  EXPECT_EQ(back.MismStatus, msSolved);

  // A reset cell is 28 zero bytes; a stored boolean other than 0 reads as true.
  std::string zero;
  AppendCell(zero, RCell{});
  EXPECT_EQ(zero, std::string(28, '\0'));
  std::string odd = expected;
  // Offset 3 is Trimmed and offset 12 is Bookmark. A stored 7 must load as a proper true, and a 0
  // as false.
  odd[3] = '\x07';
  odd[12] = '\0';
  const RCell oddCell = LoadCell(odd.data());
  EXPECT_TRUE(oddCell.Trimmed);
  EXPECT_FALSE(oddCell.Bookmark);
}

TEST(SmplVexAbstractRecords, SampleSerialisesToTheExactBytes) {
  RSample s{0x0102, 0x0304, 0xFFFE, 0x0000, 0x7FFFFFFF};
  std::string out;
  AppendSample(out, s);
  // The length 12 is stated because of the zero bytes of SampleT. 0xFFFE is stored as FE FF, so
  // intensities use the full unsigned range.
  EXPECT_EQ(out, std::string("\x02\x01\x04\x03\xFE\xFF\0\0\xFF\xFF\xFF\x7F", 12));
  const RSample back = LoadSample(out.data());
  EXPECT_EQ(back.SampleA, 0x0102);
  EXPECT_EQ(back.SampleG, 0xFFFE);
  EXPECT_EQ(back.Ptr2Base, 0x7FFFFFFF);
}

// ---- The cell array -------------------------------------------------------------------

// Each field zero most of the time, as in real samples, and any value it can hold otherwise
// (the padding too).
RCell RandomCell(std::mt19937_64& rng) {
  // One call in three yields a value below range, the others yield 0. A flag drawn with range 2 is
  // therefore true about once in six.
  auto pick = [&rng](std::uint64_t range) -> std::uint64_t {
    return rng() % 3 == 0 ? rng() % range : 0;
  };
  RCell c;
  c.Base = static_cast<char>(pick(256));
  c.QV = static_cast<std::uint8_t>(pick(101));
  c.MismStatus = static_cast<TMismStat>(pick(256));
  c.Trimmed = pick(2) != 0;
  c.OrigBase = static_cast<char>(pick(256));
  for (std::uint8_t& b : c.Pad5) b = static_cast<std::uint8_t>(pick(256));
  // The range covers all 32 bits, so half of the drawn pointers turn negative after the cast.
  c.EditPtr = static_cast<std::int32_t>(pick(1ULL << 32));
  c.Bookmark = pick(2) != 0;
  c.Vector = pick(2) != 0;
  for (std::uint8_t& b : c.Pad14) b = static_cast<std::uint8_t>(pick(256));
  c.ColorB = static_cast<TColor>(pick(1ULL << 32));
  c.ColorT = static_cast<TColor>(pick(1ULL << 32));
  c.Ptr2Smpl = static_cast<std::int32_t>(pick(1ULL << 32));
  return c;
}

// Comparing the stored bytes covers the padding too, and a failure names one value instead of
// thirteen fields.
std::string CellBytes(const RCell& c) {
  std::string out;
  AppendCell(out, c);
  return out;
}

// The columns give what one array of whole records gives, after any sequence of the
// operations the sample model uses, element 0 and the padding included.
TEST(CellArray, ActsAsAnArrayOfWholeRecords) {
  // A fixed seed repeats the same operations in each run, so a reported round and step can be
  // reached again.
  std::mt19937_64 rng(21);
  for (int round = 0; round < 300; ++round) {
    // Each operation is done twice, on the columns and on a plain vector of records. The vector
    // shows what the result has to be.
    TCellArray cells;
    std::vector<RCell> plain;
    for (int op = 0; op < 200; ++op) {
      const std::size_t n = plain.size();
      const std::size_t i = n == 0 ? 0 : rng() % n;
      const std::size_t j = n == 0 ? 0 : rng() % n;
      const std::uint64_t what = rng() % 12;
      // An empty array can only be resized, as the other operations need a valid index. Sizes from
      // 0 to 39 both grow and shrink it, and cells that appear must be zero in both.
      if (what == 0 || n == 0) {
        const std::size_t size = rng() % 40;
        cells.resize(size);
        plain.resize(size);
      } else if (what == 1) {
        const RCell c = RandomCell(rng);
        cells.Set(i, c);
        plain[i] = c;
      } else if (what == 2) {
        cells.Reset(i);
        RCell c;  // the padding stays
        // The padding is saved from the old record before it is replaced by an empty one, as Reset
        // touches the named values only.
        std::copy(std::begin(plain[i].Pad5), std::end(plain[i].Pad5), c.Pad5);
        std::copy(std::begin(plain[i].Pad14), std::end(plain[i].Pad14), c.Pad14);
        plain[i] = c;
      } else if (what == 3) {
        const RCell v = RandomCell(rng);
        // One field is changed at a time, so a setter that spoils a neighbouring column is found.
        // Bookmark has no case of its own and changes through the whole-record operations.
        switch (rng() % 10) {
          case 0:
            cells.SetBase(i, v.Base);
            plain[i].Base = v.Base;
            break;
          case 1:
            cells.SetQV(i, v.QV);
            plain[i].QV = v.QV;
            break;
          case 2:
            cells.SetMismatch(i, v.MismStatus);
            plain[i].MismStatus = v.MismStatus;
            break;
          case 3:
            cells.SetTrimmed(i, v.Trimmed);
            plain[i].Trimmed = v.Trimmed;
            break;
          case 4:
            cells.SetVector(i, v.Vector);
            plain[i].Vector = v.Vector;
            break;
          case 5:
            cells.SetOrigBase(i, v.OrigBase);
            plain[i].OrigBase = v.OrigBase;
            break;
          case 6:
            cells.SetEditPtr(i, v.EditPtr);
            plain[i].EditPtr = v.EditPtr;
            break;
          case 7:
            cells.SetColorB(i, v.ColorB);
            plain[i].ColorB = v.ColorB;
            break;
          case 8:
            cells.SetColorT(i, v.ColorT);
            plain[i].ColorT = v.ColorT;
            break;
          default:
            cells.SetPtr2Smpl(i, v.Ptr2Smpl);
            plain[i].Ptr2Smpl = v.Ptr2Smpl;
            break;
        }
      } else if (what == 4 && n >= 2) {
        // As an insertion moves the cells behind it: From..Last to From+1..Last+1.
        const std::size_t last = rng() % (n - 1);
        // last is at most n - 2, so last + 1 is still inside the array, and from does not pass
        // last.
        const std::size_t from = rng() % (last + 1);
        cells.MoveUp(from, last);
        // Copied from the back, or a record would be overwritten before it is moved. With from 1
        // and last 2, cell 2 goes to 3 and then 1 to 2. Cell 1 keeps its old value.
        for (std::size_t k = last + 1; k-- > from;) plain[k + 1] = plain[k];
      } else if (what == 5) {
        const std::size_t from = std::min(i, j), last = std::max(i, j);
        cells.MoveDown(from, last);
        // The opposite direction runs from the front for the same reason. The cell at last keeps
        // its value and so stands there twice.
        for (std::size_t k = from; k < last; ++k) plain[k] = plain[k + 1];
      } else if (what == 6) {
        cells.Swap(i, j);
        std::swap(plain[i], plain[j]);
      } else if (what == 7) {
        cells.ReverseCells();
        // Cell 0 is no base and takes no part in the reversal. The operation leaves it empty,
        // whatever it held before.
        std::reverse(plain.begin() + 1, plain.end());
        plain[0] = RCell{};
      } else if (what == 8) {
        // At most n - 1 letters, because they are stored from cell 1 on.
        std::string letters(rng() % n, '\0');
        for (char& c : letters) c = "ACGTN-"[rng() % 6];
        cells.SetBases(letters);
        for (std::size_t k = 0; k < letters.size(); ++k) plain[k + 1].Base = letters[k];
      } else if (what == 9 && rng() % 8 == 0) {
        // Drawn only in one of eight such steps, so that arrays live long enough to collect a
        // history.
        cells.clear();
        plain.clear();
      }
      ASSERT_EQ(cells.size(), plain.size());
      ASSERT_EQ(cells.empty(), plain.empty());
      std::string letters, want;
      // With fewer than two cells there is no base, and for an empty array size() - 1 would wrap
      // around.
      if (plain.size() >= 2) cells.AppendBases(letters, 1, plain.size() - 1);
      for (std::size_t k = 1; k < plain.size(); ++k) want.push_back(plain[k].Base);
      ASSERT_EQ(letters, want) << "round " << round << ", step " << op;
      for (std::size_t k = 0; k < plain.size(); ++k) {
        const RCell& p = plain[k];
        ASSERT_EQ(CellBytes(cells.Get(k)), CellBytes(p))
            << "round " << round << ", step " << op << ", cell " << k;
        // The single getters are tested besides Get, because each of them can go wrong without the
        // whole record being wrong.
        ASSERT_EQ(cells.Base(k), p.Base);
        ASSERT_EQ(cells.QV(k), p.QV);
        ASSERT_EQ(cells.Mismatch(k), p.MismStatus);
        ASSERT_EQ(cells.Trimmed(k), p.Trimmed);
        ASSERT_EQ(cells.Bookmark(k), p.Bookmark);
        ASSERT_EQ(cells.Vector(k), p.Vector);
        ASSERT_EQ(cells.OrigBase(k), p.OrigBase);
        ASSERT_EQ(cells.EditPtr(k), p.EditPtr);
        ASSERT_EQ(cells.Ptr2Smpl(k), p.Ptr2Smpl);
      }
    }
  }
}

// ---- Model ----------------------------------------------------------------------------

TEST(SmplVexAbstract, NewSample) {
  TVexAbstract s;
  EXPECT_EQ(s.NrOfBases(), 0);
  EXPECT_EQ(s.NrOfSamples(), 0);
  EXPECT_EQ(s.Bases(), "");
  EXPECT_EQ(s.GoodBases(), "");
  // -1 stands for no region, while a sample position of 0 stands for no peak. The two kinds of
  // index have different empty values.
  EXPECT_EQ(s.GoodQVStart(), -1);
  EXPECT_EQ(s.LastGoodBase(), -1);
  EXPECT_EQ(s.GoodQVStaSmpl(), 0);
  EXPECT_EQ(s.GoodQVEndSmpl(), 0);
  EXPECT_FALSE(s.HasChroma());
  EXPECT_FALSE(s.Reversed());
  EXPECT_EQ(s.ParentFileName, "*Virtual Object*");
  EXPECT_EQ(s.EngTrim1.GoodBasesNr, 75);
  EXPECT_EQ(s.EngTrim2.WindLength, 18);
  EXPECT_TRUE(s.Vectors.Show);
  EXPECT_TRUE(s.Vectors.Keep);
  EXPECT_EQ(s.Vectors.Color, 0xFEF800u);
  EXPECT_EQ(s.Vectors.Detector, nullptr);
  EXPECT_EQ(s.Vectors.Left.Starts, -1);
  EXPECT_EQ(s.Vectors.Right.Ends, -1);
}

TEST(SmplVexAbstract, OutOfRangeAccessReadsZeroAndWritesNothing) {
  // 3 cells and 40 samples, so 4 and 41 are the first indices behind each array.
  TVexAbstract s = MakeSample("ACG", 10);
  for (std::int32_t bad : {-5, 0, 4, 1000}) {
    s.setBase(bad, 'X');
    s.setBaseQV(bad, 50);
    s.setBase2Smpl(bad, 7);
    s.setCell(bad, RCell{'X', 1});
    s.setBaseGr(bad, true);
    s.CellReset(bad);
    EXPECT_EQ(s.getBase(bad), '\0');
    EXPECT_EQ(s.getBaseQV(bad), 0);
    EXPECT_EQ(s.Base2Smpl(bad), 0);
    EXPECT_FALSE(s.getBaseGr(bad));
    EXPECT_EQ(s.Cell(bad).Base, '\0');
  }
  for (std::int32_t bad : {-1, 0, 41, 99999}) {
    s.setSample(bad, RSample{1, 2, 3, 4, 5});
    s.LinkBase2Smpl(2, bad);  // the sample side is dropped, the cell still takes the value
    EXPECT_EQ(s.getSample(bad).SampleA, 0);
    EXPECT_EQ(s.Sample2BaseI(bad), 0);
    EXPECT_EQ(s.Sample2Base(bad), '\0');
    EXPECT_EQ(s.QVAtSample(bad), 0);
  }
  // Cell 2 still points at 99999 after the loop. Linking it to 20 again makes both sides agree
  // before they are tested.
  s.LinkBase2Smpl(2, 20);
  EXPECT_EQ(s.Bases(), "ACG");
  EXPECT_TRUE(PeaksCorrespond(s));
  // Letters beyond the cell array are not stored.
  s.SetBases("TTTTTT");
  // Six letters meet three cells. The surplus is dropped and the count does not grow.
  EXPECT_EQ(s.Bases(), "TTT");
  EXPECT_EQ(s.NrOfBases(), 3);
}

TEST(SmplVexAbstract, PointersFromADamagedRecordNeverOverflow) {
  TVexAbstract s = MakeSample("ACGT", 10);
  // Edits shift these pointers by bases or samples. From the largest int an unguarded step would
  // overflow, which is undefined for signed numbers.
  s.setSample(5, RSample{0, 0, 0, 0, 2147483647});
  s.setBase2Smpl(4, 2147483647);
  s.AppendBaseAtBeg('G', 1);
  s.AppendBaseAtEnd('G', 1);
  EXPECT_TRUE(s.InsertBase('T', 1, 3));
  s.Reverse();
  s.RemoveBase(2);
  // 4 bases, two appended, one inserted and one removed.
  EXPECT_EQ(s.NrOfBases(), 6);
  EXPECT_GE(s.AveragePeakHeight(), 0);
}

TEST(SmplVexAbstract, CountsResizeAndKeepContent) {
  TVexAbstract s = MakeSample("ACGT");
  s.SetNrOfBases(6);
  EXPECT_EQ(s.getBase(4), 'T');
  EXPECT_EQ(s.getBase(5), '\0');
  EXPECT_EQ(s.Cell(6).QV, 0);
  s.SetNrOfBases(2);
  EXPECT_EQ(s.Bases(), "AC");
  // A negative count acts as 0 and is not turned into a huge unsigned size.
  s.SetNrOfBases(-3);
  EXPECT_EQ(s.NrOfBases(), 0);
  EXPECT_EQ(s.getBase(1), '\0');
  s.SetNrOfBases(1);
  EXPECT_EQ(s.Cell(1).Base, '\0');  // a cell that comes back is zero
}

TEST(SmplVexAbstract, QualityValueCeiling) {
  TVexAbstract s = MakeSample("A");
  // Values are held within 0 to 100 on writing, so a reader needs no further test.
  s.setBaseQV(1, 150);
  EXPECT_EQ(s.getBaseQV(1), 100);
  s.setBaseQV(1, 100);
  EXPECT_EQ(s.getBaseQV(1), 100);
  s.setBaseQV(1, -4);
  EXPECT_EQ(s.getBaseQV(1), 0);
}

TEST(SmplVexAbstract, OnChangeFiresLazilyAtTheFirstRead) {
  TVexAbstract s = MakeSample("ACGT");
  int fired = 0;
  s.SetOnChange([&fired](TVexAbstract&) { ++fired; });
  // Building the sample has already marked it as changed. This read uses up that event, and the
  // counter is then set back.
  s.Bases();
  fired = 0;

  s.setBase(2, 'T');
  EXPECT_EQ(fired, 0);  // never at the change itself
  EXPECT_EQ(s.Bases(), "ATGT");
  EXPECT_EQ(fired, 1);
  s.Bases();
  EXPECT_EQ(fired, 1);

  // Reading GoodBases first rebuilds both caches and fires nothing.
  s.setBase(1, 'G');
  EXPECT_EQ(s.GoodBases(), "GTGT");
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(s.Bases(), "GTGT");
  EXPECT_EQ(fired, 1);

  // A change of the region fires at the GoodBases read.
  s.SetGoodQVStart(2);
  // Moving the region changes no letter, so the cache of all bases stays valid and its read is
  // silent.
  EXPECT_EQ(s.Bases(), "GTGT");
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(s.GoodBases(), "TGT");
  EXPECT_EQ(fired, 2);
}

// The good bases are the letters of the cells of the region, whatever the Bases cache holds:
// the whole sample, a region of it, and a sample whose cells changed without a mark (a reset
// cell, a new count), where the Bases cache keeps its old letters until a change is marked.
TEST(SmplVexAbstract, GoodBasesAreTheRegionsLettersWhateverTheBasesCacheHolds) {
  TVexAbstract s = MakeSample("ACGTACGT");
  EXPECT_EQ(s.GoodBases(), "ACGTACGT");
  EXPECT_EQ(s.Bases(), "ACGTACGT");
  s.SetGoodQVStart(3);
  EXPECT_EQ(s.GoodBases(), "GTACGT");
  s.SetGoodQVStart(1);
  EXPECT_EQ(s.GoodBases(), "ACGTACGT");

  s.CellReset(3);  // marks nothing
  // This marks the region as changed but not the letters. GoodBases is therefore built anew from
  // the cells, while Bases still returns its cached text.
  s.SetLastGoodBase(8);
  // The reset cell holds a zero letter, so the length is given to keep the text from ending there.
  EXPECT_EQ(s.GoodBases(), std::string("AC\0TACGT", 8));
  EXPECT_EQ(s.Bases(), "ACGTACGT");
  s.SetNrOfBases(9);
  s.SetLastGoodBase(9);
  // The ninth cell is new and empty, and the region now includes it as a second zero.
  EXPECT_EQ(s.GoodBases(), std::string("AC\0TACGT\0", 9));
  EXPECT_EQ(s.Bases(), "ACGTACGT");
  s.setBase(9, 'A');
  // A marked change rebuilds the text from the cells, so the earlier reset of cell 3 shows up here
  // as well.
  EXPECT_EQ(s.Bases(), std::string("AC\0TACGTA", 9));
  EXPECT_EQ(s.GoodBases(), s.Bases());
}

TEST(SmplVexAbstract, TrimmedRegionSetters) {
  TVexAbstract s = MakeSample("ABCDEFGHIJ");
  s.SetGoodQVStart(3);
  // Cells 1 and 2 are trimmed and the others are left alone. The region exists only as these
  // flags.
  EXPECT_EQ(TrimFlags(s), "tt........");
  EXPECT_EQ(s.GoodBases(), "CDEFGHIJ");
  s.SetLastGoodBase(8);
  EXPECT_EQ(TrimFlags(s), "tt......tt");
  EXPECT_EQ(s.GoodBases(), "CDEFGH");
  EXPECT_EQ(s.GoodQVStart(), 3);
  EXPECT_EQ(s.LastGoodBase(), 8);

  // Everything trimmed: LastGoodBase untrims from cell 1.
  for (std::int32_t i = 1; i <= 10; ++i) s.setBaseGr(i, true);
  // Without an untrimmed cell there is no start, so the next call has no left end to keep.
  EXPECT_EQ(s.GoodQVStart(), -1);
  s.SetLastGoodBase(5);
  EXPECT_EQ(TrimFlags(s), ".....ttttt");

  // Ranges outside the cells are clipped.
  s.SetGoodQVStart(-7);
  s.SetLastGoodBase(500);
  EXPECT_EQ(TrimFlags(s), "..........");
  // An end of 0 lies before the first cell and trims everything.
  s.SetLastGoodBase(0);
  EXPECT_EQ(TrimFlags(s), "tttttttttt");
  EXPECT_EQ(s.GoodBases(), "");
  EXPECT_EQ(s.GoodQVStaSmpl(), 0);
  EXPECT_EQ(s.GoodQVEndSmpl(), 0);
  // The largest int has to be clipped to the cells and not counted up to. The region then ends at
  // cell 10.
  s.SetGoodQVStart(2147483647);
  s.SetLastGoodBase(2147483647);
  EXPECT_EQ(s.LastGoodBase(), 10);
}

TEST(SmplVexAbstract, RegionSamples) {
  TVexAbstract s = MakeSample("ACGTACGTAC", 10);
  s.SetGoodQVStart(2);
  s.SetLastGoodBase(9);
  // The bounds of the region in the trace are the peaks of its first and last base, here 2 x 10
  // and 9 x 10.
  EXPECT_EQ(s.GoodQVStaSmpl(), 20);
  EXPECT_EQ(s.GoodQVEndSmpl(), 90);
}

TEST(SmplVexAbstract, SetComment) {
  struct Case {
    std::string in;
    std::string out;
  };
  // CR and LF each become a blank, so one line end leaves two. Other control characters are
  // dropped except the tab. Blanks at the ends go, then the header sign is put in front unless it
  // is there already or nothing is left.
  const Case cases[] = {
      {"  hello\r\nworld", "> hello  world"},
      {">already a header", ">already a header"},
      {"", ""},
      {" \r\n\t ", ""},
      {"a\x01"
       "b\tc\x7F",
       "> ab\tc\x7F"},
      {"caf\xC3\xA9", "> caf\xC3\xA9"},
  };
  TVexAbstract s;
  for (const Case& c : cases) {
    s.SetComment(c.in);
    EXPECT_EQ(s.Comment(), c.out) << c.in;
  }
}

TEST(SmplVexAbstract, ClearKeepsTheTraceArrayElementAndFileKind) {
  TVexAbstract s = MakeSample("ACGT");
  s.SetNrOfSamples(500);
  s.MetaData = "meta";
  s.ParentFileName = "/x/a.ab1";
  s.SetComment("c");
  s.SetReversed(true);
  s.EngTrim1.WindLength = 3;
  s.Vectors.Keep = false;
  s.Vectors.Left.Starts = 4;
  int fired = 0;
  s.SetOnChange([&fired](TVexAbstract&) { ++fired; });
  s.Clear();
  EXPECT_EQ(s.NrOfSamples(), 0);
  // The count of samples is back to 0, but the trace array still exists with its element 0, and
  // this is what HasChroma looks at.
  EXPECT_TRUE(s.HasChroma());
  EXPECT_EQ(s.NrOfBases(), 0);
  EXPECT_EQ(s.MetaData, "meta");
  EXPECT_EQ(s.ParentFileName, "*Virtual Object*");
  EXPECT_EQ(s.Comment(), "");
  EXPECT_FALSE(s.Reversed());
  EXPECT_EQ(s.EngTrim1.WindLength, 18);
  EXPECT_TRUE(s.Vectors.Keep);
  EXPECT_EQ(s.Vectors.Left.Starts, -1);
  EXPECT_EQ(s.Bases(), "");
  // The event comes from reading Bases in the line before, so the order of these two checks
  // matters.
  EXPECT_EQ(fired, 1);  // OnChange survives the reset
}

TEST(SmplVexAbstract, ManualEditKeepsTheFirstOriginalLetter) {
  TVexAbstract s = MakeSample("A");
  s.ManualEditBase(1, 'C');
  // The original letter was stored by the first edit. The second finds it present and does not
  // replace A by C.
  s.ManualEditBase(1, 'G');
  EXPECT_EQ(s.getBase(1), 'G');
  EXPECT_EQ(s.getOrigBase(1), 'A');
  s.ManualEditBase(2, 'T');  // out of range: nothing
  EXPECT_EQ(s.Bases(), "G");
}

// Counts calls that arrive in a subclass, and passes each of them on so that the sample still
// behaves normally.
class TCountingSample : public TVexAbstract {
 public:
  void Clear() override {
    TVexAbstract::Clear();
    ++Clears;
  }
  void setMismatch(std::int32_t Index, TMismStat Value) override {
    TVexAbstract::setMismatch(Index, Value);
    ++Mismatches;
  }
  int Clears = 0;
  int Mismatches = 0;
};

TEST(SmplVexAbstract, SubclassesOverrideClearAndSetMismatch) {
  TCountingSample d;
  d.SetNrOfBases(2);
  // Called through the base type, so the counters move only if both methods are virtual.
  TVexAbstract& base = d;
  base.setMismatch(1, msUnsolved);
  base.Clear();
  EXPECT_EQ(d.Mismatches, 1);
  EXPECT_EQ(d.Clears, 1);
  EXPECT_EQ(d.NrOfBases(), 0);
}

// ---- Trimming engine ------------------------------------------------------------------

struct TrimCase {
  const char* name;
  std::vector<std::int32_t> qvs;
  // Without quality values the engine keeps the whole sample, however low the stored numbers are.
  bool qvExist;
  REngTrim settings;
  // First and last untrimmed cell, counted from 1 and both included. A sample without cells has -1
  // for each.
  std::int32_t start;
  std::int32_t last;
};

// Expands pairs of count and QV: {2, 5}, {1, 40} gives 5, 5, 40.
std::vector<std::int32_t> Qvs(std::initializer_list<std::pair<std::int32_t, std::int32_t>> runs) {
  std::vector<std::int32_t> v;
  for (auto [count, qv] : runs) v.insert(v.end(), static_cast<std::size_t>(count), qv);
  return v;
}

// 13 good bases in every window of 19: a repeating pattern of 13 good then 6 poor.
std::vector<std::int32_t> ThirteenOfNineteen(std::int32_t n) {
  std::vector<std::int32_t> v;
  for (std::int32_t i = 0; i < n; ++i) v.push_back(i % 19 < 13 ? 40 : 5);
  return v;
}

// A failing case is shown by its description, not as a dump of its bytes.
void PrintTo(const TrimCase& c, std::ostream* os) {
  *os << c.name;
}

// Runs the same test over a table, so each case passes or fails under its own name.
class TrimEngineCases : public ::testing::TestWithParam<TrimCase> {};

// A sample without QVs flagged as such runs in a helper that can set the protected flag.
class TQVSample : public TVexAbstract {
 public:
  void SetQVExist(bool v) { FQVExist = v; }
};

TEST_P(TrimEngineCases, Region) {
  const TrimCase& c = GetParam();
  TQVSample s;
  s.SetNrOfBases(static_cast<std::int32_t>(c.qvs.size()));
  s.SetBases(std::string(c.qvs.size(), 'A'));
  for (std::size_t i = 0; i < c.qvs.size(); ++i)
    s.setBaseQV(static_cast<std::int32_t>(i + 1), c.qvs[i]);
  // The flag is set by hand, because filling in quality values is not what tells the engine to use
  // them.
  s.SetQVExist(c.qvExist);
  s.EngTrim1 = c.settings;
  s.TrimEngine();
  EXPECT_EQ(s.GoodQVStart(), c.start) << c.name;
  EXPECT_EQ(s.LastGoodBase(), c.last) << c.name;
  // The region is contiguous: exactly the cells start..last are untrimmed.
  for (std::int32_t i = 1; i <= s.NrOfBases(); ++i)
    EXPECT_EQ(s.getBaseGr(i), !(i >= c.start && i <= c.last)) << c.name << " cell " << i;
}

// In order: the percentage of good bases, the window length, and the QV from which a base is good.
// A length of 18 spans 19 bases. Of these 14 suffice and 13 do not, in line with 75 percent of 18,
// which is 13.5.
const REngTrim kDefaults{75, 18, 25};

// With poor ends, 20 poor, 60 good and 20 poor bases leave 21 to 80. One poor base at 7 does not
// split the region from 6 to 47. If no window qualifies, the last two bases are kept, such as 49
// and 50 of 50. Extreme window lengths must not overflow when positions are added to them.
INSTANTIATE_TEST_SUITE_P(
    SmplVexAbstract, TrimEngineCases,
    ::testing::Values(
        TrimCase{"all good, 19 bases", Qvs({{19, 40}}), true, kDefaults, 1, 19},
        TrimCase{"all good, 500 bases", Qvs({{500, 40}}), true, kDefaults, 1, 500},
        TrimCase{"poor ends", Qvs({{20, 5}, {60, 40}, {20, 5}}), true, kDefaults, 21, 80},
        TrimCase{"13 of 19 never qualifies", ThirteenOfNineteen(100), true, kDefaults, 99, 100},
        TrimCase{"14 of 19 qualifies", Qvs({{14, 40}, {5, 5}}), true, kDefaults, 1, 14},
        TrimCase{"10 bases, no window", Qvs({{10, 40}}), true, kDefaults, 9, 10},
        TrimCase{"all poor", Qvs({{50, 5}}), true, kDefaults, 49, 50},
        TrimCase{"threshold 1 trims nothing", Qvs({{30, 0}}), true, REngTrim{75, 18, 1}, 1, 30},
        TrimCase{"no quality values", Qvs({{30, 0}}), false, kDefaults, 1, 30},
        TrimCase{"one base", Qvs({{1, 40}}), true, kDefaults, 1, 1},
        TrimCase{"no bases", {}, true, kDefaults, -1, -1},
        TrimCase{"poor base inside the good window",
                 Qvs({{5, 5}, {1, 40}, {1, 5}, {40, 40}, {3, 5}}), true, kDefaults, 6, 47},
        TrimCase{"window of one base", Qvs({{3, 5}, {4, 40}, {2, 5}}), true, REngTrim{100, 0, 25},
                 4, 7},
        TrimCase{"negative window ends at the good bases", Qvs({{3, 5}, {4, 40}, {2, 5}}), true,
                 REngTrim{75, -5, 25}, 4, 7},
        TrimCase{"huge window", Qvs({{30, 40}}), true, REngTrim{75, 2147483647, 25}, 29, 30},
        TrimCase{"unreachable percentage", Qvs({{30, 40}}), true, REngTrim{200, 18, 25}, 29, 30},
        TrimCase{"lowest window", Qvs({{30, 40}}), true, REngTrim{200, -2147483647 - 1, 25}, 1,
                 30}),
    // Each case by its description, letters and digits only, so that a name says which case failed.
    [](const ::testing::TestParamInfo<TrimCase>& info) {
      std::string name;
      // The test framework accepts letters, digits and underscores in such names, so anything else
      // becomes an underscore. The cast is needed because isalnum is undefined for negative
      // values.
      for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(SmplVexAbstract, TrimEngineReplacesInvalidLettersWhateverHappens) {
  TVexAbstract s;  // no quality values
  s.SetNrOfBases(6);
  s.SetBases("AXcE-?");
  s.TrimEngine();
  // X, E and the question mark become N, while the lower-case c and the gap are left as they are.
  EXPECT_EQ(s.Bases(), "ANcN-N");
  EXPECT_EQ(s.GoodQVStart(), 1);
  EXPECT_EQ(s.LastGoodBase(), 6);
}

TEST(SmplVexAbstract, TrimEngineIgnoresTheRegionOfAnEarlierRun) {
  // An earlier region lying wholly before the new start must not widen the new one.
  TQVSample s;
  const auto qvs = Qvs({{20, 5}, {60, 40}, {20, 5}});
  s.SetNrOfBases(100);
  s.SetBases(std::string(100, 'A'));
  for (std::int32_t i = 1; i <= 100; ++i) s.setBaseQV(i, qvs[static_cast<std::size_t>(i - 1)]);
  s.SetQVExist(true);
  // An old region of cells 5 to 10, which ends before the new start at 21.
  s.SetGoodQVStart(5);
  s.SetLastGoodBase(10);
  s.TrimEngine();
  EXPECT_EQ(s.GoodQVStart(), 21);
  EXPECT_EQ(s.LastGoodBase(), 80);
  EXPECT_EQ(s.GoodBases().size(), 60u);
  // And the fallback region after a region at the start.
  for (std::int32_t i = 1; i <= 100; ++i) s.setBaseQV(i, 5);
  s.SetGoodQVStart(1);
  s.SetLastGoodBase(3);
  s.TrimEngine();
  // With only poor bases the last two are kept, and the three cells of the old region are trimmed
  // again.
  EXPECT_EQ(TrimFlags(s), std::string(98, 't') + "..");
}

// ---- Statistics -----------------------------------------------------------------------

TEST(SmplVexAbstract, StatisticsOfAnEmptySampleAreZero) {
  TVexAbstract s;
  // Without a region both ends are -1, and last - start + 1 gives 1. The percentage is caught
  // separately, so there is no division by zero.
  EXPECT_EQ(s.GoodBasesNr(), 1);
  EXPECT_EQ(s.GoodBasesPercent(), 0.0);
  EXPECT_EQ(s.AverageQVAll(), 0);
  EXPECT_EQ(s.AverageQV(), 0);
  EXPECT_EQ(s.AveragePeakHeight(), 100);  // no traces
  s.SetNrOfSamples(10);
  // 100 stands only for a sample without a trace. With a trace but no bases the average is 0.
  EXPECT_EQ(s.AveragePeakHeight(), 0);
}

TEST(SmplVexAbstract, Statistics) {
  TVexAbstract s = MakeSample("ACGT-CGTAC", 10, 0);
  for (std::int32_t i = 1; i <= 10; ++i) s.setBaseQV(i, i * 10);
  // The sum of 10 to 100 is 550, divided by 10 bases.
  EXPECT_EQ(s.AverageQVAll(), 55);
  s.SetGoodQVStart(3);
  s.SetLastGoodBase(6);
  EXPECT_EQ(s.GoodBasesNr(), 4);
  EXPECT_DOUBLE_EQ(s.GoodBasesPercent(), 40.0);
  EXPECT_EQ(s.AverageQV(), (30 + 40 + 50 + 60) / 4);
  // Peak of base i is sample 10i with T = 3000 + 10i the largest; the gap counts only in N.
  std::int64_t sum = 0;
  for (std::int32_t i = 1; i <= 10; ++i)
    if (i != 5) sum += 3000 + 10 * i;
  // Nine peaks sum to 27500, which is divided by all 10 bases and gives 2750.
  EXPECT_EQ(s.AveragePeakHeight(), static_cast<std::int32_t>(sum / 10));
  // With every cell trimmed GoodBasesNr stays 1 and no QV is summed.
  s.SetLastGoodBase(0);
  EXPECT_EQ(s.GoodBasesNr(), 1);
  EXPECT_EQ(s.AverageQV(), 0);
  // Peaks outside the trace are clamped to it.
  s.setBase2Smpl(1, 0);
  s.setBase2Smpl(2, 5000);
  // Peak 0 is read at sample 1 and peak 5000 at sample 110, the last one. The two old heights go
  // out of the sum and 3001 and 3110 come in.
  sum = sum - (3000 + 10) - (3000 + 20) + (3000 + 1) + (3000 + 110);
  EXPECT_EQ(s.AveragePeakHeight(), static_cast<std::int32_t>(sum / 10));
}

TEST(SmplVexAbstract, SampleToBaseMapping) {
  TVexAbstract s = MakeSample("ACGT", 10, 33);
  EXPECT_TRUE(s.SampleHasBaseAssigned(20));
  EXPECT_FALSE(s.SampleHasBaseAssigned(21));
  EXPECT_EQ(s.Sample2Base(30), 'G');
  EXPECT_EQ(s.Sample2Base(31), '\0');
  EXPECT_EQ(s.QVAtSample(40), 33);
  EXPECT_EQ(s.QVAtSample(41), 0);
  // Sample 15 lies between the peaks at 10 and 20. The search goes forwards first, so the answer
  // is base 2.
  EXPECT_EQ(s.Sample2BaseApprox(15), 2);  // next peak forwards
  EXPECT_EQ(s.Sample2BaseApprox(45), 4);  // none forwards: backwards
  EXPECT_EQ(s.Sample2BaseApprox(-3), 1);
  TVexAbstract bare;
  bare.SetNrOfSamples(5);
  // Without any peak the answer is still 1, so it is not proof that such a base exists.
  EXPECT_EQ(bare.Sample2BaseApprox(3), 1);
}

// ---- Editing --------------------------------------------------------------------------

TEST(SmplVexAbstract, InsertBase) {
  TVexAbstract s = MakeSample("ACGT", 10);
  s.setBaseGr(2, true);
  // The answer is the sample for the new peak, one behind the peak of the base before: for base 3
  // this is 20 + 1. In front of base 1 it is sample 1.
  EXPECT_EQ(s.CanInsertBase(1), 1);
  EXPECT_EQ(s.CanInsertBase(3), 21);
  ASSERT_TRUE(s.InsertBase('N', 150, 3));
  EXPECT_EQ(s.Bases(), "ACNGT");
  EXPECT_EQ(s.getBaseQV(3), 100);
  EXPECT_TRUE(s.getBaseGr(3));  // copied from the previous cell
  EXPECT_EQ(s.Base2Smpl(3), 21);
  // The new base takes an existing sample as its peak, so the trace does not grow.
  EXPECT_EQ(s.NrOfSamples(), 50);
  EXPECT_TRUE(PeaksCorrespond(s));
  // At the end (AtBase = N+1).
  ASSERT_TRUE(s.InsertBase('C', 10, 6));
  // The last peak lies at 40, so the new base gets 41 from the samples behind it.
  EXPECT_EQ(s.Bases(), "ACNGTC");
  EXPECT_TRUE(PeaksCorrespond(s));
  // Out of range.
  EXPECT_FALSE(s.InsertBase('C', 10, 8));
  EXPECT_FALSE(s.InsertBase('C', 10, 0));
  EXPECT_EQ(s.Bases(), "ACNGTC");
}

TEST(SmplVexAbstract, InsertBaseFailsWhenTheNextSampleIsAPeak) {
  TVexAbstract s = MakeSample("ACGT", 10);
  // Moving a peak takes three steps: release the cell, clear the old sample, then link the new
  // one. Otherwise sample 30 would go on naming base 3.
  s.LinkBase2Smpl(3, 0);
  s.setSample(30, RSample{});
  s.LinkBase2Smpl(3, 21);  // base 3 peaks right behind base 2's peak
  ASSERT_TRUE(PeaksCorrespond(s));
  const TVexAbstract before = s;
  // Base 2 peaks at 20, and its next sample, 21, is taken. -1 says that there is no place.
  EXPECT_EQ(s.CanInsertBase(3), -1);
  EXPECT_FALSE(s.InsertBase('A', 20, 3));
  EXPECT_EQ(s.Bases(), "ACGT");
  for (std::int32_t k = 1; k <= s.NrOfSamples(); ++k)
    EXPECT_EQ(s.Sample2BaseI(k), before.Sample2BaseI(k));
  // Nor behind a peak on the last-but-one sample.
  TVexAbstract t = MakeSample("AC", 10);
  t.LinkBase2Smpl(2, 29);
  // The trace has 30 samples, so the peak would fall on the very last one, and this is refused as
  // well.
  EXPECT_EQ(t.CanInsertBase(3), -1);
}

TEST(SmplVexAbstract, InsertBaseWithoutTraces) {
  TVexAbstract s = MakeSample("AT");
  ASSERT_TRUE(s.InsertBase('G', 30, 2));
  EXPECT_EQ(s.Bases(), "AGT");
  // Without a trace the base is inserted all the same, with 0 for no peak.
  EXPECT_EQ(s.Base2Smpl(2), 0);
  EXPECT_FALSE(s.HasChroma());
}

TEST(SmplVexAbstract, AppendBaseAtBegPutsTheNewSamplesInFront) {
  TVexAbstract s = MakeSample(std::string(99, 'A'), 10);
  ASSERT_EQ(s.NrOfSamples(), 1000);
  // An SCF import may give base 1 the peak at sample 1.
  s.LinkBase2Smpl(1, 0);
  s.setSample(10, RSample{});
  s.LinkBase2Smpl(1, 1);
  const TVexAbstract before = s;
  s.AppendBaseAtBeg('G', 20);
  // Twelve empty samples are put in front and none is overwritten, so an old peak at sample 1 is
  // still there, at 13.
  EXPECT_EQ(s.NrOfSamples(), 1012);
  EXPECT_EQ(s.NrOfBases(), 100);
  EXPECT_EQ(s.getBase(1), 'G');
  EXPECT_EQ(s.Base2Smpl(1), 1);
  EXPECT_EQ(s.Sample2BaseI(1), 1);
  for (std::int32_t k = 1; k <= 1000; ++k) {
    const RSample old = before.getSample(k);
    const RSample now = s.getSample(k + 12);
    EXPECT_EQ(now.SampleA, old.SampleA);
    // One base is now in front of the others, so each pointer grows by one. A zero means no base
    // and has to stay zero.
    EXPECT_EQ(now.Ptr2Base, old.Ptr2Base > 0 ? old.Ptr2Base + 1 : 0);
  }
  for (std::int32_t k = 2; k <= 12; ++k) EXPECT_EQ(s.getSample(k).SampleT, 0);
  EXPECT_TRUE(PeaksCorrespond(s));
  EXPECT_EQ(s.Bases(), "G" + std::string(99, 'A'));
}

TEST(SmplVexAbstract, AppendBaseAtEnd) {
  TVexAbstract s = MakeSample(std::string(99, 'C'), 10);
  s.setBaseGr(99, true);
  s.AppendBaseAtEnd('T', 7);
  EXPECT_EQ(s.NrOfSamples(), 1024);
  // 24 samples are added and the new peak stands in their middle: 1000 + 12.
  EXPECT_EQ(s.Base2Smpl(100), 1012);
  EXPECT_EQ(s.Sample2BaseI(1012), 100);
  // The new base follows the trim state of the base that was last before, so the good region does
  // not gain a separate cell.
  EXPECT_TRUE(s.getBaseGr(100));
  EXPECT_EQ(s.getBaseQV(100), 7);
  EXPECT_TRUE(PeaksCorrespond(s));
  TVexAbstract empty;
  // On an empty sample both calls add the base and do not create a trace.
  empty.AppendBaseAtEnd('A', 1);
  empty.AppendBaseAtBeg('G', 1);
  EXPECT_EQ(empty.Bases(), "GA");
  EXPECT_FALSE(empty.HasChroma());
}

TEST(SmplVexAbstract, ReplaceAndRemove) {
  TVexAbstract s = MakeSample("ACGTACGTAC", 10);
  s.ReplaceBase('T', 12, 1);
  EXPECT_EQ(s.getBase(1), 'T');
  EXPECT_EQ(s.getBaseQV(1), 12);
  s.ReplaceBase2Gap(2);
  EXPECT_EQ(s.getBase(2), '-');
  EXPECT_EQ(s.getBaseQV(2), 0);
  // A gap keeps the peak of the base it replaces, so the links stay complete.
  EXPECT_EQ(s.Base2Smpl(2), 20);

  EXPECT_TRUE(s.RemoveBasePossible(1));
  EXPECT_TRUE(s.RemoveBasePossible(10));
  EXPECT_FALSE(s.RemoveBasePossible(11));
  EXPECT_FALSE(s.RemoveBasePossible(0));
  s.RemoveBase(2);
  EXPECT_EQ(s.Bases(), "TGTACGTAC");
  EXPECT_EQ(s.NrOfSamples(), 110);  // the trace keeps its samples
  // The peak of the removed base names nothing any more, and the pointers behind it have moved
  // down by one.
  EXPECT_EQ(s.Sample2BaseI(20), 0);
  EXPECT_TRUE(PeaksCorrespond(s));
  EXPECT_FALSE(s.RemoveBasePossible(1));  // 9 bases
  // 0 and 10 are outside the 9 remaining bases, and both calls are without effect.
  s.RemoveBase(0);
  s.RemoveBase(10);
  EXPECT_EQ(s.Bases(), "TGTACGTAC");
}

TEST(SmplVexAbstract, RemoveBaseWithoutPeakShiftsOnlyTheBasesBehind) {
  TVexAbstract s = MakeSample("ACGT", 10);
  s.InsertBase('-', 0, 5);  // AtBase = N+1 takes sample 41
  // Takes the peak away on both sides, so the removal cannot find its place in the trace through
  // the base itself.
  s.setBase2Smpl(2, 0);
  s.setSample(20, RSample{});
  s.RemoveBase(2);
  EXPECT_EQ(s.Bases(), "AGT-");
  EXPECT_EQ(s.Sample2BaseI(10), 1);
  // The bases behind move down: 3 becomes 2, 4 becomes 3 and 5 becomes 4. Base 1 before them keeps
  // its number.
  EXPECT_EQ(s.Sample2BaseI(30), 2);
  EXPECT_EQ(s.Sample2BaseI(40), 3);
  EXPECT_EQ(s.Sample2BaseI(41), 4);
  EXPECT_TRUE(PeaksCorrespond(s));
}

TEST(SmplVexAbstract, RemoveAllGapsLooksAtEveryBase) {
  TVexAbstract s = MakeSample("A-C-", 10);
  s.RemoveAllGaps();
  EXPECT_EQ(s.Bases(), "AC");
  EXPECT_TRUE(PeaksCorrespond(s));
  // After a removal the next base moves into the same place. Neighbouring gaps show that it is
  // looked at too and not stepped over.
  TVexAbstract t = MakeSample("--A--");
  t.RemoveAllGaps();
  EXPECT_EQ(t.Bases(), "A");
}

TEST(SmplVexAbstract, ReinsertGoodBases) {
  TVexAbstract s = MakeSample("AAACCCGGG", 10);
  s.SetGoodQVStart(4);
  s.SetLastGoodBase(6);
  EXPECT_EQ(s.ReinsertGoodBases(""), 0);
  EXPECT_EQ(s.Bases(), "AAACCCGGG");
  // The text stands for the region from cell 4 on, and each ^ in it becomes a gap. 0 reports that
  // none was refused.
  EXPECT_EQ(s.ReinsertGoodBases("C^CC^"), 0);
  EXPECT_EQ(s.Bases(), "AAAC-CC-GGG");
  EXPECT_TRUE(PeaksCorrespond(s));

  // A gap that cannot get a peak is left out and the rest goes on; the first column refused
  // comes back to the caller, who tells the user (nothing is shown from here).
  testing::RecordingNotifier notifier;
  TVexAbstract t = MakeSample("ACGT", 10);
  t.LinkBase2Smpl(2, 0);
  t.setSample(20, RSample{});
  // Base 2 now peaks right behind base 1, so a gap between them finds no free sample.
  t.LinkBase2Smpl(2, 11);
  t.SetGoodQVStart(1);
  EXPECT_EQ(t.ReinsertGoodBases("A^CG^T"), 2);
  EXPECT_TRUE(notifier.Messages.empty());
  // The first mark, in column 2, is refused. The second one is still inserted at its column 5,
  // which is now behind the T because the first gap is missing.
  EXPECT_EQ(t.Bases(), "ACGT-");
}

TEST(SmplVexAbstract, SwapCells) {
  TVexAbstract s = MakeSample("ACGT", 10);
  // Fills the cache first, so the check below shows that the swap makes it invalid.
  s.Bases();
  s.SwapCells(1, 4);
  EXPECT_EQ(s.Bases(), "TCGA");
  // The peak travels with the cell, so after a swap the two directions no longer agree.
  EXPECT_EQ(s.Base2Smpl(1), 40);
  EXPECT_EQ(s.Sample2BaseI(40), 4);  // trace keeps the old indices
  s.SwapCells(1, 9);
  EXPECT_EQ(s.Bases(), "TCGA");
}

TEST(SmplVexAbstract, ReverseComplementsCellsAndMirrorsTheTrace) {
  TVexAbstract s = MakeSample("ACGTN", 10);
  s.SetGoodQVStart(2);
  s.SetLastGoodBase(3);
  s.setBaseQV(1, 11);
  int fired = 0;
  s.SetOnChange([&fired](TVexAbstract&) { ++fired; });
  s.Reverse();
  EXPECT_TRUE(s.Reversed());
  // Read from the back, NTGCA, and then complemented. N stays N.
  EXPECT_EQ(s.Bases(), "NACGT");
  EXPECT_EQ(fired, 0);  // rebuilt at once, no event
  // Cell i moves to 6 - i, so the region 2 to 3 becomes 3 to 4.
  EXPECT_EQ(TrimFlags(s), "tt..t");
  EXPECT_EQ(s.getBaseQV(5), 11);
  EXPECT_TRUE(PeaksCorrespond(s));
  // Old sample 10 (base 1) is now sample 51 with A and T exchanged, C and G exchanged.
  EXPECT_EQ(s.Base2Smpl(5), 51);
  const RSample m = s.getSample(51);
  EXPECT_EQ(m.SampleA, 3010);
  EXPECT_EQ(m.SampleT, 10);
  EXPECT_EQ(m.SampleC, 2010);
  EXPECT_EQ(m.SampleG, 1010);
  EXPECT_EQ(s.GoodBases(), "CG");
  // The reverse complement of CG is CG again, so both calls return the same text here.
  EXPECT_EQ(s.GoodBasesRC(), "CG");
}

TEST(SmplVexAbstract, ReverseTwiceRestoresAllButU) {
  TVexAbstract s = MakeSample("AUuGCTTAAN", 7);
  s.SetGoodQVStart(3);
  s.SetLastGoodBase(8);
  const TVexAbstract before = s;
  s.Reverse();
  s.Reverse();
  EXPECT_FALSE(s.Reversed());
  // U is complemented to A, and A comes back as T. The case is kept, so u becomes t.
  EXPECT_EQ(s.Bases(), "ATtGCTTAAN");
  EXPECT_EQ(s.NrOfSamples(), before.NrOfSamples());
  for (std::int32_t k = 1; k <= s.NrOfSamples(); ++k) {
    EXPECT_EQ(s.getSample(k).SampleA, before.getSample(k).SampleA);
    EXPECT_EQ(s.getSample(k).SampleC, before.getSample(k).SampleC);
    EXPECT_EQ(s.getSample(k).Ptr2Base, before.getSample(k).Ptr2Base);
  }
  for (std::int32_t i = 1; i <= s.NrOfBases(); ++i) {
    // Peaks and trim flags are mirrored twice as well and must come back exactly.
    EXPECT_EQ(s.Base2Smpl(i), before.Base2Smpl(i));
    EXPECT_EQ(s.getBaseGr(i), before.getBaseGr(i));
  }
  TVexAbstract empty;
  empty.Reverse();
  EXPECT_EQ(empty.Bases(), "");
}

// A sample whose intensities were dropped keeps its sample count and every link between bases
// and samples through the edits of an assembly (gaps, reversal, bases added at both ends,
// removals), as the sample that kept them does; its intensities read 0 and stay so.
TEST(SmplVexAbstract, DroppedTraceLevelsKeepCountAndLinksThroughEdits) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    std::string letters;
    const int n = 10 + static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) letters.push_back("ACGT"[rng() % 4]);
    TVexAbstract kept = MakeSample(letters, 3 + static_cast<std::int32_t>(rng() % 8));
    // Copied before the intensities are dropped, so both start with the same letters and links,
    // and any later difference comes from the edits.
    TVexAbstract dropped = kept;
    dropped.DropTraceLevels();
    ASSERT_TRUE(kept.TraceLevelsKept());
    ASSERT_FALSE(dropped.TraceLevelsKept());
    for (int step = 0; step < 30; ++step) {
      const auto at =
          static_cast<std::int32_t>(1 + rng() % static_cast<unsigned>(kept.NrOfBases() + 1));
      switch (rng() % 6) {
        // at may be one behind the last base, where an insertion is still allowed. Both samples
        // must accept or refuse alike.
        case 0: EXPECT_EQ(kept.InsertBase('-', 0, at), dropped.InsertBase('-', 0, at)); break;
        case 1: kept.Reverse(), dropped.Reverse(); break;
        case 2: kept.AppendBaseAtBeg('A', 20), dropped.AppendBaseAtBeg('A', 20); break;
        case 3: kept.AppendBaseAtEnd('C', 20), dropped.AppendBaseAtEnd('C', 20); break;
        case 4:
          // Asked of one sample only and applied to both, so they keep taking the same steps.
          if (kept.RemoveBasePossible(at)) kept.RemoveBase(at), dropped.RemoveBase(at);
          break;
        default: kept.RemoveAllGaps(), dropped.RemoveAllGaps(); break;
      }
      ASSERT_TRUE(PeaksCorrespond(kept));
      ASSERT_EQ(dropped.NrOfSamples(), kept.NrOfSamples());
      ASSERT_EQ(dropped.Bases(), kept.Bases());
      for (std::int32_t b = 1; b <= kept.NrOfBases(); ++b)
        ASSERT_EQ(dropped.Base2Smpl(b), kept.Base2Smpl(b));
      // Runs one beyond each end of the trace, so the reads outside it are compared too.
      for (std::int32_t k = 0; k <= kept.NrOfSamples() + 1; ++k) {
        ASSERT_EQ(dropped.Sample2BaseI(k), kept.Sample2BaseI(k)) << "sample " << k;
        const RSample d = dropped.getSample(k);
        // The bitwise OR is 0 only if all four intensities are.
        ASSERT_EQ(d.SampleA | d.SampleC | d.SampleG | d.SampleT, 0);
      }
    }
  }
  // Writes leave dropped intensities at 0; the link still goes in.
  TVexAbstract s = MakeSample("ACGT", 4);
  s.DropTraceLevels();
  RSample smp;
  smp.SampleG = 77;
  smp.Ptr2Base = 3;
  s.setSample(2, smp);
  EXPECT_EQ(s.getSample(2).SampleG, 0);
  EXPECT_EQ(s.Sample2BaseI(2), 3);
  // Dropping the intensities does not make the sample one without a trace, as its count and links
  // are still there.
  EXPECT_TRUE(s.HasChroma());
}

TEST(SmplVexAbstract, UliminationAndSearch) {
  TVexAbstract s = MakeSample("AUuG");
  s.Ulimination();
  // Both U and u become an upper-case T, unlike in Reverse, which keeps the case.
  EXPECT_EQ(s.Bases(), "ATTG");
  TVexAbstract t = MakeSample("ACGTACGT");
  EXPECT_EQ(t.Search("CG", 1), 2);
  // Positions count from 1 and the start itself is included. CG stands at 2 and 6, so a search
  // from 3 finds 6 and one from 7 finds nothing, which is reported as 0.
  EXPECT_EQ(t.Search("CG", 3), 6);
  EXPECT_EQ(t.Search("CG", 7), 0);
  EXPECT_EQ(t.Search("cg", 1), 0);
  EXPECT_EQ(t.Search("", 1), 0);
  // A start before the first base searches from the beginning, and one behind the end finds
  // nothing.
  EXPECT_EQ(t.Search("GT", 0), 3);
  EXPECT_EQ(t.Search("GT", 100), 0);
}

// ---- Vectors --------------------------------------------------------------------------

TEST(SmplVexAbstract, VectorBookkeeping) {
  TVexAbstract s = MakeSample(std::string(400, 'A'));
  // The flag of a single cell is separate from the detected ranges set below, and VectorsClear has
  // to remove both.
  s.setVector(7, true);
  EXPECT_TRUE(s.getVector(7));
  // The values are first base, last base, name and sequence. The name is what the queries return.
  s.Vectors.Left = {5, 20, "pUC", "GGG"};
  s.Vectors.Right = {390, 400, "M13", "CCC"};
  s.SetGoodQVStart(3);
  EXPECT_EQ(s.DetectedVectors(), "pUC, M13");
  EXPECT_EQ(s.VectorAtBase(5), "pUC");
  EXPECT_EQ(s.VectorAtBase(395), "M13");
  EXPECT_EQ(s.VectorAtBase(100), "");

  std::int32_t from = 0;
  std::int32_t to = 0;
  s.CleanFromTo(from, to);
  // The good region starts at 3, but the left vector starts at 5. With Keep set the vector itself
  // stays and only what lies before it is cut, which leaves 5 to 400, or 396 bases.
  EXPECT_EQ(from, 5);
  EXPECT_EQ(to, 400);
  EXPECT_TRUE(s.BaseIsStriked(4));
  EXPECT_FALSE(s.BaseIsStriked(5));
  EXPECT_EQ(s.GoodBasesNoVector().size(), 396u);
  s.Vectors.Keep = false;
  s.CleanFromTo(from, to);
  // Without Keep the vectors go too: from 20 + 1 to 390 - 1, which leaves 369 bases.
  EXPECT_EQ(from, 21);
  EXPECT_EQ(to, 389);
  EXPECT_TRUE(s.BaseIsStriked(20));
  EXPECT_FALSE(s.BaseIsStriked(21));
  EXPECT_TRUE(s.BaseIsStriked(390));
  EXPECT_EQ(s.GoodBasesNoVector().size(), 369u);

  s.VectorsClear();
  EXPECT_FALSE(s.getVector(7));
  EXPECT_FALSE(s.LeftVectorExists());
  EXPECT_EQ(s.DetectedVectors(), "");
  s.Vectors.Right = {390, 400, "M13", ""};
  // With one vector only, its name stands alone without a comma.
  EXPECT_EQ(s.DetectedVectors(), "M13");
}

TEST(SmplVexAbstract, GoodBasesNoVectorOfAFullyTrimmedSampleIsEmpty) {
  TVexAbstract s = MakeSample("ACGT");
  s.SetLastGoodBase(0);
  // There is no region to start from, so the result is an empty text and not a cut at -1.
  EXPECT_EQ(s.GoodBasesNoVector(), "");
}

}  // namespace
}  // namespace vexil
