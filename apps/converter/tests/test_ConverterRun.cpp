// The converter's run without its window: command line, conversion, log, generated line and
// the remembered paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "AllocationSeam.h"
#include "ConverterRun.h"
#include "ReadSCF.h"
#include "ReadSecv.h"
#include "SmplImporter.h"
#include "VexilLog.h"
#include "VexilTPU.h"
#include "VexilTestUtil.h"

namespace fs = std::filesystem;
using namespace vexil;
using vexil::testing::OpenToEveryone;
using vexil::testing::ReadFileBytes;
using vexil::testing::RecordingNotifier;
using vexil::testing::TempDir;
using vexil::testing::TFaults;
using vexil::testing::WriteFileBytes;

namespace {

// Everyone may walk into the folders and read them; only the last one may everyone write.
void OpenToEveryoneAndWritable(const std::vector<fs::path>& readable, const fs::path& writable) {
  for (const fs::path& p : readable) vexil::testing::OpenToEveryone(p);
  fs::permissions(writable, fs::perms::all);
}

const std::string kTrace = "bioruby/test_chromatogram_scf_v3.scf";
// The reader's warning for that file, whose calls hold N: shown with every conversion of it.
const std::string kTraceWarning = "  Invalid bases detected and automatically fixed.";

TConverterSettings Settings(const std::string& input, const std::string& folder,
                            const std::string& format) {
  TConverterSettings s;
  s.InputFile = input;
  s.OutputFolder = folder;
  s.OutputFormat = format;
  return s;
}

// The bases of a written file, read back by the system's own importer.
std::string BasesOf(const std::string& file) {
  TSmplImporter importer;
  importer.OwnsObjects = true;
  if (!importer.ImportFile(file)) return "<unreadable>";
  return importer.GetSample(0)->Bases();
}

}  // namespace

TEST(ConverterCommandLine, DefaultsAndValues) {
  RecordingNotifier notifier;
  const TConverterSettings none = ReadConverterCommandLine({"--WriteLog"});
  EXPECT_EQ(none.InputFile, "");
  // The current folder, not the program's.
  EXPECT_EQ(OutputFolderPath(none.OutputFolder),
            WithTrailingDelimiter(fs::current_path().string()));
  EXPECT_EQ(none.OutputFormat, "");
  EXPECT_EQ(none.GoodBasesNo, 75);
  EXPECT_EQ(none.WindLength, 18);
  EXPECT_EQ(none.GoodQVTresh, 25);
  EXPECT_FALSE(none.TrimEnds);
  EXPECT_TRUE(none.WriteLog);

  const TConverterSettings s =
      ReadConverterCommandLine({"--InputFile=/data/My Files/a b.ab1", "--OutputFolder", "/out dir",
                                "--outputformat=SCF", "--GoodBasesNo=500", "--WindLength=0",
                                "--GoodQVTresh=300", "--enable-TrimEnds", "--disable-WriteLog"});
  EXPECT_EQ(s.InputFile, "/data/My Files/a b.ab1");
  EXPECT_EQ(s.OutputFolder, "/out dir");
  EXPECT_EQ(s.OutputFormat, "SCF");
  EXPECT_EQ(s.GoodBasesNo, 100);  // the limits of the spin edits
  EXPECT_EQ(s.WindLength, 1);
  EXPECT_EQ(s.GoodQVTresh, 255);
  EXPECT_TRUE(s.TrimEnds);
  EXPECT_FALSE(s.WriteLog);
  EXPECT_TRUE(notifier.Messages.empty());
}

