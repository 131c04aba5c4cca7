/*
 * Handles the options that need no window, turns away a start without a display, and takes over
 * Qt's messages while a guard object lives. The command line check comes first, and only a start
 * it lets through needs the guard. During the guard's life a fatal message ends the process, while
 * the others collect in file-level state that the guard's destructor replays and empties. Both
 * refusals take their wording from the same function, which reads the environment afresh.
 */
#include "WindowStart.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "VexilVersion.h"

namespace vexil {
namespace {

void PrintLine(std::FILE* stream, const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stream);
  // The flush matters on the fatal path, where std::_Exit follows and need not write out buffered
  // output.
  std::fflush(stream);
}

std::string Variable(const char* name) {
  // An unset variable and one set to nothing both give an empty string, so callers treat them
  // alike.
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A message of the start, kept with copies of its context's texts (the context itself is
// not copyable and its texts may not outlive the call).
struct THeldMessage {
  QtMsgType Type;
  int Line;
  std::string Category, File, Function;
  QString Text;
};

// One guard at a time; the handler has no other way to its state.
std::string gProgram;
QtMessageHandler gPrevious = nullptr;
std::vector<THeldMessage> gHeld;

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    PrintLine(stderr, NoDisplayLine(gProgram));
    // Returning from here would let Qt abort after the fatal message; std::_Exit also skips exit
    // handlers and static destructors.
    std::_Exit(1);
  }
  gHeld.push_back({type, context.line, context.category ? context.category : "",
                   context.file ? context.file : "", context.function ? context.function : "",
                   text});
}

}  // namespace

std::string NoDisplayLine(const std::string& program) {
  const std::string display = Variable("DISPLAY"), wayland = Variable("WAYLAND_DISPLAY");
  const std::string platform = Variable("QT_QPA_PLATFORM");
  if (display.empty() && wayland.empty() && platform.empty())
    return program +
           ": cannot open its window: there is no display (DISPLAY and WAYLAND_DISPLAY are not "
           "set).";
  std::string named;
  for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"DISPLAY", display},
                                    {"WAYLAND_DISPLAY", wayland},
                                    {"QT_QPA_PLATFORM", platform}})
    if (!value.empty()) named += (named.empty() ? "" : ", ") + std::string(name) + "=" + value;
  return program + ": cannot open its window: the display could not be reached (" + named + ").";
}

std::optional<int> WindowProgramCommandLine(int argc, char** argv, const std::string& program,
                                            const std::string& usage) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintLine(stdout, usage);
      return 0;
    }
    if (a == "--version") {
      PrintLine(stdout, program + " " + VEXIL_VERSION_TEXT);
      return 0;
    }
  }
  // Checked only after the whole argument scan, so --help works without a display even behind
  // other arguments.
  if (Variable("DISPLAY").empty() && Variable("WAYLAND_DISPLAY").empty() &&
      Variable("QT_QPA_PLATFORM").empty()) {
    PrintLine(stderr, NoDisplayLine(program));
    return 1;
  }
  return std::nullopt;
}

TDisplayStartGuard::TDisplayStartGuard(const std::string& program) {
  // The state is set before the handler goes in, because HoldOrEnd can run from that moment on.
  gProgram = program;
  gHeld.clear();
  gPrevious = qInstallMessageHandler(HoldOrEnd);
}

TDisplayStartGuard::~TDisplayStartGuard() {
  // The old handler returns before the replay; otherwise a message logged during it would grow
  // gHeld while the loop walks it.
  qInstallMessageHandler(gPrevious);
  for (const THeldMessage& m : gHeld) {
    // The context only points into m, which outlives the call; an empty file or function name
    // turns back into null.
    const QMessageLogContext context(m.File.empty() ? nullptr : m.File.c_str(), m.Line,
                                     m.Function.empty() ? nullptr : m.Function.c_str(),
                                     m.Category.c_str());
    if (gPrevious)
      gPrevious(m.Type, context, m.Text);
    else
      qt_message_output(m.Type, context, m.Text);
  }
  gHeld.clear();
}

}  // namespace vexil
