// The installation: "cmake --install" into a temporary prefix (with a blank in its name) puts
// the programs, the help, the desktop entries and the icons in their places; the entries are
// valid and start the installed programs; the installed programs find their help, keep their
// settings when the session ends with a signal, and write launchers that point at themselves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConverterRun.h"
#include "VexilHelp.h"
#include "VexilIniFile.h"
#include "VexilTestUtil.h"

extern char** environ;

namespace vexil {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

struct RRun {
  int ExitCode = -1;  // -1: did not end normally
  std::string Output;
};

// Runs a program with an argument vector and extra environment, waits for it (at most
// timeoutMs) and returns its exit code and what it printed.
// cwd: the working folder, the test's own when empty.
RRun RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                int timeoutMs = 60000, const std::string& cwd = "");

std::vector<std::string> Environment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string item = *e;
    const std::string key = item.substr(0, item.find('='));
    if (!extra.count(key)) out.push_back(item);
  }
  for (const auto& [k, v] : extra) out.push_back(k + "=" + v);
  return out;
}

// A started program; the caller sends it a signal and waits for it.
class TChild {
 public:
  TChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
         const std::string& outputFile, const std::string& cwd = "") {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    FEnv = Environment(env);
    std::vector<char*> envp;
    for (auto& e : FEnv) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (posix_spawn(&FPid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TChild() {
    if (FPid > 0 && !FDone) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }
  bool Started() const { return FPid > 0; }
  void Signal(int sig) const { kill(FPid, sig); }
  // The exit code, or -1 when it did not end normally within timeoutMs (it is then killed).
  int Wait(int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
      int status = 0;
      if (waitpid(FPid, &status, WNOHANG) == FPid) {
        FDone = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t FPid = -1;
  bool FDone = false;
  std::vector<std::string> FEnv;
};

RRun RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                int timeoutMs, const std::string& cwd) {
  TempDir out;
  TChild child(argv, env, out / "output", cwd);
  RRun run;
  if (!child.Started()) return run;
  run.ExitCode = child.Wait(timeoutMs);
  run.Output = ReadFileBytes(out / "output");
  return run;
}

bool WaitForFile(const fs::path& path, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 20) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The value of a key of a desktop entry's main group.
std::string EntryValue(const std::string& entry, const std::string& key) {
  std::istringstream in(entry);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

// The program an Exec value starts: its first argument, with the quoting and the string
// escapes undone.
std::string ExecProgram(const std::string& exec) {
  std::string unescaped;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) ++i;  // string level
    unescaped += exec[i];
  }
  std::string program;
  if (!unescaped.empty() && unescaped[0] == '"') {
    for (std::size_t i = 1; i < unescaped.size() && unescaped[i] != '"'; ++i) {
      if (unescaped[i] == '\\' && i + 1 < unescaped.size()) ++i;
      program += unescaped[i];
    }
    return program;
  }
  return unescaped.substr(0, unescaped.find(' '));
}

std::string ValidatorPath() {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (fs::exists(std::string(dir) + "desktop-file-validate"))
      return std::string(dir) + "desktop-file-validate";
  return {};
}

// Passes when desktop-file-validate finds neither an error nor a warning.
void ExpectValidEntry(const fs::path& entry) {
  const std::string validator = ValidatorPath();
  if (validator.empty()) {
    ADD_FAILURE() << "desktop-file-validate is missing (Debian package desktop-file-utils, "
                     "installed by scripts/test.sh)";
    return;
  }
  const RRun run = RunProgram({validator, entry.string()}, {});
  EXPECT_EQ(run.ExitCode, 0) << entry << "\n" << run.Output;
  EXPECT_EQ(run.Output.find("error:"), std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.find("warning:"), std::string::npos) << run.Output;
}

const char* const kWindowed[] = {"Glintor", "Swaptrel", "Tallicor"};

std::string EntryId(const std::string& program) {
  std::string id = "vexil-";
  for (char c : program) id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return id;
}

class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Root = new TempDir;
    Prefix = new fs::path(Root->path() / "pre fix");
    const RRun run = RunProgram(
        {VEXIL_CMAKE_COMMAND, "--install", VEXIL_INSTALLED_BUILD, "--prefix", Prefix->string()},
        {});
    InstallCode = run.ExitCode;
    InstallOutput = new std::string(run.Output);
  }
  static void TearDownTestSuite() {
    delete InstallOutput;
    delete Prefix;
    delete Root;
  }
  void SetUp() override { ASSERT_EQ(InstallCode, 0) << *InstallOutput; }

  static fs::path Bin() { return *Prefix / VEXIL_INSTALL_BINDIR; }
  static fs::path Data() { return *Prefix / VEXIL_INSTALL_DATADIR; }

  // The environment of a user whose home, configuration and data live in home.
  static std::map<std::string, std::string> UserEnv(const TempDir& home) {
    return {{"HOME", home.str()},
            {"XDG_CONFIG_HOME", home / ".config"},
            {"XDG_DATA_HOME", home / ".local/share"},
            {"XDG_RUNTIME_DIR", home.str()},
            {"QT_QPA_PLATFORM", "offscreen"}};
  }

  static TempDir* Root;
  static fs::path* Prefix;
  static int InstallCode;
  static std::string* InstallOutput;
};

