#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VexilErrors.h"
#include "VexilTPU.h"
#include "VexilTPUAsm.h"
#include "VexilTestUtil.h"

using namespace vexil;
using vexil::testing::ReadFileBytes;
using vexil::testing::TempDir;
using vexil::testing::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

TEST(TPUAsm, PadWithFiller) {
  EXPECT_EQ(PadWithFiller("AB", "xyz", 7), "ABxyzxy");
  EXPECT_EQ(PadWithFiller("", " ", 1024), std::string(1024, ' '));
  EXPECT_EQ(PadWithFiller("ABCDEF", "x", 3), "ABC");
  EXPECT_EQ(PadWithFiller("AB", "x", 0), "");
  EXPECT_THROW(PadWithFiller("AB", "", 7), EAssertionFailed);
}

TEST(TPUAsm, PosExAnsi) {
  struct {
    const char* sub;
    const char* s;
    int offset;
    int expected;
  } cases[] = {
      {"ACG", "ACGACG", 1, 1}, {"ACG", "ACGACG", 2, 4},     {"ACG", "ACGACG", 3, 4},
      {"ACG", "ACGACG", 4, 4}, {"ACG", "ACGACG", 5, 0},     {"ACG", "ACGACG", 100, 0},
      {"acg", "ACGACG", 1, 0}, {"ACGACGA", "ACGACG", 1, 0}, {"G", "ACGACG", 6, 6},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.sub) + " " + std::to_string(c.offset));
    EXPECT_EQ(PosExAnsi(c.sub, c.s, c.offset), c.expected);
  }
  EXPECT_THROW(PosExAnsi("", "ACG", 1), EAssertionFailed);
  EXPECT_THROW(PosExAnsi("A", "ACG", 0), EAssertionFailed);
}

TEST(TPUAsm, OccursMoreThan) {
  EXPECT_TRUE(OccursMoreThan(">", ">a\n>b", 1));
  EXPECT_FALSE(OccursMoreThan(">", ">a\nb", 1));
  EXPECT_TRUE(OccursMoreThan("aa", "aaa", 1));
  EXPECT_FALSE(OccursMoreThan("aa", "aaa", 2));
  EXPECT_FALSE(OccursMoreThan("x", "", 0));
  EXPECT_FALSE(OccursMoreThan("", "abc", 0));
}

TEST(TPUAsm, SmallRoutines) {
  EXPECT_EQ(MaxOf3(1, 3, 2), 3);
  EXPECT_EQ(MaxOf3(-5, -9, -7), -5);
  EXPECT_EQ(AddSuffixBeforeExt("/out/Contig.FASTA", "-2"), "/out/Contig-2.FASTA");
  EXPECT_EQ(AddSuffixBeforeExt("/out/Contig", "-2"), "/out/Contig-2");
  EXPECT_EQ(AddSuffixBeforeExt("/out.d/Contig", "-3"), "/out.d/Contig-3");
  EXPECT_EQ(AddSuffixBeforeExt("/out/a.b.fasta", "-2"), "/out/a.b-2.fasta");
  EXPECT_TRUE(EqualIgnoringCase("Abc", "aBC"));
  EXPECT_FALSE(EqualIgnoringCase("Abc", "Abcd"));
  EXPECT_FALSE(EqualIgnoringCase("Abc", "Abd"));
  EXPECT_TRUE(EqualIgnoringCase("", ""));
}

TEST(TPUAsm, BeepsGoThroughTheNotifier) {
  vexil::testing::RecordingNotifier notifier;
  AbortBeep();
  ErrorBeep();
  EXPECT_EQ(notifier.Beeps,
            (std::vector<std::pair<int, int>>{{700, 70}, {200, 300}, {1200, 30}, {200, 70}}));
}

TEST(TPUAsm, TickAndSleep) {
  const std::uint32_t start = GetTickCountMs();
  SleepMs(20);
  const std::uint32_t span = GetTickCountMs() - start;
  EXPECT_GE(span, 20u);
  SleepMs(0);
  SleepMs(-5);
}

TEST(TPUAsm, CopyFiles) {
  TempDir dir;
  const std::string src = dir / "a.ab1";
  WriteFileBytes(src, "new");
  fs::create_directories(dir.path() / "to");
  const std::string dest = dir / "to/a.ab1";

  EXPECT_TRUE(CopyFileToFolder(src, dir / "to/", false));
  EXPECT_EQ(ReadFileBytes(dest), "new");
  WriteFileBytes(dest, "old");
  EXPECT_FALSE(CopyFileToFolder(src, dir / "to/", false));
  EXPECT_EQ(ReadFileBytes(dest), "old");
  EXPECT_TRUE(CopyFileToFolder(src, dir / "to", true));
  EXPECT_EQ(ReadFileBytes(dest), "new");

  EXPECT_FALSE(CopyFileTo(dir / "missing", dir / "x", true));
  EXPECT_FALSE(CopyFileTo(src, src, true));  // never onto itself
  EXPECT_EQ(ReadFileBytes(src), "new");
  EXPECT_FALSE(CopyFileTo(src, dir / "no/such/folder/x", true));
}

