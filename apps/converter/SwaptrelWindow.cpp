// Swaptrel's window, a program of its own so that the console program Swaptrel loads no GUI
// library. Swaptrel starts it without options (the command-line generator) or, in a
// developer's folder, after a run to show that run. Started by itself, it composes command
// lines for the console program all the same, and a command line given to it is run by the
// console program, whose messages and exit code are the run's.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "ConverterRun.h"
#include "FormMain.h"
#include "QtPlatform.h"
#include "VexilTPU.h"

namespace {

// No console program to run the command line (the message names where it was looked for).
constexpr int kNoConsoleProgram = 1;

int RunConsoleProgram(const std::vector<std::string>& args, bool found) {
  const std::string console = vexil::ConverterProgramPath();
  std::string error;
  const int code = found ? vexil::RunProgram(console, args, {}, error) : -1;
  if (code >= 0) return code;
  std::string message = "Error: Cannot convert: ";
  if (found) {
    message += "cannot start " + console + ": " + error;
  } else {
    const std::vector<std::string> places = vexil::ConsoleProgramPlaces(vexil::ProgramFolder());
    message += "the console program is not installed (looked for " + places[0] + " and " +
               places[1] + ").";
  }
  message += "\n";
  std::fwrite(message.data(), 1, message.size(), stderr);
  return kNoConsoleProgram;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt's own options are Qt's, also when the command line goes on to the console program;
  // QApplication takes them from argv itself.
  const std::vector<std::string> args =
      vexil::WithoutQtOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  vexil::TConversionResult run;
  const bool showRun = vexil::TakeHandOver(run);
  const bool haveConsole = vexil::AdoptConsoleProgram();
  if (!showRun && !args.empty()) return RunConsoleProgram(args, haveConsole);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(vexil::kConverterName));
  vexil::InstallQtPlatform();
  int code = 0;
  {
    vexil::TfrmConverter form;
    if (showRun) {
      // The console program has shown the command line's errors already.
      form.ShowRunResult(vexil::ReadConverterCommandLine(args, vexil::TReaderHost::rhLibrary), run);
    } else {
      form.ProcessCommandLine({});
    }
    form.show();
    code = QApplication::exec();
  }
  vexil::RemoveQtPlatform();
  return code;
}
