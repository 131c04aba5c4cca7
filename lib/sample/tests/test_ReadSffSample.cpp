// SFF read records: the exact bytes written and read back, every header check, records cut at
// every length or with forged sizes, skipped records that must not lend their data to the
// next, the good region and its averages, and the take-over into a sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "ReadSecv.h"
#include "ReadSffSample.h"
#include "SmplVexImport.h"
#include "StreamBuff.h"
#include "VexilAnsi.h"
#include "VexilBitmap.h"
#include "VexilLog.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// One record laid out by hand, independently of the writer; padding assumes the record
// starts at a multiple of 8.
struct RecLayout {
  // The -1 defaults mean that a field follows the real contents. A test that sets one forges only
  // the stated number, while the name and the arrays are still written whole.
  std::string name = "READ00001";
  std::int32_t hdrLength = -1;   // -1: 16 + name, padded to 8
  std::int32_t nameLength = -1;  // -1: length of name
  std::int64_t noOfBases = -1;   // -1: length of bases
  std::uint16_t qualLeft = 0, qualRight = 0, adaptLeft = 0, adaptRight = 0;
  std::vector<std::uint16_t> flows;
  std::string index, bases, qvs;

  // Rounds 16 plus the name up to the next multiple of 8: 9 characters give 25 and so 32, 8
  // characters give exactly 24. A stated hdrLength is returned unrounded, so that values such as
  // 23 or 255 reach the file.
  std::uint16_t Hdr() const {
    if (hdrLength >= 0) return static_cast<std::uint16_t>(hdrLength);
    const std::size_t h = 16 + name.size();
    return static_cast<std::uint16_t>((h + 7) / 8 * 8);
  }
  // Builds the record in file order, with the numbers high byte first. startPos is where the
  // record will stand in the file: the closing zeros bring the end of the record in the file to a
  // multiple of 8, not just its own length.
  std::string Bytes(std::size_t startPos = 0) const {
    std::string s;
    AppendBE16(s, Hdr());
    AppendBE16(s, static_cast<std::uint16_t>(
                      nameLength >= 0 ? nameLength : static_cast<std::int32_t>(name.size())));
    AppendBE32(s, static_cast<std::uint32_t>(
                      noOfBases >= 0 ? noOfBases : static_cast<std::int64_t>(bases.size())));
    AppendBE16(s, qualLeft);
    AppendBE16(s, qualRight);
    AppendBE16(s, adaptLeft);
    AppendBE16(s, adaptRight);
    s += name;
    // A forged header may be shorter than 16 plus the name. Without this test the unsigned
    // subtraction would wrap around and ask for a gigantic padding.
    if (s.size() < Hdr()) s.append(Hdr() - s.size(), '\0');
    for (std::uint16_t f : flows) AppendBE16(s, f);
    // Three byte arrays of one byte per base follow the flows, so the data takes 2 bytes per flow
    // and 3 per base before padding.
    s += index + bases + qvs;
    while ((startPos + s.size()) % 8 != 0) s += '\0';
    return s;
  }
};

// A plausible read: n bases, one flow index byte and one QV per base, fpr flows.
RecLayout MakeLayout(const std::string& name, std::size_t n, std::uint16_t fpr,
                     std::uint8_t qvBase = 20) {
  RecLayout r;
  r.name = name;
  const std::string acgt = "ACGT";
  for (std::size_t i = 0; i < n; ++i) {
    // The length of the name shifts the pattern, so records with names of different length can
    // start on different letters. With 9 characters it runs C, A, T, G and repeats.
    r.bases += acgt[(i * 7 + name.size()) % 4];
    r.index += static_cast<char>(1 + i % 4);
    // The QVs run from qvBase to qvBase + 16, by default 20 to 36. A base of 24 reaches exactly
    // 40, the highest value that a checking read leaves as it is.
    r.qvs += static_cast<char>(qvBase + i % 17);
  }
  for (std::uint16_t f = 0; f < fpr; ++f)
    r.flows.push_back(static_cast<std::uint16_t>(f * 37 + 101));
  return r;
}

// Holds a record together with the log and the stream it needs. The record points into this
// object's own log, so a Reader has to stay where it was built.
struct Reader {
  TRamLog log;
  TSFFRead rec;
  std::unique_ptr<TReadCachedStream> stream;
  Reader(const std::string& path, std::uint16_t fpr, int cache = 0) {
    stream = std::make_unique<TReadCachedStream>(path, cache);
    rec.Log = &log;
    // The number of flows is not stored in the record itself. It has to be set before reading, or
    // the reader cannot tell where the flow values end.
    rec.FlowsPerRead = fpr;
  }
  std::string Errors() const { return log.GetErrors(); }
};

