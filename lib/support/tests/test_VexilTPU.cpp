/*
 * Exercises the support library's free functions: text and number helpers, file names, saving,
 * copying and trashing, desktop entries, settings, message boxes and temporary names. File tests
 * work inside a TempDir and collect messages in a RecordingNotifier. ScopedEnv, FakeTrash,
 * FlakyClipboard and FsyncRecorder change process-wide state in the constructor and reset it in
 * the destructor, so their scopes decide what the calls between see. Checks of file permissions
 * run in VEXIL_AS_UNPRIVILEGED, whose lambda returns its faults as text, with an empty text for
 * success.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>

#include "VexilErrors.h"
#include "VexilGccBugs.h"
#include "VexilTPU.h"
#include "VexilTPUAsm.h"
#include "VexilTestUtil.h"

using namespace vexil;
using vexil::testing::DeadProcessId;
using vexil::testing::OpenToEveryone;
using vexil::testing::ReadFileBytes;
using vexil::testing::RecordingNotifier;
using vexil::testing::TempDir;
using vexil::testing::TFaults;
using vexil::testing::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : FName(name) {
    if (const char* old = std::getenv(name)) {
      // FHad tells a variable that was unset from one that held an empty text; the two are
      // restored differently. The old text is copied now because the pointer from getenv may not
      // survive the setenv below.
      FHad = true;
      FOld = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (FHad)
      setenv(FName, FOld.c_str(), 1);
    else
      unsetenv(FName);
  }

 private:
  // The caller's pointer is kept without a copy, so the name must outlive the object; the tests
  // pass string literals.
  const char* FName;
  bool FHad = false;
  std::string FOld;
};

}  // namespace

// ---- Text and number utilities --------------------------------------------------------

TEST(FloatToDotText, CutsNeverRounds) {
  // Digits past the limit are cut: 1.23456 with 3 gives 1.234, and -1.99999 with 2 gives -1.99.
  // With 0 decimals the point stays when a fraction was cut, so 2.75 becomes "2.", while the whole
  // number 7 gets no point. In the exponent form, seen here for 1E15 and for 1E-6, the limit
  // applies to the part before the E: 1.23456e20 with 2 gives 1.23E20.
  struct Case {
    double value;
    int decimals;
    const char* expected;
  } cases[] = {
      {2.75, 0, "2."},
      {1.23456, 3, "1.234"},
      {5, 3, "5"},
      {7, 0, "7"},
      {-1.99999, 2, "-1.99"},
      {0.5, 5, "0.5"},
      {100, 2, "100"},
      {0, 3, "0"},
      {0.00001, 10, "0.00001"},
      {1e-6, 3, "1E-6"},
      {1.5e20, 3, "1.5E20"},
      {123456789012345.0, 0, "123456789012345"},
      {1e15, 1, "1E15"},
      {1.23456e20, 2, "1.23E20"},
      {1.5e-9, 0, "1.E-9"},
      {0.1, 20, "0.1"},
      {-2.5e-7, 9, "-2.5E-7"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToDotText(c.value, static_cast<std::uint8_t>(c.decimals)), c.expected)
        << c.value << " with " << c.decimals;
  EXPECT_EQ(FloatToDotText(std::numeric_limits<double>::quiet_NaN(), 2), "NAN");
  EXPECT_EQ(FloatToDotText(-std::numeric_limits<double>::infinity(), 2), "-INF");
}

TEST(FloatToDotText, IgnoresCommaLocale) {
  // The name is copied into a string because a later setlocale call may overwrite the text behind
  // the returned pointer. A failed setlocale changes nothing, so the skip below has no locale to
  // restore.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no comma locale installed";
  EXPECT_EQ(FloatToDotText(1.23456, 3), "1.234");
  std::setlocale(LC_ALL, old.c_str());
}

TEST(TextUtilities, IntegerTexts) {
  // The smallest int is built as -2147483647 - 1 because 2147483648 alone does not fit an int, and
  // the minus sign is applied only after the literal has its type. The 64-bit line does the same.
  EXPECT_EQ(IntegerToText(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(IntegerToText(0), "0");
  EXPECT_EQ(Int64ToText(-9223372036854775807LL - 1), "-9223372036854775808");
}

TEST(TextUtilities, ExpandCrlfMarkers) {
  // The blanks around a marker count. With one on each side, the blank before stays and the one
  // after goes; with one before and two after, as in the next line, none of them is left.
  EXPECT_EQ(ExpandCrlfMarkers("one CRLF two"), "one \r\ntwo");
  EXPECT_EQ(ExpandCrlfMarkers("A CRLF  B"), "A\r\nB");
  EXPECT_EQ(ExpandCrlfMarkers("xCRLFCRLFy"), "x\r\n\r\ny");
  EXPECT_EQ(ExpandCrlfMarkers("CRLF"), "\r\n");
  EXPECT_EQ(ExpandCrlfMarkers("a crlf b"), "a crlf b");
  EXPECT_EQ(ExpandCrlfMarkers(""), "");
}

TEST(TextUtilities, LfToCrLf) {
  // An LF gains a CR only when no CR stands next to it on either side. So "a\r\n" and "a\n\rb"
  // come back unchanged, while each LF of "a\n\nb" is expanded.
  EXPECT_EQ(LfToCrLf("\n"), "\r\n");
  EXPECT_EQ(LfToCrLf("a"), "a");
  EXPECT_EQ(LfToCrLf("a\r\n"), "a\r\n");
  EXPECT_EQ(LfToCrLf("\nx"), "\r\nx");
  EXPECT_EQ(LfToCrLf("a\n\rb"), "a\n\rb");
  EXPECT_EQ(LfToCrLf("a\n\nb\rc"), "a\r\n\r\nb\rc");
  EXPECT_EQ(LfToCrLf(""), "");
}

TEST(NumberUtilities, ParseDigits) {
  std::uint64_t v = 7;
  EXPECT_TRUE(ParseDigits("0042", 10, 100, v));
  EXPECT_EQ(v, 42u);
  EXPECT_TRUE(ParseDigits("fFa0", 16, 0xFFFFFFFFu, v));
  EXPECT_EQ(v, 0xFFA0u);
  // The limit is inclusive: FFFFFFFF equals it and passes, while 100000000 is one more and fails.
  // The same holds for 101 against 100 further down.
  EXPECT_TRUE(ParseDigits("FFFFFFFF", 16, 0xFFFFFFFFu, v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_FALSE(ParseDigits("100000000", 16, 0xFFFFFFFFu, v));
  EXPECT_FALSE(ParseDigits("99999999999999999999999", 10, 0xFFFFFFFFu, v));  // stops at the limit
  EXPECT_FALSE(ParseDigits("", 10, 100, v));
  EXPECT_FALSE(ParseDigits("1a", 10, 100, v));  // a hex letter in a decimal number
  EXPECT_FALSE(ParseDigits("-1", 10, 100, v));
  EXPECT_FALSE(ParseDigits("101", 10, 100, v));
}

TEST(TextUtilities, CrLfToLf) {
  EXPECT_EQ(CrLfToLf("a\r\nb\rc\nd"), "a\nb\nc\nd");
  EXPECT_EQ(CrLfToLf("\r\r\n\n"), "\n\n\n");  // a lone CR before CR LF is a line of its own
  // Only CR followed by LF forms a pair. In the reverse order each character is a line end of its
  // own, which gives two.
  EXPECT_EQ(CrLfToLf("\n\r"), "\n\n");
  EXPECT_EQ(CrLfToLf(""), "");
}

TEST(TextUtilities, TrimCaseAndUtf8Length) {
  // Control characters are trimmed like blanks, the trailing zero byte included, which is why the
  // length 9 is passed. The literal is split after the escape because the letter a is a hex digit
  // and would become part of it.
  EXPECT_EQ(TrimText(std::string(" \t\x01"
                                 "a b\r\n\0",
                                 9)),
            "a b");
  EXPECT_EQ(TrimText("\xC3\xA9 "), "\xC3\xA9");  // bytes above 127 stay
  EXPECT_EQ(TrimText(" \r\n"), "");
  EXPECT_EQ(TrimSpacesTabs(" \ta b\t \r"), "a b\t \r");  // only blanks and tabs go
  EXPECT_EQ(TrimSpacesTabs("\t \t"), "");
  EXPECT_EQ(LowerCaseAscii("AbZ@[\xC9"), "abz@[\xC9");
  EXPECT_EQ(UpperCaseAscii("aBz`{\xE9"), "ABZ`{\xE9");
  EXPECT_EQ(RemoveChar(">a>b>", '>'), "ab");
  const std::string text =
      "a\xC3\xA9\xE2\x82\xAC"
      "b";  // a, e acute, euro sign, b
  EXPECT_EQ(Utf8CharCount(text), 4u);
  EXPECT_EQ(Utf8CharCount(""), 0u);
  // The count is in characters: a prefix of 2 takes 1 + 2 = 3 bytes and one of 3 takes 1 + 2 + 3 =
  // 6. A count past the end gives the whole text.
  EXPECT_EQ(Utf8Prefix(text, 0), "");
  EXPECT_EQ(Utf8Prefix(text, 2), "a\xC3\xA9");  // never a character cut in two
  EXPECT_EQ(Utf8Prefix(text, 3), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(Utf8Prefix(text, 9), text);
}

TEST(TextUtilities, RemovalAndReplacement) {
  // Each CR and each LF is replaced on its own, so one CR LF leaves two bars.
  EXPECT_EQ(ReplaceLineBreaks("a\r\nb", "|"), "a||b");
  EXPECT_EQ(RemoveLineBreaks("a\r\nb\rc\nd"), "abcd");
  EXPECT_EQ(RemoveBlanks(" a\tb c "), "a\tbc");
  // Only the digits go and the blanks around them stay: two blanks, the 1 and another blank leave
  // three blanks.
  EXPECT_EQ(RemoveDigitsAnsi("  1 ACGT 60 tt"), "   ACGT  tt");
  EXPECT_EQ(RemoveControlChars(std::string("a\0b\x1B"
                                           "c\t\r\n",
                                           8)),
            "abc\t\r\n");
  // Only the pair CR LF is removed. A lone CR or a lone LF stays, and a tab turns into a blank
  // instead of vanishing.
  EXPECT_EQ(RemoveCrLfAndTabs("a\r\nb\rc\nd\te"), "ab\rc\nd e");
  std::string s = "a-b-c";
  ReplaceCharInPlace(s, '-', '+');
  EXPECT_EQ(s, "a+b+c");
  EXPECT_EQ(ReplaceCharCopy("a.b", '.', ','), "a,b");
  EXPECT_EQ(ReplaceAllAnsi("ac-gt--", "-", ""), "acgt");
  // The search ignores case, so both AB and ab are replaced. The next line shows the same for an
  // accented letter held in a single byte.
  EXPECT_EQ(ReplaceAllAnsi("xABy ab", "ab", "Z"), "xZy Z");
  EXPECT_EQ(ReplaceAllAnsi("\xC9t\xE9", "\xE9", "e"), "ete");  // Windows-1252 E acute pair
  EXPECT_EQ(ReplaceAllAnsi("aaa", "aa", "a"), "aa");           // not rescanned
}

TEST(TextUtilities, WrapAndPad) {
  // A break follows each full group, the last one too, so six characters end with CR LF. Of seven
  // characters, the single G left over gets no break.
  EXPECT_EQ(WrapEvery("ABCDEF", 3), "ABC\r\nDEF\r\n");
  EXPECT_EQ(WrapEveryAnsi("ABCDEFG", 3), "ABC\r\nDEF\r\nG");
  EXPECT_EQ(WrapEveryAnsi("", 3), "");
  // A width of 0 works as a width of 1, so the loop still moves forward and each character gets
  // its own line.
  EXPECT_EQ(WrapEveryAnsi("AB", 0), "A\r\nB\r\n");
  EXPECT_EQ(WrapEvery("\xC3\xA9\xC3\xA9x", 2), "\xC3\xA9\xC3\xA9\r\nx");  // counts characters
  // The second argument is a number whose printed length sets the width. -10 takes three
  // characters with its minus sign, so 5 becomes 005, just as 120 makes 007 out of 7.
  EXPECT_EQ(PadZerosToWidth("5", -10), "005");
  EXPECT_EQ(PadZerosToWidth("7", 120), "007");
  EXPECT_EQ(PadZerosLeft("1234", 2), "1234");
  EXPECT_EQ(RepeatChar(3, ' '), "   ");
  EXPECT_EQ(RepeatChar(-1, ' '), "");
}

TEST(TextUtilities, CuttingAroundSubstring) {
  // The search ignores case, but the result is cut from the original text and keeps its letters.
  // TextAfter drops the match, TextFrom starts with it and TextThrough ends with it; an empty or
  // absent search text gives an empty result.
  EXPECT_EQ(TextAfter("Vector: pUC19", "VECTOR: "), "pUC19");
  EXPECT_EQ(TextAfter("Vector: pUC19", ""), "");
  EXPECT_EQ(TextBefore("Vector: pUC19", ": p"), "Vector");
  EXPECT_EQ(TextFrom("Vector: pUC19", "PUC"), "pUC19");
  EXPECT_EQ(TextThrough("Vector: pUC19", "tor"), "Vector");
  EXPECT_EQ(TextAfter("abc", "x"), "");
  EXPECT_EQ(TextBefore("", "x"), "");
  // Both ends are 1-based and inclusive, so 2 to 4 of abcdef is bcd. An end before the start, or a
  // start past the text, gives an empty string, and an end past the text is cut back: 2 to 99 of
  // abc is bc.
  EXPECT_EQ(CopyRange("abcdef", 2, 4), "bcd");
  EXPECT_EQ(CopyRange("abc", 3, 2), "");
  EXPECT_EQ(CopyRangeAnsi("abc", 2, 99), "bc");
  EXPECT_EQ(CopyRangeAnsi("abc", 5, 9), "");
  // The text form counts characters, as WrapEvery does; the Ansi form counts bytes.
  EXPECT_EQ(CopyRange("\xC3\xA9"
                      "ab",
                      2, 3),
            "ab");
  EXPECT_EQ(CopyRange("\xC3\xA9"
                      "ab",
                      2, 2),
            "a");
  EXPECT_EQ(CopyRange("x\xE2\x82\xAC"
                      "y",
                      2, 2),
            "\xE2\x82\xAC");
  EXPECT_EQ(CopyRange("\xC3\xA9"
                      "ab",
                      1, 9),
            "\xC3\xA9"
            "ab");
  EXPECT_EQ(CopyRange("\xC3\xA9"
                      "ab",
                      4, 9),
            "");
  // The Ansi form takes byte 2, which is the second half of the accented letter. On UTF-8 text it
  // can therefore split a character, so use the text form there.
  EXPECT_EQ(CopyRangeAnsi("\xC3\xA9"
                          "ab",
                          2, 2),
            "\xA9");
}

TEST(TextUtilities, SearchingAndCounting) {
  // Matches do not overlap: after the first aa in aaa only one a is left, so the count is 1. The
  // last argument set to true ignores case.
  EXPECT_EQ(CountOccurrences("aa", "aaa", false), 1);
  EXPECT_EQ(CountOccurrences("ab", "xABy", true), 1);
  EXPECT_EQ(CountOccurrences("ab", "xABy", false), 0);
  EXPECT_EQ(CountOccurrences(">", ">a\r\n>b\r\n>c", false), 3);
  EXPECT_EQ(CountOccurrences("", "abc", false), 0);
  EXPECT_EQ(CountOccurrences("\xC3\xA9", "\xC3\x89\xC3\xA9", true), 2);  // Latin letters fold
  // Positions are 1-based and 0 means not found. The result counts from the start of the text, not
  // from the start position: searching banana from 3 finds the a at 4. A start of 0, tried below,
  // works like 1.
  EXPECT_EQ(PosFrom("a", "banana", 3), 4);
  EXPECT_EQ(PosFrom("a", "banana", 1), 2);
  EXPECT_EQ(PosFrom("", "banana", 2), 0);
  EXPECT_EQ(PosFrom("na", "banana", 6), 0);
  EXPECT_EQ(PosFrom("A", "banana", 1), 0);
  EXPECT_EQ(PosFrom("b", "banana", 0), 1);
  EXPECT_EQ(LastPos("ab", "abcab"), 4);
  EXPECT_EQ(LastPos("a", "a"), 1);
  EXPECT_EQ(LastPos("x", "abc"), 0);
  EXPECT_EQ(LastPos("", "abc"), 0);
  EXPECT_EQ(LastPos("abcd", "abc"), 0);
  EXPECT_EQ(ReverseText("abc"), "cba");
  EXPECT_EQ(ReverseText(""), "");
  // The reversal moves whole characters. Reversing bytes would swap the two halves of the accented
  // letter and leave invalid UTF-8.
  EXPECT_EQ(ReverseText("a\xC3\xA9z"),
            "z\xC3\xA9"
            "a");
  EXPECT_TRUE(StartsWithChar(">x", '>'));
  EXPECT_FALSE(StartsWithChar("", '>'));
  EXPECT_FALSE(StartsWithChar("a", 'A'));
}

TEST(NumberUtilities, MinMaxPercent) {
  EXPECT_EQ(MinOfThree(3, -1, 2), -1);
  EXPECT_EQ(MaxOfThree(3, -1, 7), 7);
  EXPECT_DOUBLE_EQ(ApplyPercent(200, 12.5), 25);
  EXPECT_DOUBLE_EQ(PercentOfTotal(1, 3), 100.0 / 3);
  EXPECT_EQ(PercentOfTotal(5, 0), 0);  // an empty sample
  // Taking a fiftieth of the largest 64-bit value times 100 comes to about twice that value. The
  // overflow must surface as EOverflowError rather than as a wrapped, plausible-looking
  // percentage.
  EXPECT_THROW(PercentOfTotal(std::numeric_limits<std::int64_t>::max() / 50, 1), EOverflowError);
}

TEST(NumberUtilities, ByteSwapsAndBytes) {
  std::uint16_t w = 0x0102;
  SwapWordBytes(w);
  EXPECT_EQ(w, 0x0201);
  std::uint32_t u = 0x12345678;
  SwapIntegerBytes(u);
  EXPECT_EQ(u, 0x78563412u);
  // The bytes FE FF FF FF turn into FF FF FF FE, which is -2 as a signed number. The cast is
  // needed because the unsigned constant is above the largest signed value.
  std::int32_t i = static_cast<std::int32_t>(0xFEFFFFFFu);
  SwapLongIntBytes(i);
  EXPECT_EQ(i, -2);
  // Bytes are numbered 1 to 4 from the most significant: of 12345678, byte 1 is 12 and byte 4 is
  // 78. A number outside that range, such as 0 or 5, gives 0.
  EXPECT_EQ(ByteOfLongword(1, 0x12345678), 0x12);
  EXPECT_EQ(ByteOfLongword(2, 0x12345678), 0x34);
  EXPECT_EQ(ByteOfLongword(4, 0x12345678), 0x78);
  EXPECT_EQ(ByteOfLongword(5, 0x12345678), 0);
  EXPECT_EQ(ByteOfLongword(0, 0xFFFFFFFF), 0);
}

TEST(NumberUtilities, ShortBeepGoesToNotifier) {
  RecordingNotifier rec;
  ShortBeep();
  ASSERT_EQ(rec.Beeps.size(), 1u);
  EXPECT_EQ(rec.Beeps[0], std::make_pair(800, 5));
}

// ---- File and folder utilities --------------------------------------------------------

TEST(FileNames, Pieces) {
  EXPECT_EQ(BareFileName("/data/trace.ab1"), "trace");
  EXPECT_EQ(BareFileName("/data/archive.tar.gz"), "archive.tar");
  // With no dot in the path, the whole path comes back, folder included. The line after this one
  // has its dot in the folder name only and gives an empty text. Callers that may pass such names
  // have to expect both results.
  EXPECT_EQ(BareFileName("/data/trace"), "/data/trace");
  EXPECT_EQ(BareFileName("/my.data/trace"), "");
  EXPECT_EQ(BareFileName("a:b.txt"), "a:b");  // ":" is an ordinary character here
  EXPECT_EQ(PrefixFileName("/data/t.scf", "[01] "), "/data/[01] t.scf");
  EXPECT_EQ(PrefixFileName("t.scf", "x"), "xt.scf");
  EXPECT_EQ(WithTrailingDelimiter(""), "");
  EXPECT_EQ(WithTrailingDelimiter("/a"), "/a/");
  EXPECT_EQ(WithTrailingDelimiter("/a/"), "/a/");
  // A delimiter at the end is ignored when the parent is looked up, and the result itself ends in
  // one. The root and a bare name have no parent and give an empty text.
  EXPECT_EQ(ParentFolder("/a/b/"), "/a/");
  EXPECT_EQ(ParentFolder("/a/b"), "/a/");
  EXPECT_EQ(ParentFolder("/a"), "/");
  EXPECT_EQ(ParentFolder("/"), "");
  EXPECT_EQ(ParentFolder("name"), "");
  EXPECT_EQ(MakeValidFileName("a:b?c", '_'), "a_b_c");
  // Each forbidden character is replaced by one mark, so the length in characters stays the same:
  // the tab gives one, and the seven characters after b give seven.
  EXPECT_EQ(MakeValidFileName("a\tb\"*/<>\\|", '_'), "a_b_______");
  EXPECT_EQ(MakeValidFileName("caf\xC3\xA9", '_'), "caf\xC3\xA9");
}

