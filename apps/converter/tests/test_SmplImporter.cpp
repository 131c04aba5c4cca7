// The converter's importer on built files and on real traces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "ReadSCF.h"
#include "SmplImporter.h"
#include "VexilTestUtil.h"

namespace fs = std::filesystem;
using vexil::TSmplImporter;
using vexil::testing::TempDir;
using vexil::testing::WriteFileBytes;

namespace {

// Call it before ImportFile: the samples carry these numbers in their own EngTrim1 after the
// import.
void SetTrim(TSmplImporter& importer, int good, int window, int qv) {
  importer.EngTrim.GoodBasesNr = good;
  importer.EngTrim.WindLength = window;
  importer.EngTrim.GoodQVTresh = qv;
}

}  // namespace

TEST(SmplImporter, OneFastaRecordKeepsItsName) {
  TempDir dir;
  const std::string file = dir / "one.fasta";
  // Windows line ends: the carriage returns must not turn up among the ten bases.
  WriteFileBytes(file, ">one\r\nACGTACGTAC\r\n");
  TSmplImporter importer;
  // The importer now frees its samples itself, so the pointers from GetSample are only borrowed.
  importer.OwnsObjects = true;
  SetTrim(importer, 75, 18, 25);
  ASSERT_TRUE(importer.ImportFile(file));
  ASSERT_EQ(importer.Count(), 1);
  // A single record is no multi-file, so its ParentFileName stays the plain path, without a
  // number.
  EXPECT_FALSE(importer.MultiFile);
  EXPECT_EQ(importer.GetSample(0)->ParentFileName, file);
  EXPECT_EQ(importer.GetSample(0)->Bases(), "ACGTACGTAC");
  EXPECT_EQ(importer.GetSample(0)->EngTrim1.GoodBasesNr, 75);
  EXPECT_EQ(importer.GetSample(0)->EngTrim1.WindLength, 18);
  EXPECT_EQ(importer.GetSample(0)->EngTrim1.GoodQVTresh, 25);
  // With one sample, index 1 is just past the end. Both it and a negative index give null.
  EXPECT_EQ(importer.GetSample(1), nullptr);
  EXPECT_EQ(importer.GetSample(-1), nullptr);
}

TEST(SmplImporter, MultiFastaGivesDistinctNamesInFileOrder) {
  TempDir dir;
  const std::string file = dir / "three.fasta";
  WriteFileBytes(file, ">a\nAAAA\n>c\nCCCC\n>g\nGGGG\n");
  TSmplImporter importer;
  importer.OwnsObjects = true;
  ASSERT_TRUE(importer.ImportFile(file));
  ASSERT_EQ(importer.Count(), 3);
  EXPECT_TRUE(importer.MultiFile);
  const char* bases[] = {"AAAA", "CCCC", "GGGG"};
  for (int i = 0; i < 3; ++i) {
    const std::string name = importer.GetSample(i)->ParentFileName;
    EXPECT_EQ(importer.GetSample(i)->Bases(), bases[i]);
    // The number counts from 0, so the third record has _Multi_2.fasta in its name. The rest of
    // the name is left open.
    EXPECT_NE(name.find("_Multi_" + std::to_string(i) + ".fasta"), std::string::npos) << name;
  }
  // Clear resets the MultiFile flag together with the list.
  importer.Clear();
  EXPECT_EQ(importer.Count(), 0);
  EXPECT_FALSE(importer.MultiFile);
}

