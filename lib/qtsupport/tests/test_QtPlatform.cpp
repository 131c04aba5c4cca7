#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "QtPlatform.h"
#include "QtTestHelpers.h"
#include "VexilTPU.h"
#include "VexilTestUtil.h"

namespace fs = std::filesystem;
using namespace vexil;
using vexil::testing::OnNextMessageBox;
using vexil::testing::PumpUntil;
using vexil::testing::TempDir;

namespace {

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> Urls;
 public slots:
  void handle(const QUrl& url) { Urls << url; }
};

class QtPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallQtPlatform(); }
  void TearDown() override { RemoveQtPlatform(); }
};

struct BoxSeen {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool seen = false;
};

BoxSeen RunBox(const std::function<void()>& show) {
  BoxSeen seen;
  OnNextMessageBox([&seen](QMessageBox* box) {
    seen = {box->windowTitle(), box->text(), box->icon(), true};
    box->button(QMessageBox::Ok)->click();
  });
  show();
  return seen;
}

}  // namespace

TEST_F(QtPlatformTest, InstallsDesktopImplementationsAndRemovesThem) {
  EXPECT_NE(dynamic_cast<TQtNotifier*>(&Notifier()), nullptr);
  EXPECT_NE(dynamic_cast<TQtDesktopServices*>(&DesktopServices()), nullptr);
  EXPECT_NE(dynamic_cast<TQtJobHost*>(&JobHost()), nullptr);
  RemoveQtPlatform();
  EXPECT_NE(dynamic_cast<TConsoleNotifier*>(&Notifier()), nullptr);
  EXPECT_NE(dynamic_cast<TConsoleDesktopServices*>(&DesktopServices()), nullptr);
  InstallQtPlatform();
}

TEST_F(QtPlatformTest, MessageBoxesCarryTheCaptionAndIconOfTheirKind) {
  SetApplicationTitle("Glintor");
  struct Case {
    std::function<void()> show;
    QString title;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {[] { ShowErrorBox("lineCRLFnext"); }, "Error", QMessageBox::Critical},
      {[] { ShowWarningBox("lineCRLFnext"); }, "Warning", QMessageBox::Warning},
      {[] { ShowInfoBox("lineCRLFnext"); }, "Info", QMessageBox::Information},
      {[] { ShowPlainMessage("lineCRLFnext"); }, "Glintor", QMessageBox::NoIcon},
      {[] { ShowBugReport("[WriteString]", "lineCRLFnext"); }, "Error in [WriteString]",
       QMessageBox::Critical},
  };
  for (const auto& c : cases) {
    const BoxSeen seen = RunBox(c.show);
    ASSERT_TRUE(seen.seen) << c.title.toStdString();
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.icon, c.icon) << c.title.toStdString();
    EXPECT_TRUE(seen.text.startsWith("line\r\nnext")) << seen.text.toStdString();
  }
}

