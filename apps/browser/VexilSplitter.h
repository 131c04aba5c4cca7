#pragma once
// A drag bar that resizes the widget beside it. Unlike QSplitter it sizes one neighbour only
// and clamps the new size from below alone (MinSize): a viewer in the scrolling stack may be
// dragged taller than the visible area.
#include <QPointer>
#include <QWidget>
#include <climits>
#include <cstdint>
#include <functional>

#include "VexilGraphics.h"

namespace vexil {

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };

// ---- The splitter's arithmetic, free of widgets ----

// "Horizontal": the bar moves left and right and widths change.
inline bool IsHorizontalAlign(TAlign a) {
  return a == alLeft || a == alRight;
}

struct RSplitResult {
  std::int32_t Split = 0;    // offset of the drag line from the bar's own position
  std::int32_t NewSize = 0;  // size of the sized control, at least MinSize
};

// The size that a mouse offset of Delta pixels (from the button-down position, along the bar's
// axis) gives a control that measured ControlSize, and where the drag line then stands.
RSplitResult ComputeSplit(TAlign Align, std::int32_t ControlSize, std::int32_t Delta,
                          std::int32_t MinSize);

// With AutoSnap a size at or below MinSize collapses the control.
std::int32_t SnapNewSize(std::int32_t NewSize, std::int32_t MinSize, bool AutoSnap);

// ---- The widget ----

class TVexilSplitter : public QWidget {
  Q_OBJECT
 public:
  // Sender, the proposed size (the handler may change it), accept (the handler may refuse).
  using TCanResizeEvent =
      std::function<void(TVexilSplitter* Sender, std::int32_t& NewSize, bool& Accept)>;
  using TNotifyEvent = std::function<void(QObject* Sender)>;

  explicit TVexilSplitter(QWidget* parent = nullptr);
  ~TVexilSplitter() override;

  TAlign Align() const { return FAlign; }
  // Sets the split cursor that matches the new side (a cursor other than the two split
  // cursors is left alone). The parent positions the bar; Align only says what it sizes.
  void SetAlign(TAlign Value);
  bool AutoSnap() const { return FAutoSnap; }
  void SetAutoSnap(bool Value) { FAutoSnap = Value; }
  bool Beveled() const { return FBeveled; }
  void SetBeveled(bool Value);
  TColor Color() const { return FColor; }
  // Setting a colour stops taking the parent's.
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  std::int32_t MinSize() const { return FMinSize; }
  void SetMinSize(std::int32_t Value) { FMinSize = Value < 1 ? 1 : Value; }
  TResizeStyle ResizeStyle() const { return FResizeStyle; }
  void SetResizeStyle(TResizeStyle Value) { FResizeStyle = Value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value) { FShowHint = Value; }
  int Tag() const { return 0; }

  TCanResizeEvent OnCanResize;
  TNotifyEvent OnMoved;
  TNotifyEvent OnPaint;

  // The control a drag would size: the first visible, enabled sibling whose rectangle holds the
  // point just outside the sized side; nullptr when there is none.
  QWidget* FindSizedControl() const;
  // True while a drag runs.
  bool Dragging() const { return FControl != nullptr; }

 protected:
  virtual bool QueryResize(std::int32_t& NewSize);
  virtual bool AcceptNewSize(std::int32_t& NewSize);
  virtual void EndSizing();

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::int32_t ControlSize() const;
  std::int32_t MouseDelta(const QPointF& globalPos) const;
  void ApplyNewSize();
  void ShowDragLine();
  void HideDragLine();

  QPointer<QWidget> FControl;  // the control being sized; null when no drag runs
  QPointer<QWidget> FLine;     // the drag line of rsLine and rsPattern
  QPointF FDownGlobal;
  std::int32_t FDownSize = 0;  // the sized control's size at button-down
  bool FAutoSnap = true;
  bool FBeveled = false;
  bool FParentColor = true;
  bool FShowHint = true;
  bool FFilterInstalled = false;
  TAlign FAlign = alLeft;
  TColor FColor = clBtnFace;
  std::int32_t FMinSize = 1;
  std::int32_t FNewSize = 0;
  std::int32_t FOldSize = -1;
  std::int32_t FSplit = 0;
  TResizeStyle FResizeStyle = rsPattern;
};

// Gives a widget a new height or width. A widget managed by its parent's layout gets a fixed
// size (a plain resize would be undone by the layout); any other is resized directly.
void SetWidgetHeight(QWidget* w, int height);
void SetWidgetWidth(QWidget* w, int width);

}  // namespace vexil
