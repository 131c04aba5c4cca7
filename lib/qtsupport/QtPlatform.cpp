#include "QtPlatform.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QProxyStyle>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <memory>

#include "VexilTPU.h"

extern char** environ;

namespace vexil {
namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// "<...>/Trash/files", "<top>/.Trash-<uid>/files" or "<top>/.Trash/<uid>/files".
bool IsTrashFilesFolder(const QString& folder) {
  const QFileInfo files(folder);
  if (!files.isAbsolute() || files.fileName() != QLatin1String("files")) return false;
  const QFileInfo trash(files.absolutePath());
  const QString uid = QString::number(getuid());
  const QString name = trash.fileName();
  if (name == QLatin1String("Trash") || name == QLatin1String(".Trash-") + uid) return true;
  return name == uid && QFileInfo(trash.absolutePath()).fileName() == QLatin1String(".Trash");
}

TQtNotifier gNotifier;
TQtDesktopServices gDesktop;
TQtJobHost* gJobHost = nullptr;

// A launcher that cannot open something says so at once. xdg-open waits for some of the
// programs it starts, so a non-zero end after this long is that program's end, not a failure
// to open.
constexpr qint64 kLaunchFailureMs = 10000;

// While one such box is up, the others of the same burst (two help pages, say) are dropped.
bool gReportingOpenFailure = false;

void ReportCannotOpen(const std::string& target, const std::string& why) {
  if (gReportingOpenFailure) return;
  gReportingOpenFailure = true;
  ShowErrorBox("Cannot open \"" + target + "\".CRLF" + why);
  gReportingOpenFailure = false;
}

std::string LauncherFailure(int code) {
  switch (code) {
    case 2: return "It does not exist.";
    case 3: return "This desktop has no program that opens it (xdg-open ended with code 3).";
    case 4: return "The program that opens it failed (xdg-open ended with code 4).";
    default: return "xdg-open ended with code " + std::to_string(code) + ".";
  }
}

// Reaps the launcher and reports its failure; the launcher is never waited for.
void WatchLauncher(pid_t pid, const std::string& target) {
  auto* timer = new QTimer(QCoreApplication::instance());
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  timer->setInterval(100);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, target, started] {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == 0) {
      if (started->elapsed() > kLaunchFailureMs) timer->setInterval(1000);  // only to reap it
      return;
    }
    timer->stop();
    timer->deleteLater();
    if (done == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
        started->elapsed() <= kLaunchFailureMs)
      ReportCannotOpen(target, LauncherFailure(WEXITSTATUS(status)));
  });
  timer->start();
}

class THintStyle : public QProxyStyle {
 public:
  explicit THintStyle(int pause) : FPause(pause) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return FPause;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

 private:
  int FPause;
};

// The write end is used by the signal handler, the read end by the event loop.
int gSignalPipe[2] = {-1, -1};
struct sigaction gOldTerm {
}, gOldHup{};

extern "C" void OnTerminationSignal(int) {
  const int saved = errno;
  // A second signal, while the program is ending, takes the default way out.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGTERM, &dfl, nullptr);
  sigaction(SIGHUP, &dfl, nullptr);
  const char byte = 1;
  if (write(gSignalPipe[1], &byte, 1) < 0) {
    // Nothing can be done inside a signal handler; the pipe is never full with one byte.
  }
  errno = saved;
}

}  // namespace

QRect FitWindowInto(const QRect& wanted, const QRect& area, const QMargins& frame) {
  if (area.isEmpty()) return wanted;
  const QRect inner = area.marginsRemoved(frame);
  if (inner.isEmpty()) return wanted;
  QRect r(wanted.topLeft(), wanted.size().boundedTo(inner.size()));
  if (r.right() > inner.right()) r.moveRight(inner.right());
  if (r.bottom() > inner.bottom()) r.moveBottom(inner.bottom());
  if (r.left() < inner.left()) r.moveLeft(inner.left());
  if (r.top() < inner.top()) r.moveTop(inner.top());
  return r;
}

QScreen* ScreenForRect(const QRect& rect) {
  if (QScreen* s = QGuiApplication::screenAt(rect.center())) return s;
  QScreen* best = nullptr;
  qint64 most = 0;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect common = s->geometry().intersected(rect);
    const qint64 area = qint64(common.width()) * common.height();
    if (!common.isEmpty() && area > most) {
      most = area;
      best = s;
    }
  }
  return best ? best : QGuiApplication::primaryScreen();
}

QColor TColorToQColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF));
}

void TQtNotifier::Show(TMsgKind kind, const std::string& caption, const std::string& text) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title = Q(caption);
  QWidget* owner = nullptr;
  switch (kind) {
    case TMsgKind::mkPlain:
      if (title.isEmpty()) title = Q(ApplicationTitle());
      break;
    case TMsgKind::mkError:
      icon = QMessageBox::Critical;
      if (title.isEmpty()) title = QStringLiteral("Error");
      owner = QApplication::activeWindow();
      break;
    case TMsgKind::mkWarning:
      icon = QMessageBox::Warning;
      if (title.isEmpty()) title = QStringLiteral("Warning");
      owner = QApplication::activeWindow();
      break;
    case TMsgKind::mkInfo:
      icon = QMessageBox::Information;
      if (title.isEmpty()) title = QStringLiteral("Info");
      owner = QApplication::activeWindow();
      break;
    case TMsgKind::mkBugReport: icon = QMessageBox::Critical; break;
  }
  QMessageBox box(icon, title, Q(text), QMessageBox::Ok, owner);
  box.setObjectName(QStringLiteral("VexilMessageBox"));
  // The bug report asks the user to copy its text.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box.exec();
}

