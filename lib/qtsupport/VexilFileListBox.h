#pragma once
// The files of one folder, with selection helpers, a change event that tells the previous
// item, and deletion (to the trash) with the Delete key.
#include <QListWidget>
#include <functional>
#include <string>
#include <string_view>

#include "QtPlatform.h"
#include "VexilTPU.h"  // NameLess, SameText, MatchesMask

namespace vexil {

class TVexilFileList;
using TOnSelChanged =
    std::function<void(TVexilFileList* sender, int currentItem, int previousItem)>;
using TOnDeleteItem =
    std::function<void(TVexilFileList* sender, const std::string& itemName, int itemPos)>;
using TOnDeleteFile = std::function<void(TVexilFileList* sender, const std::string& fileName)>;

// Which files are listed. Hidden means a name beginning with "."; the read-only, system and
// archive kinds have no meaning of their own here and list nothing extra.
enum TFileTypeFlag : unsigned {
  ftReadOnly = 1,
  ftHidden = 2,
  ftSystem = 4,
  ftArchive = 32,
  ftNormal = 128,
};

class TVexilFileList : public QListWidget {
 public:
  explicit TVexilFileList(QWidget* parent = nullptr);

  // ---- the file list itself
  const std::string& Directory() const { return FDirectory; }
  void SetDirectory(const std::string& folder);
  // Masks separated by ";", such as "*.scf;*.ab1".
  const std::string& Mask() const { return FMask; }
  void SetMask(const std::string& mask);
  unsigned FileType() const { return FFileType; }
  void SetFileType(unsigned fileType);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool value);
  // The selected file with its folder; empty when nothing is selected.
  std::string FileName() const;
  // Shows the folder of the path and selects the file in it.
  void ApplyFilePath(const std::string& path);
  // Re-reads the folder.
  void Update() { ReadFileNames(); }

  int Count() const { return count(); }
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The name of the item, as the file system holds it.
  std::string Item(int index) const;
  bool Selected(int index) const;
  void SetSelected(int index, bool value);

  // ---- selection helpers
  std::string SelectedItem() const;
  void SelectItem(int itemPos);
  void SelectItem(const std::string& itemName);
  void SelectFirstItem();
  void SelectItemClick(int itemPos);
  void SimulateClickCurItem();
  void InvertSelection();
  void DeselectAll();
  bool MoveSelectionUp();
  bool MoveSelectionDwn();

  // Keeps the selection by name when the file is still there.
  virtual void ReadFileNames();
  void DeleteCurrentFile();

  bool DelDeletesFile() const { return FDeleteFile; }
  void SetDelDeletesFile(bool value) { FDeleteFile = value; }
  bool DelShowConfirm() const { return FDelConfirm; }
  void SetDelShowConfirm(bool value) { FDelConfirm = value; }

  TOnSelChanged OnChangeEx;
  TOnDeleteItem OnDeleteItem;
  TOnDeleteFile OnBeforeDelete;
  TNotifyEvent OnChange;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;

 protected:
  // The user picked an item (mouse or keyboard).
  virtual void Click();
  // The selection moved away from the one remembered.
  virtual void Change();
  virtual void KeyUp(int key);
  // The names of the folder's files in listing order.
  virtual void ReadFolder();

  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

  void AddName(const std::string& name);

 private:
  bool FDeleteFile = true;
  bool FDelConfirm = true;
  bool FMultiSelect = false;
  std::string FDirectory;
  std::string FMask = "*.*";
  unsigned FFileType = ftNormal;
  int FLastSel = -1;
};

}  // namespace vexil
