/*
 * Checks a rich text edit and the coloured log view based on it: how added text becomes lines,
 * which levels pass the verbosity filter, and what colour and weight they get. Lines reach the log
 * directly, through Append from a memory log, or by mirroring while that log is written. The
 * remaining tests cover the clipboard, deferred scrolling and saving as RTF. Formatting is read
 * back from the document itself through two cursor helpers.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <filesystem>

#include "QtPlatform.h"
#include "VexilRichEdit.h"
#include "VexilTestUtil.h"

using namespace vexil;
using vexil::testing::RecordingNotifier;
using vexil::testing::TempDir;

namespace {

// A cursor's charFormat describes the character before it, so the cursor steps past the first
// character of the line. The line must not be empty, or the step would lead into the next block;
// only that first character is examined.
QColor LineColor(const TRichLog& log, int line) {
  QTextCursor c(log.document()->findBlockByNumber(line));
  c.movePosition(QTextCursor::NextCharacter);
  return c.charFormat().foreground().color();
}

bool LineBold(const TRichLog& log, int line) {
  QTextCursor c(log.document()->findBlockByNumber(line));
  c.movePosition(QTextCursor::NextCharacter);
  return c.charFormat().fontWeight() >= QFont::Bold;
}

}  // namespace

TEST(VexilRichEdit, AddTurnsNulAndLineBreaksIntoBlanks) {
  TVexilRichEdit edit;
  // A fresh QTextDocument already has one empty block, so LineCount cannot simply be the block
  // count.
  EXPECT_EQ(edit.LineCount(), 0);
  // The explicit length keeps the NUL and the "b"; built from the bare literal, the string would
  // end after "a".
  edit.Add(std::string("a\0b", 3));
  edit.Add("one\r\ntwo\rthree\nfour");
  ASSERT_EQ(edit.LineCount(), 2);
  EXPECT_EQ(edit.LineText(0), "a b");
  // Each control character becomes one blank, so "\r\n" leaves two, and one Add gives one line
  // whatever the text contains.
  EXPECT_EQ(edit.LineText(1), "one  two three four");
}

TEST(VexilRichEdit, CopyAllPutsTheWholeTextOnTheClipboard) {
  InstallQtPlatform();
  TVexilRichEdit edit;
  edit.Add("first");
  edit.Add("second");
  edit.CopyAll();
  EXPECT_EQ(DesktopServices().GetClipboardText(), "first\nsecond");
  // Qt separates paragraphs in selectedText with U+2029 instead of a newline, so lengths are
  // compared: 5 + 1 + 6 = 12.
  EXPECT_EQ(edit.textCursor().selectedText().size(), QString("first\nsecond").size());
  RemoveQtPlatform();
}

TEST(RichLog, LevelsFollowTheVerbosityAndCarryTheirColours) {
  TRichLog log;
  log.setObjectName("RichLog1");
  EXPECT_EQ(log.Verbosity(), 2);
  EXPECT_TRUE(log.AutoScroll());
  EXPECT_FALSE(log.InsertTime());
  EXPECT_EQ(log.lineWrapMode(), QTextEdit::NoWrap);

  log.AddVerb("verbose");  // below the default verbosity
  log.AddHint("hint");
  log.AddInfo("info");
  log.AddPath("/data/run1");
  log.AddWarn("warn");
  log.AddError("error");
  log.AddError("");  // an empty level line shows nothing
  log.AddMsg("");    // a plain message always shows, empty or not
  log.AddBold("bold");
  // Nine calls give seven lines: the verbose line falls to the filter and the empty error is
  // dropped.
  ASSERT_EQ(log.LineCount(), 7);
  const struct {
    const char* text;
    QColor colour;
  } expected[] = {{"hint", QColor(128, 128, 128)},
                  {"info", QColor(0, 0, 0)},
                  {"/data/run1", QColor(0, 0, 255)},
                  {"warn", QColor(255, 120, 0)},
                  {"error", QColor(255, 0, 0)}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(log.LineText(i), expected[i].text);
    EXPECT_EQ(LineColor(log, i), expected[i].colour) << expected[i].text;
    EXPECT_FALSE(LineBold(log, i));
  }
  EXPECT_EQ(log.LineText(5), "");
  EXPECT_EQ(log.LineText(6), "bold");
  EXPECT_TRUE(LineBold(log, 6));

  log.SetVerbosity(7);
  log.AddError("hidden now");
  log.AddMsg("shown");
  // Raising the verbosity to 7 hides even errors but not plain messages, and it leaves lines
  // already shown in place: 7 + 1 = 8.
  EXPECT_EQ(log.LineCount(), 8);
  log.Clear();
  EXPECT_EQ(log.LineCount(), 0);
}

TEST(RichLog, TimeGoesInFrontExceptOnEmptyRowsAndDateStamps) {
  TRichLog log;
  log.SetInsertTime(true);
  log.AddInfo("with time");
  log.EmptyRow();
  log.AddDateStamp();
  EXPECT_TRUE(log.InsertTime());
  ASSERT_EQ(log.LineCount(), 3);
  // The clock varies, so a pattern is matched; its anchors rule out anything before the time or
  // after the text.
  EXPECT_TRUE(QString::fromStdString(log.LineText(0))
                  .contains(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d with time$")))
      << log.LineText(0);
  EXPECT_EQ(log.LineText(1), "");
  EXPECT_TRUE(QString::fromStdString(log.LineText(2))
                  .contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d$")))
      << log.LineText(2);
}

TEST(RichLog, AppendShowsTheLevelsOfALogButNotItsBoldLines) {
  TRamLog ram;
  ram.AddBold("a bold line");
  ram.AddError("an error");
  ram.AddHint("a hint");
  ram.AddMsg("a message");
  TRichLog log;
  log.SetInsertTime(true);
  log.Append(ram);
  // Append leaves the time setting on, although it adds its own lines without a time.
  EXPECT_TRUE(log.InsertTime());
  ASSERT_EQ(log.LineCount(), 3);
  EXPECT_EQ(log.LineText(0), "an error");  // no time in front during Append
  EXPECT_EQ(LineColor(log, 0), QColor(255, 0, 0));
  EXPECT_EQ(log.LineText(1), "a hint");
  EXPECT_EQ(log.LineText(2), "a message");

  // Through the view's own filter.
  TRichLog strict;
  // At 6 an error still passes while the hint is filtered out; the plain message ignores the
  // level, which makes two lines.
  strict.SetVerbosity(6);
  strict.Append(ram);
  ASSERT_EQ(strict.LineCount(), 2);
  EXPECT_EQ(strict.LineText(0), "an error");
}

TEST(RichLog, MirrorsALevelledLog) {
  TRichLog log;
  TRamLog ram;
  // The memory log holds a plain pointer to the view, so the view is declared first and outlives
  // it.
  ram.RichLog = &log;
  ram.AddWarn("mirrored");
  ASSERT_GE(log.LineCount(), 1);
  EXPECT_EQ(log.LineText(log.LineCount() - 1), "mirrored");
  EXPECT_EQ(LineColor(log, log.LineCount() - 1), QColor(255, 120, 0));
}

TEST(RichLog, ScrollsToTheEndWhenTheEventLoopGetsToIt) {
  TRichLog log;
  log.resize(300, 120);
  log.show();
  for (int i = 0; i < 500; ++i) log.AddInfo("line " + std::to_string(i));
  QScrollBar* bar = log.verticalScrollBar();
  // Adding lines does not scroll at once; the jump waits until events are processed, so a burst of
  // 500 lines need not scroll 500 times.
  EXPECT_EQ(bar->value(), 0);
  QApplication::processEvents();
  // Without a positive maximum, the comparison below would also hold for a view that has nothing
  // to scroll.
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());

  TRichLog still;
  still.SetAutoScroll(false);
  still.resize(300, 120);
  still.show();
  for (int i = 0; i < 500; ++i) still.AddInfo("line");
  QApplication::processEvents();
  EXPECT_EQ(still.verticalScrollBar()->value(), 0);
}

TEST(RichLog, SavesRichTextWithColoursAndBold) {
  RecordingNotifier notifier;
  TempDir dir;
  TRichLog log;
  log.AddError("bad {x} \\ é");
  log.AddBold("strong");
  const std::string file = dir / "log.rtf";
  ASSERT_TRUE(log.SaveAsRtf(file));
  const std::string rtf = vexil::testing::ReadFileBytes(file);
  // rfind with position 0 can match at the very start only, which makes this a prefix test.
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(rtf.find("\\red255\\green0\\blue0;"), std::string::npos);
  EXPECT_NE(rtf.find("bad \\{x\\} \\\\ \\u233?"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\b strong"), std::string::npos);
  EXPECT_TRUE(notifier.Messages.empty());

  // A folder that does not exist: the advice is shown and nothing is written.
  const std::string nowhere = dir / "missing/log.rtf";
  EXPECT_FALSE(log.SaveAsRtf(nowhere));
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  // The successful save left no message, so this one comes from the failed save.
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_NE(notifier.Messages[0].text.find("Cannot write to"), std::string::npos);
}