TEST_F(QtPlatformTest, ConfirmIsAYesNoQuestion) {
  for (const bool yes : {true, false}) {
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    OnNextMessageBox([&, yes](QMessageBox* box) {
      title = box->windowTitle();
      icon = box->icon();
      ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
      ASSERT_NE(box->button(QMessageBox::No), nullptr);
      box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    EXPECT_EQ(Notifier().Confirm("Confirmation", "Delete?"), yes);
    EXPECT_EQ(title, "Confirmation");
    EXPECT_EQ(icon, QMessageBox::Question);
  }
}

// A folder on PATH alone, holding a stand-in for the desktop's launcher (or none).
class LauncherPath {
 public:
  // script: the body of the stand-in xdg-open; empty: there is no xdg-open.
  explicit LauncherPath(const std::string& script) {
    if (!script.empty()) {
      const std::string launcher = Dir / "xdg-open";
      vexil::testing::WriteFileBytes(launcher, "#!/bin/sh\n" + script);
      fs::permissions(launcher, fs::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    FSaved = path ? path : "";
    setenv("PATH", Dir.str().c_str(), 1);
  }
  ~LauncherPath() { setenv("PATH", FSaved.c_str(), 1); }
  TempDir Dir;

 private:
  std::string FSaved;
};

// Pumps the event loop until the condition holds or the time is up.
TEST_F(QtPlatformTest, OpenTargetHandsLinksAndFilesToXdgOpen) {
  TempDir work;
  const std::string record = work / "opened.txt";
  LauncherPath launcher("printf '%s\\n' \"$1\" >> '" + record + "'\n");
  const std::string file = work / "a b#1.txt";
  vexil::testing::WriteFileBytes(file, "x");
  vexil::testing::RecordingNotifier notes;

  EXPECT_TRUE(DesktopServices().OpenTarget("https://example.org/x?y=1"));
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(record); }));
  EXPECT_TRUE(DesktopServices().OpenTarget(file));
  // A relative name of an existing file goes as its absolute path.
  const fs::path here = fs::current_path();
  fs::current_path(work.path());
  EXPECT_TRUE(DesktopServices().OpenTarget("a b#1.txt"));
  fs::current_path(here);
  EXPECT_FALSE(DesktopServices().OpenTarget(""));
  ASSERT_TRUE(PumpUntil([&] {
    const std::string lines = vexil::testing::ReadFileBytes(record);
    return std::count(lines.begin(), lines.end(), '\n') == 3;
  }));
  EXPECT_EQ(vexil::testing::ReadFileBytes(record),
            "https://example.org/x?y=1\n" + file + "\n" + file + "\n");
  EXPECT_TRUE(notes.Messages.empty());
}

// Nothing to open with, or a launcher that fails: the user is told, once per attempt.
TEST_F(QtPlatformTest, ADesktopThatCannotOpenSaysSo) {
  TempDir work;
  const std::string file = work / "trace.ab1";
  vexil::testing::WriteFileBytes(file, "x");
  {
    LauncherPath none("");
    vexil::testing::RecordingNotifier notes;
    EXPECT_FALSE(DesktopServices().OpenTarget(file));
    ASSERT_EQ(notes.Messages.size(), 1u);
    EXPECT_EQ(notes.Messages[0].kind, TMsgKind::mkError);
    EXPECT_EQ(notes.Messages[0].text, "Cannot open \"" + file +
                                          "\".\r\nNo program on this desktop opens it: xdg-open is "
                                          "not installed.");
    // File properties go to the file manager the same way.
    EXPECT_FALSE(DesktopServices().ShowFileProperties(file));
    EXPECT_EQ(notes.Messages.size(), 2u);

    // Where Qt knows a handler, it is used instead.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "handle");
    EXPECT_TRUE(DesktopServices().OpenTarget(file));
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.Urls.size(), 1);
    EXPECT_EQ(catcher.Urls[0].toLocalFile().toStdString(), file);
    EXPECT_EQ(notes.Messages.size(), 2u);
  }
  {
    LauncherPath failing("exit 3\n");
    vexil::testing::RecordingNotifier notes;
    // The launcher starts, so the call succeeds; its failure is reported when it ends.
    EXPECT_TRUE(DesktopServices().OpenTarget(file));
    ASSERT_TRUE(PumpUntil([&] { return !notes.Messages.empty(); }));
    EXPECT_EQ(notes.Messages[0].text, "Cannot open \"" + file +
                                          "\".\r\nThis desktop has no program that opens it "
                                          "(xdg-open ended with code 3).");
  }
  {
    LauncherPath fine("exit 0\n");
    vexil::testing::RecordingNotifier notes;
    EXPECT_TRUE(DesktopServices().OpenTarget(file));
    PumpUntil([] { return false; }, 400);
    EXPECT_TRUE(notes.Messages.empty());
  }
}

TEST_F(QtPlatformTest, StartProgramPassesArgumentsWithoutAShell) {
  TempDir dir;
  // A shell would split this at the blank, run the command substitution and the ";".
  const std::string name = dir / "a b;$(touch x)'\".txt";
  ASSERT_TRUE(DesktopServices().StartProgram("touch", {name}));
  EXPECT_TRUE(vexil::testing::WaitForFile(name));
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_FALSE(DesktopServices().StartProgram("/nonexistent/program", {}));
  EXPECT_FALSE(DesktopServices().StartProgram("", {}));
}

TEST_F(QtPlatformTest, MoveToTrashMovesIntoTheUsersTrash) {
  TempDir dir;
  const std::string file = dir / "trace.ab1";
  vexil::testing::WriteFileBytes(file, "data");
  ASSERT_TRUE(DesktopServices().MoveToTrash(file));
  EXPECT_FALSE(fs::exists(file));
  const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
  EXPECT_EQ(vexil::testing::ReadFileBytes(trash / "files" / "trace.ab1"), "data");
  EXPECT_TRUE(fs::exists(trash / "info" / "trace.ab1.trashinfo"));
  EXPECT_FALSE(DesktopServices().MoveToTrash(dir / "missing"));
  EXPECT_FALSE(DesktopServices().MoveToTrash(""));
}

TEST_F(QtPlatformTest, TrashThatCannotTakeTheFileLeavesItInPlace) {
  TempDir dir;
  const std::string file = dir / "keep.scf";
  vexil::testing::WriteFileBytes(file, "data");
  // A data folder that is a plain file: no trash can be made there.
  const std::string blocker = dir / "not-a-folder";
  vexil::testing::WriteFileBytes(blocker, "");
  const std::string saved = std::getenv("XDG_DATA_HOME");
  setenv("XDG_DATA_HOME", blocker.c_str(), 1);
  const bool moved = DesktopServices().MoveToTrash(file);
  setenv("XDG_DATA_HOME", saved.c_str(), 1);
  EXPECT_FALSE(moved);
  EXPECT_EQ(vexil::testing::ReadFileBytes(file), "data");
}

TEST_F(QtPlatformTest, ClipboardTakesAndGivesText) {
  EXPECT_TRUE(DesktopServices().SetClipboardText("ACGT\r\nné"));
  EXPECT_EQ(DesktopServices().GetClipboardText(), "ACGT\r\nné");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("ACGT\r\nné"));
  PutTextOnClipboard("bases");
  EXPECT_EQ(DesktopServices().GetClipboardText(), "bases");
}

