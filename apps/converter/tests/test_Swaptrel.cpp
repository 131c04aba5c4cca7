// Runs the built Swaptrel as a process, with no display in its environment: the command-line
// run must convert without any window. Copies of the program in a folder of their own, beside
// a stand-in for the window program, show how it hands over to the window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VexilTestUtil.h"
#include "VexilVersion.h"

namespace fs = std::filesystem;
using vexil::testing::EnvironmentWithout;
using vexil::testing::ReadFileBytes;
using vexil::testing::RunCapturing;
using vexil::testing::RunResult;
using vexil::testing::TempDir;
using vexil::testing::WriteFileBytes;

namespace {

RunResult RunSwaptrel(const std::vector<std::string>& args, const fs::path& cwd,
                      const std::vector<std::string>& extraEnv = {},
                      const std::string& program = SWAPTREL_PATH) {
  // No display in the environment.
  std::vector<std::string> env =
      EnvironmentWithout({"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return RunCapturing(program, args, env, cwd);
}

const char* const kScf = "bioruby/test_chromatogram_scf_v3.scf";
const char* const kAbi = "seqflow16s/0001_31525103103397_(3sm1)_[16SF].ab1";
// The reader's warning for kScf, whose calls hold N: in the entry of every conversion of it.
const std::string kScfWarning = "  Invalid bases detected and automatically fixed.";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A copy of the program in Folder/bin, where it looks for its window beside itself and in
// Folder/libexec/vexil.
std::string InstalledCopy(const fs::path& folder) {
  fs::create_directories(folder / "bin");
  const fs::path copy = folder / "bin/Swaptrel";
  fs::copy_file(SWAPTREL_PATH, copy);
  return copy.string();
}

// Stands for the window program: writes what it was given into Record and ends with 7.
void FakeWindow(const fs::path& path, const fs::path& record) {
  fs::create_directories(path.parent_path());
  WriteFileBytes(path,
                 "#!/bin/sh\n{ printf 'program=%s\\n' \"$SWAPTREL_PROGRAM\"\n"
                 "  printf 'output=%s\\n' \"$SWAPTREL_RUN_OUTPUT\"\n"
                 "  printf 'entry=%s\\n' \"$SWAPTREL_RUN_ENTRY\"\n"
                 "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; } > '" +
                     record.string() + "'\nexit 7\n");
  fs::permissions(path, fs::perms::owner_all);
}

const std::vector<std::string> kOffscreen = {"QT_QPA_PLATFORM=offscreen"};

}  // namespace

TEST(Swaptrel, ConvertsRealTracesWithoutADisplay) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  struct Source {
    const char* file;
    const char* copy;
  };
  for (const Source& src :
       {Source{kScf, "it's a trace.scf"}, Source{kAbi, "Sample (3sm1) [16SF].ab1"}}) {
    if (!fs::exists(data / src.file)) continue;
    const std::string input = dir / src.copy;
    fs::copy_file(data / src.file, input, fs::copy_options::overwrite_existing);
    const std::string bare = fs::path(src.copy).stem().string();
    for (const char* format : {"SCF", "FASTA", "SEQ", "TXT"}) {
      std::uintmax_t sizes[2] = {0, 0};
      for (const bool trim : {false, true}) {
        const std::string folder = dir / (std::string("out ") + format + (trim ? " trim" : ""));
        const RunResult r = RunSwaptrel({"--InputFile=" + input, "--OutputFolder=" + folder,
                                         std::string("--OutputFormat=") + format,
                                         trim ? "--enable-TrimEnds" : "--disable-TrimEnds"},
                                        dir.path());
        const std::string output = folder + "/" + bare + "." + format;
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "Swaptrel.     Output: " + output + "\n");
        ASSERT_TRUE(fs::exists(output)) << output << "\n" << r.err;
        sizes[trim] = fs::file_size(output);
        EXPECT_FALSE(fs::exists(folder + "/Swaptrel.Log"));
      }
      EXPECT_LT(sizes[1], sizes[0]) << src.copy << " " << format;
    }
    EXPECT_EQ(ReadFileBytes(input), ReadFileBytes(data / src.file));
  }
}

