/*
 * Fills a list widget with the regular files of one folder that pass a type filter and a mask, and
 * turns selection moves into callbacks. A changed folder, mask or type is stored first and then
 * re-read through ReadFileNames, which refills the list by ReadFolder and picks the old name
 * again. Mouse and keyboard picks run through Click and then Change, which compares the row with
 * FLastSel, the last row reported there. SelectItem fires OnChange by itself and leaves FLastSel
 * alone, so a Click that follows it can still tell that the row moved.
 */
#include "VexilFileListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "VexilTPU.h"

namespace vexil {
namespace fs = std::filesystem;

namespace {

QString ToQ(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

TVexilFileList::TVexilFileList(QWidget* parent) : QListWidget(parent) {
  setToolTip(QStringLiteral("Press the \"Delete\" key to delete the selected file from disk."));
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void TVexilFileList::SetDirectory(const std::string& folder) {
  // Trailing slashes go first, so "/data/runs//" and "/data/runs" count as the same folder and
  // cause no second read; the size test keeps the root "/" whole.
  std::string dir = folder;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir == FDirectory) return;
  FDirectory = dir;
  ReadFileNames();
}

void TVexilFileList::SetMask(const std::string& mask) {
  if (mask == FMask) return;
  FMask = mask;
  ReadFileNames();
}

void TVexilFileList::SetFileType(unsigned fileType) {
  if (fileType == FFileType) return;
  FFileType = fileType;
  ReadFileNames();
}

// The flag does more than set Qt's mode: ItemIndex then accepts a current row that is not
// selected, and SetItemIndex adds to the selection instead of replacing it.
void TVexilFileList::SetMultiSelect(bool value) {
  FMultiSelect = value;
  setSelectionMode(value ? QAbstractItemView::ExtendedSelection
                         : QAbstractItemView::SingleSelection);
}

std::string TVexilFileList::FileName() const {
  const int i = ItemIndex();
  if (i < 0) return {};
  return WithTrailingDelimiter(FDirectory) + Item(i);
}

void TVexilFileList::ApplyFilePath(const std::string& path) {
  const fs::path p(path);
  // A bare name such as "a.scf" has no parent path and is looked up in the folder already shown;
  // "/data/a.scf" switches to "/data" first.
  if (p.has_parent_path() && p.filename() != p) SetDirectory(p.parent_path().string());
  const std::string name = p.filename().string();
  for (int i = 0; i < count(); ++i) {
    if (SameText(Item(i), name)) {
      SetItemIndex(i);
      Change();
      return;
    }
  }
}

int TVexilFileList::ItemIndex() const {
  const int row = currentRow();
  if (row < 0 || row >= count()) return -1;
  // One-item lists: the current row only counts while it is selected.
  if (!FMultiSelect && !item(row)->isSelected()) return -1;
  return row;
}

// Moves the selection without firing this class's callbacks; callers that want them call Change or
// OnChange afterwards. An index out of range clears the selection.
void TVexilFileList::SetItemIndex(int index) {
  if (index < 0 || index >= count()) {
    clearSelection();
    setCurrentRow(-1, QItemSelectionModel::Clear);
    return;
  }
  setCurrentRow(index, FMultiSelect ? QItemSelectionModel::Current | QItemSelectionModel::Select
                                    : QItemSelectionModel::ClearAndSelect);
}

std::string TVexilFileList::Item(int index) const {
  if (index < 0 || index >= count()) return {};
  return item(index)->data(Qt::UserRole).toByteArray().toStdString();
}

bool TVexilFileList::Selected(int index) const {
  return index >= 0 && index < count() && item(index)->isSelected();
}

void TVexilFileList::SetSelected(int index, bool value) {
  if (index >= 0 && index < count()) item(index)->setSelected(value);
}

void TVexilFileList::AddName(const std::string& name) {
  auto* it = new QListWidgetItem(ToQ(name));
  // The label is decoded as UTF-8 for display, which can alter bytes that are not valid UTF-8. The
  // raw name is kept beside it, and Item reads that one, so paths built from it still match the
  // disk.
  it->setData(Qt::UserRole, QByteArray::fromStdString(name));
  addItem(it);
}

std::string TVexilFileList::SelectedItem() const {
  return Item(ItemIndex());
}

void TVexilFileList::SelectItem(int itemPos) {
  // Needed in multi-select mode, where the calls below only add a row and would leave the earlier
  // ones selected.
  DeselectAll();
  // A negative position ends like one past the end: nothing selected, no event.
  if (itemPos < 0 || itemPos >= count()) {
    setCurrentRow(-1, QItemSelectionModel::Clear);
    return;
  }
  SetSelected(itemPos, true);
  SetItemIndex(itemPos);
  if (OnChange) OnChange(this);
}

// Does nothing, and fires nothing, when the name is already selected or is not in the list; the
// present selection then stays.
void TVexilFileList::SelectItem(const std::string& itemName) {
  if (count() == 0 || SameText(SelectedItem(), itemName)) return;
  for (int i = 0; i < count(); ++i) {
    if (SameText(Item(i), itemName)) {
      SelectItem(i);
      return;
    }
  }
}

void TVexilFileList::SelectFirstItem() {
  if (count() > 0) SelectItem(0);
}

void TVexilFileList::SelectItemClick(int itemPos) {
  if (count() == 0) return;
  SelectItem(itemPos);
  Click();
}

void TVexilFileList::SimulateClickCurItem() {
  if (ItemIndex() >= 0) Click();
}

void TVexilFileList::InvertSelection() {
  for (int i = 0; i < count(); ++i) item(i)->setSelected(!item(i)->isSelected());
}

void TVexilFileList::DeselectAll() {
  clearSelection();
}

bool TVexilFileList::MoveSelectionUp() {
  // Read before SelectItem moves the row, since OnChangeEx reports it as the previous one. Both
  // row 0 and "none" (-1) stop the move.
  const int old = ItemIndex();
  if (count() == 0 || old < 1) return false;
  SelectItem(old - 1);
  if (OnChangeEx) OnChangeEx(this, ItemIndex(), old);
  return true;
}

bool TVexilFileList::MoveSelectionDwn() {
  const int old = ItemIndex();
  // With nothing selected old is -1, so in a list of five the move goes to row 0; from row 4 it
  // stops.
  if (count() == 0 || old >= count() - 1) return false;
  SelectItem(old + 1);
  if (OnChangeEx) OnChangeEx(this, ItemIndex(), old);
  return true;
}

void TVexilFileList::ReadFolder() {
  clear();
  if (FDirectory.empty()) return;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(FDirectory, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // A separate error code: an entry that cannot be examined is skipped, while an error in ec
    // ends the walk with the names found so far.
    std::error_code sec;
    if (!it->is_regular_file(sec)) continue;
    const std::string name = it->path().filename().string();
    const bool hidden = !name.empty() && name[0] == '.';
    // Dot files need ftHidden and the others need ftNormal. The default ftNormal leaves out
    // ".profile"; ftHidden | ftNormal lists both kinds.
    if (hidden ? !(FFileType & ftHidden) : !(FFileType & ftNormal)) continue;
    bool match = false;
    std::size_t from = 0;
    // Tries the masks one by one. For "*.scf;*.ab1" the first ";" is at 5, giving "*.scf", and the
    // search goes on from 6 with "*.ab1". Empty pieces match nothing, so an empty FMask lists no
    // files. The first hit ends the loop, so a name is added once.
    for (;;) {
      const std::size_t at = FMask.find(';', from);
      const std::string mask =
          FMask.substr(from, at == std::string::npos ? std::string::npos : at - from);
      if (!mask.empty() && MatchesMask(name, mask)) {
        match = true;
        break;
      }
      if (at == std::string::npos) break;
      from = at + 1;
    }
    if (match) names.push_back(name);
  }
  // The directory iterator promises no order, so the names are sorted before any item is made.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NameLess(a, b); });
  for (const auto& n : names) AddName(n);
}

void TVexilFileList::ReadFileNames() {
  // Taken before ReadFolder clears the items. Row numbers of the old list mean nothing in the new
  // one, hence the name is kept and FLastSel is reset.
  const std::string selected = SelectedItem();
  ReadFolder();
  FLastSel = -1;
  SelectItem(selected);
}

void TVexilFileList::DeleteCurrentFile() {
  const std::string name = FileName();
  if (!CheckFileExistsMsg(name)) return;
  if (OnBeforeDelete) OnBeforeDelete(this, name);
  const int code = ShellDeleteFile(true, FDelConfirm, name);
  if (code != 0)
    ShowWarningBox("Cannot delete file.\r\n" + name);
  else
    Update();
}

void TVexilFileList::Click() {
  if (OnClick) OnClick(this);
  // A repeated click on the remembered row gives OnClick alone.
  if (FLastSel != ItemIndex()) Change();
}

void TVexilFileList::Change() {
  const int index = ItemIndex();
  // Must run before FLastSel is overwritten, as it passes the old value on as the previous item.
  if (count() > 0 && index != FLastSel && OnChangeEx) OnChangeEx(this, index, FLastSel);
  FLastSel = index;
  if (OnChange) OnChange(this);
}

void TVexilFileList::KeyUp(int key) {
  if (count() == 0 || key != Qt::Key_Delete) return;
  if (FDeleteFile) {
    DeleteCurrentFile();
    return;
  }
  int i = ItemIndex();
  if (i < 0) return;
  // Called once, for the current item, while it is still in the list, even if several selected
  // rows are about to go.
  if (OnDeleteItem) OnDeleteItem(this, Item(i), i);
  // Rows first: taking an item moves Qt's selection to a neighbour.
  std::vector<int> rows;
  for (int k = 0; k < count(); ++k)
    if (item(k)->isSelected() || k == i) rows.push_back(k);
  // From the highest row down, so the remaining numbers stay valid: of rows 1 and 3, taking 1
  // first would shift 3 to 2. takeItem gives up ownership, so the item is deleted here.
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) delete takeItem(*r);
  // After the last of five rows is removed, 4 becomes 3; an emptied list gives -1 and selects
  // nothing.
  if (i >= count()) i = count() - 1;
  if (i >= 0) {
    SetSelected(i, true);
    SetItemIndex(i);
  }
}

void TVexilFileList::mousePressEvent(QMouseEvent* event) {
  QListWidget::mousePressEvent(event);
  // The base class has already updated the selection that Click reads. A press on the empty area
  // below the items is not a pick.
  if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint())) Click();
}

void TVexilFileList::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  if (OnDblClick) OnDblClick(this);
}

void TVexilFileList::keyPressEvent(QKeyEvent* event) {
  // Compared after the base class has handled the key, so keys that leave the row where it was do
  // not count as a click.
  const int before = ItemIndex();
  QListWidget::keyPressEvent(event);
  if (ItemIndex() != before) Click();
}

void TVexilFileList::keyReleaseEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat()) {
    // A callback run by KeyUp may destroy this widget; the guard then keeps the base class from
    // being called on a dead object. Auto-repeat releases are ignored, so holding Delete down acts
    // once.
    QPointer<TVexilFileList> self(this);
    KeyUp(event->key());
    if (!self) return;
  }
  QListWidget::keyReleaseEvent(event);
}

}  // namespace vexil
