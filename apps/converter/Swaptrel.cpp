// Swaptrel, the batch converter. With command-line parameters it converts one sample file and
// ends; it links no GUI library, so it starts fast and runs where no display is, and the exit
// code tells the outcome. Without parameters it hands over to the window program, which
// composes such command lines.
#include <cstdio>
#include <string>
#include <vector>

#include "ConverterRun.h"
#include "VexilPlatform.h"
#include "VexilTPU.h"
#include "VexilVersion.h"

namespace {

// The window cannot be shown: no window program, no display, or it failed to start.
constexpr int kNoWindow = 1;

void PrintLine(std::FILE* stream, const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

// Starts the window program with the same arguments and waits for it; a finished run goes
// along to be shown.
int HandOverToWindow(const std::vector<std::string>& args, const vexil::TConversionResult* run) {
  const std::string folder = vexil::ProgramFolder();
  const std::string window = vexil::FindWindowProgram(folder);
  if (window.empty()) {
    const std::vector<std::string> places = vexil::WindowProgramPlaces(folder);
    PrintLine(stderr, std::string("Error: Cannot show the window: the window program is not "
                                  "installed (looked for ") +
                          places[0] + " and " + places[1] +
                          "). Give options to convert from the command line, for example "
                          "--InputFile=FILE --OutputFormat=FASTA.");
    return kNoWindow;
  }
  if (!vexil::HasDisplay()) {
    PrintLine(stderr,
              "Error: Cannot show the window: there is no display (DISPLAY and WAYLAND_DISPLAY "
              "are not set). Give options to convert from the command line, for example "
              "--InputFile=FILE --OutputFormat=FASTA.");
    return kNoWindow;
  }
  std::vector<std::string> env = {std::string(vexil::kProgramPathVariable) + "=" +
                                  vexil::ProgramPath()};
  if (run) {
    const std::vector<std::string> more = vexil::RunHandOverEntries(*run);
    env.insert(env.end(), more.begin(), more.end());
  }
  std::string error;
  const int code = vexil::RunProgram(window, args, env, error);
  if (code < 0) {
    PrintLine(stderr, "Error: Cannot start " + window + ": " + error);
    return kNoWindow;
  }
  return code;
}

// What the window would show goes to the console: the output on standard output, only for a
// file that was written, with the reader's warnings on standard error, and after a failure the
// log entry on standard error.
int RunFromCommandLine(const std::vector<std::string>& args) {
  const vexil::TConverterSettings settings = vexil::ReadConverterCommandLine(args);
  const vexil::TConversionResult result = vexil::RunConversion(settings);
  if (result.Status == vexil::TConversionStatus::csConverted) {
    PrintLine(stdout, result.Caption());
    if (!result.Problems.empty()) PrintLine(stderr, vexil::CrLfToLf(result.Problems));
  } else {
    std::string entry = vexil::CrLfToLf(result.Entry);
    while (!entry.empty() && entry.front() == '\n') entry.erase(0, 1);
    while (!entry.empty() && entry.back() == '\n') entry.pop_back();
    PrintLine(stderr, entry);
  }
  // A log that was asked for is a file the run was to write.
  if (!result.LogError.empty()) PrintLine(stderr, "Error: " + result.LogError);
  // In a developer's folder the window shows the run, where a display exists.
  if (vexil::DeveloperFlag() && vexil::HasDisplay()) HandOverToWindow(args, &result);
  const int code = vexil::ConversionExitCode(result.Status);
  return code == 0 && !result.LogError.empty() ? 4 : code;
}

}  // namespace

int main(int argc, char** argv) {
  vexil::SetApplicationTitle(vexil::kConverterName);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty()) return HandOverToWindow(args, nullptr);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      PrintLine(stdout, vexil::ConverterHelpText());
      return 0;
    }
    if (a == "--version") {
      PrintLine(stdout, std::string(vexil::kConverterName) + " " + VEXIL_VERSION_TEXT);
      return 0;
    }
  }
  return RunFromCommandLine(args);
}
