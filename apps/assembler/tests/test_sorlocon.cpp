// Runs the built sorlocon as a process, on copies of real trace folders and on broken input,
// and through a pseudo-terminal for the Escape key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ReadSimulator.h"
#include "VexilTestUtil.h"
#include "VexilVersion.h"

extern char** environ;

namespace fs = std::filesystem;
using vexil::testing::DeadProcessId;
using vexil::testing::OpenToEveryone;
using vexil::testing::ReadFileBytes;
using vexil::testing::TempDir;
using vexil::testing::TFaults;
using vexil::testing::WriteFileBytes;

namespace {

struct RunResult {
  int exitCode = -1;  // -1: killed or timed out
  std::string out;    // standard output and standard error, in order
};

std::vector<char*> ArgvOf(const std::vector<std::string>& args, std::vector<std::string>& store,
                          const std::string& program = SORLOCON_PATH) {
  store.clear();
  store.push_back(program);
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

// Standard input is /dev/null, so nothing can wait for a key. AddressSpace (bytes, 0 for no
// limit) limits the program's address space (RLIMIT_AS) and runs it on one processor, so that
// it starts no threads of its own and the limit means the same on every machine.
RunResult RunSorlocon(const std::vector<std::string>& args, const std::string& cwd = "",
                      const std::vector<std::string>& extraEnv = {}, int timeoutSec = 300,
                      std::uint64_t addressSpace = 0, const std::string& program = SORLOCON_PATH) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
  posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 2);
  posix_spawn_file_actions_addclose(&fa, pipeFd[0]);
  posix_spawn_file_actions_addclose(&fa, pipeFd[1]);
  std::vector<std::string> store;
  std::vector<char*> argv = ArgvOf(args, store, program);

  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    if (kv.rfind("NO_COLOR=", 0) == 0 || kv.rfind("TERM=", 0) == 0) continue;
    envStore.push_back(kv);
  }
  envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (std::string& s : envStore) envp.push_back(s.data());
  envp.push_back(nullptr);

  // posix_spawn has no working-folder action in every libc: fork for that case, and for
  // the limits.
  pid_t pid = -1;
  if (cwd.empty() && addressSpace == 0) {
    if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  } else {
    pid = fork();
    if (pid == 0) {
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
      dup2(pipeFd[1], 1);
      dup2(pipeFd[1], 2);
      close(pipeFd[0]);
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
      if (addressSpace != 0) {
        cpu_set_t one;
        if (sched_getaffinity(0, sizeof one, &one) == 0) {
          for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &one)) {
              CPU_ZERO(&one);
              CPU_SET(c, &one);
              break;
            }
          sched_setaffinity(0, sizeof one, &one);
        }
        const struct rlimit limit = {addressSpace, addressSpace};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
      }
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }
  posix_spawn_file_actions_destroy(&fa);
  close(pipeFd[1]);
  RunResult r;
  if (pid <= 0) {
    close(pipeFd[0]);
    return r;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec);
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    struct pollfd p {
      pipeFd[0], POLLIN, 0
    };
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t got = read(pipeFd[0], buf, sizeof buf);
    if (got <= 0) break;
    r.out.append(buf, static_cast<std::size_t>(got));
  }
  close(pipeFd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Every file under a folder with its bytes, by path relative to the folder.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      files[fs::relative(e.path(), folder).string()] = ReadFileBytes(e.path());
  return files;
}

// The copies are the test's own to change, also where the shared data is read-only and the
// suite runs as a normal user (a copy keeps its source's mode).
void CopyFiles(const fs::path& from, const std::vector<std::string>& names, const fs::path& to) {
  fs::create_directories(to);
  for (const std::string& n : names) {
    fs::copy_file(from / n, to / n);
    fs::permissions(to / n, fs::perms::owner_write, fs::perm_options::add);
  }
}

std::string ReadText(const fs::path& p) {
  return fs::exists(p) ? ReadFileBytes(p) : std::string();
}

// The bases of a FASTA text, upper-cased.
std::string FastaBases(const std::string& text) {
  std::string bases;
  bool header = false;
  for (char c : text) {
    if (c == '>') header = true;
    if (c == '\n' || c == '\r') {
      header = false;
      continue;
    }
    if (!header && std::isalpha(static_cast<unsigned char>(c)))
      bases += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return bases;
}

std::string ReverseComplement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) {
    switch (c) {
      case 'A': c = 'T'; break;
      case 'C': c = 'G'; break;
      case 'G': c = 'C'; break;
      case 'T': c = 'A'; break;
      default: break;
    }
  }
  return r;
}

// The share of the 20-letter words of Expected found in Contig (either strand).
double WordsShared(const std::string& contig, const std::string& expected) {
  const std::string rc = ReverseComplement(contig);
  int found = 0, total = 0;
  for (std::size_t i = 0; i + 20 <= expected.size(); i += 10) {
    const std::string w = expected.substr(i, 20);
    ++total;
    if (contig.find(w) != std::string::npos || rc.find(w) != std::string::npos) ++found;
  }
  return total ? double(found) / total : 0.0;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::vector<std::string> kBrcaPair = {"000906_11cF.scf", "000906_11cR.scf"};
const std::vector<std::string> k16sPair = {"0001_31525103103397_(3sm1)_[16SF].ab1",
                                           "0002_31525103103397_(3sm1)_[16SR].ab1"};

// The sections every finished run's log has.
void ExpectFinishedLog(const std::string& log) {
  EXPECT_TRUE(Contains(log, "SEQUENCE ASSEMBLY STARTED")) << log;
  EXPECT_TRUE(Contains(log, " Loading samples...")) << log;
  EXPECT_TRUE(Contains(log, "  CONTIG 1")) << log;
  EXPECT_TRUE(Contains(log, "    Contig saved as: ")) << log;
  EXPECT_TRUE(Contains(log, "SEQUENCE ASSEMBLY DONE")) << log;
}

}  // namespace

// The demo folder: simulated reads tiling one region, every second one reversed.
TEST(Sorlocon, AssemblesTheSimulatedDemoReads) {
  TempDir tmp;
  const fs::path demo = tmp.path() / "demo";
  const std::string cmd =
      std::string("'") + SORLO_DEMO_SAMPLES_PATH + "' '" + demo.string() + "' 6";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const fs::path out = tmp.path() / "out";
  const RunResult r = RunSorlocon(
      {"--InputFolder=" + demo.string(), "--OutputFolder=" + out.string(), "--FileType=*.scf"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string log = ReadText(out / "Log.txt");
  ExpectFinishedLog(log);
  EXPECT_TRUE(Contains(log, " All samples assembled.")) << log;
  const std::string bases = FastaBases(ReadText(out / "Contig - Project.FASTA"));
  EXPECT_GE(bases.size(), 1800u);
  EXPECT_LE(bases.size(), 2000u);
  EXPECT_FALSE(fs::exists(out / "Contig - Project-2.FASTA")) << "one piece";
}

TEST(Sorlocon, AssemblesTheBrcaPairOnTheExpectedRegion) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  const fs::path out = tmp.path() / "out";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  const auto before = Snapshot(in);

  const RunResult r =
      RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const fs::path contig = out / "Contig - Project.FASTA";
  ASSERT_TRUE(fs::exists(contig)) << r.out;
  const std::string log = ReadText(out / "Log.txt");
  ExpectFinishedLog(log);
  EXPECT_TRUE(Contains(log, "\r\n")) << "the log file keeps CR LF";
  EXPECT_TRUE(Contains(r.out, "SEQUENCE ASSEMBLY DONE")) << "the log goes to standard output too";
  EXPECT_FALSE(Contains(r.out, "\r")) << "the console gets LF line ends";
  EXPECT_FALSE(Contains(r.out, "\x1b[")) << "no colours on a pipe";
  EXPECT_TRUE(Contains(r.out, "DNA SORLO Command Line Tool"));

  const std::string expected =
      FastaBases(ReadFileBytes(data / "oracle/assembly/HS14680_2168-2783.expected_region.fasta"));
  const std::string bases = FastaBases(ReadFileBytes(contig));
  EXPECT_GE(bases.size(), 580u);
  EXPECT_LE(bases.size(), 720u);
  EXPECT_GE(WordsShared(bases, expected), 0.9) << bases;
  EXPECT_EQ(Snapshot(in), before) << "every input file is still there, unchanged";
}

// Names with blanks, brackets, parentheses and a quote, a mask, and the current folder as
// the default output folder.
TEST(Sorlocon, Assembles16sReadsFromAFolderWithAwkwardNames) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "my reads (16S) [it's]";
  CopyFiles(data / "seqflow16s", k16sPair, in);
  fs::copy_file(data / "seqflow16s/0001_31525103103397_(3sm1)_[16SF].fasta", in / "F.fasta");
  const fs::path work = tmp.path() / "work dir";
  fs::create_directories(work);
  const auto before = Snapshot(in);

  const RunResult r =
      RunSorlocon({"--InputFolder", in.string(), "--FileType=*.AB1"}, work.string());
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const fs::path contig = work / "Contig - Project.FASTA";
  ASSERT_TRUE(fs::exists(contig)) << r.out;
  ExpectFinishedLog(ReadText(work / "Log.txt"));
  EXPECT_FALSE(Contains(ReadText(work / "Log.txt"), "F.fasta")) << "the mask leaves it out";
  const std::string bases = FastaBases(ReadFileBytes(contig));
  EXPECT_GE(bases.size(), 1200u);
  EXPECT_LE(bases.size(), 1600u);
  const std::string merger =
      FastaBases(ReadFileBytes(data / "oracle/assembly/seqflow16s_3sm1.merger.fasta"));
  EXPECT_GE(WordsShared(bases, merger), 0.8);
  EXPECT_EQ(Snapshot(in), before);
}

