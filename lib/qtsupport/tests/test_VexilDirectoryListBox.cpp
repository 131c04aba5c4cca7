/*
 * Checks a folder list that shows the path from the root down to the current folder, followed by
 * that folder's sub-folders. The fixture builds a small tree in a temporary folder, and each test
 * points the list at a folder and reads rows, kinds and levels back. A subclass counts rebuilds,
 * so tests can tell a reread from a call that changed nothing. Row numbers are computed from the
 * current folder's row, because the depth of the temporary folder varies.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <filesystem>

#include "VexilDirectoryListBox.h"
#include "VexilFileListBox.h"
#include "VexilGccBugs.h"
#include "VexilTestUtil.h"

namespace fs = std::filesystem;
using namespace vexil;
using vexil::testing::TempDir;

namespace {

class CountingDirList : public TVexilDirListBox {
 public:
  using TVexilDirListBox::TVexilDirListBox;
  // Tests compare this with a value saved beforehand, so rebuilds during the set-up do not matter.
  int Builds = 0;

 protected:
  void BuildList() override {
    ++Builds;
    TVexilDirListBox::BuildList();
  }
};

int Kind(const TVexilDirListBox& list, int row) {
  // The item is used without a check, so row must exist.
  return list.item(row)->data(TVexilDirListBox::kKindRole).toInt();
}
int Level(const TVexilDirListBox& list, int row) {
  return list.item(row)->data(TVexilDirListBox::kLevelRole).toInt();
}

class DirListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run = dir.path() / "data" / "run1";
    // "A" beside "a" and the two spellings of "System Volume Information" need a file system that
    // tells case apart.
    for (const char* sub :
         {"b", "A", "a", ".hid", "System Volume Information", "system volume information"})
      fs::create_directories(run / sub);
    // A plain file, which the folder list must leave out and the attached file list must show.
    vexil::testing::WriteFileBytes(run / "trace.scf", "");
    auto* made = new CountingDirList(&form);
    made->setObjectName("Directory");
    list = form.findChild<CountingDirList*>("Directory");
    ASSERT_NE(list, nullptr);
  }

  TempDir dir;
  fs::path run;
  QWidget form;
  CountingDirList* list = nullptr;
};

}  // namespace

TEST_F(DirListTest, ListsThePathThenTheCurrentFolderThenItsSubFolders) {
  EXPECT_TRUE(list->ShowHidden());
  EXPECT_TRUE(list->ShowSystem());
  list->SetDirectory(run.string() + "/");
  EXPECT_EQ(list->Directory(), run.string());
  EXPECT_EQ(list->DirectoryTrail(), run.string() + "/");

  // relative_path() drops the root, so "/" is put in by hand. For /tmp/x/data/run1 the path has 5
  // entries and current is 4.
  std::vector<std::string> path{"/"};
  for (const auto& part : run.relative_path()) path.push_back(part.string());
  const int current = static_cast<int>(path.size()) - 1;
  // Six sub-folders were made and one is never listed, which leaves 5; with current at 4 the list
  // has 10 rows.
  ASSERT_EQ(list->Count(), current + 1 + 5);
  for (int i = 0; i <= current; ++i) {
    EXPECT_EQ(list->Item(i), path[static_cast<std::size_t>(i)]);
    EXPECT_EQ(Level(*list, i), i);
    EXPECT_EQ(Kind(*list, i),
              i == current ? TVexilDirListBox::ikCurrent : TVexilDirListBox::ikOpened);
  }
  EXPECT_EQ(list->Item(current - 1), "data");
  EXPECT_EQ(list->Item(current), "run1");
  EXPECT_EQ(list->ItemIndex(), current);
  // Sub-folders sorted, files left out, the exact "System Volume Information" never shown.
  const std::vector<std::string> subs{".hid", "A", "a", "b", "system volume information"};
  for (std::size_t k = 0; k < subs.size(); ++k) {
    const int row = current + 1 + static_cast<int>(k);
    EXPECT_EQ(list->Item(row), subs[k]);
    EXPECT_EQ(Kind(*list, row), TVexilDirListBox::ikClosed);
    EXPECT_EQ(Level(*list, row), current + 1);
    EXPECT_EQ(list->GetItemPath(row), (run / subs[k]).string());
  }
  EXPECT_EQ(list->GetItemPath(current - 1), (dir.path() / "data").string());
  EXPECT_EQ(list->GetItemPath(0), "/");

  list->SetShowHidden(false);
  // Only .hid drops out, so 4 sub-folders remain and "A" moves up to the first row after the
  // current folder.
  EXPECT_EQ(list->Count(), current + 1 + 4);
  EXPECT_EQ(list->Item(current + 1), "A");
}

// At the root the path shrinks to a single row, which is the current folder itself. The trail
// stays "/" and gains no second slash. The test needs at least one listed folder under the root.
TEST_F(DirListTest, RootIsTheCurrentFolderFollowedByItsSubFolders) {
  list->SetDirectory("/");
  ASSERT_GE(list->Count(), 2);
  EXPECT_EQ(list->Item(0), "/");
  EXPECT_EQ(Kind(*list, 0), TVexilDirListBox::ikCurrent);
  EXPECT_EQ(list->ItemIndex(), 0);
  EXPECT_EQ(Kind(*list, 1), TVexilDirListBox::ikClosed);
  EXPECT_EQ(list->DirectoryTrail(), "/");
}

TEST_F(DirListTest, ChangingTheFolderTellsOnceAndLeadsTheFileList) {
  auto* files = new TVexilFileList(&form);
  files->setObjectName("FilesList");
  list->SetFileList(files);
  int changes = 0;
  list->OnChange = [&](QObject*) { ++changes; };
  list->SetDirectory(run.string());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(files->Directory(), run.string());
  // The one entry is trace.scf; the sub-folders of run1 do not count here.
  EXPECT_EQ(files->Count(), 1);
  const int builds = list->Builds;
  // The trailing slash is dropped before the comparison, so this neither fires OnChange nor
  // rereads the folder.
  list->SetDirectory(run.string() + "/");  // the folder it already shows
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list->Builds, builds);
}

TEST_F(DirListTest, ShowFlagsRereadOnlyWhenTheyChange) {
  list->SetDirectory(run.string());
  const int builds = list->Builds;
  // Both flags are already true by default, so these two calls must not cause a rebuild.
  list->SetShowHidden(true);
  list->SetShowSystem(true);
  EXPECT_EQ(list->Builds, builds);
  list->SetShowSystem(false);  // kept; no system folders to leave out here
  EXPECT_EQ(list->Builds, builds + 1);
  EXPECT_FALSE(list->ShowSystem());
  list->SetShowHidden(false);
  EXPECT_EQ(list->Builds, builds + 2);
}

TEST_F(DirListTest, EnterOpensTheChosenFolder) {
  list->SetDirectory(run.string());
  int changes = 0;
  list->OnChange = [&](QObject*) { ++changes; };
  const int current = list->ItemIndex();
  // The first row after the current folder is .hid and the second is "A". Selecting a row does not
  // open it, as the single change counted below shows.
  list->setCurrentRow(current + 2);  // "A"
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(list, &enter);
  EXPECT_EQ(list->Directory(), (run / "A").string());
  EXPECT_EQ(changes, 1);
  // Row 0 is "/" and row 1 the first folder below it, so its full path is a slash and its name.
  // That row keeps its name after the list is rebuilt.
  list->setCurrentRow(1);  // a path item: up the tree
  list->OpenCurrent();
  VEXIL_GCC_BUG_105651_BEGIN
  EXPECT_EQ(list->Directory(), "/" + list->Item(1));
  VEXIL_GCC_BUG_105651_END
}

// The folder was never created, yet the list accepts it: the path rows are still built and "gone"
// is the current and last row, with nothing below it.
TEST_F(DirListTest, FolderThatCannotBeReadGivesNoSubFolders) {
  const fs::path gone = dir.path() / "gone";
  list->SetDirectory(gone.string());
  std::vector<std::string> subs;
  EXPECT_EQ(list->ReadSubFolders(gone.string(), subs), 0);
  EXPECT_EQ(list->Item(list->Count() - 1), "gone");
  EXPECT_EQ(list->ItemIndex(), list->Count() - 1);
}
