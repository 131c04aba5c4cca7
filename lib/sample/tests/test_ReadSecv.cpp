/*
 * Exercises the single-record sequence object and the multi-record reader, which have different
 * rules for the same text, through GoogleTest. Most tests write exact bytes into a temporary
 * folder, load them, and compare bases, comment, file type and log text. Writer tests go the other
 * way: they set an object up in memory, save it and read the file back byte for byte. Load
 * problems are expected in the object's log, while failed saves and splits reach the user through
 * the notifier, so several tests create a recorder first and check what it caught.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AbifBuilder.h"
#include "ReadSecv.h"
#include "VexilErrors.h"
#include "VexilGccBugs.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

using testing::AbifBuilder;
using testing::ReadFileBytes;
using testing::RecordingNotifier;
using testing::TempDir;
using testing::WriteFileBytes;

// Both loaders give this same reason. The single-record loader logs it bare, while the
// multi-record one adds two spaces and the path, so a change of wording here touches both failure
// tables.
constexpr const char* kAbifReason =
    "Not a text sample: the file starts with an ABIF signature (a trace file under a text "
    "file's extension).";
constexpr const char* kScfReason =
    "Not a text sample: the file starts with an SCF signature (a trace file under a text "
    "file's extension).";

// Returns the full path so that a call can stand directly inside LoadFromFile. The bytes travel as
// a std::string with its own length, so NUL bytes inside them are kept.
std::string Write(const TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir / name;
  WriteFileBytes(path, bytes);
  return path;
}

std::string Repeat(const std::string& unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

// ---- setters ---------------------------------------------------------------------------

TEST(SimpleSeqObj, CommentSetter) {
  // The comment is trimmed at both ends but keeps its inner tab, and "> " goes in front when the
  // text does not already start with ">".
  TSimpleSeqObj s;
  s.FileName = "/data/read 1.fasta";
  s.SetComment("  hello\tthere \r\n");
  EXPECT_EQ(s.Comment(), "> hello\tthere");
  s.SetComment(">x");
  EXPECT_EQ(s.Comment(), ">x");
  // The literal is split because a hex escape takes every hex digit that follows: "\x01c" would be
  // the single character 0x1C, and the expected "c" would be gone.
  s.SetComment(
      "a\r\nb\x01"
      "c");
  EXPECT_EQ(s.Comment(), "> abc");
  // With nothing left after trimming, the comment falls back to the file name without folder and
  // extension. That is why FileName is set at the top of this test.
  s.SetComment(" \r\n ");
  EXPECT_EQ(s.Comment(), "> read 1");
}

TEST(SimpleSeqObj, BaseSetterCleansButKeepsLetters) {
  TSimpleSeqObj s;
  // The gaps, the space, the digits and the line break go, which leaves a, c, G, T, x and X: six
  // letters. The setter neither changes case nor turns X into N, unlike the file loaders tested
  // below.
  s.SetBases("ac-GT 12\r\nxX-");
  EXPECT_EQ(s.Bases(), "acGTxX");
  EXPECT_EQ(s.NrOfBases(), 6);
}

TEST(SimpleSeqObj, ClearKeepsMetaData) {
  TSimpleSeqObj s;
  VEXIL_GCC_BUG_105329_BEGIN
  s.MetaData = "m";
  VEXIL_GCC_BUG_105329_END
  s.RowLength = 10;
  s.Offset = 4;
  s.SetBases("ACGT");
  s.Clear();
  // MetaData outlives Clear while the row length returns to 70 and the offset to -1. An object
  // that is reused therefore carries its old MetaData into the next FASTA header unless the caller
  // resets it.
  EXPECT_EQ(s.MetaData, "m");
  EXPECT_EQ(s.RowLength, 70);
  EXPECT_EQ(s.Offset, -1);
  EXPECT_EQ(s.FileType, bfNone);
  EXPECT_TRUE(s.Bases().empty());
}

// ---- single-record loader ---------------------------------------------------------------

TEST(SimpleSeqObj, LoadsCommentAndCleanedUpperCaseBases) {
  TempDir dir;
  TSimpleSeqObj s;
  // Loading upper-cases the letters, which SetBases does not. The second row "ac gt12" loses its
  // space and digits and adds ACGT to the first row's four bases.
  ASSERT_TRUE(s.LoadFromFile(Write(dir, "a.fasta", ">x\r\nacgt\r\nac gt12\r\n")));
  EXPECT_EQ(s.Comment(), ">x");
  EXPECT_EQ(s.Bases(), "ACGTACGT");
  EXPECT_EQ(s.FileType, bfFAS);
  EXPECT_EQ(s.FileName, dir / "a.fasta");
  EXPECT_EQ(s.ParentName, dir / "a.fasta");
  EXPECT_EQ(s.Log.Count(), 0);
}

TEST(SimpleSeqObj, FirstLineWithoutHeaderIsBases) {
  TempDir dir;
  TSimpleSeqObj s;
  // Without a ">" the first line is sequence, even when it looks like a name. From "seq1" the S
  // stays, as it is an IUPAC ambiguity code, E and Q each become N, and the digit is dropped,
  // which gives SNN before ACGT. The comment then comes from the file name.
  ASSERT_TRUE(s.LoadFromFile(Write(dir, "my read.seq", "seq1\nAC-GT\n")));
  EXPECT_EQ(s.Comment(), "> my read");
  EXPECT_EQ(s.Bases(), "SNNACGT");
  EXPECT_EQ(s.FileType, bfSEQ);
}

TEST(SimpleSeqObj, GreaterSignInsideFirstLineMakesComment) {
  TempDir dir;
  TSimpleSeqObj s;
  // A ">" anywhere in the first line makes that line the comment. As it does not lead the line
  // here, the usual "> " is still put in front. The lone carriage returns count as line ends.
  ASSERT_TRUE(s.LoadFromFile(Write(dir, "a.txt", "name>1\rACGT\r")));
  EXPECT_EQ(s.Comment(), "> name>1");
  EXPECT_EQ(s.Bases(), "ACGT");
  EXPECT_EQ(s.FileType, bfTXT);
  EXPECT_TRUE(s.Log.GetWarnings().empty());
}

TEST(SimpleSeqObj, GreaterSignInsideCommentIsNotASecondRecord) {
  TempDir dir;
  TSimpleSeqObj s;
  ASSERT_TRUE(s.LoadFromFile(Write(dir, "a.fa", ">a > b\nACGT\n")));
  EXPECT_EQ(s.Comment(), ">a > b");
  EXPECT_TRUE(s.Log.GetWarnings().empty());
}

TEST(SimpleSeqObj, SeveralRecordsGiveWarningAndFirstRecordsBases) {
  TempDir dir;
  TSimpleSeqObj s;
  // Reading ends at the second header: the rows AAAA and CC are joined, and the later records only
  // cause the warning.
  ASSERT_TRUE(s.LoadFromFile(Write(dir, "a.fa", ">one\nAAAA\nCC\n>two\nGGGG\n>three\nTT\n")));
  EXPECT_EQ(s.Log.GetWarnings(), "This FASTA file has no comments");
  EXPECT_EQ(s.Comment(), ">one");
  EXPECT_EQ(s.Bases(), "AAAACC");

  // The first record alone decides. It has no bases, so the load fails although the second record
  // holds GGGG.
  ASSERT_FALSE(s.LoadFromFile(Write(dir, "b.fa", ">one\n>two\nGGGG\n")));
  EXPECT_EQ(s.Log.GetErrors(), "The file contains no bases! ");
}

// Puts the byte-order mark first, then widens each character with a zero byte on the side that the
// byte order asks for. This is valid UTF-16 only for ASCII input.
std::string Utf16(const std::string& ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // The braces matter: they build a two-character string from the list, while round brackets would
  // select the count-and-character constructor.
  for (char c : ascii) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

// A byte-order mark is no part of the text: with a UTF-8 mark, or in UTF-16 with its mark,
// every plain sequence file reads as its plain twin does, in both loaders.
TEST(SimpleSeqObj, AByteOrderMarkReadsLikeThePlainText) {
  const std::string fasta = ">read1 some description\r\nACGTACGTAAACCCGGGTTT\r\nacgt\r\n";
  const std::string bare = "ACGTACGTAAACCCGGGTTT\nACGT\n";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {{"a.fasta", fasta},
               {"a.seq", bare},
               {"a.txt", bare},
               {"b.fasta", ">two\nACGTAC\n>three\nTTTTGG\n"}};
  for (const Case& c : cases) {
    TempDir dir;
    TSimpleSeqObj plain;
    // The unmarked file is loaded first to give the reference, so the marked copies are held
    // against what the loaders really do and not against fixed strings.
    ASSERT_TRUE(plain.LoadFromFile(Write(dir, c.name, c.text)));
    TMultiFasta plainMulti;
    ASSERT_TRUE(plainMulti.LoadFromFile(dir / c.name));
    for (const std::string& marked :
         {"\xEF\xBB\xBF" + c.text, Utf16(c.text, false), Utf16(c.text, true)}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(marked.size()));
      TSimpleSeqObj s;
      // The marked copy takes the same name as the plain file. Comments and record names can
      // derive from the file name, so another name would make them differ for a reason that has
      // nothing to do with the mark.
      ASSERT_TRUE(s.LoadFromFile(Write(dir, c.name, marked)));
      EXPECT_EQ(s.Bases(), plain.Bases());
      EXPECT_EQ(s.Comment(), plain.Comment());
      // Comparing the whole log also covers b.fasta, whose second record makes the single-record
      // loader warn.
      EXPECT_EQ(s.Log.GetText(), plain.Log.GetText());
      TMultiFasta m;
      ASSERT_TRUE(m.LoadFromFile(dir / c.name));
      ASSERT_EQ(m.Count(), plainMulti.Count());
      for (int i = 0; i < m.Count(); ++i) {
        EXPECT_EQ(m.GetItem(i).Bases(), plainMulti.GetItem(i).Bases());
        EXPECT_EQ(m.GetItem(i).Comment(), plainMulti.GetItem(i).Comment());
        EXPECT_EQ(m.GetItem(i).FileName, plainMulti.GetItem(i).FileName);
      }
      // One function counts headers in a file and the other in text already in memory. The count
      // must be the same with or without a mark.
      EXPECT_EQ(FastaRecordCount(dir / c.name), CountFastaRecords(c.text));
    }
  }
  EXPECT_EQ(CountFastaRecords(fasta), 1);
}

// Behind a mark the text is Unicode: a comment keeps its characters, and a letter that is no
// base becomes one N (one "?" in the multi-record reader), as one Windows-1252 byte does.
TEST(SimpleSeqObj, MarkedTextIsUnicode) {
  TempDir dir;
  TSimpleSeqObj s;
  // The accented letter between AC and GT takes two bytes in UTF-8 but must give one N, so the
  // text has to be decoded before the bases are cleaned.
  ASSERT_TRUE(
      s.LoadFromFile(Write(dir, "a.fa", "\xEF\xBB\xBF>caf\xC3\xA9 \xE2\x82\xAC\nAC\xC3\xA9GT\n")));
  EXPECT_EQ(s.Comment(), ">caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(s.Bases(), "ACNGT");
  TMultiFasta m;
  ASSERT_TRUE(m.LoadFromFile(dir / "a.fa"));
  EXPECT_EQ(m.GetItem(0).Comment(), ">caf? ?");
  EXPECT_EQ(m.GetItem(0).Bases(), "ACNGT");
  // A mark with nothing behind it counts as an empty file and gives the same error as a file of
  // zero bytes.
  ASSERT_FALSE(s.LoadFromFile(Write(dir, "b.fa", "\xEF\xBB\xBF")));
  EXPECT_EQ(s.Log.GetErrors(), "This FASTA file is blank");
}

TEST(SimpleSeqObj, LoadFailures) {
  RecordingNotifier notifier;
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.fasta");
  struct Case {
    std::string name;
    std::string bytes;  // not written when empty and name has no file
    // Needed because empty bytes alone are ambiguous: empty.fasta must exist with zero length,
    // while missing.fasta must not exist at all.
    bool write;
    // The full error text is compared, trailing space included. Rows with NUL bytes pass an
    // explicit length, since a string built from a plain literal would end at the first NUL. In
    // nul.txt the bytes ">x", the line feed and "AC" fill offsets 0 to 4, so the NUL is found at
    // 5.
    std::string error;
  } cases[] = {
      {"missing.fasta", "", false, "The file does not exist or it is not valid!"},
      {"folder.fasta", "", false, "This is a folder, not a file."},  // named for what it is
      {"a.ab1", ">x\nACGT\n", true, "Unsupported file type!"},
      {"noext", ">x\nACGT\n", true, "Unsupported file type!"},
      {"empty.fasta", "", true, "This FASTA file is blank"},
      {"breaks.fasta", "\r\n\n\r\r\n", true,
       "Cannot load sample. The file holds only empty lines."},
      {"header.fasta", ">only a header\r\n", true, "The file contains no bases! "},
      {"header2.fasta", ">only a header", true, "The file contains no bases! "},
      {"trace.fsa", AbifBuilder::Typical().Build(), true, kAbifReason},
      {"trace.seq", std::string(".scf\0\0\x03\0", 8) + std::string(200, 'A'), true, kScfReason},
      {"nul.txt", std::string(">x\nAC\0GT\n", 10), true,
       "Not a text sample: the file holds binary data (a NUL byte at offset 5)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.write ? Write(dir, c.name, c.bytes) : dir / c.name;
    TSimpleSeqObj s;
    EXPECT_FALSE(s.LoadFromFile(path));
    EXPECT_EQ(s.Log.GetErrors(), c.error);
    EXPECT_TRUE(s.Bases().empty());
  }
  // A failed load is reported through the log only; no message may reach the user.
  EXPECT_TRUE(notifier.Messages.empty());
}

// The text view saves through this object: a file it refused must never get text written
// over it.
TEST(SimpleSeqObj, ARefusedBinaryFileIsNeverSavedOver) {
  TempDir dir;
  const std::string trace = AbifBuilder::Typical().Build();
  const std::string path = Write(dir, "fragments.fsa", trace);
  TSimpleSeqObj s;
  // A good file is loaded first so that FileName and FileType hold real values. The refused load
  // then has to clear them, not just leave them unset.
  ASSERT_TRUE(s.LoadFromFile(Write(dir, "a.fasta", ">x\nACGT\n")));
  EXPECT_FALSE(s.LoadFromFile(path));
  EXPECT_TRUE(s.FileName.empty());
  EXPECT_EQ(s.FileType, bfNone);
  // Gives the object something to write, so that Save fails because of the cleared name and type
  // and not for want of bases.
  s.SetBases("ACGT");
  EXPECT_FALSE(s.Save());
  EXPECT_EQ(ReadFileBytes(path), trace);
}

TEST(SimpleSeqObj, LoadClearsEarlierContent) {
  TempDir dir;
  TSimpleSeqObj s;
  ASSERT_TRUE(s.LoadFromFile(Write(dir, "a.fasta", ">x\nACGT\n")));
  EXPECT_FALSE(s.LoadFromFile(dir / "missing.fasta"));
  EXPECT_TRUE(s.Bases().empty());
  EXPECT_TRUE(s.Comment().empty());
  // The single entry is the error of the second load.
  EXPECT_EQ(s.Log.Count(), 1);
}

TEST(SimpleSeqObj, BinaryJunkAndLongLinesDoNotBreakTheLoader) {
  TempDir dir;
  std::string junk;
  // The multiplier is odd, so each run of 256 steps gives every byte value once, NUL and both
  // line-end characters included.
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  TSimpleSeqObj s;
  // The result is ignored on purpose: the loader may accept or refuse the junk, but no stray
  // character may end up in the bases or the comment.
  s.LoadFromFile(Write(dir, "junk.fasta", junk));
  for (char c : s.Bases()) EXPECT_TRUE(IsDnaChar(c)) << int(static_cast<unsigned char>(c));
  EXPECT_EQ(s.Comment().find('\r'), std::string::npos);
  EXPECT_EQ(s.Comment().find('\n'), std::string::npos);

  const std::string longLine = Repeat("acgt", 250000);
  ASSERT_TRUE(
      s.LoadFromFile(Write(dir, "long.fasta", ">" + Repeat("c", 100000) + "\n" + longLine)));
  // The four-letter unit repeated 250000 times makes one line of a million bases. The comment is
  // 100000 letters plus its ">".
  EXPECT_EQ(s.NrOfBases(), 1000000);
  EXPECT_EQ(s.Comment().size(), 100001u);
}

TEST(SimpleSeqObj, CommentIsWindows1252) {
  TempDir dir;
  TSimpleSeqObj s;
  ASSERT_TRUE(s.LoadFromFile(Write(dir, "a.fasta", ">caf\xE9 \x80\nACGT\n")));
  // In a file without a mark each byte is one Windows-1252 character: 0xE9 becomes the accented e
  // and 0x80 the euro sign, both held in memory as UTF-8. Saving turns them back into the same
  // single bytes.
  EXPECT_EQ(s.Comment(), ">caf\xC3\xA9 \xE2\x82\xAC");
  ASSERT_TRUE(s.SaveAsFasta(dir / "b.fasta"));
  EXPECT_EQ(ReadFileBytes(dir / "b.fasta"), ">caf\xE9 \x80 \r\nACGT");
}

TEST(SimpleSeqObj, RealFastaFiles) {
  VEXIL_REQUIRE_TESTDATA(data);
  const std::filesystem::path folder = data / "seqflow16s";
  struct Case {
    const char* file;
    const char* comment;
    int bases;
  } cases[] = {
      {"0001_31525103103397_(3sm1)_[16SF].fasta", ">0001_31525103103397_(3sm1)_[16SF]", 1237},
      {"0002_31525103103397_(3sm1)_[16SR].fasta", ">0002_31525103103397_(3sm1)_[16SR]", 1183},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (folder / c.file).string();
    // GTEST_SKIP leaves the whole test, so one missing file also skips the files after it.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "missing " << path;
    const std::string raw = ReadFileBytes(path);
    // The expected bases are taken straight from the raw bytes after the first line, with only
    // line ends removed. That fits both loaders only as long as these files hold plain upper-case
    // bases, because just the single-record loader changes case.
    std::string expected;
    for (std::size_t p = raw.find('\n') + 1; p < raw.size(); ++p)
      if (raw[p] != '\n' && raw[p] != '\r') expected.push_back(raw[p]);

    TSimpleSeqObj s;
    ASSERT_TRUE(s.LoadFromFile(path));
    EXPECT_EQ(s.Comment(), c.comment);
    EXPECT_EQ(s.NrOfBases(), c.bases);
    EXPECT_EQ(s.Bases(), expected);

    TMultiFasta m;
    ASSERT_TRUE(m.LoadFromFile(path));
    ASSERT_EQ(m.Count(), 1);
    EXPECT_FALSE(m.GetItem(0).IsPart);
    EXPECT_EQ(m.GetItem(0).FileName, path);
    EXPECT_EQ(m.GetItem(0).Bases(), expected);
    EXPECT_EQ(m.Log.Count(), 0);
  }
}

// ---- writers ---------------------------------------------------------------------------

TEST(SimpleSeqObj, FastaLayoutIsByteExact) {
  TempDir dir;
  // Seventy bases fill exactly one row at the default row length.
  const std::string b70 = Repeat("ACGTACGTAC", 7);
  // A line break follows each full row but not a partial last one: 3 bases end without a break, 70
  // end with one, and 141 give two full rows and then a bare T. The header is the comment, a space
  // and the MetaData, so with empty MetaData it ends in a space.
  struct Case {
    std::string bases;
    std::string expected;
  } cases[] = {
      {"", ">x \r\n"},
      {"ACG", ">x \r\nACG"},
      {b70, ">x \r\n" + b70 + "\r\n"},
      {b70 + b70, ">x \r\n" + b70 + "\r\n" + b70 + "\r\n"},
      {b70 + b70 + "T", ">x \r\n" + b70 + "\r\n" + b70 + "\r\nT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bases.size());
    TSimpleSeqObj s;
    s.SetComment(">x");
    s.SetBases(c.bases);
    ASSERT_TRUE(s.SaveAsFasta(dir / "out.fasta"));
    EXPECT_EQ(ReadFileBytes(dir / "out.fasta"), c.expected);
    EXPECT_EQ(s.FileType, bfFAS);
    EXPECT_EQ(s.FileName, dir / "out.fasta");
  }
}

TEST(SimpleSeqObj, FastaHeaderDoesNotGrowOnRepeatedSaves) {
  TempDir dir;
  TSimpleSeqObj s;
  s.SetComment("contig");
  s.SetBases("ACGT");
  s.MetaData = "m";
  ASSERT_TRUE(s.SaveAsFasta(dir / "a.fasta"));
  // MetaData is joined to the comment only in the written file. If it were stored back into the
  // comment, this second save would write "> contig m m".
  ASSERT_TRUE(s.SaveAsFasta(dir / "a.fasta"));
  EXPECT_EQ(ReadFileBytes(dir / "a.fasta"), "> contig m\r\nACGT");
  EXPECT_EQ(s.Comment(), "> contig");
  // A line break inside MetaData would split the header and turn its tail into sequence. The two
  // break characters come out as four spaces instead.
  s.MetaData = "two\r\nlines";
  ASSERT_TRUE(s.SaveAsFasta(dir / "b.fasta"));
  EXPECT_EQ(ReadFileBytes(dir / "b.fasta"), "> contig two    lines\r\nACGT");
}

TEST(SimpleSeqObj, FastaDefaultCommentAndRowLength) {
  TempDir dir;
  TSimpleSeqObj s;
  s.SetBases("ACGTACG");
  // Seven bases in rows of three give 3, 3 and 1. No comment was set, so the header takes the name
  // of the file being written.
  s.RowLength = 3;
  ASSERT_TRUE(s.SaveAsFasta(dir / "contig 7.fas"));
  EXPECT_EQ(ReadFileBytes(dir / "contig 7.fas"), "> contig 7 \r\nACG\r\nTAC\r\nG");
}

TEST(SimpleSeqObj, SeqAndTxtAreBareBases) {
  TempDir dir;
  TSimpleSeqObj s;
  s.SetComment(">x");
  // At 160 bases this is longer than two default rows, so the comparison shows that these formats
  // do not wrap.
  s.SetBases(Repeat("ACGT", 40));
  s.FileName = "keep";
  ASSERT_TRUE(s.SaveAsSEQ(dir / "a.seq"));
  EXPECT_EQ(s.FileType, bfSEQ);
  ASSERT_TRUE(s.SaveAsTxt(dir / "a.txt"));
  EXPECT_EQ(s.FileType, bfTXT);
  // The bare formats update FileType but leave FileName alone, whereas SaveAsFasta changes both.
  EXPECT_EQ(s.FileName, "keep");
  EXPECT_EQ(ReadFileBytes(dir / "a.seq"), Repeat("ACGT", 40));
  EXPECT_EQ(ReadFileBytes(dir / "a.txt"), Repeat("ACGT", 40));
}

TEST(SimpleSeqObj, SaveFollowsFileType) {
  TempDir dir;
  TSimpleSeqObj s;
  s.SetComment(">x");
  s.SetBases("ACGT");
  s.FileName = dir / "a.fasta";
  EXPECT_FALSE(s.Save());  // bfNone writes nothing
  EXPECT_FALSE(std::filesystem::exists(dir / "a.fasta"));
  // Save and SaveAs pick the format from FileType and ignore the extension: b.fasta receives bare
  // bases here, and c.dat below receives a FASTA record.
  s.FileType = bfSEQ;
  ASSERT_TRUE(s.SaveAs(dir / "b.fasta"));
  EXPECT_EQ(ReadFileBytes(dir / "b.fasta"), "ACGT");
  s.FileType = bfFAS;
  ASSERT_TRUE(s.SaveAs(dir / "c.dat"));
  EXPECT_EQ(ReadFileBytes(dir / "c.dat"), ">x \r\nACGT");
}

TEST(SimpleSeqObj, SaveAutoDetectByExtension) {
  RecordingNotifier notifier;
  TempDir dir;
  TSimpleSeqObj s;
  s.SetComment(">x");
  s.SetBases("ACGT");
  struct Case {
    std::string name;
    std::string bytes;
  } cases[] = {
      {"a.FASTA", ">x \r\nACGT"}, {"a.fsa", ">x \r\nACGT"}, {"a.seq", "ACGT"}, {"a.TXT", "ACGT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Save_AutoDetect works the other way round: the extension decides, in upper or lower case,
    // and FileType does not have to be set.
    s.FileName = dir / c.name;
    ASSERT_TRUE(s.Save_AutoDetect());
    EXPECT_EQ(ReadFileBytes(dir / c.name), c.bytes);
  }
  EXPECT_TRUE(notifier.Messages.empty());

  s.FileName = dir / "a.gbk";
  EXPECT_FALSE(s.Save_AutoDetect());
  EXPECT_FALSE(std::filesystem::exists(dir / "a.gbk"));
  ASSERT_EQ(notifier.Messages.size(), 1u);
  // An unsupported extension is reported to the user as a bug report, and no file is created.
  EXPECT_EQ(notifier.Messages[0].kind, TMsgKind::mkBugReport);
  EXPECT_NE(notifier.Messages[0].text.find("File type not supported.\r\n" + (dir / "a.gbk")),
            std::string::npos);
}

TEST(SimpleSeqObj, SaveAutoDetectReportsFailedWrites) {
  RecordingNotifier notifier;
  TempDir dir;
  TSimpleSeqObj s;
  s.SetBases("ACGT");
  s.FileName = dir / "no such folder/a.fasta";
  EXPECT_FALSE(s.Save_AutoDetect());
  EXPECT_FALSE(notifier.Messages.empty());  // the write-access advice

  // A disk that fills up in the middle of the write: the save must not count as done, and
  // the file the user had keeps its bytes.
  s.SetBases(std::string(9000, 'A'));
  for (const char* name : {"full.fasta", "full.seq"}) {
    const std::string path = dir / name;
    WriteFileBytes(path, ">mine\r\nCCCC\r\n");
    s.FileName = path;
    {
      // The limit lives only inside this block, so it no longer applies when the next round writes
      // its starting file.
      vexil::testing::FileSizeLimit full(4096);
      EXPECT_FALSE(s.Save_AutoDetect()) << name;
    }
    EXPECT_EQ(ReadFileBytes(path), ">mine\r\nCCCC\r\n") << name;
  }
}

// A link where a sequence is saved is replaced by the file; what it points at stays as it is.
TEST(SimpleSeqObj, SaveReplacesALinkNeverItsTarget) {
  RecordingNotifier notifier;
  TempDir dir;
  WriteFileBytes(dir / "keep.fasta", ">keep\r\nGGGG\r\n");
  std::filesystem::create_symlink(dir / "keep.fasta", dir / "link.fasta");
  // This link points at a file that does not exist. Writing through the link would create
  // elsewhere.seq, which the check at the end rules out.
  std::filesystem::create_symlink(dir / "elsewhere.seq", dir / "dangling.seq");
  TSimpleSeqObj s;
  s.SetBases("ACGT");
  for (const char* name : {"link.fasta", "dangling.seq"}) {
    s.FileName = dir / name;
    EXPECT_TRUE(s.Save_AutoDetect()) << name;
    EXPECT_FALSE(std::filesystem::is_symlink(dir / name)) << name;
  }
  EXPECT_EQ(ReadFileBytes(dir / "dangling.seq"), "ACGT");
  EXPECT_EQ(ReadFileBytes(dir / "keep.fasta"), ">keep\r\nGGGG\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.seq"));
  EXPECT_TRUE(notifier.Messages.empty());
}

TEST(SimpleSeqObj, RemoveAllGapsAndScreenName) {
  TSimpleSeqObj s;
  s.SetBases("ACGT");
  // SetBases already drops gaps, so on bases set this way the call changes nothing.
  s.RemoveAllGaps();
  EXPECT_EQ(s.Bases(), "ACGT");
  s.FileName = "/a.b/[0] file.name.fasta";
  // Only the last extension is cut. The dot in the folder name and the one inside the file name do
  // no harm, and the record number stays.
  EXPECT_EQ(s.ScreenName(), "[0] file.name");
}

// ---- multi-FASTA ------------------------------------------------------------------------

TEST(MultiFasta, DropsShortRecordsAndNumbersTheRest) {
  TempDir dir;
  // The middle record has three bases and is dropped with a warning; the others have five and
  // seven and stay. Numbers go to the kept records, so r3 becomes [1] and not [2].
  const std::string path = Write(dir, "multi.fasta", ">r1\nACGTA\n>r2\nACG\n>r3\nacgtt\nAC\n");
  TMultiFasta m;
  ASSERT_TRUE(m.LoadFromFile(path));
  ASSERT_EQ(m.Count(), 2);
  EXPECT_EQ(m.Log.GetWarnings(), "One of the sub-samples of this MultiFasta file is empty.");
  EXPECT_EQ(m.GetItem(0).FileName, dir / "[0] multi.fasta");
  EXPECT_EQ(m.GetItem(1).FileName, dir / "[1] multi.fasta");
  EXPECT_EQ(m.GetItem(1).ScreenName(), "[1] multi");
  EXPECT_EQ(m.GetItem(0).ParentName, path);
  EXPECT_EQ(m.GetItem(0).Comment(), ">r1");
  EXPECT_EQ(m.GetItem(1).Comment(), ">r3");
  EXPECT_EQ(m.GetItem(1).Bases(), "acgttAC");  // not upper-cased
  for (int k = 0; k < 2; ++k) {
    EXPECT_TRUE(m.GetItem(k).IsPart);
    EXPECT_EQ(m.GetItem(k).FileType, bfFAS);
  }
  EXPECT_THROW(m.GetItem(2), EIndexError);
  EXPECT_THROW(m.GetItem(-1), EIndexError);
}

TEST(MultiFasta, PrefixWidthFollowsCount) {
  TempDir dir;
  // The width comes from the highest index, not from the count: ten records end at 9 and need one
  // digit, twelve end at 11 and need two.
  for (int n : {10, 12}) {
    std::string text;
    for (int k = 0; k < n; ++k) text += ">r" + std::to_string(k) + "\r\nACGTACGT\r\n";
    TMultiFasta m;
    ASSERT_TRUE(m.LoadFromFile(Write(dir, "m.seq", text)));
    ASSERT_EQ(m.Count(), n);
    EXPECT_EQ(m.GetItem(0).FileName, dir / (n == 10 ? "[0] m.seq" : "[00] m.seq"));
    EXPECT_EQ(m.GetItem(n - 1).FileName, dir / (n == 10 ? "[9] m.seq" : "[11] m.seq"));
    // Records count as FASTA even though the file ends in .seq.
    EXPECT_EQ(m.GetItem(n - 1).FileType, bfFAS);
  }
}

TEST(MultiFasta, TrailingHeaderLineAndLeadingJunk) {
  TempDir dir;
  TMultiFasta m;
  // Text before the first header is skipped, and the bare header at the end gives neither a record
  // nor a warning.
  ASSERT_TRUE(m.LoadFromFile(Write(dir, "m.fa", "junk before\n>r1\nACGTA\n>r2\nCCCCC\n>last\n")));
  EXPECT_EQ(m.Count(), 2);
  EXPECT_TRUE(m.Log.GetWarnings().empty());
  EXPECT_EQ(m.GetItem(0).Bases(), "ACGTA");
  EXPECT_EQ(m.GetItem(0).FileName, dir / "[0] m.fa");  // three headers: numbered
}

TEST(MultiFasta, SingleRecordsAreNotNumbered) {
  TempDir dir;
  TMultiFasta m;
  // Without a header the whole text is one record, whose comment comes from the file name.
  ASSERT_TRUE(m.LoadFromFile(Write(dir, "plain.fasta", "ACGT\nACGT\n")));
  ASSERT_EQ(m.Count(), 1);
  EXPECT_EQ(m.GetItem(0).Comment(), "> plain");
  EXPECT_EQ(m.GetItem(0).FileName, dir / "plain.fasta");
  EXPECT_FALSE(m.GetItem(0).IsPart);

  // The ">" signs inside the header do not count as further records, so the item keeps the plain
  // file name and is not marked as a part.
  ASSERT_TRUE(m.LoadFromFile(Write(dir, "one.fasta", ">seq len>500 x>y\nACGTT\n")));
  ASSERT_EQ(m.Count(), 1);
  EXPECT_FALSE(m.GetItem(0).IsPart);
  EXPECT_EQ(m.GetItem(0).FileName, dir / "one.fasta");
}

TEST(MultiFasta, AsciiDecodingAndInvalidLetters) {
  TempDir dir;
  TMultiFasta m;
  ASSERT_TRUE(m.LoadFromFile(Write(dir, "m.fasta", ">caf\xE9\nAC\xE9XGT\n")));
  // This reader decodes unmarked text as ASCII, so 0xE9 becomes "?" in a comment. Among the bases
  // both that byte and the X become N, which gives ACNNGT.
  EXPECT_EQ(m.GetItem(0).Comment(), ">caf?");
  EXPECT_EQ(m.GetItem(0).Bases(), "ACNNGT");
}

TEST(MultiFasta, LoadFailures) {
  RecordingNotifier notifier;
  TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
    bool write;
    // Errors and warnings are checked apart. A file that is readable but leaves no usable record
    // gives only a warning, yet the load still returns false.
    std::string errors;
    std::string warnings;
  } cases[] = {
      {"missing.fasta", "", false, "The file does not exist  " + (dir / "missing.fasta"), ""},
      {"a.gb", ">x\nACGTA\n", true,
       "Only the following Fasta formats are supported: fasta, fa, fas, fst, fsa, fsta, seq, txt. "
       " " +
           (dir / "a.gb"),
       ""},
      {"empty.fasta", "", true, "File is empty", ""},
      {"breaks.fasta", "\r\n\r\n", true, "",
       "One of the sub-samples of this MultiFasta file is empty."},
      {"header.fasta", ">only\r\n", true, "",
       "One of the sub-samples of this MultiFasta file is empty."},
      {"short.fasta", ">a\nACG\n", true, "",
       "One of the sub-samples of this MultiFasta file is empty."},
      {"trace.fsa", AbifBuilder::Typical().Build(), true,
       std::string(kAbifReason) + "  " + (dir / "trace.fsa"), ""},
      {"nul.fa", std::string(">a\nACGTA\n\0", 10), true,
       "Not a text sample: the file holds binary data (a NUL byte at offset 9).  " +
           (dir / "nul.fa"),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.write ? Write(dir, c.name, c.bytes) : dir / c.name;
    TMultiFasta m;
    EXPECT_FALSE(m.LoadFromFile(path));
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Log.GetErrors(), c.errors);
    EXPECT_EQ(m.Log.GetWarnings(), c.warnings);
  }
  EXPECT_TRUE(notifier.Messages.empty());
}

TEST(MultiFasta, CrOnlyLineEndsAndBinaryJunk) {
  TempDir dir;
  TMultiFasta m;
  ASSERT_TRUE(m.LoadFromFile(Write(dir, "cr.fasta", ">a\rACGTA\r>b\rGGGGC\r")));
  ASSERT_EQ(m.Count(), 2);
  EXPECT_EQ(m.GetItem(1).Bases(), "GGGGC");

  std::string junk;
  // The odd multiplier again brings in every byte value.
  for (int i = 0; i < 20000; ++i) junk.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));
  m.LoadFromFile(Write(dir, "junk.fasta", junk));
  for (int k = 0; k < m.Count(); ++k)
    for (char c : m.GetItem(k).Bases()) EXPECT_TRUE(IsDnaChar(c));
}

TEST(MultiFasta, AddAndGetAllSequences) {
  TMultiFasta m;
  // Set before Add, because the record built there takes its row length from this object.
  m.RowLength = 5;
  m.Add("/x/a.fasta", "AC-GT", "first");
  auto rec = std::make_unique<TSimpleSeqObj>();
  rec->SetComment(">second");
  rec->SetBases("TTTT");
  // The list takes ownership of the record, so rec must not be used afterwards.
  m.Add(std::move(rec));
  EXPECT_EQ(m.Count(), 2);
  EXPECT_EQ(m.GetItem(0).RowLength, 5);
  EXPECT_EQ(m.GetItem(0).FileType, bfNone);
  EXPECT_EQ(m.GetItem(0).Comment(), "> first");
  EXPECT_EQ(m.GetAllSequences(), "> first\r\nACGT\r\n>second\r\nTTTT\r\n");
  // The extra blank line follows every record, the last one included.
  m.ExtraSeparator = true;
  EXPECT_EQ(m.GetAllSequences(), "> first\r\nACGT\r\n\r\n>second\r\nTTTT\r\n\r\n");

  m.UseNameAsComment();
  EXPECT_EQ(m.GetItem(0).Comment(), "> a");

  TempDir dir;
  ASSERT_TRUE(m.SaveToFile(dir / "all.fasta"));
  EXPECT_EQ(m.FileName(), dir / "all.fasta");
  EXPECT_EQ(ReadFileBytes(dir / "all.fasta"), m.GetAllSequences());

  m.FreeAllObjects();
  EXPECT_EQ(m.Count(), 0);
}

TEST(MultiFasta, SaveThenLoadRoundTrip) {
  TempDir dir;
  TMultiFasta m;
  m.Add("", "ACGTACGT", "one caf\xC3\xA9");
  m.Add("", "GGGGCCCC", "two");
  ASSERT_TRUE(m.SaveToFile(dir / "rt.fasta"));
  // The accented letter is written as one Windows-1252 byte. This reader would return it as "?",
  // so only the second record's comment is compared after loading.
  EXPECT_EQ(ReadFileBytes(dir / "rt.fasta"), "> one caf\xE9\r\nACGTACGT\r\n> two\r\nGGGGCCCC\r\n");
  TMultiFasta back;
  ASSERT_TRUE(back.LoadFromFile(dir / "rt.fasta"));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetItem(1).Bases(), "GGGGCCCC");
  EXPECT_EQ(back.GetItem(1).Comment(), "> two");
}

TEST(MultiFasta, Split2FastaNamesAndNeverOverwrites) {
  RecordingNotifier notifier;
  TempDir dir;
  const std::string src = Write(dir, "src.fasta", ">r/1: a\nACGTA\n>r2\nCCCCG\n");
  TMultiFasta m;
  ASSERT_TRUE(m.LoadFromFile(src));
  // The folder does not exist yet; Split2Fasta has to create it.
  m.OutputFolder = dir / "out/";
  m.Name_UseIncrement = true;
  m.Name_UseComments = true;
  m.Name_CustomName = "_x?";
  ASSERT_TRUE(m.Split2Fasta());
  EXPECT_EQ(m.Name_CustomName, "_x_");
  // The name is built from the source name "src", the custom part with its "?" replaced, the
  // comment with slash and colon replaced, and a number that starts at 1. Only the file name is
  // changed this way: the header inside keeps "r/1: a".
  EXPECT_EQ(ReadFileBytes(dir / "out/src_x_ r_1_ a 1.Fasta"), ">r/1: a \r\nACGTA");
  EXPECT_EQ(ReadFileBytes(dir / "out/src_x_ r2 2.Fasta"), ">r2 \r\nCCCCG");
  EXPECT_EQ(m.GetItem(0).FileName, dir / "out/src_x_ r_1_ a 1.Fasta");

  // Plain names: the source itself lies in the target folder, and both records want the
  // same name. Nothing already there is replaced.
  TMultiFasta p;
  const std::string src2 = Write(dir, "out/same.Fasta", ">a\nAAAAA\n>b\nCCCCC\n");
  ASSERT_TRUE(p.LoadFromFile(src2));
  p.OutputFolder = dir / "out/";
  ASSERT_TRUE(p.Split2Fasta());
  EXPECT_EQ(ReadFileBytes(src2), ">a\nAAAAA\n>b\nCCCCC\n");
  // same.Fasta is taken by the source, so the first record moves on to (2) and the second, finding
  // that taken too, to (3).
  EXPECT_EQ(ReadFileBytes(dir / "out/same (2).Fasta"), ">a \r\nAAAAA");
  EXPECT_EQ(ReadFileBytes(dir / "out/same (3).Fasta"), ">b \r\nCCCCC");
  EXPECT_EQ(p.GetItem(1).FileName, dir / "out/same (3).Fasta");
  EXPECT_TRUE(notifier.Messages.empty());
}

TEST(MultiFasta, Split2FastaCommentBudget) {
  TempDir dir;
  TMultiFasta m;
  m.Add(dir / "s.fasta", "ACGT", std::string(400, 'c'));
  m.SetFileName(dir / "s.fasta");
  m.OutputFolder = dir / "";
  m.Name_UseComments = true;
  // The comment may take 259 - L characters. With the space that joins it to the name, the full
  // path is exactly 260 long, and the rest of the 400 letters is cut.
  const std::size_t L = (dir / "").size() + 1 + 6;  // folder, "s", ".Fasta"
  // Guards the unsigned subtraction below, which would wrap to a huge length if the temporary
  // folder had a very long path.
  ASSERT_LT(L, 259u);
  ASSERT_TRUE(m.Split2Fasta());
  const std::string expected = dir / ("s " + std::string(259 - L, 'c') + ".Fasta");
  EXPECT_EQ(m.GetItem(0).FileName, expected);
  EXPECT_EQ(expected.size(), 260u);
}

TEST(MultiFasta, Split2FastaFolderFailures) {
  RecordingNotifier notifier;
  TempDir dir;
  TMultiFasta m;
  m.Add(dir / "s.fasta", "ACGT", "x");
  m.SetFileName(dir / "s.fasta");
  // With no output folder the split fails and tells the user. The message ends after the line
  // break because the folder name that follows is empty.
  m.OutputFolder = "";
  EXPECT_FALSE(m.Split2Fasta());
  ASSERT_FALSE(notifier.Messages.empty());
  EXPECT_EQ(notifier.Messages.back().text, "Cannot create folder:\r\n");
}

}  // namespace
}  // namespace vexil