// The reference is line 0 and never votes; a copy of it among the samples is not loaded a
// second time. All seven patients' reads go into one contig on the expected region.
TEST(Sorlocon, AssemblesAllBrcaReadsAgainstTheReference) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  fs::create_directories(in);
  for (const auto& e : fs::directory_iterator(data / "staden/mutations"))
    if (e.path().extension() == ".scf") fs::copy_file(e.path(), in / e.path().filename());
  fs::copy_file(data / "oracle/assembly/HS14680.fasta", in / "HS14680.fasta");
  const fs::path out = tmp.path() / "out";
  const auto before = Snapshot(in);

  const RunResult r = RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string(),
                                   "--Reference=" + (in / "HS14680.fasta").string()});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(Contains(
      r.out, "\"HS14680.fasta\" is the reference file. Not loaded a second time as a sample."));
  const std::string log = ReadText(out / "Log.txt");
  ExpectFinishedLog(log);
  EXPECT_TRUE(Contains(log, " Reference: " + (in / "HS14680.fasta").string())) << log;
  EXPECT_FALSE(Contains(log, "    " + (in / "HS14680.fasta").string() + "\r\n"))
      << "not loaded as a sample";
  const std::string expected =
      FastaBases(ReadFileBytes(data / "oracle/assembly/HS14680_2168-2783.expected_region.fasta"));
  EXPECT_GE(WordsShared(FastaBases(ReadText(out / "Contig - Project.FASTA")), expected), 0.9);
  EXPECT_EQ(Snapshot(in), before);
}

// A second run into the input folder does not take the first run's contig and log as samples.
TEST(Sorlocon, LeavesItsOwnOutputsOutOfTheInput) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  const std::vector<std::string> args = {"--InputFolder=" + in.string(),
                                         "--OutputFolder=" + in.string()};
  ASSERT_EQ(RunSorlocon(args).exitCode, 0);
  const std::string firstContig = ReadText(in / "Contig - Project.FASTA");
  WriteFileBytes(in / "Contig - Project-2.FASTA", ">old piece\r\nACGT\r\n");

  const RunResult r = RunSorlocon(args);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(
      Contains(r.out, "\"Contig - Project.FASTA\" is an output file of this job. Ignored."));
  EXPECT_TRUE(
      Contains(r.out, "\"Contig - Project-2.FASTA\" is an output file of this job. Ignored."));
  EXPECT_TRUE(Contains(r.out, "\"Log.txt\" is an output file of this job. Ignored."));
  EXPECT_EQ(ReadText(in / "Contig - Project.FASTA"), firstContig)
      << "the same two reads, the same contig";
  EXPECT_TRUE(Contains(ReadText(in / "Log.txt"), " All samples assembled."));
}

// A folder where an earlier run wrote its outputs (the current folder, the default), then run
// again into another output folder: the earlier outputs are still no samples.
TEST(Sorlocon, EarlierOutputsAreNoSamplesWhicheverFolderTheRunWritesTo) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "reads";
  CopyFiles(data / "seqflow16s", k16sPair, in);
  ASSERT_EQ(RunSorlocon({"--InputFolder=."}, in.string()).exitCode, 0);
  ASSERT_TRUE(fs::exists(in / "Log.txt"));
  WriteFileBytes(in / "Project.SorloProj", "a project file of an earlier run");
  const auto before = Snapshot(in);

  const fs::path out = tmp.path() / "elsewhere";
  const RunResult r =
      RunSorlocon({"--InputFolder=.", "--OutputFolder=" + out.string()}, in.string());
  EXPECT_EQ(r.exitCode, 0) << r.out;
  for (const char* name : {"Contig - Project.FASTA", "Log.txt", "Project.SorloProj"})
    EXPECT_TRUE(
        Contains(r.out, std::string("\"") + name + "\" is an output file of this job. Ignored.\n"))
        << name << "\n"
        << r.out;
  const std::string log = ReadText(out / "Log.txt");
  EXPECT_TRUE(Contains(log, " All samples assembled.")) << log;
  // Named as left out, never loaded.
  EXPECT_TRUE(Contains(log, "\"Log.txt\" is an output file of this job. Ignored.\r\n")) << log;
  EXPECT_FALSE(Contains(log, (in / "Log.txt").string())) << log;
  int loaded = 0;
  for (std::size_t at = 0; (at = log.find("Number of bases", at)) != std::string::npos; ++at)
    ++loaded;
  EXPECT_EQ(loaded, 2) << "only the two reads are loaded\n" << log;
  EXPECT_EQ(ReadText(out / "Contig - Project.FASTA"), ReadText(in / "Contig - Project.FASTA"));
  EXPECT_EQ(Snapshot(in), before);
}

// Reads of a second group are copied into "Second contig", never moved, and a copy never
// replaces a file already there: the input folder keeps every file, byte for byte.
TEST(Sorlocon, ASecondGroupIsCopiedAndTheInputStaysAsItWas) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "mixed";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  CopyFiles(data / "seqflow16s", k16sPair, in);
  const auto before = Snapshot(in);
  const fs::path out = tmp.path() / "out";
  const fs::path second = out / "Second contig";
  fs::create_directories(second);
  std::vector<std::string> all = kBrcaPair;
  all.insert(all.end(), k16sPair.begin(), k16sPair.end());
  for (const std::string& name : all) WriteFileBytes(second / name, "an earlier run's file");

  const RunResult r =
      RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(Snapshot(in), before) << "every input file is still there, unchanged";
  const std::string log = ReadText(out / "Log.txt");
  EXPECT_FALSE(Contains(log, "Moved to")) << log;
  int copies = 0;
  for (const std::string& name : all) {
    EXPECT_EQ(ReadText(second / name), "an earlier run's file") << name;
    const fs::path copy =
        second / (fs::path(name).stem().string() + " (2)" + fs::path(name).extension().string());
    if (!fs::exists(copy)) continue;
    ++copies;
    EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(in / name)) << name;
    EXPECT_TRUE(Contains(log,
                         "\" belongs to a different contig. Copied to 'Second contig' folder.\r\n"
                         "    Saved as: " +
                             copy.string() + "\r\n"))
        << log;
  }
  EXPECT_EQ(copies, 2) << "one pair forms the contig, the other is copied\n" << log;
}

// ---- Unusual input ----------------------------------------------------------------------

namespace {

// Seeded bases, the same on every machine.
std::string SomeBases(std::size_t n, std::uint32_t seed) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s += "ACGT"[(seed >> 16) & 3];
  }
  return s;
}

std::string Utf16(const std::string& ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

// The lines of a log that name the samples and their bases, and the neighbours found.
std::string SampleLines(const std::string& log, const fs::path& in) {
  std::string out;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    at = end + 2;
    if (Contains(line, in.string())) line.replace(line.find(in.string()), in.string().size(), "IN");
    if (Contains(line, "Number of bases") || Contains(line, "Neighbors for") ||
        Contains(line, "IN/") || Contains(line, "Precontig"))
      out += line + "\n";
  }
  return out;
}