TEST(Swaptrel, WritesItsLogAndKeepsEarlierOutputs) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string input = dir / "Sequence A.scf";
  fs::copy_file(data / kScf, input);
  const std::vector<std::string> args = {"--InputFile",          input,
                                         "--OutputFolder",       "rel out",
                                         "--OutputFormat=FASTA", "--enable-TrimEnds",
                                         "--enable-WriteLog"};
  const RunResult first = RunSwaptrel(args, dir.path());
  EXPECT_EQ(first.exitCode, 0) << first.err;
  const std::string out = dir / "rel out/Sequence A.FASTA";
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(ReadFileBytes(dir / "rel out/Swaptrel.Log"),
            "\r\n\r\nFile: " + input + "\r\n" + kScfWarning);
  EXPECT_EQ(first.err, kScfWarning + "\n");

  const RunResult second = RunSwaptrel(args, dir.path());
  EXPECT_EQ(second.exitCode, 0) << second.err;
  const std::string again = dir / "rel out/Sequence A (2).FASTA";
  EXPECT_EQ(second.out, "Swaptrel.     Output: " + again + "\n");
  EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(again));
  EXPECT_EQ(ReadFileBytes(dir / "rel out/Swaptrel.Log"),
            "\r\n\r\nFile: " + input + "\r\n" + kScfWarning + "\r\n\r\nFile: " + input +
                "\r\nThe existing file " + out + " is kept. Saved as: " + again + "\r\n" +
                kScfWarning);
}

// Links planted in the output folder are never written through: the log's link is replaced
// by the log, a link at the output's name counts as a taken name, and the files they point
// at - or would point at - stay as they were.
TEST(Swaptrel, PlantedLinksAreNeverWrittenThrough) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string input = dir / "in.scf";
  fs::copy_file(data / kScf, input);
  fs::create_directories(dir.path() / "out");
  fs::create_directories(dir.path() / "victim");
  WriteFileBytes(dir.path() / "victim/keep.txt", "keep");
  fs::create_symlink("../victim/keep.txt", dir.path() / "out/Swaptrel.Log");
  fs::create_symlink("../victim/new.SCF", dir.path() / "out/in.SCF");
  const RunResult r = RunSwaptrel({"--InputFile=" + input, "--OutputFolder=" + (dir / "out"),
                                   "--OutputFormat=SCF", "--enable-WriteLog"},
                                  dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string saved = dir / "out/in (2).SCF";
  EXPECT_EQ(r.out, "Swaptrel.     Output: " + saved + "\n");
  EXPECT_TRUE(fs::is_regular_file(saved));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "out/in.SCF"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "out/Swaptrel.Log"));
  EXPECT_EQ(ReadFileBytes(dir / "out/Swaptrel.Log"),
            "\r\n\r\nFile: " + input + "\r\nThe existing file " + (dir / "out/in.SCF") +
                " is kept. Saved as: " + saved + "\r\n" + kScfWarning);
  EXPECT_EQ(ReadFileBytes(dir / "victim/keep.txt"), "keep");
  EXPECT_FALSE(fs::exists(dir.path() / "victim/new.SCF"));
}

TEST(Swaptrel, BadOptionsAreShownAndTheRunGoesOn) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string input = dir / "in.scf";
  fs::copy_file(data / kScf, input);
  const RunResult r = RunSwaptrel({"--Colour=red", "--InputFile=" + input, "--GoodBasesNo=many",
                                   "--OutputFolder=" + dir.str(), "--OutputFormat=TXT"},
                                  dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "in.TXT"));
  EXPECT_NE(r.err.find("Parse error at this position: =\"red\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Parse error at this position:  --OutputFolder"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("--goodbasesno=\tGoodBasesNo parameter for trimming engine.\n"),
            std::string::npos);
  // A line after each prescribed text names the mistake.
  EXPECT_TRUE(Contains(r.err, "\nThere is no option --Colour. The nearest valid option is --"))
      << r.err;
  EXPECT_TRUE(
      Contains(r.err, "\nThe option --GoodBasesNo takes a whole number, and \"many\" is none.\n"))
      << r.err;
}

// A bare word and a word after a single "-" change nothing; each is named in a warning, and
// the bare word gets the --InputFile form. The run goes on and fails for want of its input.
TEST(Swaptrel, WordsThatAreNoOptionsAreNamed) {
  TempDir dir;
  const RunResult r = RunSwaptrel({"in.scf", "-InputFile=x", "--OutputFormat=FASTA"}, dir.path());
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_TRUE(
      Contains(r.err,
               "Warning: in.scf is no option, so it is ignored. To convert that file, write "
               "--InputFile=in.scf\n"))
      << r.err;
  EXPECT_TRUE(Contains(
      r.err, "Warning: -InputFile=x: after a single \"-\" each letter is a one-letter flag, and "))
      << r.err;
  EXPECT_TRUE(Contains(r.err, "Options with a name begin with \"--\": --InputFile=x\n")) << r.err;
  EXPECT_TRUE(Contains(r.err, "File does not exist: ")) << r.err;
}