// Compares every field with the layout. The name is held as UTF-8 while NameLength counts the
// bytes in the file, hence the conversion before its size is taken.
void ExpectHolds(const TSFFRead& r, const RecLayout& s) {
  EXPECT_EQ(r.Name, s.name);
  EXPECT_EQ(r.NameLength, TextToAnsi(s.name).size());
  // Hdr() counts the UTF-8 bytes of the name. For the accented name of the round trip these are 7
  // instead of 6, but 23 and 22 both round up to 24.
  EXPECT_EQ(r.HdrLength, s.Hdr());
  EXPECT_EQ(r.NoOfBases, s.bases.size());
  EXPECT_EQ(r.Bases(), s.bases);
  EXPECT_EQ(r.FlowValues, s.flows);
  EXPECT_EQ(std::string(r.FlowIndex.begin(), r.FlowIndex.end()), s.index);
  EXPECT_EQ(std::string(r.QVs.begin(), r.QVs.end()), s.qvs);
  EXPECT_EQ(r.ClipQualLeft, s.qualLeft);
  EXPECT_EQ(r.ClipQualRight, s.qualRight);
  EXPECT_EQ(r.ClipAdaptLeft, s.adaptLeft);
  EXPECT_EQ(r.ClipAdaptRight, s.adaptRight);
}

// ---- Round trip ---------------------------------------------------------------------------

TEST(SffRecord, WriteGivesTheLayoutByteForByteAndReadsBackToTheSameBytes) {
  TempDir tmp;
  RecLayout a = MakeLayout("READ00001", 101, 400);  // 9-character name: header 32 bytes
  a.qualLeft = 5;
  a.qualRight = 90;
  a.adaptLeft = 3;
  a.adaptRight = 99;
  // The literal is in two pieces because a hex escape swallows all hex digits behind it, and the a
  // and d of the name are hex digits.
  RecLayout b = MakeLayout(
      "R\xC3\xA9"
      "ad-2",
      7, 400);  // UTF-8 name, 1252 in the file
  const std::string bAnsi =
      "R\xE9"
      "ad-2";
  const std::string aBytes = a.Bytes();
  // A second layout with the name as it stands in the file yields the expected bytes, while b
  // keeps the UTF-8 form that the record holds in memory.
  RecLayout bFile = b;
  bFile.name = bAnsi;
  // The first record takes 32 + 800 + 303 = 1135 bytes, padded to 1136. The second takes 24 + 800
  // + 21 = 845, padded to 848, which makes a file of 1984 bytes.
  const std::string expected = aBytes + bFile.Bytes(aBytes.size());
  ASSERT_EQ(a.Hdr(), 32);
  ASSERT_EQ(aBytes.size() % 8, 0u);

  // Write both records through the writer.
  const std::string out = tmp / "out.sff";
  {
    TWriteCachedStream ws(out, 64);  // a small cache: the records cross many flushes
    for (const RecLayout* s : {&a, &b}) {
      TSFFRead r;
      r.Name = s->name;
      // NameLength is the count of bytes in the file, so the second record states 6 although its
      // Name holds 7 bytes.
      r.NameLength = static_cast<std::uint16_t>(s == &a ? a.name.size() : bAnsi.size());
      r.HdrLength = s == &a ? a.Hdr() : bFile.Hdr();
      r.NoOfBases = static_cast<std::uint32_t>(s->bases.size());
      // The counts have to agree with the arrays set below, since Write refuses a record whose
      // arrays do not match them.
      r.FlowsPerRead = 400;
      r.ClipQualLeft = s->qualLeft;
      r.ClipQualRight = s->qualRight;
      r.ClipAdaptLeft = s->adaptLeft;
      r.ClipAdaptRight = s->adaptRight;
      r.FlowValues = s->flows;
      r.FlowIndex.assign(s->index.begin(), s->index.end());
      r.SetBases(s->bases);
      r.QVs.assign(s->qvs.begin(), s->qvs.end());
      ASSERT_TRUE(r.Write(ws));
      // The writer itself pads each record, so the next one starts aligned without help from the
      // caller.
      EXPECT_EQ(ws.Position() % 8, 0);
    }
    // Part of the last record may still be in the cache, so it is flushed before the file is
    // compared.
    ws.FlushCache();
  }
  ASSERT_EQ(ReadFileBytes(out), expected);

  // Read them back, then write what was read: the same file again.
  const std::string again = tmp / "again.sff";
  {
    Reader rd(out, 400, 16);
    TWriteCachedStream ws(again);
    ASSERT_TRUE(rd.rec.Read(*rd.stream, true)) << rd.Errors();
    EXPECT_EQ(rd.rec.Address, 0);
    ExpectHolds(rd.rec, a);
    // The same TSFFRead object is used for both records. It is written before the next Read
    // replaces its contents.
    ASSERT_TRUE(rd.rec.Write(ws));
    ASSERT_TRUE(rd.rec.Read(*rd.stream, true)) << rd.Errors();
    EXPECT_EQ(rd.rec.Address, static_cast<std::int64_t>(aBytes.size()));
    ExpectHolds(rd.rec, b);
    ASSERT_TRUE(rd.rec.Write(ws));
    // The position includes the padding behind the last record, so the reader stands exactly at
    // the end of the file.
    EXPECT_EQ(rd.stream->Position(), static_cast<std::int64_t>(expected.size()));
    EXPECT_FALSE(rd.rec.Read(*rd.stream, true));
    // The whole error text is compared, which also shows that the two reads before logged no
    // error.
    EXPECT_EQ(rd.Errors(), "Premature file end!");
    ws.FlushCache();
  }
  EXPECT_EQ(ReadFileBytes(again), expected);
}