TempDir* InstallTest::Root = nullptr;
fs::path* InstallTest::Prefix = nullptr;
int InstallTest::InstallCode = -1;
std::string* InstallTest::InstallOutput = nullptr;

TEST_F(InstallTest, ProgramsHelpEntriesAndIconsAreInTheirPlaces) {
  for (const char* program : {"sorlocon", "Swaptrel", "Glintor", "Tallicor"}) {
    const fs::path exe = Bin() / program;
    EXPECT_TRUE(fs::is_regular_file(exe)) << exe;
    EXPECT_EQ(access(exe.c_str(), X_OK), 0) << exe;
  }
  for (const char* page : {"index.html", "quality-values.html", "low-quality-ends.html"})
    EXPECT_TRUE(fs::is_regular_file(*Prefix / VEXIL_INSTALL_DOCDIR / page)) << page;
  for (const std::string program : kWindowed) {
    const std::string id = EntryId(program);
    EXPECT_TRUE(fs::is_regular_file(Data() / "applications" / (id + ".desktop"))) << id;
    EXPECT_TRUE(fs::is_regular_file(Data() / "icons/hicolor/scalable/apps" / (id + ".svg"))) << id;
  }
  // The installed console program runs from there.
  const RRun help = RunProgram({(Bin() / "sorlocon").string(), "--help"}, {});
  EXPECT_NE(help.Output.find("InputFolder"), std::string::npos) << help.Output;
}

TEST_F(InstallTest, DesktopEntriesAreValidAndStartTheInstalledPrograms) {
  for (const std::string program : kWindowed) {
    const std::string id = EntryId(program);
    const fs::path entryFile = Data() / "applications" / (id + ".desktop");
    ExpectValidEntry(entryFile);
    const std::string entry = ReadFileBytes(entryFile);
    EXPECT_EQ(EntryValue(entry, "Name"), program);
    EXPECT_EQ(EntryValue(entry, "Icon"), id);
    EXPECT_EQ(ExecProgram(EntryValue(entry, "Exec")), (Bin() / program).string()) << entry;
  }
}

TEST_F(InstallTest, InstalledProgramsFindTheirHelp) {
  const std::string docs = (*Prefix / VEXIL_INSTALL_DOCDIR).string() + "/";
  EXPECT_EQ(HelpFolderFor(Bin().string() + "/"), docs);
  // Swaptrel's window is a helper program out of the way in libexec, found by the console
  // entry, and it finds the same pages.
  const fs::path window = *Prefix / VEXIL_INSTALL_LIBEXECDIR / "vexil" / kWindowProgramName;
  EXPECT_EQ(FindWindowProgram(Bin().string() + "/"), window.lexically_normal().string());
  EXPECT_EQ(HelpFolderFor(window.parent_path().string() + "/"), docs);
  // And the window finds the console program, which its command lines name and which runs
  // a command line given to it: the console run's message and exit code.
  EXPECT_EQ(FindConsoleProgram(window.parent_path().string() + "/"),
            (Bin() / kConverterName).lexically_normal().string());
  const std::string missing = (Root->path() / "missing.scf").string();
  const RRun run =
      RunProgram({window.string(), "--InputFile=" + missing, "--OutputFormat=FASTA"}, {});
  EXPECT_EQ(run.ExitCode, 2) << run.Output;
  EXPECT_NE(run.Output.find("File does not exist: " + missing), std::string::npos) << run.Output;
  // A copy of the programs without the help beside them finds none.
  TempDir bare;
  EXPECT_EQ(HelpFolderFor(bare.str() + "/"), "");
}