TEST(ConverterCommandLine, ParseErrorsAreShownAndParsingGoesOn) {
  struct Case {
    std::vector<std::string> args;
    int errors;
    std::string format;
    std::int32_t goodBases;
    std::string rest;  // the start of the first shown error
  };
  const Case cases[] = {
      {{"--Unknown=5", "--OutputFormat=TXT", "--GoodBasesNo=60"},
       1,
       "TXT",
       60,
       "Parse error at this position: =\"5\" --OutputFormat"},
      {{"--GoodBasesNo=x8", "--OutputFormat=SEQ"},
       1,
       "SEQ",
       75,
       "Parse error at this position:  --OutputFormat"},
      {{"--GoodBasesNo", "x8", "--OutputFormat", "SEQ"},
       1,
       "SEQ",
       75,
       "Parse error at this position:  --OutputFormat"},
      {{"-", "--Other", "--OutputFormat=SCF", "--GoodBasesNo=x", "--GoodBasesNo=40"},
       3,
       "SCF",
       40,
       "Parse error at this position: - --Other"},
      {{"--Bad"}, 1, "", 75, "Parse error at this position: \r\n"},
  };
  for (const Case& c : cases) {
    RecordingNotifier notifier;
    const TConverterSettings s = ReadConverterCommandLine(c.args);
    ASSERT_EQ(static_cast<int>(notifier.Messages.size()), c.errors) << c.args[0];
    EXPECT_EQ(notifier.Messages[0].kind, TMsgKind::mkPlain);
    EXPECT_EQ(notifier.Messages[0].text.rfind(c.rest, 0), 0u) << notifier.Messages[0].text;
    EXPECT_NE(notifier.Messages[0].text.find("The following command line options are valid: \r\n"
                                             "--inputfile=\tThe input sample."),
              std::string::npos);
    EXPECT_EQ(s.OutputFormat, c.format) << c.args[0];
    EXPECT_EQ(s.GoodBasesNo, c.goodBases) << c.args[0];
  }
}

TEST(ConverterRun, OutputFolderPathExpandsAgainstTheCurrentFolder) {
  EXPECT_EQ(OutputFolderPath(""), "");
  EXPECT_EQ(OutputFolderPath("/a/b"), "/a/b/");
  EXPECT_EQ(OutputFolderPath("/a/b/"), "/a/b/");
  EXPECT_EQ(OutputFolderPath("/a/./c/../b"), "/a/b/");
  const std::string cwd = WithTrailingDelimiter(fs::current_path().string());
  EXPECT_EQ(OutputFolderPath("rel/out"), cwd + "rel/out/");

  // The log goes to the output folder when it exists, never beside the program.
  TempDir dir;
  EXPECT_EQ(ConverterLogPath(dir.str()), dir / "Swaptrel.Log");
  EXPECT_EQ(ConverterLogPath(dir / "missing"), "");
  EXPECT_EQ(ConverterLogPath(""), "");
}

TEST(ConverterRun, EveryFormatTrimmedAndNot) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string input = dir / "Sample A.scf";
  fs::copy_file(data / kTrace, input);
  std::string whole;
  {
    TSmplImporter importer;
    importer.OwnsObjects = true;
    importer.EngTrim = {75, 18, 25};
    ASSERT_TRUE(importer.ImportFile(input));
    whole = importer.GetSample(0)->Bases();
  }
  for (const char* format : {"SCF", "FASTA", "SEQ", "TXT"}) {
    for (const bool trim : {false, true}) {
      const std::string folder = dir / (std::string(format) + (trim ? "_trim" : "_whole"));
      TConverterSettings s = Settings(input, folder, format);
      s.TrimEnds = trim;
      RecordingNotifier notifier;
      const TConversionResult r = RunConversion(s);
      const std::string expected = folder + "/Sample A." + format;
      EXPECT_EQ(r.Status, TConversionStatus::csConverted) << r.Entry;
      EXPECT_EQ(ConversionExitCode(r.Status), 0);
      EXPECT_EQ(r.Output, expected);
      EXPECT_EQ(r.SavedAs, expected);
      EXPECT_EQ(r.Entry, "\r\n\r\nFile: " + input + "\r\n" + kTraceWarning);
      EXPECT_EQ(r.Caption(), "Swaptrel.     Output: " + expected);
      ASSERT_TRUE(fs::exists(expected)) << expected;
      const std::string written = BasesOf(expected);
      if (trim) {
        EXPECT_LT(written.size(), whole.size()) << format;
        EXPECT_NE(whole.find(written), std::string::npos) << format;
      } else {
        EXPECT_EQ(written, whole) << format;
      }
      EXPECT_FALSE(fs::exists(folder + "/Swaptrel.Log"));  // WriteLog off
      EXPECT_TRUE(notifier.Messages.empty());
    }
  }
  EXPECT_EQ(ReadFileBytes(input), ReadFileBytes(data / kTrace));
}

