#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "VexilIniFile.h"
#include "VexilTestUtil.h"

using namespace vexil;
using vexil::testing::OpenToEveryone;
using vexil::testing::ReadFileBytes;
using vexil::testing::TempDir;
using vexil::testing::TFaults;
using vexil::testing::WriteFileBytes;
namespace fs = std::filesystem;

TEST(VexilIniFile, ReadingNeverCreatesTheFile) {
  TempDir dir;
  TVexilIniFile ini(dir / "a.ini");
  EXPECT_EQ(ini.ReadString("S", "K", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("S", "K", 7), 7);
  EXPECT_FALSE(ini.SectionExists("S"));
  EXPECT_TRUE(ini.DeleteKey("S", "K"));
  EXPECT_TRUE(ini.EraseSection("S"));
  EXPECT_FALSE(fs::exists(dir / "a.ini"));
}

TEST(VexilIniFile, WritesCrLfKeepsOrderAndMatchesWithoutCase) {
  TempDir dir;
  TVexilIniFile ini(dir / "a.ini");
  EXPECT_TRUE(ini.WriteString("Main", "Path", "/data/x"));
  EXPECT_TRUE(ini.WriteInteger("Main", "Count", -3));
  EXPECT_TRUE(ini.WriteBool("Other", "On", true));
  EXPECT_TRUE(ini.WriteString("MAIN", "path", "/data/y"));  // replaces in place
  EXPECT_TRUE(ini.WriteString("main", "Added", "z"));
  EXPECT_EQ(ReadFileBytes(dir / "a.ini"),
            "[Main]\r\nPath=/data/y\r\nCount=-3\r\nAdded=z\r\n[Other]\r\nOn=1\r\n");
  EXPECT_EQ(ini.ReadString("mAiN", "COUNT", ""), "-3");
  EXPECT_EQ(ini.ReadSection("Main"), (std::vector<std::string>{"Path", "Count", "Added"}));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main", "Other"}));
  EXPECT_TRUE(ini.ReadBool("Other", "On", false));
  // A second object on the same file sees every write at once.
  TVexilIniFile other(dir / "a.ini");
  EXPECT_EQ(other.ReadString("Main", "Added", ""), "z");
}

TEST(VexilIniFile, ReadsHandWrittenFiles) {
  TempDir dir;
  WriteFileBytes(dir.path() / "h.ini",
                 "\xEF\xBB\xBF; comment=not a key\n"
                 "top=ignored\r"
                 "  [ Colours ]  \n"
                 "  Back = clRed  \n"
                 "Quoted=\"  padded  \"\n"
                 "Single='x'\n"
                 "Empty=\n"
                 "Dup=first\n"
                 "Dup=second\n"
                 "NoEquals\n"
                 "\n"
                 "[Numbers]\r\n"
                 "Hex=$FF\r\n"
                 "Bad=12abc\r\n"
                 "Big=99999999999\r\n"
                 "Float=2.5\r\n"
                 "Yes=5\r\n");
  TVexilIniFile ini(dir / "h.ini");
  EXPECT_EQ(ini.ReadString("Colours", "Back", ""), "clRed");
  EXPECT_EQ(ini.ReadString("Colours", "Quoted", ""), "  padded  ");
  EXPECT_EQ(ini.ReadString("Colours", "Single", ""), "x");
  EXPECT_EQ(ini.ReadString("Colours", "Empty", "def"), "");
  EXPECT_TRUE(ini.ValueExists("Colours", "Empty"));
  EXPECT_EQ(ini.ReadString("Colours", "Dup", ""), "first");
  EXPECT_FALSE(ini.ValueExists("Colours", "; comment"));
  EXPECT_FALSE(ini.ValueExists("Colours", "top"));
  EXPECT_EQ(ini.ReadInteger("Numbers", "Hex", 0), 255);
  EXPECT_EQ(ini.ReadInteger("Numbers", "Bad", 4), 4);
  EXPECT_EQ(ini.ReadInteger("Numbers", "Big", 4), 4);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Numbers", "Float", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Numbers", "Bad", 1.5), 1.5);
  EXPECT_TRUE(ini.ReadBool("Numbers", "Yes", false));
  EXPECT_TRUE(ini.ReadBool("Numbers", "Bad", true));

  // A write keeps comments, blank lines and the other lines as they were.
  EXPECT_TRUE(ini.WriteString("Colours", "New", "v"));
  const std::string after = ReadFileBytes(dir / "h.ini");
  EXPECT_NE(after.find("; comment=not a key\r\ntop=ignored\r\n  [ Colours ]  \r\n"),
            std::string::npos);
  EXPECT_NE(after.find("NoEquals\r\nNew=v\r\n\r\n[Numbers]"), std::string::npos);
}