TEST(SffRecord, HeaderOfANineCharacterNameIs32BytesAndTheReaderStandsAfterIt) {
  TempDir tmp;
  const RecLayout a = MakeLayout("ABCDEFGHI", 20, 10);
  WriteFileBytes(tmp / "a.sff", a.Bytes());
  Reader rd(tmp / "a.sff", 10);
  ASSERT_TRUE(rd.rec.ReadHeader(*rd.stream)) << rd.Errors();
  EXPECT_EQ(rd.rec.HdrLength, 32);
  // 16 + 9 = 25 bytes are used and 7 zeros fill the header. ReadHeader passes over them too, so
  // the flow values can be read from here at once.
  EXPECT_EQ(rd.stream->Position(), 32);
  EXPECT_EQ(rd.rec.Name, "ABCDEFGHI");
}

// ---- Header checks ------------------------------------------------------------------------

TEST(SffRecord, HeaderChecksRefuseEachBadValueWithItsMessage) {
  struct Case {
    const char* what;
    RecLayout layout;
    const char* error;  // empty: accepted
  };
  // Starts from an acceptable record with 400 bases, 4 flows and a header of 24 bytes, and lets f
  // spoil it. Each case thus differs from a good record only in what it names.
  auto with = [](auto f) {
    RecLayout r = MakeLayout("NAME", 400, 4);
    f(r);
    return r;
  };
  // The limits are tried from both sides: a header length of 255 passes and 256 does not, 3000
  // bases pass and 3001 do not. The expected texts carry the refused number.
  const std::vector<Case> cases = {
      {"header length 0", with([](RecLayout& r) { r.hdrLength = 0; }), "Invalid header length: 0"},
      {"header length 256", with([](RecLayout& r) { r.hdrLength = 256; }),
       "Invalid header length: 256"},
      {"header length 255", with([](RecLayout& r) { r.hdrLength = 255; }), ""},
      {"3001 bases", with([](RecLayout& r) { r.noOfBases = 3001; }),
       "Invalid number of bases: 3001"},
      {"0 bases", with([](RecLayout& r) { r.noOfBases = 0; }), "Invalid number of bases: 0"},
      {"3000 bases", MakeLayout("NAME", 3000, 4), ""},
      {"right adapter clip beyond the read", with([](RecLayout& r) { r.adaptRight = 401; }),
       "Invalid right clip adapter: 401"},
      {"left adapter clip beyond the read", with([](RecLayout& r) { r.adaptLeft = 500; }),
       "Invalid left clip adapter: 500"},
      {"right adapter before left: right checked first", with([](RecLayout& r) {
         // Both clips lie beyond the 400 bases, so the message shows which check runs first.
         r.adaptLeft = 600;
         r.adaptRight = 700;
       }),
       "Invalid right clip adapter: 700"},
      {"adapter clip on the last base", with([](RecLayout& r) {
         // Clips count bases from 1, so 400 is the last base of the read and still valid.
         r.adaptLeft = 400;
         r.adaptRight = 400;
       }),
       ""},
      {"quality clips are not checked", with([](RecLayout& r) {
         r.qualLeft = 9999;
         r.qualRight = 9999;
       }),
       ""},
      {"name length 0", with([](RecLayout& r) { r.nameLength = 0; }),
       "Invalid sample name length: 0"},
      {"name longer than the header", with([](RecLayout& r) { r.hdrLength = 16; }),
       "Invalid header length: 16"},
      {"name one byte beyond the header", with([](RecLayout& r) {
         // The name ends at 16 + 8 = 24, one byte behind a header of 23.
         r.name = "12345678";
         r.hdrLength = 23;
       }),
       "Invalid header length: 23"},
      {"name filling the header exactly", with([](RecLayout& r) {
         // A header without any padding is accepted, as the name ends exactly at 24.
         r.name = "12345678";
         r.hdrLength = 24;
       }),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    std::string bytes = c.layout.Bytes();
    bytes.append(64, '\0');  // room behind the record, so only the header decides
    WriteFileBytes(tmp / "h.sff", bytes);
    Reader rd(tmp / "h.sff", 4);
    const bool ok = rd.rec.Read(*rd.stream, true);
    EXPECT_EQ(ok, std::string(c.error).empty());
    // An accepted case expects an empty text, so a read that succeeds but logs an error fails here
    // too.
    EXPECT_EQ(rd.Errors(), c.error);
    if (ok) {
      // With the header length forged to 255 the data starts at byte 255. Equal bases show that
      // the reader goes by the stated length and not by the rounded one.
      EXPECT_EQ(rd.rec.Bases(), c.layout.bases);
    }
  }
}

TEST(SffRecord, RecordCutAtEveryLengthFailsWithTheMessageOfTheMissingPart) {
  TempDir tmp;
  RecLayout a = MakeLayout("READ1", 13, 6);  // header 24, flows 12, 3 x 13 = 39: data ends at 75
  const std::string aBytes = a.Bytes();
  const RecLayout b = MakeLayout("READ2", 5, 6);
  const std::string full = aBytes + b.Bytes(aBytes.size());
  ASSERT_EQ(aBytes.size(), 80u);
  // The data of the second record ends at 131, while its padding runs on to 136. Files of 131 to
  // 135 bytes lack only padding and must still give the record.
  const std::size_t bDataEnd = 80 + 24 + 12 + 3 * 5;
  // The limits are the ends of the parts: 16 for the fixed fields, 21 for the name, 24 for the
  // header, then 36, 49, 62 and 75. The limit at 24 is inclusive: a file ending right behind the
  // header is still reported as a header error.
  auto expectedFor = [](std::size_t len) -> std::string {
    if (len < 16) return "Premature file end!";
    if (len < 21) return "File is damaged. Cannot read NameLength field!";
    if (len <= 24) return "File is damaged. Cannot get header length!";
    if (len < 36) return "File is damaged! Cannot read flow values";
    if (len < 49) return "File is damaged! Cannot read flow index";
    if (len < 62) return "File is damaged! Cannot read bases!";
    if (len < 75) return "File is damaged! Cannot read QVs!";
    return "";
  };
  for (std::size_t len = 0; len < full.size(); ++len) {
    SCOPED_TRACE("cut at " + std::to_string(len));
    if (len == 0) continue;  // an empty file: no record at all
    WriteFileBytes(tmp / "cut.sff", full.substr(0, len));
    // The small cache makes the parts of a record lie across cache borders, so a cut is met in
    // many positions relative to them.
    Reader rd(tmp / "cut.sff", 6, 8);
    const std::string want = expectedFor(len);
    const bool first = rd.rec.Read(*rd.stream, true);
    ASSERT_EQ(first, want.empty()) << rd.Errors();
    if (!first) {
      EXPECT_EQ(rd.Errors(), want);
      // A failed read leaves nothing behind, even when flows or bases had been read before the
      // missing part was met.
      EXPECT_TRUE(rd.rec.Bases().empty());
      EXPECT_TRUE(rd.rec.QVs.empty());
      EXPECT_EQ(rd.rec.AverageQV(), 0);
      continue;
    }
    ExpectHolds(rd.rec, a);
    // The second record reads only when its data section is whole; failing, it keeps
    // nothing of the first.
    const bool second = rd.rec.Read(*rd.stream, true);
    EXPECT_EQ(second, len >= bDataEnd);
    if (second) {
      ExpectHolds(rd.rec, b);
    } else {
      EXPECT_TRUE(rd.rec.Bases().empty());
      // One failure gives one message, with no further ones from the parts behind it.
      EXPECT_EQ(rd.log.Count(), 1);
    }
  }
}

TEST(SffRecord, ForgedSizesAreRefusedWithoutReadingBeyondTheFile) {
  struct Case {
    const char* what;
    std::uint16_t fpr;
    std::int64_t noOfBases;
    const char* error;
  };
  // The file has 64 bytes: header 24, flows 8, data 30, padding 2. With 20 bases announced the
  // index takes bytes 32 to 51, which includes the real bases. Only 12 bytes are left for the
  // bases, so the error comes there.
  const std::vector<Case> cases = {
      {"65535 flows per read in a short file", 65535, -1,
       "File is damaged! Cannot read flow values"},
      {"3000 bases announced, 10 present", 4, 3000, "File is damaged! Cannot read flow index"},
      {"bases announced beyond the flow index", 4, 20, "File is damaged! Cannot read bases!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    RecLayout r = MakeLayout("FORGED", 10, 4);
    // Only the stated count changes. The value -1 leaves the true 10, so the first case fails on
    // its flows alone: 65535 of them need 131070 bytes.
    r.noOfBases = c.noOfBases;
    WriteFileBytes(tmp / "f.sff", r.Bytes());
    Reader rd(tmp / "f.sff", c.fpr);
    EXPECT_FALSE(rd.rec.Read(*rd.stream, true));
    EXPECT_EQ(rd.Errors(), c.error);
    // In the last two cases the flows were read before the failure, and they are dropped as well.
    EXPECT_TRUE(rd.rec.FlowValues.empty());
    EXPECT_TRUE(rd.rec.FlowIndex.empty());
    EXPECT_TRUE(rd.rec.Bases().empty());
    EXPECT_LE(rd.stream->Position(), rd.stream->Size());
  }
}

// ---- Skipping -----------------------------------------------------------------------------

TEST(SffRecord, SkipOf400FlowsAnd101BasesMoves1104BytesFromAnAlignedDataStart) {
  TempDir tmp;
  const RecLayout a = MakeLayout("READ00001", 101, 400);  // header 32: data starts aligned
  const RecLayout b = MakeLayout("NEXT", 3, 400);
  const std::string aBytes = a.Bytes();
  // 400 flows of 2 bytes and 101 bases of 3 bytes make 1103, rounded up to 1104.
  ASSERT_EQ(aBytes.size(), 32u + 1104u);
  WriteFileBytes(tmp / "s.sff", aBytes + b.Bytes(aBytes.size()));
  Reader rd(tmp / "s.sff", 400);
  ASSERT_TRUE(rd.rec.ReadHeader(*rd.stream));
  ASSERT_EQ(rd.stream->Position(), 32);
  EXPECT_TRUE(rd.rec.SkipData(*rd.stream));
  // The skip includes the padding, so the stream stands at the header of the next record.
  EXPECT_EQ(rd.stream->Position(), 32 + 1104);
}

TEST(SffRecord, ASkippedRecordHoldsNoDataAndLendsNoneToItsNeighbours) {
  TempDir tmp;
  // QVs from 24 reach 40 at most, so reading with checking returns them unchanged.
  RecLayout a = MakeLayout("FIRST", 50, 20, 24);
  // The clips of the first record differ from the zeros of the second, so clips carried over would
  // not pass unnoticed as equal values.
  a.qualLeft = 3;
  a.qualRight = 40;
  const RecLayout b = MakeLayout("SECOND", 11, 20, 10);
  const RecLayout c = MakeLayout("THIRD", 9, 20, 12);
  std::string bytes = a.Bytes();
  bytes += b.Bytes(bytes.size());
  bytes += c.Bytes(bytes.size());
  WriteFileBytes(tmp / "k.sff", bytes);
  Reader rd(tmp / "k.sff", 20);

  ASSERT_TRUE(rd.rec.Read(*rd.stream, true));
  ExpectHolds(rd.rec, a);

  // The second record's data is skipped: its header is there, the first one's data is gone.
  ASSERT_TRUE(rd.rec.Read(*rd.stream, false));
  EXPECT_EQ(rd.rec.Name, "SECOND");
  EXPECT_EQ(rd.rec.NoOfBases, 11u);
  EXPECT_TRUE(rd.rec.Bases().empty());
  EXPECT_TRUE(rd.rec.QVs.empty());
  EXPECT_TRUE(rd.rec.FlowValues.empty());
  EXPECT_TRUE(rd.rec.FlowIndex.empty());
  EXPECT_EQ(rd.rec.GoodBases(), "");
  EXPECT_EQ(rd.rec.NoOfGoodBases(), 0);
  EXPECT_EQ(rd.rec.AverageQV(), 0);
  EXPECT_EQ(rd.rec.AverageQVAll(), 0);
  // A FASTA object is still returned for a record without data. It just holds no bases.
  auto fasta = rd.rec.AsFasta(true);
  EXPECT_EQ(fasta->Bases(), "");
  // Nothing to write: the arrays do not match the counts, so nothing reaches the file.
  {
    TWriteCachedStream ws(tmp / "w.sff");
    // The header still states 11 bases while the arrays are empty. This mismatch is found before
    // the first byte is written, so not even a header gets out.
    EXPECT_FALSE(rd.rec.Write(ws));
    ws.FlushCache();
  }
  EXPECT_EQ(std::filesystem::file_size(tmp / "w.sff"), 0u);

  // The good one after it is read whole and exactly.
  ASSERT_TRUE(rd.rec.Read(*rd.stream, true)) << rd.Errors();
  ExpectHolds(rd.rec, c);
  EXPECT_EQ(rd.log.Count(), 0);
}

// ---- Derived values -----------------------------------------------------------------------

TEST(SffRecord, GoodRegionFollowsTheInnermostClips) {
  TSFFRead r;
  r.NoOfBases = 120;
  std::string bases;
  for (int i = 1; i <= 120; ++i) {
    bases += "ACGT"[i % 4];
    // Even positions get 30 and odd ones 21, counted from 1, so any region of even length holds as
    // many of one as of the other.
    r.QVs.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? 30 : 21));
  }
  r.SetBases(bases);
  r.ClipQualLeft = 5;
  r.ClipQualRight = 100;
  EXPECT_EQ(r.ClipLeft(), 5);
  EXPECT_EQ(r.ClipRight(), 100);
  // The clips are 1-based and inclusive. Bases 5 to 100 are therefore 96 letters from offset 4.
  EXPECT_EQ(r.GoodBases(), bases.substr(4, 96));
  EXPECT_EQ(r.NoOfGoodBases(), 96);
  EXPECT_EQ(r.AverageQV(), 26);  // 48 x 30 + 48 x 21 over 96 = 25.5: halves go to even

  struct Clip {
    std::uint16_t ql, qr, al, ar;
    std::int32_t left, right;
  };
  // A clip of 0 means not set. The left end is the larger of the left clips, at least 1; the right
  // end is the smaller of the right clips, at most the 120 bases, so 130 counts as 120. The row
  // with 60 and 50 has to stay last, because the checks behind the loop use its clips.
  for (const Clip& c : std::vector<Clip>{{0, 0, 0, 0, 1, 120},
                                         {5, 0, 0, 0, 5, 120},
                                         {5, 100, 10, 110, 10, 100},
                                         {5, 100, 3, 90, 5, 90},
                                         {0, 130, 0, 0, 1, 120},
                                         {60, 50, 0, 0, 60, 50}}) {
    r.ClipQualLeft = c.ql;
    r.ClipQualRight = c.qr;
    r.ClipAdaptLeft = c.al;
    r.ClipAdaptRight = c.ar;
    EXPECT_EQ(r.ClipLeft(), c.left);
    EXPECT_EQ(r.ClipRight(), c.right);
  }
  // Left beyond right: no good base and no average.
  EXPECT_EQ(r.GoodBases(), "");
  EXPECT_EQ(r.AverageQV(), 0);
}

