/*
 * Drives a file list widget against a real temporary folder and checks its ordering, masks,
 * selection, events and Delete key handling. The fixture puts the list inside a form, fills the
 * folder, installs desktop services and points the list at the folder, so a fixture test starts
 * with four visible rows and nothing selected. User input arrives as synthetic Qt events, and a
 * recording notifier supplies the answers to questions and keeps the messages. Several tests
 * change the folder behind the list's back and then check what a re-read makes of it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "QtPlatform.h"
#include "VexilFileListBox.h"
#include "VexilTestUtil.h"

namespace fs = std::filesystem;
using namespace vexil;
using vexil::testing::RecordingNotifier;
using vexil::testing::TempDir;
using vexil::testing::WriteFileBytes;

namespace {

std::vector<std::string> Items(const TVexilFileList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Item(i));
  return out;
}

// The browser's explorer panel: the file list is found by its component name.
class FileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each file holds its own name as its content, which lets a later test tell that a file was
    // left untouched.
    for (const char* name : {"b.scf", "A.ab1", "a.ab1", "c.txt", ".hidden.scf"})
      WriteFileBytes(dir.path() / name, name);
    // A folder whose name would pass a "*.scf" mask, so its absence from the rows is due to its
    // being a folder.
    fs::create_directory(dir.path() / "sub.scf");
    // The form owns the list as its Qt child and deletes it; the fixture's pointer is just a view
    // of it.
    auto* made = new TVexilFileList(&form);
    made->setObjectName("FilesList");
    list = form.findChild<TVexilFileList*>("FilesList");
    ASSERT_NE(list, nullptr);
    list->resize(200, 200);
    form.resize(220, 220);
    form.show();
    SetDesktopServices(&desktop);
    list->SetDirectory(dir.str());
  }
  // The services object is a fixture member, so the global pointer to it has to be cleared before
  // the fixture is destroyed.
  void TearDown() override { SetDesktopServices(nullptr); }

  // sendEvent delivers synchronously and straight to the list, so no keyboard focus or event loop
  // is needed and the handlers have run on return.
  void Key(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &press);
    QCoreApplication::sendEvent(list, &release);
  }
  // Item views take mouse input through their viewport, and visualItemRect is in viewport
  // coordinates, so both events go there. The row must be laid out, hence the resize and show in
  // SetUp.
  void ClickItem(int row) {
    const QPointF at = list->visualItemRect(list->item(row)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &press);
    QCoreApplication::sendEvent(list->viewport(), &release);
  }
  // XDG_DATA_HOME must be set before this is called, since a path cannot be built from the null
  // that getenv would return.
  fs::path Trash() const { return fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files"; }

  TempDir dir;
  QWidget form;
  TVexilFileList* list = nullptr;
  TQtDesktopServices desktop;
};

}  // namespace

// "_" (0x5F) sorts before "a" (0x61) but would follow "A" (0x41), so the expected order needs
// folding to lower case. "B" precedes "b" by the byte tie-break, "a10" precedes "A2" because
// digits compare as characters, and the UTF-8 bytes of "ä" lie above ASCII.
TEST(FileListOrder, NamesSortWithoutCaseThenBytewise) {
  std::vector<std::string> names{"b", "B", "a10", "A2", "_x", "ä", "a"};
  std::sort(names.begin(), names.end(), [](auto& a, auto& b) { return NameLess(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"_x", "a", "a10", "A2", "B", "b", "ä"}));
}

TEST(FileListOrder, MasksMatchWithoutCase) {
  // A mask must cover the whole name, so "*ce" fails on "trace.ab1". A star may match nothing or
  // run across dots, and "*.*" accepts a name without a dot.
  const struct {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {{"x.SCF", "*.scf", true},
               {"x.scf", "*.ab1", false},
               {"noext", "*.*", true},
               {"trace.ab1", "tr?ce.*", true},
               {"trace.ab1", "*ce", false},
               {"a.b.c", "*.c", true},
               {"", "*", true},
               {"abc", "a*b*c*", true}};
  for (const auto& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST_F(FileListTest, ListsTheFolderFilesInNameOrder) {
  EXPECT_EQ(list->toolTip(), "Press the \"Delete\" key to delete the selected file from disk.");
  // The Delete key tests below rely on both of these defaults without setting them.
  EXPECT_TRUE(list->DelDeletesFile());
  EXPECT_TRUE(list->DelShowConfirm());
  // Folders and hidden files are not listed; "A" before "a" only as the tie-break.
  EXPECT_EQ(Items(*list), (std::vector<std::string>{"A.ab1", "a.ab1", "b.scf", "c.txt"}));
  EXPECT_EQ(list->ItemIndex(), -1);

  list->SetFileType(ftNormal | ftHidden);
  EXPECT_EQ(Items(*list),
            (std::vector<std::string>{".hidden.scf", "A.ab1", "a.ab1", "b.scf", "c.txt"}));
  // Masks are separated by semicolons, and the new mask shows in the rows without a call to
  // Update.
  list->SetMask("*.SCF;*.ab1");
  EXPECT_EQ(Items(*list), (std::vector<std::string>{".hidden.scf", "A.ab1", "a.ab1", "b.scf"}));
}

TEST_F(FileListTest, RefreshKeepsTheSelectionWhileTheFileIsThere) {
  list->SelectItem(std::string("B.SCF"));
  EXPECT_EQ(list->SelectedItem(), "b.scf");
  EXPECT_EQ(list->FileName(), dir.str() + "/b.scf");
  // "0new.scf" sorts in front of everything, pushing b.scf from row 2 to row 3; the selection has
  // to follow the name, not the row number.
  WriteFileBytes(dir.path() / "0new.scf", "");
  list->Update();
  EXPECT_EQ(list->SelectedItem(), "b.scf");
  EXPECT_EQ(list->ItemIndex(), 3);

  fs::remove(dir.path() / "b.scf");
  list->ReadFileNames();
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(list->SelectedItem(), "");
  EXPECT_EQ(list->FileName(), "");
}

TEST_F(FileListTest, SelectItemOutOfRangeSelectsNothingAndFiresNothing) {
  int changes = 0;
  list->OnChange = [&](QObject*) { ++changes; };
  list->SelectItem(1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list->ItemIndex(), 1);
  // The first position clears the selection made above and the others find it already empty; none
  // of them may fire OnChange, so the count stays at 1.
  for (const int pos : {list->Count(), list->Count() + 3, -1, -5}) {
    list->SelectItem(pos);
    EXPECT_EQ(list->ItemIndex(), -1) << pos;
    EXPECT_EQ(list->selectedItems().size(), 0) << pos;
  }
  EXPECT_EQ(changes, 1);
  // Selecting the item already selected by name changes nothing.
  list->SelectItem(2);
  // This name resolves to row 2, which is already selected, and the next one matches no row.
  // Unlike an out-of-range position, an unknown name leaves the selection alone, so SelectItem(2)
  // accounts for the one further change.
  list->SelectItem(std::string("B.scf"));
  list->SelectItem(std::string("no such file"));
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(list->ItemIndex(), 2);
}

TEST_F(FileListTest, MovingTheSelectionReportsTheOldAndNewItem) {
  std::vector<std::pair<int, int>> moves;
  list->OnChangeEx = [&](TVexilFileList*, int cur, int prev) { moves.push_back({cur, prev}); };
  EXPECT_TRUE(list->MoveSelectionDwn());  // from nothing selected
  EXPECT_EQ(list->ItemIndex(), 0);
  EXPECT_FALSE(list->MoveSelectionUp());
  EXPECT_TRUE(list->MoveSelectionDwn());
  EXPECT_TRUE(list->MoveSelectionUp());
  list->SelectItem(list->Count() - 1);
  EXPECT_FALSE(list->MoveSelectionDwn());
  // Pairs are (current, previous): -1 to 0, 0 to 1, then 1 back to 0. The refused moves at either
  // end and the jump by SelectItem add no entry.
  EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, -1}, {1, 0}, {0, 1}}));
}

TEST_F(FileListTest, UserClicksAndKeysFireClickAndChange) {
  std::vector<std::string> events;
  list->OnClick = [&](QObject*) { events.push_back("click"); };
  list->OnChange = [&](QObject*) { events.push_back("change"); };
  list->OnChangeEx = [&](TVexilFileList*, int cur, int prev) {
    events.push_back("changeEx " + std::to_string(cur) + " " + std::to_string(prev));
  };
  ClickItem(2);
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(events, (std::vector<std::string>{"click", "changeEx 2 -1", "change"}));
  events.clear();
  Key(Qt::Key_Down);
  EXPECT_EQ(list->ItemIndex(), 3);
  // A key that moves the selection reports a click as well, in the same order as the mouse.
  EXPECT_EQ(events, (std::vector<std::string>{"click", "changeEx 3 2", "change"}));
  events.clear();
  // The program's own selection fires only what it documents.
  list->SelectItemClick(0);
  // OnChange fires twice here, once ahead of the click and once after OnChangeEx.
  EXPECT_EQ(events, (std::vector<std::string>{"change", "click", "changeEx 0 3", "change"}));
  events.clear();
  list->SimulateClickCurItem();
  EXPECT_EQ(events, std::vector<std::string>{"click"});
}

TEST_F(FileListTest, DeleteKeyAnsweredNoKeepsTheFileAndRereads) {
  RecordingNotifier notifier;
  notifier.ConfirmAnswer = false;
  list->SelectItem(std::string("b.scf"));
  // Written after the list was read, so its appearance below proves that answering no still
  // re-reads the folder.
  WriteFileBytes(dir.path() / "d.scf", "");
  Key(Qt::Key_Delete);
  ASSERT_EQ(notifier.Confirmations.size(), 1u);
  EXPECT_EQ(notifier.Confirmations[0].caption, "Confirmation");
  EXPECT_EQ(notifier.Confirmations[0].text,
            "Are you sure you want to delete this file?\r\n" + dir.str() + "/b.scf");
  EXPECT_TRUE(fs::exists(dir.path() / "b.scf"));
  EXPECT_EQ(Items(*list).back(), "d.scf");  // re-read
  EXPECT_EQ(list->SelectedItem(), "b.scf");
  EXPECT_TRUE(notifier.Messages.empty());
}

TEST_F(FileListTest, DeleteKeyAnsweredYesMovesTheFileToTheTrash) {
  RecordingNotifier notifier;
  notifier.ConfirmAnswer = true;
  std::string before;
  list->OnBeforeDelete = [&](TVexilFileList*, const std::string& name) { before = name; };
  WriteFileBytes(dir.path() / "gone.scf", "trace");
  // The new file has to be in the rows before it can be selected, because selecting an unknown
  // name does nothing.
  list->Update();
  list->SelectItem(std::string("gone.scf"));
  Key(Qt::Key_Delete);
  EXPECT_EQ(before, dir.str() + "/gone.scf");
  EXPECT_FALSE(fs::exists(dir.path() / "gone.scf"));
  // Finding the original bytes in the trash shows that the file was moved there rather than
  // erased.
  EXPECT_EQ(vexil::testing::ReadFileBytes(Trash() / "gone.scf"), "trace");
  EXPECT_EQ(Items(*list), (std::vector<std::string>{"A.ab1", "a.ab1", "b.scf", "c.txt"}));
  EXPECT_TRUE(notifier.Messages.empty());

  // Without confirmation no question is asked.
  list->SetDelShowConfirm(false);
  list->SelectItem(std::string("c.txt"));
  Key(Qt::Key_Delete);
  // Still the single question from the first deletion.
  EXPECT_EQ(notifier.Confirmations.size(), 1u);
  EXPECT_FALSE(fs::exists(dir.path() / "c.txt"));
}

TEST_F(FileListTest, TrashThatCannotTakeTheFileWarnsAndDeletesNothing) {
  RecordingNotifier notifier;
  notifier.ConfirmAnswer = true;
  // A plain file stands where the data folder should be, so no trash folder can be created beneath
  // it, whatever rights the test runs with.
  const std::string blocker = dir / "no-trash";
  WriteFileBytes(blocker, "");
  // Copied into a string because the pointer from getenv may become invalid once setenv changes
  // the variable.
  const std::string saved = std::getenv("XDG_DATA_HOME");
  setenv("XDG_DATA_HOME", blocker.c_str(), 1);
  list->Update();
  list->SelectItem(std::string("b.scf"));
  Key(Qt::Key_Delete);
  // Restored before the assertions, as a failing ASSERT leaves the test at once and later tests
  // would inherit the broken folder.
  setenv("XDG_DATA_HOME", saved.c_str(), 1);
  EXPECT_EQ(vexil::testing::ReadFileBytes(dir.path() / "b.scf"), "b.scf");
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_EQ(notifier.Messages[0].kind, TMsgKind::mkWarning);
  EXPECT_EQ(notifier.Messages[0].text, "Cannot delete file.\r\n" + dir.str() + "/b.scf");
}

TEST_F(FileListTest, DeleteOfAFileThatHasGoneOnlyReportsIt) {
  RecordingNotifier notifier;
  list->SelectItem(std::string("c.txt"));
  // The row stays listed and selected although its file is gone, so the key press meets a stale
  // entry.
  fs::remove(dir.path() / "c.txt");
  Key(Qt::Key_Delete);
  EXPECT_TRUE(notifier.Confirmations.empty());
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_EQ(notifier.Messages[0].text, "File \"" + dir.str() + "/c.txt\" does not exist");
}

TEST_F(FileListTest, DeleteKeyWithoutFileDeletionRemovesOnlyTheItem) {
  list->SetMask("*.scf;*.ab1");  // three items
  ASSERT_EQ(list->Count(), 3);
  list->SetDelDeletesFile(false);
  std::vector<std::pair<std::string, int>> deleted;
  // This handler receives the bare item name and its row, whereas OnBeforeDelete receives the full
  // path.
  list->OnDeleteItem = [&](TVexilFileList*, const std::string& name, int pos) {
    deleted.push_back({name, pos});
  };
  list->SelectItem(2);
  Key(Qt::Key_Delete);
  EXPECT_EQ(deleted, (std::vector<std::pair<std::string, int>>{{"b.scf", 2}}));
  EXPECT_TRUE(fs::exists(dir.path() / "b.scf"));
  EXPECT_EQ(Items(*list), (std::vector<std::string>{"A.ab1", "a.ab1"}));
  // Row 2 was the last one, so the selection falls back to the new last row.
  EXPECT_EQ(list->ItemIndex(), 1);

  // Nothing selected: nothing happens.
  list->SelectItem(-1);
  Key(Qt::Key_Delete);
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(deleted.size(), 1u);
}

TEST_F(FileListTest, MultiSelectionCanBeInvertedAndCleared) {
  list->SetMultiSelect(true);
  list->SelectItem(1);
  list->InvertSelection();
  EXPECT_FALSE(list->Selected(1));
  EXPECT_TRUE(list->Selected(0));
  EXPECT_TRUE(list->Selected(2));
  EXPECT_TRUE(list->Selected(3));
  list->DeselectAll();
  EXPECT_TRUE(list->selectedItems().isEmpty());
}

TEST_F(FileListTest, ApplyFilePathShowsTheFolderAndSelectsTheFile) {
  TempDir other;
  WriteFileBytes(other.path() / "x.scf", "");
  WriteFileBytes(other.path() / "y.scf", "");
  // The path is split into folder and name, and the name is matched without case: "Y.scf" selects
  // y.scf, which is not the first row.
  list->ApplyFilePath(other / "Y.scf");
  EXPECT_EQ(list->Directory(), other.str());
  EXPECT_EQ(list->SelectedItem(), "y.scf");
}
