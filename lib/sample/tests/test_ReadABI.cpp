/*
 * Tests the reader of ABIF trace files in three ways: on files built in memory and then altered,
 * on its repair routines called one at a time with hand-made peak lists, and on real files
 * compared with independent readers. A load fills two sides (bases, peaks, qualities), four
 * traces, the directory entries and a log, and the log is checked as closely as the data. Peaks,
 * qualities and bases are numbered from 1, with slot 0 of the peak and quality arrays unused.
 * Damaged input, changed on purpose or by seeded random cuts and flips, must either load or end in
 * a known refusal line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "AbifBuilder.h"
#include "ByteOrder.h"
#include "OracleData.h"
#include "ReadABI.h"
#include "VexilTPU.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

using testing::AbifBuilder;
using testing::IntList;
using testing::JValue;
using testing::Md5Hex;
using testing::OracleFileList;
using testing::OracleListed;
using testing::ReadJson;
using testing::SplitTabs;

// ---------------------------------------------------------------- small helpers

struct LogLine {
  // The level is kept as the digit character found in the log. In these tests '6' marks most
  // refusals, '5' damage warnings and the invalid-file refusal, '3' a peak out of range and '2'
  // the closing hint.
  char level;
  std::string text;
};

// A raw log line has its level at index 1 and its text from index 3 on. Shorter lines give '?' or
// an empty text, so an odd line fails a comparison instead of being read past its end.
std::vector<LogLine> LinesOf(const TRamLog& log) {
  std::vector<LogLine> out;
  for (const auto& l : log.Lines())
    out.push_back({l.size() > 1 ? l[1] : '?', l.size() > 3 ? l.substr(3) : ""});
  return out;
}

// Level and text must both match, so the right message logged at the wrong level is not counted.
int CountLines(const TRamLog& log, char level, const std::string& text) {
  int n = 0;
  for (const auto& l : LinesOf(log))
    if (l.level == level && l.text == text) ++n;
  return n;
}

// Expected messages that are quoted with line breaks go through this first, because the log is
// compared in its one-line form.
std::string Flat(const std::string& msg) {
  return ReplaceLineBreaks(msg, " ");
}

// Reported at level 5, unlike the other refusals, when the reader runs into a count or an offset
// that the file cannot hold.
const std::string kInvalid = "Invalid ABI file. Please send this file to us.";
// Used for a signature that is not known and for a directory that starts at or after the end of
// the file. A directory that starts inside the file but runs off its end gives kInvalid.
const std::string kCorrupt =
    "This ABI file is corrupt! Please send it to us and we will try to recover the information.";
// Peaks of side 1 use this text and those of side 2 the next one. The two differ only in a few
// words, and tests count each separately, so they must not be merged.
const std::string kBeyond1 =
    "This ABI file contains errors! Error: Read beyond end of file. The program will attempt to "
    "fix this problem.";
const std::string kBeyond2 =
    "This ABI file contains errors! Error: Read beyond end of file. DNA Sorlo will attempt to fix "
    "this problem.";
// Added once at the very end of a log that has warnings. Whoever looks for the last real message
// has to step over it first.
const std::string kHint = "We strongly recommend you to use the SCF format instead of ABI!";
const std::string kSpread = "Bases pointing to the same sample found. Fixed.";
const std::string kLastPeak = "The sample assigned to the last base is wrong. Fixed.";

// Reads only the peaks that the side declares valid, through the same accessor that callers use.
// Tail, in contrast, copies the raw array and so also shows slots past NrOfPtrs.
std::vector<std::uint16_t> PeaksOf(const TSide& s) {
  std::vector<std::uint16_t> p;
  for (std::size_t i = 1; i <= s.NrOfPtrs; ++i) p.push_back(s.Ptr(i));
  return p;
}

// A side holding the given peaks (one base per peak) for the repair routines.
TSide SideWith(const std::vector<std::uint16_t>& peaks, const std::string& bases = "") {
  TSide s;
  s.NrOfPtrs = static_cast<std::uint32_t>(peaks.size());
  s.NrOfBases = static_cast<std::uint32_t>(peaks.size());
  // Slot 0 is a filler that puts the first peak at index 1, where Ptr(1) and the repair routines
  // look for it.
  s.Ptr2Smpl.assign(1, 0);
  s.Ptr2Smpl.insert(s.Ptr2Smpl.end(), peaks.begin(), peaks.end());
  // Peaks and letters must be equal in number. Without given letters every base is an A, which
  // suits the repairs that do not look at letters.
  s.BaseArray = bases.empty() ? std::string(peaks.size(), 'A') : bases;
  return s;
}

// Drops the unused slot 0, so expected lists can be written with just the peaks.
std::vector<std::uint16_t> Tail(const TSide& s) {
  return std::vector<std::uint16_t>(s.Ptr2Smpl.begin() + 1, s.Ptr2Smpl.end());
}

// The default name has a folder on purpose: log messages are expected to mention "x.ab1" alone.
bool LoadBytes(TAbiObj& obj, const std::string& bytes,
               const std::string& name = "/some/folder/x.ab1") {
  return obj.LoadFromMemory(name, bytes);
}

// ---------------------------------------------------------------- refusals and messages

TEST(ReadABI, TypicalFileReadsBothSidesAndTraces) {
  // These numbers are the baseline for the later tests: the peak of base i is 10 * i, so base 20
  // stands at 200, and its quality is 9 + i, so base 20 has 29.
  AbifBuilder b = AbifBuilder::Typical("ACGTACGTACGTACGTACGT", 300);
  TAbiObj obj;
  ASSERT_TRUE(LoadBytes(obj, b.Build()));
  EXPECT_EQ(obj.Log.Count(), 0);
  EXPECT_EQ(obj.H.MagicNumber, "abif");
  EXPECT_EQ(obj.H.Version, 101);
  EXPECT_EQ(obj.H.NrOfSamples, 300u);
  for (const TSide* s : {&obj.Side1, &obj.Side2}) {
    EXPECT_EQ(s->BaseArray, "ACGTACGTACGTACGTACGT");
    EXPECT_EQ(s->NrOfPtrs, 20u);
    EXPECT_EQ(s->Ptr(1), 10);
    EXPECT_EQ(s->Ptr(20), 200);
    EXPECT_EQ(s->QVData.NrOfQV, 20u);
    EXPECT_EQ(s->QVData.QV(1), 10);
    EXPECT_EQ(s->QVData.QV(20), 29);
  }
  EXPECT_EQ(std::string({obj.Trace1.Name, obj.Trace2.Name, obj.Trace3.Name, obj.Trace4.Name}),
            "GATC");
  EXPECT_EQ(obj.Trace2.Point(1), 104);  // (1 * 4 + 100) % 1000
  EXPECT_EQ(obj.Trace2.Points.size(), 300u);
  // One more than the items put in, because the first slot does not come from the directory
  // listing. Code that walks the items starts at index 1.
  EXPECT_EQ(obj.Entries.size(), b.Items.size() + 1);
}

TEST(ReadABI, RefusalsGiveTheirOneLine) {
  struct Case {
    const char* what;
    std::string bytes;
    char level;
    std::string line;
  };
  std::vector<Case> cases;
  {
    // One byte under the smallest accepted size; the next case, at 512 bytes, gets past this check
    // and fails later for another reason.
    AbifBuilder b;
    b.MinSize = 511;
    cases.push_back({"511 bytes", b.Build(), '6', "The size of this ABI file is invalid!"});
  }
  {
    AbifBuilder b;  // 512 bytes pass the size test; an empty directory, no traces
    b.DirOffset = 128;
    cases.push_back({"512 bytes, no items", b.Build(), '6', "The number of samples is zero!"});
  }
  {
    AbifBuilder b = AbifBuilder::Typical();
    b.Magic = ".SCF";
    cases.push_back({".SCF magic", b.Build(), '6',
                     Flat("This is a SCF file with a wrong extension.\r\nPlease correct file's "
                          "extension and try again.")});
  }
  {
    AbifBuilder b = AbifBuilder::Typical();
    b.Magic = "abi_";
    cases.push_back({"unknown magic", b.Build(), '6', kCorrupt});
  }
  {
    std::string bytes = AbifBuilder::Typical().Build();
    // The prefix moves the ABIF signature from offset 0 to offset 128. The file is refused by name
    // as a Mac file and not as one with an unknown signature.
    bytes = std::string(128, 'M') + bytes;  // a 128-byte Macintosh prefix
    cases.push_back({"Mac prefix", bytes, '6',
                     "This is a Mac file. This program does not support Mac files yet."});
  }
  {
    AbifBuilder b = AbifBuilder::Typical();
    // The size is taken from a first build because the three offsets are set relative to the end.
    // At the end and beyond it the offset itself is refused; one byte before the end it is
    // accepted, and reading the first entry then fails with the other message.
    const std::size_t size = b.Build().size();
    b.DirOffset = static_cast<std::int32_t>(size);
    cases.push_back({"directory at the end", b.Build(), '6', kCorrupt});
    b.DirOffset = static_cast<std::int32_t>(size + 1000);
    cases.push_back({"directory beyond the end", b.Build(), '6', kCorrupt});
    b.DirOffset = static_cast<std::int32_t>(size - 1);
    cases.push_back({"directory runs off the end", b.Build(), '5', kInvalid});
  }
  {
    AbifBuilder b = AbifBuilder::Typical();
    std::erase_if(b.Items, [](const auto& it) { return it.Name == "PLOC"; });
    cases.push_back(
        {"no PLOC", b.Build(), '6', "This ABI file contains errors! {Number of pointers= 0}"});
  }
  {
    AbifBuilder b = AbifBuilder::Typical();
    // Losing the peaks of side 2 alone is enough for a refusal, even though side 1 is complete.
    std::erase_if(b.Items, [](const auto& it) { return it.Name == "PLOC" && it.Number == 2; });
    cases.push_back(
        {"no PLOC 2", b.Build(), '6', "This ABI file contains errors! {Number of pointers= 0}"});
  }
  {
    AbifBuilder b = AbifBuilder::Typical();
    // The other three channels still hold 300 values each, yet the count stays zero. They can
    // raise the count that DATA 9 gives but do not replace it.
    std::erase_if(b.Items, [](const auto& it) { return it.Name == "DATA" && it.Number == 9; });
    cases.push_back({"no DATA 9", b.Build(), '6', "The number of samples is zero!"});
  }
  {
    // Two letters already count as an empty sample. Only side 2 is shortened, so a good side 1
    // does not save the file.
    AbifBuilder b = AbifBuilder::Typical();
    for (auto& it : b.Items)
      if (it.Name == "PBAS" && it.Number == 2) {
        it.Data = "AC";
        it.NrOfElems = 2;
        it.Inline = false;
      }
    cases.push_back({"side 2 has 2 bases", b.Build(), '6', "Sample file is empty!"});
  }
  {
    AbifBuilder b = AbifBuilder::Typical();
    // The offset is 1,073,741,824, far past the end. Letters that cannot be read refuse the file,
    // whereas peaks, qualities and traces out of reach only give warnings.
    for (auto& it : b.Items)
      if (it.Name == "PBAS" && it.Number == 1) it.DataOffset = 1 << 30;
    cases.push_back({"base letters beyond the file", b.Build(), '5', kInvalid});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TAbiObj obj;
    EXPECT_FALSE(LoadBytes(obj, c.bytes));
    auto lines = LinesOf(obj.Log);
    // The hint that follows warnings (here those of a damaged directory) comes last.
    if (!lines.empty() && lines.back().text == kHint) lines.pop_back();
    ASSERT_FALSE(lines.empty());
    // The reason must be the last line once the hint is removed, and the count below makes sure
    // that it is logged a single time.
    EXPECT_EQ(lines.back().level, c.level);
    EXPECT_EQ(lines.back().text, c.line);
    EXPECT_EQ(CountLines(obj.Log, c.level, c.line), 1);
  }
}

TEST(ReadABI, MagicIsCaseInsensitive) {
  for (const char* magic : {"ABIF", "abif", "AbIf"}) {
    AbifBuilder b = AbifBuilder::Typical();
    b.Magic = magic;
    TAbiObj obj;
    EXPECT_TRUE(LoadBytes(obj, b.Build())) << magic;
    // The header keeps the signature in lower case however the file spells it.
    EXPECT_EQ(obj.H.MagicNumber, "abif");
  }
}

TEST(ReadABI, MissingFileAndFileOnDisk) {
  testing::TempDir dir;
  TAbiObj obj;
  EXPECT_FALSE(obj.LoadFromFile(dir / "nothing.ab1", true));
  EXPECT_EQ(obj.Log.GetErrors(), "File does not exist!");
  // The name is remembered even when the load fails, so a caller can still say which file was
  // meant.
  EXPECT_EQ(obj.FileName(), dir / "nothing.ab1");

  testing::WriteFileBytes(dir / "good.ab1", AbifBuilder::Typical().Build());
  EXPECT_TRUE(obj.LoadFromFile(dir / "good.ab1"));
  EXPECT_EQ(obj.Log.Count(), 0);  // the earlier load left nothing behind
  EXPECT_EQ(obj.Side2.NrOfBases, 20u);
}

// A forged count must never size an array: each takes the invalid-file path at once.
TEST(ReadABI, ForgedCountsAreRefusedBeforeAllocating) {
  // The large count is just under the greatest 32-bit integer. For peaks and trace points of 2
  // bytes, twice 0x7FFFFFF0 no longer fits a signed 32-bit number, so a check on the byte size
  // must not wrap round.
  struct Case {
    const char* what;
    const char* tag;
    std::int32_t number;
    std::int32_t count;
  };
  const Case cases[] = {
      {"bases", "PBAS", 2, 0x7FFFFFF0},     {"bases negative", "PBAS", 1, -5},
      {"peaks", "PLOC", 1, 0x7FFFFFF0},     {"peaks negative", "PLOC", 2, -1},
      {"qualities", "PCON", 1, 0x7FFFFFF0}, {"qualities negative", "PCON", 2, -7},
      {"trace", "DATA", 10, 0x7FFFFFF0},    {"trace negative", "DATA", 12, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AbifBuilder b = AbifBuilder::Typical();
    for (auto& it : b.Items)
      if (it.Name == c.tag && it.Number == c.number) it.NrOfElems = c.count;
    TAbiObj obj;
    EXPECT_FALSE(LoadBytes(obj, b.Build()));
    EXPECT_EQ(LinesOf(obj.Log).back().text, kInvalid);
  }
  // The number of directory entries is as open to forging as the array counts and gets the same
  // refusal.
  for (std::int32_t n : {0x7FFFFFFF, -1, -100}) {
    AbifBuilder b = AbifBuilder::Typical();
    b.DirCount = n;
    TAbiObj obj;
    EXPECT_FALSE(LoadBytes(obj, b.Build())) << n;
    EXPECT_EQ(LinesOf(obj.Log).back().text, kInvalid) << n;
  }
}

// ---------------------------------------------------------------- directory and tags

TEST(ReadABI, SamplesAreTheFirstLargerCountInTheOrder234) {
  struct Case {
    std::array<std::uint32_t, 4> counts;
    std::uint32_t samples;
  };
  // The count starts from DATA 9, and the first larger one among DATA 10, 11 and 12 wins, which is
  // not the same as the maximum. With 100, 200, 300, 50 the answer is 200. With 100, 50, 60, 400
  // the two small ones are passed over and 400 is taken.
  const Case cases[] = {{{100, 200, 300, 50}, 200},
                        {{300, 200, 100, 50}, 300},
                        {{100, 50, 300, 400}, 300},
                        {{100, 50, 60, 400}, 400},
                        {{250, 250, 250, 250}, 250}};
  for (const auto& c : cases) {
    AbifBuilder b = AbifBuilder::Typical();
    std::erase_if(b.Items, [](const auto& it) { return it.Name == "DATA"; });
    for (int k = 0; k < 4; ++k) b.Trace(9 + k, std::vector<std::uint16_t>(c.counts[k], 7));
    TAbiObj obj;
    EXPECT_TRUE(LoadBytes(obj, b.Build()));
    EXPECT_EQ(obj.H.NrOfSamples, c.samples)
        << c.counts[0] << "," << c.counts[1] << "," << c.counts[2];
    // A trace keeps its own length even where the sample count differs: in the first case 300
    // points stay although the sample has 200.
    EXPECT_EQ(obj.Trace3.Points.size(), c.counts[2]);
  }
}

TEST(ReadABI, TagTableLaterEntriesWinOtherNumbersFillSide2) {
  // New items go in behind the typical ones, so they are the later entries of the directory. The
  // lower-case entry comes last of the PBAS entries and would win with "CCC" if names were
  // compared without regard to case.
  AbifBuilder b = AbifBuilder::Typical();
  b.Bases(1, "TTTTTTTTTT");                        // a later PBAS 1 replaces the first
  b.Bases(7, "GGGGGGGGGGGGGGGGG");                 // any number other than 1 is side 2
  b.Add("PBAS", 1, 2, 1, 3, "CCC").Name = "pbas";  // names are matched case-sensitively
  b.Trace(8, std::vector<std::uint16_t>(900, 1));  // DATA 8 is not a trace
  b.Order("TCAG");
  TAbiObj obj;
  ASSERT_TRUE(LoadBytes(obj, b.Build()));
  EXPECT_EQ(obj.Side1.BaseArray, "TTTTTTTTTT");
  EXPECT_EQ(obj.Side2.BaseArray, "GGGGGGGGGGGGGGGGG");
  // The 900 values under DATA 8 would have raised this if that number were taken for a trace.
  EXPECT_EQ(obj.H.NrOfSamples, 300u);
  EXPECT_EQ(std::string({obj.Trace1.Name, obj.Trace2.Name, obj.Trace3.Name, obj.Trace4.Name}),
            "TCAG");
}

TEST(ReadABI, WithoutFwoTheTraceLettersAreCode0) {
  AbifBuilder b = AbifBuilder::Typical();
  std::erase_if(b.Items, [](const auto& it) { return it.Name == "FWO_"; });
  TAbiObj obj;
  ASSERT_TRUE(LoadBytes(obj, b.Build()));
  for (const TAbiTrace* t : {&obj.Trace1, &obj.Trace2, &obj.Trace3, &obj.Trace4})
    EXPECT_EQ(t->Name, '\0');
  // The points are read by channel number, so they are there even when no letter can be given to
  // them.
  EXPECT_EQ(obj.Trace1.Points.size(), 300u);
}

// ---------------------------------------------------------------- reading peaks, qualities, traces

TEST(ReadABI, PeaksRunningPastTheEndAreCutWithOneWarningEach) {
  // AtEnd puts the peaks last in the file, so cutting their data makes the reader meet the end of
  // the file and not the bytes of another array.
  AbifBuilder b = AbifBuilder::Typical();
  for (auto& it : b.Items)
    if (it.Name == "PLOC" && it.Number == 1) {
      it.AtEnd = true;
      it.Data.resize(it.Data.size() - 6);  // 3 of the 20 values are missing
    }
  TAbiObj obj;
  ASSERT_TRUE(LoadBytes(obj, b.Build()));
  // Six bytes are three values of 2 bytes, so 20 - 3 = 17 peaks remain valid. The array still has
  // 21 slots, 20 and the unused one, and the missing peaks read as 0.
  EXPECT_EQ(obj.Side1.NrOfPtrs, 17u);
  EXPECT_EQ(obj.Side1.Ptr2Smpl.size(), 21u);  // the array keeps its size
  EXPECT_EQ(obj.Side1.Ptr(17), 170);
  EXPECT_EQ(obj.Side1.Ptr(18), 0);
  EXPECT_EQ(CountLines(obj.Log, '5', kBeyond1), 3);
  EXPECT_EQ(CountLines(obj.Log, '5', kBeyond2), 0);
  EXPECT_EQ(obj.Side2.NrOfPtrs, 20u);
  const auto lines = LinesOf(obj.Log);
  // With the line on the entry, whose count does not fit its shortened data.
  ASSERT_EQ(lines.size(), 5u) << obj.Log.GetText();
  EXPECT_EQ(lines[0].text,
            "This ABI file contains errors! The directory entry PLOC1 gives 20 values of 2 bytes, "
            "but 34 bytes of data.");
  EXPECT_EQ(lines.back().level, '2');
  EXPECT_EQ(lines.back().text, kHint);
}

TEST(ReadABI, Side2PeaksBeyondTheFileUseTheirOwnWarning) {
  AbifBuilder b = AbifBuilder::Typical();
  for (auto& it : b.Items)
    if (it.Name == "PLOC" && it.Number == 2) it.DataOffset = 1 << 24;
  TAbiObj obj;
  EXPECT_TRUE(LoadBytes(obj, b.Build()));  // damaged peaks never refuse the file
  EXPECT_EQ(obj.Side2.NrOfPtrs, 0u);
  EXPECT_EQ(CountLines(obj.Log, '5', kBeyond2), 20);
  EXPECT_EQ(LinesOf(obj.Log).back().text, kHint);
}

TEST(ReadABI, ShortArraysReadAsZeroBeyondTheirEnd) {
  AbifBuilder b = AbifBuilder::Typical("ACGTACGTACGTACGTACGT");
  // Data and count are shortened together, so the entries agree with themselves. They are merely
  // shorter than the 20 bases, which is accepted.
  for (auto& it : b.Items) {
    if (it.Name == "PCON" && it.Number == 2) {
      it.Data.resize(12);
      it.NrOfElems = 12;
    }
    if (it.Name == "PLOC" && it.Number == 2) {
      it.Data.resize(2 * 15);
      it.NrOfElems = 15;
    }
  }
  TAbiObj obj;
  ASSERT_TRUE(LoadBytes(obj, b.Build()));
  const TSide& s = obj.Side2;
  EXPECT_EQ(s.BaseArray.size(), 20u);  // every base letter stays
  EXPECT_EQ(s.QVData.NrOfQV, 12u);
  EXPECT_EQ(s.QVData.QV(12), 21);
  // Past the last stored quality the accessor gives 0 for any index tried, up to 100000, and the
  // peak accessor does the same at both ends. Callers can walk over all bases without comparing
  // the lengths first.
  EXPECT_EQ(s.QVData.QV(13), 0);
  EXPECT_EQ(s.QVData.QV(20), 0);
  EXPECT_EQ(s.QVData.QV(100000), 0);
  EXPECT_EQ(s.NrOfPtrs, 15u);
  EXPECT_EQ(s.Ptr(15), 150);
  EXPECT_EQ(s.Ptr(16), 0);
  EXPECT_EQ(s.Ptr(0), 0);
  EXPECT_EQ(s.Base(20), 'T');
  EXPECT_EQ(s.Base(21), '\0');
}

TEST(ReadABI, MissingQualitiesAreZeroForEveryBase) {
  AbifBuilder b = AbifBuilder::Typical();
  std::erase_if(b.Items, [](const auto& it) { return it.Name == "PCON"; });
  TAbiObj obj;
  ASSERT_TRUE(LoadBytes(obj, b.Build()));
  // The count follows the bases, 20, and the array has one slot more for the unused index 0.
  // Callers therefore find a quality for each base even when the file has none.
  EXPECT_EQ(obj.Side1.QVData.NrOfQV, 20u);
  EXPECT_EQ(obj.Side1.QVData.QvMX, std::vector<std::uint16_t>(21, 0));
  EXPECT_EQ(obj.Log.Count(), 0);  // older instruments give none: no damage
}

TEST(ReadABI, QualitiesAndTracesPastTheEndStayZero) {
  AbifBuilder b = AbifBuilder::Typical();
  for (auto& it : b.Items)
    if (it.Name == "DATA" && it.Number == 12) {
      it.AtEnd = true;
      // Of 600 bytes 595 remain: 297 whole values in 594 bytes and one byte of the next.
      it.Data.resize(it.Data.size() - 5);  // 2 whole values and half of a third are missing
    }
  TAbiObj obj;
  ASSERT_TRUE(LoadBytes(obj, b.Build()));
  ASSERT_EQ(obj.Trace4.Points.size(), 300u);
  // 297 * 6 + 300 = 2082, which modulo 1000 is 82, or 0x0052. ABIF stores the high byte first, so
  // the byte that survives is 0x00 and the expected value is 0. The warning counts this half value
  // among the 3 filled ones.
  const std::uint16_t v297 = (297 * 6 + 300) % 1000;
  EXPECT_EQ(obj.Trace4.Points[296], (296 * 6 + 300) % 1000);
  EXPECT_EQ(obj.Trace4.Points[297], v297 & 0xFF00);  // only the high byte is in the file
  EXPECT_EQ(obj.Trace4.Points[298], 0);
  EXPECT_EQ(obj.Trace4.Points[299], 0);
  // Kept, and never silently: the count does not fit the data, which runs past the end.
  EXPECT_EQ(
      CountLines(
          obj.Log, '5',
          "This ABI file contains errors! The trace DATA12 runs past the end of the file: 3 of "
          "300 values were filled with 0."),
      1)
      << obj.Log.GetText();

  AbifBuilder q = AbifBuilder::Typical();
  for (auto& it : q.Items)
    if (it.Name == "PCON" && it.Number == 1) {
      it.AtEnd = true;
      // Only the data shrinks, so 5 of the 20 promised values are missing. Unlike the peaks, the
      // qualities keep their full count and the gap is filled with 0.
      it.Data.resize(15);  // NrOfElems stays 20
    }
  ASSERT_TRUE(LoadBytes(obj, q.Build()));
  EXPECT_EQ(obj.Side1.QVData.NrOfQV, 20u);
  EXPECT_EQ(obj.Side1.QVData.QV(15), 24);
  EXPECT_EQ(obj.Side1.QVData.QV(16), 0);
  EXPECT_EQ(
      CountLines(obj.Log, '5',
                 "This ABI file contains errors! The quality values PCON1 run past the end of the "
                 "file: 5 of 20 values were filled with 0."),
      1)
      << obj.Log.GetText();
}

// ---------------------------------------------------------------- repairs, each alone

TEST(ReadABIRepairs, PeakOrder) {
  struct Case {
    std::vector<std::uint16_t> in, out;
  };
  // A peak higher than the next is a spike and becomes the one before plus 12; a peak lower than
  // the one before is filled in between its neighbours. In the first case 100 turns into 62 + 12 =
  // 74, then 70 lies below 74 and becomes (74 + 130) / 2 = 102. The fifth case leaves the last
  // peak, 35, alone: that one belongs to FixLastPeak.
  const Case cases[] = {
      {{50, 62, 100, 70, 130, 140}, {50, 62, 74, 102, 130, 140}},
      {{100, 500, 120, 130}, {100, 112, 120, 130}},
      {{10, 20, 30, 40}, {10, 20, 30, 40}},
      // the spike first, then a dip with no later peak as high: filled with that level
      {{10, 50, 60, 20, 25, 30, 35}, {10, 50, 62, 62, 62, 62, 35}},
      // a dip at the start, step 2.5: halves round to even (22.5 -> 22, 27.5 -> 28)
      {{20, 5, 5, 5, 30, 40}, {20, 22, 25, 28, 30, 40}},
  };
  for (const auto& c : cases) {
    TAbiObj obj;
    // No file is loaded here, so the sample count that limits the repairs has to be set by hand.
    obj.H.NrOfSamples = 1000;
    TSide s = SideWith(c.in);
    obj.FixPeakOrder(s);
    EXPECT_EQ(Tail(s), c.out);
  }
}

TEST(ReadABIRepairs, FirstPeak) {
  struct Case {
    std::vector<std::uint16_t> in, out;
  };
  // A first peak that is too low or lies past the second is put 12 before the second: 60 - 12 =
  // 48. With the second at 60, 24 is still kept and 23 is not. For 9 and 5 the result would be
  // negative and stops at 0, and a single peak has no neighbour to go by and stays.
  const Case cases[] = {{{5, 60}, {48, 60}},  {{70, 60}, {48, 60}}, {{30, 60}, {30, 60}},
                        {{24, 60}, {24, 60}}, {{23, 60}, {48, 60}}, {{9, 5}, {0, 5}},
                        {{100}, {100}}};
  for (const auto& c : cases) {
    TAbiObj obj;
    obj.H.NrOfSamples = 1000;
    TSide s = SideWith(c.in);
    obj.FixFirstPeak(s);
    EXPECT_EQ(Tail(s), c.out);
  }
}

TEST(ReadABIRepairs, LastPeak) {
  TAbiObj obj;
  // Two equal peaks at the end already count as wrong. The last would go to 300 + 12 = 312 but is
  // held at the sample count of 310.
  obj.H.NrOfSamples = 310;
  TSide s = SideWith({100, 300, 300});
  obj.FixLastPeak(s);
  EXPECT_EQ(Tail(s), (std::vector<std::uint16_t>{100, 300, 310}));
  EXPECT_EQ(obj.Log.GetVerbose(), kLastPeak);

  TAbiObj ok;
  ok.H.NrOfSamples = 1000;
  TSide t = SideWith({100, 250, 200});
  ok.FixLastPeak(t);
  EXPECT_EQ(Tail(t), (std::vector<std::uint16_t>{100, 250, 262}));
  // One sample past the peak before is enough to be kept. The log count below stays at 1 because
  // only the side before this one was repaired.
  TSide u = SideWith({100, 250, 251});
  ok.FixLastPeak(u);
  EXPECT_EQ(Tail(u), (std::vector<std::uint16_t>{100, 250, 251}));
  EXPECT_EQ(ok.Log.Count(), 1);
}

TEST(ReadABIRepairs, DuplicateSpreading) {
  struct Case {
    std::uint32_t samples;
    std::vector<std::uint16_t> in, out;
    bool changed;
  };
  // Each repeated peak moves up by one, and the move can push the next one on. In the second case
  // the second 40 becomes 41, which meets the 41 behind it and makes that 42. With 41 samples
  // there is no 42, so the third peak becomes 0.
  const Case cases[] = {
      {1000, {40, 40, 40}, {40, 41, 42}, true},
      {1000, {10, 40, 40, 41, 50}, {10, 40, 41, 42, 50}, true},
      {1000, {10, 20, 30}, {10, 20, 30}, false},
      {41, {40, 40, 40}, {40, 41, 0}, true},     // no room above the last sample
      {1000, {0, 0, 5, 5}, {0, 0, 5, 6}, true},  // zeros are never spread
  };
  for (const auto& c : cases) {
    TAbiObj obj;
    obj.H.NrOfSamples = c.samples;
    TSide s = SideWith(c.in);
    EXPECT_EQ(obj.SpreadDuplicates(s), c.changed);
    EXPECT_EQ(Tail(s), c.out);
  }
}

// The plain form of the spreading, pass by pass, to check the fast one against.
bool PlainSpread(std::vector<std::uint16_t>& P, std::size_t N, std::int64_t S) {
  // P has the unused slot 0, N is the number of peaks and S the last valid sample. The passes end
  // because each change raises a peak or sets it to 0, and zeros are left out of the comparison.
  bool any = false, changed = true;
  while (changed) {
    changed = false;
    for (std::size_t i = 1; i + 1 <= N; ++i) {
      const std::uint16_t a = P[i];
      // Raises the whole run of peaks equal to the one at i, which stays. From 40, 40, 40 the
      // first step gives 40, 41, 41 and the next, starting at the second peak, gives 40, 41, 42.
      for (std::size_t j = i + 1; j <= N && P[j] != 0 && P[j] == a; ++j) {
        P[j] = a + 1 <= S ? static_cast<std::uint16_t>(a + 1) : 0;
        changed = true;
      }
    }
    any = any || changed;
  }
  return any;
}

TEST(ReadABIRepairs, FastSpreadingEqualsThePlainFormOnRandomCases) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 20000; ++round) {
    // Up to 24 peaks share at most 41 values including 0, so runs, chains and hits on the upper
    // limit come up often. A third of the rounds are sorted, which puts equal peaks side by side.
    const std::size_t n = 1 + rng() % 24;
    const std::uint32_t S = 1 + rng() % 40;
    std::vector<std::uint16_t> peaks(n);
    for (auto& p : peaks) p = static_cast<std::uint16_t>(rng() % (S + 1));
    if (rng() % 3 == 0) std::sort(peaks.begin(), peaks.end());
    TAbiObj obj;
    obj.H.NrOfSamples = S;
    TSide s = SideWith(peaks);
    // The copy has to be taken before SpreadDuplicates changes the side in place, since both forms
    // must start from the same peaks.
    std::vector<std::uint16_t> plain = s.Ptr2Smpl;
    const bool plainChanged = PlainSpread(plain, n, S);
    ASSERT_EQ(obj.SpreadDuplicates(s), plainChanged) << "round " << round;
    ASSERT_EQ(s.Ptr2Smpl, plain) << "round " << round;
  }
}

TEST(ReadABIRepairs, LongRunsOfEqualPeaksSpreadInLinearTime) {
  TAbiObj obj;
  obj.H.NrOfSamples = 60000;
  // Pass by pass, each peak would raise the whole rest of the run, billions of steps for 200,000
  // peaks. Peak i ends at 6 + i, so peak 59,994 reaches the limit of 60,000 and those after it
  // become 0.
  TSide s = SideWith(std::vector<std::uint16_t>(200000, 7));
  EXPECT_TRUE(obj.SpreadDuplicates(s));
  EXPECT_EQ(s.Ptr(1), 7);
  EXPECT_EQ(s.Ptr(59994), 60000);
  EXPECT_EQ(s.Ptr(59995), 0);
  EXPECT_EQ(s.Ptr(200000), 0);
}

TEST(ReadABIRepairs, RangeCheck) {
  TAbiObj obj;
  // Empty content cannot load, but the name is kept, and the warning below shows it without its
  // folder.
  obj.LoadFromMemory("/data/run 1/x.ab1", "");  // only names the file
  obj.H.NrOfSamples = 300;
  TSide s = SideWith({10, 20, 30, 40, 0, 60}, "ACGTGA");
  obj.RangeCheck(s);
  // Zero means that no sample was assigned. The peak becomes 1, the lowest valid one, and putting
  // it back in order is left to FixPeakOrder.
  EXPECT_EQ(Tail(s), (std::vector<std::uint16_t>{10, 20, 30, 40, 1, 60}));
  EXPECT_EQ(obj.Log.GetInfo(),
            "Warning in x.ab1 file! The base G on position 5 points to sample 0");

  // Out of range: only peaks beyond the bases escape the clamp of the load.
  TAbiObj r;
  r.H.NrOfSamples = 300;
  TSide t = SideWith({10, 20, 30, 400, 50, 999});
  r.RangeCheck(t);
  // base 4: (50 - 30) div 2 after 30; base 6 is the last one: 12 div 2 after 50
  EXPECT_EQ(Tail(t), (std::vector<std::uint16_t>{10, 20, 30, 40, 50, 56}));
  // One line for each peak out of range, none for the four good ones.
  EXPECT_EQ(LinesOf(r.Log).size(), 2u);
  EXPECT_EQ(LinesOf(r.Log)[0].text,
            "The base 4 points to sample 400 which is out of range. Current number of samples 300");
  EXPECT_EQ(LinesOf(r.Log)[0].level, '3');

  TAbiObj f;
  f.H.NrOfSamples = 300;
  TSide u = SideWith({999, 20});
  f.RangeCheck(u);
  EXPECT_EQ(Tail(u), (std::vector<std::uint16_t>{6, 20}));  // the first base: 0 + 12 div 2
}

// ---------------------------------------------------------------- repairs through a whole load

TEST(ReadABI, LoadRepairsInOrderAndReportsOnce) {
  AbifBuilder b = AbifBuilder::Typical("ACGTTCGTACGTACGTACGT");
  for (auto& it : b.Items)
    if (it.Name == "PLOC") {
      std::vector<std::uint16_t> p(20);
      // Starts from the regular peaks 10, 20 up to 200, so that each change below has one clear
      // effect.
      for (int i = 0; i < 20; ++i) p[i] = static_cast<std::uint16_t>(10 * (i + 1));
      if (it.Number == 1) {
        p[4] = 0;     // base 5: zero
        p[19] = 185;  // last base before the one ahead of it
      } else {
        p[9] = p[10] = p[11] = 110;  // three bases on one sample
        // The sample count is 300, so this peak is first set to 300. The message on the order
        // further down therefore names sample 300 and not 5000.
        p[15] = 5000;                // clamped to the last sample
      }
      it.Data = AbifBuilder::BE16(p);
    }
  TAbiObj obj;
  ASSERT_TRUE(LoadBytes(obj, b.Build()));
  const auto lines = LinesOf(obj.Log);
  // The order shows how a load goes: the range check of side 1, its last peak, the spreading on
  // side 2, then one line for each side that ran backwards and the hint. Moving a repair changes
  // this sequence.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].text, "Warning in x.ab1 file! The base T on position 5 points to sample 0");
  EXPECT_EQ(lines[1].text, kLastPeak);
  EXPECT_EQ(lines[2].text, kSpread);
  // Both sides went backwards as read: each says where first, once the repairs are done.
  EXPECT_EQ(lines[3].text,
            "The peak index of base 5 (sample 0) lies before the one of base 4 (sample 40); the "
            "peak indexes "
            "were repaired.");
  // Side 2 speaks of called bases where side 1 speaks of bases. The three equal peaks at 110 are
  // not reported as backwards; the first real step back is from 300 to 170.
  EXPECT_EQ(
      lines[4].text,
      "The peak index of called base 17 (sample 170) lies before the one of called base 16 (sample "
      "300); the peak indexes were repaired.");
  EXPECT_EQ(lines[5].text, "We strongly recommend you to use the SCF format instead of ABI!");
  // Side 1: 0 -> 1, then the order repair lifts it between its neighbours; 190 before
  // 185 is a spike (180 + 12), and the last peak then goes 12 past it.
  EXPECT_EQ(PeaksOf(obj.Side1),
            (std::vector<std::uint16_t>{10,  20,  30,  42,  51,  60,  70,  80,  90,  100,
                                        110, 120, 130, 140, 150, 160, 170, 180, 192, 204}));
  // Side 2: 110,110,110 -> 110,111,112; 5000 -> 300, then the spike becomes 150 + 12.
  EXPECT_EQ(PeaksOf(obj.Side2),
            (std::vector<std::uint16_t>{10,  20,  30,  40,  50,  60,  70,  80,  90,  110,
                                        111, 112, 130, 140, 150, 162, 170, 180, 190, 200}));
}

// ---------------------------------------------------------------- diagnostic texts

TEST(ReadABI, DiagnosticTexts) {
  AbifBuilder b = AbifBuilder::Typical("ACGTACGTAC", 300);
  // A plain literal ends at its NUL when it is read as a C string, so the name is set again with
  // its length of 4. It stands for a tag name that cannot be printed as it is.
  b.Add("T\0ST", 3, 4, 2, 1, std::string("\x01\x02", 2)).Name = std::string("T\0ST", 4);
  TAbiObj obj;
  ASSERT_TRUE(LoadBytes(obj, b.Build()));
  EXPECT_EQ(obj.Properties(),
            "  Version:          101\r\n  No of bases1:     10\r\n  No of bases2:     10\r\n"
            "  No of QVs 1:      10\r\n  No of QVs 2:      10\r\n  No of pointers1:  10\r\n"
            "  No of pointers2:  10");
  const std::string addr = obj.ReturnAddresses();
  // The header line multiplies the number of entries by 28, the size of one directory entry in
  // ABIF.
  const std::string n = std::to_string(obj.H.MainEntry.NrOfElems);
  EXPECT_EQ(addr.substr(0, addr.find("\r\n")), "Header size: 28 Bytes x " + n + " = " +
                                                   std::to_string(28 * obj.H.MainEntry.NrOfElems) +
                                                   ". Header count: " + n + " records");
  EXPECT_NE(
      addr.find("\r\n. Header address: " + std::to_string(obj.H.MainEntry.DataOffset) + "\r\n"),
      std::string::npos);
  EXPECT_NE(addr.find("Bases array ofset1: " + std::to_string(obj.Side1.BaseArrayOfset) + "\r\n"),
            std::string::npos);
  EXPECT_NE(addr.find("Ptrs array offset2: " + std::to_string(obj.H.PtrsMXOffset2) + "\r\n"),
            std::string::npos);
  EXPECT_NE(addr.find("Trace order: G A T C\r\n\r\nTrace G = 300samples. Address: " +
                      std::to_string(obj.Trace1.Offset) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(addr.substr(addr.size() - 2), "\r\n");

  const std::string priv = obj.PrivateData();
  EXPECT_EQ(priv.substr(0, 8), "Tags: \r\n");
  // A line gives the element type, the element size, the count, the size in bytes and the offset
  // field. The entry added above, of type 4 with one value of 2 bytes, therefore reads 4, 2, 1, 2.
  EXPECT_NE(priv.find("FWO_:  2  1  4  4  " + std::to_string(obj.Entries[1].DataOffset) + "\r\n"),
            std::string::npos);
  EXPECT_NE(priv.find("T?ST:  4  2  1  2  "), std::string::npos);
  // A NUL in a tag name is printed as "?", so the text can be passed on as a C string without
  // being cut short.
  EXPECT_EQ(priv.find('\0'), std::string::npos);
}

// ---------------------------------------------------------------- damaged input

// ---------------------------------------------------------------- damaged directory entries

// The 28 bytes of the directory entry Name/Number in an ABIF file.
char* EntryOf(std::string& bytes, const std::string& name, std::uint32_t number) {
  // ABIF numbers have the high byte first. The entry describing the directory begins at offset 6,
  // after the signature and the version, so its count lies at 6 + 12 = 18 and its offset at 6 + 20
  // = 26.
  const std::uint32_t count = LoadBE32(bytes.data() + 18), dir = LoadBE32(bytes.data() + 26);
  for (std::uint32_t i = 0; i < count; ++i) {
    char* e = bytes.data() + dir + 28 * i;
    // Within an entry the name takes 4 bytes and the number the next 4. The callers write to the
    // returned address: the number at 4, the count at 12 and the offset at 20. It points into the
    // string itself, so it holds only while that string is not resized.
    if (std::string(e, 4) == name && LoadBE32(e + 4) == number) return e;
  }
  ADD_FAILURE() << "no entry " << name << number;
  // The failure is already recorded at this point. The spare 28 bytes give the caller something it
  // may write to, so a wrong name in a case fails the test without damaging memory.
  static char none[28];
  return none;
}

// A damaged directory entry never changes the read without a word: each case is refused
// with its line or loaded with a warning that names the array and what was done.
TEST(ReadABIDamaged, DirectoryEntriesAreRefusedOrWarnedAbout) {
  const std::string good = AbifBuilder::Typical("ACGTACGTACGTACGTACGT", 300).Build();
  const std::string damaged = "This ABI file contains errors! ";
  // The same change can have two results: 301 values in DATA9 disagree with its 600 bytes and also
  // raise the sample count, which leaves the other traces one short. Each line gets its own case.
  // Likewise DATA12 renumbered to 8 is no longer a trace, so the fourth channel comes out empty.
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    bool ok;
    std::string line;  // the error line of a refusal, or a warning of the load
  } cases[] = {
      {"DATA10 past the end",
       [](std::string& b) { StoreBE32(EntryOf(b, "DATA", 10) + 20, 0xFFFFFFFC); }, true,
       damaged +
           "The trace DATA10 runs past the end of the file: 300 of 300 values were filled with 0."},
      {"DATA9 one value more", [](std::string& b) { StoreBE32(EntryOf(b, "DATA", 9) + 12, 301); },
       true,
       damaged + "The directory entry DATA9 gives 301 values of 2 bytes, but 600 bytes of data."},
      {"DATA9 one value more, the others",
       [](std::string& b) { StoreBE32(EntryOf(b, "DATA", 9) + 12, 301); }, true,
       damaged + "The trace DATA10 holds 300 values, the sample 301: the missing values are 0."},
      {"DATA12 renumbered", [](std::string& b) { StoreBE32(EntryOf(b, "DATA", 12) + 4, 8); }, true,
       damaged + "The trace DATA12 holds 0 values, the sample 300: the missing values are 0."},
      {"DATA11 given twice", [](std::string& b) { StoreBE32(EntryOf(b, "DATA", 10) + 4, 11); },
       true, damaged + "The directory holds DATA11 more than once; the last one is used."},
      {"PCON1 past the end",
       [](std::string& b) { StoreBE32(EntryOf(b, "PCON", 1) + 20, 0xFFFFFFFC); }, true,
       damaged + "The quality values PCON1 run past the end of the file: 20 of 20 values were "
                 "filled with 0."},
      {"PCON1 renamed", [](std::string& b) { EntryOf(b, "PCON", 1)[3] = 'X'; }, true,
       damaged + "The quality values PCON1 are missing: every base gets QV 0."},
      {"PBAS1 shifted",
       [](std::string& b) {
         // Moving the letters by a single byte makes their last one share a byte with the peaks
         // that follow them.
         char* e = EntryOf(b, "PBAS", 1);
         StoreBE32(e + 20, LoadBE32(e + 20) + 1);
       },
       true, damaged + "The data of PBAS1 overlaps the data of PLOC1."},
      {"DATA9 into the header",
       [](std::string& b) {
         // The first trace lies right behind the header, so two bytes back is already inside it.
         char* e = EntryOf(b, "DATA", 9);
         StoreBE32(e + 20, LoadBE32(e + 20) - 2);
       },
       true, damaged + "The data of DATA9 overlaps the header."},
      {"DATA12 a byte off",
       [](std::string& b) {
         // An odd start pairs the low byte of one value with the high byte of the next. Where that
         // low byte is 0x80 or more, the 16-bit value is negative when read as signed, and the
         // reader uses that as its sign of a wrong offset.
         char* e = EntryOf(b, "DATA", 12);
         StoreBE32(e + 20, LoadBE32(e + 20) + 1);
       },
       true,
       damaged + "The trace DATA12 holds 142 negative values: its data may not lie where the "
                 "directory says."},
      {"PBAS2 one letter more", [](std::string& b) { StoreBE32(EntryOf(b, "PBAS", 2) + 12, 21); },
       true,
       damaged + "The directory entry PBAS2 gives 21 values of 1 byte, but 20 bytes of data."},
      {"PCON2 into the directory",
       [](std::string& b) { StoreBE32(EntryOf(b, "PCON", 2) + 20, LoadBE32(b.data() + 26) - 10); },
       true, damaged + "The data of PCON2 overlaps the directory."},
      {"FWO_ renamed", [](std::string& b) { EntryOf(b, "FWO_", 1)[0] = 'f'; }, true,
       damaged + "The trace order FWO_ is missing: the traces are not used."},
      {"FWO_ names a trace twice",
       [](std::string& b) { std::memcpy(EntryOf(b, "FWO_", 1) + 20, "GATT", 4); }, true,
       damaged + "The trace order FWO_ reads \"GATT\": only the traces named A, C, G and T, each "
                 "once, are used."},
      {"PLOC1 renumbered", [](std::string& b) { StoreBE32(EntryOf(b, "PLOC", 1) + 4, 2); }, false,
       "This ABI file contains errors! {Number of pointers= 0}"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, as the change is made in place.
    std::string bytes = good;
    c.change(bytes);
    TAbiObj obj;
    const bool ok = LoadBytes(obj, bytes);
    EXPECT_EQ(ok, c.ok) << c.what << "\n" << obj.Log.GetText();
    // The expected level depends on the outcome: a warning at 5 if the file loads, an error at 6
    // if it is refused. Other lines may stand beside it, since one change can have more than one
    // effect.
    EXPECT_EQ(CountLines(obj.Log, c.ok ? '5' : '6', c.line), 1) << c.what << "\n"
                                                                << obj.Log.GetText();
    if (c.ok) {
      EXPECT_EQ(LinesOf(obj.Log).back().text, kHint) << c.what;
    }
  }
  TAbiObj obj;
  // The unchanged file must load with an empty log; otherwise the warnings above could not be put
  // down to the changes.
  ASSERT_TRUE(LoadBytes(obj, good));
  EXPECT_EQ(obj.Log.Count(), 0) << obj.Log.GetText();
}

// A peak array that runs backwards all through, once repaired, puts most bases on one
// sample: nothing of the file's map is left, and the file is refused rather than kept.
TEST(ReadABIDamaged, PeaksRepairedOntoOneSampleRefuseTheFile) {
  AbifBuilder b = AbifBuilder::Typical(std::string(40, 'A') + "CGT", 600);
  // The 43 peaks fall from 590 to 590 - 13 * 42 = 44. All are different, not zero and within the
  // 600 samples, so their order is the only thing wrong with them.
  std::vector<std::uint16_t> reversed;
  for (std::uint16_t i = 0; i < 43; ++i)
    reversed.push_back(static_cast<std::uint16_t>(590 - 13 * i));
  for (auto& it : b.Items)
    if (it.Name == "PLOC" && it.Number == 1) it.Data = AbifBuilder::BE16(reversed);
  TAbiObj obj;
  EXPECT_FALSE(LoadBytes(obj, b.Build())) << obj.Log.GetText();
  const auto lines = LinesOf(obj.Log);
  // Only the fixed middle of the message is searched for, because the numbers around it depend on
  // how the repair went.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LogLine& l) {
    return l.level == '6' && l.text.find(" bases point at sample ") != std::string::npos;
  })) << obj.Log.GetText();
}

// A load that succeeds passes whatever it has logged. A refusal must name a known reason, and a
// refusal with an empty log fails.
bool EndsWithKnownLine(const TAbiObj& obj, bool result) {
  static const std::vector<std::string> refusals = {
      "File does not exist!",
      "The size of this ABI file is invalid!",
      kCorrupt,
      Flat("This is a SCF file with a wrong extension.\r\nPlease correct file's extension and try "
           "again."),
      "This is a Mac file. This program does not support Mac files yet.",
      "The number of samples is zero!",
      "This ABI file contains errors! {Number of pointers= 0}",
      "Sample file is empty!",
      kInvalid};
  const auto lines = LinesOf(obj.Log);
  if (result) return true;
  if (lines.empty()) return false;
  std::string last = lines.back().text;
  // The hint may follow the reason when there were warnings too, so the line before it is the one
  // to judge.
  if (last == kHint && lines.size() >= 2) last = lines[lines.size() - 2].text;
  // This refusal contains numbers and cannot be in the list; its fixed beginning is compared
  // instead.
  if (last.rfind("This ABI file contains errors! After the repair of the peak positions ", 0) == 0)
    return true;
  return std::find(refusals.begin(), refusals.end(), last) != refusals.end();
}

// Feeds the reader first with shortened copies of a good file and then with copies that have a few
// bytes changed. What a changed file should give is not known, so the check is that the load
// returns and, if it refuses, says why.
void Batter(const std::string& good, std::size_t cuts, int flips, unsigned seed) {
  std::mt19937 rng(seed);
  // The step is at least 1, so a file shorter than the number of cuts is tried at every length.
  // With 5000 bytes and 1000 cuts it is 6. The first cut is at 0, the empty file.
  for (std::size_t cut = 0; cut <= good.size(); cut += 1 + good.size() / cuts) {
    TAbiObj obj;
    const bool ok = LoadBytes(obj, good.substr(0, cut));
    ASSERT_TRUE(EndsWithKnownLine(obj, ok)) << "cut at " << cut;
  }
  for (int k = 0; k < flips; ++k) {
    std::string bad = good;
    // Between 1 and 4 changes a round, so that some rounds combine damage in several places.
    const int changes = 1 + rng() % 4;
    for (int c = 0; c < changes; ++c) {
      // Mostly the header and the directory, where a change matters.
      const std::size_t at =
          rng() % 2 ? rng() % std::min<std::size_t>(bad.size(), 64)
                    : (rng() % 2 ? bad.size() - 1 - rng() % std::min<std::size_t>(bad.size(), 4096)
                                 : rng() % bad.size());
      // Half of the changes flip one bit, the other half write a random byte. Half of the
      // positions are in the first 64 bytes, a quarter in the last 4096 and a quarter anywhere.
      bad[at] = static_cast<char>(rng() % 2 ? bad[at] ^ (1 << (rng() % 8)) : rng());
    }
    TAbiObj obj;
    const bool ok = LoadBytes(obj, bad);
    ASSERT_TRUE(EndsWithKnownLine(obj, ok)) << "flip round " << k;
  }
}

TEST(ReadABIDamaged, CutAndFlippedBuiltFiles) {
  Batter(AbifBuilder::Typical().Build(), 1000, 3000, 1);
  // With the peaks at the end of the file, cutting it takes away peaks early on, which leads into
  // the warnings for peaks past the end.
  AbifBuilder b = AbifBuilder::Typical("ACGTACGTACGTACGTACGTACGTACGTACGTACGT", 500);
  for (auto& it : b.Items)
    if (it.Name == "PLOC") it.AtEnd = true;
  Batter(b.Build(), 1000, 3000, 2);
}

// ---------------------------------------------------------------- real files against the oracle

TEST(ReadABIOracle, Md5OfKnownText) {
  // The trace comparisons below see only hashes, so the hash function itself is first checked
  // against well-known results.
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("0,0,12,7"), Md5Hex(std::string("0,0,12,7")));
  EXPECT_EQ(Md5Hex("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
}

// The oracle writes 16-bit values as the signed shorts of the ABIF type.
std::string TraceCsv(const TAbiTrace& t) {
  // Only the MD5 of this text is compared, so it must equal the oracle's byte for byte: no spaces
  // and no comma at the end. A stored 65535 is written as -1.
  std::string s;
  for (std::size_t i = 0; i < t.Points.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(static_cast<std::int16_t>(t.Points[i]));
  }
  return s;
}

std::vector<int> PeakList(const TSide& s) {
  std::vector<int> out;
  for (std::size_t i = 1; i <= s.NrOfPtrs; ++i) out.push_back(s.Ptr(i));
  return out;
}

// Goes by the number of qualities and not of bases, so a side with too few qualities shows up as a
// shorter list.
std::vector<int> QvList(const TSide& s) {
  std::vector<int> out;
  for (std::size_t i = 1; i <= s.QVData.NrOfQV; ++i) out.push_back(s.QVData.QV(i));
  return out;
}

std::vector<OracleListed> AbifFiles(const std::filesystem::path& dir) {
  std::vector<OracleListed> out;
  for (auto& f : OracleFileList(dir))
    if (f.kind == "abif") out.push_back(std::move(f));
  return out;
}

// The directory as the oracle's listing gives it: every entry, field by field.
void ExpectDirectoryEquals(const TAbiObj& obj, const std::filesystem::path& tsv) {
  // The first line sums up version, number of entries and offset, the second has the column names,
  // and each line after that is one entry.
  std::istringstream in(testing::ReadFileBytes(tsv));
  std::string line;
  std::getline(in, line);
  EXPECT_NE(line.find("version " + std::to_string(obj.H.Version) + ";"), std::string::npos) << line;
  EXPECT_NE(line.find("entries " + std::to_string(obj.H.MainEntry.NrOfElems) + " "),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("offset " + std::to_string(obj.H.MainEntry.DataOffset)), std::string::npos)
      << line;
  std::getline(in, line);  // column names
  std::size_t i = 0;
  while (std::getline(in, line)) {
    // Raised before use because entry 0 is not in the listing: the first listed line belongs to
    // index 1.
    ++i;
    ASSERT_LT(i, obj.Entries.size());
    const std::vector<std::string> col = SplitTabs(line);
    ASSERT_GE(col.size(), 8u) << line;
    const REntry& e = obj.Entries[i];
    EXPECT_EQ(e.Name, col[0]);
    EXPECT_EQ(std::to_string(e.Number), col[1]);
    EXPECT_EQ(std::to_string(e.ElemType), col[2]);
    EXPECT_EQ(std::to_string(e.ElemSize), col[4]);
    EXPECT_EQ(std::to_string(e.NrOfElems), col[5]);
    EXPECT_EQ(std::to_string(e.DataSize), col[6]);
    // ABIF keeps data of up to 4 bytes in the offset field itself. The number is then no position,
    // and the field is compared as 8 hex digits of raw content.
    if (e.DataSize <= 4) {
      char hex[9];
      std::snprintf(hex, sizeof hex, "%08x", static_cast<std::uint32_t>(e.DataOffset));
      EXPECT_EQ(hex, col[7]) << line;
    } else {
      EXPECT_EQ(std::to_string(e.DataOffset), col[7]) << line;
    }
  }
  // After the loop i is the last listed index. Equality here also rules out entries that the
  // reader has but the listing does not.
  EXPECT_EQ(i + 1, obj.Entries.size());
}

TEST(ReadABIOracle, RealFilesEqualTheIndependentReaders) {
  VEXIL_REQUIRE_TESTDATA(dir);
  const auto files = AbifFiles(dir);
  ASSERT_GE(files.size(), 16u);
  int read = 0, refused = 0, sidesEqual = 0, tracesEqual = 0, directories = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.path);
    const auto stem = dir / "oracle" / f.stem;
    const JValue bio = ReadJson(stem.string() + ".biopython.json");
    TAbiObj obj;
    const bool ok = obj.LoadFromFile((dir / f.path).string());
    // A file refused before its directory was read has no entries to compare, and not every file
    // has a listing.
    if (std::filesystem::exists(stem.string() + ".abifdir.tsv") && obj.Entries.size() > 1) {
      ExpectDirectoryEquals(obj, stem.string() + ".abifdir.tsv");
      ++directories;
    }
    const std::string name = std::filesystem::path(f.path).filename().string();
    if (name == "fake.ab1") {  // 26 bytes of text
      EXPECT_FALSE(ok);
      // The whole log is compared, so the refusal must be the only line.
      EXPECT_EQ(obj.Log.GetText(), "The size of this ABI file is invalid!");
      ++refused;
      continue;
    }
    if (name == "test.fsa") {  // fragment analysis: no analysed traces, no base calls
      EXPECT_FALSE(ok);
      EXPECT_EQ(obj.Log.GetText(), "The number of samples is zero!");
      EXPECT_EQ(bio["sequence"].str, "");
      ++refused;
      continue;
    }
    ASSERT_TRUE(ok) << obj.Log.GetText();
    ++read;
    EXPECT_EQ(obj.Log.Count(), 0) << obj.Log.GetText();  // no real file needs a repair

    // The expected values are kept by letter and not by channel, because the order of the four
    // traces differs with FWO_.
    std::map<char, std::string> md5ByLetter;
    std::map<char, int> countByLetter;
    if (bio.Find("error") == nullptr) {
      // Side 1: PBAS 1, PLOC 1, PCON 1; side 2: PBAS 2, PLOC 2, PCON 2.
      EXPECT_EQ(obj.Side1.BaseArray, bio["PBAS1"].str);
      EXPECT_EQ(PeakList(obj.Side1), IntList(bio["PLOC1"]));
      EXPECT_EQ(QvList(obj.Side1), IntList(bio["PCON1"]));
      EXPECT_EQ(obj.Side2.BaseArray, bio["PBAS2"].str);
      EXPECT_EQ(PeakList(obj.Side2), IntList(bio["peak_locations_PLOC2"]));
      EXPECT_EQ(QvList(obj.Side2), IntList(bio["PCON2"]));
      EXPECT_EQ(QvList(obj.Side2), IntList(bio["phred_quality"]));
      // HasFailure looks at the whole test, so after the first failure no later file adds to this
      // total. The printed numbers count only what was compared up to then.
      if (!::testing::Test::HasFailure()) sidesEqual += 2;
      const std::string fwo = bio["FWO_1"].str;
      ASSERT_EQ(fwo.size(), 4u);
      // Letter k of FWO_ belongs to channel DATA 9 + k: with GATC, DATA9 is G and DATA12 is C.
      for (int k = 0; k < 4; ++k) {
        const JValue& ch = bio["DATA_channels"]["DATA" + std::to_string(9 + k)];
        md5ByLetter[fwo[k]] = ch["md5_csv"].str;
        countByLetter[fwo[k]] = static_cast<int>(ch["n"].num);
      }
    } else {
      // The 1994 ABI 373A files, which Biopython refuses: io_lib reads them. It writes '-'
      // for 'N' and has no quality; the files hold no PCON, so every base gets QV 0.
      const JValue io = ReadJson(stem.string() + ".iolib.json");
      std::string ioBases = io["bases"].str;
      std::replace(ioBases.begin(), ioBases.end(), '-', 'N');
      EXPECT_EQ(obj.Side2.BaseArray, ioBases);
      EXPECT_EQ(PeakList(obj.Side2), IntList(io["peak_index"]));
      for (const TSide* s : {&obj.Side1, &obj.Side2}) {
        // The count follows the bases although the file has no qualities, and nothing is logged
        // about it.
        EXPECT_EQ(s->QVData.NrOfQV, s->NrOfBases);
        EXPECT_EQ(QvList(*s), std::vector<int>(s->NrOfBases, 0));
      }
      // Side 1 has no independent reader: its items are checked against the directory
      // listing above, and it equals side 2 in these files.
      EXPECT_EQ(obj.Side1.NrOfBases, obj.Side2.NrOfBases);
      if (!::testing::Test::HasFailure()) sidesEqual += 2;
      for (const char* letter : {"A", "C", "G", "T"}) {
        md5ByLetter[letter[0]] = io["traces"][letter]["md5_csv"].str;
        countByLetter[letter[0]] = static_cast<int>(io["traces"][letter]["n"].num);
      }
    }
    // The traces in the FWO_ order are the DATA channels 9 to 12.
    const bool before = ::testing::Test::HasFailure();
    for (const TAbiTrace* t : {&obj.Trace1, &obj.Trace2, &obj.Trace3, &obj.Trace4}) {
      // Checked with an assertion because the lookups below would quietly add an empty entry for
      // an unknown letter. A trace without a name, code 0, stops here.
      ASSERT_TRUE(md5ByLetter.count(t->Name)) << "trace letter " << int(t->Name);
      EXPECT_EQ(static_cast<int>(t->Points.size()), countByLetter[t->Name]) << t->Name;
      EXPECT_EQ(Md5Hex(TraceCsv(*t)), md5ByLetter[t->Name]) << t->Name;
    }
    if (!::testing::Test::HasFailure() && !before) tracesEqual += 4;
  }
  std::printf(
      "ABIF oracle: %zu files, %d read, %d refused as expected, %d directories equal, %d sides "
      "equal, "
      "%d traces equal\n",
      files.size(), read, refused, directories, sidesEqual, tracesEqual);
}

TEST(ReadABIDamaged, CutAndFlippedRealFiles) {
  VEXIL_REQUIRE_TESTDATA(dir);
  // Each file gets the next seed, so a failure can be repeated as long as the order of the files
  // stays the same.
  unsigned seed = 7;
  for (const auto& f : AbifFiles(dir)) {
    SCOPED_TRACE(f.path);
    Batter(testing::ReadFileBytes(dir / f.path), 40, 50, seed++);
  }
}

}  // namespace
}  // namespace vexil