// A copy of a real SCF file with the peak index of one base overwritten.
void DamagePeakIndex(const fs::path& file, std::uint32_t base, std::uint32_t value) {
  std::string bytes = ReadFileBytes(file);
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
  };
  const std::size_t at = be32(24) + 4 * std::size_t(base - 1);  // BasesOffset, then 4 bytes a base
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(value >> (8 * (3 - k)));
  WriteFileBytes(file, bytes);
}

}  // namespace

// A byte-order mark is no part of a text sample: reads saved with a UTF-8 mark (FASTA, SEQ,
// TXT) or as UTF-16 with their mark give the names, base counts, neighbours and contig of the
// same reads without it.
TEST(Sorlocon, TextSamplesWithAByteOrderMarkReadAsWithout) {
  TempDir tmp;
  const std::string g = SomeBases(700, 7);
  const std::map<std::string, std::string> reads = {
      {"r1.fasta", ">read1 some description\r\n" + g.substr(0, 400) + "\r\n"},
      {"r2.seq", ReverseComplement(g.substr(300, 400))},
      {"r3.txt", g.substr(150, 400) + "\n"},
  };
  const auto run = [&](const std::string& label,
                       const std::function<std::string(const std::string&)>& mark,
                       std::string& lines) {
    const fs::path in = tmp.path() / label;
    fs::create_directories(in);
    for (const auto& [name, text] : reads) WriteFileBytes(in / name, mark(text));
    const fs::path out = tmp.path() / (label + " out");
    const RunResult r =
        RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()});
    EXPECT_EQ(r.exitCode, 0) << label << "\n" << r.out;
    lines = SampleLines(ReadText(out / "Log.txt"), in);
    return FastaBases(ReadText(out / "Contig - Project.FASTA"));
  };
  std::string plainLines;
  const std::string plain = run(
      "plain", [](const std::string& t) { return t; }, plainLines);
  EXPECT_EQ(plain, g);
  EXPECT_TRUE(Contains(plainLines, "IN/r1.fasta")) << plainLines;
  EXPECT_TRUE(Contains(plainLines, "Number of bases: 400")) << plainLines;
  const std::pair<const char*, std::function<std::string(const std::string&)>> marks[] = {
      {"utf-8", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
      {"utf-16le", [](const std::string& t) { return Utf16(t, false); }},
      {"utf-16be", [](const std::string& t) { return Utf16(t, true); }},
  };
  for (const auto& [label, mark] : marks) {
    std::string lines;
    EXPECT_EQ(run(label, mark, lines), plain) << label;
    EXPECT_EQ(lines, plainLines) << label;
  }
}

// A link (or a file) at "Second contig" is never followed: what it names stays as it was, and
// the reads of the other contig go to "Second contig (2)" inside the output folder.
TEST(Sorlocon, ALinkedSecondContigFolderIsNeverFollowed) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "mixed";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  CopyFiles(data / "seqflow16s", k16sPair, in);
  const fs::path elsewhere = tmp.path() / "elsewhere";
  fs::create_directories(elsewhere);
  WriteFileBytes(elsewhere / "mine.txt", "the user's own");
  for (const bool asFile : {false, true}) {
    SCOPED_TRACE(asFile ? "a file" : "a link");
    const fs::path out = tmp.path() / (asFile ? "out file" : "out link");
    fs::create_directories(out);
    if (asFile)
      WriteFileBytes(out / "Second contig", "not a folder");
    else
      fs::create_directory_symlink(elsewhere, out / "Second contig");

    const RunResult r =
        RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Snapshot(elsewhere),
              (std::map<std::string, std::string>{{"mine.txt", "the user's own"}}));
    EXPECT_EQ(asFile ? fs::is_regular_file(fs::symlink_status(out / "Second contig"))
                     : fs::is_symlink(out / "Second contig"),
              true);
    const std::string log = ReadText(out / "Log.txt");
    EXPECT_TRUE(Contains(
        log, std::string(" 'Second contig' in the output folder is ") +
                 (asFile ? "a file" : "a symbolic link") +
                 ", not a folder: it is left as it is, and the samples of other contigs go to "
                 "'Second contig (2)'."))
        << log;
    EXPECT_TRUE(
        Contains(log, "\" belongs to a different contig. Copied to 'Second contig (2)' folder."))
        << log;
    int copies = 0;
    for (const auto& e : fs::directory_iterator(out / "Second contig (2)")) {
      ++copies;
      EXPECT_EQ(ReadFileBytes(e.path()), ReadFileBytes(in / e.path().filename())) << e.path();
    }
    EXPECT_EQ(copies, 2) << log;
  }
}

// Zeros written over one peak index of a real trace (the reader turns 0 into 1): the load
// report names the base, the peaks are repaired, and the contig is the one of the sound file.
TEST(Sorlocon, ABrokenPeakIndexIsRepairedWithAWarning) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path sound = tmp.path() / "sound";
  const fs::path damaged = tmp.path() / "damaged";
  CopyFiles(data / "staden/mutations", kBrcaPair, sound);
  CopyFiles(data / "staden/mutations", kBrcaPair, damaged);
  DamagePeakIndex(damaged / "000906_11cR.scf", 625, 0);

  const RunResult a = RunSorlocon(
      {"--InputFolder=" + sound.string(), "--OutputFolder=" + (tmp.path() / "a").string()});
  const RunResult b = RunSorlocon(
      {"--InputFolder=" + damaged.string(), "--OutputFolder=" + (tmp.path() / "b").string()});
  EXPECT_EQ(a.exitCode, 0) << a.out;
  EXPECT_EQ(b.exitCode, 0) << b.out;
  const std::string log = ReadText(tmp.path() / "b" / "Log.txt");
  const std::size_t at =
      log.find("   The peak index of base 625 (sample 1) lies before the one of base 624 (sample ");
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_TRUE(Contains(log.substr(at), "); the peak indexes were repaired.\r\n")) << log;
  EXPECT_FALSE(Contains(log, "Cannot insert gap")) << log;
  EXPECT_FALSE(Contains(ReadText(tmp.path() / "a" / "Log.txt"), "The peak index of"));
  EXPECT_EQ(ReadText(tmp.path() / "b" / "Contig - Project.FASTA"),
            ReadText(tmp.path() / "a" / "Contig - Project.FASTA"));
}

// A read whose trace has no free sample between its peaks cannot take the gap its missing base
// needs: it is left out, with a line naming it and the column, and the contig is the one the
// other reads give without it.
TEST(Sorlocon, AReadThatCannotTakeItsGapsIsLeftOut) {
  TempDir tmp;
  const std::string g = SomeBases(700, 21);
  const fs::path in = tmp.path() / "in";
  const fs::path without = tmp.path() / "without";
  for (const fs::path& p : {in, without}) {
    fs::create_directories(p);
    vexil::testing::TReadSimulator::WriteReadAsScf(
        vexil::testing::ExactRead("r1", g.substr(0, 400)), (p / "r1.scf").string());
    vexil::testing::TReadSimulator::WriteReadAsScf(
        vexil::testing::ExactRead("r2", ReverseComplement(g.substr(300, 400))),
        (p / "r2.scf").string());
  }
  std::string tight = g.substr(100, 260);
  tight.erase(130, 1);
  vexil::testing::TReadSimulator::WriteReadAsScf(vexil::testing::ExactRead("tight", tight),
                                                 (in / "tight.scf").string(), 1);

  const RunResult a = RunSorlocon(
      {"--InputFolder=" + in.string(), "--OutputFolder=" + (tmp.path() / "a").string()});
  const RunResult b = RunSorlocon(
      {"--InputFolder=" + without.string(), "--OutputFolder=" + (tmp.path() / "b").string()});
  EXPECT_EQ(a.exitCode, 0) << a.out;
  EXPECT_EQ(b.exitCode, 0) << b.out;
  const std::string log = ReadText(tmp.path() / "a" / "Log.txt");
  const std::size_t at = log.find(" Cannot insert gap at column ");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.substr(at, log.find("\r\n", at) - at).substr(log.substr(at).find(" of ")),
            " of the sample 'tight': it is left out of the contig.");
  EXPECT_TRUE(Contains(log, " Only 2 of 3 samples assembled.")) << log;
  EXPECT_EQ(FastaBases(ReadText(tmp.path() / "a" / "Contig - Project.FASTA")),
            FastaBases(ReadText(tmp.path() / "b" / "Contig - Project.FASTA")));
}