TEST(SffRecord, AveragesRoundHalfToEvenAndAreZeroWithoutBases) {
  TSFFRead r;
  // A read without bases must not divide by its zero count.
  EXPECT_EQ(r.AverageQVAll(), 0);
  EXPECT_EQ(r.AverageQV(), 0);
  struct Case {
    std::vector<std::uint8_t> qvs;
    int all;
  };
  // The means are 1.5, 2.5 and 3.5, then 10.33 and 40.33. The last row sums to 510, which would
  // not fit in a byte.
  for (const Case& c : std::vector<Case>{{{1, 2}, 2},
                                         {{2, 3}, 2},
                                         {{3, 4}, 4},
                                         {{10, 10, 11}, 10},
                                         {{40, 40, 41}, 40},
                                         {{255, 255}, 255}}) {
    r.QVs = c.qvs;
    r.NoOfBases = static_cast<std::uint32_t>(c.qvs.size());
    // The bases are set along with the count and the QVs. With no clips the good region is the
    // whole read, so both averages must agree.
    r.SetBases(std::string(c.qvs.size(), 'A'));
    EXPECT_EQ(r.AverageQVAll(), c.all);
    EXPECT_EQ(r.AverageQV(), c.all);
  }
}

TEST(SffRecord, QualityAbove40IsClampedOnlyWithChecking) {
  TempDir tmp;
  RecLayout a = MakeLayout("Q", 3, 2);
  a.qvs = std::string("\x29\x28\x64", 3);  // 41, 40, 100
  WriteFileBytes(tmp / "q.sff", a.Bytes());
  for (bool checking : {true, false}) {
    Reader rd(tmp / "q.sff", 2);
    // Set before Read, because the values are clamped while they are read and not when they are
    // asked for.
    rd.rec.DoChecking = checking;
    ASSERT_TRUE(rd.rec.Read(*rd.stream, true));
    const std::vector<std::uint8_t> want =
        checking ? std::vector<std::uint8_t>{40, 40, 40} : std::vector<std::uint8_t>{41, 40, 100};
    EXPECT_EQ(rd.rec.QVs, want);
  }
  EXPECT_TRUE(TSFFRead().DoChecking);
}