TEST(FileNames, ProgramAndSettingsFolders) {
  const std::string prog = ProgramFolder();
  ASSERT_FALSE(prog.empty());
  EXPECT_EQ(prog.back(), '/');
  EXPECT_TRUE(FolderExists(prog));
  TempDir dir;
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.str());
  // The order of these checks matters. AppDataPathFor only builds the path, so the folder must
  // still be missing on the next line, while IniFilePathFor creates it.
  EXPECT_EQ(AppDataPathFor("Glintor"), dir.str() + "/Glintor/");
  EXPECT_FALSE(FolderExists(dir / "Glintor"));
  EXPECT_EQ(IniFilePathFor("Glintor"), dir.str() + "/Glintor/Glintor.ini");
  EXPECT_TRUE(FolderExists(dir / "Glintor"));
  EXPECT_EQ(LongPathName(dir.str()), dir.str());
  // A path that does not exist gives an empty text instead of being returned as it came.
  EXPECT_EQ(LongPathName(dir / "missing"), "");
}

TEST(Folders, ExistenceAndCreation) {
  TempDir dir;
  EXPECT_TRUE(FolderExists(dir.str()));
  EXPECT_FALSE(FolderExists(dir.str() + " "));
  EXPECT_FALSE(FolderExists(""));
  EXPECT_TRUE(CreateFolderTree("/"));
  const std::string deep = dir / "one/two";
  EXPECT_TRUE(CreateFolderTree(deep + "/"));
  EXPECT_TRUE(FolderExists(deep));
  // The result tells three outcomes apart: 0 when the folder was already there, 1 when it was made
  // and -1 when it could not be made.
  EXPECT_EQ(EnsureFolder(deep), 0);
  EXPECT_EQ(EnsureFolder(dir / "three"), 1);
  EXPECT_FALSE(CreateFolderTree(""));

  WriteFileBytes(dir.path() / "file", "x");
  RecordingNotifier rec;
  // A plain file stands where a folder is needed on the way, so the creation fails for every user,
  // the superuser too.
  EXPECT_EQ(EnsureFolderMsg(dir / "file/sub"), -1);
  ASSERT_EQ(rec.Messages.size(), 1u);
  EXPECT_EQ(rec.Messages[0].kind, TMsgKind::mkError);
  EXPECT_EQ(rec.Messages[0].text, "Cannot create folder: " + (dir / "file/sub") +
                                      "\r\nProbably you are trying to write to a folder to which "
                                      "you don't have write permissions.");
}