// Log.txt holds the real reason a file was left out: a file of 2 GB or more, a FIFO, a device,
// a link loop; none of them is taken for a damaged file, and the FIFO never blocks the run.
TEST(Sorlocon, TheLogNamesWhyAFileWasLeftOut) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  { std::ofstream big(in / "big.ab1", std::ios::binary); }
  fs::resize_file(in / "big.ab1", 2147483648ULL);  // sparse: no disk space taken
  ASSERT_EQ(mkfifo((in / "pipe.scf").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", in / "device.fasta");
  fs::create_symlink("loop.scf", in / "loop.scf");
  const fs::path out = tmp.path() / "out";

  const RunResult r =
      RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()}, "", {}, 120);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string log = ReadText(out / "Log.txt");
  const std::pair<const char*, const char*> reasons[] = {
      {"big.ab1",
       "    The file is larger than 2GB (2147483648 bytes); only files below 2GB are read."},
      {"pipe.scf", "    This is a FIFO (named pipe), not a file."},
      {"device.fasta", "    This is a device, not a file."},
      {"loop.scf",
       "    This is a symbolic link loop (too many levels of symbolic links), not a file."},
  };
  for (const auto& [name, reason] : reasons)
    EXPECT_TRUE(Contains(log, "    " + (in / name).string() + "\r\n" + reason + "\r\n"))
        << name << "\n"
        << log;
  EXPECT_TRUE(Contains(log, "Warning: 4 invalid sample(s) detected.")) << log;
  EXPECT_FALSE(Contains(log, "send")) << log;
  EXPECT_TRUE(fs::exists(out / "Contig - Project.FASTA"));
}

// A file too large for the memory the run may use is said to be that, not damaged.
TEST(Sorlocon, TheLogSaysWhenAFileDoesNotFitIntoMemory) {
  VEXIL_REQUIRE_TESTDATA(data);
  if (vexil::testing::kAddressSanitizer)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  { std::ofstream huge(in / "huge.scf", std::ios::binary); }
  fs::resize_file(in / "huge.scf", 1536ULL << 20);  // sparse, below the 2 GB limit
  const fs::path out = tmp.path() / "out";
  const RunResult r =
      RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()}, "", {}, 120,
                  1024ULL << 20);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string log = ReadText(out / "Log.txt");
  EXPECT_TRUE(Contains(log, "    " + (in / "huge.scf").string() +
                                "\r\n    Not enough memory to read this file.\r\n"))
      << log;
  EXPECT_FALSE(Contains(log, "send")) << log;
  EXPECT_TRUE(fs::exists(out / "Contig - Project.FASTA"));
}

// A file the user may not read says "Permission denied", also for a user without privileges.
TEST(Sorlocon, TheLogSaysWhenAFileMayNotBeRead) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  fs::copy_file(data / "staden/mutations/000256_11cF.scf", in / "locked.scf");
  fs::permissions(in / "locked.scf", fs::perms::none);
  const fs::path out = tmp.path() / "out";
  fs::create_directories(out);
  vexil::testing::OpenToEveryone(in);
  fs::permissions(out, fs::perms::all);
  const std::string program = vexil::testing::ReachableCopy(SORLOCON_PATH, tmp.path());
  VEXIL_AS_UNPRIVILEGED(([&]() -> std::string {
    const RunResult r =
        RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()}, "", {}, 300,
                    0, program);
    std::string faults;
    if (r.exitCode != 0) faults += "exit code " + std::to_string(r.exitCode) + "\n" + r.out + "\n";
    const std::string log = ReadText(out / "Log.txt");
    if (!Contains(log, "    " + (in / "locked.scf").string() +
                           "\r\n    Cannot read the file: Permission denied.\r\n"))
      faults += "no reason in the log:\n" + log + "\n";
    if (Contains(log, "send")) faults += "a readable damaged file's advice:\n" + log + "\n";
    return faults;
  }));
}

// Every file and folder option takes a name holding both quote characters whole.
TEST(Sorlocon, NamesWithBothQuoteCharacters) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "reads it's \"x\"";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  const fs::path ref = tmp.path() / "ref it's \"r\".fasta";
  fs::copy_file(data / "oracle/assembly/HS14680.fasta", ref);
  const fs::path vectors = tmp.path() / "vectors it's \"v\".vdb";
  WriteFileBytes(vectors, "");  // an empty list
  const fs::path out = tmp.path() / "out it's \"o\"";

  const RunResult r = RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder", out.string(),
                                   "--Reference=" + ref.string(), "--VectorDB", vectors.string()});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string log = ReadText(out / "Log.txt");
  ExpectFinishedLog(log);
  EXPECT_TRUE(Contains(log, " Reference: " + ref.string())) << log;
  EXPECT_TRUE(Contains(log, "Contig saved as: " + (out / "Contig - Project.FASTA").string()))
      << log;
}

// Binary files under text names (random bytes with NULs as ".fa", a real ABIF trace as
// ".fsa") beside a real pair: both are refused with their reason at once, and the pair
// assembles.
TEST(Sorlocon, JunkUnderTextNamesIsRefusedAndThePairAssembles) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  fs::copy_file(data / "biopython/test.fsa", in / "test.fsa");
  const std::string junk = vexil::testing::RandomBytes(100000, 12345);
  ASSERT_NE(junk.find('\0'), std::string::npos);
  WriteFileBytes(in / "junk.fa", junk);
  const fs::path out = tmp.path() / "out";

  const RunResult r =
      RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string log = ReadText(out / "Log.txt");
  EXPECT_TRUE(
      Contains(log, "    Not a text sample: the file holds binary data (a NUL byte at offset " +
                        std::to_string(junk.find('\0')) + ").  " + (in / "junk.fa").string()))
      << log;
  EXPECT_TRUE(Contains(log,
                       "    Not a text sample: the file starts with an ABIF signature (a trace "
                       "file under a text file's extension).  " +
                           (in / "test.fsa").string()))
      << log;
  EXPECT_TRUE(Contains(log, "Warning: 2 invalid sample(s) detected.")) << log;
  EXPECT_TRUE(Contains(log, " Only 2 of 4 samples assembled.")) << log;
  ExpectFinishedLog(log);
  EXPECT_FALSE(fs::exists(out / "Contig - Project-2.FASTA")) << "one contig, no pieces of junk";
}

TEST(Sorlocon, JunkAmongTheSamplesIsReportedAndSkipped) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  WriteFileBytes(in / "notes.doc", "not a sample");
  WriteFileBytes(in / "x.SorloProj", "not a project either");
  WriteFileBytes(in / "broken.scf", std::string(".scf\0\0\0\x10garbage", 15));
  fs::create_directories(in / "sub.scf");  // a folder is never a sample
  const auto before = Snapshot(in);
  const fs::path out = tmp.path() / "out";

  const RunResult r =
      RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(Contains(
      r.out, "Unsuported file type. Automatically removed from current project - notes.doc\n"));
  EXPECT_TRUE(Contains(r.out, "\"x.SorloProj\" is a project file. Ignored.\n"));
  const std::string log = ReadText(out / "Log.txt");
  // What the screen says about a file left out stands in the log too.
  EXPECT_TRUE(Contains(
      log, "Unsuported file type. Automatically removed from current project - notes.doc\r\n"))
      << log;
  EXPECT_TRUE(Contains(log, "\"x.SorloProj\" is a project file. Ignored.\r\n")) << log;
  EXPECT_TRUE(
      Contains(log, "Warning: 1 invalid sample(s) detected. Please check the log for details."))
      << log;
  EXPECT_TRUE(fs::exists(out / "Contig - Project.FASTA"));
  EXPECT_EQ(Snapshot(in), before);
}

TEST(Sorlocon, OptionsChangeTheRun) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  const fs::path out = tmp.path() / "out \"quoted\" [x]";
  // --WriteLog toggles the log file off; the log still goes to standard output.
  const RunResult r = RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string(),
                                   "--WriteLog", "--TrimEnds", "-KeepVector"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_FALSE(fs::exists(out / "Log.txt"));
  EXPECT_TRUE(Contains(r.out, "SEQUENCE ASSEMBLY DONE"));
  EXPECT_TRUE(fs::exists(out / "Contig - Project.FASTA"));
}

