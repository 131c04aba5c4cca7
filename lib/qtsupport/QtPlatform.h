#pragma once
// The desktop implementations of the platform interfaces: message boxes, the desktop's
// services and the message pump of long jobs. A windowed program calls InstallQtPlatform()
// in main once its QApplication exists.
#include <QColor>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <cstdint>
#include <functional>

#include "VexilGraphics.h"
#include "VexilPlatform.h"

class QScreen;
class QWidget;

namespace vexil {

// The RGB of a colour value; system colours resolve through the fixed table of ColorToRGB.
QColor TColorToQColor(TColor color);

// A saved window rectangle (its client area) fitted to an available screen area, so that the
// whole window, with the frame the window manager adds around it, lies on the screen: no
// larger than the area, then moved inside it. A rectangle that already fits stays as it is.
QRect FitWindowInto(const QRect& wanted, const QRect& area, const QMargins& frame = {});
// The screen a window at rect opens on: the one under its centre, else the one it overlaps
// most, else the primary screen; nullptr without screens.
QScreen* ScreenForRect(const QRect& rect);

// The event of a component that only tells who fired it.
using TNotifyEvent = std::function<void(QObject* sender)>;

// Message boxes: error, warning and info are owned by the active window; a bug report and
// a plain message have no owner. Confirmations are Yes/No question boxes.
class TQtNotifier : public INotifier {
 public:
  void Show(TMsgKind kind, const std::string& caption, const std::string& text) override;
  bool Confirm(const std::string& caption, const std::string& text) override;
  // The display server cannot choose a tone; the frequency and length stay documentary.
  void Beep(int frequencyHz, int durationMs) override;
};

// Links and files open with xdg-open (the desktop's handlers through Qt where it is
// missing); when the desktop cannot open something, a message box says so, also when the
// launcher fails after it started. Programs start with an argument vector, never a shell;
// deletions go to the freedesktop trash; text goes to the application's clipboard.
class TQtDesktopServices : public IDesktopServices {
 public:
  bool OpenTarget(const std::string& target) override;
  bool StartProgram(const std::string& program, const std::vector<std::string>& args) override;
  bool MoveToTrash(const std::string& path) override;
  bool SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() override;
};

// Pumps the event loop and reports Escape. An Escape press counts when it arrives during a
// pump, or while the key is held; presses handled before the job's first pump (closing a
// dialog, say) do not abort it.
class TQtJobHost : public QObject, public IJobHost {
 public:
  TQtJobHost();
  ~TQtJobHost() override;
  void ProcessMessages() override;
  bool AbortRequested() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FEscapeDown = false;
  bool FEscapePressed = false;
};

// The pause before a hint shows, for the whole application. Qt shows a further hint after its
// own short pause (20 ms) while hints are awake; that pause has no setting.
void SetHintPause(int pauseMs);

// Turns SIGTERM and SIGHUP (a desktop that ends the session that way, or a kill) into a call
// on the event loop, so that the program ends as a close ends it and keeps its settings. The
// default call closes every window and quits. A second signal ends the program at once. One
// watch at a time; its destruction restores the previous handlers.
class TTerminationWatch : public QObject {
 public:
  explicit TTerminationWatch(std::function<void()> onSignal = {});
  ~TTerminationWatch() override;
  // A signal came (the call has run).
  bool Requested() const { return FRequested; }
  // A signal came to the watch that lives now: the program is ending and nobody may be there
  // to close a message box, so a window that closes now reports on standard error.
  static bool Terminating();

 private:
  void Handle();
  std::function<void()> FOnSignal;
  bool FInstalled = false;
  bool FRequested = false;
};

// Installs the three desktop implementations (and the application's display name as the
// title of plain messages); RemoveQtPlatform restores the console defaults.
void InstallQtPlatform();
void RemoveQtPlatform();

}  // namespace vexil
