/*
 * Checks the routines that stand between raw sample files and usable sequences: complementing and
 * cleaning bases, telling file types by extension, counting records, decoding byte-order marks,
 * repairing peak positions and refusing binary data under a text name. Most work on strings in
 * memory; the counting and refusing routines also have a form that takes a path, which is run on
 * files in a temporary folder. Tables of cases carry the edge cases, and the peak repair is also
 * tried on repeatable random traces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VexilDNA.h"
#include "VexilGccBugs.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

TEST(VexilDNA, FileTypeOrdinalsAreStable) {
  EXPECT_EQ(sizeof(TBioFileType), 1u);
  const TBioFileType all[] = {bfTXT, bfSEQ, bfFAS, bfSCF, bfABI, bfGBK, bfSFF, bfNone};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int>(all[i]), i);
}

TEST(VexilDNA, DefaultsOfTheParameterRecords) {
  // The fields start with other values, so one that the call leaves unset shows up.
  REngTrim t{1, 2, 3};
  DefaultEngTrim(t);
  EXPECT_EQ(t.GoodBasesNr, 75);
  EXPECT_EQ(t.WindLength, 18);
  EXPECT_EQ(t.GoodQVTresh, 25);
  REngScor s{1, 2, 3};
  DefaultEngScor(s);
  EXPECT_EQ(s.Match, 10);
  EXPECT_EQ(s.NonMatch, -9);
  EXPECT_EQ(s.GapOpen, -20);
}

TEST(VexilDNA, ParameterRecordsSerialiseAsThreeLittleEndianInt32) {
  std::string out;
  AppendEngTrim(out, REngTrim{75, 18, 25});
  AppendEngScor(out, REngScor{10, -9, -20});
  AppendEngAsm(out, REngAsm{20, 80, 0x01020304});
  // Three records of 12 bytes each, hence the offsets 12 and 24 below. -9 is F7 FF FF FF in two's
  // complement, and 0x01020304 has four different bytes so that a wrong byte order cannot pass.
  // The length 36 must be given, because a plain literal would end at its first zero byte.
  const std::string expected(
      "\x4B\0\0\0\x12\0\0\0\x19\0\0\0"
      "\x0A\0\0\0\xF7\xFF\xFF\xFF\xEC\xFF\xFF\xFF"
      "\x14\0\0\0\x50\0\0\0\x04\x03\x02\x01",
      36);
  EXPECT_EQ(out, expected);

  const REngTrim t = LoadEngTrim(out.data());
  const REngScor s = LoadEngScor(out.data() + 12);
  const REngAsm a = LoadEngAsm(out.data() + 24);
  EXPECT_EQ(t.GoodBasesNr, 75);
  EXPECT_EQ(t.WindLength, 18);
  EXPECT_EQ(t.GoodQVTresh, 25);
  EXPECT_EQ(s.NonMatch, -9);
  EXPECT_EQ(s.GapOpen, -20);
  EXPECT_EQ(a.WordSize, 20);
  EXPECT_EQ(a.MinOverlap, 0x01020304);
}

// The table is no perfect mirror: U gives A, but A gives T, so complementing twice turns U into T.
TEST(VexilDNA, ComplementTableBothCases) {
  const std::string in = "ACGTURYKMBVDH";
  const std::string out = "TGCAAYRMKVBHD";
  for (std::size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(ComplementBase(in[i]), out[i]) << in[i];
    const char lowIn = static_cast<char>(in[i] - 'A' + 'a');
    const char lowOut = static_cast<char>(out[i] - 'A' + 'a');
    EXPECT_EQ(ComplementBase(lowIn), lowOut) << lowIn;
  }
  for (char c : std::string("NSWnsw-.0123456789X?\t ")) EXPECT_EQ(ComplementBase(c), c) << int(c);
  // Where char is signed this byte is negative, so it must not serve as a table index without a
  // cast to unsigned.
  EXPECT_EQ(ComplementBase('\xC4'), '\xC4');
}

TEST(VexilDNA, ReverseComplement) {
  EXPECT_EQ(ReverseComplement(""), "");
  // Case travels with its base: U, g, c, A read from the end become A, c, g, T.
  EXPECT_EQ(ReverseComplement("AcgU"), "AcgT");
  EXPECT_EQ(ReverseComplement("ACGTN-"), "-NACGT");
}

TEST(VexilDNA, CleanSequenceRemovesBlanksLineBreaksAndDigitsOnly) {
  EXPECT_EQ(CleanSequence("ACGT 12\r\nAC"), "ACGTAC");
  EXPECT_EQ(CleanSequence("A\tC\rG\nT"), "A\tCGT");
  EXPECT_EQ(CleanSequence(""), "");
}

TEST(VexilDNA, ReplaceInvalidBases) {
  struct Case {
    std::string in;
    bool protein;
    std::string out;
  };
  // Blanks, digits and line breaks are removed, while other invalid characters are replaced so
  // that the rest keeps its place: by N in DNA, by ? in a protein. A tab counts as invalid, not as
  // a blank. U is valid only in DNA and X only in a protein.
  const Case cases[] = {
      {"AXG", false, "ANG"},      {"AXG", true, "AXG"},        {"AUG", true, "A?G"},
      {"AUG", false, "AUG"},      {"A\tG", false, "ANG"},      {"ac-.gt", false, "ac-.gt"},
      {"ac-.gt", true, "ac??gt"}, {"1 A\r\nC 2", false, "AC"}, {"EFIJLOPQXZ", false, "NNNNNNNNNN"},
      {"BJOU", true, "????"},     {"\xE9", false, "N"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceInvalidBases(c.in, c.protein), c.out) << c.in;
}

// The sizes VexilDNA.h gives beside IsDnaChar and IsProteinChar.
TEST(VexilDNA, CharacterSetsHaveTheSizesTheirHeaderGives) {
  // 34 adds up as 16 letters in both cases plus the gap and the full stop; 44 as 22 letters in
  // both cases. The loop covers all 256 byte values, including those that are negative as a char.
  int dna = 0;
  int protein = 0;
  for (int c = 0; c < 256; ++c) {
    dna += IsDnaChar(static_cast<char>(c)) ? 1 : 0;
    protein += IsProteinChar(static_cast<char>(c)) ? 1 : 0;
  }
  EXPECT_EQ(dna, 34);
  EXPECT_EQ(protein, 44);
}

TEST(VexilDNA, ExtensionTests) {
  EXPECT_TRUE(IsAbiFile("read.AB1"));
  EXPECT_TRUE(IsAbiFile("/x/read.ab"));
  EXPECT_TRUE(IsAbiFile("read.Abi"));
  EXPECT_TRUE(IsAbiFile("read.ab!"));
  EXPECT_FALSE(IsAbiFile("read.ab1.txt"));
  EXPECT_TRUE(IsTxtFile("read.ab1.txt"));
  EXPECT_FALSE(IsChromaFile("read.ab1.txt"));
  EXPECT_TRUE(IsChromaFile("a.SCF"));
  EXPECT_TRUE(IsScfFile("a.scf"));
  EXPECT_TRUE(IsFastaFile("contig.fa"));
  for (const char* ext :
       {".fasta", ".fsta", ".fast", ".fna", ".fas", ".fsa", ".fst", ".fts", ".fa"}) {
    EXPECT_TRUE(IsFastaFile(std::string("x") + ext)) << ext;
    EXPECT_TRUE(IsSecvFile(std::string("x") + ext)) << ext;
  }
  EXPECT_FALSE(IsFastaFile("x.faa"));
  EXPECT_TRUE(IsSeqFile("x.SEQ"));
  EXPECT_TRUE(IsSecvFile("x.seq"));
  EXPECT_TRUE(IsSecvFile("x.txt"));
  EXPECT_FALSE(IsSecvFile("x.gb"));
  for (const char* name : {"x.gb", "x.GBK", "x.gbwithparts"}) EXPECT_TRUE(IsGbkFile(name)) << name;
  // No full stop in the file name: no extension, even when a folder has one.
  for (const char* name : {"trace", "/my.data/trace", "", "/my.ab1/fa"}) {
    EXPECT_FALSE(IsAbiFile(name)) << name;
    EXPECT_FALSE(IsSecvFile(name)) << name;
    EXPECT_FALSE(IsGbkFile(name)) << name;
    EXPECT_FALSE(IsScfFile(name)) << name;
  }
  // The full stop decides: without one the whole name is no extension, while a name that is
  // nothing but an extension counts.
  EXPECT_FALSE(IsScfFile("scf"));
  EXPECT_TRUE(IsScfFile(".scf"));
}

TEST(VexilDNA, RecordCountsInText) {
  EXPECT_EQ(CountFastaRecords(""), 0);
  // Mixes CR LF, LF and a lone CR. Each ends a line, so the last > counts as a record start
  // although only a CR precedes it.
  EXPECT_EQ(CountFastaRecords(">a\r\nACGT\r\n>b x>y\nAC\r>c"), 3);
  // A ">" inside a line is not a record start.
  EXPECT_EQ(CountFastaRecords(">a comment > with arrow\nAC>GT\n"), 1);
  EXPECT_EQ(CountGbkRecords("LOCUS\n//\r\nLOCUS\r//  \rLOCUS\n//"), 3);
  // A record ends at a line that begins with "//", text behind it or not; "//" inside a URL
  // or behind a blank ends nothing.
  EXPECT_EQ(CountGbkRecords("  /db_xref=\"http://x.org\"\n//x\n //\n"), 1);
}

TEST(VexilDNA, RecordCountsOfFiles) {
  testing::TempDir dir;
  // -1 means that the file could not be read, which keeps it apart from the 0 of an empty file.
  EXPECT_EQ(FastaRecordCount(dir / "missing.fa"), -1);
  EXPECT_EQ(GbkRecordCount(dir / "missing.gb"), -1);
  EXPECT_EQ(FastaRecordCount(""), -1);
  EXPECT_EQ(FastaRecordCount(dir.str()), -1);  // a folder is no file

  testing::WriteFileBytes(dir / "empty.fa", "");
  EXPECT_EQ(FastaRecordCount(dir / "empty.fa"), 0);
  testing::WriteFileBytes(dir / "two.fa", ">one\r\nACGT\r\n>two\r\nGG\r\n");
  EXPECT_EQ(FastaRecordCount(dir / "two.fa"), 2);
  testing::WriteFileBytes(dir / "two.gb", "LOCUS a\n//\nLOCUS b\n//\n");
  EXPECT_EQ(GbkRecordCount(dir / "two.gb"), 2);
}

// ---- Byte-order marks -------------------------------------------------------------------------

TEST(SampleText, AByteOrderMarkIsSkippedOrDecoded) {
  using std::string;
  // DecodeSampleText rewrites its argument to UTF-8 without the mark and returns whether there was
  // a mark, even if no text follows it. Each malformed byte becomes U+FFFD, which is EF BF BD.
  // Half a UTF-16 unit at the end is dropped.
  struct Case {
    const char* what;
    string bytes;
    bool unicode;
    string text;
  } cases[] = {
      {"no mark", "\xE9>x\nAC", false, "\xE9>x\nAC"},
      {"UTF-8", "\xEF\xBB\xBF>\xC3\xA9 x\nAC", true, ">\xC3\xA9 x\nAC"},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", true, ""},
      // Bytes that are not UTF-8 after the mark would otherwise stay in the text as they are.
      {"UTF-8 mark, malformed bytes", "\xEF\xBB\xBF>\xFD\xFDr\xC3", true,
       ">\xEF\xBF\xBD\xEF\xBF\xBDr\xEF\xBF\xBD"},
      {"half a UTF-8 mark", "\xEF\xBB>x", false, "\xEF\xBB>x"},
      {"UTF-16 little-endian", string("\xFF\xFE>\0\xE9\0x\0", 8), true, ">\xC3\xA9x"},
      {"UTF-16 big-endian", string("\xFE\xFF\0>\0\xE9\0x", 8), true, ">\xC3\xA9x"},
      {"UTF-16 with an odd last byte",
       string("\xFF\xFE"
              "A\0B",
              5),
       true, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    string text = c.bytes;
    EXPECT_EQ(DecodeSampleText(text), c.unicode);
    EXPECT_EQ(text, c.text);
  }
  // The counters have to see past the mark themselves: otherwise the first > would not begin its
  // line and the count would be 1.
  EXPECT_EQ(CountFastaRecords("\xEF\xBB\xBF>a\nAC\n>b\nGT"), 2);
  EXPECT_EQ(CountFastaRecords(string("\xFF\xFE>\0a\0\n\0>\0b\0", 12)), 2);
  EXPECT_EQ(CountGbkRecords("\xEF\xBB\xBF//\n//"), 2);
}

// ---- Peaks that go backwards -------------------------------------------------------------------

std::vector<std::int64_t> Repaired(std::vector<std::int64_t> p, std::int64_t limit,
                                   RPeakRepair* r = nullptr) {
  // RepairBackwardPeaks counts bases from 1, so a filler goes in at index 0 and comes out again
  // afterwards. The vector is a copy, which leaves the caller's peaks untouched for comparison.
  p.insert(p.begin(), 0);
  const RPeakRepair got = RepairBackwardPeaks(p, limit);
  if (r) *r = got;
  p.erase(p.begin());
  return p;
}

TEST(PeakOrder, BackwardPeaksAreSpreadBetweenTheGoodOnes) {
  // The longest run that never falls is kept, and the others are spread evenly between its
  // members: 20, 1, 1, 25 gives 21.67 and 23.33, so 22 and 23. Exact halves go to the even number,
  // 26.5 and 25.5 both to 26. Outside the run the step is 12: a first peak before 20 becomes 8, a
  // tail after 300 becomes 312 and 324, or stops at the limit.
  struct Case {
    const char* what;
    std::vector<std::int64_t> in, out;
    std::size_t first;
  } cases[] = {
      {"in order", {10, 20, 20, 30}, {10, 20, 20, 30}, 0},
      {"a peak fell to 1", {10, 20, 1, 40, 50}, {10, 20, 30, 40, 50}, 3},
      {"a peak jumped to the end", {10, 20, 999, 40, 50}, {10, 20, 30, 40, 50}, 4},
      {"a stretch fell back", {10, 20, 30, 40, 5, 6, 7, 80}, {10, 20, 30, 40, 50, 60, 70, 80}, 5},
      {"rounded", {10, 20, 1, 1, 25}, {10, 20, 22, 23, 25}, 3},
      {"half to even", {10, 23, 1, 30}, {10, 23, 26, 30}, 3},
      {"half to even, up", {10, 21, 1, 30}, {10, 21, 26, 30}, 3},
      {"the first peak too late", {500, 20, 30, 40}, {8, 20, 30, 40}, 2},
      {"the tail fell back", {100, 200, 300, 5, 6}, {100, 200, 300, 312, 324}, 4},
      {"not beyond the last sample", {100, 200, 300, 5, 6}, {100, 200, 300, 305, 305}, 4},
      {"pushed-on equal neighbours", {1, 5, 6, 5, 9}, {1, 5, 6, 8, 9}, 4},
      {"one base", {7}, {7}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RPeakRepair r;
    // The case is picked by its description, so renaming it in the table means changing this line
    // too.
    const std::int64_t limit = std::string(c.what) == "not beyond the last sample" ? 305 : 1000;
    EXPECT_EQ(Repaired(c.in, limit, &r), c.out);
    // Base is the first base whose peak lies before its predecessor's, not necessarily the damaged
    // one: with 20, 999, 40 it is base 4, although base 3 jumped. 0 means nothing was repaired. A
    // drop needs a predecessor, so the smallest other value is 2 and the index below cannot go
    // under zero.
    EXPECT_EQ(r.Base, c.first);
    if (c.first) {
      EXPECT_EQ(r.Peak, c.in[c.first - 1]);
      EXPECT_EQ(r.PeakBefore, c.in[c.first - 2]);
    }
  }
  EXPECT_EQ(BackwardPeakText({625, 1, 7880}, "base"),
            "The peak index of base 625 (sample 1) lies before the one of base 624 (sample 7880); "
            "the peak indexes were repaired.");
}

// On many random traces with damaged peaks: the result never goes backwards, stays within the
// trace, keeps every peak of a longest rising run, and a trace in order is left alone.
TEST(PeakOrder, RandomDamageIsAlwaysRepaired) {
  std::uint64_t x = 12345;
  // A linear congruential generator with a fixed seed, so a failing round can be repeated. The
  // result lies between 0 and n - 1; it is taken from the upper bits because the lowest ones
  // repeat after short periods.
  auto next = [&](std::uint64_t n) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::int64_t>((x >> 33) % n);
  };
  for (int round = 0; round < 2000; ++round) {
    const std::size_t n = 1 + static_cast<std::size_t>(next(60));
    const std::int64_t limit = 12 * static_cast<std::int64_t>(n) + next(20);
    std::vector<std::int64_t> p(n);
    std::int64_t v = 1 + next(5);
    // Steps of 0 to 13 with a cap at limit: the trace never falls, but equal neighbours do occur.
    for (auto& e : p) e = std::min(limit, v += next(14));
    const std::vector<std::int64_t> inOrder = p;
    EXPECT_EQ(Repaired(p, limit), inOrder);
    // Overwrites one to four peaks. The new values may happen to leave the trace in order, so
    // whether it goes backwards is worked out from p afterwards.
    for (int k = next(4); k >= 0; --k)
      p[static_cast<std::size_t>(next(static_cast<std::int64_t>(n)))] = next(limit + 1);
    RPeakRepair r;
    const std::vector<std::int64_t> out = Repaired(p, limit, &r);
    bool backwards = false;
    for (std::size_t i = 1; i < n; ++i) backwards = backwards || p[i] < p[i - 1];
    EXPECT_EQ(r.Base != 0, backwards);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_GE(out[i], 0) << round;
      EXPECT_LE(out[i], limit) << round;
      if (i) {
        EXPECT_GE(out[i], out[i - 1]) << round;
      }
    }
    // Finds the length of a longest strictly rising run: tails[k] is the smallest end of a run of
    // k + 1 peaks. For 10, 20, 1, 40 it goes 10; 10, 20; 1, 20; 1, 20, 40, so the length is 3. The
    // entries need not form a run themselves. The repair may also keep equal neighbours, so kept
    // can be larger than lis.
    std::size_t kept = 0, lis = 0;
    std::vector<std::int64_t> tails;
    for (std::int64_t e : p) {
      const auto at = std::lower_bound(tails.begin(), tails.end(), e);
      if (at == tails.end())
        tails.push_back(e);
      else
        *at = e;
    }
    lis = tails.size();
    for (std::size_t i = 0; i < n; ++i) kept += out[i] == p[i];
    if (backwards) {
      EXPECT_GE(kept, lis) << round;
    }
  }
}

// ---- Text samples that are not text ---------------------------------------------------------

constexpr const char* kAbif =
    "Not a text sample: the file starts with an ABIF signature (a trace file under a text "
    "file's extension).";
constexpr const char* kScf =
    "Not a text sample: the file starts with an SCF signature (a trace file under a text "
    "file's extension).";

// The offset counts bytes from 0 and includes a byte-order mark.
std::string Nul(int offset) {
  return "Not a text sample: the file holds binary data (a NUL byte at offset " +
         std::to_string(offset) + ").";
}

// For ASCII only, since the high byte is always zero. Character i starts at byte 2 + 2 * i, behind
// the mark.
std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

TEST(NotTextSample, SignaturesAndNulBytesHaveTheirReason) {
  using std::string;
  // An empty reason means that nothing speaks against text. ABIF counts at offset 0 or 128 but not
  // at 127. In marked UTF-16 a zero byte is normal and only a whole zero unit is refused: LO with
  // its mark takes 6 bytes, so the unit behind it is reported at 6.
  struct Case {
    const char* what;
    string bytes;
    bool gbk;  // tried under a GenBank name as well as under a FASTA name
    string reason;
  } cases[] = {
      {"text", ">x\r\nACGT\r\n", false, ""},
      {"empty", "", false, ""},
      {"control characters but no NUL", ">x\n\x01\x02\xFF\x7F", false, ""},
      {"ABIF", string("ABIF\0\x65", 6), false, kAbif},
      {"ABIF behind a MacBinary header", string(128, 'm') + "ABIF", false, kAbif},
      {"ABIF signature short of its header", string(127, 'm') + "ABIF", false, ""},
      {"SCF", string(".scf\0\0\0\x10", 8), false, kScf},
      {"signature not at the start", "x.scf ABIF", false, ""},
      {"NUL", string(">x\nAC\0GT", 8), false, Nul(5)},
      {"NUL first", string("\0>x", 3), false, Nul(0)},
      {"UTF-16 GenBank", Utf16Le("LOCUS  x\n//\n"), true, ""},
      {"UTF-16 big-endian GenBank", string("\xFE\xFF\0L\0O\0C", 8), true, ""},
      {"UTF-16 GenBank with a NUL unit", Utf16Le("LO") + string(2, '\0') + Utf16Le("X").substr(2),
       true, Nul(6)},
      // Every text reader decodes a UTF-16 text that carries its mark; without the mark its
      // NUL bytes make it binary data.
      {"UTF-16 FASTA", Utf16Le(">x\r\nACGT"), false, ""},
      {"UTF-16 FASTA with a NUL unit", Utf16Le(">x") + string(2, '\0'), false, Nul(6)},
      {"UTF-16 without its mark", Utf16Le("LOCUS").substr(2), true, Nul(1)},
      {"UTF-8 mark", "\xEF\xBB\xBF>x\nAC", false, ""},
  };
  testing::TempDir dir;
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NotTextSampleReason(c.bytes), c.reason);
    // The file form gives the same answer, whatever the text name.
    for (const char* ext : {".fa", ".txt", ".gb"}) {
      if (!c.gbk && std::string(ext) == ".gb") continue;
      VEXIL_GCC_BUG_105651_BEGIN
      const std::string path = dir / ("f" + std::to_string(k++) + ext);
      VEXIL_GCC_BUG_105651_END
      testing::WriteFileBytes(path, c.bytes);
      EXPECT_EQ(NotTextSampleFileReason(path), c.reason) << ext;
    }
  }
  // The empty reason is also the answer for a file that cannot be read, so it does not prove that
  // the file exists.
  EXPECT_EQ(NotTextSampleFileReason(dir / "missing.fa"), "");
}

// The file form reads in pieces: a NUL far into the file is found at its own offset, and a
// UTF-16 text longer than one piece keeps its units aligned.
TEST(NotTextSample, FileIsReadToItsEnd) {
  testing::TempDir dir;
  std::string big(300000, 'A');
  const std::string plain = dir / "big.fasta";
  testing::WriteFileBytes(plain, big);
  EXPECT_EQ(NotTextSampleFileReason(plain), "");
  big[200001] = '\0';
  testing::WriteFileBytes(plain, big);
  EXPECT_EQ(NotTextSampleFileReason(plain), Nul(200001));

  std::string wide = Utf16Le(std::string(100000, 'a'));
  const std::string gb = dir / "wide.fasta";
  testing::WriteFileBytes(gb, wide);
  EXPECT_EQ(NotTextSampleFileReason(gb), "");
  // The offset is even, so both bytes belong to one unit. The byte before them is zero as well,
  // being the high byte of the preceding letter; a reader that lost its alignment between pieces
  // would report 149999.
  wide[150000] = wide[150001] = '\0';
  testing::WriteFileBytes(gb, wide);
  EXPECT_EQ(NotTextSampleFileReason(gb), Nul(150000));
}

}  // namespace
}  // namespace vexil
