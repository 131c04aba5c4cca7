/*
 * Exercises TFindFile against real files: searching, masks, attribute filters, moving to the trash
 * and copying. The fixture builds a small folder tree with hidden entries, a link to a folder
 * outside and a link back to its own root, then hands the root to the finder. Settings stay on the
 * finder between calls, so each search depends on what was set before it, and its result is read
 * from Output, which the delete and copy calls then act on. Deletions pass through the installed
 * desktop services, where a recording substitute moves the files into a test folder. Messages and
 * confirmation answers go through a recording notifier, which also decides whether a deletion goes
 * ahead.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "VexilFindFile.h"
#include "VexilTestUtil.h"

using namespace vexil;
namespace fs = std::filesystem;

namespace {

// Records what would go to the trash, and moves it into a folder of the test instead.
class RecordingTrash : public IDesktopServices {
 public:
  // The object installs itself for as long as it lives, so a test must create it before calling a
  // delete method. The folder is made first because the rename in MoveToTrash needs an existing
  // target.
  explicit RecordingTrash(fs::path bin) : FBin(std::move(bin)) {
    fs::create_directories(FBin);
    SetDesktopServices(this);
  }
  ~RecordingTrash() override { SetDesktopServices(nullptr); }
  bool OpenTarget(const std::string&) override { return false; }
  bool StartProgram(const std::string&, const std::vector<std::string>&) override { return false; }
  bool MoveToTrash(const std::string& path) override {
    // Recorded before the refusal check, so Trashed lists attempts, not successes. The size used
    // below already counts this entry: the first file, b.ab1, becomes "1-b.ab1". The number keeps
    // files of the same name from replacing each other.
    Trashed.push_back(path);
    if (Refuse) return false;
    // With an error code, a failed rename comes back as false instead of throwing through the code
    // under test.
    std::error_code ec;
    fs::rename(path,
               FBin / (std::to_string(Trashed.size()) + "-" + fs::path(path).filename().string()),
               ec);
    return !ec;
  }
  bool SetClipboardText(const std::string&) override { return false; }
  std::string GetClipboardText() override { return {}; }

  std::vector<std::string> Trashed;
  bool Refuse = false;

 private:
  fs::path FBin;
};

// The one-byte content "x" matters later: the copy test tells a fresh copy from the old file by
// it.
void Touch(const fs::path& p) {
  vexil::testing::WriteFileBytes(p, "x");
}

class FindFile : public ::testing::Test {
 protected:
  FindFile() : root(tmp.path() / "tree"), outside(tmp.path() / "outside") {
    fs::create_directories(root / "sub" / "deeper");
    fs::create_directories(root / ".hiddendir");
    fs::create_directories(outside);
    Touch(root / "b.ab1");
    Touch(root / "A.scf");
    Touch(root / "c.txt");
    Touch(root / ".hidden.scf");
    Touch(root / "sub" / "d.SCF");
    Touch(root / "sub" / "deeper" / "e.ab1");
    Touch(root / ".hiddendir" / "f.scf");
    Touch(outside / "precious.scf");
    // If a search followed this link, precious.scf would turn up in the results.
    fs::create_directory_symlink(outside, root / "link");
    // This link points back at an ancestor, so a search that entered it would meet the same files
    // again at ever deeper paths.
    fs::create_directory_symlink(root, root / "sub" / "loop");
    finder.SetPath(root.string());
  }
  std::string P(const std::string& rel) const { return (root / rel).string(); }

  // Must stay declared before root and outside, whose initialisers call tmp.path(); members are
  // built in declaration order.
  vexil::testing::TempDir tmp;
  fs::path root, outside;
  vexil::testing::RecordingNotifier notifier;
  TFindFile finder;
};

TEST_F(FindFile, SearchesTheTreeInNameOrderWithoutFollowingLinks) {
  finder.SearchFiles();
  // Files of a folder come before those of its subfolders. The hidden file is listed, but f.scf is
  // missing because .hiddendir is not entered.
  EXPECT_EQ(finder.Output,
            (std::vector<std::string>{P(".hidden.scf"), P("A.scf"), P("b.ab1"), P("c.txt"),
                                      P("sub/d.SCF"), P("sub/deeper/e.ab1")}));
  EXPECT_EQ(finder.Path(), root.string() + "/");
  EXPECT_EQ(finder.CountFilesInFolder(), 6);
  EXPECT_TRUE(notifier.Messages.empty());

  // The second search must replace Output rather than add to it: four bare names remain, without
  // the two from sub.
  finder.SetSearchSubFolders(false);
  finder.SetFullPath(false);
  finder.SearchFiles();
  EXPECT_EQ(finder.Output, (std::vector<std::string>{".hidden.scf", "A.scf", "b.ab1", "c.txt"}));
}

TEST_F(FindFile, Masks) {
  struct {
    const char* mask;
    bool fullPath;
    std::vector<std::string> expected;
  } cases[] = {
      {"*.scf;*.ab1",
       true,
       {P(".hidden.scf"), P("A.scf"), P("b.ab1"), P("sub/d.SCF"), P("sub/deeper/e.ab1")}},
      {"*.scf; \"*.txt\"", true, {P(".hidden.scf"), P("A.scf"), P("c.txt"), P("sub/d.SCF")}},
      // Masks are matched against the full path, so one that begins with a name letter
      // matches nothing there, but does match bare names.
      {"a*.scf", true, {}},
      {"a*.scf", false, {"A.scf"}},
      {"?.ab1", false, {"b.ab1", "e.ab1"}},
      {"*.*", false, {".hidden.scf", "A.scf", "b.ab1", "c.txt", "d.SCF", "e.ab1"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.mask);
    // Set before the search, since it decides whether the mask is compared with the full path or
    // the bare name.
    finder.SetFullPath(c.fullPath);
    finder.SetFileMask(c.mask);
    finder.SearchFiles();
    EXPECT_EQ(finder.Output, c.expected);
  }
}

TEST(FindFileRoutine, MaskWildcards) {
  EXPECT_TRUE(TFindFile::MaskMatches("/a/read1.AB1", "*.ab1"));
  EXPECT_TRUE(TFindFile::MaskMatches("abc", "a?c"));
  // A mask has to cover the whole text: "a?" accounts for two characters and leaves the "c" over.
  EXPECT_FALSE(TFindFile::MaskMatches("abc", "a?"));
  EXPECT_TRUE(TFindFile::MaskMatches("", "*"));
  EXPECT_FALSE(TFindFile::MaskMatches("x", ""));
  EXPECT_TRUE(TFindFile::MaskMatches("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*b"));
  // There is no "b" to find, so a matcher that retried every split of the text among the stars
  // would take practically forever here.
  EXPECT_FALSE(TFindFile::MaskMatches(std::string(5000, 'a'), "*a*a*a*a*a*a*a*b"));
}

TEST_F(FindFile, AttributesAndFolders) {
  // ShowFolders takes effect on the mask only when FileAttr is assigned again.
  finder.SetFileAttr({ffaAnyFile});
  // 511 has the nine lowest bits set; without the folder bit, 16, that leaves 495.
  EXPECT_EQ(finder.AttrMask(), 511 & ~16);
  finder.SetShowFolders(true);
  EXPECT_EQ(finder.AttrMask(), 511 & ~16);
  finder.SetSearchSubFolders(false);
  finder.SetFullPath(false);
  finder.SearchFiles();
  // The four are the plain files directly in root; folders are still filtered out because the mask
  // has not been rebuilt.
  EXPECT_EQ(finder.Output.size(), 4u);
  finder.SetFileAttr({ffaAnyFile});
  EXPECT_EQ(finder.AttrMask(), 511);
  finder.SearchFiles();
  EXPECT_EQ(finder.Output, (std::vector<std::string>{".hidden.scf", ".hiddendir", "A.scf", "b.ab1",
                                                     "c.txt", "link", "sub"}));
  // Without the hidden bit, names beginning with "." stay out.
  finder.SetFileAttr({ffaReadOnly, ffaDirectory});
  EXPECT_EQ(finder.AttrMask(), 1 | 16);
  finder.SearchFiles();
  EXPECT_EQ(finder.Output, (std::vector<std::string>{"A.scf", "b.ab1", "c.txt", "link", "sub"}));

  finder.SetFullPath(true);
  finder.SetSearchSubFolders(true);
  finder.SearchFolders();
  // The link is listed, never entered; hidden folders are left out.
  EXPECT_EQ(finder.Output,
            (std::vector<std::string>{P("link/"), P("sub/"), P("sub/deeper/"), P("sub/loop/")}));
}

TEST(FindFileRoutine, MissingOrEmptyPath) {
  vexil::testing::RecordingNotifier notifier;
  TFindFile finder;
  finder.SearchFiles();
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_EQ(notifier.Messages[0].text, "TFindFile-Path is empty");
  EXPECT_FALSE(finder.DeleteFiles());

  finder.SetPath("/no/such/folder/here");
  // Two messages, not three: the DeleteFiles call above returned false without adding one.
  ASSERT_EQ(notifier.Messages.size(), 2u);
  EXPECT_EQ(notifier.Messages[1].kind, TMsgKind::mkBugReport);
  EXPECT_EQ(notifier.Messages[1].caption, "Error in TFindFile.setPath");
  EXPECT_EQ(notifier.Messages[1].text.rfind("Path does not exist: /no/such/folder/here", 0), 0u);
  // The path is kept, with its closing slash, even though the folder was reported missing.
  EXPECT_EQ(finder.Path(), "/no/such/folder/here/");
  finder.SearchFiles();
  EXPECT_TRUE(finder.Output.empty());
}

TEST_F(FindFile, DeleteFilesMovesToTheTrashAfterAsking) {
  RecordingTrash trash(tmp.path() / "bin");
  finder.SetFileMask("*.ab1");
  finder.SearchFiles();
  ASSERT_EQ(finder.Output.size(), 2u);

  notifier.ConfirmAnswer = false;
  EXPECT_FALSE(finder.DeleteFiles());
  // One question covers both files.
  EXPECT_EQ(notifier.Confirmations.size(), 1u);
  EXPECT_TRUE(trash.Trashed.empty());
  EXPECT_TRUE(fs::exists(root / "b.ab1"));

  notifier.ConfirmAnswer = true;
  EXPECT_TRUE(finder.DeleteFiles());
  // No new search was made after the declined attempt, so the list found earlier must have
  // survived it.
  EXPECT_EQ(trash.Trashed, (std::vector<std::string>{P("b.ab1"), P("sub/deeper/e.ab1")}));
  EXPECT_FALSE(fs::exists(root / "b.ab1"));
  EXPECT_TRUE(fs::exists(root / "A.scf"));
  EXPECT_TRUE(notifier.Messages.empty());
}

TEST_F(FindFile, DeleteAfterBareNameSearchActsInsidePathOnly) {
  RecordingTrash trash(tmp.path() / "bin");
  notifier.ConfirmAnswer = true;
  // A file of the same name in the current folder must survive.
  const fs::path cwd = fs::current_path();
  fs::current_path(outside);
  Touch(outside / "e.ab1");
  finder.SetFullPath(false);
  finder.SetFileMask("*.ab1");
  finder.SearchFiles();
  // The bare "e.ab1" no longer tells that the file lies in sub/deeper, and it also names the decoy
  // in the current folder.
  ASSERT_EQ(finder.Output, (std::vector<std::string>{"b.ab1", "e.ab1"}));
  // The result is held until the current folder is restored, as that folder is shared by the whole
  // process.
  const bool ok = finder.DeleteFiles();
  fs::current_path(cwd);
  EXPECT_TRUE(ok);
  // FullPath was off before the call. The deletion leaves it on, and the paths below carry the
  // folders that the bare names lacked.
  EXPECT_TRUE(finder.FullPath());
  EXPECT_EQ(trash.Trashed, (std::vector<std::string>{P("b.ab1"), P("sub/deeper/e.ab1")}));
  EXPECT_TRUE(fs::exists(outside / "e.ab1"));
}

TEST_F(FindFile, DeleteRefusesWhatLiesOutsideThePath) {
  RecordingTrash trash(tmp.path() / "bin");
  notifier.ConfirmAnswer = true;
  // Four ways to name a file: an absolute path outside, a path that looks inside but passes
  // through the link, a relative path climbing out, and one whose ".." stays inside. The last
  // reaches the trash in its shortened form, root/A.scf.
  finder.Output = {(outside / "precious.scf").string(), P("link/precious.scf"),
                   "../outside/precious.scf", "sub/../A.scf"};
  EXPECT_FALSE(finder.DeleteFiles());
  // Only the last one lies inside Path.
  EXPECT_EQ(trash.Trashed, (std::vector<std::string>{P("A.scf")}));
  EXPECT_TRUE(fs::exists(outside / "precious.scf"));
  // Three entries fail, yet a single message is expected for the whole call.
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_EQ(notifier.Messages[0].kind, TMsgKind::mkError);
  EXPECT_EQ(notifier.Messages[0].text.rfind("Cannot move to the trash:", 0), 0u);

  // With AbortOnDeleteFailure the first failure stops the loop.
  trash.Trashed.clear();
  finder.AbortOnDeleteFailure = true;
  // The failing entry comes first, so c.txt, which could be moved, shows whether the loop really
  // stopped.
  finder.Output = {"../outside/precious.scf", P("c.txt")};
  EXPECT_FALSE(finder.DeleteFiles());
  EXPECT_TRUE(trash.Trashed.empty());
  EXPECT_TRUE(fs::exists(root / "c.txt"));
}

TEST_F(FindFile, TrashThatRefusesIsAFailureNeverADelete) {
  RecordingTrash trash(tmp.path() / "bin");
  trash.Refuse = true;
  notifier.ConfirmAnswer = true;
  finder.SetFileMask("*.txt");
  finder.SearchFiles();
  EXPECT_FALSE(finder.DeleteFiles());
  // A refused move must not fall back to erasing the file.
  EXPECT_TRUE(fs::exists(root / "c.txt"));
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_NE(notifier.Messages[0].text.find(P("c.txt")), std::string::npos);
}

TEST_F(FindFile, DeleteTreeMovesTheWholeFolderAndLeavesLinkedFoldersAlone) {
  RecordingTrash trash(tmp.path() / "bin");
  notifier.ConfirmAnswer = false;
  EXPECT_FALSE(finder.DeleteTree());
  EXPECT_TRUE(fs::exists(root / "c.txt"));
  EXPECT_TRUE(trash.Trashed.empty());

  notifier.ConfirmAnswer = true;
  EXPECT_TRUE(finder.DeleteTree());
  // The folder goes as one entry, not file by file, so the link inside moves along as a link and
  // its target keeps its files.
  EXPECT_EQ(trash.Trashed, (std::vector<std::string>{root.string()}));
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(fs::exists(outside / "precious.scf"));
  EXPECT_EQ(finder.FileMask(), "*.*");
  EXPECT_TRUE(finder.SearchSubFolders());
}

TEST(FindFileRoutine, DeleteNeedsAnAbsolutePath) {
  vexil::testing::RecordingNotifier notifier;
  notifier.ConfirmAnswer = true;
  vexil::testing::TempDir tmp;
  RecordingTrash trash(tmp.path() / "bin");
  TFindFile finder;
  finder.SetPath("relative/folder");
  // Filled by hand, with the answer set to yes, so that neither an empty list nor a declined
  // question explains the refusal.
  finder.Output = {"x"};
  EXPECT_FALSE(finder.DeleteFiles());
  EXPECT_FALSE(finder.DeleteTree());
  EXPECT_TRUE(trash.Trashed.empty());
}

TEST_F(FindFile, CopyToCopiesWhatWasFound) {
  const fs::path target = tmp.path() / "copies";
  fs::create_directories(target);
  // An older file of the same name, to show that CopyTo overwrites: "old" must become "x".
  vexil::testing::WriteFileBytes(target / "A.scf", "old");
  finder.SetFullPath(false);
  finder.SetFileMask("*.scf");
  finder.SearchFiles();
  finder.CopyTo(target.string() + "/");
  EXPECT_EQ(vexil::testing::ReadFileBytes(target / "A.scf"), "x");
  // Found in sub but copied straight into the target, so the folder structure is not reproduced.
  // The search listed bare names, and the copy still locates the source.
  EXPECT_TRUE(fs::exists(target / "d.SCF"));
  EXPECT_TRUE(fs::exists(target / ".hidden.scf"));
}

}  // namespace