TEST(Swaptrel, FailuresGiveTheirExitCodes) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string input = dir / "in.scf";
  fs::copy_file(data / kScf, input);

  const RunResult missing =
      RunSwaptrel({"--InputFile=" + (dir / "gone.scf"), "--OutputFolder=" + (dir / "out"),
                   "--OutputFormat=FASTA", "--enable-WriteLog"},
                  dir.path());
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "File: " + (dir / "gone.scf") + "\nFile does not exist: " + (dir / "gone.scf") + "\n");
  EXPECT_EQ(
      ReadFileBytes(dir / "out/Swaptrel.Log"),
      "\r\n\r\nFile: " + (dir / "gone.scf") + "\r\nFile does not exist: " + (dir / "gone.scf"));

  // The output line is printed only for a file that was written.
  const RunResult noFormat =
      RunSwaptrel({"--InputFile=" + input, "--OutputFolder=" + (dir / "out")}, dir.path());
  EXPECT_EQ(noFormat.exitCode, 4);
  EXPECT_EQ(noFormat.out, "");
  EXPECT_NE(noFormat.err.find("ERROR: Cannot save: " + (dir / "out/in.")), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "out/in."));

  // A folder that exists but takes no file, not even from root.
  const RunResult noWrite = RunSwaptrel(
      {"--InputFile=" + input, "--OutputFolder=/proc", "--OutputFormat=FASTA"}, dir.path());
  EXPECT_EQ(noWrite.exitCode, 4);
  EXPECT_EQ(noWrite.out, "");
  EXPECT_EQ(noWrite.err.rfind("Error: Cannot write to \"/proc/in.FASTA\" because", 0), 0u)
      << noWrite.err;
  EXPECT_FALSE(Contains(noWrite.err, "administrator)")) << noWrite.err;
  EXPECT_TRUE(Contains(noWrite.err, "\nFile: " + input + "\nERROR: Cannot save: /proc/in.FASTA\n"))
      << noWrite.err;

  WriteFileBytes(dir / "file", "x");
  const RunResult folder = RunSwaptrel(
      {"--InputFile=" + input, "--OutputFolder=" + (dir / "file/sub"), "--OutputFormat=SCF"},
      dir.path());
  EXPECT_EQ(folder.exitCode, 2);
  EXPECT_EQ(folder.err, "Cannot create folder: " + (dir / "file/sub/") +
                            "\nA part of the path is a file, not a folder.\n");
}

// This read has no good window: trimming keeps 2 bases, which the SCF reader would refuse.
TEST(Swaptrel, TrimmedScfTooShortToReadBackIsNotWritten) {
  VEXIL_REQUIRE_TESTDATA(data);
  const fs::path source = data / "biopython/no_smpl1.ab1";
  if (!fs::exists(source)) GTEST_SKIP() << "missing " << source;
  TempDir dir;
  const std::string input = dir / "no_smpl1.ab1";
  fs::copy_file(source, input);
  const std::string out = dir / "out";
  const RunResult scf =
      RunSwaptrel({"--InputFile=" + input, "--OutputFolder=" + out, "--OutputFormat=SCF",
                   "--enable-TrimEnds", "--enable-WriteLog"},
                  dir.path());
  EXPECT_EQ(scf.exitCode, 4);
  EXPECT_NE(scf.err.find("too few for an SCF file"), std::string::npos) << scf.err;
  EXPECT_NE(
      ReadFileBytes(out + "/Swaptrel.Log").find("ERROR: Cannot save: " + out + "/no_smpl1.SCF"),
      std::string::npos);
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(out)) written.push_back(e.path().filename().string());
  EXPECT_EQ(written, std::vector<std::string>{"Swaptrel.Log"});

  // The same 2 bases as FASTA are a readable file; untrimmed SCF keeps the whole read.
  for (const char* format : {"FASTA", "SCF"}) {
    const bool trim = std::string(format) == "FASTA";
    const RunResult r = RunSwaptrel(
        {"--InputFile=" + input, "--OutputFolder=" + out, std::string("--OutputFormat=") + format,
         trim ? "--enable-TrimEnds" : "--disable-TrimEnds"},
        dir.path());
    EXPECT_EQ(r.exitCode, 0) << format << "\n" << r.err;
    EXPECT_TRUE(fs::exists(out + "/no_smpl1." + format)) << format;
  }
  EXPECT_EQ(ReadFileBytes(out + "/no_smpl1.FASTA"), "> no_smpl1 \r\nCC");
}

// Without --OutputFolder the output goes into the current folder, never beside the program.
TEST(Swaptrel, DefaultOutputFolderIsTheCurrentFolder) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string bare = "swaptrel-default-" + std::to_string(::getpid());
  const std::string input = dir / (bare + ".scf");
  fs::copy_file(data / kScf, input);
  fs::create_directory(dir.path() / "work");
  const RunResult r =
      RunSwaptrel({"--InputFile=" + input, "--OutputFormat=SEQ"}, dir.path() / "work");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir.path() / "work" / (bare + ".SEQ")));
  EXPECT_EQ(r.out, "Swaptrel.     Output: " + (dir / "work/") + bare + ".SEQ\n");
  const fs::path besideProgram = fs::path(SWAPTREL_PATH).parent_path() / (bare + ".SEQ");
  EXPECT_FALSE(fs::exists(besideProgram));
  fs::remove(besideProgram);
}

