/*
 * Lets the user drag a bar to resize the control beside it. A press looks up that control, notes
 * its size and installs an application-wide event filter, which also marks the drag as running.
 * Each move computes a size from the distance to the press point, asks OnCanResize and then either
 * resizes at once (rsUpdate) or leaves that to the release. EndSizing, reached by the release or
 * by Escape, drops the control, the line and the filter.
 */
#include "VexilSplitter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "QtPlatform.h"

namespace vexil {

// Turns a mouse distance into a control size and a line offset. On the right or bottom the control
// shrinks as the mouse moves towards it, hence the minus. With size 100, minimum 30 and alLeft, a
// Delta of -90 gives S = 10, NewSize 30 and Split -90 + 20 = -70, just the 70 pixels the control
// can lose.
RSplitResult ComputeSplit(TAlign Align, std::int32_t ControlSize, std::int32_t Delta,
                          std::int32_t MinSize) {
  RSplitResult r;
  r.Split = Delta;
  std::int64_t s = 0;
  switch (Align) {
    case alLeft:
    case alTop: s = std::int64_t(ControlSize) + Delta; break;
    case alRight:
    case alBottom: s = std::int64_t(ControlSize) - Delta; break;
    default: s = 0; break;
  }
  // The sum is made in 64 bits because two 32-bit values can overflow. Half the range leaves room
  // for the subtractions below.
  s = std::clamp<std::int64_t>(s, INT32_MIN / 2, INT32_MAX / 2);
  const std::int32_t S = static_cast<std::int32_t>(s);
  r.NewSize = S < MinSize ? MinSize : S;
  if (r.NewSize != S) {
    // The line stays where the size stops.
    if (Align == alRight || Align == alBottom)
      r.Split += S - r.NewSize;
    else
      r.Split += r.NewSize - S;
  }
  return r;
}

std::int32_t SnapNewSize(std::int32_t NewSize, std::int32_t MinSize, bool AutoSnap) {
  // ComputeSplit has already raised small sizes to MinSize, so reaching the minimum is what
  // collapses the control: with a minimum of 30, a drag to 10 arrives as 30 and becomes 0.
  return (AutoSnap && NewSize <= MinSize) ? 0 : NewSize;
}

namespace {

constexpr int kMaxWidgetSize = (1 << 24) - 1;  // QWIDGETSIZE_MAX

// A layout overrides a plain resize at its next pass, so the callers fix the size of a widget for
// which this is true.
bool InParentLayout(QWidget* w) {
  QWidget* p = w->parentWidget();
  return p && p->layout() && p->layout()->indexOf(w) >= 0;
}

// The line that follows the mouse during an rsLine or rsPattern drag: a plain child of the
// splitter's parent, painted solid or with a 50 % pattern, removed at the end of the drag.
class TDragLine : public QWidget {
 public:
  TDragLine(QWidget* parent, bool pattern) : QWidget(parent), FPattern(pattern) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), FPattern ? QBrush(Qt::black, Qt::Dense4Pattern) : QBrush(Qt::darkGray));
  }

 private:
  bool FPattern;
};

// The right and bottom edges are exclusive: l = 0 and r = 3 paint columns 0 and 2. An empty
// rectangle paints nothing.
void FrameRect(QPainter& p, int l, int t, int r, int b, const QColor& c) {
  if (r <= l || b <= t) return;
  p.fillRect(QRect(l, t, r - l, 1), c);
  p.fillRect(QRect(l, b - 1, r - l, 1), c);
  p.fillRect(QRect(l, t, 1, b - t), c);
  p.fillRect(QRect(r - 1, t, 1, b - t), c);
}

}  // namespace

void SetWidgetHeight(QWidget* w, int height) {
  if (!w) return;
  height = std::clamp(height, 0, kMaxWidgetSize);
  if (InParentLayout(w))
    w->setFixedHeight(height);
  else
    w->resize(w->width(), height);
}

void SetWidgetWidth(QWidget* w, int width) {
  if (!w) return;
  width = std::clamp(width, 0, kMaxWidgetSize);
  if (InParentLayout(w))
    w->setFixedWidth(width);
  else
    w->resize(width, w->height());
}

TVexilSplitter::TVexilSplitter(QWidget* parent) : QWidget(parent) {
  // Set before SetAlign, which swaps the cursor only when it finds one of the two split shapes.
  setCursor(Qt::SplitHCursor);
  resize(3, height());
  SetAlign(alLeft);
}

