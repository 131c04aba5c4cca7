/*
 * Checks the vector detector from its file format up to its effect on sequences. Record builds the
 * expected bytes of an entry by hand, so the format is not merely compared with the code that
 * writes it, and SampleWith turns a string into a sample. Entries come in through Add or
 * LoadFromFile; a load that succeeds turns the active ones into the parallel lists ListaNames and
 * ListaValues, which DetectVectors and CleanVectors search. Several tests fill those two lists
 * directly and so need no file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "SmplVexAbstract.h"
#include "VectorProcessing.h"
#include "VexilErrors.h"
#include "VexilGccBugs.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

using testing::ReadFileBytes;
using testing::RecordingNotifier;
using testing::TempDir;
using testing::WriteFileBytes;

// Layout of the 513 bytes: active flag at 0, name length at 1, name from 2 to 256, value length at
// 257, value from 258 to 512. A length has one byte, so neither text may exceed 255 bytes. The
// filler shows wherever a text leaves room.
std::string Record(std::uint8_t active, const std::string& name, const std::string& value,
                   char filler = '\0') {
  std::string r(kVectorRecordSize, filler);
  r[0] = char(active);
  r[1] = char(name.size());
  // Takes out as many bytes as it puts in, so the record keeps its size and the later offsets stay
  // valid.
  r.replace(2, name.size(), name);
  r[257] = char(value.size());
  r.replace(258, value.size(), value);
  return r;
}

TVexAbstract SampleWith(const std::string& bases) {
  TVexAbstract vex;
  vex.SetNrOfBases(std::int32_t(bases.size()));
  vex.SetBases(bases);
  return vex;
}

// ---- The record file -----------------------------------------------------------------------

TEST(VectorRecord, WrittenFieldByFieldWithZeroFill) {
  TVectorDetector det;
  // Seven bytes in memory become six on disk, so the length byte has to count the converted name.
  det.Add("Pr\xC3\xA4mer", "ACGT", true);  // "Prämer": one Windows-1252 byte for the umlaut
  det.Add("off", "", false);
  TempDir dir;
  det.SaveToFile(dir / "v.db");
  const std::string bytes = ReadFileBytes(dir / "v.db");
  ASSERT_EQ(bytes.size(), 2 * kVectorRecordSize);
  EXPECT_EQ(bytes.substr(0, kVectorRecordSize), Record(1, "Pr\xE4mer", "ACGT"));
  EXPECT_EQ(bytes.substr(kVectorRecordSize), Record(0, "off", ""));
}

TEST(VectorRecord, ReadKeepsOnlyWhatIsSignificant) {
  // Active 7 counts as active; the bytes behind both texts are junk.
  const std::string junk = Record(7, "MID1", "ACGTAC", '\xAB');
  const TVector v = LoadVectorRecord(junk.data());
  EXPECT_TRUE(v.Active);
  // Writing the record again shows what the load kept: flag 7 comes back as 1 and the \xAB bytes
  // as zeros.
  std::string again;
  AppendVectorRecord(again, v);
  EXPECT_EQ(again, Record(1, "MID1", "ACGTAC"));

  // Full-length texts: 255 bytes each, the record ends right after them.
  const std::string longName(255, 'n'), longValue(255, 'A');
  const std::string full = Record(1, longName, longValue);
  std::string back;
  AppendVectorRecord(back, LoadVectorRecord(full.data()));
  EXPECT_EQ(back, full);
}

TEST(VectorRecord, AddCutsTextsAt255Bytes) {
  TVectorDetector det;
  det.Add(std::string(300, 'x'), std::string(300, 'C'), true);
  EXPECT_EQ(det.GetName(0), std::string(255, 'x'));
  EXPECT_EQ(det.GetValue(0), std::string(255, 'C'));
}

TEST(VectorDetectorFile, RoundTripAppendsAndSearchesOnlyActiveEntries) {
  TempDir dir;
  {
    TVectorDetector det;
    det.BuildSampleVectors(dir / "v.db");
    EXPECT_EQ(det.Count(), 3);
  }
  EXPECT_EQ(ReadFileBytes(dir / "v.db").size(), 1539u);

  TVectorDetector det;
  // Added first to show that loading appends: this entry stays at index 0 and the three from the
  // file follow at 1 to 3.
  det.Add("kept", "GGGG", true);
  det.LoadFromFile(dir / "v.db");
  ASSERT_EQ(det.Count(), 4);
  EXPECT_EQ(det.GetName(1), "Degenerated recognition seq");
  EXPECT_EQ(det.GetValue(1), "TCAGAATTACW");
  EXPECT_FALSE(det.ItemIsActive(1));
  EXPECT_TRUE(det.ItemIsActive(2));
  // Rebuilt from every active entry; the inactive one with its W code is not searched.
  EXPECT_EQ(det.ListaValues,
            (std::vector<std::string>{"GGGG", "AGACGAAGTAA", "CAGCGATGACGTGGGCAGAGA"}));
  EXPECT_EQ(det.ListaNames, (std::vector<std::string>{"kept", "Sample recognition seq",
                                                      "Sample recognition seq (reverse)"}));

  // An existing file is left alone.
  const std::string before = ReadFileBytes(dir / "v.db");
  TVectorDetector other;
  other.BuildSampleVectors(dir / "v.db");
  EXPECT_EQ(other.Count(), 0);
  EXPECT_EQ(ReadFileBytes(dir / "v.db"), before);
}

// A path that cannot be opened adds no entry. A file that ends inside a record fails only after
// its whole records have been added, so the detector is changed although the call threw.
TEST(VectorDetectorFile, BadFilesFailWithTheIoError) {
  TempDir dir;
  TVectorDetector det;
  EXPECT_THROW(det.LoadFromFile(dir / "missing.db"), EFileOpenError);
  EXPECT_THROW(det.LoadFromFile(dir.str()), EFileOpenError);

  // 1540 bytes: three whole records and one byte. The whole records stay, the lists are not
  // rebuilt.
  std::string data = Record(1, "a", "AAAA") + Record(1, "b", "CCCC") + Record(0, "c", "GGGG") + "x";
  WriteFileBytes(dir / "odd.db", data);
  EXPECT_THROW(det.LoadFromFile(dir / "odd.db"), EReadError);
  EXPECT_EQ(det.Count(), 3);
  EXPECT_TRUE(det.ListaValues.empty());

  // A lone partial record.
  TVectorDetector small;
  WriteFileBytes(dir / "short.db", std::string(100, '\1'));
  EXPECT_THROW(small.LoadFromFile(dir / "short.db"), EReadError);
  EXPECT_EQ(small.Count(), 0);

  // An empty file is an empty list.
  WriteFileBytes(dir / "empty.db", "");
  TVectorDetector none;
  none.LoadFromFile(dir / "empty.db");
  EXPECT_EQ(none.Count(), 0);

  // The three entries of the odd file are still in place, so index 3 is the first one past the
  // end.
  EXPECT_THROW(det.GetValue(3), EIndexError);
  EXPECT_THROW(det.GetName(-1), EIndexError);
  EXPECT_THROW(det.ItemIsActive(99), EIndexError);

  // Writing into a folder that does not exist fails loudly.
  EXPECT_THROW(det.SaveToFile(dir / "no/such/folder/v.db"), EWriteError);
}

// ---- Ambiguity codes -------------------------------------------------------------------------

struct ExpandCase {
  std::vector<std::string> in;
  std::vector<std::string> out;
};

// The order is that of a queue: an entry with a code leaves the front and its variants, with one
// more letter settled, join the end. RR, Y becomes Y, AR, GR, then AR, GR, C, T, and finally C, T,
// AA, AG, GA, GG. An empty value vanishes together with its name.
TEST(ExpandAmbiguityCodes, BreadthFirstOrder) {
  const ExpandCase cases[] = {
      {{"ACGTN"}, {"ACGTG", "ACGTA", "ACGTT", "ACGTC"}},
      {{"RAY"}, {"AAC", "AAT", "GAC", "GAT"}},
      {{"AUG"}, {"ATG"}},
      {{"acgtn"}, {"acgtn"}},  // only upper-case codes
      {{"GXC"}, {"GGC", "GAC", "GTC", "GCC"}},
      {{"V"}, {"A", "C", "G"}},
      {{""}, {}},
      // Lines of two entries interleave by generation: the one-code entry finishes first.
      {{"RR", "Y"}, {"C", "T", "AA", "AG", "GA", "GG"}},
  };
  for (const ExpandCase& c : cases) {
    // The two lists run in parallel, so there must be one name per value before the call as well
    // as after it.
    std::vector<std::string> values = c.in, names;
    VEXIL_GCC_BUG_105651_BEGIN
    for (std::size_t i = 0; i < values.size(); ++i) names.push_back("n" + std::to_string(i));
    VEXIL_GCC_BUG_105651_END
    ExpandAmbiguityCodes(values, names);
    EXPECT_EQ(values, c.out) << c.in[0];
    ASSERT_EQ(names.size(), values.size());
  }
  std::vector<std::string> values{"RR", "Y"}, names{"two", "one"};
  ExpandAmbiguityCodes(values, names);
  // Variants inherit the name of the entry they came from: two from Y, four from RR.
  EXPECT_EQ(names, (std::vector<std::string>{"one", "one", "two", "two", "two", "two"}));
}

TEST(ExpandAmbiguityCodes, TooManyCombinationsAreRefusedWithAWarning) {
  // It is not handed to the call below, so it must exist beforehand to collect the warnings.
  RecordingNotifier notifier;
  std::vector<std::string> values{"NNNNNNNNNNNNNNNNNNNN", "ACR", std::string(6, 'N'),
                                  std::string(7, 'N')};
  std::vector<std::string> names{"wild", "fine", "six", "seven"};
  const auto start = std::chrono::steady_clock::now();
  ExpandAmbiguityCodes(values, names);
  // 4^20 is about 1.1 * 10^12 lines, so the time bound holds only if the number is worked out
  // before anything is expanded.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // 4^6 = 4096 lines still fit; 4^7 and 4^20 do not.
  EXPECT_EQ(values.size(), 2u + 4096u);
  EXPECT_EQ(values[0], "ACA");
  EXPECT_EQ(values[1], "ACG");
  ASSERT_EQ(notifier.Messages.size(), 2u);
  EXPECT_EQ(notifier.Messages[0].kind, TMsgKind::mkWarning);
  EXPECT_NE(notifier.Messages[0].text.find("\"wild\""), std::string::npos);
  EXPECT_NE(notifier.Messages[1].text.find("\"seven\""), std::string::npos);
}

// ---- Detection in a sample -----------------------------------------------------------------

TEST(DetectVectors, MarksEveryOccurrenceAndKeepsTheLaterOnePerSide) {
  // Positions count from 1. The middle of 22 bases is 11, so the hits at 2 and 7 both fall on the
  // left side. Left holds one hit and ends up with the later, while the marks on the single bases
  // show both.
  TVectorDetector det;
  det.ListaValues = {"AAA"};
  det.ListaNames = {"polyA"};
  //                      1234567890123456789012
  TVexAbstract vex = SampleWith("GAAAGCAAAGCCCCCCCCCCCC");
  det.DetectVectors(vex);
  EXPECT_EQ(vex.Vectors.Left.Starts, 7);
  EXPECT_EQ(vex.Vectors.Left.Ends, 9);
  EXPECT_EQ(vex.Vectors.Left.Name, "polyA");
  EXPECT_EQ(vex.Vectors.Left.Value, "AAA");
  EXPECT_EQ(vex.Vectors.Right.Starts, -1);
  for (int i = 1; i <= 22; ++i) {
    const bool inVector = (i >= 2 && i <= 4) || (i >= 7 && i <= 9);
    EXPECT_EQ(vex.getVector(i), inVector) << i;
  }
  // A second run starts from a clean sample.
  det.ListaValues = {"TTTT"};
  // Neither TTTT nor its reverse complement AAAA occurs here, so Left and the mark on base 2 can
  // only change because the run clears the earlier result first.
  det.DetectVectors(vex);
  EXPECT_EQ(vex.Vectors.Left.Starts, -1);
  EXPECT_FALSE(vex.getVector(2));
}

TEST(DetectVectors, SidesAndTheStopAfterTwoHits) {
  TVectorDetector det;
  // AAC and its reverse complement GTT both occur: two hits, so CCC is never searched.
  det.ListaValues = {"AAC", "CCC"};
  det.ListaNames = {"first", "second"};
  //                      12345678901234567890
  TVexAbstract vex = SampleWith("AACTTTTTTTCCCTTTGTTT");
  det.DetectVectors(vex);
  EXPECT_EQ(vex.Vectors.Left.Starts, 1);
  EXPECT_EQ(vex.Vectors.Left.Name, "first");
  EXPECT_EQ(vex.Vectors.Right.Starts, 17);  // 17 >= 20 div 2
  // The side holds the text as it stands in the sample, here the reverse complement and not the
  // listed AAC.
  EXPECT_EQ(vex.Vectors.Right.Value, "GTT");
  EXPECT_FALSE(vex.getVector(11));

  // Through the sample's own hook.
  TVexAbstract other = SampleWith("TTTTCCCTTTTTTTTTTTTT");
  other.Vectors.Detector = &det;
  other.DetectVectors();
  EXPECT_EQ(other.Vectors.Left.Starts, 5);
  EXPECT_EQ(other.Vectors.Left.Name, "second");
}

TEST(DetectVectors, EmptyValuesMarkNothing) {
  TVectorDetector det;
  det.AutoExtrapolate = false;
  det.Add("empty", "", true);
  TempDir dir;
  det.SaveToFile(dir / "v.db");
  TVectorDetector loaded;
  // Has to be set before the load, which builds the lists. The empty value must really get into
  // them, since std::string::find reports an empty text at the very first position and a search
  // has to step over it.
  loaded.AutoExtrapolate = false;
  loaded.LoadFromFile(dir / "v.db");
  ASSERT_EQ(loaded.ListaValues, std::vector<std::string>{""});
  TVexAbstract vex = SampleWith("ACGTACGT");
  loaded.DetectVectors(vex);
  EXPECT_EQ(vex.Vectors.Left.Starts, -1);
  std::string names;
  EXPECT_EQ(loaded.CleanVectors("ACGT", true, names), "ACGT");
  EXPECT_EQ(names, "");
}

// ---- Cutting -------------------------------------------------------------------------------

TEST(CleanVectors, KeepAndDropInBothOrientations) {
  struct Case {
    std::string value;
    bool keep;
    std::string want;
  };
  // AAA occurs as itself, so what lies before it goes: AAACCC with keep, CCC without. TTT occurs
  // only as its reverse complement AAA, so what lies behind goes: GGGAAA or GGG. TAT occurs in
  // neither form.
  const Case cases[] = {
      {"AAA", true, "AAACCC"}, {"AAA", false, "CCC"},      {"TTT", true, "GGGAAA"},
      {"TTT", false, "GGG"},   {"TAT", true, "GGGAAACCC"},
  };
  for (const Case& c : cases) {
    TVectorDetector det;
    det.ListaValues = {c.value};
    det.ListaNames = {"vec"};
    std::string names = "stale";
    EXPECT_EQ(det.CleanVectors("GGGAAACCC", c.keep, names), c.want) << c.value << c.keep;
    EXPECT_EQ(names, c.want == "GGGAAACCC" ? "" : "vec");
  }
}

TEST(CleanVectors, EachCutWorksOnThePreviousResult) {
  // The first cut turns AGGGTACCCA into TACCCA; the second searches that remainder and leaves A.
  // TTTT is not found, so its name is not reported.
  TVectorDetector det;
  det.ListaValues = {"GGG", "CCC", "TTTT"};
  det.ListaNames = {"left", "right", "none"};
  std::string names;
  // GGG dropped with what is before it; CCC is found too, but as itself: drop after it.
  EXPECT_EQ(det.CleanVectors("AGGGTACCCA", false, names), "A");
  EXPECT_EQ(names, "left, right");

  TVectorDetector empty;
  EXPECT_EQ(empty.CleanVectors("ACGT", false, names), "ACGT");
  EXPECT_EQ(names, "");
}

TEST(CleanVectors, ThePieceIsLocatedIgnoringCaseOnceTheExactValueIsFound) {
  // The exact value occurs at 4; the cut then takes the first occurrence in any case.
  std::string s = "aaaAAACCC";
  // True means that the value was found, not that the text changed: the cut starts at position 1,
  // where aaa matches in any case, and nothing lies before it. A cut at 4 would leave AAACCC.
  EXPECT_TRUE(CutKeepVector(s, "AAA"));
  EXPECT_EQ(s, "aaaAAACCC");
  s = "aaaCCC";
  EXPECT_FALSE(CutKeepVector(s, "AAA"));  // the test itself is exact
  EXPECT_EQ(s, "aaaCCC");
}

// ---- MID tags ------------------------------------------------------------------------------

TEST(SequenceDetectMID, MatchesAtTheClipPosition) {
  // The result is the length of the matching tag, or 0 for none. Positions count from 1, so 3
  // steps over GG and compares the ten letters that follow.
  TVectorDetector det;
  det.Add("off", "ACGTACGTAC", false);
  det.Add("mid1", "TTGGCCAATT", true);
  det.Add("mid2", "ACGTACGTAC", true);
  EXPECT_EQ(det.SequenceDetectMID("GGACGTACGTACGGGG", 3), 10);
  EXPECT_EQ(det.SequenceDetectMID("TTGGCCAATTACGT", 1), 10);
  EXPECT_EQ(det.SequenceDetectMID("TTGGCCAATTACGT", 0), 10);  // below 1 reads from the start
  // One mismatch in ten letters: 90 % passes the 80 % bar; three do not.
  EXPECT_EQ(det.SequenceDetectMID("ACGTACCTAC", 1), 10);
  EXPECT_EQ(det.SequenceDetectMID("ACCTCCCTAA", 1), 0);
  EXPECT_EQ(det.SequenceDetectMID("ACGT", 50), 0);
  EXPECT_EQ(det.SequenceDetectMID("", 1), 0);
}

}  // namespace
}  // namespace vexil