// --help lists the options and ends well, as sorlocon's does; a format that cannot be written
// says so and names the ones that can.
// The ABIF directory entry Name/Number of a file: its 28 bytes.
char* AbifEntry(std::string& bytes, const std::string& name, std::uint32_t number) {
  auto be32 = [](const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
  };
  const std::uint32_t count = be32(bytes.data() + 18), dir = be32(bytes.data() + 26);
  for (std::uint32_t i = 0; i < count; ++i) {
    char* e = bytes.data() + dir + 28 * i;
    if (std::string(e, 4) == name && be32(e + 4) == number) return e;
  }
  return nullptr;
}

void PutBE32(char* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<char>(v >> (24 - 8 * k));
}

// A file that converts after a repair says so, on standard error and in the log entry, with
// exit 0 and its output; a repair that would leave most bases on one sample refuses the file.
TEST(Swaptrel, TheReadersWarningsReachStandardErrorAndTheLog) {
  VEXIL_REQUIRE_TESTDATA(data);
  const fs::path source = data / "biopython/310.ab1";
  if (!fs::exists(source)) GTEST_SKIP() << "missing " << source;
  TempDir dir;
  std::string bytes = ReadFileBytes(source);
  char* data10 = AbifEntry(bytes, "DATA", 10);
  ASSERT_NE(data10, nullptr);
  const std::string values = std::to_string((static_cast<unsigned char>(data10[14]) << 8) |
                                            static_cast<unsigned char>(data10[15]));
  PutBE32(data10 + 20, 0xFFFFFFFC);
  const std::string input = dir / "damaged.ab1";
  WriteFileBytes(input, bytes);
  const std::string warning =
      "This ABI file contains errors! The trace DATA10 runs past the end of the file: " + values +
      " of " + values + " values were filled with 0.";
  RunResult r = RunSwaptrel({"--InputFile=" + input, "--OutputFolder=" + (dir / "out"),
                             "--OutputFormat=SCF", "--enable-WriteLog"},
                            dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Swaptrel.     Output: " + (dir / "out/damaged.SCF") + "\n");
  EXPECT_TRUE(Contains(r.err, warning + "\n")) << r.err;
  const std::string log = ReadFileBytes(dir / "out/Swaptrel.Log");
  EXPECT_TRUE(Contains(log, "File: " + input + "\r\n")) << log;
  EXPECT_TRUE(Contains(log, warning)) << log;

  // The edited peaks in reverse order.
  bytes = ReadFileBytes(source);
  char* ploc = AbifEntry(bytes, "PLOC", 2);
  ASSERT_NE(ploc, nullptr);
  auto be32 = [](const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
  };
  const std::uint32_t n = be32(ploc + 12), at = be32(ploc + 20);
  for (std::uint32_t i = 0; i < n / 2; ++i)
    for (int k = 0; k < 2; ++k) std::swap(bytes[at + 2 * i + k], bytes[at + 2 * (n - 1 - i) + k]);
  const std::string reversed = dir / "reversed.ab1";
  WriteFileBytes(reversed, bytes);
  r = RunSwaptrel({"--InputFile=" + reversed, "--OutputFolder=" + (dir / "out2"),
                   "--OutputFormat=SCF", "--enable-WriteLog"},
                  dir.path());
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_TRUE(Contains(r.err, " bases point at sample ")) << r.err;
  EXPECT_TRUE(Contains(ReadFileBytes(dir / "out2/Swaptrel.Log"), " bases point at sample "));
  EXPECT_FALSE(fs::exists(dir / "out2/reversed.SCF"));
}

// A conversion that runs out of memory says what needed it and ends with exit 4, leaving no
// output: under an address-space limit far below what a large FASTA needs.
TEST(Swaptrel, RunningOutOfMemoryIsExit4WithNothingWritten) {
  if (vexil::testing::kAddressSanitizer)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
  TempDir dir;
  const std::string input = dir / "large.fasta";
  {
    std::string text = ">large\n";
    std::string row(70, 'A');
    std::uint32_t x = 12345;
    for (int line = 0; line < 400000; ++line) {
      for (char& c : row) {
        x = x * 1103515245u + 12345u;
        c = "ACGT"[(x >> 16) & 3];
      }
      text += row;
      text += '\n';
    }
    WriteFileBytes(input, text);
  }
  // Two that run out while they write, one (under a lower limit) while it reads.
  for (const auto& [format, limit] :
       {std::pair{"FASTA", "100000"}, {"SCF", "100000"}, {"SEQ", "50000"}}) {
    const std::string out = dir / (std::string("out ") + format);
    const RunResult r =
        RunSwaptrel({"-c", std::string("ulimit -v ") + limit + " && exec \"$0\" \"$@\"",
                     SWAPTREL_PATH, "--InputFile=" + input, "--OutputFolder=" + out,
                     std::string("--OutputFormat=") + format, "--enable-WriteLog"},
                    dir.path(), {}, "/bin/sh");
    EXPECT_EQ(r.exitCode, 4) << format << "\n" << r.err;
    EXPECT_EQ(r.out, "") << format;
    EXPECT_TRUE(
        Contains(r.err, "ERROR: There is not sufficient memory to complete this task. Cause: "))
        << format << "\n"
        << r.err;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Swaptrel.Log"}) << format;
    EXPECT_TRUE(
        Contains(ReadFileBytes(fs::path(out) / "Swaptrel.Log"), "There is not sufficient memory"))
        << format;
  }
}

TEST(Swaptrel, HelpAndFormatsThatCannotBeWritten) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  for (const char* option : {"--help", "-h"}) {
    const RunResult r = RunSwaptrel({option}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << option << "\n" << r.err;
    EXPECT_EQ(r.err, "") << option;
    for (const char* t :
         {"Usage: Swaptrel --InputFile=FILE --OutputFormat=FORMAT", "InputFile", "OutputFormat",
          "GoodQVTresh parameter for trimming engine.", "Default=current folder.",
          "Exit codes: 0 converted",
          "during conversion. The log will be written in the output folder.\nA bare --TrimEnds or "
          "--WriteLog turns the setting to the opposite of its default (TrimEnds off, WriteLog "
          "off); --TrimEnds=true or --TrimEnds=false sets it either way.\n"})
      EXPECT_TRUE(Contains(r.out, t)) << option << ": " << t << "\n" << r.out;
  }
  const RunResult version = RunSwaptrel({"--version"}, dir.path());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("Swaptrel ") + VEXIL_VERSION_TEXT + "\n");
  EXPECT_EQ(version.err, "");
  const std::string input = dir / "3100.ab1";
  fs::copy_file(data / "biopython/3100.ab1", input);
  struct Case {
    std::vector<std::string> format;
    std::string output, why;
  } cases[] = {
      {{"--OutputFormat=GBK"}, dir / "3100.GBK", "The format \"GBK\" cannot be written."},
      {{}, dir / "3100.", "No output format was given (--OutputFormat)."},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--InputFile=" + input, "--OutputFolder=" + dir.str()};
    args.insert(args.end(), c.format.begin(), c.format.end());
    const RunResult r = RunSwaptrel(args, dir.path());
    EXPECT_EQ(r.exitCode, 4) << c.why;
    EXPECT_TRUE(Contains(r.err, "ERROR: Cannot save: " + c.output + "\n" + c.why +
                                    " The formats that can be written: SCF, FASTA, SEQ, TXT.\n"))
        << r.err;
  }
}