TEST(Sorlocon, BadInputGivesItsMessageAndExitCode) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  const fs::path one = tmp.path() / "one";
  CopyFiles(data / "staden/mutations", {kBrcaPair[0]}, one);
  WriteFileBytes(tmp.path() / "a file", "x");
  WriteFileBytes(tmp.path() / "HS14680.embl", "ID   HS14680\n");
  WriteFileBytes(tmp.path() / "short.vdb", std::string(600, 'A'));  // 513-byte records
  const std::string out = (tmp.path() / "out").string();
  const std::string inArg = "--InputFolder=" + in.string();
  const auto beforeIn = Snapshot(in);
  const auto beforeOne = Snapshot(one);

  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> texts;
    bool logged = false;  // the run ends once its output folder exists: Log.txt holds texts[0]
  };
  const std::vector<Case> cases = {
      {{},
       2,
       {"Error: Input folder does not exist!\n\nRun sorlocon --help for the list of options.\n"}},
      {{"--InputFolder=" + (tmp.path() / "missing dir").string(), "--OutputFolder=" + out},
       2,
       {"Error: Input folder does not exist!\n" + (tmp.path() / "missing dir").string() + "\n"}},
      {{inArg, "--OutputFolder=" + (tmp.path() / "a file" / "sub").string()},
       2,
       {"Error: Cannot create output folder!\n" + (tmp.path() / "a file" / "sub").string() +
        "/\nA part of the path is a file, not a folder.\n"}},
      {{inArg, "--OutputFolder=" + (tmp.path() / std::string(300, 'n')).string()},
       2,
       {"Error: Cannot create output folder!\n", "/\nThe name is too long.\n"}},
      {{inArg, "--OutputFolder=" + out, "--Reference=" + (tmp.path() / "HS14680.embl").string()},
       2,
       {"Error: Invalid reference file! Unsupported format. Supported are ABIF (.ab .ab1 .abi "
        ".ab!), SCF (.scf), FASTA (.fasta .fsta .fast .fna .fas .fsa .fst .fts .fa), SEQ (.seq), "
        "TXT (.txt), GenBank (.gb .gbk .gbwithparts).\n" +
        (tmp.path() / "HS14680.embl").string() + "\n"},
       true},
      {{inArg, "--OutputFolder=" + out, "--Reference=" + (tmp.path() / "nothing.scf").string()},
       2,
       {"Error: Invalid reference file! The file does not exist.\n"},
       true},
      {{inArg, "--OutputFolder=" + out, "--VectorDB=" + (tmp.path() / "none.vdb").string()},
       2,
       {"Error: Primer database file not found!\n" + (tmp.path() / "none.vdb").string() + "\n"},
       true},
      {{inArg, "--OutputFolder=" + out, "--VectorDB=" + (tmp.path() / "short.vdb").string()},
       2,
       {"Error: The primer database file is damaged (Read beyond end of file).\n" +
        (tmp.path() / "short.vdb").string() + "\n"},
       true},
      {{"--InputFolder=" + one.string(), "--OutputFolder=" + out},
       2,
       {"Warning: Cannot start assembly!\nYou need at least two samples to create a contig.\n"},
       true},
      {{inArg, "--OutputFolder=" + out, "--Foo"},
       1,
       {"Parse error at this position: ", "The following command line options are valid: ",
        "Unknown command line parameter!   "}},
      {{inArg, "--OutputFolder=" + out, "--GoodBasesNo=x8"}, 1, {"Parse error at this position: "}},
      // A value that begins with "-" is read as options; the option left without one says so.
      {{"--InputFolder", "-dashdir", "--OutputFolder", out},
       1,
       {"Parse error at this position: --InputFolder -dashdir --OutputFolder ",
        "The option --InputFolder has no value: the word after it, -dashdir, begins with \"-\" and "
        "is read as "
        "an option. To give --InputFolder that value, write --InputFolder=-dashdir\n"}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    const RunResult r = RunSorlocon(c.args);
    EXPECT_EQ(r.exitCode, c.code) << label << "\n" << r.out;
    for (const std::string& t : c.texts) EXPECT_TRUE(Contains(r.out, t)) << label << "\n" << r.out;
    // Only a start without any option points at the help.
    EXPECT_EQ(Contains(r.out, "--help for the list of options"), c.args.empty()) << label << "\n"
                                                                                 << r.out;
    if (c.logged) {
      // The message stands in the log of the run, in the log's CR LF lines.
      std::string line = c.texts[0];
      for (std::size_t at = 0; (at = line.find('\n', at)) != std::string::npos; at += 2)
        line.replace(at, 1, "\r\n");
      line.erase(line.size() - 2);
      EXPECT_TRUE(Contains(ReadText(fs::path(out) / "Log.txt"), line)) << label;
      fs::remove(fs::path(out) / "Log.txt");
    } else {
      EXPECT_FALSE(fs::exists(fs::path(out) / "Log.txt"))
          << label << ": stops before the output folder exists";
    }
    EXPECT_FALSE(fs::exists(fs::path(out) / "Contig - Project.FASTA")) << label;
  }
  EXPECT_EQ(Snapshot(in), beforeIn);
  EXPECT_EQ(Snapshot(one), beforeOne);
}

// A contig or log that cannot be written is a failure, never reported as success.
TEST(Sorlocon, WriteFailuresGiveExitCode4) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  const auto before = Snapshot(in);
  // A folder where a file should go cannot be written over, not even by root.
  const fs::path noContig = tmp.path() / "no contig";
  fs::create_directories(noContig / "Contig - Project.FASTA");
  RunResult r =
      RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + noContig.string()});
  EXPECT_EQ(r.exitCode, 4) << r.out;
  EXPECT_TRUE(Contains(ReadText(noContig / "Log.txt"), "    Error while saving the contig: "));

  const fs::path noLog = tmp.path() / "no log";
  fs::create_directories(noLog / "Log.txt");
  r = RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + noLog.string()});
  EXPECT_EQ(r.exitCode, 4) << r.out;
  EXPECT_TRUE(
      Contains(r.out, "Error: Cannot write the log file!\n" + (noLog / "Log.txt").string()));
  EXPECT_TRUE(fs::exists(noLog / "Contig - Project.FASTA"));
  EXPECT_TRUE(Contains(r.out, "SEQUENCE ASSEMBLY DONE")) << "the log still goes to the console";
  EXPECT_EQ(Snapshot(in), before);

  // A folder nobody may write into, not even root: the advice is printed once, as an error.
  r = RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=/proc"});
  EXPECT_EQ(r.exitCode, 4) << r.out;
  const std::string advice = "Cannot write to \"/proc/Contig - Project.FASTA\" because";
  int shown = 0;
  for (std::size_t at = 0; (at = r.out.find("\n" + advice, at)) != std::string::npos; ++at) ++shown;
  EXPECT_EQ(shown, 0) << "no advice without its \"Error: \"\n" << r.out;
  shown = 0;
  for (std::size_t at = 0; (at = r.out.find("Error: " + advice, at)) != std::string::npos; ++at)
    ++shown;
  EXPECT_EQ(shown, 1) << r.out;
  EXPECT_FALSE(Contains(r.out, "administrator)")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Error: Cannot write the log file!\n/proc/Log.txt"));
}

// An output folder the user may not write into, holding a contig file and a log the user may
// write (a colleague's folder, say, that an earlier run left open): the run saves them in place.
TEST(Sorlocon, ContigAndLogThatMayBeWrittenAreSavedInAReadOnlyFolder) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  const fs::path out = tmp.path() / "shared out";
  fs::create_directories(out);
  const fs::path contig = out / "Contig - Project.FASTA";
  WriteFileBytes(contig, ">old\r\nACGT\r\n");
  WriteFileBytes(out / "Log.txt", "old log");
  for (const fs::path& p : {contig, out / "Log.txt"}) ::chmod(p.c_str(), 0666);
  for (const std::string& name : kBrcaPair) OpenToEveryone(in / name);
  OpenToEveryone(out);
  ::chmod(out.c_str(), 0555);
  const std::string program = vexil::testing::ReachableCopy(SORLOCON_PATH, tmp.path());
  VEXIL_AS_UNPRIVILEGED([&] {
    TFaults f;
    const RunResult r =
        RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()}, "", {}, 300,
                    0, program);
    f.Expect(r.exitCode == 0, "exit code " + std::to_string(r.exitCode) + "\n" + r.out);
    f.Expect(Contains(r.out, "    Contig saved as: " + contig.string()),
             "no saved contig\n" + r.out);
    return f.str();
  });
  EXPECT_GT(FastaBases(ReadText(contig)).size(), 100u);
  EXPECT_TRUE(Contains(ReadText(out / "Log.txt"), "SEQUENCE ASSEMBLY DONE"));
  EXPECT_EQ(Snapshot(out).size(), 2u) << "nothing beside them";
}

