// Swaptrel, the batch converter. With command-line parameters it converts one sample file and
// ends, without any window, so it runs where no display is; the exit code tells the outcome.
// Without parameters it shows the command-line generator.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ConverterRun.h"
#include "FormMain.h"
#include "QtPlatform.h"
#include "VexilTPU.h"

namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

void PrintLine(std::FILE* stream, const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

// The command-line run: what the hidden window would show goes to the console instead, the
// caption on standard output and, after a failure, the log entry on standard error.
int RunFromCommandLine(int argc, char** argv, const std::vector<std::string>& args) {
  const vexil::TConverterSettings settings = vexil::ReadConverterCommandLine(args);
  const vexil::TConversionResult result = vexil::RunConversion(settings);
  if (result.Imported) PrintLine(stdout, result.Caption());
  if (result.Status != vexil::TConversionStatus::csConverted) {
    std::string entry = vexil::CrLfToLf(result.Entry);
    while (!entry.empty() && entry.front() == '\n') entry.erase(0, 1);
    while (!entry.empty() && entry.back() == '\n') entry.pop_back();
    PrintLine(stderr, entry);
  }
  const int code = vexil::ConversionExitCode(result.Status);
  // In a developer's folder the window shows the run, where a display exists.
  if (vexil::DeveloperFlag() && HasDisplay()) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(vexil::kConverterName));
    vexil::InstallQtPlatform();
    vexil::TfrmConverter form;
    form.ShowRunResult(settings, result);
    form.show();
    QApplication::exec();
    vexil::RemoveQtPlatform();
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!args.empty()) return RunFromCommandLine(argc, argv, args);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(vexil::kConverterName));
  vexil::InstallQtPlatform();
  int code = 0;
  {
    vexil::TfrmConverter form;
    form.ProcessCommandLine(args);
    form.show();
    code = QApplication::exec();
  }
  vexil::RemoveQtPlatform();
  return code;
}
