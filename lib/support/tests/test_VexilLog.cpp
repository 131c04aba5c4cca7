/*
 * Checks the in-memory log, which keeps each entry as one string such as "#5#w": a level tag
 * followed by the content. Added lines pass a verbosity filter and get the current indent, while
 * raw data is loaded as it stands, even with missing or unknown tags. GetData returns the tagged
 * form and GetText the bare contents. An attached view is called along with the log, and a
 * recording view captures those calls to compare their order.
 */
#include <gtest/gtest.h>

#include "VexilErrors.h"
#include "VexilLog.h"
#include "VexilTestUtil.h"

using namespace vexil;

namespace {

// Puts all calls into one list, so that a test can compare their order across methods as well as
// their arguments.
struct RecordingView : ILogView {
  std::vector<std::string> calls;
  void AddVerb(const std::string& m) override { calls.push_back("verb:" + m); }
  void AddHint(const std::string& m) override { calls.push_back("hint:" + m); }
  void AddInfo(const std::string& m) override { calls.push_back("info:" + m); }
  void AddPath(const std::string& m) override { calls.push_back("path:" + m); }
  void AddWarn(const std::string& m) override { calls.push_back("warn:" + m); }
  void AddError(const std::string& m) override { calls.push_back("error:" + m); }
  void AddMsg(const std::string& m) override { calls.push_back("msg:" + m); }
  void AddBold(const std::string& m) override { calls.push_back("bold:" + m); }
  void Clear() override { calls.push_back("clear"); }
  void SetVerbosity(int v) override { calls.push_back("verbosity:" + std::to_string(v)); }
};

}  // namespace

TEST(TRamLog, VerbosityFiltersLevelsButNeverMessagesOrBold) {
  TRamLog log;
  log.AddVerb("v");
  EXPECT_EQ(log.Count(), 1);
  log.Clear();
  // Lines whose tag number is below the verbosity are not stored: info is 3 and path is 4, so both
  // are dropped at 5, while warnings at 5 stay.
  log.SetVerbosity(5);
  log.AddInfo("i");
  log.AddPath("p");
  EXPECT_EQ(log.Count(), 0);
  log.AddWarn("w");
  log.AddError("e");
  log.AddMsg("m");
  log.AddBold("b");
  EXPECT_EQ(log.GetData(), "#5#w\r\n#6#e\r\n#7#m\r\n#b#b\r\n");
}

TEST(TRamLog, LineBreaksBecomeBlanks) {
  TRamLog log;
  log.AddError("a\r\nb");
  // CR and LF are each replaced by one blank, so a CR LF pair leaves two.
  EXPECT_EQ(log.Lines().at(0), "#6#a  b");
  log.AddInfo("x\ny\rz");
  EXPECT_EQ(log.GetLineContent(1), "x y z");
  EXPECT_THROW(log.GetLineContent(2), EIndexError);
  EXPECT_THROW(log.GetLineContent(-1), EIndexError);
}

TEST(TRamLog, TextJoinsContentsWithoutTrailingBreak) {
  TRamLog log;
  EXPECT_EQ(log.GetText(), "");
  log.AddInfo("one");
  EXPECT_EQ(log.GetText(), "one");
  log.AddWarn("two");
  EXPECT_EQ(log.GetText(), "one\r\ntwo");
  log.SetText("three\r\nlines");
  // SetText does not split its argument: the whole text becomes a single message line.
  EXPECT_EQ(log.Lines().back(), "#7#three  lines");
}

TEST(TRamLog, RawFormRoundTrips) {
  TRamLog a;
  a.AddInfo("first");
  a.AddError("second");
  const std::string data = a.GetData();
  EXPECT_EQ(data.substr(data.size() - 2), "\r\n");
  TRamLog b;
  b.AssignData(data);
  EXPECT_EQ(b.Count(), 2);
  EXPECT_EQ(b.GetText(), a.GetText());
  EXPECT_EQ(b.GetData(), data);
  // Lone CR and lone LF split too.
  b.AssignData("#3#a\r#3#b\n#3#c");
  // Three lines, not five: AssignData replaces the two lines held before.
  EXPECT_EQ(b.Count(), 3);
}

TEST(TRamLog, AppendIndentsAndKeepsTheIndent) {
  TRamLog src;
  // The empty source adds no lines, but the indent passed to Append stays in force for later
  // additions.
  src.Append(TRamLog(), 2);  // sets indent 2 on the source
  src.AddInfo("deep");
  EXPECT_EQ(src.Lines().at(0), "#3#  deep");
  TRamLog dst;
  dst.Append(src, 1);
  // The blank from this Append goes in front of the two already in the content, making three; the
  // line added next gets just the one.
  EXPECT_EQ(dst.Lines().at(0), "#3#   deep");
  dst.AddInfo("next");
  EXPECT_EQ(dst.Lines().at(1), "#3# next");
}

TEST(TRamLog, AppendSkipsUntaggedAndEmptyLinesAndFiltersAgain) {
  TRamLog src;
  src.AssignData("hello\r\n\r\n#5#warn\r\n#3#info\r\n#b#head\r\n");
  TRamLog dst;
  dst.SetVerbosity(4);
  // The untagged and the empty line are skipped and info at 3 fails the target's verbosity of 4,
  // which leaves the warning and the bold line.
  dst.Append(src, 0);
  EXPECT_EQ(dst.GetData(), "#5#warn\r\n#b#head\r\n");
}