TEST(SffRecord, ClearAndAssignKeepWhatBelongsToTheObject) {
  TRamLog log;
  TSFFRead a;
  a.Name = "X";
  a.NameLength = 1;
  a.HdrLength = 24;
  a.NoOfBases = 2;
  a.FlowsPerRead = 1;
  a.FlowValues = {7};
  a.FlowIndex = {1, 1};
  a.QVs = {9, 8};
  a.SetBases("AC");
  a.ClipQualLeft = 1;
  a.ClipQualRight = 2;
  a.ClipAdaptLeft = 1;
  a.ClipAdaptRight = 2;
  a.Log = &log;
  a.Address = 99;
  a.DoChecking = false;

  TSFFRead b;
  b.Address = 5;
  // The contents and the log are taken over. The address and the checking switch stay those of the
  // target, here 5 and true.
  b.Assign(a);
  EXPECT_EQ(b.Name, "X");
  EXPECT_EQ(b.Bases(), "AC");
  EXPECT_EQ(b.QVs, a.QVs);
  EXPECT_EQ(b.FlowValues, a.FlowValues);
  EXPECT_EQ(b.FlowsPerRead, 1);
  EXPECT_EQ(b.ClipAdaptRight, 2);
  EXPECT_EQ(b.Log, &log);
  EXPECT_EQ(b.Address, 5);
  EXPECT_TRUE(b.DoChecking);

  // Clear empties the record, yet leaves the log, the address and the checking switch, so the
  // object can be used for the next read without setting them again.
  a.Clear();
  EXPECT_EQ(a.Name, "");
  EXPECT_EQ(a.Bases(), "");
  EXPECT_TRUE(a.QVs.empty() && a.FlowValues.empty() && a.FlowIndex.empty());
  EXPECT_EQ(a.NoOfBases + a.HdrLength + a.NameLength + a.FlowsPerRead, 0u);
  EXPECT_EQ(a.ClipQualLeft + a.ClipQualRight + a.ClipAdaptLeft + a.ClipAdaptRight, 0);
  EXPECT_EQ(a.Log, &log);
  EXPECT_EQ(a.Address, 99);
  EXPECT_FALSE(a.DoChecking);
}

