// The window programs started from a terminal as a user would: their command-line options
// work without a display, and a start without one ends with one line instead of an abort.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "VexilTestUtil.h"
#include "VexilVersion.h"

extern char** environ;

namespace {

using vexil::testing::ReadFileBytes;
using vexil::testing::TempDir;

struct RunResult {
  int exitCode = -1;  // -1: did not end by itself (a signal, an abort)
  std::string out, err;
};

// Runs Program with Args, without any display in its environment, plus Extra.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& extra = {}) {
  TempDir io;
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("HOME=", 0) == 0 ||
        entry.rfind("XDG_", 0) == 0)
      continue;
    envText.push_back(entry);
  }
  envText.push_back("HOME=" + io.str());  // nothing of the user's is touched, whatever happens
  envText.insert(envText.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string outFile = io / "out.txt", errFile = io / "err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  RunResult r;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return r;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.out = ReadFileBytes(outFile);
  r.err = ReadFileBytes(errFile);
  return r;
}

struct Program {
  const char* name;
  const char* path;
};
const Program kPrograms[] = {{"Glintor", GLINTOR_PATH}, {"Tallicor", TALLICOR_PATH}};

TEST(WindowPrograms, HelpAndVersionNeedNoDisplay) {
  for (const Program& p : kPrograms) {
    const std::string name = p.name;
    const RunResult help = RunProgram(p.path, {"--help"});
    EXPECT_EQ(help.exitCode, 0) << name << "\n" << help.err;
    EXPECT_EQ(help.out.rfind("Usage: " + name, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("  --version  shows the version\n"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "") << name;
    const RunResult version = RunProgram(p.path, {"--version"});
    EXPECT_EQ(version.exitCode, 0) << name << "\n" << version.err;
    EXPECT_EQ(version.out, name + " " + VEXIL_VERSION_TEXT + "\n");
    EXPECT_EQ(version.err, "") << name;
  }
}

TEST(WindowPrograms, AStartWithoutADisplayEndsWithOneLine) {
  for (const Program& p : kPrograms) {
    const std::string name = p.name;
    const RunResult none = RunProgram(p.path, {});
    EXPECT_EQ(none.exitCode, 1) << name << "\n" << none.err;
    EXPECT_EQ(none.err, name + ": cannot open its window: there is no display (DISPLAY and WAYLAND_DISPLAY "
                               "are not set).\n");
    EXPECT_EQ(none.out, "") << name;
    // A display named but not there: the platform plug-in gives up, and the program says so
    // in one line instead of Qt's abort.
    const RunResult gone = RunProgram(p.path, {}, {"DISPLAY=:64999"});
    EXPECT_EQ(gone.exitCode, 1) << name << "\n" << gone.err;
    EXPECT_EQ(gone.err, name + ": cannot open its window: the display could not be reached (DISPLAY=:64999).\n");
  }
}

}  // namespace
