// The window programs started from a terminal as a user would: their command-line options
// work without a display, and a start without one ends with one line instead of an abort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VexilTestUtil.h"
#include "VexilVersion.h"

namespace {

using vexil::testing::EnvironmentWithout;
using vexil::testing::RunCapturing;
using vexil::testing::RunResult;
using vexil::testing::TempDir;

// Runs Program with Args, without any display in its environment, plus Extra.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& extra = {}) {
  TempDir home;
  std::vector<std::string> env =
      EnvironmentWithout({"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "HOME=", "XDG_"});
  env.push_back("HOME=" + home.str());  // nothing of the user's is touched, whatever happens
  env.insert(env.end(), extra.begin(), extra.end());
  return RunCapturing(program, args, env);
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
    EXPECT_EQ(none.err,
              name +
                  ": cannot open its window: there is no display (DISPLAY and WAYLAND_DISPLAY "
                  "are not set).\n");
    EXPECT_EQ(none.out, "") << name;
    // A display named but not there: the platform plug-in gives up, and the program says so
    // in one line instead of Qt's abort.
    const RunResult gone = RunProgram(p.path, {}, {"DISPLAY=:64999"});
    EXPECT_EQ(gone.exitCode, 1) << name << "\n" << gone.err;
    EXPECT_EQ(
        gone.err,
        name + ": cannot open its window: the display could not be reached (DISPLAY=:64999).\n");
  }
}

}  // namespace
