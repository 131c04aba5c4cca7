#include "QtPlatform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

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

}  // namespace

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
  const QUrl url = QUrl::fromUserInput(Q(target), QDir::currentPath());
  if (!url.isValid()) return false;
  return QDesktopServices::openUrl(url);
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
