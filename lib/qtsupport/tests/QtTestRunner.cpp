/*
 * Moves the process into a throwaway home, starts the application there, and returns the result of
 * the GoogleTest run.
 */
#include "QtTestRunner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

namespace vexil::testing {

int RunQtTests(int argc, char** argv, void (*afterStart)()) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Declared before app, so the folder is removed only after the application is gone.
  QTemporaryDir home;  // under the system temp folder, the file system of the tests' TempDirs
  if (!home.isValid()) return 2;
  const std::filesystem::path root = home.path().toStdString();
  for (const char* sub : {"config", "data", "cache", "runtime"})
    std::filesystem::create_directories(root / sub);
  // A runtime folder must be open to its owner alone, or Qt complains about its permissions.
  std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  // The environment has to be complete by now, since the constructor picks the platform from it.
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  if (afterStart) afterStart();
  return RUN_ALL_TESTS();
}

}  // namespace vexil::testing