// A blank at the end is part of a name here: such a folder is made and then found.
TEST(Folders, NamesEndingInABlankAreMadeAndReported) {
  TempDir dir;
  RecordingNotifier rec;
  EXPECT_EQ(EnsureFolderMsg(dir / "Run "), 1);
  EXPECT_TRUE(fs::is_directory(dir.path() / "Run "));
  EXPECT_TRUE(rec.Messages.empty());
  EXPECT_EQ(EnsureFolder(dir / "Run "), 0);
  EXPECT_TRUE(CreateFolderTree(dir / "a /b "));
  EXPECT_TRUE(fs::is_directory(dir.path() / "a /b "));
  EXPECT_FALSE(FolderExists(dir / "Run "))
      << "FolderExists stays false for a name ending in a blank (VexilTPU.h)";
}

TEST(Folders, UniqueFolderName) {
  TempDir dir;
  EXPECT_EQ(UniqueFolderName(dir.str(), "Run"), dir / "Run");
  fs::create_directory(dir.path() / "Run");
  fs::create_directory(dir.path() / "Run 1");
  // Only folders make a name taken. Run and Run 1 are folders, so the search stops at Run 2,
  // although a plain file of that name stands there.
  WriteFileBytes(dir.path() / "Run 2", "only a file");
  EXPECT_EQ(UniqueFolderName(dir.str() + "/", "Run"), dir / "Run 2");
}

TEST(Files, CheckExistsMessages) {
  TempDir dir;
  RecordingNotifier rec;
  // Each of the three refusals, for an empty name, a missing file and a folder, adds one message,
  // hence the count of 3 below.
  EXPECT_FALSE(CheckFileExistsMsg(""));
  EXPECT_FALSE(CheckFileExistsMsg(dir / "nope.txt"));
  EXPECT_FALSE(CheckFileExistsMsg(dir.str()));  // a folder is not a file
  ASSERT_EQ(rec.Messages.size(), 3u);
  EXPECT_EQ(rec.Messages[0].kind, TMsgKind::mkPlain);
  EXPECT_EQ(rec.Messages[0].text, "No file specified!");
  EXPECT_EQ(rec.Messages[1].text, "File \"" + (dir / "nope.txt") + "\" does not exist");
}

TEST(Files, WriteAccess) {
  TempDir dir;
  EXPECT_TRUE(CanWriteTo(dir.str()));
  EXPECT_FALSE(fs::exists(dir.path() / kWriteAccessTestFile));
  EXPECT_TRUE(CanWriteTo(dir / "new.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "new.txt"));  // the probe leaves nothing behind
  // For a file that exists, asking about write access must leave its bytes alone.
  WriteFileBytes(dir.path() / "old.txt", "keep");
  EXPECT_TRUE(CanWriteTo(dir / "old.txt"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "old.txt"), "keep");
  EXPECT_FALSE(CanWriteTo(dir / "missing/x.txt"));

  EXPECT_EQ(WriteAccessAdvice("/x"),
            "Cannot write to \"/x\" because you don't have necessary privileges or the drive is "
            "not ready!\r\n\r\nYou can try to:\r\n * change the privileges of this "
            "folder/file\r\n * contact your system administrator to change the permissions\r\n "
            "* move your files to a different folder\r\n * run the program as a user who may "
            "write there");
  const std::string ro = dir / "ro";
  fs::create_directory(ro);
  OpenToEveryone(ro);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The superuser passes permission checks whatever the mode bits say, so the check has to run
  // without those rights. The notifier is created inside the lambda, close to the calls it listens
  // to.
  VEXIL_AS_UNPRIVILEGED([&] {
    TFaults f;
    RecordingNotifier rec;
    f.Expect(!CanWriteToMsg(ro), "a read-only folder counts as writable");
    // Expect records a fault and returns false instead of leaving the lambda, so its result guards
    // the access to the first message, which may not exist.
    if (f.Expect(rec.Messages.size() == 1, "one message")) {
      f.Expect(rec.Messages[0].kind == TMsgKind::mkError, "an error box");
      f.ExpectEq(rec.Messages[0].text, WriteAccessAdvice(ro), "the advice");
    }
    return f.str();
  });
}

TEST(Files, ReadWholeFile) {
  TempDir dir;
  const std::string bytes("A\r\nB\0\xFF\n", 7);
  WriteFileBytes(dir.path() / "data.bin", bytes);
  WriteFileBytes(dir.path() / "empty.txt", "");
  RecordingNotifier rec;
  EXPECT_EQ(ReadWholeFile(dir / "data.bin"), bytes);
  EXPECT_EQ(ReadWholeFile(dir / "empty.txt"), "");
  EXPECT_TRUE(rec.Messages.empty());
  // A missing file and an empty one both give an empty text, and only the message tells them
  // apart. A file that exists but may not be read throws EFileOpenError instead, as the end of the
  // test shows.
  EXPECT_EQ(ReadWholeFile(dir / "missing.txt"), "");
  ASSERT_EQ(rec.Messages.size(), 1u);
  EXPECT_EQ(rec.Messages[0].text, "File \"" + (dir / "missing.txt") + "\" does not exist");
  OpenToEveryone(dir.path());
  fs::permissions(dir.path() / "data.bin", fs::perms::none);
  VEXIL_AS_UNPRIVILEGED([&] {
    try {
      ReadWholeFile(dir / "data.bin");
    } catch (const EFileOpenError&) {
      return std::string();
    }
    return std::string("a file that may not be read gives no EFileOpenError\n");
  });
}

TEST(Files, SaveStringToFileEx) {
  TempDir dir;
  const std::string name = dir / "out.txt";
  // The third argument chooses between replacing (true) and appending (false); the fourth says
  // whether a failure shows a message.
  EXPECT_TRUE(SaveStringToFileEx(name, "new", false, true));  // missing: created
  EXPECT_TRUE(SaveStringToFileEx(name, "\r\nmore", false, true));
  EXPECT_EQ(ReadFileBytes(name), "new\r\nmore");
  EXPECT_TRUE(SaveStringToFile(name, "", true));
  EXPECT_EQ(ReadFileBytes(name), "");
  EXPECT_TRUE(fs::exists(name));

  RecordingNotifier rec;
  // Cleared first, so that the check two lines down cannot pass on a value left by an earlier
  // call.
  errno = 0;
  EXPECT_FALSE(SaveStringToFileEx(dir / "missing/out.txt", "x", true, false));
  EXPECT_EQ(errno, ENOENT) << "errno tells why";
  EXPECT_TRUE(rec.Messages.empty());
  EXPECT_FALSE(SaveStringToFileEx(dir / "missing/out.txt", "x", true, true));
  ASSERT_EQ(rec.Messages.size(), 1u);
  EXPECT_EQ(rec.Messages[0].kind, TMsgKind::mkError);
  // The reason in this system's words, not the hints of another system (hidden files, locks
  // held by other programs, antivirus programs).
  EXPECT_EQ(rec.Messages[0].text, "Cannot create file \"" + (dir / "missing/out.txt") +
                                      "\". The folder \"" + (dir / "missing/") +
                                      "\" does not exist.");

  // A device is not a file to replace or grow.
  if (fs::exists("/dev/full")) {
    rec.Messages.clear();
    EXPECT_FALSE(SaveStringToFileEx("/dev/full", std::string(100000, 'x'), true, true));
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.Messages[0].kind, TMsgKind::mkError);
    // With a start position of 0, rfind can match only at the very beginning. This makes it a test
    // for a prefix, and the rest of the message stays open.
    EXPECT_EQ(
        rec.Messages[0].text.rfind("Cannot create file \"/dev/full\". Not a regular file.", 0), 0u);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
}

namespace {
// Every file in the folder, by name.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  // A directory iterator gives its entries in no defined order, so they are sorted for callers
  // that compare whole lists. Folders and links are listed as well, so a leftover of either kind
  // would show up.
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

// A save over a file the user has must never leave half of it: the disk filling up in the
// middle of the write leaves the old file as it was, with its mode.
TEST(Files, AnInterruptedSaveLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string name = dir / "reads.fasta";
  const std::string old = ">old\r\n" + std::string(10000, 'A');
  WriteFileBytes(name, old);
  ::chmod(name.c_str(), 0640);
  RecordingNotifier rec;
  {
    // A limit of 4096 bytes plays the full disk: none of the saves of 20000 bytes can finish. The
    // limit must end with this block, before the later save that has to succeed.
    vexil::testing::FileSizeLimit full(4096);
    EXPECT_FALSE(SaveStringToFileEx(name, std::string(20000, 'C'), true, true));
    EXPECT_FALSE(SaveStringToFile(name, std::string(20000, 'C'), true));
    EXPECT_FALSE(ReplaceFileAtomically(name, std::string(20000, 'C')));
  }
  EXPECT_EQ(ReadFileBytes(name), old);
  // Three saves failed but one message came. Only SaveStringToFileEx was asked to show one;
  // SaveStringToFile and ReplaceFileAtomically report through their results.
  ASSERT_EQ(rec.Messages.size(), 1u);
  EXPECT_EQ(rec.Messages[0].text,
            "Cannot write file \"" + name + "\". " + WriteFailureReason(name, EFBIG))
      << "the cause, not the advice on privileges";
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"reads.fasta"})
      << "no temporary file is left";

  ASSERT_TRUE(SaveStringToFileEx(name, "new", true, true));
  EXPECT_EQ(ReadFileBytes(name), "new");
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions, which must still be
  // the 0640 set at the start although the content was replaced.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"reads.fasta"});

  // A read-only file stays unwritten even where its folder would let a rename replace it.
  OpenToEveryone(dir.path());
  ::chmod(dir.str().c_str(), 0777);
  ::chmod(name.c_str(), 0444);
  VEXIL_AS_UNPRIVILEGED([&] {
    TFaults f;
    f.Expect(!CanWriteTo(name), "CanWriteTo allows a read-only file");
    f.Expect(!SaveStringToFileEx(name, "newer", true, false), "a read-only file was saved over");
    f.Expect(!ReplaceFileAtomically(name, "newer"), "a read-only file was replaced");
    f.ExpectEq(ReadFileBytes(name), "new", "the read-only file");
    return f.str();
  });
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"reads.fasta"});
}

