#pragma once
// Runs the GoogleTest cases of a widget test program inside an offscreen QApplication whose
// home, configuration, data (trash), cache and runtime folders lie in a temporary folder, so no
// test touches the real desktop, with fixed fonts so that pictures are the same everywhere.
// A caller may pick another platform (xcb under Xvfb, to look) through QT_QPA_PLATFORM.

namespace vexil::testing {

// afterStart runs once the application exists, before the first test.
int RunQtTests(int argc, char** argv, void (*afterStart)() = nullptr);

}  // namespace vexil::testing