// An input that cannot be read says why: the reader's own reason follows the "File:" line.
// A file under a text name that is no text (a trace file, random bytes with NULs) is refused.
TEST(Swaptrel, UnreadableInputsGiveTheReadersReason) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string junk = vexil::testing::RandomBytes(50000, 99);
  const std::string real = ReadFileBytes(data / "biopython/3100.ab1");
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"empty.ab1", "", "The size of this ABI file is invalid!"},
      {"cut.ab1", real.substr(0, 1000), "This ABI file is corrupt!"},
      {"fake.ab1", ReadFileBytes(data / "biopython/fake.ab1"),
       "The size of this ABI file is invalid!"},
      {"empty.fasta", "", "File is empty"},
      {"empty.seq", "", "File is empty"},
      {"cut.gb", "LOCUS       X 10 bp\nORIGIN\n        1 acgtacgtac\n",
       "Cannot find end of the file."},
      {"test.fsa", ReadFileBytes(data / "biopython/test.fsa"),
       "Not a text sample: the file starts with an ABIF signature (a trace file under a text "
       "file's "
       "extension)."},
      {"junk.fasta", junk,
       "Not a text sample: the file holds binary data (a NUL byte at offset " +
           std::to_string(junk.find('\0')) + ")."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = dir / c.name;
    WriteFileBytes(input, c.bytes);
    const RunResult r = RunSwaptrel(
        {"--InputFile=" + input, "--OutputFolder=" + (dir / "out"), "--OutputFormat=FASTA"},
        dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("File: " + input + "\n" + c.reason, 0), 0u) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "out/test.FASTA"));
  EXPECT_FALSE(fs::exists(dir / "out/junk.FASTA"));
}