namespace {
// The struct starts out zeroed, so a path for which stat fails does not yield random values.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}
}  // namespace

// A file the user may write, in a folder that takes no new file (a shared folder, a folder of
// someone else's): every writer writes it in place, as editors do, and CanWriteTo says so; a
// new file or a read-only file there is refused with the reason.
TEST(Files, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
  TempDir dir;
  const fs::path ro = dir.path() / "ro";
  fs::create_directory(ro);
  const std::string file = (ro / "reads.fasta").string();
  const std::string frozen = (ro / "frozen.fasta").string();
  const std::string fresh = (ro / "new.fasta").string();
  const std::string source = dir / "copy.src";
  WriteFileBytes(file, std::string(3000, 'o'));
  WriteFileBytes(frozen, "frozen");
  WriteFileBytes(source, "copied");
  ::chmod(file.c_str(), 0666);
  ::chmod(frozen.c_str(), 0444);
  ::chmod(source.c_str(), 0444);
  OpenToEveryone(ro);
  ::chmod(ro.c_str(), 0555);
  // Taken before the writes for the comparison at the end of the test. Replacing a file by a
  // rename gives the name another inode, so an unchanged inode shows that the file itself was
  // written.
  const struct stat before = StatOf(file);

  VEXIL_AS_UNPRIVILEGED([&] {
    TFaults f;
    RecordingNotifier rec;
    f.Expect(CanWriteTo(file), "CanWriteTo refuses the writable file");
    f.Expect(!CanWriteTo(ro.string()), "CanWriteTo allows the folder");
    f.Expect(!CanWriteTo(fresh), "CanWriteTo allows a new file");
    f.Expect(!CanWriteTo(frozen), "CanWriteTo allows the read-only file");

    f.Expect(SaveStringToFileEx(file, std::string(5000, 'n'), true, true), "save over the file");
    f.ExpectEq(ReadFileBytes(file), std::string(5000, 'n'), "after a longer save");
    // The order of the two saves is deliberate: five bytes now follow 5000, so without cutting the
    // file to its new length, "short" would be followed by 4995 old bytes.
    f.Expect(SaveStringToFile(file, "short", true), "a shorter save");
    f.ExpectEq(ReadFileBytes(file), "short", "after a shorter save, cut to its length");
    f.Expect(SaveStringToFileEx(file, "+more", false, true), "append");
    f.ExpectEq(ReadFileBytes(file), "short+more", "after the append");
    f.Expect(ReplaceFileAtomically(file, "replaced"), "ReplaceFileAtomically");
    f.ExpectEq(ReadFileBytes(file), "replaced", "after ReplaceFileAtomically");
    f.Expect(CopyFileTo(source, file, true), "CopyFileTo with Overwrite");
    f.ExpectEq(ReadFileBytes(file), "copied", "after the copy");
    f.Expect(!CopyFileTo(source, file, false), "CopyFileTo without Overwrite replaced the file");

    // A write that fails halfway (the disk fills up) puts the old bytes back.
    {
      vexil::testing::FileSizeLimit full(4096);
      f.Expect(!SaveStringToFileEx(file, std::string(20000, 'x'), true, false),
               "save past the limit");
    }
    f.ExpectEq(ReadFileBytes(file), "copied", "after the failed save");

    f.Expect(!SaveStringToFileEx(fresh, "x", true, true), "a new file in the folder");
    f.Expect(!SaveStringToFileEx(frozen, "x", true, true), "the read-only file");
    f.ExpectEq(ReadFileBytes(frozen), "frozen", "the read-only file");
    // Two messages, one for each of the two refused saves just above. The save past the size limit
    // had its messages switched off, and the copy without Overwrite is silent.
    if (f.Expect(rec.Messages.size() == 2, "two messages")) {
      f.ExpectEq(rec.Messages[0].text,
                 "Cannot create file \"" + fresh +
                     "\". Permission denied: this user may not create files in the folder \"" +
                     ro.string() + "/\".",
                 "the new file's reason");
      f.ExpectEq(rec.Messages[1].text,
                 "Cannot create file \"" + frozen +
                     "\". Permission denied: the file is read-only for this user.",
                 "the read-only file's reason");
    }
    return f.str();
  });
  // Written in place: the same file, its owner and mode, and nothing left beside it.
  const struct stat after = StatOf(file);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(Names(ro), (std::vector<std::string>{"frozen.fasta", "reads.fasta"}));
}

// In a sticky folder (/tmp) only a file's owner may replace it by a rename; another user who
// may write the file gets it written in place.
TEST(Files, AWritableFileOfAnotherUserInAStickyFolderIsWrittenInPlace) {
  TempDir dir;
  const fs::path sticky = dir.path() / "shared";
  fs::create_directory(sticky);
  const std::string file = (sticky / "notes.txt").string();
  WriteFileBytes(file, "old");
  ::chmod(file.c_str(), 0666);
  OpenToEveryone(sticky);
  ::chmod(sticky.c_str(), 01777);
  // The owner is remembered here because a replacement by rename would hand the file to the user
  // who saved it, which the comparison after the lambda would show.
  const struct stat before = StatOf(file);
  VEXIL_AS_UNPRIVILEGED([&] {
    TFaults f;
    f.Expect(CanWriteTo(file), "CanWriteTo refuses the file");
    f.Expect(SaveStringToFileEx(file, "new", true, true), "the save");
    f.ExpectEq(ReadFileBytes(file), "new", "the file");
    return f.str();
  });
  // The superuser's file stays the superuser's; anyone else's child is the owner itself.
  EXPECT_EQ(StatOf(file).st_uid, before.st_uid);
  EXPECT_EQ(Names(sticky), std::vector<std::string>{"notes.txt"});
}

namespace {

// Records every fsync of the write path: what was synced (a file or a folder, by inode) and
// what the watched name held at that moment.
class FsyncRecorder {
 public:
  struct Sync {
    bool folder;
    ino_t inode;
    std::string atName;  // the watched file's bytes, "-" when nothing stood there
  };
  explicit FsyncRecorder(std::string watched) : FWatched(std::move(watched)) {
    // The hook holds a pointer to this recorder, so the destructor has to remove it before the
    // recorder is gone. It reads the watched name before it passes the call on to the real fsync,
    // and it returns that result, so the write path behaves as it does without a recorder.
    SetFsyncHook([this](int fd) {
      struct stat st {};
      ::fstat(fd, &st);
      std::error_code ec;
      Syncs.push_back({S_ISDIR(st.st_mode), st.st_ino,
                       fs::exists(FWatched, ec) ? ReadFileBytes(FWatched) : std::string("-")});
      return ::fsync(fd);
    });
  }
  ~FsyncRecorder() { SetFsyncHook({}); }
  std::vector<Sync> Syncs;

 private:
  std::string FWatched;
};

}  // namespace

// A save over a file the user has is on the disk when it returns: the new bytes are synced
// before the rename (the name still shows the old file), the folder after it (the name shows
// the new one). Copies with Overwrite and moves across file systems alike.
TEST(Files, ASaveReachesTheDiskBeforeItReturns) {
  TempDir dir;
  const std::string name = dir / "reads.fasta";
  const ino_t folder = StatOf(dir.str()).st_ino;
  // Compares one save with the expected pair of syncs. A rename keeps the inode, so the file
  // synced first must be the one that now stands under the name. ASSERT leaves only this lambda
  // when it fails; the test itself goes on with its next block.
  const auto expectFileThenFolder = [&](const FsyncRecorder& rec, const std::string& old,
                                        const std::string& now, const char* what) {
    ASSERT_EQ(rec.Syncs.size(), 2u) << what;
    EXPECT_FALSE(rec.Syncs[0].folder) << what;
    EXPECT_EQ(rec.Syncs[0].inode, StatOf(name).st_ino) << what << ": the synced file took the name";
    EXPECT_EQ(rec.Syncs[0].atName, old) << what << ": the file is synced before the rename";
    EXPECT_TRUE(rec.Syncs[1].folder) << what;
    EXPECT_EQ(rec.Syncs[1].inode, folder) << what;
    EXPECT_EQ(rec.Syncs[1].atName, now) << what << ": the folder is synced after the rename";
  };
  WriteFileBytes(name, "old");
  {
    // The blocks build on each other: what one of them saves ("new", "settings") is the old
    // content that the next one expects to see at the first sync. Changing their order means
    // changing these texts.
    FsyncRecorder rec(name);
    ASSERT_TRUE(SaveStringToFileEx(name, "new", true, true));
    expectFileThenFolder(rec, "old", "new", "SaveStringToFileEx");
  }
  {
    FsyncRecorder rec(name);
    ASSERT_TRUE(ReplaceFileAtomically(name, "settings"));
    expectFileThenFolder(rec, "new", "settings", "ReplaceFileAtomically");
  }
  const std::string source = dir / "source.ab1";
  WriteFileBytes(source, "copy");
  {
    FsyncRecorder rec(name);
    ASSERT_TRUE(CopyFileTo(source, name, true));
    expectFileThenFolder(rec, "settings", "copy", "CopyFileTo");
  }

  // Across file systems a move syncs the copy and its folder while the source is still there.
  const vexil::testing::OtherFileSystemDir elsewhere;
  // The path is empty when no second file system is at hand, and the part about moves is then left
  // out.
  if (elsewhere.path().empty()) return;
  const fs::path& other = elsewhere.path();
  const std::string moved = (other / "reads.fasta").string();
  WriteFileBytes(moved, "older");
  // This time the recorder watches the source, not the target. Reading "copy" there at both syncs
  // shows that the source is removed only after the copy and its folder have been synced.
  FsyncRecorder rec(source);
  ASSERT_TRUE(MoveFileTo(source, moved));
  // Further syncs may follow, so only the first two are pinned down. Without this check, the
  // accesses below could run past the end of the list.
  ASSERT_GE(rec.Syncs.size(), 2u);
  EXPECT_FALSE(rec.Syncs[0].folder);
  EXPECT_EQ(rec.Syncs[0].atName, "copy") << "the source stays until the copy is on the disk";
  EXPECT_TRUE(rec.Syncs[1].folder);
  EXPECT_EQ(rec.Syncs[1].inode, StatOf(other.string()).st_ino);
  EXPECT_EQ(rec.Syncs[1].atName, "copy");
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(ReadFileBytes(moved), "copy");
}

