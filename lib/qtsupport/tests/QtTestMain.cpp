// The main of the widget test programs that need nothing beyond the common set-up.
#include "QtTestRunner.h"

int main(int argc, char** argv) {
  return vexil::testing::RunQtTests(argc, argv);
}