// Links planted in the output folder are never written through: the log and the contig
// replace the links themselves, the file a link names keeps its bytes, and nothing appears
// where a dangling link points.
TEST(Sorlocon, PlantedLinksInTheOutputFolderAreNeverWrittenThrough) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  const fs::path out = tmp.path() / "out";
  const fs::path victim = tmp.path() / "victim";
  fs::create_directories(out);
  fs::create_directories(victim);
  WriteFileBytes(victim / "keep.txt", "the user's own file");
  fs::create_symlink("../victim/keep.txt", out / "Log.txt");
  fs::create_symlink("../victim/outside.FASTA", out / "Contig - Project.FASTA");

  const RunResult r =
      RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(ReadText(victim / "keep.txt"), "the user's own file");
  EXPECT_EQ(Snapshot(victim).size(), 1u) << "nothing written outside the output folder";
  EXPECT_FALSE(fs::exists(victim / "outside.FASTA"));
  for (const char* name : {"Log.txt", "Contig - Project.FASTA"}) {
    EXPECT_FALSE(fs::is_symlink(out / name)) << name;
    EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
  }
  EXPECT_TRUE(Contains(ReadText(out / "Log.txt"), "SEQUENCE ASSEMBLY DONE"));
  EXPECT_FALSE(FastaBases(ReadText(out / "Contig - Project.FASTA")).empty());
}

// A reference that names a sample file but cannot be read ends the job: a contig built
// without the reference asked for would be another contig.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Two reads of 24 kb that overlap by half: the matrix of their overlap test holds no band a
// bound could prove enough, so that test needs far more memory than anything else of the run.
// Under half the address space the whole run needs, it alone runs out of memory: the run ends
// with exit 3 and one memory message naming that pair, in Log.txt and on the output.
TEST(Sorlocon, APairOutOfMemoryIsToldOnceNamingThePair) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#endif
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  fs::create_directories(in);
  std::mt19937_64 rng(31);
  std::string g(36000, 'A');
  for (char& c : g) c = "ACGT"[rng() % 4];
  WriteFileBytes(in / "a.fasta", ">a\n" + g.substr(0, 24000) + "\n");
  WriteFileBytes(in / "b.fasta", ">b\n" + g.substr(12000) + "\n");
  auto run = [&](std::uint64_t bytes, const fs::path& out) {
    fs::remove_all(out);
    return RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()}, "", {},
                       300, bytes);
  };
  // The smallest address space (to 4 MB) in which the run makes its contig.
  const std::uint64_t mb = 1 << 20;
  std::uint64_t lo = 4 * mb, hi = 512 * mb;
  ASSERT_EQ(run(hi, tmp.path() / "out").exitCode, 0);
  while (hi - lo > 4 * mb) {
    const std::uint64_t mid = (lo + hi) / 2;
    (run(mid, tmp.path() / "out").exitCode == 0 ? hi : lo) = mid;
  }

  const fs::path out = tmp.path() / "short";
  const RunResult r = run(hi / 2, out);
  ASSERT_EQ(r.exitCode, 3) << "under " << hi / 2 / mb << " MB:\n" << r.out;
  const std::string log = ReadText(out / "Log.txt");
  const std::string message =
      " [1] There is not sufficient memory to complete this task. Memory required: ";
  const std::string cause =
      " Cause: the overlap test of the sample 'a' (24000 good bases) with the sample 'b' (24000 "
      "good bases).";
  EXPECT_EQ(Occurrences(log, "There is not sufficient memory"), 1u) << log;
  const std::size_t at = log.find(message);
  ASSERT_NE(at, std::string::npos) << log;
  const std::size_t end = log.find("\r\n", at);
  ASSERT_NE(end, std::string::npos) << log;
  EXPECT_EQ(log.substr(end + 2, cause.size()), cause) << log;
  EXPECT_EQ(log.compare(end - 7, 7, " KBytes"), 0) << log;
  EXPECT_EQ(Occurrences(log, " Cause: "), 1u) << log;
  // The output holds the log, and nothing else says it again.
  EXPECT_EQ(Occurrences(r.out, "There is not sufficient memory"), 1u) << r.out;
  EXPECT_EQ(Occurrences(r.out, cause + "\n"), 1u) << r.out;
  EXPECT_FALSE(Contains(r.out, "Out of memory")) << r.out;
  // More relaxed settings would not help.
  EXPECT_FALSE(Contains(log, "No contig can be made with the current assembly parameters")) << log;
  // The page on memory needs is offered once, where the build knows the site.
  EXPECT_EQ(Occurrences(r.out, "Do you want to find out more about this error?"),
            std::string_view(VEXIL_HOME_PAGE).empty() ? 0u : 1u)
      << r.out;
}

TEST(Sorlocon, AReferenceThatCannotBeLoadedStopsTheJob) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  WriteFileBytes(tmp.path() / "ref.scf", "this is no trace file at all");
  const fs::path out = tmp.path() / "out";
  const RunResult r = RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string(),
                                   "--Reference=" + (tmp.path() / "ref.scf").string()});
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_TRUE(Contains(ReadText(out / "Log.txt"),
                       " The reference file cannot be used. The job has been abandoned."));
  EXPECT_FALSE(fs::exists(out / "Contig - Project.FASTA"));
}

// One file of several records is enough to start; one file of one record is not.
TEST(Sorlocon, OneMultiFastaFileIsEnough) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  fs::create_directories(in);
  const std::string f = ReadFileBytes(data / "seqflow16s/0001_31525103103397_(3sm1)_[16SF].fasta");
  const std::string r = ReadFileBytes(data / "seqflow16s/0002_31525103103397_(3sm1)_[16SR].fasta");
  WriteFileBytes(in / "both.fasta", f + r);
  const fs::path out = tmp.path() / "out";
  RunResult run = RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(fs::exists(out / "Contig - Project.FASTA"));

  const fs::path single = tmp.path() / "single";
  fs::create_directories(single);
  WriteFileBytes(single / "one.fasta", f);
  run = RunSorlocon({"--InputFolder=" + single.string(), "--OutputFolder=" + out.string()});
  EXPECT_EQ(run.exitCode, 2) << run.out;
  EXPECT_TRUE(Contains(run.out, "Warning: Cannot start assembly!\n"));
}

TEST(Sorlocon, HelpListsTheOptions) {
  const RunResult r = RunSorlocon({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* t : {"Assemble samples in this folder.", "The reference sample.",
                        "GoodQVTresh parameter for trimming engine.", "Default=current folder."})
    EXPECT_TRUE(Contains(r.out, t)) << r.out;
  // After the option list: what a bare flag does, with each default.
  EXPECT_TRUE(Contains(
      r.out,
      "Keeps of removes the vector from contig. Default=FALSE\nA bare --TrimEnds, --WriteLog "
      "or --KeepVector turns the setting to the opposite of its default (TrimEnds on, "
      "WriteLog on, KeepVector off); --TrimEnds=true or --TrimEnds=false sets it either "
      "way.\n"))
      << r.out;
  const RunResult version = RunSorlocon({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("sorlocon ") + VEXIL_VERSION_TEXT + "\n");
}

// Each command-line mistake is named after the prescribed text: the word, and what was meant.
TEST(Sorlocon, CommandLineMistakesAreNamed) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "in");
  const std::string in = "--InputFolder=" + (tmp.path() / "in").string();
  const struct {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> texts;
  } cases[] = {
      {{"--InputFolde=x"},
       1,
       {"Parse error at this position: ",
        "\nThere is no option --InputFolde. The nearest valid option is "
        "--InputFolder.\nThe following command line options are valid: \n"}},
      {{in, "--GoodQVTresh=abc"},
       1,
       {"\nThe option --GoodQVTresh takes a whole number, and \"abc\" is none.\nThe following "
        "command line"}},
      {{"-InputFolder=x"},
       2,
       {"Warning: -InputFolder=x: after a single \"-\" each letter is a one-letter flag, and I, n, "
        "p, u, t, F, o, l, "
        "d, e, r, =, x are none, so they are ignored. Options with a name begin with \"--\": "
        "--InputFolder=x\n",
        "Error: Input folder does not exist!\n"}},
      {{"pairs/000256"},
       2,
       {"Error: Input folder does not exist!\n\nsorlocon takes its folder as an option: "
        "--InputFolder=pairs/000256\n"}},
      {{"my reads"}, 2, {"\nsorlocon takes its folder as an option: --InputFolder='my reads'\n"}},
      {{in, "stray"}, 2, {"Warning: stray is no option, so it is ignored.\n"}},
  };
  for (const auto& c : cases) {
    const RunResult r = RunSorlocon(c.args, tmp.str());
    EXPECT_EQ(r.exitCode, c.code) << c.args[0] << "\n" << r.out;
    for (const std::string& t : c.texts)
      EXPECT_TRUE(Contains(r.out, t)) << c.args[0] << "\n" << r.out;
  }
}