TEST(TRamLog, SelfAppendDoublesAndEnds) {
  TRamLog log;
  log.AddInfo("a");
  log.AddWarn("b");
  // Source and target are the same list, so the copy must stop after the two lines present at the
  // start instead of following the list as it grows.
  log.Append(log, 0);
  EXPECT_EQ(log.Count(), 4);
  EXPECT_EQ(log.GetText(), "a\r\nb\r\na\r\nb");
}

TEST(TRamLog, FiltersGiveOneLevelAndEmptyRows) {
  TRamLog log;
  log.AddWarn("w1");
  log.AddError("e1");
  log.AddWarn("w2");
  EXPECT_EQ(log.GetWarnings(), "w1\r\nw2");
  EXPECT_EQ(log.GetErrors(), "e1");
  EXPECT_EQ(log.GetInfo(), "");
  log.AssignData("#5#w\r\n\r\n#6#e\r\n");
  // Lines of other levels are left out, but an empty line is kept as an empty row in every filter.
  // Here the rows are "w" and "", joined by one break; for errors they are "" and "e".
  EXPECT_EQ(log.GetWarnings(), "w\r\n");
  EXPECT_EQ(log.GetErrors(), "\r\ne");
  EXPECT_EQ(log.GetMsg(), "");
}

TEST(TRamLog, LineLevelsAsTheirTagsName) {
  TRamLog log;
  // At verbosity 1 all eight lines are stored, so index i in the log matches want[i].
  log.SetVerbosity(1);
  log.AddVerb("v");
  log.AddHint("h");
  log.AddInfo("i");
  log.AddPath("p");
  log.AddWarn("w");
  log.AddError("e");
  log.AddMsg("m");
  log.AddBold("b");
  const TLogLevel want[] = {TLogLevel::llVerbose, TLogLevel::llHint,    TLogLevel::llInfo,
                            TLogLevel::llPath,    TLogLevel::llWarning, TLogLevel::llError,
                            TLogLevel::llMessage, TLogLevel::llBold};
  ASSERT_EQ(log.Count(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(log.GetLineLevel(i), want[i]) << i;
  // No tag, no content and an unknown tag all give llNone; only an index outside the log throws.
  log.AssignData("hello\r\n\r\n#x#odd\r\n#6#e\r\n");
  EXPECT_EQ(log.GetLineLevel(0), TLogLevel::llNone);
  EXPECT_EQ(log.GetLineLevel(1), TLogLevel::llNone);
  EXPECT_EQ(log.GetLineLevel(2), TLogLevel::llNone);
  EXPECT_EQ(log.GetLineLevel(3), TLogLevel::llError);
  EXPECT_THROW(log.GetLineLevel(4), EIndexError);
  EXPECT_THROW(log.GetLineLevel(-1), EIndexError);
}

TEST(TRamLog, AssignStringObeysVerbosity) {
  TRamLog log;
  log.AddMsg("old");
  log.SetVerbosity(4);
  log.AssignString("new");
  // The old line is gone although the new one, added at info level 3, was filtered out: clearing
  // happens regardless of the filter.
  EXPECT_EQ(log.Count(), 0);
  log.SetVerbosity(3);
  log.AssignString("new");
  EXPECT_EQ(log.GetData(), "#3#new\r\n");
}

TEST(TRamLog, ViewMirrorsAndReplays) {
  // Declared before the log, so the view outlives the pointer that the log holds to it.
  RecordingView view;
  TRamLog log;
  // Attached before SetVerbosity, because that call is passed on to the view and is expected first
  // in its list.
  log.RichLog = &view;
  log.SetVerbosity(6);
  log.AddInfo("not stored but shown");
  EXPECT_EQ(log.Count(), 0);
  // Loading replays the lines after a clear. The warning is stored and shown despite verbosity 6,
  // the untagged "x" is shown as a message, and the line with the unknown tag is stored but not
  // shown.
  log.SetData("#5#w\r\nx\r\n#z#odd\r\n#7#m\r\n");
  EXPECT_EQ(log.Count(), 4);
  const std::vector<std::string> expected{
      "verbosity:6", "info:not stored but shown", "clear", "warn:w", "msg:x", "msg:m"};
  EXPECT_EQ(view.calls, expected);
}

TEST(TRamLog, SaveToFileReportsFailure) {
  TRamLog log;
  log.AddInfo("x");
  // A file that cannot be opened is reported by the return value, not by an exception.
  EXPECT_FALSE(log.SaveToFile("/nonexistent-folder/sub/log.txt"));
}

// The log file is UTF-8, as every text file the system writes; the tags stay out.
TEST(TRamLog, SaveToFileWritesUtf8) {
  vexil::testing::TempDir dir;
  TRamLog log;
  log.AddInfo("caf\xC3\xA9 \xE2\x82\xAC");
  // Alpha and beta have no place in Windows-1252, so writing through that code page would lose
  // them.
  log.AddError("\xCE\xB1\xCE\xB2 not in Windows-1252");
  ASSERT_TRUE(log.SaveToFile(dir / "Log.txt"));
  // Unlike GetData, the saved text has no break after its last line.
  EXPECT_EQ(vexil::testing::ReadFileBytes(dir / "Log.txt"),
            "caf\xC3\xA9 \xE2\x82\xAC\r\n\xCE\xB1\xCE\xB2 not in Windows-1252");
}