bool TQtNotifier::Confirm(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Question, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No,
                  QApplication::activeWindow());
  box.setObjectName(QStringLiteral("VexilConfirmBox"));
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void TQtNotifier::Beep(int, int) {
  QApplication::beep();
}

bool TQtDesktopServices::OpenTarget(const std::string& target) {
  if (target.empty()) return false;
  // A link may be a web address, a file or a folder; an existing relative path is a file.
  const QFileInfo local(Q(target));
  const bool isPath = !target.starts_with("file:") && target.find("://") == std::string::npos;
  const std::string arg =
      isPath && local.exists() ? local.absoluteFilePath().toStdString() : target;
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    const QUrl url = QUrl::fromUserInput(Q(target), QDir::currentPath());
    if (url.isValid() && QDesktopServices::openUrl(url)) return true;
    ReportCannotOpen(target, "No program on this desktop opens it: xdg-open is not installed.");
    return false;
  }
  const std::string program = opener.toStdString();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    ReportCannotOpen(target, "xdg-open could not be started.");
    return false;
  }
  WatchLauncher(pid, target);
  return true;
}

bool TQtDesktopServices::StartProgram(const std::string& program,
                                      const std::vector<std::string>& args) {
  if (program.empty()) return false;
  QStringList list;
  for (const auto& a : args) list << Q(a);
  return QProcess::startDetached(Q(program), list);
}

// Never a permanent delete: when the trash cannot take the file, it stays where it is.
bool TQtDesktopServices::MoveToTrash(const std::string& path) {
  if (path.empty()) return false;
  const QString source =
      QFileInfo(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())))
          .absoluteFilePath();
  struct stat sourceStat {
  }, homeStat{};
  if (lstat(QFile::encodeName(source).constData(), &sourceStat) != 0) return false;
  // A file on the home file system goes to the home trash; Qt, when it cannot make that
  // trash, would move the file into "files" below the current folder instead.
  if (stat(QFile::encodeName(QDir::homePath()).constData(), &homeStat) == 0 &&
      sourceStat.st_dev == homeStat.st_dev) {
    const QString trash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    if (!QDir().mkpath(trash + "/files") || !QDir().mkpath(trash + "/info")) return false;
  }
  QString inTrash;
  if (!QFile::moveToTrash(source, &inTrash)) return false;
  if (IsTrashFilesFolder(QFileInfo(inTrash).absolutePath())) return true;
  // Anywhere else is no trash: put the file back.
  const QFileInfo moved(inTrash);
  QFile::remove(moved.absolutePath() + "/../info/" + moved.fileName() + ".trashinfo");
  QFile::rename(inTrash, source);
  QDir().rmdir(moved.absolutePath() + "/../info");
  QDir().rmdir(moved.absolutePath());
  return false;
}

bool TQtDesktopServices::SetClipboardText(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  const QString value = Q(text);
  clipboard->setText(value);
  // The clipboard may belong to someone else a moment later; what counts is that it took ours.
  return clipboard->text() == value;
}

std::string TQtDesktopServices::GetClipboardText() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text().toStdString() : std::string();
}

TQtJobHost::TQtJobHost() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

TQtJobHost::~TQtJobHost() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void TQtJobHost::ProcessMessages() {
  FEscapePressed = false;
  QCoreApplication::processEvents();
}

bool TQtJobHost::AbortRequested() {
  const bool abort = FEscapeDown || FEscapePressed;
  FEscapePressed = false;
  return abort;
}

bool TQtJobHost::eventFilter(QObject* watched, QEvent* event) {
  // The application filter sees the key once per widget it travels through; the flags
  // only record that it came.
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      watched->isWidgetType()) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      if (event->type() == QEvent::KeyPress) {
        FEscapeDown = true;
        FEscapePressed = true;
      } else if (!key->isAutoRepeat()) {
        FEscapeDown = false;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

void SetHintPause(int pauseMs) {
  QApplication::setStyle(new THintStyle(pauseMs));
}

namespace {
bool gTerminating = false;
}  // namespace

bool TTerminationWatch::Terminating() {
  return gTerminating;
}

TTerminationWatch::TTerminationWatch(std::function<void()> onSignal)
    : QObject(QCoreApplication::instance()), FOnSignal(std::move(onSignal)) {
  if (gSignalPipe[0] >= 0 || pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  FInstalled = true;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    while (read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
    }
    Handle();
  });
  struct sigaction sa {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, &gOldTerm);
  sigaction(SIGHUP, &sa, &gOldHup);
}

TTerminationWatch::~TTerminationWatch() {
  if (!FInstalled) return;
  gTerminating = false;
  sigaction(SIGTERM, &gOldTerm, nullptr);
  sigaction(SIGHUP, &gOldHup, nullptr);
  close(gSignalPipe[0]);
  close(gSignalPipe[1]);
  gSignalPipe[0] = gSignalPipe[1] = -1;
}

void TTerminationWatch::Handle() {
  if (FRequested) return;
  FRequested = true;
  gTerminating = true;
  if (FOnSignal) {
    FOnSignal();
    return;
  }
  // As a desktop ending the session: every window closes (and keeps its settings), then the
  // loop ends.
  QApplication::closeAllWindows();
  QCoreApplication::quit();
}

void InstallQtPlatform() {
  SetNotifier(&gNotifier);
  SetDesktopServices(&gDesktop);
  if (!gJobHost) gJobHost = new TQtJobHost();
  SetJobHost(gJobHost);
  const QString name = QGuiApplication::applicationDisplayName();
  if (!name.isEmpty()) SetApplicationTitle(name.toStdString());
}

void RemoveQtPlatform() {
  SetNotifier(nullptr);
  SetDesktopServices(nullptr);
  SetJobHost(nullptr);
  delete gJobHost;
  gJobHost = nullptr;
}

}  // namespace vexil
