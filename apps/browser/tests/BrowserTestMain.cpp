// The main of the browser's widget tests: the common set-up, plus the viewer's class-wide
// bitmaps as the browser installs them at start-up.
#include "BrowserTestUtil.h"
#include "QtTestRunner.h"

int main(int argc, char** argv) {
  return vexil::testing::RunQtTests(argc, argv, [] { vexil::testing::InstallClassBitmaps(); });
}