TEST(VexilIniFile, ValuesReadBackAsWritten) {
  TempDir dir;
  TVexilIniFile ini(dir / "v.ini");
  for (const std::string v : {" lead", "trail ", "\"q\"", "'s'", "", "a=b", "[x]", "caf\xC3\xA9"}) {
    ASSERT_TRUE(ini.WriteString("S", "K", v));
    EXPECT_EQ(ini.ReadString("S", "K", "?"), v);
  }
  // A line break in a value cannot inject a key of its own.
  ASSERT_TRUE(ini.WriteString("S", "K", "a\r\nEvil=1"));
  EXPECT_EQ(ini.ReadString("S", "K", ""), "a  Evil=1");
  EXPECT_FALSE(ini.ValueExists("S", "Evil"));
  // Names that cannot be stored are refused.
  EXPECT_FALSE(ini.WriteString("S", "a=b", "x"));
  EXPECT_FALSE(ini.WriteString("S]", "k", "x"));
  EXPECT_FALSE(ini.WriteString("", "k", "x"));
  EXPECT_FALSE(ini.WriteString("S", "", "x"));
  EXPECT_FALSE(ini.WriteString("S", "k\n", "x"));
  EXPECT_TRUE(ini.WriteFloat("S", "F", 0.125));
  EXPECT_EQ(ini.ReadString("S", "F", ""), "0.125");
}

TEST(VexilIniFile, DeleteAndErase) {
  TempDir dir;
  TVexilIniFile ini(dir / "d.ini");
  ini.WriteString("A", "x", "1");
  ini.WriteString("A", "y", "2");
  ini.WriteString("B", "z", "3");
  EXPECT_TRUE(ini.DeleteKey("a", "X"));
  EXPECT_FALSE(ini.ValueExists("A", "x"));
  EXPECT_TRUE(ini.EraseSection("A"));
  EXPECT_EQ(ReadFileBytes(dir / "d.ini"), "[B]\r\nz=3\r\n");
}

TEST(VexilIniFile, ReplacesTheFileSafely) {
  TempDir dir;
  const std::string name = dir / "p.ini";
  TVexilIniFile ini(name);
  ASSERT_TRUE(ini.WriteString("S", "K", "1"));
  ::chmod(name.c_str(), 0600);
  ASSERT_TRUE(ini.WriteString("S", "K", "2"));
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the settings file is left behind, no temporary files.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  // A folder that takes no new file: a settings file the user may write is written in place,
  // one that is read-only stays as it was and the write fails.
  const fs::path ro = dir.path() / "ro";
  fs::create_directory(ro);
  WriteFileBytes(ro / "mine.ini", "[S]\r\nK=1\r\n");
  WriteFileBytes(ro / "frozen.ini", "[S]\r\nK=1\r\n");
  ::chmod((ro / "mine.ini").c_str(), 0666);
  ::chmod((ro / "frozen.ini").c_str(), 0444);
  OpenToEveryone(ro);
  ::chmod(ro.c_str(), 0555);
  VEXIL_AS_UNPRIVILEGED([&] {
    TFaults f;
    TVexilIniFile mine((ro / "mine.ini").string());
    TVexilIniFile frozen((ro / "frozen.ini").string());
    f.Expect(mine.WriteString("S", "K", "2"), "the writable file was not written");
    f.ExpectEq(mine.ReadString("S", "K", ""), "2", "the writable file");
    f.Expect(!frozen.WriteString("S", "K", "2"), "the read-only file was written");
    f.ExpectEq(frozen.ReadString("S", "K", ""), "1", "the read-only file");
    f.Expect(!TVexilIniFile((ro / "new.ini").string()).WriteString("S", "K", "1"),
             "a new file was made in the folder");
    return f.str();
  });
  int left = 0;
  for (const auto& e : fs::directory_iterator(ro)) left += e.is_regular_file();
  EXPECT_EQ(left, 2) << "no temporary file beside them";
  TVexilIniFile missingFolder(dir / "none/x.ini");
  EXPECT_FALSE(missingFolder.WriteString("S", "K", "1"));
}