TVexilSplitter::~TVexilSplitter() {
  if (FFilterInstalled) qApp->removeEventFilter(this);
  // The line is a child of the splitter's parent, so it would outlive a splitter destroyed in
  // mid-drag.
  delete FLine.data();
}

void TVexilSplitter::SetAlign(TAlign Value) {
  FAlign = Value;
  // A cursor of another shape was chosen by the owner and is left alone.
  const Qt::CursorShape shape = cursor().shape();
  if (shape == Qt::SplitHCursor || shape == Qt::SplitVCursor)
    setCursor((Value == alTop || Value == alBottom) ? Qt::SplitVCursor : Qt::SplitHCursor);
}

void TVexilSplitter::SetBeveled(bool Value) {
  FBeveled = Value;
  update();
}

void TVexilSplitter::SetColor(TColor Value) {
  FColor = Value;
  // Otherwise paintEvent would go on using the parent's colour.
  FParentColor = false;
  update();
}

void TVexilSplitter::SetParentColor(bool Value) {
  FParentColor = Value;
  update();
}

// Probes one pixel outside the bar, level with its top left corner: an alLeft bar at x = 100 looks
// at x = 99, an alRight bar there with width 3 at x = 103. The first visible, enabled sibling
// covering that point is taken.
QWidget* TVexilSplitter::FindSizedControl() const {
  QWidget* p = parentWidget();
  if (!p) return nullptr;
  int px = x(), py = y();
  switch (FAlign) {
    case alLeft: --px; break;
    case alRight: px += width(); break;
    case alTop: --py; break;
    case alBottom: py += height(); break;
    default: return nullptr;
  }
  const bool towardsStart = FAlign == alTop || FAlign == alLeft;
  for (QObject* o : p->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w == this || w->isWindow() || w->isHidden() || !w->isEnabled()) continue;
    if (w == FLine.data()) continue;
    int l = w->x(), t = w->y(), r = w->x() + w->width(), b = w->y() + w->height();
    // A control collapsed to 0 covers no pixel. Widening it by one towards the probe lets it be
    // found and dragged open again: at x = 100 with width 0 it covers 99 for an alLeft bar.
    if (r == l) (towardsStart ? l : r) += towardsStart ? -1 : 1;
    if (b == t) (towardsStart ? t : b) += towardsStart ? -1 : 1;
    if (px >= l && px < r && py >= t && py < b) return w;
  }
  return nullptr;
}

std::int32_t TVexilSplitter::ControlSize() const {
  if (!FControl) return 0;
  return IsHorizontalAlign(FAlign) ? FControl->width() : FControl->height();
}

std::int32_t TVexilSplitter::MouseDelta(const QPointF& globalPos) const {
  // Measured on the screen, not in the bar's coordinates: with live resizing the bar moves
  // under the mouse, and a layout may move it only later.
  const double d =
      IsHorizontalAlign(FAlign) ? globalPos.x() - FDownGlobal.x() : globalPos.y() - FDownGlobal.y();
  // Halves round up, so 2.5 gives 3 and -2.5 gives -2. The clamp comes before the cast because
  // converting a double outside the integer range is undefined.
  return static_cast<std::int32_t>(std::clamp(std::floor(d + 0.5), -1e9, 1e9));
}

bool TVexilSplitter::QueryResize(std::int32_t& NewSize) {
  bool accept = true;
  if (OnCanResize) OnCanResize(this, NewSize, accept);
  return accept;
}

bool TVexilSplitter::AcceptNewSize(std::int32_t& NewSize) {
  const bool result = QueryResize(NewSize);
  // Snapping follows the question, so OnCanResize is asked about the minimum size and not about
  // the 0 it may turn into.
  if (result) NewSize = SnapNewSize(NewSize, FMinSize, FAutoSnap);
  return result;
}

void TVexilSplitter::ApplyNewSize() {
  // An unchanged size ends here, so repeated moves to the same place cause no resize and no
  // OnMoved.
  if (!FControl || FNewSize == FOldSize) return;
  QWidget* c = FControl.data();
  const int size = std::clamp(FNewSize, 0, kMaxWidgetSize);
  switch (FAlign) {
    case alLeft: SetWidgetWidth(c, size); break;
    case alTop: SetWidgetHeight(c, size); break;
    case alRight:
      // Without a layout the control must also shift to keep its far edge: x = 200 and width 100
      // shrunk to 60 give x = 240, and the right edge stays at 300.
      if (InParentLayout(c))
        c->setFixedWidth(size);
      else
        c->setGeometry(c->x() + (c->width() - size), c->y(), size, c->height());
      break;
    case alBottom:
      if (InParentLayout(c))
        c->setFixedHeight(size);
      else
        c->setGeometry(c->x(), c->y() + (c->height() - size), c->width(), size);
      break;
    default: break;
  }
  update();
  if (OnMoved) OnMoved(this);
  FOldSize = FNewSize;
}

