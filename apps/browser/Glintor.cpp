// Glintor: the chromatogram browser. Builds the main window, which loads its settings, then
// opens the folder named by the first parameter (or the remembered one) and runs the loop.
#include <QApplication>
#include <QStringList>
#include <string>

#include "FormMain.h"
#include "QtPlatform.h"
#include "VexilPlatform.h"
#include "VexilTPU.h"
#include "WindowStart.h"

namespace {

// The first parameter trimmed and, when it names something that exists, in its long form;
// a name that does not exist stays as given, so that the start-up falls back to "Samples"
// instead of trying the remembered folder.
std::string FirstParameter(const QStringList& args) {
  if (args.size() < 2) return {};
  const std::string raw = args.at(1).trimmed().toUtf8().toStdString();
  const std::string longName = vexil::FirstParamLongPath(std::vector<std::string>{raw});
  return longName.empty() ? raw : longName;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> end = vexil::WindowProgramCommandLine(
          argc, argv, vexil::kGlintorName,
          std::string("Usage: ") + vexil::kGlintorName +
              " [FOLDER | FILE]\n"
              "Shows the ABIF and SCF chromatograms of FOLDER, or of the folder of FILE with "
              "FILE's viewer "
              "active; without either, of the folder of the last run.\n"
              "  --help     shows this text\n"
              "  --version  shows the version"))
    return *end;
  std::optional<vexil::TDisplayStartGuard> guard(std::in_place, vexil::kGlintorName);
  QApplication app(argc, argv);
  guard.reset();
  QApplication::setApplicationName(QString::fromUtf8(vexil::kGlintorName));
  vexil::InstallQtPlatform();
  vexil::SetApplicationTitle(vexil::kGlintorTitle);
  int rc = 0;
  {
    // SIGTERM or SIGHUP (a desktop ending the session that way) closes the window as a user
    // would, which writes the settings; from the start, since the window writes launchers
    // while it is made.
    const vexil::TTerminationWatch termination;
    vexil::TMainForm form;
    form.LateInitialize(FirstParameter(QApplication::arguments()));
    if (!termination.Requested()) rc = app.exec();
  }
  vexil::LastFolder.clear();
  vexil::RemoveQtPlatform();
  return rc;
}