TEST(SffRecord, WriteKeepsTheHeaderSizesItStates) {
  TempDir tmp;
  TSFFRead r;
  r.NoOfBases = 1;
  // Without flows the one-byte arrays follow the header directly, which lets the test find them by
  // the header size alone.
  r.FlowsPerRead = 0;
  r.FlowIndex = {1};
  r.QVs = {20};
  r.SetBases("G");
  struct Case {
    std::string name;
    std::uint16_t nameLength, hdrLength;
    std::string header;
  };
  const std::vector<Case> cases = {
      // The name cut or zero-filled to the stated length.
      {"LONGNAME", 4, 24, std::string("LONG") + std::string(4, '\0')},
      {"AB", 4, 24, std::string("AB") + std::string(6, '\0')},
      // A header shorter than its name gets no padding (never a wrapped-around count).
      {"ABCDEF", 6, 16, "ABCDEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.Name = c.name;
    r.NameLength = c.nameLength;
    r.HdrLength = c.hdrLength;
    const std::string path = tmp / "w.sff";
    {
      TWriteCachedStream ws(path);
      EXPECT_TRUE(r.Write(ws));
      ws.FlushCache();
    }
    const std::string bytes = ReadFileBytes(path);
    // The first two cases give 16 + 8 + 3 = 27 and the last one 16 + 6 + 3 = 25. All are padded to
    // 32.
    const std::size_t total = (16 + c.header.size() + 3 + 7) / 8 * 8;
    ASSERT_EQ(bytes.size(), total);
    EXPECT_EQ(bytes.substr(16, c.header.size()), c.header);
    // One flow index, one base and one QV, where 0x14 is 20. They start right behind the bytes
    // that the header really took.
    EXPECT_EQ(bytes.substr(16 + c.header.size(), 3), std::string("\x01G\x14", 3));
  }
}

TEST(SffRecord, AsFastaCarriesNameAverageAndTheChosenBases) {
  TSFFRead r;
  r.Name = "READ7";
  r.NoOfBases = 6;
  r.SetBases("ACGTAC");
  r.QVs = {10, 20, 30, 30, 20, 10};
  r.ClipQualLeft = 2;
  r.ClipQualRight = 5;
  auto trimmed = r.AsFasta(true);
  // The average belongs to the good region 2 to 5: (20 + 30 + 30 + 20) / 4 = 25. Over all six
  // bases it would be 20.
  EXPECT_EQ(trimmed->Comment(), "> READ7.   Average quality: 25");
  EXPECT_EQ(trimmed->Bases(), "CGTA");
  auto all = r.AsFasta(false);
  EXPECT_EQ(all->Bases(), "ACGTAC");
}

TEST(SffRecord, QualityGraphDrawsOnePointPerColumnOnTheFilledPicture) {
  TSFFRead r;
  // A size that is zero or negative still gives an object, so a caller needs no null test.
  for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 50}, {50, 0}, {-3, 10}}) {
    auto empty = r.BuildQVGraph(w, h);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Width() == 0 || empty->Height() == 0);
  }
  auto blank = r.BuildQVGraph(10, 10);  // a read without bases: filled, nothing drawn
  EXPECT_EQ(blank->Pixel(5, 5), 0xFFD0D0u);

  r.NoOfBases = 8;
  r.SetBases("ACGTACGT");
  r.QVs = {50, 50, 20, 20, 100, 100, 0, 0};
  // The picked QVs are 50, 20, 100 and 0. A point lies at the height minus the QV, so 20 is drawn
  // in row 80. A QV of 0 would fall on row 100, outside the picture, and is held at 99.
  auto g = r.BuildQVGraph(4, 100);  // two bases per column: indices 0, 2, 4, 6
  ASSERT_EQ(g->Width(), 4);
  ASSERT_EQ(g->Height(), 100);
  const TColor pen = 0x800000, fill = 0xFFD0D0;
  EXPECT_EQ(g->Pixel(0, 50), pen);  // QV 50 halfway
  EXPECT_EQ(g->Pixel(1, 80), pen);  // QV 20
  EXPECT_EQ(g->Pixel(2, 0), pen);   // QV 100 at the top edge
  EXPECT_EQ(g->Pixel(3, 99), pen);  // QV 0 at the bottom
  // The pixels away from the points keep the fill.
  EXPECT_EQ(g->Pixel(0, 20), fill);
  EXPECT_EQ(g->Pixel(3, 10), fill);
}