std::string Utf16(const std::string& ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

// A byte-order mark is no part of the text: a FASTA, SEQ or TXT file with a UTF-8 mark, or in
// UTF-16 with its mark, converts to the very FASTA file its plain twin gives.
TEST(Swaptrel, TextWithAByteOrderMarkConvertsAsWithout) {
  TempDir dir;
  const std::string fasta = ">read1 some description\nACGTACGTAAACCCGGGTTT\n";
  const std::string bare = "ACGTACGTAAACCCGGGTTT\r\nacgt";
  for (const char* name : {"a.fasta", "a.seq", "a.txt"}) {
    const std::string text = std::string(name) == "a.fasta" ? fasta : bare;
    std::string plain;
    int k = 0;
    for (const std::string& bytes :
         {text, "\xEF\xBB\xBF" + text, Utf16(text, false), Utf16(text, true)}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(k));
      const fs::path in = dir.path() / (name + std::string(" in") + std::to_string(k));
      const fs::path out = dir.path() / (name + std::string(" out") + std::to_string(k++));
      fs::create_directories(in);
      WriteFileBytes(in / name, bytes);
      const RunResult r = RunSwaptrel({"--InputFile=" + (in / name).string(),
                                       "--OutputFolder=" + out.string(), "--OutputFormat=FASTA"},
                                      dir.path());
      EXPECT_EQ(r.exitCode, 0) << r.err;
      const std::string converted = ReadFileBytes(out / "a.FASTA");
      if (plain.empty()) plain = converted;
      EXPECT_EQ(converted, plain);
    }
    EXPECT_TRUE(Contains(plain, std::string(name) == "a.fasta" ? ">read1 some description" : "> a"))
        << plain;
    EXPECT_TRUE(Contains(plain, std::string(name) == "a.fasta" ? "\r\nACGTACGTAAACCCGGGTTT"
                                                               : "\r\nACGTACGTAAACCCGGGTTTacgt"))
        << plain;
  }
}

// What stands at the input's name is named when it is no file to read; a file of 2 GB or
// more gives its size, one the user may not read "Permission denied", never a damaged file's
// advice.
TEST(Swaptrel, AnInputThatIsNoFileToReadIsNamed) {
  TempDir dir;
  fs::create_directories(dir.path() / "folder.scf");
  ASSERT_EQ(mkfifo((dir / "pipe.fasta").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.path() / "device.ab1");
  fs::create_symlink("loop.scf", dir.path() / "loop.scf");
  { std::ofstream big(dir / "big.scf", std::ios::binary); }
  fs::resize_file(dir / "big.scf", 2147483648ULL);
  const std::pair<const char*, const char*> cases[] = {
      {"folder.scf", "This is a folder, not a file"},
      {"pipe.fasta", "This is a FIFO (named pipe), not a file"},
      {"device.ab1", "This is a device, not a file"},
      {"loop.scf", "This is a symbolic link loop (too many levels of symbolic links), not a file"},
      {"big.scf", "The file is larger than 2GB (2147483648 bytes); only files below 2GB are read"},
  };
  for (const auto& [name, reason] : cases) {
    const std::string input = dir / name;
    const RunResult r = RunSwaptrel(
        {"--InputFile=" + input, "--OutputFolder=" + (dir / "out"), "--OutputFormat=FASTA"},
        dir.path());
    EXPECT_EQ(r.exitCode, 2) << name;
    EXPECT_EQ(r.err, "File: " + input + "\n" + reason + ": " + input + "\n") << name;
  }

  const std::string locked = dir / "locked.fasta";
  WriteFileBytes(locked, ">x\nACGTACGT\n");
  fs::permissions(locked, fs::perms::none);
  fs::create_directories(dir.path() / "out");
  fs::permissions(dir.path() / "out", fs::perms::all);
  vexil::testing::OpenToEveryone(dir.path());
  const std::string program = vexil::testing::ReachableCopy(SWAPTREL_PATH, dir.path());
  VEXIL_AS_UNPRIVILEGED(([&]() -> std::string {
    const RunResult r = RunSwaptrel(
        {"--InputFile=" + locked, "--OutputFolder=" + (dir / "out"), "--OutputFormat=FASTA"}, "/",
        {}, program);
    const std::string expected =
        "File: " + locked + "\nCannot read the file: Permission denied: " + locked + "\n";
    if (r.exitCode == 2 && r.err == expected) return "";
    return "exit code " + std::to_string(r.exitCode) + ", standard error:\n" + r.err;
  }));
}

// A value that begins with "-" after a blank is read as options: the option left without it
// says which word that was and how to give it.
TEST(Swaptrel, AValueLostToADashWordIsNamed) {
  TempDir dir;
  const RunResult r = RunSwaptrel(
      {"--InputFile", "-dashfile", "--OutputFolder", dir / "out", "--OutputFormat", "FASTA"},
      dir.path());
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_TRUE(Contains(
      r.err,
      "The option --InputFile has no value: the word after it, -dashfile, begins with \"-\" and "
      "is read as an option. To give --InputFile that value, write --InputFile=-dashfile\n"))
      << r.err;
}

TEST(Swaptrel, NamesWithBothQuoteCharacters) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string input = dir / "it's \"x\".scf";
  fs::copy_file(data / kScf, input);
  const std::string folder = dir / "out it's \"y\"";
  for (const bool separate : {false, true}) {
    const std::vector<std::string> args =
        separate ? std::vector<std::string>{"--InputFile",    input, "--OutputFolder", folder,
                                            "--OutputFormat", "SEQ"}
                 : std::vector<std::string>{"--InputFile=" + input, "--OutputFolder=" + folder,
                                            "--OutputFormat=TXT"};
    const RunResult r = RunSwaptrel(args, dir.path());
    const std::string output = folder + "/it's \"x\"." + (separate ? "SEQ" : "TXT");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Swaptrel.     Output: " + output + "\n");
    EXPECT_TRUE(fs::exists(output));
  }
}

