/*
 * Feeds hand-made GenBank text to the reader at two levels and checks what comes out. At the lower
 * level a record's lines are put into a TGbkObj with Fill, ParseBody turns them into fields and
 * bases, and the name builders work on those fields. At the upper level TMultiGbk loads a file
 * from a temporary directory, splits it at the closing lines and hands out the kept records by
 * index, with its outcome in Log. Record supplies the base text for most cases, so many expected
 * strings below come straight from it. The one real file is compared with the bases of its FASTA
 * twin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "AbifBuilder.h"
#include "ReadGBK.h"
#include "ReadSecv.h"
#include "VexilErrors.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

using testing::AbifBuilder;
using testing::ReadFileBytes;
using testing::RecordingNotifier;
using testing::TempDir;
using testing::WriteFileBytes;

// Returns the path so that a call can stand directly inside LoadFromFile. The bytes are stored as
// given, which lets tests choose line ends, byte order marks and binary content.
std::string Write(const TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir / name;
  WriteFileBytes(path, bytes);
  return path;
}

// A small but complete record in the column layout of the format.
std::string Record(const std::string& origin = "        1 gatcctccat atacaacggt\n",
                   const std::string& features = "") {
  // The arguments are spliced in as whole lines: features goes behind the source qualifiers and
  // origin behind the ORIGIN line, so each must end with a line feed or the next keyword would be
  // glued to it. The LOCUS line says 20 bp whatever origin holds; tests with shorter or longer
  // sequences leave it so.
  return "LOCUS       AB000001                  20 bp    DNA     linear   BCT 01-JAN-2000\n"
         "DEFINITION  Bacillus sp. 16S rRNA gene, partial sequence.\n"
         "            second definition line\n"
         "ACCESSION   AB000001\n"
         "VERSION     AB000001.2  GI:12345\n"
         "SOURCE      Bacillus sp.\n"
         "  ORGANISM  Bacillus sp.\n"
         "            Bacteria; Firmicutes; Bacilli; Bacillales.\n"
         "FEATURES             Location/Qualifiers\n"
         "     source          1..20\n"
         "                     /organism=\"Bacillus sp.\"\n"
         "                     /mol_type=\"genomic DNA\"\n"
         "                     /strain=\"S1\"\n" +
         features + "ORIGIN\n" + origin + "//\n";
}

std::vector<std::string> Body(const std::string& text) {
  return DecodeGbkLines(text);
}

// Only stores the lines. Fields and Bases() are filled by ParseBody, which the caller runs
// afterwards; the line routines work on the stored lines without it.
void Fill(TGbkObj& g, const std::string& text) {
  for (const std::string& l : Body(text)) g.AddBodyLine(l);
}

TEST(GbkObj, ParsesTheFieldsOfARecord) {
  TGbkObj g;
  Fill(g, Record("        1 gatcctccat atacaacggt\n       21 acgte\n",
                 "     gene            1..20\n"
                 "                     /gene=\"rrs\"\n"
                 "     rRNA            1..20\n"
                 "                     /gene=\"second\"\n"
                 "                     /product=\"16S ribosomal\n"
                 "                     RNA\"\n"));
  g.ParseBody();
  // Only the first DEFINITION line is taken, although the record carries a second one.
  EXPECT_EQ(g.Fields.DEFINITION, "Bacillus sp. 16S rRNA gene, partial sequence.");
  EXPECT_EQ(g.Fields.VERSION, "AB000001.2");
  EXPECT_EQ(g.Fields.SOURCE.default_, "Bacillus sp.");
  // The lineage comes from the line under ORGANISM and loses its closing full stop.
  EXPECT_EQ(g.Fields.SOURCE.organism, "Bacteria; Firmicutes; Bacilli; Bacillales");
  EXPECT_EQ(g.Fields.FEATURES.organism, "Bacillus sp.");
  EXPECT_EQ(g.Fields.FEATURES.strain, "S1");
  // The first /gene= of the features wins; "second", further down, is ignored.
  EXPECT_EQ(g.Fields.FEATURES.gene, "rrs");
  // A quoted value that runs over two lines is joined with one blank.
  EXPECT_EQ(g.Fields.FEATURES.product, "16S ribosomal RNA");
  EXPECT_TRUE(g.Fields.FEATURES.mol_type.empty());
  // Line numbers and blanks are skipped and the letters are raised to upper case: 20 bases from
  // the first line and acgt from the second make 24.
  EXPECT_EQ(g.Bases(), "GATCCTCCATATACAACGGTACGT");  // the E is dropped
  EXPECT_EQ(g.NrOfBases(), 24);
  // The parts are set apart by two blanks. The product is left out because a gene name is there;
  // NameBuilders shows both sides of that choice.
  EXPECT_EQ(
      g.GenerateNameFromField(),
      "Bacillus sp.  Bacillus sp. 16S rRNA gene, partial sequence.  strain S1  rrs  AB000001.2");
  EXPECT_EQ(g.Comment(), "> " + g.GenerateNameFromField());
}

TEST(GbkObj, LineRoutines) {
  TGbkObj g;
  Fill(g,
       "  ORGANISM  Homo sapiens\n"
       "            Eukaryota; Metazoa.\n"
       "SOURCE\n"
       "//\n");
  // Lines are numbered from 0, and a keyword counts even when it is indented, but only in its own
  // letter case.
  EXPECT_TRUE(g.IsKeywordLine(0, "ORGANISM"));
  EXPECT_FALSE(g.IsKeywordLine(0, "organism"));
  EXPECT_TRUE(g.IsContinuationLine(1));
  EXPECT_FALSE(g.IsContinuationLine(2));
  EXPECT_EQ(g.LineValue(0), "Homo sapiens");
  // The joined value takes in the continuation lines that follow, with one blank between them,
  // while LineValue stops at the end of its own line.
  EXPECT_EQ(g.LineValueJoined(0), "Homo sapiens Eukaryota; Metazoa.");
  EXPECT_EQ(g.LineValue(2), "");
  EXPECT_TRUE(g.IsKeywordLine(2, "SOURCE"));
  // Outside the body everything reads as empty.
  EXPECT_FALSE(g.IsKeywordLine(9, "SOURCE"));
  EXPECT_FALSE(g.IsKeywordLine(-1, "SOURCE"));
  EXPECT_EQ(g.LineValue(9), "");
  EXPECT_EQ(g.LineValueJoined(3), "");
}

// Pins two narrow rules. A version is taken only when a second word follows it, so "U14680.1"
// alone gives nothing. A lineage is taken when it opens with Bacteria, Archaea or Eukarya followed
// by a semicolon and a blank; the lower-case "archaea" passes, while "Eukaryota" and
// "Bacteria;Firmicutes" do not. Just one closing full stop is cut, so "Fungi.." keeps one.
TEST(GbkObj, VersionAndLineage) {
  struct Case {
    std::string versionLine;
    std::string version;
    std::string lineage;
    std::string organism;
  } cases[] = {
      {"VERSION     U14680.1", "", "            Eukaryota; Metazoa.", ""},
      {"VERSION     U14680.1  GI:123", "U14680.1", "            Bacteria; Proteobacteria.",
       "Bacteria; Proteobacteria"},
      {"VERSION     X", "", "            archaea; Euryarchaeota", "archaea; Euryarchaeota"},
      {"VERSION     A B", "A", "            Eukarya; Fungi..", "Eukarya; Fungi."},
      {"VERSION     A B", "A", "            Bacteria;Firmicutes", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.versionLine + " / " + c.lineage);
    TGbkObj g;
    // The lineage strings bring their own twelve blanks, which make them continuation lines of
    // ORGANISM.
    Fill(g, c.versionLine + "\nSOURCE      x\n  ORGANISM  x\n" + c.lineage + "\n//\n");
    g.ParseBody();
    EXPECT_EQ(g.Fields.VERSION, c.version);
    EXPECT_EQ(g.Fields.SOURCE.organism, c.organism);
  }
}

TEST(GbkObj, OriginLineItselfGivesNoBases) {
  TGbkObj g;
  // The words after ORIGIN are full of base letters, so reading that line as sequence would put
  // extra bases in front of the five T.
  Fill(g, "ORIGIN      ACGT chromosome\n        1 ttttt\n//\n");
  g.ParseBody();
  EXPECT_EQ(g.Bases(), "TTTTT");
}

// Works on fields set by hand, without a body, so that each part of the name can be switched on
// its own.
TEST(GbkObj, NameBuilders) {
  TGbkObj g;
  g.Fields.FEATURES.organism = "E. coli";
  g.Fields.DEFINITION = "test: a/b";
  g.Fields.FEATURES.strain = "K12";
  g.Fields.FEATURES.gene = "rrsA";
  g.Fields.FEATURES.product = "16S";
  // Colon and slash each become a blank, which turns "test: a/b" into "test  a b". Product is set
  // but stays out while gene has a value.
  EXPECT_EQ(g.GenerateNameFromField(), "E. coli  test  a b  strain K12  rrsA");
  g.Fields.FEATURES.gene.clear();
  g.Fields.FEATURES.clone = "c1";
  g.Fields.FEATURES.isolate = "i2";
  g.Fields.VERSION = "V.1";
  // With gene empty the product takes its place, and clone, isolate and version follow the fixed
  // order of the parts.
  EXPECT_EQ(g.GenerateNameFromField(),
            "E. coli  test  a b  strain K12  clone c1  isolate i2  16S  V.1");
  g.NameUse_Definit = false;
  g.NameUse_Product = false;
  EXPECT_EQ(g.GenerateNameFromField(), "E. coli  strain K12  clone c1  isolate i2  V.1");
  // The file variant uses single blanks and adds "[]" and the file name up to its first blank: "my
  // file.gb" gives "my". A name without a blank, as in the next check, adds nothing. The two
  // switches turned off above still hold here.
  EXPECT_EQ(g.GenerateNameFromFile("/x/my file.gb"),
            "E. coli strain K12 clone c1 isolate i2 [] my V.1");
  EXPECT_EQ(g.GenerateNameFromFile("/x/nofile.gb"),
            "E. coli strain K12 clone c1 isolate i2 [] V.1");
}

TEST(GbkObj, FeatureValueQuotes) {
  RecordingNotifier notifier;
  // Both /note= values lack a closing quote, while /gene= and /product= between them are well
  // formed; a damaged qualifier must not disturb its neighbours.
  const std::vector<std::string> lines = {
      "     /note=\"no end", " still none", " /gene=\"g1\"", " /product=\"one", " two\"",
      " /note=\"open again", " nothing",
  };
  EXPECT_EQ(TGbkObj::FeatureValue(lines, "/gene="), "g1");
  EXPECT_EQ(TGbkObj::FeatureValue(lines, "/product="), "one two");
  EXPECT_EQ(TGbkObj::FeatureValue(lines, "/strain="), "");
  EXPECT_TRUE(notifier.Messages.empty());
  // An unclosed value with other lines after it gives an empty result and a single message, though
  // /note= occurs twice.
  EXPECT_EQ(TGbkObj::FeatureValue(lines, "/note="), "");
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_EQ(notifier.Messages[0].text,
            "[ERROR in FEATURES_SubFields]  Can't find field delimiter for /note=");
  // When the open value stands on the very last line there is nothing left to search, and the call
  // throws instead of sending a message.
  EXPECT_THROW(TGbkObj::FeatureValue({" /gene=\"open"}, "/gene="), EReadError);
}

// ---- files -----------------------------------------------------------------------------

TEST(MultiGbk, TwoRecordsAreNumberedParts) {
  TempDir dir;
  // The text behind the last closing line forms no record of its own and leaves no entry in the
  // log.
  const std::string path =
      Write(dir, "two.gb", Record() + Record("        1 aaaaacccccg\n") + "trailing text\n");
  TMultiGbk m;
  ASSERT_TRUE(m.LoadFromFile(path));
  ASSERT_EQ(m.Count(), 2);
  EXPECT_EQ(m.FileName(), path);
  EXPECT_EQ(m.GetItem(0).FileName(), dir / "[0] two.gb");
  EXPECT_EQ(m.GetItem(1).FileName(), dir / "[1] two.gb");
  EXPECT_TRUE(m.GetItem(0).IsPart);
  EXPECT_TRUE(m.GetItem(1).IsPart);
  EXPECT_EQ(m.GetItem(1).Bases(), "AAAAACCCCCG");
  // The closing line stays in the record's body.
  EXPECT_EQ(m.GetItem(0).Body().back(), "//");
  EXPECT_EQ(m.Log.Count(), 0);
  EXPECT_THROW(m.GetItem(2), EIndexError);
}

TEST(MultiGbk, OneRecordKeepsThePlainName) {
  TempDir dir;
  TMultiGbk m;
  // "//x" still ends a record; CR-only line ends.
  std::string text = Record();
  // The replacement has to come before the line ends are changed, because it searches for the line
  // feed.
  text.replace(text.rfind("//\n"), 3, "//x\n");
  for (char& c : text)
    if (c == '\n') c = '\r';
  ASSERT_TRUE(m.LoadFromFile(Write(dir, "one.gbk", text)));
  ASSERT_EQ(m.Count(), 1);
  EXPECT_FALSE(m.GetItem(0).IsPart);
  EXPECT_EQ(m.GetItem(0).FileName(), dir / "one.gbk");
  EXPECT_EQ(m.GetItem(0).Bases(), "GATCCTCCATATACAACGGT");
}

// Text on a record's closing line is no part of the sequence, and the record count counts
// exactly the lines the records are split at.
TEST(MultiGbk, ClosingLineWithTextEndsTheSequenceAndIsCounted) {
  TempDir dir;
  std::string first = Record("        1 acgtacgtac\n");
  // "trailing text" contains letters such as t, a and g, so any leak into the sequence would show
  // in Bases().
  first.replace(first.rfind("//\n"), 3, "// trailing text\n");
  std::string second = Record("        1 ccccc\n");
  second.replace(second.rfind("//\n"), 3, "//\t\n");
  const std::string text = first + second + Record();
  const std::string path = Write(dir, "three.gb", text);
  TMultiGbk m;
  ASSERT_TRUE(m.LoadFromFile(path));
  ASSERT_EQ(m.Count(), 3);
  EXPECT_EQ(m.GetItem(0).Bases(), "ACGTACGTAC");
  EXPECT_EQ(m.GetItem(1).Bases(), "CCCCC");
  EXPECT_EQ(CountGbkRecords(text), 3);
  EXPECT_EQ(GbkRecordCount(path), 3);

  // The same in UTF-16: the count reads the text as the reader does.
  std::string le = "\xFF\xFE";
  // The text is plain ASCII, so a zero byte after each character is all that UTF-16 little-endian
  // needs.
  for (char c : text) {
    le += c;
    le += '\0';
  }
  const std::string wide = Write(dir, "wide.gb", le);
  // The same object is loaded again: three records, not six, shows that the earlier ones were
  // dropped.
  ASSERT_TRUE(m.LoadFromFile(wide));
  EXPECT_EQ(m.Count(), 3);
  EXPECT_EQ(GbkRecordCount(wide), 3);
}

TEST(MultiGbk, PrefixWidth) {
  TempDir dir;
  std::string text;
  // Twelve records need two digits, so the first is numbered [00]; with two records the prefix was
  // [0].
  for (int k = 0; k < 12; ++k) text += Record();
  TMultiGbk m;
  ASSERT_TRUE(m.LoadFromFile(Write(dir, "many.gbwithparts", text)));
  ASSERT_EQ(m.Count(), 12);
  EXPECT_EQ(m.GetItem(0).FileName(), dir / "[00] many.gbwithparts");
  EXPECT_EQ(m.GetItem(11).FileName(), dir / "[11] many.gbwithparts");
}

TEST(MultiGbk, ShortRecordsAndFailures) {
  RecordingNotifier notifier;
  TempDir dir;
  std::string junk;
  // 37 is odd, so each run of 256 bytes holds every byte value once. The first zero is at i = 145,
  // as 37 x 145 + 11 = 5376 = 21 x 256, and that is the offset the error text names.
  for (int i = 0; i < 5000; ++i) junk.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  std::string textJunk = junk;
  // Without its zero bytes the same junk gets past the binary check and fails later, for want of a
  // closing line.
  std::replace(textJunk.begin(), textJunk.end(), '\0', '\x01');
  // With write false the file is not created. Four-base records are dropped with a warning, and
  // the load fails only if no record is kept: "four.gb" fails, "mixed.gb" succeeds. In "open.gb"
  // the unclosed /gene= is the last feature line, the case in which FeatureValue throws; the load
  // turns it into a log error.
  struct Case {
    std::string name;
    std::string bytes;
    bool write;
    bool result;
    std::string errors;
    std::string warnings;
  } cases[] = {
      {"missing.gb", "", false, false, "File does not exist!", ""},
      {"a.fasta", Record(), true, false, "Invalid file type.", ""},
      {"empty.gb", "", true, false, "Cannot find end of the file.", ""},
      {"noend.gb", Record().substr(0, Record().size() - 3), true, false,
       "Cannot find end of the file.", ""},
      {"four.gb", Record("        1 acgt\n"), true, false, "File is invalid or empty.",
       "Part contains no bases!"},
      {"noorigin.gb", "LOCUS       X\nDEFINITION  y\n//\n", true, false,
       "File is invalid or empty.", "Part contains no bases!"},
      {"mixed.gb", Record("        1 acgt\n") + Record(), true, true, "",
       "Part contains no bases!"},
      {"open.gb", Record("        1 acgtacgt\n", "                     /gene=\"rrs\n"), true, false,
       "File cannot be loaded.", ""},
      {"junk.gb", junk, true, false,
       "Not a text sample: the file holds binary data (a NUL byte at offset 145).", ""},
      {"text junk.gb", textJunk, true, false, "Cannot find end of the file.", ""},
      {"trace.gb", AbifBuilder::Typical().Build(), true, false,
       "Not a text sample: the file starts with an ABIF signature (a trace file under a text "
       "file's extension).",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMultiGbk m;
    EXPECT_EQ(m.LoadFromFile(c.write ? Write(dir, c.name, c.bytes) : dir / c.name), c.result);
    EXPECT_EQ(m.Log.GetErrors(), c.errors);
    EXPECT_EQ(m.Log.GetWarnings(), c.warnings);
  }
  // The outcomes go to the object's log and none reaches the notifier.
  EXPECT_TRUE(notifier.Messages.empty());
}

TEST(MultiGbk, OneKeptRecordOfTwoIsNotAPart) {
  TempDir dir;
  TMultiGbk m;
  ASSERT_TRUE(m.LoadFromFile(Write(dir, "mixed.gb", Record("        1 acgt\n") + Record())));
  // Numbering and IsPart follow the records that were kept, not those found in the file.
  ASSERT_EQ(m.Count(), 1);
  EXPECT_FALSE(m.GetItem(0).IsPart);
  EXPECT_EQ(m.GetItem(0).FileName(), dir / "mixed.gb");
}

TEST(MultiGbk, FailedLoadLeavesNoEarlierRecords) {
  TempDir dir;
  TMultiGbk m;
  ASSERT_TRUE(m.LoadFromFile(Write(dir, "a.gb", Record())));
  // A load that fails early, on a missing file or a wrong extension, must still empty the object.
  EXPECT_FALSE(m.LoadFromFile(dir / "missing.gb"));
  EXPECT_EQ(m.Count(), 0);
  ASSERT_TRUE(m.LoadFromFile(dir / "a.gb"));
  EXPECT_FALSE(m.LoadFromFile(Write(dir, "a.txt", Record())));
  EXPECT_EQ(m.Count(), 0);
}

TEST(MultiGbk, ByteOrderMarks) {
  TempDir dir;
  const std::string text = Record();
  std::string le = "\xFF\xFE";
  std::string be = "\xFE\xFF";
  for (char c : text) {
    le += c;
    le += '\0';
    be += '\0';
    be += c;
  }
  for (const auto& [name, bytes] :
       {std::pair<std::string, std::string>{"u8.gb", "\xEF\xBB\xBF" + text},
        {"le.gb", le},
        {"be.gb", be}}) {
    SCOPED_TRACE(name);
    TMultiGbk m;
    ASSERT_TRUE(m.LoadFromFile(Write(dir, name, bytes)));
    EXPECT_EQ(m.GetItem(0).Bases(), "GATCCTCCATATACAACGGT");
    EXPECT_EQ(m.GetItem(0).Fields.VERSION, "AB000001.2");
  }
  // Windows-1252 without a mark.
  std::string ansi = Record();
  // The 12 characters are the whole qualifier with its quotes. The single byte E9 before a quote
  // is not valid UTF-8, so the text has to be read as Windows-1252, and é comes back as the two
  // bytes C3 A9.
  ansi.replace(ansi.find("/strain=\"S1\""), 12, "/strain=\"S\xE9\"");
  TMultiGbk m;
  ASSERT_TRUE(m.LoadFromFile(Write(dir, "ansi.gb", ansi)));
  EXPECT_EQ(m.GetItem(0).Fields.FEATURES.strain, "S\xC3\xA9");
}

TEST(MultiGbk, RealGenBankFile) {
  VEXIL_REQUIRE_TESTDATA(data);
  const std::filesystem::path gb = data / "oracle/assembly/HS14680.gb";
  const std::filesystem::path fa = data / "oracle/assembly/HS14680.fasta";
  if (!std::filesystem::exists(gb) || !std::filesystem::exists(fa))
    GTEST_SKIP() << "HS14680 files missing";
  TMultiGbk m;
  ASSERT_TRUE(m.LoadFromFile(gb.string()));
  ASSERT_EQ(m.Count(), 1);
  const TGbkObj& g = m.GetItem(0);
  EXPECT_EQ(g.NrOfBases(), 5711);
  EXPECT_EQ(g.Fields.DEFINITION,
            "Homo sapiens breast and ovarian cancer susceptibility (BRCA1) mRNA,");
  EXPECT_EQ(g.Fields.VERSION, "");  // "U14680.1" has no second word
  EXPECT_EQ(g.Fields.SOURCE.default_, "Homo sapiens (human)");
  EXPECT_EQ(g.Fields.SOURCE.organism, "");  // Eukaryota is not a lineage that counts
  EXPECT_FALSE(g.IsPart);

  TSimpleSeqObj ref;
  ASSERT_TRUE(ref.LoadFromFile(fa.string()));
  // The FASTA file goes through a different reader, which makes this a check of the whole sequence
  // and not just of its length.
  EXPECT_EQ(g.Bases(), ref.Bases());
}

TEST(GbkObj, SaveAsFastaAndAutoName) {
  TempDir dir;
  TMultiGbk m;
  const std::string src = Write(dir, "rec.gb", Record());
  ASSERT_TRUE(m.LoadFromFile(src));
  TGbkObj& g = m.GetItem(0);
  const std::string name = g.GenerateNameFromField();

  ASSERT_TRUE(g.SaveAsFasta(dir / "out.fasta"));
  // The header line ends with a blank and CR LF, and no line break follows the bases.
  EXPECT_EQ(ReadFileBytes(dir / "out.fasta"), "> " + name + " \r\nGATCCTCCATATACAACGGT");

  // Never over the file the record came from.
  EXPECT_FALSE(g.SaveAsFasta(src));
  EXPECT_EQ(ReadFileBytes(src), Record());

  ASSERT_TRUE(g.SaveAsFasta_AutoName(dir.str()));
  const std::string first = dir / (name + ".FASTA");
  // Saving under an automatic name makes the new file the object's FileName.
  EXPECT_EQ(g.FileName(), first);
  EXPECT_EQ(ReadFileBytes(first), "> " + name + " \r\nGATCCTCCATATACAACGGT");
  ASSERT_TRUE(g.SaveAsFasta_AutoName(dir.str()));
  // The name is taken by now, so a number is added and the first file is not overwritten.
  EXPECT_EQ(g.FileName(), dir / (name + " (2).FASTA"));

  // A definition of 300 characters makes the generated file name too long; the call returns false
  // and logs a warning that starts with the text below.
  g.Fields.DEFINITION = std::string(300, 'd');
  EXPECT_FALSE(g.SaveAsFasta_AutoName(dir.str()));
  EXPECT_EQ(g.Log.GetWarnings().rfind(" File name is too long: ", 0), 0u);
}

TEST(GbkObj, SingleFileLoaderWarnsAndGivesNothing) {
  RecordingNotifier notifier;
  TempDir dir;
  TGbkObj g;
  EXPECT_EQ(g.LoadFromFile(Write(dir, "a.gb", Record())), "");
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_EQ(notifier.Messages[0].kind, TMsgKind::mkWarning);
  EXPECT_EQ(notifier.Messages[0].text,
            "TGbkObj.LoadFromFile \r\nNot implemented yet! \r\nPlease use the TMultiGbk object to "
            "load files from disk.");
  // The file name is recorded although nothing was read: the body holds one line and there are no
  // bases.
  EXPECT_EQ(g.FileName(), dir / "a.gb");
  EXPECT_EQ(g.Body().size(), 1u);
  EXPECT_EQ(g.NrOfBases(), 0);
}

}  // namespace
}  // namespace vexil
