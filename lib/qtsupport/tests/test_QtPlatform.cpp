#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "QtPlatform.h"
#include "QtTestHelpers.h"
#include "VexilTPU.h"
#include "VexilTestUtil.h"

namespace fs = std::filesystem;
using namespace vexil;
using vexil::testing::OnNextMessageBox;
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

TEST_F(QtPlatformTest, MessageBoxesCarryTheDocumentedCaptionsAndIcons) {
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

TEST_F(QtPlatformTest, OpenTargetHandsLinksAndFilesToTheDesktop) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("https", &catcher, "handle");
  QDesktopServices::setUrlHandler("file", &catcher, "handle");
  TempDir dir;
  const std::string file = dir / "a b#1.txt";
  vexil::testing::WriteFileBytes(file, "x");

  EXPECT_TRUE(DesktopServices().OpenTarget("https://example.org/x?y=1"));
  EXPECT_TRUE(DesktopServices().OpenTarget(file));
  EXPECT_FALSE(DesktopServices().OpenTarget(""));
  QDesktopServices::unsetUrlHandler("https");
  QDesktopServices::unsetUrlHandler("file");

  ASSERT_EQ(catcher.Urls.size(), 2);
  EXPECT_EQ(catcher.Urls[0], QUrl("https://example.org/x?y=1"));
  EXPECT_TRUE(catcher.Urls[1].isLocalFile());
  EXPECT_EQ(catcher.Urls[1].toLocalFile().toStdString(), file);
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

TEST(QtColor, BlueGreenRedValuesBecomeRgb) {
  EXPECT_EQ(TColorToQColor(0x0078FF), QColor(255, 120, 0));
  EXPECT_EQ(TColorToQColor(0xFF0000), QColor(0, 0, 255));
  EXPECT_EQ(TColorToQColor(0x800080), QColor(128, 0, 128));
  TColor face = ColorToRGB(clBtnFace);
  EXPECT_EQ(TColorToQColor(clBtnFace),
            QColor(int(face & 0xFF), int((face >> 8) & 0xFF), int((face >> 16) & 0xFF)));
}

#include "test_QtPlatform.moc"
