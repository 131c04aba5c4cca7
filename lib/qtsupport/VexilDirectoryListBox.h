#pragma once
// The current folder's path, one item per level, followed by its sub-folders. Builds its
// own list so that hidden folders can be left out; "System Volume Information" never shows.
#include <QListWidget>
#include <string>
#include <vector>

#include "QtPlatform.h"

namespace vexil {

class TVexilFileList;

class TVexilDirListBox : public QListWidget {
 public:
  explicit TVexilDirListBox(QWidget* parent = nullptr);

  const std::string& Directory() const { return FDirectory; }
  // Shows the folder; a real change re-reads the list, passes the folder to the linked file
  // list and fires OnChange. Setting the folder already shown does nothing.
  void SetDirectory(const std::string& folder);
  // Directory with a trailing "/".
  std::string DirectoryTrail() const;
  // The file list that follows this folder (not owned).
  TVexilFileList* FileList() const { return FFileList; }
  void SetFileList(TVexilFileList* list);

  // Hidden folders are those whose names begin with ".".
  bool ShowHidden() const { return FShowHidden; }
  void SetShowHidden(bool value);
  // There is no system attribute here; the value is kept and lists nothing differently.
  bool ShowSystem() const { return FShowSystem; }
  void SetShowSystem(bool value);
  // Re-reads the list.
  void Update() { BuildList(); }

  int Count() const { return count(); }
  int ItemIndex() const { return currentRow(); }
  std::string Item(int index) const;
  // The folder an item stands for.
  std::string GetItemPath(int index) const;
  // Opens the folder of the chosen item (as a double click does).
  void OpenCurrent();

  // The sub-folders of a folder in listing order; folders that cannot be read give none.
  int ReadSubFolders(const std::string& folder, std::vector<std::string>& list) const;

  TNotifyEvent OnChange;
  TNotifyEvent OnClick;

  static constexpr int kLevelRole = Qt::UserRole + 1;
  static constexpr int kPathRole = Qt::UserRole + 2;
  static constexpr int kKindRole = Qt::UserRole + 3;
  enum TItemKind { ikOpened, ikCurrent, ikClosed };

 protected:
  virtual void BuildList();

  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AddFolderItem(const std::string& text, const std::string& path, int level, TItemKind kind);

  bool FShowHidden = true;
  bool FShowSystem = true;
  std::string FDirectory;
  TVexilFileList* FFileList = nullptr;
};

}  // namespace vexil