// A link planted where an output goes is never written through: the link itself is replaced,
// its target keeps its bytes and nothing is made where a dangling link points.
TEST(Files, WritesNeverFollowALinkAtTheName) {
  TempDir dir;
  const fs::path out = dir.path() / "out";
  const fs::path victim = dir.path() / "victim";
  fs::create_directories(out);
  fs::create_directories(victim);
  WriteFileBytes(victim / "keep.txt", "keep");
  const auto link = [&](const char* name, const fs::path& target) {
    fs::create_symlink(target, out / name);
    return (out / name).string();
  };
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> write;
    const char* expected;
  };
  // Appending expects "entry" and not "keepentry": the link gives way to a new file that takes
  // over nothing from the link's target.
  const Case cases[] = {
      {"overwrite", [](const std::string& f) { return SaveStringToFile(f, "log", true); }, "log"},
      {"append", [](const std::string& f) { return SaveStringToFileEx(f, "entry", false, true); },
       "entry"},
      {"replace", [](const std::string& f) { return ReplaceFileAtomically(f, "settings"); },
       "settings"},
  };
  RecordingNotifier rec;
  int n = 0;
  for (const Case& c : cases) {
    // The list of targets is built once per case, when n is 0, 2 and 4, so the dangling links
    // point to gone0, gone2 and gone4. The links themselves run from f0 to f5, because n rises
    // with each one, and no name is used twice.
    for (const fs::path& target : {victim / "keep.txt", victim / ("gone" + std::to_string(n))}) {
      VEXIL_GCC_BUG_105651_BEGIN
      const std::string name = link(("f" + std::to_string(n++)).c_str(), target);
      VEXIL_GCC_BUG_105651_END
      EXPECT_TRUE(CanWriteTo(name)) << c.what;
      ASSERT_TRUE(c.write(name)) << c.what << " " << target;
      EXPECT_FALSE(fs::is_symlink(name)) << c.what;
      EXPECT_EQ(ReadFileBytes(name), c.expected) << c.what;
    }
  }
  EXPECT_TRUE(rec.Messages.empty());
  EXPECT_EQ(ReadFileBytes(victim / "keep.txt"), "keep");
  EXPECT_EQ(Names(victim), std::vector<std::string>{"keep.txt"}) << "nothing written outside";
}

TEST(Files, WriteString) {
  std::ostringstream out;
  WriteString(out, std::string("a\0b", 3));
  EXPECT_EQ(out.str(), std::string("a\0b", 3));
  RecordingNotifier rec;
  // An empty text is treated as a mistake in the calling code: it is reported as a bug and nothing
  // is thrown. A stream that fails, as set up at the end of this test, throws EWriteError instead.
  WriteString(out, "");
  ASSERT_EQ(rec.Messages.size(), 1u);
  EXPECT_EQ(rec.Messages[0].kind, TMsgKind::mkBugReport);
  EXPECT_EQ(rec.Messages[0].caption, "Error in [WriteString]");
  EXPECT_EQ(rec.Messages[0].text.rfind("String can not be empty!\r\n\r\n", 0), 0u);
  out.setstate(std::ios::badbit);
  EXPECT_THROW(WriteString(out, "x"), EWriteError);
}

namespace {
// Stands in for the desktop while it lives. It only notes the paths handed to the trash and moves
// nothing, so a file it has "trashed" is still on the disk. Accept set to false plays a trash that
// refuses. The destructor installs nullptr and not the services that were there before, so these
// objects should not be nested.
class FakeTrash : public IDesktopServices {
 public:
  FakeTrash() { SetDesktopServices(this); }
  ~FakeTrash() override { SetDesktopServices(nullptr); }
  bool OpenTarget(const std::string&) override { return false; }
  bool StartProgram(const std::string&, const std::vector<std::string>&) override { return false; }
  bool MoveToTrash(const std::string& path) override {
    Trashed.push_back(path);
    return Accept;
  }
  bool SetClipboardText(const std::string&) override { return false; }
  std::string GetClipboardText() override { return {}; }
  bool Accept = true;
  std::vector<std::string> Trashed;
};
}  // namespace

TEST(ShellFiles, DeleteAsksAndUsesTrash) {
  TempDir dir;
  const std::string name = dir / "a.scf";
  WriteFileBytes(name, "x");
  RecordingNotifier rec;
  FakeTrash trash;
  // The first argument asks for the trash instead of a real deletion, the second for a question to
  // the user. An answer of No returns 0 just as success does, so 0 does not prove that the file is
  // gone.
  EXPECT_EQ(ShellDeleteFile(true, true, name), 0);  // answered No
  EXPECT_TRUE(trash.Trashed.empty());
  ASSERT_EQ(rec.Confirmations.size(), 1u);
  EXPECT_EQ(rec.Confirmations[0].caption, "Confirmation");
  EXPECT_EQ(rec.Confirmations[0].text, "Are you sure you want to delete this file?\r\n" + name);
  rec.ConfirmAnswer = true;
  EXPECT_EQ(ShellDeleteFile(true, true, name), 0);
  EXPECT_EQ(trash.Trashed, std::vector<std::string>{name});
  trash.Accept = false;
  EXPECT_NE(ShellDeleteFile(true, false, name), 0);  // the trash refused: nothing deleted
  EXPECT_TRUE(fs::exists(name));
  EXPECT_EQ(ShellDeleteFile(false, false, name), 0);
  EXPECT_FALSE(fs::exists(name));
  EXPECT_NE(ShellDeleteFile(false, false, name), 0);
}

// The console trash never replaces what it already holds: a trashed file whose info file is
// gone, or a name claimed by another deletion, moves the new file to the next free name.
TEST(ShellFiles, ConsoleTrashKeepsEveryEarlierFile) {
  TempDir dir;
  // No desktop services are installed in this test, so the deletion uses the trash folder below
  // XDG_DATA_HOME, which is pointed into the temporary folder to spare the user's own.
  ScopedEnv data("XDG_DATA_HOME", dir / "data");
  const fs::path trash = dir.path() / "data/Trash";
  fs::create_directories(trash / "files");
  fs::create_directories(trash / "info");
  WriteFileBytes(trash / "files/a.txt", "earlier, without info");
  // An info file without its data file also claims its name. With a.txt taken by a file and
  // a.txt.2 by this entry, the new file ends up as a.txt.3 with an info file to match.
  WriteFileBytes(trash / "info/a.txt.2.trashinfo", "[Trash Info]\nPath=/x/a.txt\n");
  fs::create_directories(dir.path() / "work");
  const std::string name = dir / "work/a.txt";
  WriteFileBytes(name, "new");
  EXPECT_EQ(ShellDeleteFile(true, false, name), 0);
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(ReadFileBytes(trash / "files/a.txt"), "earlier, without info");
  EXPECT_EQ(ReadFileBytes(trash / "files/a.txt.3"), "new");
  EXPECT_EQ(
      ReadFileBytes(trash / "info/a.txt.3.trashinfo").rfind("[Trash Info]\nPath=" + name + "\n", 0),
      0u);
  EXPECT_EQ(Names(trash / "info"),
            (std::vector<std::string>{"a.txt.2.trashinfo", "a.txt.3.trashinfo"}));
}