// ---- The window is another program ---------------------------------------------------------

TEST(SwaptrelWindow, TheConsoleProgramLinksNoGuiLibrary) {
  const std::string bytes = ReadFileBytes(SWAPTREL_PATH);
  ASSERT_GT(bytes.size(), 0u);
  for (const char* library : {"libQt6", "libQt5", "libX11", "libwayland", "libGL"})
    EXPECT_FALSE(Contains(bytes, library)) << library;
}

// The system's C library is linked dynamically, so its security updates reach the program.
TEST(Swaptrel, LinksTheSystemsCLibraryDynamically) {
  if (!fs::exists("/usr/bin/ldd")) GTEST_SKIP() << "ldd is not installed";
  TempDir dir;
  const RunResult r = RunSwaptrel({SWAPTREL_PATH}, dir.path(), {}, "/usr/bin/ldd");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "libc.so.6 => /")) << r.out;
  EXPECT_FALSE(Contains(r.out, "not a dynamic executable")) << r.out;
}

TEST(SwaptrelWindow, WithoutOptionsTheWindowProgramIsStarted) {
  TempDir dir;
  const std::string program = InstalledCopy(dir.path());
  const fs::path record = dir.path() / "record.txt";

  // Nothing to start: the message names both places, and says what to do instead.
  RunResult r = RunSwaptrel({}, dir.path(), kOffscreen, program);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err,
                       "Error: Cannot show the window: the window program is not installed "
                       "(looked for " +
                           (dir / "bin/SwaptrelWindow") + " and " +
                           (dir / "libexec/vexil/SwaptrelWindow") + ")."))
      << r.err;
  EXPECT_TRUE(Contains(r.err, "--InputFile=FILE --OutputFormat=FASTA"));

  // The installed layout: started with an argument vector and the console program's path.
  FakeWindow(dir.path() / "libexec/vexil/SwaptrelWindow", record);
  r = RunSwaptrel({}, dir.path(), kOffscreen, program);
  EXPECT_EQ(r.exitCode, 7) << r.err;
  EXPECT_EQ(ReadFileBytes(record), "program=" + program + "\noutput=\nentry=\n");

  // One beside the program comes first; without a display none is started.
  fs::remove(record);
  FakeWindow(dir.path() / "bin/SwaptrelWindow", dir.path() / "beside.txt");
  r = RunSwaptrel({}, dir.path(), kOffscreen, program);
  EXPECT_EQ(r.exitCode, 7) << r.err;
  EXPECT_TRUE(fs::exists(dir.path() / "beside.txt"));
  EXPECT_FALSE(fs::exists(record));
  fs::remove(dir.path() / "beside.txt");
  r = RunSwaptrel({}, dir.path(), {}, program);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "Error: Cannot show the window: there is no display")) << r.err;
  EXPECT_FALSE(fs::exists(dir.path() / "beside.txt"));
}

// In a developer's folder the window shows the finished run; the exit code stays the run's.
TEST(SwaptrelWindow, DeveloperFolderShowsTheRunInTheWindow) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string program = InstalledCopy(dir.path());
  const fs::path record = dir.path() / "record.txt";
  FakeWindow(dir.path() / "bin/SwaptrelWindow", record);
  const std::string input = dir / "in put.scf";
  fs::copy_file(data / kScf, input);
  const std::vector<std::string> args = {"--InputFile=" + input, "--OutputFolder=" + (dir / "out"),
                                         "--OutputFormat=FASTA"};

  RunResult r = RunSwaptrel(args, dir.path(), kOffscreen, program);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(record)) << "no marker: no window";

  WriteFileBytes(dir.path() / "bin/FormMain.dev", "");
  r = RunSwaptrel(args, dir.path(), kOffscreen, program);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string output = dir / "out/in put (2).FASTA";
  EXPECT_EQ(r.out, "Swaptrel.     Output: " + output + "\n");
  EXPECT_EQ(ReadFileBytes(record),
            "program=" + program + "\noutput=" + output + "\nentry=\r\n\r\nFile: " + input +
                "\r\nThe existing file " + (dir / "out/in put.FASTA") +
                " is kept. Saved as: " + output + "\r\n" + kScfWarning + "\narg=" + args[0] +
                "\narg=" + args[1] + "\narg=" + args[2] + "\n");
}