void TVexilSplitter::ShowDragLine() {
  if (FResizeStyle != rsLine && FResizeStyle != rsPattern) return;
  QWidget* p = parentWidget();
  if (!p) return;
  // The pattern is fixed when the line is made. EndSizing deletes it, so a new resize style shows
  // from the next drag on.
  if (!FLine) FLine = new TDragLine(p, FResizeStyle == rsPattern);
  const QPoint origin =
      IsHorizontalAlign(FAlign) ? QPoint(x() + FSplit, y()) : QPoint(x(), y() + FSplit);
  FLine->setGeometry(QRect(origin, size()));
  FLine->raise();
  FLine->show();
}

void TVexilSplitter::HideDragLine() {
  if (FLine) FLine->hide();
}

void TVexilSplitter::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  FControl = FindSizedControl();
  FDownGlobal = event->globalPosition();
  if (!FControl) return;
  FDownSize = ControlSize();
  // A size set elsewhere since the last drag must not count as "unchanged".
  FOldSize = FDownSize;
  // Even without movement a control below the minimum is raised to it: from 0 with a minimum of
  // 30, size and split are both 30 for alLeft.
  const RSplitResult r = ComputeSplit(FAlign, FDownSize, 0, FMinSize);
  FSplit = r.Split;
  FNewSize = r.NewSize;
  if (!FFilterInstalled) {
    // Installed on the application, since Escape goes to whichever widget has the focus.
    qApp->installEventFilter(this);
    FFilterInstalled = true;
  }
  ShowDragLine();
}

void TVexilSplitter::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  if (!(event->buttons() & Qt::LeftButton) || !FControl) return;
  // Measured from the size at the press and not from the last move, so rounding and refused steps
  // do not add up.
  RSplitResult r = ComputeSplit(FAlign, FDownSize, MouseDelta(event->globalPosition()), FMinSize);
  // A refused size leaves FNewSize and the line at the last accepted place, and the release
  // applies that one.
  if (!AcceptNewSize(r.NewSize)) return;
  HideDragLine();
  FNewSize = r.NewSize;
  FSplit = r.Split;
  if (FResizeStyle == rsUpdate) ApplyNewSize();
  ShowDragLine();
}

void TVexilSplitter::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (!FFilterInstalled) return;  // no drag running
  HideDragLine();
  // Has to come before EndSizing, which clears FControl.
  ApplyNewSize();
  EndSizing();
}

void TVexilSplitter::EndSizing() {
  if (FFilterInstalled) {
    HideDragLine();
    delete FLine.data();
    // Mouse moves that follow an Escape with the button still held find no control and do nothing.
    FControl = nullptr;
    qApp->removeEventFilter(this);
    FFilterInstalled = false;
  }
  // Runs even when nothing was resized. A release that applies a new size therefore calls OnMoved
  // twice, once from ApplyNewSize and once here.
  if (OnMoved) OnMoved(this);
}

bool TVexilSplitter::eventFilter(QObject* watched, QEvent* event) {
  if (FFilterInstalled && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    EndSizing();
    // Consumes the key, so the Escape that ends a drag does not also close a dialog.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool TVexilSplitter::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && !FShowHint) {
    // An ignored tooltip event goes on to the parent, which may show its own hint.
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

void TVexilSplitter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QWidget* parent = parentWidget();
  p.fillRect(rect(), FParentColor && parent ? parent->palette().color(parent->backgroundRole())
                                            : TColorToQColor(FColor));
  if (FBeveled) {
    int l = 0, t = 0, r = width(), b = height();
    // The frame is pushed 2 pixels past both ends, where its short sides are clipped, so just the
    // long edges show. A bar 3 wide gets the shadow in column 0, the fill in column 1 and the
    // highlight in column 2.
    if (IsHorizontalAlign(FAlign)) {
      l += 1;
      r -= 1;
      t -= 2;
      b += 2;
    } else {
      l -= 2;
      r += 2;
      t += 1;
      b -= 1;
    }
    FrameRect(p, l + 1, t + 1, r + 1, b + 1, TColorToQColor(clBtnHighlight));
    FrameRect(p, l - 1, t - 1, r - 1, b - 1, TColorToQColor(clBtnShadow));
  }
  if (OnPaint) OnPaint(this);
}

}  // namespace vexil
