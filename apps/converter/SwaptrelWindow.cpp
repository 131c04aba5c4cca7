// Swaptrel's window, a program of its own so that the console program Swaptrel loads no GUI
// library. Swaptrel starts it without options (the command-line generator) or, in a
// developer's folder, after a run to show that run. Started with options by itself, it runs
// the conversion as the window did before it closes.
#include <QApplication>
#include <string>
#include <vector>

#include "ConverterRun.h"
#include "FormMain.h"
#include "QtPlatform.h"

int main(int argc, char** argv) {
  // Taken before Qt removes the options it knows from argv.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  vexil::TConversionResult run;
  const bool showRun = vexil::TakeHandOver(run);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(vexil::kConverterName));
  vexil::InstallQtPlatform();
  int code = 0;
  {
    vexil::TfrmConverter form;
    bool stays = true;
    if (showRun) {
      // The console program has shown the command line's errors already.
      form.ShowRunResult(vexil::ReadConverterCommandLine(args, vexil::TReaderHost::rhLibrary), run);
    } else {
      stays = form.ProcessCommandLine(args);
    }
    if (stays) {
      form.show();
      code = QApplication::exec();
    }
  }
  vexil::RemoveQtPlatform();
  return code;
}