#ifdef SWAPTREL_WINDOW_PATH
// The window program given a command line by itself (not by the console program) has it run
// by the console program: the same messages and exit codes, never 0 for a failure; it needs
// no display for that.
TEST(SwaptrelWindow, ACommandLineGivenToTheWindowProgramEndsAsTheConsoleRun) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string missing = dir / "missing.scf";
  RunResult r = RunSwaptrel({"--InputFile=" + missing, "--OutputFormat=FASTA"}, dir.path(), {},
                            SWAPTREL_WINDOW_PATH);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, "File: " + missing)) << r.err;
  EXPECT_TRUE(Contains(r.err, "File does not exist: " + missing)) << r.err;
  // Qt's own options are Qt's: they never reach the console program as conversion options.
  r = RunSwaptrel({"-platform", "offscreen", "--InputFile=" + missing, "-style=fusion",
                   "--OutputFormat=FASTA", "-reverse"},
                  dir.path(), {}, SWAPTREL_WINDOW_PATH);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_TRUE(Contains(r.err, "File does not exist: " + missing)) << r.err;
  EXPECT_FALSE(Contains(r.err, "Unknown command line parameter")) << r.err;

  const std::string input = dir / "in.scf";
  fs::copy_file(data / kScf, input);
  r = RunSwaptrel({"--InputFile=" + input, "--OutputFolder=" + (dir / "out"), "--OutputFormat=SEQ"},
                  dir.path(), {}, SWAPTREL_WINDOW_PATH);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Swaptrel.     Output: " + (dir / "out/in.SEQ") + "\n");
  EXPECT_TRUE(fs::exists(dir.path() / "out/in.SEQ"));

  // The installed layout: the window program in libexec/vexil finds the console program in bin.
  const std::string console = InstalledCopy(dir.path());
  fs::create_directories(dir.path() / "libexec/vexil");
  const fs::path window = dir.path() / "libexec/vexil/SwaptrelWindow";
  fs::copy_file(SWAPTREL_WINDOW_PATH, window);
  r = RunSwaptrel({"--InputFile=" + missing, "--OutputFormat=FASTA"}, dir.path(), {}, window);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_TRUE(Contains(r.err, "File does not exist: " + missing)) << r.err;

  // A window program without its console program says so, and fails.
  fs::remove(console);
  r = RunSwaptrel(
      {"--InputFile=" + input, "--OutputFolder=" + (dir / "none"), "--OutputFormat=FASTA"},
      dir.path(), {}, window);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err,
                       "Error: Cannot convert: the console program is not installed "
                       "(looked for " +
                           (dir / "libexec/vexil/Swaptrel") + " and " + console + ")."))
      << r.err;
  EXPECT_FALSE(fs::exists(dir.path() / "none"));
}
#endif

// A log that was asked for is a file the run was to write: when it finds no room, the run
// says so and ends with 4, and the output folder alone ever holds it.
TEST(Swaptrel, ALogThatCannotBeWrittenGivesExitCode4) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string input = dir / "in.scf";
  fs::copy_file(data / kScf, input);
  fs::create_directories(dir.path() / "out");
  const std::string log = dir / "out/Swaptrel.Log";
  const std::string earlier(1000000 - 6, 'e');
  WriteFileBytes(log, earlier);
  RunResult r;
  {
    vexil::testing::FileSizeLimit full(1000000);
    r = RunSwaptrel({"--InputFile=" + input, "--OutputFolder=" + (dir / "out"),
                     "--OutputFormat=FASTA", "--enable-WriteLog"},
                    dir.path());
  }
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_EQ(r.out, "Swaptrel.     Output: " + (dir / "out/in.FASTA") + "\n");
  // The reader's warning about the file comes first, as on every run of it.
  EXPECT_EQ(r.err,
            "  Invalid bases detected and automatically fixed.\n"
            "Error: Cannot write the log file \"" +
                log + "\". No space left on the device.\n");
  EXPECT_EQ(ReadFileBytes(log), earlier);

  // No output folder: nothing is written beside the program, whatever the log option says.
  WriteFileBytes(dir / "file", "x");
  const RunResult noFolder =
      RunSwaptrel({"--InputFile=" + input, "--OutputFolder=" + (dir / "file/sub"),
                   "--OutputFormat=SCF", "--enable-WriteLog"},
                  dir.path());
  EXPECT_EQ(noFolder.exitCode, 2);
  EXPECT_EQ(noFolder.err, "Cannot create folder: " + (dir / "file/sub/") +
                              "\nA part of the path is a file, not a folder.\n");
  EXPECT_FALSE(fs::exists(fs::path(SWAPTREL_PATH).parent_path() / "Swaptrel.Log"));
}
