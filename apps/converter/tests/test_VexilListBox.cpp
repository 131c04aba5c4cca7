// The list box and memo controls of the converter's window.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolTip>
#include <utility>
#include <vector>

#include "VexilListBox.h"
#include "VexilMemo.h"
#include "VexilTestUtil.h"

using vexil::TLBNotifications;
using vexil::TVexilListBox;
using vexil::TVexilMemo;
using vexil::testing::RecordingNotifier;

namespace {

// Texts count from zero, so "item 3" sits in row 3 until a row is inserted or deleted before it. A
// handler already set in OnChange hears of each addition.
void Fill(TVexilListBox& box, int n) {
  for (int i = 0; i < n; ++i) box.addItem(QStringLiteral("item %1").arg(i));
}

// Rows come out in ascending order, whatever order they were selected in, so the results compare
// directly with a literal vector.
std::vector<int> SelectedRows(const TVexilListBox& box) {
  std::vector<int> rows;
  for (int i = 0; i < box.count(); ++i)
    if (box.item(i)->isSelected()) rows.push_back(i);
  return rows;
}

// The point is in viewport coordinates, so mouse events using it must go to box.viewport(). The
// row must exist.
QPoint CentreOf(TVexilListBox& box, int row) {
  return box.visualItemRect(box.item(row)).center();
}

}  // namespace

TEST(VexilListBox, DefaultsAndFirstSelectedItem) {
  TVexilListBox box;
  EXPECT_TRUE(box.ShowAutoHint());
  EXPECT_TRUE(box.Respond2DeleteKey());
  EXPECT_TRUE(box.MultiSelect());
  EXPECT_TRUE(box.RightClickSelects());
  EXPECT_EQ(box.HintUserText(), "");
  EXPECT_EQ(box.FirstSelectedItem(), "");
  EXPECT_EQ(box.CountSelected(), 0);
  Fill(box, 5);
  // Row 3 is selected before row 1, so the answer "item 1" shows that list order counts, not the
  // order of selecting.
  box.item(3)->setSelected(true);
  box.item(1)->setSelected(true);
  EXPECT_EQ(box.CountSelected(), 2);
  EXPECT_EQ(box.FirstSelectedItem(), "item 1");
}

TEST(VexilListBox, DeleteSelected) {
  RecordingNotifier notifier;
  TVexilListBox box;
  Fill(box, 5);
  std::vector<std::pair<TVexilListBox*, TLBNotifications>> events;
  // Set only after Fill, or the five additions would stand in events ahead of the deletions.
  box.OnChange = [&](TVexilListBox* sender, TLBNotifications command) {
    events.emplace_back(sender, command);
  };
  box.item(1)->setSelected(true);
  box.item(3)->setSelected(true);
  box.DeleteSelected();
  ASSERT_EQ(box.count(), 3);
  EXPECT_EQ(box.item(0)->text(), "item 0");
  EXPECT_EQ(box.item(1)->text(), "item 2");
  EXPECT_EQ(box.item(2)->text(), "item 4");
  // Rows 1 and 3 are gone and "item 2" has moved up into row 1, the place of the first deleted
  // row, which is now selected.
  EXPECT_EQ(SelectedRows(box), std::vector<int>{1});
  // One event for each removed row, not one for the call.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], std::make_pair(&box, vexil::lbDeleted));
  EXPECT_EQ(events[1], std::make_pair(&box, vexil::lbDeleted));
  EXPECT_TRUE(notifier.Beeps.empty());

  // The first deletion left row 1 selected; without this, two rows would go.
  box.clearSelection();
  box.item(2)->setSelected(true);  // the last item: the new last one is selected
  box.DeleteSelected();
  EXPECT_EQ(box.count(), 2);
  EXPECT_EQ(SelectedRows(box), std::vector<int>{1});

  box.clearSelection();
  box.DeleteSelected();  // nothing selected: the two-tone signal, no change
  EXPECT_EQ(box.count(), 2);
  // Beeps is not emptied during the test, so this exact match also shows that the second deletion
  // was silent.
  EXPECT_EQ(notifier.Beeps, (std::vector<std::pair<int, int>>{{1200, 30}, {200, 70}}));

  box.selectAll();
  box.DeleteSelected();
  EXPECT_EQ(box.count(), 0);
  EXPECT_EQ(box.CountSelected(), 0);
}

TEST(VexilListBox, DeleteKeyAndChangeEvents) {
  RecordingNotifier notifier;
  TVexilListBox box;
  std::vector<TLBNotifications> events;
  box.OnChange = [&](TVexilListBox*, TLBNotifications command) { events.push_back(command); };
  Fill(box, 3);
  EXPECT_EQ(events,
            (std::vector<TLBNotifications>{vexil::lbAdded, vexil::lbAdded, vexil::lbAdded}));
  events.clear();
  // Inserting ahead of existing rows is reported differently from appending.
  box.insertItem(0, QStringLiteral("first"));
  EXPECT_EQ(events, std::vector<TLBNotifications>{vexil::lbInserted});
  events.clear();

  // Four rows stand here, three from Fill and "first", so one deletion leaves three.
  box.item(0)->setSelected(true);
  QTest::keyClick(&box, Qt::Key_Delete);
  EXPECT_EQ(box.count(), 3);
  EXPECT_EQ(events, std::vector<TLBNotifications>{vexil::lbDeleted});

  box.SetRespond2DeleteKey(false);
  // A row is selected again so that the unchanged count is due to the switch and not to an empty
  // selection.
  box.item(0)->setSelected(true);
  QTest::keyClick(&box, Qt::Key_Delete);
  EXPECT_EQ(box.count(), 3);
}