TEST(ConverterRun, LogEntriesGatherInTheOutputFolder) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string input = dir / "in.scf";
  fs::copy_file(data / kTrace, input);
  TConverterSettings s = Settings(input, dir / "out", "FASTA");
  s.WriteLog = true;
  s.TrimEnds = true;
  ASSERT_EQ(RunConversion(s).Status, TConversionStatus::csConverted);
  const std::string log = dir / "out/Swaptrel.Log";
  EXPECT_EQ(ReadFileBytes(log), "\r\n\r\nFile: " + input + "\r\n" + kTraceWarning);

  // The second run finds its earlier output: that file is kept, the new one gets a free name.
  const TConversionResult again = RunConversion(s);
  EXPECT_EQ(again.Status, TConversionStatus::csConverted);
  EXPECT_EQ(again.SavedAs, dir / "out/in (2).FASTA");
  EXPECT_EQ(again.Caption(), "Swaptrel.     Output: " + (dir / "out/in (2).FASTA"));
  const std::string second =
      "\r\n\r\nFile: " + input + "\r\nThe existing file " + (dir / "out/in.FASTA") +
      " is kept. Saved as: " + (dir / "out/in (2).FASTA") + "\r\n" + kTraceWarning;
  EXPECT_EQ(again.Entry, second);

  s.InputFile = dir / "gone.scf";
  const TConversionResult missing = RunConversion(s);
  EXPECT_EQ(missing.Status, TConversionStatus::csInputError);
  EXPECT_EQ(ConversionExitCode(missing.Status), 2);
  EXPECT_FALSE(missing.Imported);
  EXPECT_EQ(missing.Caption(), "");
  const std::string third =
      "\r\n\r\nFile: " + (dir / "gone.scf") + "\r\nFile does not exist: " + (dir / "gone.scf");
  EXPECT_EQ(ReadFileBytes(log), "\r\n\r\nFile: " + input + "\r\n" + kTraceWarning + second + third);
}

TEST(ConverterRun, NeverWritesOverTheSource) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string input = dir / "x.scf";
  fs::copy_file(data / kTrace, input);
  RecordingNotifier notifier;
  const TConversionResult r = RunConversion(Settings(input, dir.str(), "scf"));
  EXPECT_EQ(r.Status, TConversionStatus::csConverted);
  EXPECT_EQ(r.SavedAs, dir / "x (2).scf");
  EXPECT_EQ(ReadFileBytes(input), ReadFileBytes(data / kTrace));
  EXPECT_TRUE(fs::exists(dir / "x (2).scf"));
}

