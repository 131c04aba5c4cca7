/*
 * Drives a splitter bar with hand-made mouse and key events and checks what happens to the control
 * next to it. The helpers send a press, moves and a release straight to the bar with sendEvent, so
 * no event loop has to run and results can be read after each step. TopPair supplies the usual
 * layout of a control 100 pixels high with the bar below it, and counts OnMoved calls. A drag's
 * size change is the distance from the press point, so a press at y 1 and a move to y 21 mean 20
 * pixels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <memory>

#include "VexilSplitter.h"

namespace vexil {
namespace {

// Mouse events with explicit button state and screen position, as a real drag sends them.
void SendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  // The screen position is worked out from where the widget stands when the event is sent, so a
  // bar that has been moved gives another global point for the same local one.
  const QPointF global = w->mapToGlobal(QPointF(local));
  QMouseEvent e(type, QPointF(local), QPointF(local), global, button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
void Press(QWidget* w, QPoint p) {
  SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
}
void Move(QWidget* w, QPoint p) {
  // A move is not caused by a button, so the button is NoButton, while the held left button shows
  // in the button state.
  SendMouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
}
// At the release the left button is the cause of the event but no longer counts as held.
void Release(QWidget* w, QPoint p) {
  SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

// A plain parent (no layout): a neighbour on top and an alTop splitter under it.
struct TopPair {
  // Owns both children, so the raw pointers below are valid until the pair goes or a test deletes
  // a child itself.
  std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
  QWidget* above;
  TVexilSplitter* splitter;
  int moved = 0;
  explicit TopPair(int aboveHeight = 100, TResizeStyle style = rsUpdate) {
    parent->resize(200, 200);
    above = new QWidget(parent.get());
    above->setGeometry(0, 0, 200, aboveHeight);
    splitter = new TVexilSplitter(parent.get());
    splitter->setGeometry(0, aboveHeight, 200, 4);
    splitter->SetAlign(alTop);
    splitter->SetResizeStyle(style);
    // The callback holds the address of this object, so a TopPair has to stay where it was built.
    splitter->OnMoved = [this](QObject*) { ++moved; };
  }
};

TEST(VexilSplitter, DefaultsAndCursorFollowAlign) {
  TVexilSplitter s;
  EXPECT_TRUE(s.AutoSnap());
  EXPECT_EQ(s.Align(), alLeft);
  EXPECT_EQ(s.width(), 3);
  EXPECT_EQ(s.cursor().shape(), Qt::SplitHCursor);
  EXPECT_EQ(s.MinSize(), 1);
  EXPECT_EQ(s.ResizeStyle(), rsPattern);
  EXPECT_FALSE(s.Beveled());
  EXPECT_EQ(s.Color(), clBtnFace);
  EXPECT_TRUE(s.ParentColor());
  s.SetAlign(alTop);
  EXPECT_EQ(s.cursor().shape(), Qt::SplitVCursor);
  s.SetAlign(alRight);
  EXPECT_EQ(s.cursor().shape(), Qt::SplitHCursor);
  s.setCursor(Qt::PointingHandCursor);  // a cursor of the user's choice stays
  s.SetAlign(alBottom);
  EXPECT_EQ(s.cursor().shape(), Qt::PointingHandCursor);
  // A minimum of 0 is raised to 1.
  s.SetMinSize(0);
  EXPECT_EQ(s.MinSize(), 1);
}

TEST(VexilSplitter, ComputeSplitClampsFromBelowOnly) {
  struct Case {
    // The delta is mouse travel, positive to the right or down. The controls at the top and left
    // grow with it, those at the right and bottom shrink. The split is the travel left after
    // clamping: for alBottom 100 - 95 = 5 is below the minimum 10, so the size becomes 10 and the
    // split 90.
    TAlign a;
    int size, delta, min, split, newSize;
  };
  const Case cases[] = {
      {alTop, 100, 300, 1, 300, 400},  // no maximum
      {alTop, 100, -95, 10, -90, 10},  // stops at MinSize, the line with it
      {alBottom, 100, 30, 1, 30, 70}, {alBottom, 100, 95, 10, 90, 10},
      {alLeft, 50, -10, 1, -10, 40},  {alRight, 50, -10, 1, -10, 60},
      {alRight, 50, 45, 10, 40, 10},
  };
  for (const Case& c : cases) {
    const RSplitResult r = ComputeSplit(c.a, c.size, c.delta, c.min);
    EXPECT_EQ(r.NewSize, c.newSize) << c.a << " " << c.delta;
    EXPECT_EQ(r.Split, c.split) << c.a << " " << c.delta;
  }
  EXPECT_EQ(SnapNewSize(10, 10, true), 0);  // exactly MinSize collapses
  EXPECT_EQ(SnapNewSize(11, 10, true), 11);
  EXPECT_EQ(SnapNewSize(10, 10, false), 10);
}

TEST(VexilSplitter, DragBeyondTheParentHasNoMaximum) {
  TopPair t;
  Press(t.splitter, {5, 1});
  // The travel is 301 - 1 = 300, so the height becomes 100 + 300 = 400 in a parent only 200 high.
  Move(t.splitter, {5, 301});
  EXPECT_EQ(t.above->height(), 400);  // live with rsUpdate
  Release(t.splitter, {5, 301});
  EXPECT_EQ(t.above->height(), 400);
  EXPECT_FALSE(t.splitter->Dragging());
}

TEST(VexilSplitter, AutoSnapCollapsesAtMinSize) {
  for (bool snap : {true, false}) {
    TopPair t;
    t.splitter->SetMinSize(10);
    t.splitter->SetAutoSnap(snap);
    Press(t.splitter, {5, 1});
    Move(t.splitter, {5, 1 - 92});  // 100 - 92 = 8
    Release(t.splitter, {5, 1 - 92});
    // The 8 is first raised to the minimum 10. With snapping, a size of exactly 10 then collapses
    // to 0; without it the 10 stays.
    EXPECT_EQ(t.above->height(), snap ? 0 : 10) << snap;
  }
}

TEST(VexilSplitter, OnMovedCounts) {
  {  // rsPattern with a size change: once from the apply, once from the end
    TopPair t(100, rsPattern);
    Press(t.splitter, {5, 1});
    Move(t.splitter, {5, 21});
    EXPECT_EQ(t.above->height(), 100);  // nothing applied before the button is released
    Release(t.splitter, {5, 21});
    EXPECT_EQ(t.above->height(), 120);
    EXPECT_EQ(t.moved, 2);
  }
  {  // press and release without moving, also on the very first drag
    TopPair t(100, rsPattern);
    Press(t.splitter, {5, 1});
    Release(t.splitter, {5, 1});
    EXPECT_EQ(t.moved, 1);
    EXPECT_EQ(t.above->height(), 100);
  }
  {  // rsUpdate: one per applied size, plus the end
    TopPair t(100, rsUpdate);
    Press(t.splitter, {5, 1});
    Move(t.splitter, {5, 11});
    Move(t.splitter, {5, 21});
    Move(t.splitter, {5, 21});  // same size again: not applied
    Release(t.splitter, {5, 21});
    // Heights 110 and 120 are applied by the first two moves, and the release adds the third call.
    EXPECT_EQ(t.moved, 3);
  }
}

TEST(VexilSplitter, SizeSetElsewhereIsNotTakenAsUnchanged) {
  TopPair t(100, rsPattern);
  Press(t.splitter, {5, 1});
  Move(t.splitter, {5, 21});
  Release(t.splitter, {5, 21});
  ASSERT_EQ(t.above->height(), 120);
  // The last drag ended at 120 and the next one ends there too. A bar that compared with its own
  // last result instead of the control's present height of 80 would skip the change.
  t.above->resize(200, 80);  // changed by someone else; the bar follows as a layout would
  t.splitter->move(0, 80);
  Press(t.splitter, {5, 1});
  Move(t.splitter, {5, 41});  // back to 120
  Release(t.splitter, {5, 41});
  EXPECT_EQ(t.above->height(), 120);
}

TEST(VexilSplitter, ZeroHeightNeighbourIsFound) {
  // The control has an empty rectangle at the bar's edge, so the search may not rely on its area.
  // The drag then gives 0 + 50 = 50.
  TopPair t(0);
  EXPECT_EQ(t.splitter->FindSizedControl(), t.above);
  Press(t.splitter, {5, 1});
  Move(t.splitter, {5, 51});
  Release(t.splitter, {5, 51});
  EXPECT_EQ(t.above->height(), 50);
}

TEST(VexilSplitter, NoNeighbourStartsNothing) {
  TopPair t;
  // The parent is not shown, so the control is not visible even before this call. What hide() adds
  // is the explicit hidden state, and the search has to go by that.
  t.above->hide();
  EXPECT_EQ(t.splitter->FindSizedControl(), nullptr);
  Press(t.splitter, {5, 1});
  EXPECT_FALSE(t.splitter->Dragging());
  Release(t.splitter, {5, 1});
  EXPECT_EQ(t.moved, 0);
}

TEST(VexilSplitter, EscapeEndsAPatternDragWithoutApplying) {
  TopPair t(100, rsPattern);
  Press(t.splitter, {5, 1});
  Move(t.splitter, {5, 31});
  // The drag line follows the mouse on the parent.
  QWidget* line = nullptr;
  // The parent holds just the control and the bar, so a further child can only be the drag line.
  for (QWidget* w : t.parent->findChildren<QWidget*>())
    if (w != t.above && w != t.splitter) line = w;
  ASSERT_NE(line, nullptr);
  // The bar's top at 100 plus the travel of 30.
  EXPECT_EQ(line->y(), 130);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(t.above, &esc);  // whichever widget has the keyboard
  EXPECT_EQ(t.above->height(), 100);
  // The single call comes from the end of the drag, as no size was applied.
  EXPECT_EQ(t.moved, 1);
  EXPECT_FALSE(t.splitter->Dragging());
  // findChildren also returns hidden widgets, so a count of 2 shows that the line has been deleted
  // and not merely hidden.
  EXPECT_EQ(t.parent->findChildren<QWidget*>().size(), 2);
  Release(t.splitter, {5, 31});  // the release after Esc applies nothing
  EXPECT_EQ(t.above->height(), 100);
  EXPECT_EQ(t.moved, 1);
}

TEST(VexilSplitter, CanResizeRefusesAndChangesSizes) {
  TopPair t;
  t.splitter->OnCanResize = [](TVexilSplitter*, std::int32_t&, bool& accept) { accept = false; };
  Press(t.splitter, {5, 1});
  Move(t.splitter, {5, 41});
  Release(t.splitter, {5, 41});
  EXPECT_EQ(t.above->height(), 100);
  // The size is passed by reference, so the 77 written here replaces the 140 that the drag asked
  // for.
  t.splitter->OnCanResize = [](TVexilSplitter*, std::int32_t& size, bool&) { size = 77; };
  Press(t.splitter, {5, 1});
  Move(t.splitter, {5, 41});
  Release(t.splitter, {5, 41});
  EXPECT_EQ(t.above->height(), 77);
}

TEST(VexilSplitter, RightAndBottomSidesMoveTheControl) {
  QWidget parent;
  parent.resize(300, 300);
  auto* right = new QWidget(&parent);
  right->setGeometry(200, 0, 100, 300);
  auto* s = new TVexilSplitter(&parent);
  s->setGeometry(197, 0, 3, 300);
  s->SetAlign(alRight);
  s->SetResizeStyle(rsUpdate);
  Press(s, {1, 5});
  Move(s, {-19, 5});
  Release(s, {-19, 5});
  // The travel is -19 - 1 = -20, so the width grows to 120 and the left edge moves from 200 to
  // 180. The right edge stays at 300.
  EXPECT_EQ(right->geometry(), QRect(180, 0, 120, 300));

  auto* bottom = new QWidget(&parent);
  bottom->setGeometry(0, 250, 150, 50);
  auto* b = new TVexilSplitter(&parent);
  b->setGeometry(0, 246, 150, 4);
  // This bar keeps the default rsPattern style, so the new size is applied at the release and not
  // during the move.
  b->SetAlign(alBottom);
  Press(b, {5, 1});
  Move(b, {5, 11});  // down by 10: the control below loses 10
  Release(b, {5, 11});
  EXPECT_EQ(bottom->geometry(), QRect(0, 260, 150, 40));
}

TEST(VexilSplitter, TakesTheParentsColourUntilGivenOne) {
  QWidget parent;
  QPalette pal = parent.palette();
  pal.setColor(parent.backgroundRole(), QColor(10, 20, 30));
  parent.setPalette(pal);
  auto* s = new TVexilSplitter(&parent);
  s->resize(10, 10);
  // grab() renders the bar without showing it, so the pixel can be checked on an unshown parent.
  EXPECT_EQ(QColor(s->grab().toImage().pixel(5, 5)), QColor(10, 20, 30));
  s->SetColor(clRed);
  EXPECT_FALSE(s->ParentColor());
  EXPECT_EQ(QColor(s->grab().toImage().pixel(5, 5)), QColor(255, 0, 0));
}

TEST(VexilSplitter, BevelCoversAFourPixelBar) {
  TVexilSplitter s;
  s.SetAlign(alTop);
  s.resize(40, 4);
  // The colour is in $BBGGRR order: blue 0x00, green 0x78 = 120, red 0xFF = 255.
  s.SetColor(0x0078FF);
  QImage plain = s.grab().toImage();
  EXPECT_EQ(QColor(plain.pixel(20, 2)), QColor(255, 120, 0));
  s.SetBeveled(true);
  int painted = 0;
  s.OnPaint = [&](QObject*) { ++painted; };
  QImage bev = s.grab().toImage();
  EXPECT_GE(painted, 1);
  // Two grey rows and two white rows fill the four pixels, so nothing of the bar's own colour is
  // left in this column.
  for (int y : {0, 1}) EXPECT_EQ(QColor(bev.pixel(20, y)), QColor(160, 160, 160)) << y;
  for (int y : {2, 3}) EXPECT_EQ(QColor(bev.pixel(20, y)), QColor(255, 255, 255)) << y;
}

TEST(VexilSplitter, DestroyedDuringADrag) {
  TopPair t;
  Press(t.splitter, {5, 1});
  // Deleting the child also takes it out of the parent's list, so the parent does not delete it
  // again. The pointer must not be used after this.
  delete t.above;  // the sized control goes away mid-drag
  Move(t.splitter, {5, 41});
  Release(t.splitter, {5, 41});
  EXPECT_FALSE(t.splitter->Dragging());
  Press(t.splitter, {5, 1});
  delete t.splitter;  // the bar itself goes away mid-drag: its key filter goes with it
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(t.parent.get(), &esc);
}

}  // namespace
}  // namespace vexil