TEST(VexilListBox, RightClickTogglesTheItemUnderTheMouse) {
  TVexilListBox box;
  // Tall enough that three rows leave blank space at the bottom, where the click at y = 280 lands.
  box.resize(200, 300);
  Fill(box, 3);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  box.item(0)->setSelected(true);
  QTest::mouseClick(box.viewport(), Qt::RightButton, {}, CentreOf(box, 2));
  EXPECT_EQ(SelectedRows(box), (std::vector<int>{0, 2}));  // the others stay selected
  EXPECT_EQ(box.currentRow(), 2);
  QTest::mouseClick(box.viewport(), Qt::RightButton, {}, CentreOf(box, 2));
  EXPECT_EQ(SelectedRows(box), std::vector<int>{0});
  QTest::mouseClick(box.viewport(), Qt::RightButton, {}, QPoint(50, 280));  // below the last
  EXPECT_EQ(SelectedRows(box), std::vector<int>{0});

  box.SetRightClickSelects(false);
  QTest::mouseClick(box.viewport(), Qt::RightButton, {}, CentreOf(box, 1));
  EXPECT_EQ(SelectedRows(box), std::vector<int>{0});
}

TEST(VexilListBox, HintFollowsTheItemUnderTheMouse) {
  TVexilListBox box;
  box.resize(200, 300);
  Fill(box, 3);
  box.SetHintUserText("Format: ");
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  QTest::mouseMove(box.viewport(), CentreOf(box, 1));
  EXPECT_EQ(box.toolTip(), "Format: item 1");
  // Three pixels across and one down is still row 1, so the hint must not change.
  QTest::mouseMove(box.viewport(), CentreOf(box, 1) + QPoint(3, 1));
  EXPECT_EQ(box.toolTip(), "Format: item 1");
  QTest::mouseMove(box.viewport(), CentreOf(box, 2));
  EXPECT_EQ(box.toolTip(), "Format: item 2");
  QTest::mouseMove(box.viewport(), QPoint(50, 280));
  EXPECT_EQ(box.toolTip(), "Format: ");

  box.SetShowAutoHint(false);
  // With the automatic hint off the tool tip keeps its last text, the bare prefix, though the
  // mouse is over row 0.
  QTest::mouseMove(box.viewport(), CentreOf(box, 0));
  EXPECT_EQ(box.toolTip(), "Format: ");
}

TEST(VexilMemo, InsertKeySwitchesToOverwriteTyping) {
  TVexilMemo memo;
  EXPECT_TRUE(memo.InsertMode);
  memo.setPlainText(QStringLiteral("abcd"));
  QTextCursor c = memo.textCursor();
  c.setPosition(1);
  // textCursor() returns a copy, so the move takes effect only once it is set back.
  memo.setTextCursor(c);
  QTest::keyClick(&memo, Qt::Key_X);
  EXPECT_EQ(memo.toPlainText(), "axbcd");

  QTest::keyClick(&memo, Qt::Key_Insert);
  EXPECT_FALSE(memo.InsertMode);
  QTest::keyClick(&memo, Qt::Key_Y);
  EXPECT_EQ(memo.toPlainText(), "axycd");
  // The caret stands after "axy": two letters replace c and d, the third is appended.
  QTest::keyClicks(&memo, QStringLiteral("zzz"));  // at the end nothing is left to replace
  EXPECT_EQ(memo.toPlainText(), "axyzzz");

  QTest::keyClick(&memo, Qt::Key_Insert, Qt::ShiftModifier);  // a paste, not the switch
  EXPECT_FALSE(memo.InsertMode);
  QTest::keyClick(&memo, Qt::Key_Insert);
  EXPECT_TRUE(memo.InsertMode);

  memo.setPlainText(QStringLiteral("ab\ncd"));
  c = memo.textCursor();
  c.setPosition(2);
  memo.setTextCursor(c);
  memo.InsertMode = false;
  QTest::keyClick(&memo, Qt::Key_Q);  // the line end is not eaten
  EXPECT_EQ(memo.toPlainText(), "abq\ncd");
  QTest::keyClick(&memo, Qt::Key_Backspace);  // keeps deleting backwards
  EXPECT_EQ(memo.toPlainText(), "ab\ncd");
}

TEST(VexilMemo, CtrlASelectsAllAndTypesNothing) {
  TVexilMemo memo;
  memo.setPlainText(QStringLiteral("one\ntwo"));
  // An "a" typed over the selection would replace the whole text.
  QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(memo.toPlainText(), "one\ntwo");
  // Qt gives a paragraph break in selectedText() as U+2029, not as "\n".
  EXPECT_EQ(memo.textCursor().selectedText(), QStringLiteral("one") + QChar(0x2029) + "two");
}
