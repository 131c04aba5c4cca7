/*
 * Shows one directory as an indented list: the chain of parents from the root, the directory
 * itself, then its sorted subfolders. Calling code, double clicks and the Enter key all navigate
 * through SetDirectory, which normalises the path, rebuilds the rows, passes the folder to an
 * attached file list and then calls OnChange. Each row carries its name, full path, level and kind
 * as item data; the delegate indents by the level, and OpenCurrent navigates by the path.
 */
#include "VexilDirectoryListBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "VexilFileListBox.h"
#include "VexilTPU.h"

namespace vexil {
namespace fs = std::filesystem;

namespace {

QString ToQ(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Each level of the path is drawn one step further in.
class TLevelDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem shifted(option);
    // Eight pixels per level: a level 3 row starts 24 pixels further right.
    shifted.rect.adjust(Indent(index), 0, 0, 0);
    QStyledItemDelegate::paint(painter, shifted, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.rwidth() += Indent(index);
    return s;
  }

 private:
  static int Indent(const QModelIndex& index) {
    return 8 * std::max(0, index.data(TVexilDirListBox::kLevelRole).toInt());
  }
};

// A relative path is completed from the current folder; the rest is done on the text alone, so
// symbolic links stay unresolved. "/usr/lib/../share/" becomes "/usr/share", and only the root
// keeps its slash.
std::string Normalised(const std::string& folder) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(folder), ec);
  if (ec) p = fs::path(folder);
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

TVexilDirListBox::TVexilDirListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new TLevelDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void TVexilDirListBox::SetDirectory(const std::string& folder) {
  if (folder.empty()) return;
  const std::string dir = Normalised(folder);
  // Compared after normalising, so asking for "/tmp/" while "/tmp" is shown neither rereads the
  // folder nor fires OnChange.
  if (dir == FDirectory) return;
  FDirectory = dir;
  BuildList();
  if (FFileList) FFileList->SetDirectory(FDirectory);
  if (OnChange) OnChange(this);
}

std::string TVexilDirListBox::DirectoryTrail() const {
  return WithTrailingDelimiter(FDirectory);
}

void TVexilDirListBox::SetFileList(TVexilFileList* list) {
  FFileList = list;
  if (FFileList && !FDirectory.empty()) FFileList->SetDirectory(FDirectory);
}

void TVexilDirListBox::SetShowHidden(bool value) {
  if (value == FShowHidden) return;
  FShowHidden = value;
  Update();
}

void TVexilDirListBox::SetShowSystem(bool value) {
  if (value == FShowSystem) return;
  FShowSystem = value;
  Update();
}

std::string TVexilDirListBox::Item(int index) const {
  if (index < 0 || index >= count()) return {};
  return item(index)->data(Qt::UserRole).toByteArray().toStdString();
}

std::string TVexilDirListBox::GetItemPath(int index) const {
  if (index < 0 || index >= count()) return {};
  return item(index)->data(kPathRole).toByteArray().toStdString();
}

void TVexilDirListBox::AddFolderItem(const std::string& text, const std::string& path, int level,
                                     TItemKind kind) {
  // Indexed by the kind, so the order here must match the values of TItemKind.
  static const QStyle::StandardPixmap pictures[] = {QStyle::SP_DirOpenIcon, QStyle::SP_DirOpenIcon,
                                                    QStyle::SP_DirClosedIcon};
  auto* it = new QListWidgetItem(style()->standardIcon(pictures[kind]), ToQ(text));
  // The raw bytes are kept beside the shown text, because ToQ replaces invalid UTF-8 and such a
  // name could not be turned back into its path.
  it->setData(Qt::UserRole, QByteArray::fromStdString(text));
  it->setData(kPathRole, QByteArray::fromStdString(path));
  it->setData(kLevelRole, level);
  it->setData(kKindRole, static_cast<int>(kind));
  addItem(it);
}

// Appends to the list and returns how many names it added. An error while opening or advancing
// ends the loop quietly and keeps the names found so far.
int TVexilDirListBox::ReadSubFolders(const std::string& folder,
                                     std::vector<std::string>& list) const {
  int found = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code sec;
    // This follows symbolic links, so a link to a folder is listed; an entry whose status cannot
    // be read is skipped.
    if (!it->is_directory(sec)) continue;
    const std::string name = it->path().filename().string();
    if (name == "." || name == ".." || name == "System Volume Information") continue;
    if (!FShowHidden && !name.empty() && name[0] == '.') continue;
    list.push_back(name);
    ++found;
  }
  return found;
}

// For "/usr/share" the rows are "/" at level 0, "usr" at 1, "share" at 2 as the current one, and
// its subfolders at 3.
void TVexilDirListBox::BuildList() {
  setUpdatesEnabled(false);
  clear();
  if (!FDirectory.empty()) {
    // "/" first, one opened item per component, then the current folder itself.
    std::vector<std::string> parts;
    for (const auto& part : fs::path(FDirectory).relative_path()) {
      const std::string s = part.string();
      if (!s.empty()) parts.push_back(s);
    }
    std::string path = "/";
    AddFolderItem("/", path, 0, parts.empty() ? ikCurrent : ikOpened);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      path = WithTrailingDelimiter(path) + parts[i];
      AddFolderItem(parts[i], path, static_cast<int>(i) + 1,
                    i + 1 == parts.size() ? ikCurrent : ikOpened);
    }
    // Taken before the subfolders are added, while the last row is still the current folder: row 2
    // for "/usr/share".
    const int current = count() - 1;
    std::vector<std::string> subFolders;
    ReadSubFolders(FDirectory, subFolders);
    std::sort(subFolders.begin(), subFolders.end(),
              [](const std::string& a, const std::string& b) { return NameLess(a, b); });
    for (const auto& name : subFolders)
      AddFolderItem(name, WithTrailingDelimiter(FDirectory) + name,
                    static_cast<int>(parts.size()) + 1, ikClosed);
    setCurrentRow(current);
  }
  setUpdatesEnabled(true);
}

void TVexilDirListBox::OpenCurrent() {
  // A copy, since SetDirectory clears the items; without a current row it is empty and nothing
  // happens.
  const std::string path = GetItemPath(currentRow());
  if (!path.empty()) SetDirectory(path);
}

void TVexilDirListBox::mousePressEvent(QMouseEvent* event) {
  QListWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()) && OnClick)
    OnClick(this);
}

void TVexilDirListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  // Without the item check, a double click on the blank area would open the current row.
  if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint())) OpenCurrent();
}

void TVexilDirListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OpenCurrent();
    return;
  }
  QListWidget::keyPressEvent(event);
}

}  // namespace vexil