// ---- Take-over into a sample ----------------------------------------------------------------

TEST(SffRecord, AssignSFFMakesATracelessSampleWithTheReadsQualities) {
  TRamLog readLog;
  // An entry in the read's log, looked for later in the log of the sample to show that the
  // messages come along.
  readLog.AddInfo("read note");
  TSFFRead r;
  r.Log = &readLog;
  r.Name = "READ00042";
  r.NoOfBases = 5;
  r.SetBases("ACGTT");
  r.QVs = {35, 36, 37, 38, 39};

  TVexImport s;
  ASSERT_TRUE(s.AssignSFF(r));
  EXPECT_EQ(s.ParentFileName, "READ00042");
  EXPECT_EQ(s.ParentObject(), bfSFF);
  EXPECT_TRUE(s.IsPart);
  EXPECT_TRUE(s.QVExist());
  EXPECT_EQ(s.NrOfBases(), 5);
  // An SFF read brings no trace, so the sample has bases and QVs but no samples.
  EXPECT_EQ(s.NrOfSamples(), 0);
  EXPECT_EQ(s.OrigLength, 5);
  EXPECT_EQ(s.Comment(), "");
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(s.getBase(i), "ACGTT"[i - 1]);
    // Sample cells count from 1, so cell i holds the read's entry i - 1, which is 34 + i.
    EXPECT_EQ(s.getBaseQV(i), 34 + i);
  }
  EXPECT_NE(s.Log.GetText().find("read note"), std::string::npos);

  // A read whose data was skipped gives a sample without bases, not stale cells.
  TSFFRead skipped;
  skipped.Name = "SKIPPED";
  // The header count of 101 stands without any bases behind it. The sample must go by the data
  // held and not by this count.
  skipped.NoOfBases = 101;
  TVexImport t;
  ASSERT_TRUE(t.AssignSFF(skipped));
  EXPECT_EQ(t.NrOfBases(), 0);
}

}  // namespace
}  // namespace vexil
