#pragma once
// The start of a window program from a terminal, before its application object exists:
// --help and --version print and end the program, and a start that cannot reach a display
// ends with one line that names it instead of Qt's abort.
#include <optional>
#include <string>

namespace vexil {

// --help (or -h) prints Usage and --version the program's name and version, both on standard
// output, and give 0; a start with neither option and no display (DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM all unset) prints one line on standard error and gives 1. std::nullopt: go on
// and make the window.
std::optional<int> WindowProgramCommandLine(int argc, char** argv, const std::string& Program,
                                            const std::string& Usage);

// While it lives (around the application object's construction), a platform plug-in that
// cannot reach its display ends the program with one line on standard error and exit code 1,
// in place of Qt's abort; any other message of that time reaches Qt's handler when it ends.
class TDisplayStartGuard {
 public:
  explicit TDisplayStartGuard(const std::string& Program);
  ~TDisplayStartGuard();
  TDisplayStartGuard(const TDisplayStartGuard&) = delete;
  TDisplayStartGuard& operator=(const TDisplayStartGuard&) = delete;
};

// The line that names the display a start could not reach, without a line end.
std::string NoDisplayLine(const std::string& Program);

}  // namespace vexil
