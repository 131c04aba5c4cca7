#pragma once
// A list box whose hint follows the item under the mouse, whose right mouse button toggles an
// item's selection, whose Delete key removes the selected items, and which reports every
// added, inserted or deleted item through one event.
#include <QListWidget>
#include <functional>
#include <string>

namespace vexil {

enum TLBNotifications { lbAdded, lbInserted, lbDeleted };
class TVexilListBox;
using TLBNotifyEvent = std::function<void(TVexilListBox* sender, TLBNotifications command)>;

class TVexilListBox : public QListWidget {
 public:
  explicit TVexilListBox(QWidget* owner = nullptr);

  // Deletes the selected items and selects the item that took the place of the first of
  // them; with nothing selected only the error signal sounds.
  virtual void DeleteSelected();
  int CountSelected() const;
  // The text of the selected item with the lowest index; empty when none is selected.
  std::string FirstSelectedItem() const;

  bool ShowAutoHint() const { return FShowAutoHint; }
  void SetShowAutoHint(bool value) { FShowAutoHint = value; }
  const std::string& HintUserText() const { return FHintUserText; }
  void SetHintUserText(const std::string& value) { FHintUserText = value; }
  bool Respond2DeleteKey() const { return FRespond2DeleteKey; }
  void SetRespond2DeleteKey(bool value) { FRespond2DeleteKey = value; }
  bool MultiSelect() const { return selectionMode() != QAbstractItemView::SingleSelection; }
  void SetMultiSelect(bool value);
  bool RightClickSelects() const { return FRightClickSelects; }
  void SetRightClickSelects(bool value) { FRightClickSelects = value; }
  // Hints are shown at all (the control's own switch, under ShowAutoHint).
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value) { FShowHint = value; }
  // The widest item text in the list's font + 6 pixels.
  int ScrollWidth() const { return FScrollWidth; }
  void SetScrollWidth(int value) { FScrollWidth = value; }

  TLBNotifyEvent OnChange;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void UpdateScrollWidth();
  void RowsInserted(int first, int last);
  void RowsRemoved(int first, int last);
  QListWidgetItem* ExistingItemAt(const QPoint& pos) const;

  bool FRespond2DeleteKey = true;
  bool FShowAutoHint = true;
  bool FRightClickSelects = true;
  std::string FHintUserText;
  bool FShowHint = true;
  int FScrollWidth = 6;
};

}  // namespace vexil