TEST(ConverterRun, FailuresAreNeverReportedAsSuccess) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string input = dir / "in.scf";
  fs::copy_file(data / kTrace, input);
  RecordingNotifier notifier;

  // The entry says why: no format, or one that cannot be written, and which ones can.
  struct Case {
    std::string format;
    std::string outName;
    std::string why;
  };
  const std::string writable = " The formats that can be written: SCF, FASTA, SEQ, TXT.\r\n";
  for (const Case& c :
       {Case{"", "in.", "No output format was given (--OutputFormat)."},
        Case{"GBK", "in.GBK", "The format \"GBK\" cannot be written."},
        Case{"ABI", "in.ABI", "The format \"ABI\" cannot be written."},
        Case{"x/y.fasta", "in.x/y.fasta", "The format \"x/y.fasta\" cannot be written."}}) {
    const TConversionResult r = RunConversion(Settings(input, dir / "out", c.format));
    EXPECT_EQ(r.Status, TConversionStatus::csSaveError) << c.format;
    EXPECT_EQ(ConversionExitCode(r.Status), 4);
    EXPECT_EQ(r.Output, dir / ("out/" + c.outName));
    EXPECT_EQ(r.Entry, "\r\n\r\nFile: " + input + "\r\nERROR: Cannot save: " + r.Output + "\r\n" +
                           c.why + writable + kTraceWarning);
    EXPECT_EQ(r.Caption(), "Swaptrel.     Output: " + r.Output);  // the caption still names it
  }
  EXPECT_EQ(fs::directory_iterator(dir / "out"), fs::directory_iterator());

  // An output folder below a file cannot be created.
  WriteFileBytes(dir / "plain", "x");
  const TConversionResult folder = RunConversion(Settings(input, dir / "plain/sub", "FASTA"));
  EXPECT_EQ(folder.Status, TConversionStatus::csFolderError);
  EXPECT_EQ(ConversionExitCode(folder.Status), 2);
  EXPECT_EQ(folder.Entry, "\r\n\r\nCannot create folder: " + (dir / "plain/sub/") +
                              "\r\nA part of the path is a file, not a folder.");

  // A write that fails (a read-only folder) is no success either.
  fs::create_directories(dir / "ro");
  OpenToEveryone(input);
  OpenToEveryone(dir / "ro");
  ::chmod((dir / "ro").c_str(), 0555);
  VEXIL_AS_UNPRIVILEGED([&] {
    TFaults f;
    RecordingNotifier quiet;
    for (const char* format : {"SCF", "FASTA"}) {
      const TConversionResult r = RunConversion(Settings(input, dir / "ro", format));
      f.Expect(r.Status == TConversionStatus::csSaveError,
               std::string(format) + " reported as saved");
    }
    return f.str();
  });
  ::chmod((dir / "ro").c_str(), 0755);

  // Unsupported and rejected input.
  WriteFileBytes(dir / "odd.xyz", "ACGT");
  const TConversionResult odd = RunConversion(Settings(dir / "odd.xyz", dir / "out", "FASTA"));
  EXPECT_EQ(odd.Status, TConversionStatus::csInputError);
  TRamLog unsupported;  // the log keeps the message on one line
  unsupported.AddError("Unsupported file!\r\n" + (dir / "odd.xyz"));
  EXPECT_EQ(odd.Entry, "\r\n\r\nFile: " + (dir / "odd.xyz") + "\r\n" + unsupported.GetErrors());
  const TConversionResult noInput = RunConversion(Settings("", dir / "out", "FASTA"));
  EXPECT_EQ(noInput.Entry, "\r\n\r\nFile: \r\nFile does not exist: ");
  const TConversionResult fake =
      RunConversion(Settings((data / "biopython/fake.ab1").string(), dir / "out", "FASTA"));
  EXPECT_EQ(fake.Status, TConversionStatus::csInputError);
  EXPECT_EQ(fs::directory_iterator(dir / "out"), fs::directory_iterator());
}

TEST(ConverterRun, MultiFastaConvertsOnlyTheFirstRecord) {
  TempDir dir;
  const std::string input = dir / "three.fasta";
  WriteFileBytes(input, ">a\r\nAAAACCCC\r\n>b\r\nGGGG\r\n>c\r\nTTTT\r\n");
  const TConversionResult r = RunConversion(Settings(input, dir / "out", "SEQ"));
  ASSERT_EQ(r.Status, TConversionStatus::csConverted) << r.Entry;
  EXPECT_EQ(r.SavedAs, dir / "out/three.SEQ");
  EXPECT_EQ(BasesOf(r.SavedAs), "AAAACCCC");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
}

TEST(ConverterGenerator, CommandLineOfTheSettings) {
  TConverterSettings s = Settings("/data/Sequence A.scf", "", "SCF");
  s.TrimEnds = true;
  EXPECT_EQ(GenerateCommandLine("/usr/bin/Swaptrel", s),
            "\"/usr/bin/Swaptrel\"  --InputFile='/data/Sequence A.scf'  --OutputFormat=SCF  "
            "--enable-TrimEnds"
            "  --GoodBasesNo=75  --WindLength=18  --GoodQVTresh=25  --disable-WriteLog");
  s = Settings("/data/a.scf", "/out/", "FASTA");
  s.WriteLog = true;
  EXPECT_EQ(GenerateCommandLine("/opt/my tools/it's/Swaptrel", s),
            "'/opt/my tools/it'\\''s/Swaptrel'  --InputFile=\"/data/a.scf\"  --OutputFormat=FASTA  "
            "--OutputFolder=\"/out/\"  --disable-TrimEnds  --enable-WriteLog");
  s = Settings("it's $HOME.scf", "o\"ut", "");
  EXPECT_EQ(GenerateCommandLine("/usr/bin/Swaptrel", s),
            "\"/usr/bin/Swaptrel\"  --InputFile='it'\\''s $HOME.scf'  --OutputFormat=  "
            "--OutputFolder='o\"ut'"
            "  --disable-TrimEnds  --disable-WriteLog");

  // Read back through the reader as a shell would split it, the paths come back unchanged.
  const std::string tricky = "/d/it's \"q\" $x `y` \\z.scf";
  EXPECT_EQ(ShellQuotedPath(tricky), "'/d/it'\\''s \"q\" $x `y` \\z.scf'");
  EXPECT_EQ(ShellQuotedPath(""), "''");
  EXPECT_EQ(ShellQuotedPath("/a/b-c_d.e"), "\"/a/b-c_d.e\"");
}