// All the imports share one importer, so each failure must leave the count at 0 while the error
// log grows.
TEST(SmplImporter, FailuresGiveNoItemsAndTheirMessages) {
  TempDir dir;
  const std::string odd = dir / "notes.xyz";
  WriteFileBytes(odd, "ACGT");
  TSmplImporter importer;
  importer.OwnsObjects = true;

  EXPECT_FALSE(importer.ImportFile(dir / "missing.scf"));
  EXPECT_EQ(importer.Count(), 0);
  EXPECT_EQ(importer.Log.GetErrors(), "File does not exist: " + (dir / "missing.scf"));

  // The log gathers over imports.
  EXPECT_FALSE(importer.ImportFile(odd));
  EXPECT_EQ(importer.Count(), 0);
  // The message holds a line break. Sending it through the same log class gives the expected text
  // the same treatment.
  vexil::TRamLog expected;  // the log keeps one message on one line
  expected.AddError("File does not exist: " + (dir / "missing.scf"));
  expected.AddError("Unsupported file!\r\n" + odd);
  EXPECT_EQ(importer.Log.GetErrors(), expected.GetErrors());
  // Guards the comparison above, which two logs lacking the message would also pass.
  EXPECT_NE(expected.GetErrors().find("Unsupported file!"), std::string::npos);

  EXPECT_FALSE(importer.ImportFile(dir.str()));  // a folder is no file
  EXPECT_FALSE(importer.ImportFile(""));
  const std::string fifo = dir / "pipe.fasta";  // would block a reader for ever
  // The ending .fasta is one the importer accepts, so unlike notes.xyz this must be refused for
  // what it is, not for its name.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(importer.ImportFile(fifo));
  EXPECT_EQ(importer.Count(), 0);
}

TEST(SmplImporter, BrokenScfLogHoldsExactlyTheReadersLines) {
  TempDir dir;
  const std::string file = dir / "broken.scf";
  // Four bytes of signature and 60 filler bytes, 64 in all: the file begins like an SCF file but
  // cannot be loaded.
  WriteFileBytes(file, std::string(".scf") + std::string(60, '\x01'));
  // Reading the file directly gives the log text that the importer's log is compared with.
  vexil::TScfObj reader;
  ASSERT_FALSE(reader.LoadFromFile(file));

  TSmplImporter importer;
  importer.OwnsObjects = true;
  // This line must be gone afterwards: a failed SCF read leaves only the reader's lines, whereas a
  // missing or unsupported file adds to the log.
  importer.Log.AddError("an earlier line");
  EXPECT_FALSE(importer.ImportFile(file));
  EXPECT_EQ(importer.Count(), 0);
  EXPECT_EQ(importer.Log.GetText(), reader.Log.GetText());
  // Without this, two empty logs would count as a match.
  EXPECT_FALSE(reader.Log.GetText().empty());
}

TEST(SmplImporter, RealTracesArriveTrimmedAndReplaceEachOther) {
  VEXIL_REQUIRE_TESTDATA(data);
  TSmplImporter importer;
  importer.OwnsObjects = true;
  SetTrim(importer, 75, 18, 25);
  ASSERT_TRUE(importer.ImportFile((data / "bioruby/test_chromatogram_scf_v3.scf").string()));
  ASSERT_EQ(importer.Count(), 1);
  // Valid only until the next ImportFile, because the importer owns the sample and replaces it
  // then.
  vexil::TVexObj* scf = importer.GetSample(0);
  EXPECT_EQ(scf->NrOfBases(), 436);
  EXPECT_GT(scf->NrOfSamples(), 0);
  EXPECT_LT(scf->GoodBases().size(), scf->Bases().size());  // the ends are cut

  ASSERT_TRUE(importer.ImportFile((data / "biopython/3100.ab1").string()));
  // One, not two: a new import takes the place of the earlier sample.
  ASSERT_EQ(importer.Count(), 1);
  EXPECT_EQ(importer.GetSample(0)->NrOfBases(), 795);
  EXPECT_FALSE(importer.MultiFile);

  // A failed import drops the earlier sample too, so nothing stale remains to be taken for its
  // result.
  EXPECT_FALSE(importer.ImportFile((data / "biopython/fake.ab1").string()));
  EXPECT_EQ(importer.Count(), 0);
}

TEST(SmplImporter, NotOwningLeavesTheSamplesToTheCaller) {
  TempDir dir;
  const std::string file = dir / "two.fasta";
  WriteFileBytes(file, ">a\nAAAA\n>c\nCCCC\n");
  TSmplImporter importer;  // not owning, as after creation
  ASSERT_TRUE(importer.ImportFile(file));
  // Ownership passes to the test here. If OwnsObjects were true, the importer and these pointers
  // would both free the samples.
  std::unique_ptr<vexil::TVexObj> first(importer.GetSample(0));
  std::unique_ptr<vexil::TVexObj> second(importer.GetSample(1));
  importer.Clear();
  // Reading the bases after Clear shows that it emptied the list without freeing the samples.
  EXPECT_EQ(first->Bases(), "AAAA");
  EXPECT_EQ(second->Bases(), "CCCC");
}