TEST(Sorlocon, ColoursOnlyWhenWanted) {
  // Colours need a terminal; on a pipe NO_COLOR or not makes no difference.
  const RunResult r = RunSorlocon({"--help"}, "", {"NO_COLOR=", "TERM=xterm"});
  EXPECT_FALSE(Contains(r.out, "\x1b["));
}

// ---- Through a pseudo-terminal ----------------------------------------------------------

namespace {

// Whether a pseudo-terminal can be opened here (forkpty opens one first); a container
// without /dev/pts has none.
bool PseudoTerminalAvailable() {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
  close(master);
  close(slave);
  return true;
}

}  // namespace

// Skips the current test with a clear message where no pseudo-terminal can be opened, as the
// tests of the shared data skip without it.
#define VEXIL_REQUIRE_PTY()       \
  if (!PseudoTerminalAvailable()) \
  GTEST_SKIP()                    \
      << "no pseudo-terminal can be opened here (forkpty fails): the terminal tests need one"

namespace {

struct PtyRun {
  bool started = false;  // a pseudo-terminal could be opened
  int exitCode = -1;
  std::string out;
  bool canonicalBefore = false, canonicalAfter = false;
  bool echoBefore = false, echoAfter = false;
  int signal = 0;  // the signal that ended it
};

// Many copies of the BRCA reads: a neighbour search of several seconds.
void MakeBigFolder(const fs::path& data, const fs::path& in) {
  fs::create_directories(in);
  for (int copy = 0; copy < 12; ++copy)
    for (const auto& e : fs::directory_iterator(data / "staden/mutations"))
      if (e.path().extension() == ".scf")
        fs::copy_file(e.path(), in / (std::to_string(copy) + "_" + e.path().filename().string()));
}

// Runs sorlocon on a pseudo-terminal and sends Keys every 100 ms until it ends; Once runs a
// single time, 300 ms after the start and once the banner is out (the handlers are in place
// by then).
PtyRun RunOnPty(const std::vector<std::string>& args, const std::string& keys, int timeoutSec,
                const std::function<void(pid_t pid, int master)>& once = {}) {
  PtyRun r;
  int master = -1;
  std::vector<std::string> store;
  std::vector<char*> argv = ArgvOf(args, store);
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return r;
  r.started = true;
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    execv(SORLOCON_PATH, argv.data());
    _exit(127);
  }
  struct termios t {};
  tcgetattr(master, &t);
  r.canonicalBefore = t.c_lflag & ICANON;
  r.echoBefore = t.c_lflag & ECHO;
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  const auto start = std::chrono::steady_clock::now();
  auto lastKey = start;
  int status = 0;
  bool done = false, onceDone = false;
  char buf[4096];
  while (!done) {
    struct pollfd p {
      master, POLLIN, 0
    };
    poll(&p, 1, 20);
    for (;;) {
      const ssize_t got = read(master, buf, sizeof buf);
      if (got <= 0) break;
      r.out.append(buf, static_cast<std::size_t>(got));
    }
    const auto now = std::chrono::steady_clock::now();
    if (once && !onceDone && now - start > std::chrono::milliseconds(300) &&
        Contains(r.out, "DNA SORLO Command Line Tool")) {
      once(pid, master);
      onceDone = true;
    }
    if (!keys.empty() && now - lastKey > std::chrono::milliseconds(100)) {
      if (write(master, keys.data(), keys.size()) < 0) {
      }
      lastKey = now;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      done = true;
      tcgetattr(master, &t);
      r.canonicalAfter = t.c_lflag & ICANON;
      r.echoAfter = t.c_lflag & ECHO;
      r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    } else if (now - start > std::chrono::seconds(timeoutSec)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      done = true;
    }
  }
  for (;;) {  // what is left in the terminal
    const ssize_t got = read(master, buf, sizeof buf);
    if (got <= 0) break;
    r.out.append(buf, static_cast<std::size_t>(got));
  }
  close(master);
  return r;
}

}  // namespace

// Many copies of the BRCA reads make the neighbour search long; Escape ends it.
TEST(SorloconTerminal, EscapeAbortsTheNeighbourSearch) {
  VEXIL_REQUIRE_PTY();
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  MakeBigFolder(data, in);
  const fs::path out = tmp.path() / "out";

  const PtyRun r =
      RunOnPty({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()}, "\x1b", 120);
  EXPECT_TRUE(Contains(r.out, "Task aborted")) << r.out;
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.exitCode, -1) << "ended by itself";
  EXPECT_FALSE(fs::exists(out / "Contig - Project.FASTA"));
  EXPECT_TRUE(fs::exists(out / "Log.txt")) << "the log is written on an abort too";
  const std::string log = ReadText(out / "Log.txt");
  EXPECT_TRUE(Contains(log, "SEQUENCE ASSEMBLY STARTED"));
  EXPECT_FALSE(Contains(log, " Precontig: ")) << "ended in the neighbour search";
  EXPECT_TRUE(Contains(r.out, "\x1b[1;32m")) << "colours on a terminal";
  EXPECT_TRUE(r.canonicalBefore && r.echoBefore);
  EXPECT_TRUE(r.canonicalAfter) << "terminal mode restored";
  EXPECT_TRUE(r.echoAfter) << "terminal mode restored";
}

// Cursor keys are not Escape: the run goes to its end.
TEST(SorloconTerminal, CursorKeysDoNotAbort) {
  VEXIL_REQUIRE_PTY();
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  const fs::path out = tmp.path() / "out";
  const PtyRun r = RunOnPty({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()},
                            "\x1b[A\x1b[B", 120);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_FALSE(Contains(r.out, "Task aborted"));
  EXPECT_TRUE(fs::exists(out / "Contig - Project.FASTA"));
  EXPECT_TRUE(r.canonicalAfter && r.echoAfter);
}

// Ctrl-C asks the job to abort the same way; SIGTERM ends the program at once. Both leave the
// terminal as they found it.
TEST(SorloconTerminal, CtrlCAbortsAndSigtermRestoresTheTerminal) {
  VEXIL_REQUIRE_PTY();
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  MakeBigFolder(data, in);
  const std::vector<std::string> args = {"--InputFolder=" + in.string(),
                                         "--OutputFolder=" + (tmp.path() / "out").string()};
  PtyRun r = RunOnPty(args, "", 120, [](pid_t, int master) {
    if (write(master, "\x03", 1) < 0) {
    }
  });
  EXPECT_TRUE(Contains(r.out, "Task aborted")) << r.out;
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_TRUE(r.canonicalAfter && r.echoAfter);

  r = RunOnPty(args, "", 120, [](pid_t pid, int) { kill(pid, SIGTERM); });
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_TRUE(r.canonicalAfter && r.echoAfter) << "terminal mode restored";
}

namespace {

// Two sequences of 200 kb, the second starting 40 kb into the first: the neighbour test of
// the pair is one local alignment of 4e10 cells, seconds long.
void MakeTwoLongSequences(const fs::path& in) {
  fs::create_directories(in);
  std::mt19937 rng(17);
  std::string a(200000, 'A');
  for (char& c : a) c = "ACGT"[rng() % 4];
  std::string b = a.substr(40000);
  for (int i = 0; i < 40000; ++i) b.push_back("ACGT"[rng() % 4]);
  auto fasta = [](const std::string& name, const std::string& bases) {
    std::string text = ">" + name + "\n";
    for (std::size_t i = 0; i < bases.size(); i += 70) text += bases.substr(i, 70) + "\n";
    return text;
  };
  WriteFileBytes(in / "A.fasta", fasta("A", a));
  WriteFileBytes(in / "B.fasta", fasta("B", b));
}

}  // namespace