TEST(ConverterGenerator, RememberedPathsLiveInTheIniStore) {
  TempDir dir;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
  EXPECT_EQ(RecallProgramValue("Swaptrel", "Input", kDefaultInput), kDefaultInput);
  EXPECT_FALSE(fs::exists(dir / "KTR"));
  EXPECT_TRUE(StoreProgramValue("Swaptrel", "Input", "/data/x y.scf"));
  EXPECT_TRUE(StoreProgramValue("Swaptrel", "Output", ""));
  EXPECT_EQ(RecallProgramValue("Swaptrel", "Input", kDefaultInput), "/data/x y.scf");
  EXPECT_EQ(RecallProgramValue("Swaptrel", "Output", kDefaultOutput), "");
  EXPECT_NE(ReadFileBytes(dir / "KTR/registry.ini").find("[Swaptrel]"), std::string::npos);
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

// What the console program hands to the window program goes through the environment and is
// taken out of it again, so that nothing the window starts inherits it.
TEST(ConverterWindow, HandOverRoundTrip) {
  TConversionResult run;
  run.Entry = "\r\n\r\nFile: /data/it's \"x\".scf\r\n";
  run.Imported = true;
  run.Output = "/out/x.FASTA";
  run.SavedAs = "/out/x (2).FASTA";
  const std::vector<std::string> entries = RunHandOverEntries(run);
  ASSERT_EQ(entries.size(), 2u);
  for (const std::string& e : entries) {
    const std::size_t eq = e.find('=');
    setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  setenv(kProgramPathVariable, "/opt/vexil/bin/Swaptrel", 1);

  TConversionResult shown;
  ASSERT_TRUE(TakeHandOver(shown));
  EXPECT_EQ(shown.Entry, run.Entry);
  EXPECT_TRUE(shown.Imported);
  EXPECT_EQ(shown.Caption(), "Swaptrel.     Output: /out/x (2).FASTA");
  EXPECT_EQ(ConverterProgramPath(), "/opt/vexil/bin/Swaptrel");
  EXPECT_EQ(ConverterProgramFolder(), "/opt/vexil/bin/");
  for (const char* name : {kRunEntryVariable, kRunOutputVariable, kProgramPathVariable})
    EXPECT_EQ(std::getenv(name), nullptr) << name;

  // A run that imported nothing has no output line; no hand-over at all is no run.
  TConversionResult failed;
  failed.Entry = "\r\n\r\nFile: \r\n";
  EXPECT_EQ(RunHandOverEntries(failed).size(), 1u);
  EXPECT_FALSE(TakeHandOver(shown));
  SetConverterProgramPath("");
  EXPECT_EQ(ConverterProgramPath(), ProgramPath());
}

TEST(ConverterWindow, WindowProgramBesideTheProgramThenInTheInstalledLayout) {
  TempDir dir;
  const fs::path bin = dir.path() / "bin";
  const fs::path libexec = dir.path() / "libexec/vexil";
  fs::create_directories(bin);
  fs::create_directories(libexec);
  const std::string folder = bin.string() + "/";
  EXPECT_EQ(WindowProgramPlaces(folder),
            (std::vector<std::string>{(bin / kWindowProgramName).string(),
                                      (libexec / kWindowProgramName).string()}));
  EXPECT_EQ(FindWindowProgram(folder), "");
  WriteFileBytes(libexec / kWindowProgramName, "#!/bin/sh\n");
  EXPECT_EQ(FindWindowProgram(folder), "") << "not executable";
  fs::permissions(libexec / kWindowProgramName, fs::perms::owner_all);
  EXPECT_EQ(FindWindowProgram(folder), (libexec / kWindowProgramName).string());
  fs::create_directories(bin / kWindowProgramName);  // a folder is no program
  EXPECT_EQ(FindWindowProgram(folder), (libexec / kWindowProgramName).string());
  fs::remove(bin / kWindowProgramName);
  WriteFileBytes(bin / kWindowProgramName, "#!/bin/sh\n");
  fs::permissions(bin / kWindowProgramName, fs::perms::owner_all);
  EXPECT_EQ(FindWindowProgram(folder), (bin / kWindowProgramName).string());
}

// The window program started by itself finds the console program beside it (the build tree),
// else in ../../bin/ (the installed layout, where it lies in libexec/vexil/).
TEST(ConverterWindow, ConsoleProgramBesideTheWindowThenInTheInstalledLayout) {
  TempDir dir;
  const fs::path bin = dir.path() / "bin";
  const fs::path libexec = dir.path() / "libexec/vexil";
  fs::create_directories(bin);
  fs::create_directories(libexec);
  const std::string folder = libexec.string() + "/";
  EXPECT_EQ(ConsoleProgramPlaces(folder),
            (std::vector<std::string>{(libexec / kConverterName).string(),
                                      (bin / kConverterName).string()}));
  EXPECT_EQ(FindConsoleProgram(folder), "");
  WriteFileBytes(bin / kConverterName, "#!/bin/sh\n");
  EXPECT_EQ(FindConsoleProgram(folder), "") << "not executable";
  fs::permissions(bin / kConverterName, fs::perms::owner_all);
  EXPECT_EQ(FindConsoleProgram(folder), (bin / kConverterName).string());
  WriteFileBytes(libexec / kConverterName, "#!/bin/sh\n");
  fs::permissions(libexec / kConverterName, fs::perms::owner_all);
  EXPECT_EQ(FindConsoleProgram(folder), (libexec / kConverterName).string());
  // Each way finds the other in the installed layout.
  WriteFileBytes(libexec / kWindowProgramName, "#!/bin/sh\n");
  fs::permissions(libexec / kWindowProgramName, fs::perms::owner_all);
  fs::remove(libexec / kConverterName);
  EXPECT_EQ(FindConsoleProgram(
                fs::path(FindWindowProgram(bin.string() + "/")).parent_path().string() + "/"),
            (bin / kConverterName).string());
}

// Started by itself, the window program takes the console program as the one its command lines
// name; a path handed over by the console program stays.
TEST(ConverterWindow, AWindowStartedAloneNamesTheConsoleProgram) {
  SetConverterProgramPath("/opt/vexil/bin/Swaptrel");
  EXPECT_TRUE(AdoptConsoleProgram());
  EXPECT_EQ(ConverterProgramPath(), "/opt/vexil/bin/Swaptrel");
  SetConverterProgramPath("");
  // No console program beside this test program: the one the build would put there.
  EXPECT_FALSE(AdoptConsoleProgram());
  EXPECT_EQ(ConverterProgramPath(), ProgramFolder() + kConverterName);
  EXPECT_EQ(GenerateCommandLine(ConverterProgramPath(), Settings("/in.scf", "", "SCF"))
                .rfind(ShellQuotedPath(ProgramFolder() + "Swaptrel") + "  --InputFile=", 0),
            0u);
  SetConverterProgramPath("");
}

// "Write command line" as a user who may not write the program's folder (an installed suite):
// the file goes to the command's output folder, created when missing; a refused write says why
// in the system's own words.
TEST(ConverterGenerator, CommandFileGoesToTheOutputFolderWhenTheProgramFolderIsReadOnly) {
  TempDir dir;
  const fs::path program = dir.path() / "bin";
  const fs::path open = dir.path() / "open";
  const fs::path closed = dir.path() / "closed";
  for (const fs::path& p : {program, open, closed}) fs::create_directories(p);
  OpenToEveryoneAndWritable({program, open, closed}, open);
  vexil::testing::CloseToWrites(program);
  vexil::testing::CloseToWrites(closed);
  const std::string programFolder = program.string() + "/";
  const std::string text = "\"/opt/bin/Swaptrel\"  --InputFile=\"/a.scf\"\n";
  VEXIL_AS_UNPRIVILEGED([&] {
    std::string faults;
    auto expect = [&](bool ok, const std::string& what) {
      if (!ok) faults += what + "\n";
    };
    TCommandFileWrite w = WriteCommandFile(programFolder, (open / "out put").string(), text);
    expect(w.Error.empty(), "write failed: " + w.Error);
    expect(w.Path == (open / "out put" / kCommandFileName).string(), "written to " + w.Path);
    expect(w.InOutputFolder, "not told it went to the output folder");
    expect(fs::exists(w.Path) && ReadFileBytes(w.Path) == text, "file missing or different");
    expect(!fs::exists(program / kCommandFileName), "written into the program's folder");

    // Where the program's folder takes it, it goes there, as before.
    w = WriteCommandFile(open.string() + "/", (open / "elsewhere").string(), text);
    expect(w.Error.empty() && w.Path == (open / kCommandFileName).string() && !w.InOutputFolder,
           "a writable program folder was not used: " + w.Path);

    // Neither folder takes it: the reason, without advice meant for another system.
    w = WriteCommandFile(programFolder, (closed / "new").string(), text);
    expect(
        w.Error == "Cannot create folder \"" + (closed / "new").string() + "/\". Permission denied",
        "folder refusal: " + w.Error);
    w = WriteCommandFile(programFolder, closed.string(), text);
    expect(w.Error == "Cannot create file \"" + (closed / kCommandFileName).string() +
                          "\". Permission denied",
           "file refusal: " + w.Error);
    return faults;
  });
  EXPECT_EQ(ReadFileBytes(open / "out put" / kCommandFileName), text);
  EXPECT_FALSE(fs::exists(program / kCommandFileName));
  EXPECT_FALSE(fs::exists(closed / kCommandFileName));
}

TEST(ConverterCommandLine, QtsOwnOptionsAreLeftToQt) {
  const std::vector<std::string> args = {
      "-platform",        "offscreen",      "--InputFile=a b.scf",
      "-style=fusion",    "--style",        "windows",
      "-reverse",         "--OutputFormat", "FASTA",
      "-qwindowgeometry", "100x100",        "--enable-WriteLog",
      "-geometry"};
  EXPECT_EQ(vexil::WithoutQtOptions(args),
            (std::vector<std::string>{"--InputFile=a b.scf", "--OutputFormat", "FASTA",
                                      "--enable-WriteLog"}));
  // Names only alike stay: a conversion option, a value, a path.
  const std::vector<std::string> kept = {"--Platform=x", "platform", "-reversed", "/tmp/-style",
                                         "--stylish"};
  EXPECT_EQ(vexil::WithoutQtOptions(kept), kept);
}

// Memory that runs out anywhere in the reading and writing of a conversion, one allocation
// after the other: the run ends converted or as out of memory (exit 4) with the line that
// names what needed it, never with std::bad_alloc, and leaves no output behind.
TEST(ConverterRun, AnAllocationThatFailsEndsInExit4WithNothingWritten) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string input = dir / "Sample A.scf";
  fs::copy_file(data / kTrace, input);
  for (const char* format : {"FASTA", "SCF"}) {
    int failures = 0;
    for (std::int64_t k = 1;; ++k) {
      const std::string folder = dir / (std::string(format) + std::to_string(k));
      fs::create_directories(folder);
      const TConverterSettings s = Settings(input, folder, format);
      RecordingNotifier notifier;
      TConversionResult r;
      bool bare = false, hit = false;
      {
        const vexil::testing::TFailingAllocation seam(k);
        try {
          r = RunConversion(s);
        } catch (const std::bad_alloc&) {
          bare = true;
        }
        hit = seam.Failed();
      }
      ASSERT_FALSE(bare) << format << ": allocation " << k << " came out as std::bad_alloc";
      if (!hit) {
        EXPECT_EQ(r.Status, TConversionStatus::csConverted) << r.Entry;
        break;
      }
      ++failures;
      if (r.Status == TConversionStatus::csConverted) continue;  // a failure worked around
      EXPECT_EQ(r.Status, TConversionStatus::csNoMemory) << format << ": allocation " << k << "\n"
                                                         << r.Entry;
      EXPECT_EQ(ConversionExitCode(r.Status), 4);
      EXPECT_NE(
          r.Entry.find("ERROR: There is not sufficient memory to complete this task. Cause: "),
          std::string::npos)
          << format << ": allocation " << k << "\n"
          << r.Entry;
      std::string left;
      for (const auto& e : fs::directory_iterator(folder))
        left += " " + e.path().filename().string();
      EXPECT_EQ(left, "") << format << ": allocation " << k << "\n" << r.Entry;
    }
    EXPECT_GT(failures, 20) << format;
  }
}

// Two conversions of one name at once: the second does all its work while the first syncs its
// output (the race made certain), and the first then takes the next free name instead of
// replacing the second's output. Each run reports its own file, and both stay.
TEST(ConverterRun, TwoRunsAtOnceNeverReplaceEachOthersOutput) {
  VEXIL_REQUIRE_TESTDATA(data);
  const std::string kAbif = "seqflow16s/0001_31525103103397_(3sm1)_[16SF].ab1";
  TempDir dir;
  for (const char* format : {"SCF", "FASTA"}) {
    const std::string a = dir / "a/x.ab1";
    const std::string b = dir / "b/x.abi";
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "b");
    // The copies keep the test data's mode, which may be read-only: removed, not written over.
    fs::remove(a);
    fs::remove(b);
    fs::copy_file(data / kAbif, a);
    fs::copy_file(data / kAbif, b);
    const std::string out = dir / (std::string("out ") + format);
    TConverterSettings first = Settings(a, out, format);
    TConverterSettings second = Settings(b, out, format);
    first.WriteLog = second.WriteLog = true;
    TConversionResult inner;
    bool raced = false;
    SetFsyncHook([&](int fd) {
      if (!raced) {
        raced = true;
        inner = RunConversion(second);
      }
      return ::fsync(fd);
    });
    const TConversionResult outer = RunConversion(first);
    SetFsyncHook({});
    ASSERT_TRUE(raced);
    EXPECT_EQ(inner.Status, TConversionStatus::csConverted) << format;
    EXPECT_EQ(outer.Status, TConversionStatus::csConverted) << format;
    const std::string name = out + "/x." + format;
    const std::string next = out + "/x (2)." + format;
    EXPECT_EQ(inner.SavedAs, name);
    EXPECT_EQ(outer.SavedAs, next);
    EXPECT_EQ(outer.Caption(), "Swaptrel.     Output: " + next);
    EXPECT_TRUE(fs::is_regular_file(name));
    EXPECT_TRUE(fs::is_regular_file(next));
    EXPECT_EQ(ReadFileBytes(name), ReadFileBytes(next)) << "the same trace, two whole files";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Swaptrel.Log", "x (2)." + std::string(format),
                                               "x." + std::string(format)}))
        << "no staging folder is left";
    const std::string log = ReadFileBytes(out + "/Swaptrel.Log");
    EXPECT_NE(log.find("\r\n\r\nFile: " + b + "\r\n\r\n\r\nFile: " + a + "\r\nThe existing file " +
                       name + " is kept. Saved as: " + next + "\r\n"),
              std::string::npos)
        << log;
  }
}

// The log is appended whole or not at all: on a full disk (the file size limit here) the
// entry is refused with its reason, no fragment of it stays, and the run says so.
TEST(ConverterRun, ALogEntryThatFindsNoRoomIsReported) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string input = dir / "in.scf";
  fs::copy_file(data / kTrace, input);
  fs::create_directories(dir.path() / "out");
  const std::string log = dir / "out/Swaptrel.Log";
  const std::string earlier(2000000 - 6, 'e');
  WriteFileBytes(log, earlier);
  TConverterSettings s = Settings(input, dir / "out", "FASTA");
  s.WriteLog = true;
  TConversionResult r;
  {
    vexil::testing::FileSizeLimit full(2000000);
    r = RunConversion(s);
  }
  EXPECT_EQ(r.Status, TConversionStatus::csConverted) << "the output itself was written";
  EXPECT_EQ(r.LogError, "Cannot write the log file \"" + log + "\". No space left on the device.");
  EXPECT_EQ(ReadFileBytes(log), earlier) << "no fragment of the entry";
  s.WriteLog = false;
  EXPECT_EQ(RunConversion(s).LogError, "") << "a log that was not asked for is no failure";
}
