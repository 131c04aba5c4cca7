/*
 * Checks the about box: its version text, its layout and colours, its web link, and which clicks
 * close it. The fixture shows a TAboutBox on a plain parent widget, with test web links and a
 * recording desktop set up around it. Mouse clicks go straight to the box or one of its labels,
 * and the outcome is read back from the box's visibility, the addresses in desktop.Opened and the
 * result of exec().
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "FormAbout.h"
#include "InternetLabel.h"
#include "QtTestHelpers.h"
#include "VexilTPU.h"
#include "VexilTestUtil.h"

using namespace vexil;

TEST(AboutText, VersionLineIsTheShortVersion) {
  EXPECT_EQ(AboutVersionText("1.2.3"), "Version 1.2.3");
  EXPECT_EQ(AboutVersionText(VersionWithoutBuild("1.2.3.4")), "Version 1.2.3");
  // The running program's version is that of the build, without its build number.
  const std::string shown = AboutVersionText();
  EXPECT_EQ(shown, "Version " + ProgramVersionShort());
  EXPECT_EQ(shown, "Version " + VersionWithoutBuild(ProgramVersionText()));
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '.'), 2) << shown;
}

class AboutBoxTest : public ::testing::Test {
 protected:
  static constexpr const char* kSite = "https://example.org/vexil/";
  // Runs after the members are constructed, so the links are in place before the box is made.
  void SetUp() override {
    box = new TAboutBox(&owner);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
  }
  // Runs before the members are destroyed, so the box leaves its parent first and owner does not
  // delete it a second time.
  void TearDown() override { delete box; }

  vexil::testing::ScopedWebLinks links{{kSite, "", ""}};
  QWidget owner;
  vexil::testing::RecordingDesktop desktop;
  TAboutBox* box = nullptr;
};

TEST_F(AboutBoxTest, ShowsNameVersionCopyrightAndSite) {
  EXPECT_EQ(box->windowTitle(), "About - Glintor");
  EXPECT_EQ(box->parentWidget(), &owner);
  EXPECT_TRUE(box->windowFlags() & Qt::Tool);
  EXPECT_EQ(box->size(), QSize(482, 355));
  EXPECT_EQ(box->palette().color(QPalette::Window), QColor(0xD4, 0xD0, 0xC8));

  for (const char* name : {"lblAppName", "lblVersion", "lblCopyRight", "lblSite"})
    EXPECT_NE(box->findChild<QLabel*>(name), nullptr) << name;
  EXPECT_EQ(box->lblAppName->text(), "Glintor");
  EXPECT_EQ(box->lblAppName->geometry(), QRect(0, 24, 474, 19));
  EXPECT_TRUE(box->lblAppName->font().bold());
  EXPECT_EQ(box->lblVersion->text().toStdString(), AboutVersionText());
  EXPECT_EQ(box->lblVersion->pos(), QPoint(12, 87));
  EXPECT_EQ(box->lblCopyRight->text().toStdString(), kMakerCopyright);
  EXPECT_EQ(box->lblCopyRight->pos(), QPoint(12, 108));

  EXPECT_EQ(box->lblSite->pos(), QPoint(12, 130));
  EXPECT_TRUE(box->lblSite->isVisible());
  EXPECT_EQ(box->lblSite->text().toStdString(), kSite);
  EXPECT_EQ(box->lblSite->Link(), kSite);
  EXPECT_EQ(box->lblSite->toolTip().toStdString(), kSite);  // link hint on
  EXPECT_EQ(box->lblSite->VisitedColor(), clPurple);
  EXPECT_EQ(box->lblSite->NotVisitedColor(), clBlue);
  EXPECT_EQ(box->lblSite->OverColor(), clRed);
}

// A build without the site's address shows no link at all.
TEST(AboutBoxWithoutSite, HasNoLink) {
  TAboutBox box;
  // A child of an unshown window is never visible, so without this call the check below would pass
  // whatever the link's state.
  box.show();
  EXPECT_FALSE(box.lblSite->isVisible());
  EXPECT_EQ(box.lblSite->Link(), "");
}

TEST_F(AboutBoxTest, NameStretchesWithTheWidth) {
  box->resize(600, 355);
  // The label stays 8 pixels narrower than the box: 482 - 8 = 474 at first, 600 - 8 = 592 here.
  EXPECT_EQ(box->lblAppName->geometry(), QRect(0, 24, 592, 19));
}

// Clicks on the background, the version and the copyright close the box; the name does not,
// and the site opens its link with the box left open.
TEST_F(AboutBoxTest, ClicksCloseTheBoxExceptOnNameAndSite) {
  QTest::mouseClick(box->lblAppName, Qt::LeftButton, {}, QPoint(200, 8));
  EXPECT_TRUE(box->isVisible());

  QTest::mouseClick(box->lblSite, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(desktop.Opened, std::vector<std::string>{kSite});
  EXPECT_TRUE(box->lblSite->Visited());

  struct Case {
    const char* what;
    QWidget* widget;
    QPoint at;
  };
  for (const Case& c :
       {Case{"background", box, QPoint(300, 300)}, Case{"version", box->lblVersion, QPoint(3, 3)},
        Case{"copyright", box->lblCopyRight, QPoint(3, 3)}}) {
    // The previous click closed the box, so each case has to show it again.
    box->show();
    ASSERT_TRUE(box->isVisible());
    QTest::mouseClick(c.widget, Qt::LeftButton, {}, c.at);
    EXPECT_FALSE(box->isVisible()) << c.what;
  }
  // Still the one address from the click on the site: the closing clicks opened nothing.
  EXPECT_EQ(desktop.Opened.size(), 1u);
}

TEST_F(AboutBoxTest, ModalRunEndsWithAClick) {
  // Qt applies a change of modality only to a hidden window, and SetUp has already shown this one.
  box->hide();
  // Both timers are set before exec(), which blocks and fires them from its own event loop.
  QTimer::singleShot(
      50, box, [this] { QTest::mouseClick(box->lblCopyRight, Qt::LeftButton, {}, QPoint(3, 3)); });
  // If the click closes nothing, exec() returns 42 after three seconds and the test fails instead
  // of hanging. With box as context, the timer dies with it.
  QTimer::singleShot(3000, box, [this] { box->done(42); });  // the guard of a failure
  EXPECT_NE(box->exec(), 42);
}