// The abort is seen inside a long alignment, not only between the pair tests: the run ends
// soon after the key, through the same "Task aborted" path and with exit code 3.
TEST(SorloconTerminal, AbortEndsALongAlignmentSoon) {
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  MakeTwoLongSequences(in);
  const std::vector<std::string> args = {"--InputFolder=" + in.string(),
                                         "--OutputFolder=" + (tmp.path() / "out").string()};
  for (const char* key : {"\x1b", "\x03"}) {
    std::chrono::steady_clock::time_point pressed;
    const PtyRun r = RunOnPty(args, "", 120, [&](pid_t, int master) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the alignment
      if (write(master, key, 1) < 0) {
      }
      pressed = std::chrono::steady_clock::now();
    });
    if (!r.started) GTEST_SKIP() << "no pseudo-terminal can be opened here";
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    const std::string what = key[0] == '\x1b' ? "Escape" : "Ctrl-C";
    EXPECT_TRUE(Contains(r.out, "Task aborted")) << what << "\n" << r.out;
    EXPECT_EQ(r.exitCode, 3) << what;
    // The alignment itself takes seconds (minutes in a Debug or sanitizer build).
    EXPECT_LT(seconds, vexil::testing::kSlowBuild ? 15.0 : 2.0)
        << what << ": the abort waited for the alignment";
    const std::string log = ReadText(tmp.path() / "out" / "Log.txt");
    EXPECT_FALSE(Contains(log, " Precontig: ")) << what << ": ended in the neighbour search";
    EXPECT_TRUE(r.canonicalAfter && r.echoAfter) << what;
  }
}

// ---- Writes that survive a second run, a kill and a full disk ---------------------------

// What a killed run left half-written aside is removed by the next run of the job, and no
// temporary file of the job's own pattern is ever taken as an input: not a dead run's, not
// that of a run still going (this test process stands for one).
TEST(Sorlocon, TheTemporaryFilesOfADeadRunAreRemovedAndNeverListed) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  const std::string dead = std::to_string(DeadProcessId());
  const std::string alive = std::to_string(getpid());
  const std::vector<std::string> deadOnes = {".Log.txt." + dead + "-abcdefgh.tmp",
                                             ".Contig - Project.FASTA." + dead + "-a1b2c3d4.tmp",
                                             ".Contig - Project-2.FASTA." + dead + "-a1b2c3d4.tmp"};
  const std::string living = ".Log.txt." + alive + "-abcdefgh.tmp";
  for (const std::string& n : deadOnes) WriteFileBytes(in / n, ">half");
  WriteFileBytes(in / living, ">half");
  fs::create_directories(in / "Second contig");
  const std::string deadCopy = "Second contig/.000256_11cF.scf." + dead + "-a1b2c3d4.tmp";
  WriteFileBytes(in / deadCopy, std::string(65536, 'x'));
  WriteFileBytes(in / "Second contig/000310_11cF.scf", "a user's file");

  const RunResult r =
      RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + in.string()});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  for (const std::string& n : deadOnes) EXPECT_FALSE(fs::exists(in / n)) << n;
  EXPECT_FALSE(fs::exists(in / deadCopy));
  EXPECT_EQ(ReadText(in / living), ">half") << "a living run's file stays";
  EXPECT_EQ(ReadText(in / "Second contig/000310_11cF.scf"), "a user's file");
  EXPECT_FALSE(Contains(r.out, ".tmp")) << r.out;
  EXPECT_FALSE(Contains(ReadText(in / "Log.txt"), ".tmp"));
}

// A run that makes fewer pieces than an earlier one leaves only its own: the earlier pieces
// beyond its count go to the trash, and the log says so.
TEST(Sorlocon, PiecesOfAnEarlierRunBeyondThisRunsCountGoToTheTrash) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  const fs::path out = tmp.path() / "out";
  fs::create_directories(out);
  WriteFileBytes(out / "Contig - Project-2.FASTA", ">earlier piece 2\r\nACGT\r\n");
  WriteFileBytes(out / "Contig - Project-3.FASTA", ">earlier piece 3\r\nACGT\r\n");
  WriteFileBytes(out / "Contig - Project-x.FASTA", "not a piece name");
  const fs::path dataHome = tmp.path() / "data home";
  const RunResult r =
      RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()}, "",
                  {"XDG_DATA_HOME=" + dataHome.string()});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  ASSERT_TRUE(fs::exists(out / "Contig - Project.FASTA"));
  const std::string log = ReadText(out / "Log.txt");
  for (const char* piece : {"Contig - Project-2.FASTA", "Contig - Project-3.FASTA"}) {
    EXPECT_FALSE(fs::exists(out / piece)) << piece;
    EXPECT_TRUE(fs::exists(dataHome / "Trash/files" / piece)) << piece;
    EXPECT_TRUE(Contains(
        log, " A contig piece of an earlier run was moved to the trash: " + (out / piece).string()))
        << log;
  }
  EXPECT_TRUE(fs::exists(out / "Contig - Project-x.FASTA"));
}

// A read of another contig that could not be copied (a full disk, here the file size limit
// that the contig and the log stay within) makes the run a failed write.
TEST(Sorlocon, ASecondContigCopyThatFailsGivesExitCode4) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "mixed";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  CopyFiles(data / "seqflow16s", k16sPair, in);
  const fs::path out = tmp.path() / "out";
  RunResult r;
  {
    vexil::testing::FileSizeLimit full(40000);
    r = RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()});
  }
  EXPECT_EQ(r.exitCode, 4) << r.out;
  ASSERT_TRUE(fs::exists(out / "Contig - Project.FASTA"));
  const std::string log = ReadText(out / "Log.txt");
  EXPECT_TRUE(Contains(log, "It could not be copied to 'Second contig' folder: ")) << log;
  EXPECT_TRUE(fs::is_empty(out / "Second contig")) << "no part of a read stays";
}

// A full disk is named as such, not as missing privileges; so is a log that cannot be written.
TEST(Sorlocon, AWriteThatFailsSaysWhy) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  const fs::path out = tmp.path() / "out";
  fs::create_directories(out);
  RunResult r;
  {
    vexil::testing::FileSizeLimit full(100);
    r = RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()});
  }
  EXPECT_EQ(r.exitCode, 4) << r.out;
  const std::string contig = (out / "Contig - Project.FASTA").string();
  EXPECT_TRUE(Contains(r.out, "Error while saving the contig: Cannot write to \"" + contig +
                                  "\": The file is too large"))
      << r.out;
  EXPECT_FALSE(Contains(r.out, "privileges")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Error: Cannot write the log file!\n" + (out / "Log.txt").string() +
                                  "\nThe file is too large"))
      << r.out;
  EXPECT_TRUE(fs::is_empty(out)) << "nothing half-written stays";
}

// An input folder that this user may enter but not list says so, instead of counting the
// samples it could not see.
TEST(Sorlocon, AnInputFolderThatMayNotBeListedSaysSo) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir tmp;
  const fs::path in = tmp.path() / "in";
  CopyFiles(data / "staden/mutations", kBrcaPair, in);
  const fs::path out = tmp.path() / "out";
  fs::create_directories(out);
  vexil::testing::OpenToEveryone(in);
  fs::permissions(out, fs::perms::all);
  // Entered but not listed, by the owner too (the child of a user without privileges keeps it).
  fs::permissions(in, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_exec |
                          fs::perms::others_exec);
  const std::string program = vexil::testing::ReachableCopy(SORLOCON_PATH, tmp.path());
  VEXIL_AS_UNPRIVILEGED(([&]() -> std::string {
    const RunResult r =
        RunSorlocon({"--InputFolder=" + in.string(), "--OutputFolder=" + out.string()}, "", {}, 300,
                    0, program);
    std::string faults;
    if (r.exitCode != 2) faults += "exit code " + std::to_string(r.exitCode) + "\n";
    if (!Contains(r.out, "Error: Cannot list the input folder: Permission denied\n" + in.string()))
      faults += "no reason:\n" + r.out + "\n";
    if (Contains(r.out, "at least two samples"))
      faults += "the samples were counted:\n" + r.out + "\n";
    return faults;
  }));
  fs::permissions(in, fs::perms::owner_all);
}
