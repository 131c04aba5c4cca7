#include "VexilDNA.h"

#include <gtest/gtest.h>

#include <string>

#include "VexilTestUtil.h"

namespace vexil {
namespace {

TEST(VexilDNA, FileTypeOrdinalsAreStable) {
  EXPECT_EQ(sizeof(TBioFileType), 1u);
  const TBioFileType all[] = {bfTXT, bfSEQ, bfFAS, bfSCF, bfABI, bfGBK, bfSFF, bfNone};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int>(all[i]), i);
}

TEST(VexilDNA, DefaultsOfTheParameterRecords) {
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
  const std::string expected("\x4B\0\0\0\x12\0\0\0\x19\0\0\0"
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
  EXPECT_EQ(ComplementBase('\xC4'), '\xC4');
}

TEST(VexilDNA, ReverseComplement) {
  EXPECT_EQ(ReverseComplement(""), "");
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
  const Case cases[] = {
      {"AXG", false, "ANG"},      {"AXG", true, "AXG"},        {"AUG", true, "A?G"},
      {"AUG", false, "AUG"},      {"A\tG", false, "ANG"},      {"ac-.gt", false, "ac-.gt"},
      {"ac-.gt", true, "ac??gt"}, {"1 A\r\nC 2", false, "AC"}, {"EFIJLOPQXZ", false, "NNNNNNNNNN"},
      {"BJOU", true, "????"},     {"\xE9", false, "N"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceInvalidBases(c.in, c.protein), c.out) << c.in;
}

TEST(VexilDNA, CharacterSetsHaveTheDocumentedSizes) {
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
  for (const char* ext : {".fasta", ".fsta", ".fast", ".fna", ".fas", ".fsa", ".fst", ".fts", ".fa"}) {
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
  EXPECT_FALSE(IsScfFile("scf"));
  EXPECT_TRUE(IsScfFile(".scf"));
}

TEST(VexilDNA, RecordCountsInText) {
  EXPECT_EQ(CountFastaRecords(""), 0);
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

}  // namespace
}  // namespace vexil
