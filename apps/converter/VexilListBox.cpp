/*
 * Turns a Qt list widget into a list box with its own hint, right-click and delete behaviour. The
 * model's row signals drive OnChange, so an insertion or removal is reported the same way whether
 * it comes from DeleteSelected or from a caller. Mouse moves only store the hint text as the
 * widget's tool tip; the later tool tip event shows it. Right-button events stop here, while other
 * buttons and keys go on to QListWidget.
 */
#include "VexilListBox.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "VexilPlatform.h"

namespace vexil {

TVexilListBox::TVexilListBox(QWidget* owner) : QListWidget(owner) {
  SetMultiSelect(true);
  // Without tracking, moves arrive only while a button is held, and the hint could not follow the
  // mouse.
  setMouseTracking(true);
  connect(model(), &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { RowsInserted(first, last); });
  connect(model(), &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex&, int first, int last) { RowsRemoved(first, last); });
}

// The selection mode is the only record of this setting; MultiSelect() reads it back from there.
void TVexilListBox::SetMultiSelect(bool value) {
  setSelectionMode(value ? QAbstractItemView::ExtendedSelection
                         : QAbstractItemView::SingleSelection);
}

// Rows that land behind every existing row were added; any other place is an insertion.
void TVexilListBox::RowsInserted(int first, int last) {
  if (!OnChange) return;
  // The signal comes after the insertion, so count() includes the new rows: two items put behind
  // three give first 3, last 4, count 5, thus lbAdded.
  const bool appended = last == count() - 1;
  for (int i = first; i <= last; ++i) OnChange(this, appended ? lbAdded : lbInserted);
}

void TVexilListBox::RowsRemoved(int first, int last) {
  if (!OnChange) return;
  for (int i = first; i <= last; ++i) OnChange(this, lbDeleted);
}

int TVexilListBox::CountSelected() const {
  return static_cast<int>(selectionModel()->selectedRows().size());
}

std::string TVexilListBox::FirstSelectedItem() const {
  int lowest = -1;
  // The selection comes in no promised order, so the lowest row is searched for.
  for (const QModelIndex& index : selectionModel()->selectedRows())
    if (lowest < 0 || index.row() < lowest) lowest = index.row();
  if (lowest < 0 || lowest >= count()) return {};
  return item(lowest)->text().toStdString();
}

void TVexilListBox::DeleteSelected() {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  if (rows.empty()) {
    Notifier().Beep(1200, 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    Notifier().Beep(200, 70);
    return;
  }
  std::sort(rows.begin(), rows.end());
  const int lowest = rows.front();
  // From the highest row down, so that a removal does not shift the rows still to go. Each
  // takeItem fires OnChange at once, so a handler sees the list half done and must not change its
  // rows.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) delete takeItem(*it);
  clearSelection();
  if (count() == 0) return;
  // Deleting rows 1 and 3 of five selects row 1, formerly row 2; deleting rows 3 and 4 leaves
  // three, so min(3, 2) selects the last.
  setCurrentRow(std::min(lowest, count() - 1), QItemSelectionModel::ClearAndSelect);
}

void TVexilListBox::UpdateScrollWidth() {
  const QFontMetrics metrics(font());
  int widest = 0;
  for (int i = 0; i < count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(item(i)->text()));
  // An empty list gives 6, the field's initial value.
  FScrollWidth = widest + 6;
}

void TVexilListBox::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  UpdateScrollWidth();
}

QListWidgetItem* TVexilListBox::ExistingItemAt(const QPoint& pos) const {
  return itemAt(pos);
}

void TVexilListBox::mouseMoveEvent(QMouseEvent* event) {
  QListWidget::mouseMoveEvent(event);
  if (!FShowAutoHint || !FShowHint || count() == 0) return;
  const QListWidgetItem* under = ExistingItemAt(event->position().toPoint());
  if (!under) {
    setToolTip(QString::fromStdString(FHintUserText));
    if (!FHintUserText.empty()) QToolTip::hideText();
    return;
  }
  const QString hint = QString::fromStdString(FHintUserText) + under->text();
  // Moves within one item leave the text equal, so a visible hint is not hidden by each of them.
  if (toolTip() != hint) {
    setToolTip(hint);
    QToolTip::hideText();  // the next hint shows the new text
  }
}

void TVexilListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) {
    QListWidget::mousePressEvent(event);
    return;
  }
  if (FRightClickSelects) {
    setFocus(Qt::MouseFocusReason);
    if (QListWidgetItem* under = ExistingItemAt(event->position().toPoint())) {
      const int row = this->row(under);
      selectionModel()->select(model()->index(row, 0), QItemSelectionModel::Toggle);
      // NoUpdate moves the current row alone; the default would select by the list's mode and
      // could undo the toggle.
      setCurrentRow(row, QItemSelectionModel::NoUpdate);
    }
  }
  // The item view would select on a right press as on a left one; a list box does not.
  event->accept();
}

void TVexilListBox::mouseReleaseEvent(QMouseEvent* event) {
  // The base class never saw the right press, so it does not get the release either.
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QListWidget::mouseReleaseEvent(event);
}

void TVexilListBox::keyPressEvent(QKeyEvent* event) {
  if (FRespond2DeleteKey && event->key() == Qt::Key_Delete) DeleteSelected();
  QListWidget::keyPressEvent(event);
}

// The hint is the control's own text, set by the mouse moves, not an item's tool tip.
bool TVexilListBox::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (FShowHint && !toolTip().isEmpty())
      QToolTip::showText(help->globalPos(), toolTip(), viewport());
    else
      QToolTip::hideText();
    return true;
  }
  return QListWidget::viewportEvent(event);
}

}  // namespace vexil