// A link planted at the destination is replaced, or refuses the copy; its target never
// changes and nothing appears where a dangling one points.
TEST(TPUAsm, CopyNeverWritesThroughALink) {
  TempDir dir;
  const std::string src = dir / "a.ab1";
  WriteFileBytes(src, "sample");
  fs::create_directories(dir.path() / "victim");
  WriteFileBytes(dir.path() / "victim/keep.txt", "keep");
  fs::create_symlink(dir.path() / "victim/keep.txt", dir.path() / "link.ab1");
  fs::create_symlink(dir.path() / "victim/gone.txt", dir.path() / "dangling.ab1");

  EXPECT_FALSE(CopyFileTo(src, dir / "dangling.ab1", false));
  EXPECT_FALSE(CopyFileTo(src, dir / "link.ab1", false));
  EXPECT_TRUE(CopyFileTo(src, dir / "link.ab1", true));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "link.ab1"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "link.ab1"), "sample");
  EXPECT_TRUE(CopyFileTo(src, dir / "dangling.ab1", true));
  EXPECT_EQ(ReadFileBytes(dir.path() / "dangling.ab1"), "sample");
  EXPECT_EQ(ReadFileBytes(dir.path() / "victim/keep.txt"), "keep");
  EXPECT_FALSE(fs::exists(dir.path() / "victim/gone.txt"));
}

TEST(TPUAsm, MoveFile) {
  TempDir dir;
  const std::string src = dir / "a.ab1";
  const std::string dest = dir / "b.ab1";
  WriteFileBytes(src, "sample");
  WriteFileBytes(dest, "replaced");
  EXPECT_TRUE(MoveFileTo(src, dest));
  EXPECT_FALSE(fs::exists(src));
  EXPECT_EQ(ReadFileBytes(dest), "sample");
  EXPECT_FALSE(MoveFileTo(src, dest));  // already gone
  EXPECT_EQ(ReadFileBytes(dest), "sample");
  EXPECT_FALSE(MoveFileTo(dest, dir / "no/such/folder/c.ab1"));
  EXPECT_EQ(ReadFileBytes(dest), "sample");
}

}  // namespace

namespace {

TEST(TPUAsm, MoveFileAcrossFileSystems) {
  TempDir dir;
  const vexil::testing::OtherFileSystemDir elsewhere;
  if (elsewhere.path().empty()) GTEST_SKIP() << "no second file system (/dev/shm)";
  const fs::path& other = elsewhere.path();

  const std::string src = dir / "a.ab1";
  const std::string dest = (other / "a.ab1").string();
  WriteFileBytes(src, "sample");
  WriteFileBytes(dest, "old");
  ::chmod(src.c_str(), 0640);
  ::chmod(dest.c_str(), 0604);
  EXPECT_TRUE(MoveFileTo(src, dest));
  EXPECT_FALSE(fs::exists(src));
  EXPECT_EQ(ReadFileBytes(dest), "sample");
  struct stat st {};
  ASSERT_EQ(::stat(dest.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the moved file keeps its own permissions";
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);
}

}  // namespace

namespace {

TEST(TPUAsm, NumberedName) {
  EXPECT_EQ(NumberedName("a.scf", 1), "a.scf");
  EXPECT_EQ(NumberedName("a.scf", 2), "a (2).scf");
  EXPECT_EQ(NumberedName("Second contig", 3), "Second contig (3)");
  EXPECT_EQ(NumberedName(".hidden", 2), ".hidden (2)");
}

// A folder held open is found, or made, only as a real folder: a link or a file at its name
// is a taken name, left as it is. What goes through it lands in that folder even after a link
// has replaced its name, and never replaces or follows anything inside it.
TEST(TPUAsm, AFolderHeldOpenIsNeverEnteredThroughALink) {
  TempDir dir;
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, dir.path() / "link");
  WriteFileBytes(dir / "file", "x");
  TOpenFolder f;
  EXPECT_EQ(f.OpenOrMake(dir.str(), "link"), TOpenFolder::orTaken);
  EXPECT_EQ(f.Error(), "a symbolic link");
  EXPECT_EQ(f.OpenOrMake(dir.str(), "file"), TOpenFolder::orTaken);
  EXPECT_EQ(f.Error(), "a file");
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.OpenOrMake(dir.str() + "/file", "sub"), TOpenFolder::orFailed);
  EXPECT_FALSE(f.Error().empty());

