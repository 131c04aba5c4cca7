// Tallicor: a translucent counting grid to lay over an image while counting cells.
#include <QApplication>

#include "FormMain.h"
#include "QtPlatform.h"
#include "VexilPlatform.h"
#include "WindowStart.h"

int main(int argc, char** argv) {
  if (const std::optional<int> end = vexil::WindowProgramCommandLine(
          argc, argv, "Tallicor",
          "Usage: Tallicor\n"
          "A translucent counting grid to lay over an image while counting cells.\n"
          "  --help     shows this text\n"
          "  --version  shows the version"))
    return *end;
  std::optional<vexil::TDisplayStartGuard> guard(std::in_place, "Tallicor");
  QApplication app(argc, argv);
  guard.reset();
  QApplication::setApplicationName(QStringLiteral("Tallicor"));
  vexil::InstallQtPlatform();
  vexil::SetApplicationTitle("Tallicor");
  const std::string iniFileName = vexil::TallicorIniFileName();
  // Before the window exists, so that it sees what the previous run left.
  const bool firstRun = vexil::DetectFirstRun(iniFileName);
  // A desktop that ends the session with SIGTERM or SIGHUP closes the window as a user would:
  // the settings are written.
  const vexil::TTerminationWatch termination;
  vexil::TMainForm form(iniFileName, firstRun);
  form.InitializeWindow();
  form.show();
  const int rc = termination.Requested() ? 0 : QApplication::exec();
  vexil::RemoveQtPlatform();
  return rc;
}
