/*
 * Checks the importer of sequence and trace files from end to end: small files are written to a
 * temporary directory and imported, and the result code, the log text and the built samples or
 * records are compared with exact expectations. The codes pinned here are 1 for an import, 0 for a
 * file dropped by the record limit and -1 for a refusal with a logged reason. BuildVexes decides
 * whether the content becomes samples or plain records, and a trace file still becomes a sample
 * under btOnlyChroma. The last test runs over real trace files, comparing bases with independent
 * readers and passing each sample through its binary form and back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "AbifBuilder.h"
#include "ByteOrder.h"
#include "ImporterUnivRec.h"
#include "OracleData.h"
#include "VexilErrors.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using vexil::testing::AbifBuilder;
using vexil::testing::OracleFileList;
using vexil::testing::OracleListed;
using vexil::testing::ReadJson;
using vexil::testing::TempDir;
using vexil::testing::WriteFileBytes;

// Names count from 1 while the importer's indices count from 0, so the sample at index 1 carries
// the comment "> rec2". Each record takes two lines, both ended by CR LF.
std::string FastaOf(int records, const std::string& bases = "ACGTACGT") {
  std::string text;
  for (int i = 1; i <= records; ++i) text += "> rec" + std::to_string(i) + "\r\n" + bases + "\r\n";
  return text;
}

// The closing "//" line ends the entry, so two copies written one after the other make a valid
// file of two records; the limit test for GenBank files depends on that.
const char* const kGbk =
    "LOCUS       TEST1                      8 bp    DNA     linear   SYN 01-JAN-2000\r\n"
    "DEFINITION  test one.\r\n"
    "ACCESSION   TEST1\r\n"
    "VERSION     TEST1.1\r\n"
    "ORIGIN\r\n"
    "        1 acgtacgt\r\n"
    "//\r\n";

// Other tests lean on these values without setting them: the record limit test needs the 300 and
// btAll, and the trace test picks trim settings that differ from 75, 18 and 25.
TEST(UniversalImporter, Defaults) {
  TUniversalImporter imp;
  EXPECT_EQ(imp.BuildVexes, btAll);
  EXPECT_EQ(imp.WrapAfter, 1000000000);
  EXPECT_TRUE(imp.AddComments());
  EXPECT_TRUE(imp.ExtraSeparator());
  EXPECT_FALSE(imp.UseNameAsComment);
  EXPECT_EQ(imp.MaximImport, 300);
  EXPECT_EQ(imp.EngTrim.GoodBasesNr, 75);
  EXPECT_EQ(imp.EngTrim.WindLength, 18);
  EXPECT_EQ(imp.EngTrim.GoodQVTresh, 25);
  EXPECT_EQ(imp.Count(), 0);
  EXPECT_FALSE(imp.IsMulti());
}

TEST(UniversalImporter, MissingAndUnsupportedFiles) {
  TempDir dir;
  // The .doc name gets the same message as the supported ones, so a missing file must be reported
  // before its extension is judged. FileName stays empty because nothing was taken in.
  for (const char* name : {"none.fasta", "none.ab1", "none.doc"}) {
    TUniversalImporter imp;
    EXPECT_EQ(imp.ImportMultipleSamples(dir / name), -1) << name;
    EXPECT_EQ(imp.Log.GetErrors(), "    File does not exist: " + (dir / name)) << name;
    EXPECT_EQ(imp.FileName(), "");
  }
  // A folder whose name ends in a supported extension exists on disk, yet it must be refused like
  // a missing file instead of being opened.
  fs::create_directory(dir.path() / "folder.fasta");
  TUniversalImporter folder;
  EXPECT_EQ(folder.ImportMultipleSamples(dir / "folder.fasta"), -1);

  const std::string doc = dir / "x.doc";
  WriteFileBytes(doc, "> a\r\nACGT\r\n");
  TUniversalImporter imp;
  EXPECT_EQ(imp.ImportMultipleSamples(doc), -1);
  const std::string err = imp.Log.GetErrors();
  // Only the start of the message and the path at its end are pinned; the wording between them may
  // change without breaking this test.
  EXPECT_EQ(err.rfind("    Unsupported file!", 0), 0u) << err;
  EXPECT_EQ(err.substr(err.size() - doc.size()), doc);
  EXPECT_EQ(imp.Count(), 0);
}

// The limit is inclusive: 300 records pass and 301 are dropped. A drop gives 0 with a warning,
// which callers can tell from the -1 of a refusal.
TEST(UniversalImporter, RecordLimit) {
  TempDir dir;
  const std::string many = dir / "many.fasta";
  const std::string limit = dir / "limit.fasta";
  const std::string one = dir / "one.fa";
  WriteFileBytes(many, FastaOf(301));
  WriteFileBytes(limit, FastaOf(300));
  WriteFileBytes(one, FastaOf(1));

  // One importer serves every step up to the btNone case. The exact match on the second warning
  // holds only if ImportSample has cleared the log, since the warning of the first drop would
  // otherwise still stand before it.
  TUniversalImporter imp;
  EXPECT_EQ(imp.ImportSample(many), 0);
  EXPECT_EQ(imp.Log.GetWarnings(),
            "    This file contains more than 300 samples. Dropped. Note: You can change this "
            "threshold in "
            "the Settings window");
  EXPECT_EQ(imp.Count(), 0);
  EXPECT_EQ(imp.ImportSample(limit), 1);
  EXPECT_EQ(imp.Vexes(), 300);

  // Zero is a real limit, so even a single record exceeds it. Only the negative value further down
  // switches the check off, and then 301 records go through.
  imp.MaximImport = 0;
  EXPECT_EQ(imp.ImportSample(one), 0);
  EXPECT_EQ(
      imp.Log.GetWarnings(),
      "    This file contains more than 0 samples. Dropped. Note: You can change this threshold in "
      "the Settings window");
  imp.MaximImport = -1;
  EXPECT_EQ(imp.ImportSample(many), 1);
  EXPECT_EQ(imp.Vexes(), 301);

  // Building nothing, nothing is limited.
  imp.MaximImport = 0;
  imp.BuildVexes = btNone;
  EXPECT_EQ(imp.ImportSample(many), 1);
  EXPECT_EQ(imp.Records(), 301);
  EXPECT_EQ(imp.Vexes(), 0);

  // ">" counts only at the start of a line.
  const std::string inner = dir / "inner.fasta";
  // Counting every ">" would give three records here and break the limit of 1; counting line
  // starts gives one.
  WriteFileBytes(inner, "> a>b>c\r\nACGT\r\n");
  TUniversalImporter one2;
  one2.MaximImport = 1;
  EXPECT_EQ(one2.ImportSample(inner), 1);
}

// Every text kind, under any build type, refuses binary content before the record limit
// can drop it without its reason.
TEST(UniversalImporter, BinaryContentUnderATextNameIsRefusedWithItsReason) {
  TempDir dir;
  // With 400 records the text is over the default limit of 300, so counting first would return 0
  // and hide the real reason. The NUL is the very last byte, which forces the check to look
  // through the whole content.
  const std::string junk = FastaOf(400) + std::string(1, '\0');
  // The GenBank literal needs its explicit length of 10, since a string built without it would
  // stop at the NUL. Five letters and a line feed come first, which puts the NUL at offset 6 as
  // the message says.
  struct Case {
    std::string name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"junk.fa", junk,
       "the file holds binary data (a NUL byte at offset " + std::to_string(junk.size() - 1) +
           ")."},
      {"junk.gb", std::string("LOCUS\n\0//\n", 10),
       "the file holds binary data (a NUL byte at offset 6)."},
      {"trace.txt", AbifBuilder::Typical().Build(),
       "the file starts with an ABIF signature (a "
       "trace file under a text file's extension)."},
  };
  for (const Case& c : cases) {
    for (const TBuildType build : {btNone, btOnlyChroma, btAll}) {
      SCOPED_TRACE(c.name + " " + std::to_string(build));
      const std::string path = dir / c.name;
      WriteFileBytes(path, c.bytes);
      TUniversalImporter imp;
      imp.BuildVexes = build;
      EXPECT_EQ(imp.ImportSample(path), -1);
      EXPECT_EQ(imp.Count(), 0);
      // The whole log is compared, so the reason must be the only line: four spaces of indent, the
      // reason, two spaces and the path.
      EXPECT_EQ(imp.Log.GetText(), "    Not a text sample: " + c.reason + "  " + path);
    }
  }
}

TEST(UniversalImporter, SequenceFilesByBuildType) {
  TempDir dir;
  const std::string file = dir / "two.fasta";
  WriteFileBytes(file, "> first\r\nACGTAC\r\n>second\r\nGGGCCC\r\n");

  // Under btAll the file yields samples and no records; under btOnlyChroma the same file yields
  // records and no samples. The two lists are filled separately and indexed separately.
  TUniversalImporter all;
  ASSERT_EQ(all.ImportSample(file), 1);
  ASSERT_EQ(all.Vexes(), 2);
  EXPECT_EQ(all.Records(), 0);
  EXPECT_TRUE(all.IsMulti());
  EXPECT_EQ(all.GetVex(0)->Bases(), "ACGTAC");
  // A header written without a space after ">" keeps that form; nothing is inserted.
  EXPECT_EQ(all.GetVex(1)->Comment(), ">second");
  EXPECT_TRUE(all.GetVex(1)->IsPart);

  TUniversalImporter records;
  records.BuildVexes = btOnlyChroma;
  ASSERT_EQ(records.ImportSample(file), 1);
  EXPECT_EQ(records.Vexes(), 0);
  ASSERT_EQ(records.Records(), 2);
  const TFastaRec r = records.GetRecord(1);
  EXPECT_EQ(r.Bases, "GGGCCC");
  EXPECT_EQ(r.Comment, ">second");
  EXPECT_EQ(r.ParentName, file);
  // Valid indices are 0 and 1 here. The count itself and a negative index both throw instead of
  // returning an empty record.
  EXPECT_THROW(records.GetRecord(2), EIndexError);
  EXPECT_THROW(records.GetRecord(-1), EIndexError);

  // The option replaces the header found in the file: "> x" is lost and the record is called after
  // the file, without folder or extension.
  records.UseNameAsComment = true;
  const std::string run7 = dir / "run7.fasta";
  WriteFileBytes(run7, "> x\r\nACGT\r\n");
  ASSERT_EQ(records.ImportSample(run7), 1);
  EXPECT_EQ(records.GetRecord(0).Comment, ">run7");

  // SEQ and TXT go the same way.
  const std::string seq = dir / "plain.seq";
  // There is no header line, so both lines belong to one sample and are joined into eight bases.
  WriteFileBytes(seq, "ACGT\r\nTTTT\r\n");
  TUniversalImporter s;
  ASSERT_EQ(s.ImportSample(seq), 1);
  ASSERT_EQ(s.Vexes(), 1);
  EXPECT_EQ(s.GetVex(0)->Bases(), "ACGTTTTT");
}

TEST(UniversalImporter, TraceFilesByBuildType) {
  TempDir dir;
  const std::string file = dir / "trace.ab1";
  WriteFileBytes(file, AbifBuilder::Typical("ACGTACGTACGTACGTACGT", 300).Build());

  TUniversalImporter only;
  only.BuildVexes = btOnlyChroma;
  only.MaximImport = 0;  // no limit for trace files
  // The three numbers differ from the defaults of a new importer, so finding 60, 10 and 20 on the
  // sample proves that they were handed over by this importer.
  only.EngTrim = REngTrim{60, 10, 20};
  ASSERT_EQ(only.ImportSample(file), 1) << only.Log.GetText();
  ASSERT_EQ(only.Vexes(), 1);
  TVexObjEx* v = only.GetVex(0);
  EXPECT_EQ(v->Bases(), "ACGTACGTACGTACGTACGT");
  EXPECT_EQ(v->NrOfSamples(), 300);
  EXPECT_EQ(v->EngTrim1.GoodBasesNr, 60);
  EXPECT_EQ(v->EngTrim1.WindLength, 10);
  EXPECT_EQ(v->EngTrim1.GoodQVTresh, 20);

  TUniversalImporter none;
  // This is the one build type here that turns a trace file into a record. The record's comment is
  // formed from the file name, "> trace" for trace.ab1.
  none.BuildVexes = btNone;
  ASSERT_EQ(none.ImportSample(file), 1);
  EXPECT_EQ(none.Vexes(), 0);
  ASSERT_EQ(none.Records(), 1);
  EXPECT_EQ(none.GetRecord(0).Bases, "ACGTACGTACGTACGTACGT");
  EXPECT_EQ(none.GetRecord(0).Comment, "> trace");
  EXPECT_EQ(none.GetRecord(0).ParentName, file);

  // A damaged file: the reader's reason, indented, and nothing built.
  const std::string bad = dir / "bad.ab1";
  WriteFileBytes(bad, "This is a fake trace file");
  TUniversalImporter imp;
  EXPECT_EQ(imp.ImportSample(bad), -1);
  EXPECT_EQ(imp.Count(), 0);
  ASSERT_GE(imp.Log.Count(), 1);
  // The leading space shows that the reader's own line was copied into the importer's log with an
  // indent, as the importer's own messages have.
  EXPECT_EQ(imp.Log.GetLineContent(0).rfind(" ", 0), 0u) << imp.Log.GetText();

  // A trace file under a text extension is not read as text.
  const std::string fsa = dir / "fragments.fsa";
  // The same importer has just failed on another file. The exact error text below would contain
  // that failure too if the log were not emptied at the start of ImportSample.
  WriteFileBytes(fsa, AbifBuilder::Typical().Build());
  EXPECT_EQ(imp.ImportSample(fsa), -1);
  EXPECT_EQ(imp.Count(), 0);
  EXPECT_EQ(imp.Log.GetErrors(),
            "    Not a text sample: the file starts with an ABIF signature (a "
            "trace file under a text file's extension).  " +
                fsa);

  const std::string cut = dir / "cut.scf";
  // The explicit length keeps the zero bytes in the string. The file ends after eight bytes, far
  // short of the 128-byte header of SCF, so the reader must stop at the header.
  WriteFileBytes(cut, std::string(".scf\0\0\0\x10", 8));
  EXPECT_EQ(imp.ImportSample(cut), -1);
  EXPECT_GE(imp.Log.Count(), 1);
}

TEST(UniversalImporter, GenBankFiles) {
  TempDir dir;
  const std::string file = dir / "one.gb";
  WriteFileBytes(file, kGbk);
  TUniversalImporter all;
  ASSERT_EQ(all.ImportSample(file), 1) << all.Log.GetText();
  ASSERT_EQ(all.Vexes(), 1);
  EXPECT_EQ(all.GetVex(0)->Bases(), "ACGTACGT");
  EXPECT_EQ(all.GetVex(0)->ParentObject(), bfGBK);

  TUniversalImporter rec;
  // The sample keeps its origin as bfGBK, while the record form carries just bases, a comment
  // beginning with "> " and the parent file.
  rec.BuildVexes = btOnlyChroma;
  ASSERT_EQ(rec.ImportSample(file), 1);
  ASSERT_EQ(rec.Records(), 1);
  EXPECT_EQ(rec.GetRecord(0).Bases, "ACGTACGT");
  EXPECT_EQ(rec.GetRecord(0).Comment.rfind("> ", 0), 0u);

  const std::string two = dir / "two.gbk";
  WriteFileBytes(two, std::string(kGbk) + kGbk);
  // GenBank entries are counted against the same limit as FASTA records: two exceed a limit of 1
  // and are dropped, and two fit a limit of 2.
  rec.MaximImport = 1;
  EXPECT_EQ(rec.ImportSample(two), 0);
  EXPECT_EQ(
      rec.Log.GetWarnings(),
      "    This file contains more than 1 samples. Dropped. Note: You can change this threshold in "
      "the Settings window");
  rec.MaximImport = 2;
  EXPECT_EQ(rec.ImportSample(two), 1);
  EXPECT_EQ(rec.Records(), 2);
}

TEST(UniversalImporter, CallsAccumulateAndImportSampleStartsAfresh) {
  TempDir dir;
  const std::string a = dir / "a.fasta";
  const std::string b = dir / "b.fasta";
  WriteFileBytes(a, FastaOf(2));
  WriteFileBytes(b, FastaOf(3, "TTTT"));
  TUniversalImporter imp;
  // ImportMultipleSamples appends, so 2 and 3 samples make 5 and index 4 is the last one of the
  // second file. ImportSample empties the lists first, which brings the count back to 2.
  ASSERT_EQ(imp.ImportMultipleSamples(a), 1);
  ASSERT_EQ(imp.ImportMultipleSamples(b), 1);
  EXPECT_EQ(imp.Vexes(), 5);
  EXPECT_EQ(imp.FileName(), b);
  EXPECT_EQ(imp.GetVex(4)->Bases(), "TTTT");
  ASSERT_EQ(imp.ImportSample(a), 1);
  EXPECT_EQ(imp.Vexes(), 2);

  imp.BuildVexes = btOnlyChroma;
  ASSERT_EQ(imp.ImportSample(a), 1);
  ASSERT_EQ(imp.ImportMultipleSamples(b), 1);
  ASSERT_EQ(imp.Records(), 5);
  // Each record remembers its own file, so the border between the files shows at indices 1 and 2,
  // whereas FileName holds only the latest one.
  EXPECT_EQ(imp.GetRecord(1).ParentName, a);
  EXPECT_EQ(imp.GetRecord(2).ParentName, b);
  EXPECT_EQ(imp.GetRecord(4).Bases, "TTTT");
}

// The samples go to whoever takes them, exactly once; whatever is left is freed with the
// importer. Under the sanitizer build a double free or a leak fails this test.
TEST(UniversalImporter, SamplesAreHandedOutOnce) {
  TempDir dir;
  const std::string file = dir / "three.fasta";
  WriteFileBytes(file, FastaOf(3));
  // Declared outside the inner block so that it outlives the importer. Reading the sample after
  // the block works only if ownership really moved to the caller.
  std::unique_ptr<TVexObjEx> taken;
  {
    TUniversalImporter imp;
    ASSERT_EQ(imp.ImportSample(file), 1);
    taken = imp.TakeVex(1);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(imp.GetVex(1), nullptr);
    EXPECT_EQ(imp.TakeVex(1), nullptr);
    EXPECT_EQ(imp.Vexes(), 3) << "indices stay";
    EXPECT_THROW(imp.GetVex(3), EIndexError);
    EXPECT_THROW(imp.TakeVex(-1), EIndexError);
    EXPECT_THROW(imp.FreeVex(3), EIndexError);
    // Freeing removes the slot, unlike taking, which leaves a null one behind. The slot emptied by
    // TakeVex(1) therefore moves down to index 0, and rec3 moves from 2 to 1.
    imp.FreeVex(0);
    EXPECT_EQ(imp.Vexes(), 2);
    EXPECT_EQ(imp.GetVex(0), nullptr);
    // The null slot of the taken sample is passed over, so rec3 is the only text that comes out.
    EXPECT_EQ(imp.GetAsMultiFasta(), "> rec3\r\nACGTACGT\r\n\r\n")
        << "a taken sample is the caller's";
    imp.Clear();
    EXPECT_EQ(imp.Count(), 0);
    ASSERT_EQ(imp.ImportSample(file), 1);
    (void)imp.GetVex(2)->Bases();  // left in the importer
  }
  EXPECT_EQ(taken->Comment(), "> rec2");
  EXPECT_EQ(taken->Bases(), "ACGTACGT");
}

TEST(UniversalImporter, AddRecordComments) {
  TUniversalImporter imp;
  // Growing makes room for three records that AddRecord then fills in order. The fourth call finds
  // no free slot and adds one itself.
  imp.GrowRecords(3);
  imp.AddRecord("f1", "AC", "plain\x01 text");
  imp.AddRecord("f2", "GT", "> kept\tas is");
  imp.AddRecord("f3", "", "");
  imp.AddRecord("f4", "A", ">x");  // beyond the grown records: one more
  ASSERT_EQ(imp.Records(), 4);
  // A comment without ">" gets "> " in front and loses the control character \x01. One that
  // already begins with ">" is kept unchanged, tab included, and an empty one becomes just "> ".
  EXPECT_EQ(imp.GetRecord(0).Comment, "> plain text");
  EXPECT_EQ(imp.GetRecord(1).Comment, "> kept\tas is");
  EXPECT_EQ(imp.GetRecord(2).Comment, "> ");
  EXPECT_EQ(imp.GetRecord(3).Comment, ">x");
  EXPECT_EQ(imp.GetRecord(1).ParentName, "f2");
  // Growing a list that is already full adds one free slot, and the next record goes into it. The
  // count is therefore 5 and not 6.
  imp.GrowRecords(1);
  imp.AddRecord("f5", "G", ">y");
  EXPECT_EQ(imp.Records(), 5);
  EXPECT_EQ(imp.GetRecord(4).Bases, "G");
}

TEST(UniversalImporter, MultiFastaText) {
  TUniversalImporter imp;
  imp.BuildVexes = btNone;
  imp.WrapAfter = 4;
  imp.GrowRecords(2);
  // CR and LF inside the comment each become a space, hence the two spaces in the expected header.
  // A raw break would split the header and turn its rest into sequence.
  imp.AddRecord("f", "ACGTACGT", "> two\r\nlines");
  imp.AddRecord("f", "ACGTAC", "> short");
  // A sequence of exactly two full rows ends with two breaks before the separator.
  EXPECT_EQ(imp.GetAsMultiFasta(),
            "> two  lines\r\nACGT\r\nACGT\r\n\r\n\r\n"
            "> short\r\nACGT\r\nAC\r\n\r\n");
  // Without the extra separator each record still ends with its own break. The blank line left
  // after the first one comes from wrapping: 8 bases fill two rows of 4, and the second full row
  // has already ended its line.
  imp.SetAddComments(false);
  imp.SetExtraSeparator(false);
  EXPECT_EQ(imp.GetAsMultiFasta(), "ACGT\r\nACGT\r\n\r\nACGT\r\nAC\r\n");

  // Comments travel in Windows-1252.
  TUniversalImporter ansi;
  ansi.BuildVexes = btOnlyChroma;
  // The two UTF-8 bytes C3 A9 must come out as the single byte E9.
  ansi.AddRecord("f", "A", "> caf\xC3\xA9");
  EXPECT_EQ(ansi.GetAsMultiFasta(), "> caf\xE9\r\nA\r\n\r\n");
}

TEST(UniversalImporter, MultiFastaTextBySamplesAndRecords) {
  TempDir dir;
  const std::string file = dir / "s.fasta";
  WriteFileBytes(file, "> s1\r\nACGT\r\n");
  TUniversalImporter imp;
  ASSERT_EQ(imp.ImportSample(file), 1);
  imp.AddRecord("r", "GG", "> r1");  // records are left out when everything is built
  EXPECT_EQ(imp.GetAsMultiFasta(), "> s1\r\nACGT\r\n\r\n");
  // BuildVexes also steers the output, so changing it after the import changes what is written.
  // Here the records come first and the samples after them.
  imp.BuildVexes = btOnlyChroma;
  EXPECT_EQ(imp.GetAsMultiFasta(), "> r1\r\nGG\r\n\r\n> s1\r\nACGT\r\n\r\n");

  const auto multi = imp.GetAsMFasta();
  ASSERT_EQ(multi->Count(), 2);
  EXPECT_EQ(multi->GetItem(0).Bases(), "GG");
  EXPECT_EQ(multi->GetItem(0).Comment(), "> r1");
  EXPECT_EQ(multi->GetItem(1).Bases(), "ACGT");
  imp.BuildVexes = btNone;
  EXPECT_EQ(imp.GetAsMFasta()->Count(), 1);
}

TEST(UniversalImporter, RecordAsSample) {
  TempDir dir;
  const std::string file = dir / "recs.fasta";
  WriteFileBytes(file, "> one\r\nACGTTT\r\n");
  TUniversalImporter imp;
  imp.BuildVexes = btOnlyChroma;
  ASSERT_EQ(imp.ImportSample(file), 1);
  // The new sample is a separate object built from the record. Its ParentFileName is the record's
  // parent without folder and extension, so recs.fasta becomes "recs".
  const auto v = imp.GetRecordAsVexe(0);
  EXPECT_EQ(v->Bases(), "ACGTTT");
  EXPECT_EQ(v->Comment(), "> one");
  EXPECT_EQ(v->ParentFileName, "recs");
  EXPECT_EQ(v->MetaData, "");
  EXPECT_EQ(imp.Records(), 1) << "the record stays";
  EXPECT_THROW(imp.GetRecordAsVexe(1), EIndexError);
}

// ---------------------------------------------------------------- real files

struct RealTrace {
  fs::path path;
  std::string bases;  // as the independent readers see them
};

// Every ABIF and SCF file of the test data (and the SCF files the independent converter
// wrote from them) with the bases the oracle gives: PBAS1 by Biopython for ABIF, io_lib's for
// SCF; where Biopython refuses an ABIF file, io_lib's with its '-' for N undone.
std::vector<RealTrace> RealTraces(const fs::path& root) {
  std::vector<RealTrace> out;
  // A missing JSON file gives an empty string, not an error. The fallback to the second reader
  // depends on that.
  const auto basesIn = [](const fs::path& json, const char* key) {
    return fs::exists(json) ? ReadJson(json)[key].str : std::string();
  };
  for (const OracleListed& listed : OracleFileList(root)) {
    if (listed.kind != "abif" && listed.kind != "scf") continue;
    const std::string stem = (root / "oracle" / listed.stem).string();
    const fs::path iolib = stem + ".iolib.json";
    std::string bases;
    if (listed.kind == "abif") {
      bases = basesIn(stem + ".biopython.json", "PBAS1");
      if (bases.empty()) {
        bases = basesIn(iolib, "bases");
        std::replace(bases.begin(), bases.end(), '-', 'N');
      }
    } else {
      bases = basesIn(iolib, "bases");
    }
    out.push_back({root / listed.path, bases});
    // These bases keep io_lib's "-" where the fallback above has already put N back. The test
    // accepts both because AsSampleLetters turns "-" into N before comparing.
    if (fs::exists(stem + ".iolib.scf"))
      out.push_back({stem + ".iolib.scf", basesIn(iolib, "bases")});
  }
  return out;
}

// The sample's letters: outside the DNA set they become N.
std::string AsSampleLetters(std::string bases) {
  // The dot and the dash are listed apart from IsDnaChar so that they become N whatever that
  // function says of them.
  for (char& c : bases)
    if (!IsDnaChar(c) || c == '.' || c == '-') c = 'N';
  return bases;
}

TEST(UniversalImporterRealFiles, EveryTraceFileImportsAndItsRecordRoundTrips) {
  VEXIL_REQUIRE_TESTDATA(root);
  const auto files = RealTraces(root);
  ASSERT_GE(files.size(), 40u) << "oracle layout not recognised";
  int imported = 0, refused = 0;
  for (const RealTrace& f : files) {
    SCOPED_TRACE(f.path.string());
    TempDir dir;
    // The importer chooses by extension: files without one (ABI 373A) go through a copy.
    std::string path = f.path.string();
    if (f.path.extension().empty()) {
      path = dir / (f.path.filename().string() + ".ab1");
      fs::copy_file(f.path, path);
    }
    TUniversalImporter imp;
    imp.BuildVexes = btOnlyChroma;
    imp.MaximImport = 5000;
    const std::int32_t result = imp.ImportSample(path);
    const std::string name = f.path.filename().string();
    // These three files must be refused, and the exact count of 3 at the end relies on all of them
    // being present. Adding another unreadable file to the test data means changing both places.
    if (name == "fake.ab1" || name == "test.fsa" || name == "test_chromatogram_scf_v2.scf") {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(imp.Count(), 0);
      EXPECT_GE(imp.Log.Count(), 1) << "the reader's reason";
      ++refused;
      continue;
    }
    ASSERT_EQ(result, 1) << imp.Log.GetText();
    ASSERT_EQ(imp.Vexes(), 1);
    std::unique_ptr<TVexObjEx> v = imp.TakeVex(0);
    ASSERT_NE(v, nullptr);
    ASSERT_FALSE(f.bases.empty());
    EXPECT_EQ(v->Bases(), AsSampleLetters(f.bases));
    EXPECT_EQ(v->OrigLength, v->NrOfBases());

    // The binary record of the sample reads back to an equal sample.
    TVexilStream s;
    v->WriteToStream(s);
    const std::string rec = s.Bytes();
    // The fields at offsets 42 and 38 hold byte sizes, with one element more than the sample
    // counts: 20 bases give 28 * 21 = 588, and 300 trace points give 12 * 301 = 3612.
    EXPECT_EQ(LoadLE32(rec.data() + 42), 28u * (v->NrOfBases() + 1));
    EXPECT_EQ(LoadLE32(rec.data() + 38), 12u * (v->NrOfSamples() + 1));
    TVexObjEx back;
    TVexilStream in(rec);
    ASSERT_EQ(back.ReadFromStream(in), 0);
    TVexilStream again;
    back.WriteToStream(again);
    // Writing the restored sample again and comparing all bytes catches a stored field that the
    // reader drops, even where no getter below looks at it.
    EXPECT_EQ(again.Bytes(), rec);
    EXPECT_EQ(back.Bases(), v->Bases());
    EXPECT_EQ(back.GoodBases(), v->GoodBases());
    EXPECT_EQ(back.NrOfSamples(), v->NrOfSamples());
    EXPECT_EQ(back.QVExist(), v->QVExist());
    EXPECT_EQ(back.ParentObject(), v->ParentObject());
    EXPECT_EQ(back.Log.GetData(), v->Log.GetData());
    // One flag gathers the comparisons and ends both loops at the first difference, so a mismatch
    // gives one failure instead of thousands. The base loop includes index 0, and the sample loop
    // starts at 1.
    bool same = true;
    for (std::int32_t i = 0; i <= v->NrOfBases() && same; ++i)
      same = back.getBaseQV(i) == v->getBaseQV(i) && back.Base2Smpl(i) == v->Base2Smpl(i);
    for (std::int32_t i = 1; i <= v->NrOfSamples() && same; ++i) {
      const RSample a = back.getSample(i), b = v->getSample(i);
      same = a.SampleA == b.SampleA && a.SampleC == b.SampleC && a.SampleG == b.SampleG &&
             a.SampleT == b.SampleT && a.Ptr2Base == b.Ptr2Base;
    }
    EXPECT_TRUE(same);
    ++imported;
  }
  // The floor follows from the two other numbers: at least 40 files less the 3 refused leaves 37.
  // A file skipped by mistake would show up here.
  EXPECT_EQ(refused, 3);
  EXPECT_GE(imported, 37);
  std::printf(
      "[ oracle ] %d real trace files imported through the importer, records equal; %d refused\n",
      imported, refused);
}

}  // namespace
}  // namespace vexil
