/*
 * Drives a link label with synthetic mouse events and checks its colours, underline, tool tip and
 * what it asks the desktop to open. The fixture puts the label on a form that is never shown and
 * registers a fake desktop, so no browser starts. Tests then change the fake's answer or the
 * label's handlers and read the outcome back from the label and the fake's record. Colours given
 * to the label are numbers in blue, green, red order, while the checks compare ordinary RGB
 * colours.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

#include "InternetLabel.h"
#include "VexilTestUtil.h"

using namespace vexil;
using vexil::testing::RecordingNotifier;

namespace {

// Records what the label asks the desktop to open; answers OpenResult.
class FakeDesktop : public TConsoleDesktopServices {
 public:
  // Registers itself for its own lifetime, so the fixture's member is all a test needs, and
  // nothing points at it after the test.
  FakeDesktop() { SetDesktopServices(this); }
  ~FakeDesktop() override { SetDesktopServices(nullptr); }
  bool OpenTarget(const std::string& target) override {
    // Recorded before the answer is given, so Opened counts attempts, including those that fail.
    Opened.push_back(target);
    return OpenResult;
  }
  bool OpenResult = true;
  std::vector<std::string> Opened;
};

// A form like the about box: the label is found by its component name.
class InternetLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The form owns the label and deletes it, so the fixture keeps a plain pointer.
    auto* made = new TInternetLabel("www.example.org", &form);
    made->setObjectName("lblContactUs");
    made->resize(120, 20);
    label = form.findChild<TInternetLabel*>("lblContactUs");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use label
    // without a check.
    ASSERT_NE(label, nullptr);
  }
  QColor Shown() const { return label->palette().color(QPalette::WindowText); }
  void Enter() {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent delivers before it returns, so a test can check the label straight after the call.
    QCoreApplication::sendEvent(label, &e);
  }
  void Leave() {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(label, &e);
  }
  void Click() {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The button that caused the event is the left one, but the held buttons are none, as it is
    // already up.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &press);
    QCoreApplication::sendEvent(label, &release);
  }

  QWidget form;
  TInternetLabel* label = nullptr;
  FakeDesktop desktop;
  const QColor blue{0, 0, 255}, purple{128, 0, 128}, red{255, 0, 0};
};

}  // namespace

TEST_F(InternetLabelTest, StartsNotVisitedInBlueWithAHandCursor) {
  EXPECT_FALSE(label->Visited());
  EXPECT_FALSE(label->About());
  EXPECT_FALSE(label->LinkHint());
  // In blue, green, red order 0x800080 is purple either way round, 0xFF0000 is blue and 0x0000FF
  // is red.
  EXPECT_EQ(label->VisitedColor(), 0x800080u);
  EXPECT_EQ(label->NotVisitedColor(), 0xFF0000u);
  EXPECT_EQ(label->OverColor(), 0x0000FFu);
  EXPECT_EQ(Shown(), blue);
  EXPECT_FALSE(label->font().underline());
  EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(InternetLabelTest, ClickFiresOnClickThenOpensTheLinkAndShowsVisited) {
  std::vector<std::string> order;
  label->OnClick = [&](QObject*) { order.push_back("click"); };
  // The handler leaves its flag alone and the link still opens, so the flag starts out true for a
  // link with text.
  label->OnLinkActivating = [&](QObject*, bool&) { order.push_back("activating"); };
  label->SetLink("https://example.org/contact");
  Click();
  EXPECT_EQ(order, (std::vector<std::string>{"click", "activating"}));
  EXPECT_EQ(desktop.Opened, std::vector<std::string>{"https://example.org/contact"});
  EXPECT_TRUE(label->Visited());
  EXPECT_EQ(Shown(), purple);

  // A later open that fails shows the label not visited again.
  desktop.OpenResult = false;
  label->Visit();
  EXPECT_FALSE(label->Visited());
  EXPECT_EQ(Shown(), blue);
}

TEST_F(InternetLabelTest, EmptyLinkOpensNothingUnlessAHandlerLetsItThrough) {
  int clicks = 0;
  label->OnClick = [&](QObject*) { ++clicks; };
  Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(desktop.Opened.empty());
  EXPECT_FALSE(label->Visited());

  // The handler now raises the flag itself, and the recorded empty string proves that the desktop
  // was asked.
  label->OnLinkActivating = [](QObject*, bool& can) { can = true; };
  desktop.OpenResult = false;  // the desktop cannot open an empty link
  Click();
  EXPECT_EQ(desktop.Opened, std::vector<std::string>{""});
  EXPECT_FALSE(label->Visited());
}

TEST_F(InternetLabelTest, VetoKeepsVisitedAsItWas) {
  label->SetLink("https://example.org");
  label->SetVisited(true);
  label->OnLinkActivating = [](QObject*, bool& can) { can = false; };
  // An attempted open would now fail and clear Visited, so Visited staying true also shows that
  // the veto came before the desktop.
  desktop.OpenResult = false;
  label->Visit();
  EXPECT_TRUE(desktop.Opened.empty());
  EXPECT_TRUE(label->Visited());
}

// Walks the label through not visited, visited and hovered. A colour set for a state that is not
// showing is stored without a visible change, and the later steps rely on the values stored
// earlier.
TEST_F(InternetLabelTest, ColourSettersApplyOnlyInTheirState) {
  label->SetVisitedColor(0x00FF00);  // not visited yet: nothing visible changes
  EXPECT_EQ(Shown(), blue);
  label->SetVisited(true);
  EXPECT_EQ(Shown(), QColor(0, 255, 0));
  label->SetNotVisitedColor(0x000080);  // visited: stays green
  EXPECT_EQ(Shown(), QColor(0, 255, 0));

  int entered = 0, left = 0;
  label->OnMouseEnter = [&](QObject*) { ++entered; };
  label->OnMouseLeave = [&](QObject*) { ++left; };
  Enter();
  EXPECT_EQ(entered, 1);
  EXPECT_TRUE(label->MouseOver());
  EXPECT_EQ(Shown(), red);
  EXPECT_TRUE(label->font().underline());
  label->SetOverColor(0x00FFFF);  // applies at once while hovered
  // 0x00FFFF has blue 00, green FF and red FF, which is yellow.
  EXPECT_EQ(Shown(), QColor(255, 255, 0));
  label->SetVisitedColor(0x123456);  // hovered: not applied
  EXPECT_EQ(Shown(), QColor(255, 255, 0));
  label->SetVisited(false);  // applies at once, even while hovered
  // This is the 0x000080 stored earlier while the label was visited: red 0x80 is 128. Clearing
  // Visited replaces the hover colour although the mouse is still over the label.
  EXPECT_EQ(Shown(), QColor(128, 0, 0));

  Leave();
  EXPECT_EQ(left, 1);
  EXPECT_FALSE(label->MouseOver());
  EXPECT_FALSE(label->font().underline());
  EXPECT_EQ(Shown(), QColor(128, 0, 0));
}

// The tool tip is written only by SetLink while the hint is on. Turning the hint on does not pick
// up "before", and turning it off does not clear "x".
TEST_F(InternetLabelTest, HintFollowsTheLinkOnlyWhenTheLinkIsSetAfterLinkHint) {
  label->SetLink("before");
  EXPECT_TRUE(label->toolTip().isEmpty());
  label->SetLinkHint(true);
  EXPECT_TRUE(label->toolTip().isEmpty());
  label->SetLink("x");
  EXPECT_EQ(label->toolTip(), "x");
  label->SetLinkHint(false);
  EXPECT_EQ(label->toolTip(), "x");
}

// Setting About to true works as a trigger: it shows one message and the property still reads
// false. Setting it to false adds no message.
TEST_F(InternetLabelTest, AboutShowsItsMessageAndStaysFalse) {
  RecordingNotifier notifier;
  label->SetAbout(true);
  EXPECT_FALSE(label->About());
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_EQ(notifier.Messages[0].text, "Internet Label 2.0");
  label->SetAbout(false);
  EXPECT_EQ(notifier.Messages.size(), 1u);
}

// The label is 120 wide, so a release at x = 500 lies outside it. The link has text, so a release
// wrongly taken for a click would show up in Opened.
TEST_F(InternetLabelTest, ReleaseOutsideTheLabelIsNoClick) {
  label->SetLink("https://example.org");
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(500, 5), QPointF(500, 5), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(label, &press);
  QCoreApplication::sendEvent(label, &release);
  EXPECT_TRUE(desktop.Opened.empty());
}