// Dotfile managers keep the user's settings as links into a folder of their own: a save goes
// to the link's target, replaced atomically in the target's folder, and the link stays. Also
// for a relative link, a chain of links and a link whose target does not exist yet.
TEST(VexilIniFile, ASettingsLinkIsWrittenThroughAndStays) {
  TempDir dir;
  const fs::path config = dir.path() / "config/Glintor";
  const fs::path dotfiles = dir.path() / "dotfiles/glintor";
  fs::create_directories(config);
  fs::create_directories(dotfiles);
  struct Case {
    const char* name;
    fs::path linkTarget;  // what the link says
    fs::path real;        // the file it stands for
    bool exists;
  };
  const Case cases[] = {
      {"absolute.ini", dotfiles / "a.ini", dotfiles / "a.ini", true},
      {"relative.ini", "../../dotfiles/glintor/r.ini", dotfiles / "r.ini", true},
      {"chain.ini", "absolute.ini", dotfiles / "a.ini", true},
      {"dangling.ini", dotfiles / "d.ini", dotfiles / "d.ini", false},
  };
  for (const Case& c : cases) {
    if (c.exists && !fs::exists(c.real)) {
      WriteFileBytes(c.real, "; mine\r\n[S]\r\nOld=1\r\n");
      ::chmod(c.real.c_str(), 0640);
    }
    const fs::path link = config / c.name;
    fs::create_symlink(c.linkTarget, link);
    TVexilIniFile ini(link.string());
    ASSERT_TRUE(ini.WriteString("S", c.name, "v")) << c.name;
    EXPECT_TRUE(fs::is_symlink(link)) << c.name << ": the link stays";
    EXPECT_EQ(fs::read_symlink(link), c.linkTarget) << c.name;
    EXPECT_EQ(TVexilIniFile(c.real.string()).ReadString("S", c.name, ""), "v") << c.name;
    EXPECT_EQ(ini.ReadString("S", c.name, ""), "v") << c.name;
    if (c.exists) {
      EXPECT_EQ(ReadFileBytes(c.real).rfind("; mine\r\n[S]\r\nOld=1\r\n", 0), 0u) << c.name;
      struct stat st {};
      ASSERT_EQ(::stat(c.real.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0640u) << c.name << ": the target keeps its mode";
    }
  }
  // Only the links beside the settings, only the targets beside them: no temporary files.
  std::size_t links = 0, files = 0;
  for (const auto& e : fs::directory_iterator(config)) links += e.is_symlink();
  for (const auto& e : fs::directory_iterator(dotfiles)) files += e.is_regular_file();
  EXPECT_EQ(links, 4u);
  EXPECT_EQ(std::distance(fs::directory_iterator(config), fs::directory_iterator()), 4);
  EXPECT_EQ(files, 3u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 3);

  // A loop of links stands for no file: the write fails and nothing is made.
  fs::create_symlink("loop2.ini", config / "loop1.ini");
  fs::create_symlink("loop1.ini", config / "loop2.ini");
  EXPECT_FALSE(TVexilIniFile((config / "loop1.ini").string()).WriteString("S", "K", "v"));
  EXPECT_EQ(std::distance(fs::directory_iterator(config), fs::directory_iterator()), 6);
}

namespace {

// Makes the settings file one that an unprivileged user can neither read nor write, in a
// folder that lets that user replace it (the superuser reads every file, so the writes of
// such a test run in an unprivileged child).
void MakeUnreadable(const std::string& fileName) {
  fs::permissions(fs::path(fileName).parent_path(), fs::perms::all);
  OpenToEveryone(fs::path(fileName).parent_path());
  ::chmod(fileName.c_str(), 0200);
}

}  // namespace

// A settings file that is there but cannot be read is never replaced by one holding only the
// key being written: every write fails and the file stays as it was.
TEST(VexilIniFile, AFileThatCannotBeReadIsNeverReplaced) {
  TempDir dir;
  const std::string name = dir / "Glintor.ini";
  const std::string settings = "[Settings]\r\nchkTrayIcon=0\r\nLastFolder=/data/runs\r\n";
  WriteFileBytes(name, settings);
  MakeUnreadable(name);
  VEXIL_AS_UNPRIVILEGED([&] {
    TVexilIniFile ini(name);
    const int done = int(ini.WriteBool("Settings", "chkTrayIcon", true)) +
                     int(ini.DeleteKey("Settings", "LastFolder")) +
                     int(ini.EraseSection("Settings"));
    return done == 0 ? std::string() : std::to_string(done) + " writes reported success\n";
  });
  ::chmod(name.c_str(), 0600);
  EXPECT_EQ(ReadFileBytes(name), settings);

  // A folder standing at the name cannot be read as settings either.
  fs::create_directory(dir.path() / "folder.ini");
  TVexilIniFile ini(dir / "folder.ini");
  EXPECT_FALSE(ini.WriteString("S", "K", "1"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder.ini"));
  // Reads give the defaults and never throw.
  EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
  EXPECT_FALSE(ini.SectionExists("S"));
}

TEST(VexilIniFile, Colours) {
  TempDir dir;
  TVexilIniFile ini(dir / "c.ini");
  ini.WriteColor("Col", "Red", clRed);
  ini.WriteColor("Col", "Odd", 0x00123456);
  ini.WriteColor("Col", "Face", clBtnFace);
  EXPECT_EQ(ini.ReadString("Col", "Red", ""), "clRed");
  EXPECT_EQ(ini.ReadString("Col", "Odd", ""), "$00123456");
  EXPECT_EQ(ini.ReadColor("Col", "Red", clBlack), clRed);
  EXPECT_EQ(ini.ReadColor("Col", "Odd", clBlack), 0x00123456u);
  EXPECT_EQ(ini.ReadColor("Col", "Face", clBlack), clBtnFace);
  EXPECT_EQ(ini.ReadColor("Col", "Missing", clTeal), clTeal);
  ini.WriteString("Col", "Garbage", "reddish");
  EXPECT_EQ(ini.ReadColor("Col", "Garbage", clTeal), clTeal);
  ini.WriteString("Col", "Decimal", "65280");
  EXPECT_EQ(ini.ReadColor("Col", "Decimal", clTeal), clLime);
}

TEST(VexilIniFile, Fonts) {
  TempDir dir;
  TVexilIniFile ini(dir / "f.ini");
  TFontSettings font;
  font.Name = "Old";
  font.Size = 12;
  const TFontSettings before = font;

  ini.WriteInteger("Fonts", "ViewSize", 20);  // only the Size key
  EXPECT_FALSE(ini.ReadFont("Fonts", "View", font, "Default"));
  EXPECT_EQ(font.Name, before.Name);
  EXPECT_EQ(font.Size, before.Size);

  ini.WriteString("Fonts", "LogName", "Mono");  // Name, no Size
  ASSERT_TRUE(ini.ReadFont("Fonts", "Log", font, "Default"));
  EXPECT_EQ(font.Name, "Mono");
  EXPECT_EQ(font.Size, 8);
  EXPECT_EQ(font.CharSet, 0);
  EXPECT_EQ(font.Color, 0u);
  EXPECT_EQ(font.Style, 0);

  TFontSettings out;
  out.Name = "Courier";
  out.CharSet = 238;
  out.Color = clBtnFace;
  out.Size = 10;
  out.Style = fsBold | fsUnderline;
  ASSERT_TRUE(ini.WriteFont("Fonts", "Edit", out));
  EXPECT_EQ(ini.ReadString("Fonts", "EditColor", ""), "-16777201");
  EXPECT_EQ(ini.ReadString("Fonts", "EditStyle", ""), "5");
  TFontSettings in;
  ASSERT_TRUE(ini.ReadFont("Fonts", "Edit", in, "Default"));
  EXPECT_EQ(in.Name, "Courier");
  EXPECT_EQ(in.CharSet, 238);
  EXPECT_EQ(in.Color, clBtnFace);
  EXPECT_EQ(in.Size, 10);
  EXPECT_EQ(in.Style, fsBold | fsUnderline);
}

TEST(VexilIniFile, CreateExUsesTheSettingsFolder) {
  TempDir dir;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
  TVexilIniFile ini = TVexilIniFile::CreateEx("Tool");
  EXPECT_EQ(ini.FileName(), dir / "Tool/Tool.ini");
  EXPECT_TRUE(fs::is_directory(dir.path() / "Tool"));
  EXPECT_TRUE(ini.WriteString("S", "K", "V"));
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}