TEST(ShellFiles, FileOperations) {
  EXPECT_FALSE(IsFileSystemName(""));
  // These names belong to the desktop shell and not to the disk. The case counts: "Recycle Bin" is
  // refused while "recycle bin" passes. The name nethood is refused even in the middle of a path.
  EXPECT_FALSE(IsFileSystemName("Control Panel"));
  EXPECT_FALSE(IsFileSystemName("Recycle Bin"));
  EXPECT_FALSE(IsFileSystemName("/x/nethood/y"));
  EXPECT_TRUE(IsFileSystemName("recycle bin"));

  TempDir dir;
  FakeTrash trash;
  RecordingNotifier rec;
  EXPECT_FALSE(ShellFileOperation("Recycle Bin", dir.str(), kFoCopy, 0));
  WriteFileBytes(dir.path() / "a.txt", "A");
  fs::create_directory(dir.path() / "sub");
  // When the target is an existing folder, the file goes into it under its own name, for the copy
  // here and for the move further down.
  EXPECT_TRUE(ShellFileOperation(dir / "a.txt", dir / "sub", kFoCopy, 0));
  EXPECT_EQ(ReadFileBytes(dir.path() / "sub/a.txt"), "A");
  EXPECT_FALSE(ShellFileOperation(dir / "a.txt", dir / "sub", kFoCopy, 0));  // never replaces
  // A bare new name is taken relative to the folder of the source, not to the current folder of
  // the process.
  EXPECT_TRUE(ShellFileOperation(dir / "a.txt", "b.txt", kFoRename, 0));
  EXPECT_TRUE(fs::exists(dir.path() / "b.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "a.txt"));
  // The target file exists, so the move is refused and the source has to stay where it is.
  EXPECT_FALSE(ShellFileOperation(dir / "b.txt", dir / "sub/a.txt", kFoMove, 0));
  EXPECT_TRUE(fs::exists(dir.path() / "b.txt"));
  EXPECT_TRUE(ShellFileOperation(dir / "b.txt", dir / "sub", kFoMove, 0));
  EXPECT_TRUE(fs::exists(dir.path() / "sub/b.txt"));
  // Without kFofNoConfirmation the user is asked, and a No gives false. That differs from
  // ShellDeleteFile, which returns 0 for it, the same as for success.
  EXPECT_FALSE(ShellFileOperation(dir / "sub", "", kFoDelete, kFofAllowUndo));  // answered No
  EXPECT_TRUE(trash.Trashed.empty());
  EXPECT_TRUE(ShellFileOperation(dir / "sub", "", kFoDelete, kFofAllowUndo | kFofNoConfirmation));
  EXPECT_EQ(trash.Trashed, std::vector<std::string>{dir / "sub"});
  EXPECT_FALSE(ShellFileOperation(dir / "gone", "", kFoDelete, kFofNoConfirmation));
}

// ---- Settings, shell, registry, clipboard, system queries, message boxes ------------

TEST(MessageBoxes, CaptionsMarkersAndEmptyTexts) {
  RecordingNotifier rec;
  ShowErrorBox("");
  ShowWarningBox("");
  ShowInfoBox("");
  ShowPlainMessage("");
  EXPECT_TRUE(rec.Messages.empty());
  // The title is state of the whole process and becomes the caption of plain messages. Errors,
  // warnings and infos have fixed captions of their own.
  SetApplicationTitle("Glintor");
  ShowPlainMessage("a CRLF b");
  ShowErrorBox("e CRLF f");
  ShowWarningBox("w");
  ShowInfoBox("i");
  // An empty text suppresses the other kinds of message but not a bug report, whose caption still
  // names the place of the error.
  ShowBugReport("[WriteString]", "");
  ASSERT_EQ(rec.Messages.size(), 5u);
  EXPECT_EQ(rec.Messages[0].caption, "Glintor");
  EXPECT_EQ(rec.Messages[0].text, "a \r\nb");
  EXPECT_EQ(rec.Messages[1].kind, TMsgKind::mkError);
  EXPECT_EQ(rec.Messages[1].caption, "Error");
  EXPECT_EQ(rec.Messages[1].text, "e \r\nf");
  EXPECT_EQ(rec.Messages[2].caption, "Warning");
  EXPECT_EQ(rec.Messages[3].caption, "Info");
  EXPECT_EQ(rec.Messages[4].caption, "Error in [WriteString]");
  EXPECT_EQ(rec.Messages[4].text,
            "\r\n\r\nPlease report this error to us and the exact steps to reproduce it and we "
            "will fix it.\r\nHint: press Control+C to copy this message to clipboard.");
}

namespace {
// Refuses the first FFailures texts and accepts the ones after that. It also notes opened targets
// and started programs, so with 0 failures it serves the test of the shell verbs too. Args holds
// the arguments of the latest start only, while Opened and Started keep growing.
class FlakyClipboard : public IDesktopServices {
 public:
  explicit FlakyClipboard(int failures) : FFailures(failures) { SetDesktopServices(this); }
  ~FlakyClipboard() override { SetDesktopServices(nullptr); }
  bool OpenTarget(const std::string& t) override {
    Opened.push_back(t);
    return true;
  }
  bool StartProgram(const std::string& p, const std::vector<std::string>& a) override {
    Started.push_back(p);
    Args = a;
    return true;
  }
  bool MoveToTrash(const std::string&) override { return false; }
  bool SetClipboardText(const std::string& text) override {
    ++Tries;
    if (Tries <= FFailures) return false;
    Text = text;
    return true;
  }
  std::string GetClipboardText() override { return Text; }
  int Tries = 0;
  std::string Text;
  std::vector<std::string> Opened, Started, Args;

 private:
  int FFailures;
};
}  // namespace

TEST(Clipboard, FiveTriesThenError) {
  {
    // 100 refusals are more than the caller will try, so no attempt succeeds. The block ends this
    // object before the next one is made, because its destructor clears the installed services
    // without asking whose they are.
    FlakyClipboard cb(100);
    const auto start = std::chrono::steady_clock::now();
    try {
      PutTextOnClipboard("x");
      FAIL() << "no error";
    } catch (const EClipboardError& e) {
      EXPECT_STREQ(e.what(), "Cannot set clipboard");
    }
    // The five tries must be spread over at least 60 ms; made back to back, they would all meet
    // the clipboard in the same state. The steady clock is used because a change of the system
    // time does not move it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_EQ(cb.Tries, 5);
  }
  // Four refusals leave the fifth try to succeed. Together with the block above, this fixes the
  // number of tries at exactly five.
  FlakyClipboard cb(4);
  EXPECT_NO_THROW(PutTextOnClipboard("text"));
  EXPECT_EQ(cb.Tries, 5);
  EXPECT_EQ(cb.Text, "text");
}

TEST(ShellVerbs, GoThroughDesktopServicesWithArgumentVectors) {
  FlakyClipboard svc(0);
  EXPECT_TRUE(ShellOpen("https://example.org"));
  EXPECT_FALSE(ShellOpen(""));
  ExploreFolder("/tmp");
  // Holds a quote, blanks, a semicolon and a command substitution, all of which a shell would act
  // on. Arriving as one unchanged argument shows that the text is neither split nor expanded on
  // its way.
  const std::string odd = "/data/we\"ird; rm -rf ~ $(x)";
  EXPECT_TRUE(ShellOpenWithParams("/usr/bin/sorlocon", {odd}));
  EXPECT_EQ(svc.Started, std::vector<std::string>{"/usr/bin/sorlocon"});
  EXPECT_EQ(svc.Args, std::vector<std::string>{odd});  // one item, unchanged
  // The file's own folder is opened in place of a properties window, hence "/data/x" in the list
  // below. The empty target passed to ShellOpen earlier leaves no entry there.
  ShowFileProperties("/data/x/trace.ab1");
  EXPECT_EQ(svc.Opened, (std::vector<std::string>{"https://example.org", "/tmp", "/data/x"}));
}

TEST(DesktopEntries, ExecQuoting) {
  EXPECT_EQ(DesktopEntryExecArg("/usr/bin/glintor"), "/usr/bin/glintor");
  EXPECT_EQ(DesktopEntryExecArg("/opt/my app/glintor"), "\"/opt/my app/glintor\"");
  // Two levels of escaping add up. The quote gets a backslash for the quoting inside Exec, and
  // that backslash is doubled for the desktop file's string format. By the same steps, a single
  // backslash in the path ends up as four, as two lines below this one.
  EXPECT_EQ(DesktopEntryExecArg("/a\"b"), "\"/a\\\\\"b\"");
  EXPECT_EQ(DesktopEntryExecArg("/a$b`c"), "\"/a\\\\$b\\\\`c\"");
  EXPECT_EQ(DesktopEntryExecArg("/a\\b"), "\"/a\\\\\\\\b\"");
  // A percent sign starts a field code in an Exec line and is doubled to stand for itself. It does
  // not make quotes necessary, unlike a blank.
  EXPECT_EQ(DesktopEntryExecArg("/100%"), "/100%%");
  // A line break belongs to the string format alone, so it is written with one backslash and an n;
  // a raw one would end the entry's line.
  EXPECT_EQ(DesktopEntryExecArg("/a\nb"), "\"/a\\nb\"");
  EXPECT_EQ(DesktopEntryExecArg(""), "\"\"");
}

TEST(DesktopEntries, ShortcutsAndStartAtLogin) {
  TempDir dir;
  // All three variables are redirected together, so that shortcuts, settings and autostart entries
  // land in the temporary folder and not in the account of whoever runs the test.
  ScopedEnv home("HOME", dir.str());
  ScopedEnv config("XDG_CONFIG_HOME", dir / "cfg");
  ScopedEnv data("XDG_DATA_HOME", dir / "data");
  fs::create_directories(dir.path() / "cfg");
  WriteFileBytes(dir.path() / "cfg/user-dirs.dirs",
                 "# comment\nXDG_DESKTOP_DIR=\"$HOME/My Desk\"\nXDG_DOCUMENTS_DIR=\"/docs\"\n");
  // The value in user-dirs.dirs begins with $HOME, which is expanded; the path for documents has
  // no variable and is taken as it stands. Each folder found is returned with a delimiter at its
  // end, while an unknown id gives an empty text.
  EXPECT_EQ(ShellFolderPath(kCsidlDesktopDirectory), dir / "My Desk/");
  EXPECT_EQ(ShellFolderPath(kCsidlPersonal), "/docs/");
  EXPECT_EQ(ShellFolderPath(kCsidlStartMenu), dir / "data/applications/");
  EXPECT_EQ(ShellFolderPath(kCsidlAppData), dir / "cfg/");
  EXPECT_EQ(ShellFolderPath(999), "");

  CreateShortcut("Glintor", "/opt/my tools/glintor", false);  // menu folder is created
  const std::string menu = ReadFileBytes(dir.path() / "data/applications/Glintor.desktop");
  EXPECT_EQ(menu,
            "[Desktop Entry]\nType=Application\nName=Glintor\nExec=\"/opt/my "
            "tools/glintor\"\nIcon=vexil-glintor\nPath=" +
                ProgramFolder() + "\nTerminal=false\n");
  // No desktop folder: the message says so.
  try {
    CreateShortcut("Glintor", "/x", true);
    ADD_FAILURE() << "no error";
  } catch (const EWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot save the shortcut " +
                                         (dir / "My Desk/Glintor.desktop") + ". The folder \"" +
                                         (dir / "My Desk/") + "\" does not exist.");
  }
  // Made only now, because the shortcut just above had to meet a missing desktop folder. The menu
  // folder is created on demand, the desktop folder is not.
  fs::create_directory(dir.path() / "My Desk");
  CreateProgramShortcut("Glintor", true);
  EXPECT_NE(ReadFileBytes(dir.path() / "My Desk/Glintor.desktop")
                .find("Exec=" + DesktopEntryExecArg(ProgramPath())),
            std::string::npos);

  const fs::path autostart = dir.path() / "cfg/autostart/glintor.desktop";
  // What switching off returns depends on the autostart folder and not on the entry. Without the
  // folder it is false. The next call creates the folder, and from then on switching off gives
  // true, even when there is no entry to remove.
  EXPECT_FALSE(SetRunAtLogon("/opt/my tools/glintor", false));  // no autostart folder
  EXPECT_TRUE(SetRunAtLogon("/opt/my tools/glintor", true));
  EXPECT_NE(ReadFileBytes(autostart).find("\nExec=\"/opt/my tools/glintor\"\nIcon=vexil-glintor\n"),
            std::string::npos);
  EXPECT_TRUE(SetRunAtLogon("/opt/my tools/glintor", false));
  EXPECT_FALSE(fs::exists(autostart));
  EXPECT_TRUE(SetRunAtLogon("/opt/my tools/glintor", false));  // no entry: still true
  // The entry is named after the program without its extension, so Swaptrel.bin gives
  // Swaptrel.desktop. The icon name is put in lower case, but the file name keeps its capital.
  EXPECT_TRUE(SetRunAtLogon("/home/u/.local/bin/Swaptrel.bin", true));
  EXPECT_TRUE(fs::exists(dir.path() / "cfg/autostart/Swaptrel.desktop"));
  EXPECT_NE(
      ReadFileBytes(dir.path() / "cfg/autostart/Swaptrel.desktop").find("\nIcon=vexil-swaptrel\n"),
      std::string::npos);

  // Installed, a program finds its icon beside it under share/icons, and names the file.
  const fs::path icon = dir.path() / "prefix/share/icons/hicolor/scalable/apps/vexil-tallicor.svg";
  fs::create_directories(icon.parent_path());
  fs::create_directories(dir.path() / "prefix/bin");
  WriteFileBytes(icon.string(), "<svg/>");
  // The search goes from the bin folder to its neighbour share/icons, with the program's name in
  // lower case. Tallicor has a file there and gets its full path; Glintor has none and falls back
  // to the bare icon name, which is left to the desktop's icon theme.
  EXPECT_EQ(LauncherIcon("Tallicor", dir / "prefix/bin/"), icon.string());
  EXPECT_EQ(LauncherIcon("Glintor", dir / "prefix/bin/"), "vexil-glintor");
  EXPECT_TRUE(SetRunAtLogon(dir / "prefix/bin/Tallicor", true));
  EXPECT_NE(ReadFileBytes(dir.path() / "cfg/autostart/Tallicor.desktop")
                .find("\nIcon=" + icon.string() + "\n"),
            std::string::npos);
}

TEST(Registry, IniStoreUnderConfigHome) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.str());
  std::string file, section;
  // The part after Software names the folder that holds registry.ini, and the rest of the key
  // becomes the section, with its backslashes kept. A backslash at the start is accepted.
  ASSERT_TRUE(RegistryStoreFor("Software\\KTR\\Swaptrel", file, section));
  EXPECT_EQ(file, dir / "KTR/registry.ini");
  EXPECT_EQ(section, "Swaptrel");
  ASSERT_TRUE(RegistryStoreFor("\\Software\\KTR\\A\\B", file, section));
  EXPECT_EQ(section, "A\\B");
  // A part of ".." would lead out of the settings folder, so the key is refused. The bare key
  // "Software" in the next line names no folder and is refused as well, which is why the write at
  // the end of this test fails.
  EXPECT_FALSE(RegistryStoreFor("Software\\..\\x", file, section));
  EXPECT_FALSE(RegistryStoreFor("Software", file, section));

  EXPECT_EQ(RegReadText(TRegRoot::rrCurrentUser, "Software\\KTR\\Swaptrel", "Input", "def"), "def");
  EXPECT_FALSE(fs::exists(dir.path() / "KTR"));  // reading creates nothing
  EXPECT_TRUE(RegWriteText(TRegRoot::rrCurrentUser, "Software\\KTR\\Swaptrel", "Input",
                           "/data/Sequence A.scf", false));
  // Value names ignore case: written as "Input", the value is found as "input".
  EXPECT_EQ(RegReadText(TRegRoot::rrCurrentUser, "Software\\KTR\\Swaptrel", "input", "def"),
            "/data/Sequence A.scf");
  EXPECT_EQ(ReadFileBytes(dir.path() / "KTR/registry.ini"),
            "[Swaptrel]\r\nInput=/data/Sequence A.scf\r\n");
  EXPECT_FALSE(RegWriteText(TRegRoot::rrCurrentUser, "Software", "x", "y", false));
}