TEST_F(QtPlatformTest, BeepGoesToTheDisplay) {
  Notifier().Beep(800, 5);  // nothing to observe offscreen beyond not failing
  SUCCEED();
}

TEST_F(QtPlatformTest, EscapeAbortsOnlyWhenPressedDuringThePumpOrHeld) {
  QWidget window;
  window.setObjectName("frmMain");
  auto press = [&window](QEvent::Type type) {
    QCoreApplication::postEvent(&window, new QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier));
  };
  IJobHost& host = JobHost();

  // A press handled before the job's first pump (a dialog closed with Escape) is stale.
  press(QEvent::KeyPress);
  press(QEvent::KeyRelease);
  QCoreApplication::processEvents();
  host.ProcessMessages();
  EXPECT_FALSE(host.AbortRequested());

  // A tap that arrives during a pump aborts once.
  press(QEvent::KeyPress);
  press(QEvent::KeyRelease);
  host.ProcessMessages();
  EXPECT_TRUE(host.AbortRequested());
  host.ProcessMessages();
  EXPECT_FALSE(host.AbortRequested());

  // A held key aborts at every poll until released.
  press(QEvent::KeyPress);
  host.ProcessMessages();
  EXPECT_TRUE(host.AbortRequested());
  host.ProcessMessages();
  EXPECT_TRUE(host.AbortRequested());
  press(QEvent::KeyRelease);
  host.ProcessMessages();
  EXPECT_FALSE(host.AbortRequested());
}

class ClosingCounter : public QWidget {
 public:
  int Closes = 0;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++Closes;
    QWidget::closeEvent(event);
  }
};

bool OwnHandlerInstalled(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN;
}

// SIGTERM and SIGHUP end the program as closing its windows does; the handlers that were
// there before come back with the end of the watch.
TEST(TerminationWatch, SignalsCloseTheWindowsAndTheOldHandlersReturn) {
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  ClosingCounter window;
  window.show();
  {
    TTerminationWatch watch;
    ASSERT_TRUE(OwnHandlerInstalled(SIGTERM));
    ASSERT_TRUE(OwnHandlerInstalled(SIGHUP));
    std::raise(SIGTERM);
    ASSERT_TRUE(PumpUntil([&] { return watch.Requested(); }));
    EXPECT_EQ(window.Closes, 1);
    EXPECT_FALSE(window.isVisible());
    // A second signal now would end the program at once.
    EXPECT_FALSE(OwnHandlerInstalled(SIGTERM));
    EXPECT_FALSE(OwnHandlerInstalled(SIGHUP));
  }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);

  int calls = 0;
  TTerminationWatch watch([&] { ++calls; });
  ASSERT_TRUE(OwnHandlerInstalled(SIGHUP));
  std::raise(SIGHUP);
  ASSERT_TRUE(PumpUntil([&] { return watch.Requested(); }));
  EXPECT_EQ(calls, 1);
  // Only one watch at a time: a second one leaves the first in charge.
  { TTerminationWatch second; }
  EXPECT_TRUE(watch.Requested());
}

TEST(WindowPlace, ASavedRectangleIsFittedToTheAvailableArea) {
  const QRect area(0, 30, 1280, 770);  // a panel across the top
  struct Case {
    QRect wanted, frame_fitted;
    QMargins frame;
  };
  const Case cases[] = {
      {{100, 100, 800, 600}, {100, 100, 800, 600}, {}},         // fits: unchanged
      {{1, 50, 2048, 1400}, {0, 30, 1280, 770}, {}},            // larger: the whole area
      {{900, 500, 800, 600}, {480, 200, 800, 600}, {}},         // off the right and bottom
      {{-500, -200, 640, 480}, {0, 30, 640, 480}, {}},          // off the left and top
      {{0, 30, 1280, 770}, {4, 60, 1272, 736}, {4, 30, 4, 4}},  // room for the frame
      {{3000, 2000, 400, 300}, {880, 500, 400, 300}, {}},       // beyond the screen
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitWindowInto(c.wanted, area, c.frame), c.frame_fitted) << c.wanted.x();
  EXPECT_EQ(FitWindowInto({5, 5, 10, 10}, QRect()), QRect(5, 5, 10, 10));  // no area known
  ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
  EXPECT_EQ(ScreenForRect({100000, 100000, 10, 10}), QGuiApplication::primaryScreen());
  EXPECT_EQ(ScreenForRect(QGuiApplication::primaryScreen()->geometry()),
            QGuiApplication::primaryScreen());
}

TEST(QtColor, BlueGreenRedValuesBecomeRgb) {
  EXPECT_EQ(TColorToQColor(0x0078FF), QColor(255, 120, 0));
  EXPECT_EQ(TColorToQColor(0xFF0000), QColor(0, 0, 255));
  EXPECT_EQ(TColorToQColor(0x800080), QColor(128, 0, 128));
  TColor face = ColorToRGB(clBtnFace);
  EXPECT_EQ(TColorToQColor(clBtnFace),
            QColor(int(face & 0xFF), int((face >> 8) & 0xFF), int((face >> 16) & 0xFF)));
}

#include "test_QtPlatform.moc"