// The installed Swaptrel run without --OutputFolder writes into the current folder, never
// into the folder of the programs.
TEST_F(InstallTest, InstalledSwaptrelWritesIntoTheCurrentFolder) {
  TempDir work;
  const std::string input = work / "read.fasta";
  WriteFileBytes(input, ">read\r\nACGTACGTAC\r\n");
  const auto before = std::distance(fs::directory_iterator(Bin()), fs::directory_iterator());
  const RRun run =
      RunProgram({(Bin() / "Swaptrel").string(), "--InputFile=" + input, "--OutputFormat=SEQ"}, {},
                 60000, work.str());
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(ReadFileBytes(work / "read.SEQ"), "ACGTACGTAC");
  EXPECT_EQ(std::distance(fs::directory_iterator(Bin()), fs::directory_iterator()), before);
}

// The installed Tallicor: its first run puts a launcher of the installed program on the
// desktop; SIGTERM, as a desktop ending the session sends it, writes its settings.
TEST_F(InstallTest, InstalledTallicorPointsAtItselfAndKeepsItsSettingsOnSigterm) {
  TempDir home;
  fs::create_directories(home.path() / "Desktop");
  const fs::path shortcut = home.path() / "Desktop/Tallicor.desktop";
  const fs::path ini = home.path() / ".config/Tallicor/Tallicor.ini";
  {
    TChild tallicor({(Bin() / "Tallicor").string()}, UserEnv(home), home / "out.txt");
    ASSERT_TRUE(tallicor.Started());
    ASSERT_TRUE(WaitForFile(shortcut, 20000)) << ReadFileBytes(home / "out.txt");
    tallicor.Signal(SIGTERM);
    EXPECT_EQ(tallicor.Wait(20000), 0) << ReadFileBytes(home / "out.txt");
  }
  EXPECT_TRUE(fs::is_regular_file(ini));
  EXPECT_TRUE(TVexilIniFile(ini.string()).ValueExists("Settings", "spnDistX"));
  EXPECT_EQ(ExecProgram(EntryValue(ReadFileBytes(shortcut), "Exec")),
            (Bin() / "Tallicor").string());
  ExpectValidEntry(shortcut);
}

// The installed Glintor with "Start at login": the autostart entry starts the installed
// program; SIGHUP writes the settings too.
TEST_F(InstallTest, InstalledGlintorStartsAtLoginFromItsPlaceAndKeepsItsSettingsOnSighup) {
  TempDir home;
  const fs::path ini = home.path() / ".config/Glintor/Glintor.ini";
  fs::create_directories(ini.parent_path());
  WriteFileBytes(ini, "[Settings]\r\nchkAutoStart=1\r\nchkTrayIcon=0\r\n");
  const fs::path autostart = home.path() / ".config/autostart/Glintor.desktop";
  {
    TChild glintor({(Bin() / "Glintor").string(), home.str()}, UserEnv(home), home / "out.txt");
    ASSERT_TRUE(glintor.Started());
    ASSERT_TRUE(WaitForFile(autostart, 20000)) << ReadFileBytes(home / "out.txt");
    glintor.Signal(SIGHUP);
    EXPECT_EQ(glintor.Wait(20000), 0) << ReadFileBytes(home / "out.txt");
  }
  EXPECT_EQ(TVexilIniFile(ini.string()).ReadString("User", "Last Folder", ""), home.str());
  EXPECT_EQ(ExecProgram(EntryValue(ReadFileBytes(autostart), "Exec")),
            (Bin() / "Glintor").string());
  ExpectValidEntry(autostart);
}

}  // namespace
}  // namespace vexil