TEST(Version, NumbersAndTexts) {
  TFixedFileInfo info;
  info.FileVersionMS = (2u << 16) | 5u;
  info.FileVersionLS = (1u << 16) | 0u;
  EXPECT_EQ(VersionToText(info), "2.5.1.0");
  EXPECT_EQ(VersionWithoutBuild(VersionToText(info)), "2.5.1");
  // A program without version information gives false. The test's own program, on the next line,
  // has to carry such information for the rest of the test to work.
  EXPECT_FALSE(ReadFixedFileInfo("/bin/sh", info));
  ASSERT_TRUE(ReadFixedFileInfo(ProgramPath(), info));
  EXPECT_EQ(ProgramVersionText(), VersionToText(info));
  EXPECT_EQ(ProgramVersionShort(), VersionWithoutBuild(ProgramVersionText()));
  const std::string shortText = ProgramVersionShort();
  // Two dots mean three parts, so the short text is checked without tying the test to a particular
  // version.
  EXPECT_EQ(std::count(shortText.begin(), shortText.end(), '.'), 2);
}

TEST(SystemQueries, WindowsVersionTable) {
  using P = TPlatformId;
  // A pair of numbers that is not in the table gives 0, as NT 5.3 and 10.0 do. The other codes are
  // indexes into kWindowsVersionNames: NT 6.0 gives 8, and entry 8 is "WinVista". Code 9 covers
  // both 6.1 and 7.0.
  struct Case {
    P platform;
    unsigned major, minor;
    bool power;
    int code;
  } cases[] = {{P::piWindows9x, 4, 0, false, 1},  {P::piWindows9x, 4, 10, false, 2},
               {P::piWindows9x, 4, 90, false, 3}, {P::piWindows9x, 4, 3, false, 0},
               {P::piWindows9x, 5, 0, false, 0},  {P::piWin32s, 4, 0, false, 0},
               {P::piWindowsNT, 4, 0, false, 4},  {P::piWindowsNT, 4, 1, false, 0},
               {P::piWindowsNT, 5, 0, false, 5},  {P::piWindowsNT, 5, 1, false, 6},
               {P::piWindowsNT, 5, 2, false, 7},  {P::piWindowsNT, 5, 3, false, 0},
               {P::piWindowsNT, 6, 0, false, 8},  {P::piWindowsNT, 6, 1, true, 9},
               {P::piWindowsNT, 7, 0, false, 9},  {P::piWindowsNT, 10, 0, true, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(DetectWindowsVersion(c.platform, c.major, c.minor, c.power), c.code)
        << c.major << "." << c.minor;
  EXPECT_STREQ(kWindowsVersionNames[8], "WinVista");
  // The form without arguments asks the running system, which is no Windows at all, so the code is
  // 0 and both family checks are false.
  EXPECT_EQ(DetectWindowsVersion(), 0);
  EXPECT_FALSE(IsWindows9x());
  EXPECT_FALSE(IsWindowsNT());
  EXPECT_TRUE(UserIsAdministrator(true, 2, false, false));
  // This line and the next differ only in the version code. With 6, which is NT 5.1 in the table
  // above, the last argument makes the user an administrator; with 8, which is 6.0, it does not.
  EXPECT_FALSE(UserIsAdministrator(false, 8, false, true));
  EXPECT_TRUE(UserIsAdministrator(false, 6, false, true));
  // On this system the effective user id 0 stands for the administrator, so the expected values
  // are worked out from it and the test holds for either kind of user.
  EXPECT_EQ(IsInAdministratorsGroup(), geteuid() == 0);
  EXPECT_EQ(GetElevationType(), geteuid() == 0 ? 2 : 1);
  EXPECT_EQ(UserIsAdministrator(), geteuid() == 0);
}

TEST(Files, RegularAndNonFolderExistence) {
  TempDir dir;
  const std::string file = dir / "f.txt";
  WriteFileBytes(file, "x");
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(file, dir / "link");
  fs::create_symlink(dir / "gone", dir / "dangling");
  EXPECT_TRUE(RegularFileExists(file));
  // Links are followed, so a link to a file counts as that file, while a dangling one counts as
  // nothing, for both functions.
  EXPECT_TRUE(RegularFileExists(dir / "link"));
  EXPECT_FALSE(RegularFileExists(fifo));  // reading it could block
  EXPECT_FALSE(RegularFileExists(dir.str()));
  EXPECT_FALSE(RegularFileExists(dir / "dangling"));
  EXPECT_FALSE(RegularFileExists(""));
  EXPECT_TRUE(NonFolderExists(file));
  // Here the two checks part ways: a pipe is no regular file, but it is something other than a
  // folder that exists under the name.
  EXPECT_TRUE(NonFolderExists(fifo));
  EXPECT_FALSE(NonFolderExists(dir.str()));
  EXPECT_FALSE(NonFolderExists(dir / "dangling"));
  EXPECT_FALSE(NonFolderExists(dir / "missing"));
  EXPECT_FALSE(NonFolderExists(""));
}

TEST(Files, ReplaceFileAtomically) {
  TempDir dir;
  const std::string name = dir / "x.txt";
  EXPECT_TRUE(ReplaceFileAtomically(name, "one"));
  EXPECT_TRUE(ReplaceFileAtomically(name, std::string("t\0o", 3)));
  EXPECT_EQ(ReadFileBytes(name), std::string("t\0o", 3));
  EXPECT_FALSE(ReplaceFileAtomically(dir.str(), "x"));  // a folder is never replaced
  // The folder of the target must exist already; it is not created on the way.
  EXPECT_FALSE(ReplaceFileAtomically(dir / "no/x.txt", "x"));
}

TEST(CommandLine, FirstParamLongPath) {
  TempDir dir;
  EXPECT_EQ(FirstParamLongPath(std::vector<std::string>{}), "");
  // The blanks around the parameter are trimmed before the path is looked up, and the parameters
  // after the first are ignored.
  EXPECT_EQ(FirstParamLongPath(std::vector<std::string>{"  " + dir.str() + " ", "x"}), dir.str());
  EXPECT_EQ(FirstParamLongPath(std::vector<std::string>{dir / "missing"}), "");
}

// ---- Free names claimed without replacing -------------------------------------------------

// Two writers of one free name at once: the second claims its name while the first is still
// writing, and the first then takes the next free name instead of replacing it. Each reports
// the file it wrote, and both files stay.
TEST(FreeNames, TwoWritersOfOneNameEachKeepTheirOwnFile) {
  TempDir dir;
  const std::string wanted = dir / "x.SCF";
  TFileWriteResult inner;
  // The writer must write to the path it is handed and not to the wanted name, because the final
  // name is claimed only once the writer has returned. That is why the nested run, which finishes
  // first, gets x.SCF and the outer one x (2).SCF.
  const TFileWriteResult outer = WriteUnderFreeName(wanted, [&](const std::string& path) {
    // The race made certain: the other run does all its work while this one is writing.
    inner = WriteUnderFreeName(wanted,
                               [](const std::string& p) { return SaveStringToFile(p, "B", true); });
    return SaveStringToFile(path, "A", true);
  });
  ASSERT_EQ(inner.Error, 0);
  ASSERT_EQ(outer.Error, 0);
  EXPECT_EQ(inner.Name, wanted);
  EXPECT_EQ(outer.Name, dir / "x (2).SCF");
  EXPECT_EQ(ReadFileBytes(inner.Name), "B");
  EXPECT_EQ(ReadFileBytes(outer.Name), "A");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"x (2).SCF", "x.SCF"}))
      << "no staging folder is left";

  // Anything at a name, a dangling link too, is a taken name; a writer that fails leaves nothing.
  fs::create_symlink("nowhere", dir.path() / "x (3).SCF");
  // By now x.SCF and x (2).SCF are files and x (3).SCF is the dangling link, so 4 is the first
  // free number.
  const TFileWriteResult third = WriteUnderFreeName(
      wanted, [](const std::string& p) { return SaveStringToFile(p, "C", true); });
  EXPECT_EQ(third.Name, dir / "x (4).SCF");
  EXPECT_EQ(ReadFileBytes(third.Name), "C");
  errno = 0;
  // A writer reports failure by returning false and leaves the reason in errno. It comes back as
  // Error, and Name stays empty because nothing was claimed.
  const TFileWriteResult failed = WriteUnderFreeName(wanted, [](const std::string&) {
    errno = ENOSPC;
    return false;
  });
  EXPECT_EQ(failed.Error, ENOSPC);
  EXPECT_EQ(failed.Name, "");
  EXPECT_EQ(Names(dir.path()).size(), 4u);

  // The claim itself, on temporary files of the write path.
  WriteFileBytes(dir / "t1", "1");
  std::string used;
  // The callback turns a try number into a name, with 1 standing for the wanted name itself, so
  // numbered names begin at (2). Here 1 to 4 are taken and 5 is free. The file t1 is moved to that
  // name, not copied, and is gone afterwards.
  EXPECT_EQ(ClaimFreeName(
                AT_FDCWD, dir / "t1", [&](int k) { return FreeNameCandidate(wanted, k); }, used),
            0);
  EXPECT_EQ(used, dir / "x (5).SCF");
  EXPECT_EQ(ReadFileBytes(dir / "x.SCF"), "B") << "never replaced";
  EXPECT_FALSE(fs::exists(dir / "t1"));
  // The dot in the folder's name is not mistaken for the start of an extension, so the number goes
  // to the end of the path.
  EXPECT_EQ(FreeNameCandidate("/a/b.c/name", 3), "/a/b.c/name (3)");
  EXPECT_EQ(FreeNameCandidate("/a/name.tar", 1), "/a/name.tar");
}