  ASSERT_EQ(f.OpenOrMake(dir.str(), "made"), TOpenFolder::orOpen);
  EXPECT_TRUE(fs::is_directory(dir.path() / "made"));
  EXPECT_EQ(f.Path(), dir.str() + "/made/");
  // The folder is swapped for a link after it was opened.
  fs::rename(dir.path() / "made", dir.path() / "moved");
  fs::create_directory_symlink(elsewhere, dir.path() / "made");
  WriteFileBytes(dir / "a.scf", "sample");
  fs::create_symlink(elsewhere / "a.scf",
                     dir.path() / "moved" / "a.scf");  // dangling, never followed
  EXPECT_EQ(f.CopyInto(dir / "a.scf", "a.scf"), dir.str() + "/made/a (2).scf");
  EXPECT_EQ(ReadFileBytes(dir.path() / "moved" / "a (2).scf"), "sample");
  EXPECT_EQ(f.MoveInto(dir / "a.scf", "a.scf"), dir.str() + "/made/a (3).scf");
  EXPECT_EQ(ReadFileBytes(dir.path() / "moved" / "a (3).scf"), "sample");
  EXPECT_FALSE(fs::exists(dir / "a.scf"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(f.CopyInto(dir / "missing.scf", "missing.scf"), "");
  EXPECT_FALSE(f.Error().empty());
  f.Close();
  EXPECT_EQ(f.CopyInto(dir / "moved/a (2).scf", "b.scf"), "");
}

}  // namespace

namespace {

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A copy into the held folder killed at any step (in the middle of its bytes, while syncing
// them) leaves nothing under the read's name, only a temporary file the next run removes; a
// file that takes the read's name while the copy is written is kept, and the copy takes the
// next free name.
TEST(TPUAsm, ACopyIntoAHeldFolderReachesItsNameOnlyWhole) {
  TempDir dir;
  const std::string read = dir / "000256_11cF.scf";
  const std::string bytes = vexil::testing::RandomBytes(200000, 7);
  WriteFileBytes(read, bytes);
  for (const bool atSync : {false, true}) {
    fs::remove_all(dir.path() / "Second contig");
    const pid_t child = ::fork();
    if (child == 0) {
      TOpenFolder f;
      if (f.OpenOrMake(dir.str(), "Second contig") != TOpenFolder::orOpen) ::_exit(1);
      if (atSync) {
        SetFsyncHook([](int) { return ::raise(SIGKILL); });
      } else {
        ::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit limit = {65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      f.CopyInto(read, "000256_11cF.scf");
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << atSync;
    const fs::path second = dir.path() / "Second contig";
    const std::vector<std::string> left = NamesIn(second);
    ASSERT_EQ(left.size(), 1u) << atSync;
    EXPECT_TRUE(IsTempFileName(left[0])) << left[0];
    EXPECT_EQ(RemoveDeadTempFiles(second.string(), [](const std::string&) { return true; }).size(),
              1u);
    EXPECT_TRUE(fs::is_empty(second));
  }

  TOpenFolder f;
  ASSERT_EQ(f.OpenOrMake(dir.str(), "Second contig"), TOpenFolder::orOpen);
  const std::string other = dir / "Second contig/000256_11cF.scf";
  SetFsyncHook([&, first = true](int fd) mutable {
    // Another run's copy takes the name while this one syncs its bytes.
    if (first) WriteFileBytes(other, "another run's copy");
    first = false;
    return ::fsync(fd);
  });
  const std::string used = f.CopyInto(read, "000256_11cF.scf");
  SetFsyncHook({});
  EXPECT_EQ(used, dir / "Second contig/000256_11cF (2).scf");
  EXPECT_EQ(ReadFileBytes(other), "another run's copy");
  EXPECT_EQ(ReadFileBytes(used), bytes);
  EXPECT_EQ(NamesIn(dir.path() / "Second contig"),
            (std::vector<std::string>{"000256_11cF (2).scf", "000256_11cF.scf"}));
}

// Copies staged on several threads at once and claimed in turn take the names CopyInto would
// give them one after the other: a name taken before numbers the copy, two copies of one name
// number in the order of their claims, whatever order the threads finished in. A copy never
// claimed, and one whose source is missing, leave nothing behind; the missing source's reason
// comes with the claim.
TEST(TPUAsm, StagedCopiesTakeTheirNamesInTheOrderTheyAreClaimed) {
  TempDir dir;
  std::vector<std::string> sources, names;
  for (int i = 0; i < 12; ++i) {
    const fs::path sub = dir.path() / ("in" + std::to_string(i % 4));
    fs::create_directories(sub);
    names.push_back("r" + std::to_string(i / 4 == 1 ? 100 : i) + ".scf");  // three "r100.scf"
    sources.push_back((sub / names.back()).string());
    WriteFileBytes(sources.back(), vexil::testing::RandomBytes(70000 + 999 * i, 40 + i));
  }
  TOpenFolder f;
  ASSERT_EQ(f.OpenOrMake(dir.str(), "Second contig"), TOpenFolder::orOpen);
  WriteFileBytes(dir / "Second contig/r0.scf", "taken before");
  std::vector<TOpenFolder::TStaged> staged(sources.size() + 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t k = std::size_t(t); k < sources.size(); k += 4)
        staged[k] = f.Stage(sources[k], names[k]);
    });
  for (std::thread& t : threads) t.join();
  staged.back() = f.Stage(dir / "missing.scf", "missing.scf");
  EXPECT_FALSE(staged.back().Made());
  EXPECT_FALSE(staged.back().Error().empty());
  std::vector<std::string> used;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    if (k == 7) continue;  // never claimed
    ASSERT_TRUE(staged[k].Made()) << k << ": " << staged[k].Error();
    used.push_back(f.Claim(staged[k]));
    EXPECT_EQ(ReadFileBytes(used.back()), ReadFileBytes(sources[k])) << k;
  }
  EXPECT_EQ(f.Claim(staged.back()), "");
  EXPECT_EQ(f.Error(), staged.back().Error());
  f.SyncNames();
  staged.clear();
  const std::string second = dir / "Second contig/";
  EXPECT_EQ(used[0], second + "r0 (2).scf");
  EXPECT_EQ(used[4], second + "r100.scf");
  EXPECT_EQ(used[5], second + "r100 (2).scf");
  EXPECT_EQ(used[6], second + "r100 (3).scf");
  EXPECT_EQ(ReadFileBytes(second + "r0.scf"), "taken before");
  // Eleven copies and the file that was there: no temporary file, nothing of the twelfth.
  EXPECT_EQ(NamesIn(dir.path() / "Second contig").size(), 12u);
  for (const std::string& name : NamesIn(dir.path() / "Second contig"))
    EXPECT_FALSE(IsTempFileName(name)) << name;
  EXPECT_FALSE(fs::exists(second + "r7.scf"));
}

// A move into a held folder on another file system follows MoveFileTo's rule: the copy and its
// folder are synced while the source still stands; the source goes only after.
TEST(TPUAsm, AMoveAcrossFileSystemsSyncsTheCopyBeforeTheSourceGoes) {
  TempDir dir;
  const vexil::testing::OtherFileSystemDir elsewhere;
  if (elsewhere.path().empty()) GTEST_SKIP() << "no second file system (/dev/shm)";
  const std::string src = dir / "a.ab1";
  WriteFileBytes(src, "sample");
  for (const bool held : {true, false}) {
    WriteFileBytes(src, "sample");
    std::vector<std::pair<bool, bool>> syncs;  // (a folder, the source still there)
    SetFsyncHook([&](int fd) {
      struct stat st {};
      ::fstat(fd, &st);
      syncs.emplace_back(S_ISDIR(st.st_mode), fs::exists(src));
      return ::fsync(fd);
    });
    std::string moved;
    if (held) {
      TOpenFolder f;
      ASSERT_EQ(f.OpenOrMake(elsewhere.path().string(), "held"), TOpenFolder::orOpen);
      moved = f.MoveInto(src, "a.ab1");
    } else {
      moved = (elsewhere.path() / "a.ab1").string();
      EXPECT_TRUE(MoveFileTo(src, moved));
    }
    SetFsyncHook({});
    EXPECT_EQ(ReadFileBytes(moved), "sample") << held;
    EXPECT_FALSE(fs::exists(src)) << held;
    ASSERT_GE(syncs.size(), 3u) << held;
    EXPECT_EQ(syncs[0], std::make_pair(false, true)) << "the copy, before the source goes";
    EXPECT_EQ(syncs[1], std::make_pair(true, true)) << "the copy's folder, before the source goes";
    EXPECT_EQ(syncs.back(), std::make_pair(true, false)) << "the source's folder, after";
  }
}
