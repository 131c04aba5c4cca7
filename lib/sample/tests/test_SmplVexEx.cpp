/*
 * Checks that a TVexObjEx survives being written, read, saved and cleared, and pins its stored
 * record down byte by byte. A record is a 1070-byte header, a 978-byte state block, eight
 * length-prefixed strings, then the cell array and the trace array, which count from 1 and so
 * carry an extra element 0 once sized. FillSample supplies values to store, and Record and
 * ReadRecord turn objects into bytes and back, so many tests patch bytes at fixed offsets or
 * compare two whole records. The last tests cover file naming, resetting, the clock and the
 * quality graph.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>

#include "ByteOrder.h"
#include "SmplVexEx.h"
#include "VexilErrors.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

using vexil::testing::ReadFileBytes;
using vexil::testing::TempDir;
using vexil::testing::WriteFileBytes;

constexpr std::size_t kState = 1070;  // the state record follows the header

// Takes a non-const reference because writing can change the object: an empty CommentEx has become
// ">" after the call.
std::string Record(TVexObjEx& v) {
  TVexilStream s;
  v.WriteToStream(s);
  return s.Bytes();
}

// Hides the stream and passes on only the result code, so a test that needs the position after the
// read has to build its own stream.
std::int32_t ReadRecord(TVexObjEx& v, const std::string& bytes) {
  TVexilStream s(bytes);
  return v.ReadFromStream(s);
}

// Neither this nor PutI32At checks the range: the caller must keep all four bytes from the offset
// on inside the string.
std::int32_t I32At(const std::string& b, std::size_t at) {
  return static_cast<std::int32_t>(LoadLE32(b.data() + at));
}
void PutI32At(std::string& b, std::size_t at, std::int32_t v) {
  StoreLE32(b.data() + at, static_cast<std::uint32_t>(v));
}

// Builds a string as the record stores it: a 32-bit little-endian byte count, then the bytes
// without a terminator. LenStr(">") is therefore 5 bytes long.
std::string LenStr(const std::string& s) {
  std::string out;
  AppendLE32(out, static_cast<std::uint32_t>(s.size()));
  return out + s;
}

// Opens up state that the tests must set directly. SetBookmark changes a copy of the cell and
// stores it back through setCell, so the other fields of that cell keep their values.
class TTestVexEx : public TVexObjEx {
 public:
  void SetQVExist(bool v) { FQVExist = v; }
  void SetBookmark(std::int32_t i, bool v) {
    RCell c = Cell(i);
    c.Bookmark = v;
    setCell(i, c);
  }
};

// A sample with something different from the defaults in every stored field.
void FillSample(TTestVexEx& v) {
  // The literal is split after the escape because a hex escape takes in every hex digit that
  // follows, and the letters "ad" would become part of it.
  v.ParentFileName =
      "/data/r\xC3\xA9"
      "ad 7.scf";  // "é" travels as one Windows-1252 byte
  v.SetComment("> read seven");
  v.CommentEx = "> second";
  v.MetaData = "meta=1";
  v.Log.AddInfo("imported");
  v.Log.AddError("a repair");
  // The arrays must have their size before the loops fill them. Five bases and 60 samples give 6
  // cells and 61 trace elements in the record, numbers the later tests use to find where the
  // arrays start.
  v.SetNrOfBases(5);
  v.SetNrOfSamples(60);
  const std::string letters = "ACgTN";
  for (std::int32_t i = 1; i <= 5; ++i) {
    v.setBase(i, letters[static_cast<std::size_t>(i - 1)]);
    v.setBaseQV(i, 10 * i + 3);
    v.LinkBase2Smpl(i, 10 * i);
    v.setEditPtr(i, i * 100);
  }
  // The links were made above, so each sample is rebuilt with its present Ptr2Base; a plain 0
  // there would cut base 5 off from sample 50. The T channel runs down from 65534 to 65475, which
  // a signed 16-bit reading would turn negative.
  for (std::int32_t s = 1; s <= 60; ++s)
    v.setSample(s, RSample{std::uint16_t(s), std::uint16_t(2 * s), std::uint16_t(3 * s),
                           std::uint16_t(65535 - s), v.getSample(s).Ptr2Base});
  v.setMismatch(2, msUnsolved);
  v.setMismatch(3, msSolved);
  v.SetBookmark(4, true);
  v.setVector(5, true);
  v.setOrigBase(3, 'G');
  v.SetGoodQVStart(2);
  v.SetLastGoodBase(4);
  v.SetQVExist(true);
  v.OrigLength = 6;
  v.SetParentObject(bfSCF);
  v.SetReversed(true);
  v.IsReference = true;
  v.IsPart = true;
  v.EngTrim1 = REngTrim{60, 20, 30};
  v.EngTrim2 = REngTrim{1, 2, 3};
  v.ContigClass = 'M';
  v.Assembled = true;
  v.VeciniDepleated = true;
  v.SetAsmOffset(-12);
  v.IsContig = true;
  v.DateAdd = 45000.25;
  v.DateModify = 45001.75;
  v.Disabled = true;
  v.Checked = true;
  v.Vectors.Show = false;
  v.Vectors.Color = 0x010203;
  v.Vectors.Keep = false;
  v.ShowLowQvBases = false;
  v.SetRainbowBkg(true);
  v.ShowMismatches = false;
  v.SetRainbowTextClr(0x111111);
  v.BaseColorC = 0x222222;
  v.BaseColorG = 0x333333;
  v.BaseColorA = 0x444444;
  v.BaseColorT = 0x555555;
  v.BaseColorN = 0x666666;
  v.BaseColorGap = 0x777777;
  v.ColorEErrorB = 0x888888;
  v.ColorESolvedB = 0x999999;
  v.ColorSelectedB = 0xAAAAAA;
  v.ColorBookmarkB = 0xBBBBBB;
  v.SetColorBookmarkT(0xCCCCCC);
  v.ColorBkg = 0xDDDDDD;
  v.FontColor = 0xEEEEEE;
  // Comes last, when bases, marks and palette are all set. RecordRoundTrip compares the resulting
  // ColorB of cell 1 between the source and the copy.
  v.ComputeColor();
}

TEST(SmplVexEx, FreshSampleRecordBytes) {
  TVexObjEx v;
  v.DateAdd = 45000.5;
  v.DateModify = 45000.75;
  const std::string rec = Record(v);
  // 1070 header bytes, 978 state bytes and 56 string bytes; a new sample has no array elements at
  // all, not even element 0.
  ASSERT_EQ(rec.size(), 2104u);
  EXPECT_EQ(v.Comment(), ">");
  EXPECT_EQ(v.CommentEx, ">");

  // Two texts of one length byte (16) and 16 characters padded with blanks fill bytes 0 to 33.
  // Three 32-bit sizes follow: state bytes at 34, trace bytes at 38, cell bytes at 42. The length
  // byte is a separate literal because the D or 3 after it would be read as another hex digit.
  std::string header(1070, '\0');
  header.replace(0, 17,
                 "\x10"
                 "DNA Sorlo VexEx ");
  header.replace(17, 17,
                 "\x10"
                 "3.00.21         ");
  PutI32At(header, 34, 978);  // both byte counts stay 0
  EXPECT_EQ(rec.substr(0, 1070), header);

  std::string state(978, '\0');
  state[0] = 7;  // bfNone
  PutI32At(state, 45, 75);
  PutI32At(state, 49, 18);
  PutI32At(state, 53, 25);
  PutI32At(state, 57, 75);
  PutI32At(state, 61, 18);
  PutI32At(state, 65, 25);
  PutI32At(state, 74, -1);
  PutI32At(state, 78, -1);
  state[82] = '?';
  std::string d;
  AppendLEDouble(d, 45000.5);
  AppendLEDouble(d, 45000.75);
  // Two 8-byte doubles replace exactly 16 bytes, so the block stays 978 bytes long and the offsets
  // below still hold.
  state.replace(90, 16, d);
  state[114] = 1;
  PutI32At(state, 115, 0xFEF800);
  state[119] = 1;
  state[120] = 1;
  state[122] = 1;
  PutI32At(state, 123, 0x0078FF);
  PutI32At(state, 151, 0xAAAAF2);
  PutI32At(state, 155, 0x3EE5E5);
  PutI32At(state, 159, 0x008000);
  PutI32At(state, 167, 0xFFFFFF);
  PutI32At(state, 171, 0xE3E3E3);
  EXPECT_EQ(rec.substr(kState, 978), state);

  // Order matters here: parent file name, comment, second comment, the reserved string, MetaData,
  // one more string and the two tags. Eight 4-byte counts make 32 bytes and the characters 16 + 1
  // + 1 + 3 + 3 = 24, together 56.
  const std::string strings = LenStr("*Virtual Object*") + LenStr(">") + LenStr(">") + LenStr("") +
                              LenStr("") + LenStr("") + LenStr("Tag") + LenStr("Tag");
  ASSERT_EQ(strings.size(), 56u);
  EXPECT_EQ(rec.substr(2048), strings);
}

TEST(SmplVexEx, ArraySizesAndLayout) {
  TVexObjEx v;
  v.SetNrOfBases(3);
  v.SetNrOfSamples(40);
  v.setBase(2, 'G');
  v.LinkBase2Smpl(2, 17);
  const std::string rec = Record(v);
  // Element 0 is counted in both sizes: 41 samples of 12 bytes are 492, and 4 cells of 28 bytes
  // are 112.
  EXPECT_EQ(I32At(rec, 38), 492);
  EXPECT_EQ(I32At(rec, 42), 112);
  EXPECT_EQ(LoadLE32(rec.data() + kState + 41), 3u);
  EXPECT_EQ(LoadLE32(rec.data() + kState + 69), 40u);
  ASSERT_EQ(rec.size(), 2104u + 112 + 492);
  const std::size_t cells = rec.size() - 492 - 112;
  std::string cell2;
  AppendCell(cell2, v.Cell(2));
  EXPECT_EQ(rec.substr(cells + 2 * 28, 28), cell2);
  std::string sample17;
  AppendSample(sample17, v.getSample(17));
  EXPECT_EQ(rec.substr(cells + 112 + 17 * 12, 12), sample17);
  // Ptr2Base lies behind the four 16-bit channels, at byte 8 of the 12-byte sample, and points
  // back to base 2.
  EXPECT_EQ(I32At(rec, cells + 112 + 17 * 12 + 8), 2);
}

TEST(SmplVexEx, RecordRoundTrip) {
  TTestVexEx src;
  FillSample(src);
  const std::string rec = Record(src);

  TTestVexEx dst;
  TVexObjEx neighbour;
  dst.vAddVecin(&neighbour);
  dst.FileName = "kept.vex";
  int dummy = 0;
  // The pointer only has to be non-null, so that the check for nullptr below shows that reading
  // resets it.
  dst.Vectors.Detector = reinterpret_cast<TVectorDetector*>(&dummy);
  ASSERT_EQ(ReadRecord(dst, rec), 0);

  // Comparing the rewritten record covers all stored bytes at once; the getters below show that
  // the values also reach the right members.
  EXPECT_EQ(Record(dst), rec) << "every stored field came back";
  EXPECT_EQ(dst.Bases(), "ACgTN");
  EXPECT_EQ(dst.GoodBases(), "CgT");
  EXPECT_EQ(dst.GoodQVStart(), 2);
  EXPECT_EQ(dst.LastGoodBase(), 4);
  EXPECT_EQ(dst.getBaseQV(3), 33);
  EXPECT_EQ(dst.getMismatch(2), msUnsolved);
  EXPECT_EQ(dst.getMismatch(3), msSolved);
  EXPECT_TRUE(dst.getBookmark(4));
  EXPECT_TRUE(dst.getVector(5));
  EXPECT_EQ(dst.getOrigBase(3), 'G');
  EXPECT_EQ(dst.Base2Smpl(5), 50);
  EXPECT_EQ(dst.getSample(50).Ptr2Base, 5);
  EXPECT_EQ(dst.getSample(60).SampleT, 65475);
  EXPECT_EQ(dst.NrOfSamples(), 60);
  EXPECT_EQ(dst.ParentFileName, src.ParentFileName);
  EXPECT_EQ(dst.Comment(), "> read seven");
  EXPECT_EQ(dst.CommentEx, "> second");
  EXPECT_EQ(dst.MetaData, "meta=1");
  EXPECT_EQ(dst.Log.GetData(), src.Log.GetData());
  EXPECT_EQ(dst.DateAdd, 45000.25);
  EXPECT_EQ(dst.DateModify, 45001.75);
  EXPECT_TRUE(dst.QVExist());
  EXPECT_EQ(dst.ParentObject(), bfSCF);
  EXPECT_EQ(dst.EngTrim1.GoodQVTresh, 30);
  EXPECT_EQ(dst.AsmOffset(), -12);
  EXPECT_EQ(dst.ContigClass, 'M');
  EXPECT_EQ(dst.ColorBookmarkT(), 0xCCCCCCu);
  EXPECT_EQ(dst.Cell(1).ColorB, src.Cell(1).ColorB);
  // Not part of the record:
  EXPECT_EQ(dst.Vectors.Detector, nullptr);
  EXPECT_EQ(dst.FileName, "kept.vex");
  ASSERT_EQ(dst.VeciniList.size(), 1u);
  EXPECT_EQ(dst.VeciniList[0], &neighbour);

  // The 8-bit strings hold Windows-1252.
  const std::string name =
      "/data/r\xE9"
      "ad 7.scf";
  // The count has to be that of the converted bytes: 16 here, while the UTF-8 name in memory has
  // 17. A length taken before the conversion would not be found.
  EXPECT_NE(rec.find(LenStr(name)), std::string::npos);
}

// Whatever a stored cell holds that a sample never sets itself (padding, a mismatch byte
// outside the enumeration, element 0) is written back as it was read.
TEST(SmplVexEx, StoredCellBytesTravelUnchanged) {
  TTestVexEx src;
  FillSample(src);
  std::string rec = Record(src);
  // The arrays end the record, so their start is found by counting back from its end, whatever the
  // length of the strings.
  const std::size_t cells = rec.size() - 61 * kSampleRecordSize - 6 * kCellRecordSize;
  for (std::size_t k = 0; k <= 5; ++k) {
    char* c = rec.data() + cells + k * kCellRecordSize;
    for (std::size_t b = 0; b < kCellRecordSize; ++b) {
      // The trimmed flag follows the stored region, booleans read back as 0 or 1, a QV above
      // 100 and a peak outside the trace are clamped: those stay as the sample wrote them.
      if (b == 1 || b == 3 || b == 12 || b == 13 || b >= 24) continue;
      // Gives neighbouring bytes different values, so a swapped or dropped byte shows. Byte 2 of
      // cell 1 becomes 34 + 14 + 1 = 49, which getMismatch(1) must return below. Large sums wrap:
      // cell 5, byte 23 gives 264, stored as 8.
      c[b] = static_cast<char>(0x11 * (k + 1) + 7 * b + 1);
    }
    // Cells 0 to 3 run through the four combinations of the two booleans, so one read in place of
    // the other would show.
    c[12] = static_cast<char>(k % 2);
    c[13] = static_cast<char>(k / 2 % 2);
  }
  TVexObjEx dst;
  ASSERT_EQ(ReadRecord(dst, rec), 0);
  EXPECT_EQ(Record(dst), rec);
  EXPECT_EQ(static_cast<int>(dst.getMismatch(1)), 0x11 * 2 + 14 + 1);
  // Element 0 was filled as well, from 18 at byte 0 to 179 at byte 23. Those bytes must come back
  // in the record although Cell(0) reports no letter.
  EXPECT_EQ(dst.Cell(0).Base, '\0') << "element 0 is no base";
}

TEST(SmplVexEx, ReservedBytesStayZero) {
  TTestVexEx v;
  FillSample(v);
  const std::string rec = Record(v);
  for (std::size_t i = 46; i < 1070; ++i) ASSERT_EQ(rec[i], '\0') << i;
  // Each pair is a half-open range within the state block: {106, 107} is the single byte 106. The
  // filled sample puts values around these gaps, so a field written too wide would spill into
  // them.
  const std::pair<std::size_t, std::size_t> reserved[] = {
      {1, 34}, {106, 107}, {108, 109}, {110, 114}, {179, 978}};
  for (auto [from, to] : reserved)
    for (std::size_t i = from; i < to; ++i) ASSERT_EQ(rec[kState + i], '\0') << i;
  // The reserved string is empty; both tags are "Tag".
  EXPECT_NE(rec.find(LenStr("> second") + LenStr("") + LenStr("meta=1")), std::string::npos);
  EXPECT_NE(rec.find(LenStr("Tag") + LenStr("Tag")), std::string::npos);
}

TEST(SmplVexEx, StoredCommentGetsItsPrefix) {
  TVexObjEx v;
  v.ParentFileName = "P";
  std::string rec = Record(v);
  // The comment string follows the file name: 2048 + 4 + 1.
  const std::size_t at = 2048 + 5;
  ASSERT_EQ(rec.substr(at, 5), LenStr(">"));
  // The new text takes 14 bytes instead of 5. No size in the header covers the strings, so nothing
  // else needs patching.
  rec.replace(at, 5, LenStr("plain text"));
  TVexObjEx w;
  ASSERT_EQ(ReadRecord(w, rec), 0);
  EXPECT_EQ(w.Comment(), "> plain text");

  TVexObjEx e;
  e.SetComment("> c");
  // Called only for its effect on CommentEx; the returned bytes are not needed.
  Record(e);
  EXPECT_EQ(e.CommentEx, ">") << "an empty second comment is written as >";
}

// Every refusal leaves the object as it was.
TEST(SmplVexEx, RefusedRecords) {
  TTestVexEx src;
  FillSample(src);
  const std::string good = Record(src);
  const std::size_t strings = 2048;
  const std::size_t arrays = good.size() - 61 * 12 - 6 * 28;

  struct Case {
    const char* what;
    std::function<std::string()> make;
    std::int32_t result;
  };
  // The codes follow the stages of the read: 1 for fewer bytes than a header, 2 for the signature,
  // 3 for the version, 4 for sizes that contradict each other or the data. The lambdas hold
  // references to the locals above, so they may only run inside this test.
  const Case cases[] = {
      {"1069 bytes", [&] { return good.substr(0, 1069); }, 1},
      {"empty", [&] { return std::string(); }, 1},
      {"signature case",
       [&] {
         std::string b = good;
         b[5] = 'n';
         return b;
       },
       2},
      {"signature length byte",
       [&] {
         std::string b = good;
         b[0] = 15;
         return b;
       },
       2},
      {"version 3.00.20",
       [&] {
         std::string b = good;
         b.replace(17, 17,
                   "\x10"
                   "3.00.20         ");
         return b;
       },
       3},
      {"header only", [&] { return good.substr(0, 1070); }, 4},
      {"state size 979",
       [&] {
         std::string b = good;
         PutI32At(b, 34, 979);
         return b;
       },
       4},
      {"state size 977",
       [&] {
         std::string b = good;
         PutI32At(b, 34, 977);
         return b;
       },
       4},
      {"cut state record", [&] { return good.substr(0, 1500); }, 4},
      {"cell count 28*(n+2)",
       [&] {
         std::string b = good;
         // With 5 bases the one accepted size is 28 * 6 = 168; this is one cell too many.
         PutI32At(b, 42, 28 * 7);
         return b;
       },
       4},
      {"cell count 0 with bases",
       [&] {
         std::string b = good;
         PutI32At(b, 42, 0);
         return b;
       },
       4},
      {"negative cell count",
       [&] {
         std::string b = good;
         PutI32At(b, 42, -28);
         return b;
       },
       4},
      {"trace count 12*(s+2)",
       [&] {
         std::string b = good;
         PutI32At(b, 38, 12 * 62);
         return b;
       },
       4},
      {"trace count 0 with samples",
       [&] {
         std::string b = good;
         PutI32At(b, 38, 0);
         return b;
       },
       4},
      {"huge BasesNr",
       [&] {
         std::string b = good;
         // All bits set reads as 4294967295 when unsigned, and adding one for element 0 would wrap
         // to 0 in 32 bits.
         PutI32At(b, kState + 41, -1);
         return b;
       },
       4},
      {"huge NrOfSamples, count to match",
       [&] {
         std::string b = good;
         PutI32At(b, kState + 69, 0x7FFFFFF0);
         PutI32At(b, 38, 0);
         return b;
       },
       4},
      {"cut trace array", [&] { return good.substr(0, good.size() - 1); }, 4},
      {"cut cell array", [&] { return good.substr(0, arrays + 10); }, 4},
      {"negative string length",
       [&] {
         std::string b = good;
         // A negative length returns 4, whereas a positive one that runs past the data throws
         // EReadError, as the next test shows.
         PutI32At(b, strings, -5);
         return b;
       },
       4},
  };
  for (const Case& c : cases) {
    TTestVexEx v;
    FillSample(v);
    // The object is filled just like the source of the records, so a partly applied record could
    // go unseen; this name makes the two differ.
    v.ParentFileName = "mine";
    const std::string before = Record(v);
    EXPECT_EQ(ReadRecord(v, c.make()), c.result) << c.what;
    EXPECT_EQ(Record(v), before) << c.what;
  }
}

TEST(SmplVexEx, StringPastTheEndThrowsAndChangesNothing) {
  TVexObjEx src;
  const std::string good = Record(src);
  std::string bad = good;
  PutI32At(bad, 2048, 1 << 30);  // a file name longer than the data
  TVexObjEx v;
  v.ParentFileName = "mine";
  const std::string before = Record(v);
  TVexilStream s(bad);
  EXPECT_THROW(v.ReadFromStream(s), EReadError);
  EXPECT_EQ(Record(v), before);
  // The cut leaves the 4-byte count and 6 of the 16 characters of the default file name.
  EXPECT_THROW(ReadRecord(v, good.substr(0, 2048 + 10)), EReadError);
}

TEST(SmplVexEx, StoredPointersAreClampedToTheArrays) {
  TVexObjEx src;
  src.SetNrOfBases(2);
  src.SetNrOfSamples(10);
  src.LinkBase2Smpl(1, 3);
  src.LinkBase2Smpl(2, 8);
  std::string rec = Record(src);
  // Two bases and ten samples make 3 cells and 11 trace elements. Cell 1 starts 28 bytes in, cell
  // 2 at 56 and the trace at 84.
  const std::size_t cells = rec.size() - 11 * 12 - 3 * 28;
  PutI32At(rec, cells + 28 + 24, 999999);      // Ptr2Smpl of base 1
  PutI32At(rec, cells + 56 + 24, -4);          // Ptr2Smpl of base 2
  PutI32At(rec, cells + 84 + 5 * 12 + 8, 77);  // Ptr2Base of sample 5
  rec[cells + 28 + 1] = char(250);             // QV of base 1
  TVexObjEx v;
  ASSERT_EQ(ReadRecord(v, rec), 0);
  // Values past the end go to the last element and negative ones to 0: 999999 becomes 10 and -4
  // becomes 0. The QV byte 250 ends at 100, so it is read as unsigned.
  EXPECT_EQ(v.Base2Smpl(1), 10);
  EXPECT_EQ(v.Base2Smpl(2), 0);
  EXPECT_EQ(v.getSample(5).Ptr2Base, 2);
  EXPECT_EQ(v.getBaseQV(1), 100);
  // Clamping does not rebuild links: sample 3 still names base 1, although that base now points to
  // sample 10.
  EXPECT_EQ(v.getSample(3).Ptr2Base, 1);
}

TEST(SmplVexEx, StreamPositions) {
  TVexObjEx v;
  v.SetNrOfBases(1);
  v.setBase(1, 'A');
  TVexilStream s;
  s.Write("xyz", 3);
  v.WriteToStream(s);  // at the position
  EXPECT_EQ(s.Bytes().substr(0, 3), "xyz");
  EXPECT_EQ(s.Bytes().substr(3, 17), std::string("\x10"
                                                 "DNA Sorlo VexEx "));

  TVexilStream r(Record(v) + "tail");
  r.SetPosition(100);  // read from the start whatever the position
  TVexObjEx w;
  ASSERT_EQ(w.ReadFromStream(r), 0);
  EXPECT_EQ(w.Bases(), "A");
  EXPECT_EQ(r.Remaining(), 4u) << "the position ends behind the record";
}

TEST(SmplVexEx, EmptyCellArrayKeepsItsShape) {
  // A sample whose last base was removed keeps element 0: the record says 28 cell bytes.
  TVexObjEx v;
  v.SetNrOfBases(2);
  // Shrinking to no bases is not the same as never having had any: a new sample writes 0 cell
  // bytes, this one 28, and the reader accepts both.
  v.SetNrOfBases(0);
  const std::string rec = Record(v);
  EXPECT_EQ(I32At(rec, 42), 28);
  TVexObjEx w;
  ASSERT_EQ(ReadRecord(w, rec), 0);
  EXPECT_EQ(Record(w), rec);
  EXPECT_EQ(w.NrOfBases(), 0);
}

TEST(SmplVexEx, FilesLoadAndSave) {
  TempDir dir;
  TTestVexEx src;
  FillSample(src);
  const std::string file = dir / "one.vex";
  ASSERT_TRUE(src.SaveToFile(file));
  EXPECT_EQ(ReadFileBytes(file), Record(src));

  TVexObjEx v;
  EXPECT_EQ(v.LoadFromFile(file), 0);
  EXPECT_EQ(v.FileName, file);
  EXPECT_EQ(v.Bases(), "ACgTN");

  TVexObjEx missing;
  EXPECT_EQ(missing.LoadFromFile(dir / "none.vex"), -1);
  // The name is set even though nothing could be loaded.
  EXPECT_EQ(missing.FileName, dir / "none.vex");
  EXPECT_EQ(
      missing.Log.GetErrors(),
      "Invalid file. Please send the file to us and we will try to recover the information in it.");

  // A damaged record has one outcome wherever it is cut: -1 and the error line.
  const std::string record = Record(src);
  const std::string cut = dir / "cut.vex";
  // ReadFromStream itself throws for a cut inside the strings and returns 4 for the other two;
  // LoadFromFile turns both into -1.
  const std::pair<const char*, std::size_t> cuts[] = {{"inside the strings", 2060},
                                                      {"inside the state record", 1500},
                                                      {"inside the arrays", record.size() - 1}};
  for (const auto& [where, size] : cuts) {
    WriteFileBytes(cut, record.substr(0, size));
    TVexObjEx c;
    EXPECT_EQ(c.LoadFromFile(cut), -1) << where;
    EXPECT_EQ(c.Log.GetErrors(),
              "Invalid file. Please send the file to us and we will try to recover the information "
              "in it.")
        << where;
  }
  // Records of another kind are refused with their own result, as ReadFromStream gives it.
  WriteFileBytes(cut, record.substr(0, 1069));
  TVexObjEx shortOne;
  EXPECT_EQ(shortOne.LoadFromFile(cut), 1);
  EXPECT_FALSE(src.SaveToFile((dir / "no/such/folder/x.vex")));
}

TEST(SmplVexEx, SaveNeverReplacesTheSampleFile) {
  TempDir dir;
  const std::string trace = dir / "read.scf";
  WriteFileBytes(trace, ".scf trace data");
  TVexObjEx v;
  v.ParentFileName = trace;
  const std::string written = v.Save();
  EXPECT_EQ(written, dir / "read (2).scf");
  EXPECT_EQ(ReadFileBytes(trace), ".scf trace data");
  EXPECT_EQ(ReadFileBytes(written), Record(v));
  // The name is again derived from read.scf, not from the file written last, so the number goes up
  // instead of a second suffix being added.
  EXPECT_EQ(v.Save(), dir / "read (3).scf");

  std::filesystem::create_directory(dir.path() / "out");
  // Only the target folder decides: read.scf is free there, so the name needs no number until the
  // second save.
  EXPECT_EQ(v.SaveToFolder(dir / "out"), dir / "out/read.scf");
  EXPECT_EQ(v.SaveToFolder(dir / "out"), dir / "out/read (2).scf");
  v.ParentFileName = dir / "fresh.vex";
  EXPECT_EQ(v.Save(), dir / "fresh.vex");
}

TEST(SmplVexEx, ClearAndReassemblyReset) {
  TTestVexEx v;
  FillSample(v);
  v.FileName = "f";
  // Puts a gap in place of the g, so the reset below must drop it and leave "ACTN".
  v.setBase(3, '-');
  TVexObjEx other;
  v.vAddVecin(&other);
  v.ClearSampleForReasembly();
  EXPECT_EQ(v.AsmOffset(), 0);
  EXPECT_FALSE(v.VeciniDepleated);
  EXPECT_TRUE(v.VeciniList.empty());
  EXPECT_EQ(v.ContigClass, '?');
  EXPECT_FALSE(v.Assembled);
  EXPECT_EQ(v.Bases(), "ACTN");
  EXPECT_TRUE(v.IsContig) << "the role stays";

  v.Clear();
  EXPECT_EQ(v.FileName, "");
  EXPECT_EQ(v.CommentEx, "");
  EXPECT_FALSE(v.Checked || v.Disabled);
  EXPECT_EQ(v.NrOfBases(), 0);
  EXPECT_NEAR(v.DateAdd, NowAsDateTime(), 1.0 / 86400 * 5);
  // Exact equality needs one clock reading for both fields; two readings could differ.
  EXPECT_EQ(v.DateAdd, v.DateModify);
  EXPECT_EQ(v.QVGraph.Width(), 1);
}

TEST(SmplVexEx, NowIsLocalDaysSince1899) {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // 25569 is the number of days from 30 December 1899 to 1 January 1970. tm_gmtoff, in seconds
  // east of UTC, moves the time to local before the division into days.
  const double expected = (double(t) + double(local.tm_gmtoff)) / 86400.0 + 25569.0;
  EXPECT_NEAR(NowAsDateTime(), expected, 3.0 / 86400);
}

TEST(SmplVexEx, QVGraph) {
  TTestVexEx v;
  v.BuildQVGraph(40, 20);
  EXPECT_EQ(v.QVGraph.Width(), 40);
  EXPECT_EQ(v.QVGraph.Height(), 20);
  EXPECT_EQ(v.QVGraph.Pixel(39, 0), 0xFFD0D0u) << "no bases: background only";

  v.SetNrOfBases(20);
  for (std::int32_t i = 1; i <= 20; ++i) {
    v.setBase(i, 'A');
    v.setBaseQV(i, 50);
  }
  v.SetQVExist(true);
  v.SetGoodQVStart(5);
  v.SetLastGoodBase(15);
  // Base 5 ends at x 10 and base 15 at x 30, which gives the limits of the shaded parts. Heights
  // are measured from the top: QV 50 of 100 in 20 rows lies at row 10.
  v.BuildQVGraph(40, 20);  // two pixels per base
  EXPECT_EQ(v.QVGraph.Pixel(5, 0), 0xD0FFCFu) << "trimmed start up to x 10";
  EXPECT_EQ(v.QVGraph.Pixel(20, 0), 0xFFD0D0u);
  EXPECT_EQ(v.QVGraph.Pixel(35, 0), 0xD0FFCFu) << "trimmed end from x 30";
  EXPECT_EQ(v.QVGraph.Pixel(20, 10), 0x800000u) << "QV 50 at half height";

  v.BuildQVGraph(0, -3);
  EXPECT_EQ(v.QVGraph.Width(), 0);
  // -1 stands for no good base at all; the loop then marks each base as trimmed to match, and the
  // graph must still be built with no kept region to draw.
  v.SetGoodQVStart(-1);
  for (std::int32_t i = 1; i <= 20; ++i) v.setBaseGr(i, true);
  v.BuildQVGraph(10, 10);  // no untrimmed base: shaded, no crash
  EXPECT_EQ(v.QVGraph.Pixel(5, 0), 0xD0FFCFu);
}

}  // namespace
}  // namespace vexil