// Temporary names carry their writer's process id; what a dead writer left is removed by the
// next run of the same job, and nothing else is: a living writer's file, another job's, a name
// without a process id, or a user's file that only looks alike.
TEST(FreeNames, TheTemporaryFilesOfADeadRunAreRemoved) {
  std::string base;
  long pid = -1;
  const std::string mine = TempFileNameFor("Log.txt");
  // The pattern is a dot, the base name, a dot, the process id, a hyphen, eight lower-case letters
  // or digits and ".tmp". An older name such as the one below has the eight characters alone and
  // is reported with process id 0.
  ASSERT_TRUE(IsTempFileName(mine, &base, &pid));
  EXPECT_EQ(base, "Log.txt");
  EXPECT_EQ(pid, static_cast<long>(::getpid()));
  ASSERT_TRUE(IsTempFileName(".Contig - Project.FASTA.ab12cd34.tmp", &base, &pid));
  EXPECT_EQ(base, "Contig - Project.FASTA");
  EXPECT_EQ(pid, 0) << "the form without a process id";
  // Each name misses the pattern in one place: no leading dot, no tag of eight characters, a tag
  // that is too short, a process id that is no number, an empty base name, capitals in the tag,
  // and ten characters where eight are needed.
  for (const char* other :
       {"Log.txt", ".Log.txt.tmp", ".Log.txt.12-abc.tmp", ".Log.txt.x-abcdefgh.tmp",
        "..12-abcdefgh.tmp", ".Log.txt.12-ABCDEFGH.tmp", ".notes.backup2024.tmp"})
    EXPECT_FALSE(IsTempFileName(other)) << other;

  TempDir dir;
  const std::string dead = std::to_string(DeadProcessId());
  const std::string alive = std::to_string(::getpid());
  const std::vector<std::string> gone = {".Log.txt." + dead + "-abcdefgh.tmp",
                                         ".Contig - Project.FASTA." + dead + "-0a1b2c3d.tmp"};
  const std::vector<std::string> kept = {".Log.txt." + alive + "-abcdefgh.tmp",
                                         ".Other.txt." + dead + "-abcdefgh.tmp",
                                         ".Log.txt.abcdefgh.tmp", "Log.txt"};
  for (const std::string& n : gone) WriteFileBytes(dir / n, "half");
  for (const std::string& n : kept) WriteFileBytes(dir / n, "keep");
  // A staging folder of a dead run goes with what it holds.
  fs::create_directories(dir.path() / (".Log.txt." + dead + "-stagingf.tmp"));
  WriteFileBytes(dir / (".Log.txt." + dead + "-stagingf.tmp/Log.txt"), "half");
  // The callback says which base names belong to the calling job. The file for Other.txt stays
  // although its writer is dead, because the callback does not accept that name.
  std::vector<std::string> removed = RemoveDeadTempFiles(dir.str(), [](const std::string& b) {
    return b == "Log.txt" || b == "Contig - Project.FASTA";
  });
  std::sort(removed.begin(), removed.end());
  // A staging folder is listed once, under its own path; the file removed with it is not reported
  // separately.
  std::vector<std::string> want = {dir / gone[1], dir / gone[0],
                                   dir / (".Log.txt." + dead + "-stagingf.tmp")};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(removed, want);
  std::vector<std::string> left = kept;
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Names(dir.path()), left);
}

// A kill at any step of a save or a claim, by a signal the writer cannot catch: the name shows
// the old file or the whole new one, never a part, and what is left aside is the next run's to
// remove.
TEST(FreeNames, AKilledWriterLeavesNoPartOfAFileUnderItsName) {
  TempDir dir;
  const std::string data(300000, 'N');
  enum TStep { ksWriting, ksSyncingTheFile, ksSyncingTheFolder };
  for (const TStep step : {ksWriting, ksSyncingTheFile, ksSyncingTheFolder}) {
    for (const bool freeName : {false, true}) {
      const std::string what =
          std::string(freeName ? "free name" : "replace") + ", step " + std::to_string(step);
      fs::remove_all(dir.path() / "w");
      fs::create_directories(dir.path() / "w");
      const std::string name = dir / "w/Log.txt";
      if (!freeName) WriteFileBytes(name, "old");
      // Each round kills a process of its own. The child leaves through _exit, so even one that
      // survives the step does not run on into the rest of the tests or through the exit handlers.
      const pid_t child = ::fork();
      if (child == 0) {
        if (step == ksWriting) {
          // The file size limit's signal ends the writer in the middle of its bytes.
          ::signal(SIGXFSZ, SIG_DFL);
          // 65536 bytes are far fewer than the 300000 to be written, so the write is certain to
          // cross the limit. The signal is set to its default action first, since a process that
          // ignores it would get an error from the write and live on.
          const struct rlimit limit = {65536, 65536};
          ::setrlimit(RLIMIT_FSIZE, &limit);
        } else {
          SetFsyncHook([step, calls = 0](int fd) mutable {
            // The first sync is that of the file and the second that of the folder, the order
            // checked in ASaveReachesTheDiskBeforeItReturns. The kill comes before the real fsync,
            // so at the second call the name has already been taken.
            if (++calls == (step == ksSyncingTheFile ? 1 : 2)) ::raise(SIGKILL);
            return ::fsync(fd);
          });
        }
        if (freeName)
          WriteUnderFreeName(name,
                             [&](const std::string& p) { return SaveStringToFile(p, data, true); });
        else
          ReplaceFileAtomically(name, data);
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      // A child that got through its work would have ended normally, and the checks below would
      // then say nothing about an interrupted save.
      ASSERT_TRUE(WIFSIGNALED(status)) << what;
      // Only a kill at the folder's sync comes after the name was taken, so the new data must then
      // be whole. At the two earlier steps a replaced file still shows "old", and a free name does
      // not exist yet.
      const bool claimed = step == ksSyncingTheFolder;
      if (claimed)
        EXPECT_EQ(ReadFileBytes(name), data) << what;
      else if (freeName)
        EXPECT_FALSE(fs::exists(name)) << what;
      else
        EXPECT_EQ(ReadFileBytes(name), "old") << what;
      // waitpid has already collected the child, so its process id counts as dead and what it left
      // aside may be removed. One entry is expected from the early steps and none once the name
      // was claimed.
      const std::vector<std::string> leftovers =
          RemoveDeadTempFiles(dir / "w", [](const std::string& b) { return b == "Log.txt"; });
      EXPECT_EQ(leftovers.size(), claimed ? 0u : 1u) << what;
      EXPECT_EQ(Names(dir.path() / "w"), claimed || !freeName ? std::vector<std::string>{"Log.txt"}
                                                              : std::vector<std::string>{})
          << what;
    }
  }
}

// An entry appended to a log on a disk without room for it is cut back off whole, and the
// failure is returned; a link at the log's name is replaced by the log, never followed.
TEST(Files, ALogEntryIsAppendedWholeOrNotAtAll) {
  TempDir dir;
  const std::string log = dir / "Swaptrel.Log";
  EXPECT_EQ(AppendEntry(log, "first\r\n"), 0) << "made when missing";
  EXPECT_EQ(AppendEntry(log, "second\r\n"), 0);
  EXPECT_EQ(ReadFileBytes(log), "first\r\nsecond\r\n");
  {
    // The log holds 7 + 8 = 15 bytes, so a limit of 20 leaves room for 5. The long entry does not
    // fit and is taken back, while "ok" brings the file to 17.
    vexil::testing::FileSizeLimit full(20);
    EXPECT_EQ(AppendEntry(log, "a third entry, too long for the room left"), ENOSPC);
    EXPECT_EQ(ReadFileBytes(log), "first\r\nsecond\r\n") << "no fragment of the entry stays";
    EXPECT_EQ(AppendEntry(log, "ok"), 0) << "an entry that fits still goes in";
  }
  EXPECT_EQ(ReadFileBytes(log), "first\r\nsecond\r\nok");
  WriteFileBytes(dir / "victim", "keep");
  // The relative target is resolved from the link's own folder, so the link does lead to the
  // victim file, and its unchanged bytes below show that it was not written through.
  fs::create_symlink("victim", dir.path() / "linked.Log");
  EXPECT_EQ(AppendEntry(dir / "linked.Log", "entry"), 0);
  EXPECT_FALSE(fs::is_symlink(dir.path() / "linked.Log"));
  EXPECT_EQ(ReadFileBytes(dir / "linked.Log"), "entry");
  EXPECT_EQ(ReadFileBytes(dir / "victim"), "keep");
}

// A folder this user may write and enter but not read (mode -wx) cannot be opened for its sync:
// the save is done all the same and says so, as on a file system that refuses a folder sync.
TEST(Files, ASaveInAFolderThatMayNotBeReadIsASave) {
  TempDir dir;
  const fs::path box = dir.path() / "drop box";
  fs::create_directories(box);
  OpenToEveryone(box);
  ::chmod(box.c_str(), 0333);
  const std::string name = (box / "settings.ini").string();
  VEXIL_AS_UNPRIVILEGED([&] {
    TFaults f;
    // The first save creates the file and the second replaces it; both end with a folder sync that
    // cannot be done. By then the file already has its name, so reporting a failure would make the
    // caller believe that the old content still stands.
    f.Expect(ReplaceFileAtomically(name, "[a]\r\nb=1\r\n"),
             "a save into a -wx folder reported as failed");
    f.Expect(ReplaceFileAtomically(name, "[a]\r\nb=2\r\n"),
             "a save over a file in a -wx folder reported as failed");
    f.ExpectEq(ReadFileBytes(name), "[a]\r\nb=2\r\n", "the saved file");
    return f.str();
  });
  ::chmod(box.c_str(), 0755);
}
