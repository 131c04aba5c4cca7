/*
 * Tests the sequence view at two levels: first its free text functions (layout, count, edits,
 * record count) on plain strings, then the window itself through its buttons, memos, timer and
 * status bar. The window tests share a fixture that gives them an owner widget, a temporary
 * folder, a notifier that records message boxes and a heap-made view. A typical test writes a
 * file, loads it into the view, edits through the setters or simulated keys, saves, and then
 * compares the bytes on disk or a fresh TSimpleSeqObj read from them. Refused saves are checked
 * both ways, by the false return and by the unchanged file. Text inside the view uses CR LF as its
 * line break, so the row helpers split on that pair.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <string>
#include <vector>

#include "AbifBuilder.h"
#include "FormSeqView.h"
#include "ReadSecv.h"
#include "VexilTPU.h"
#include "VexilTestUtil.h"

using namespace vexil;
using vexil::testing::AbifBuilder;
using vexil::testing::OpenToEveryone;
using vexil::testing::ReadFileBytes;
using vexil::testing::RecordingNotifier;
using vexil::testing::TempDir;
using vexil::testing::TestDataDir;
using vexil::testing::TFaults;
using vexil::testing::WriteFileBytes;

namespace {

// The letter at index i depends only on i % 4, so a shorter result is a prefix of a longer one,
// and a lost or doubled base shifts what follows it. Row two of a wrapped text starts at index 70,
// and 70 % 4 = 2 makes its first letter G.
std::string Bases(int n) {
  static const char kCycle[] = "ACGT";
  std::string s;
  for (int i = 0; i < n; ++i) s += kCycle[i % 4];
  return s;
}

// Splits on CR LF pairs; a lone LF stays inside its row. A break at the very end adds no empty
// row, so "AC\r\n" and "AC" both give one row, while two breaks in a row give an empty row between
// them. Empty text gives no rows.
std::vector<std::string> Rows(const std::string& memoText) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < memoText.size()) {
    const std::size_t brk = memoText.find("\r\n", start);
    if (brk == std::string::npos) {
      rows.push_back(memoText.substr(start));
      break;
    }
    rows.push_back(memoText.substr(start, brk - start));
    start = brk + 2;
  }
  return rows;
}

// Row lengths show where the breaks fall without comparing letters: 150 wrapped bases give 70, 70,
// 10. A trailing break does not show here, because Rows drops it.
std::vector<std::size_t> RowLengths(const std::string& memoText) {
  std::vector<std::size_t> lengths;
  for (const std::string& r : Rows(memoText)) lengths.push_back(r.size());
  return lengths;
}

// Takes the clipboard text that the view hands the desktop.
class ClipboardDesktop : public TConsoleDesktopServices {
 public:
  // Registers itself as the desktop for its own lifetime. The destructor sets the pointer to
  // nullptr, not to an earlier desktop, so two of these must not overlap. The fixture's view
  // outlives a local one, and the reset keeps it from reaching a destroyed object.
  ClipboardDesktop() { SetDesktopServices(this); }
  ~ClipboardDesktop() override { SetDesktopServices(nullptr); }
  bool SetClipboardText(const std::string& text) override {
    // The text is recorded before the answer is given, so refused attempts land in the list too.
    // Check the size of Clipboard before Accept is turned off.
    Clipboard.push_back(text);
    return Accept;
  }
  bool Accept = true;
  std::vector<std::string> Clipboard;
};

}  // namespace

// ---- Text rules ----

TEST(SeqViewText, LayoutWrapsAtSeventyAndUnwrapsToOneLine) {
  struct Case {
    std::string text;
    bool wrap;
    std::string expected;
  };
  const std::string b = Bases(150);
  // 150 = 70 + 70 + 10. The short last row carries no break, unlike a last row that is exactly
  // full.
  const std::string rows = b.substr(0, 70) + "\r\n" + b.substr(70, 70) + "\r\n" + b.substr(140);
  const std::vector<Case> cases = {
      {b, true, rows},
      // A full last row ends with its break, as WrapEvery makes it.
      {b.substr(0, 140), true, b.substr(0, 70) + "\r\n" + b.substr(70, 70) + "\r\n"},
      // Old rows of another length are joined before the new cut; TABs become blanks.
      {"ACGT\r\nAC\tGT\r\n", true, "ACGTAC GT"},
      {rows, false, b},
      {"", true, ""},
      {"", false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SeqViewLayout(c.text, c.wrap), c.expected) << c.text << " wrap " << c.wrap;
  // Wrapping is stable: the wrapped text wraps to itself.
  const std::string once = SeqViewLayout(Bases(150), true);
  EXPECT_EQ(SeqViewLayout(once, true), once);
}

TEST(SeqViewText, CountTakesEveryCharacterButLineBreaks) {
  // The wrapped text holds 154 characters, 150 bases and two CR LF pairs, so a plain length would
  // give the wrong number here.
  EXPECT_EQ(SeqViewCountText(SeqViewLayout(Bases(150), true)), "150 bases");
  EXPECT_EQ(SeqViewCountText(""), "0 bases");
  // Blanks, digits, gap signs and a TAB count; only the CR LF pairs do not.
  EXPECT_EQ(SeqViewBaseCount("AC 1-\r\nG\tT"), 8);
  // Characters, not bytes.
  EXPECT_EQ(SeqViewBaseCount("A\xC3\xA9"
                             "C"),
            3);
}

TEST(SeqViewText, ApplyEditsTakesBasesAndAnyCommentButThePlaceholder) {
  TSimpleSeqObj secv;
  secv.SetComment(">original");
  SeqViewApplyEdits(secv, "AC GT-12\r\nNN", "Comments:");
  // The blank, the dash, the digits and the line break are dropped, while N stays as a base.
  EXPECT_EQ(secv.Bases(), "ACGTNN");
  EXPECT_EQ(secv.Comment(), ">original");

  SeqViewApplyEdits(secv, "TT", "edited");
  EXPECT_EQ(secv.Bases(), "TT");
  // A comment typed without the leading ">" gets "> " put before it.
  EXPECT_EQ(secv.Comment(), "> edited");
  // Only the exact placeholder keeps the comment.
  SeqViewApplyEdits(secv, "TT", "Comments: mine");
  EXPECT_EQ(secv.Comment(), "> Comments: mine");
}

TEST(SeqViewText, RecordCountAndMemoLineBreaks) {
  EXPECT_EQ(SeqViewRecordCount(">a\r\nACGT\r\n>b\r\nGG\r\n"), 2);
  EXPECT_EQ(SeqViewRecordCount(">a\nAC>GT\n"), 1);  // ">" counts only first on a line
  EXPECT_EQ(SeqViewRecordCount("ACGT"), 0);
  // Lone LF, the break a plain text edit hands out, becomes CR LF, which the layout and count
  // functions expect.
  EXPECT_EQ(MemoTextFromPlain("AC\nGT\n"), "AC\r\nGT\r\n");
  EXPECT_EQ(MemoTextFromPlain(""), "");
}

// ---- The window ----

class SeqViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made on the heap because closing the window deletes it, as the assertion below confirms. The
    // owner is its Qt parent and would delete it as well.
    view = new TFrmSeqView(&owner);
    ASSERT_TRUE(view->testAttribute(Qt::WA_DeleteOnClose));
  }
  // Deleting through the QPointer is harmless after a test that closed the view, since the pointer
  // is null by then. Without this step the owner would delete the view, and owner, declared first,
  // is destroyed last, after the notifier and the folder are gone.
  void TearDown() override { delete view.data(); }

  // Writes the bytes as given, whatever the extension: the tests also use it for .seq and .txt
  // names and for binary data. Writing the same name again replaces the earlier content.
  std::string Fasta(const std::string& name, const std::string& text) {
    const std::string path = dir / name;
    WriteFileBytes(path, text);
    return path;
  }
  std::string Status() const { return view->StatusBar->currentMessage().toStdString(); }

  QWidget owner;
  TempDir dir;
  RecordingNotifier notifier;
  // A QPointer turns null when the view is destroyed, which is how the closing test sees that the
  // object is gone.
  QPointer<TFrmSeqView> view;
};

TEST_F(SeqViewTest, ControlsAreNamedAndSetAsAtStart) {
  for (const char* name :
       {"lblMultiFasta", "mmoSeq", "Panel1", "mmoComments", "StatusBar", "btnCopy", "btnPaste",
        "Panel2", "btnWrap", "chkCount", "btnSave", "btnClose", "Timer"})
    EXPECT_NE(view->findChild<QObject*>(name), nullptr) << name;
  // The view has a parent and is still a window of its own, so the parent serves ownership and
  // does not embed it.
  EXPECT_TRUE(view->isWindow());
  EXPECT_EQ(view->parentWidget(), &owner);
  EXPECT_TRUE(view->btnWrap->isChecked());
  EXPECT_TRUE(view->chkCount->isChecked());
  EXPECT_FALSE(view->Timer->isActive());
  EXPECT_EQ(view->Timer->interval(), 900);
  EXPECT_EQ(view->CommentText(), "Comments:");
  EXPECT_EQ(view->mmoSeq->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(view->btnCopy->text(), "Copy");
  EXPECT_EQ(view->btnCopy->toolTip(), "Copy all bases to clipboard");
  EXPECT_EQ(view->btnWrap->toolTip(), "Wrap text");
  EXPECT_EQ(view->chkCount->text(), "Count bases");
  // A child of a window that is not shown reports itself as not visible, so the two checks below
  // mean something only after this call.
  view->show();
  EXPECT_FALSE(view->lblMultiFasta->isVisible());
  EXPECT_FALSE(view->btnPaste->isVisible());
}

// The comment line keeps its own background under a desktop's dark palette, and then its
// own dark text too: drawn, it shows dark letters on $D0D9D0.
TEST(SeqViewColors, TheCommentLineIsReadableUnderADarkPalette) {
  // The palette belongs to the whole application, so it is kept here and put back at the end for
  // the tests that follow. The checks in between are EXPECT, not ASSERT, because a failed ASSERT
  // would return before the palette is restored.
  const QPalette light = QApplication::palette();
  QPalette dark = light;
  for (auto [role, color] : {std::pair{QPalette::Window, QColor(45, 45, 45)},
                             {QPalette::Base, QColor(30, 30, 30)},
                             {QPalette::Text, QColor(Qt::white)},
                             {QPalette::WindowText, QColor(Qt::white)},
                             {QPalette::Button, QColor(60, 60, 60)},
                             {QPalette::ButtonText, QColor(Qt::white)}})
    dark.setColor(role, color);
  QApplication::setPalette(dark);
  {
    // A view on the stack works here because nothing closes it; closing would make Qt delete an
    // object that was not made with new. The inner block ends its life before the palette changes
    // back.
    TFrmSeqView view(nullptr);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.mmoComments->palette().color(QPalette::Base), QColor(0xD0, 0xD9, 0xD0));
    EXPECT_EQ(view.mmoComments->palette().color(QPalette::Text), QColor(Qt::black));
    const QImage shot = view.mmoComments->viewport()->grab().toImage();
    int darkPixels = 0, background = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        // The background D0D9D0 has a lightness of about 212 and white has 255, so pixels below 90
        // can come only from dark drawing. White letters from the dark palette would leave this
        // count near zero.
        darkPixels += c.lightness() < 90;
        background += c == QColor(0xD0, 0xD9, 0xD0);
      }
    EXPECT_GT(darkPixels, 20) << "the letters of \"Comments:\"";
    // More than half the area must be the exact background color, which shows that it is really
    // painted and not just set in the palette.
    EXPECT_GT(background, shot.width() * shot.height() / 2);
  }
  QApplication::setPalette(light);
}

TEST_F(SeqViewTest, LoadShowsWrappedRowsCountCommentAndCaption) {
  const std::string path = Fasta("s.fas", "> my sample\r\n" + Bases(150) + "\r\n");
  view->LoadFile(path);
  // The loaded file holds its 150 bases on a single line, so these row lengths come from the
  // view's own wrapping.
  EXPECT_EQ(RowLengths(view->SeqText()), (std::vector<std::size_t>{70, 70, 10}));
  EXPECT_EQ(Status(), "150 bases");
  EXPECT_EQ(view->CommentText(), "> my sample");
  EXPECT_EQ(view->windowTitle().toStdString(), path);
  EXPECT_EQ(view->mmoSeq->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // The view's own changes start no re-wrap.
  EXPECT_FALSE(view->Timer->isActive());
  EXPECT_FALSE(view->MultiRecord());

  // Wrap up gives one long line with both scroll bars; down again gives the rows back.
  view->btnWrap->click();
  EXPECT_EQ(view->SeqText(), Bases(150));
  EXPECT_EQ(view->mmoSeq->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Status(), "150 bases");
  view->btnWrap->click();
  EXPECT_EQ(RowLengths(view->SeqText()), (std::vector<std::size_t>{70, 70, 10}));
  EXPECT_FALSE(view->Timer->isActive());
}

TEST_F(SeqViewTest, UnreadableFileLeavesEmptyMemosUnderItsPath) {
  // The file is never created, so the load has nothing to read.
  const std::string path = dir / "missing.fas";
  view->LoadFile(path);
  EXPECT_EQ(view->SeqText(), "");
  // After a failed load the comment is empty; it does not fall back to the "Comments:" placeholder
  // of a fresh view.
  EXPECT_EQ(view->CommentText(), "");
  EXPECT_EQ(view->windowTitle().toStdString(), path);
  EXPECT_EQ(Status(), "0 bases");
  // Nothing is known about the file, so a save writes nothing.
  EXPECT_FALSE(view->btnSaveClick());
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A trace file named as FASTA (the real ABIF "test.fsa") and random bytes with NULs: no
// letters from binary data, the reason in an error box, and nothing saved over the file.
TEST_F(SeqViewTest, BinaryFilesUnderTextNamesAreRefusedWithTheirReason) {
  const std::string junk = vexil::testing::RandomBytes(5000, 7);
  // The built trace is the fallback. The real file replaces it when the test data folder is there
  // and holds it, so the test also runs without that data.
  std::string trace = AbifBuilder::Typical().Build();
  const std::filesystem::path data = TestDataDir();
  if (!data.empty() && std::filesystem::exists(data / "biopython/test.fsa"))
    trace = ReadFileBytes(data / "biopython/test.fsa");
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"test.fsa", trace,
       "Not a text sample: the file starts with an ABIF signature (a trace file under a text "
       "file's extension)."},
      {"junk.txt", junk,
       "Not a text sample: the file holds binary data (a NUL byte at offset " +
           std::to_string(junk.find('\0')) + ")."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share one notifier and one view, so the messages of the first must go before the
    // second is counted.
    notifier.Messages.clear();
    const std::string path = Fasta(c.name, c.bytes);
    view->LoadFile(path);
    EXPECT_EQ(view->SeqText(), "");
    EXPECT_EQ(view->windowTitle().toStdString(), path);
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].kind, TMsgKind::mkError);
    EXPECT_EQ(notifier.Messages[0].text, c.reason + "\r\n" + path);
    // Gives the memo something to save. The refusal below must then come from the failed load and
    // not from an empty memo.
    view->mmoSeq->setPlainText("ACGT");
    EXPECT_FALSE(view->btnSaveClick());
    EXPECT_EQ(ReadFileBytes(path), c.bytes);
  }
}

TEST_F(SeqViewTest, TypingRewrapsOnce900msAfterTheLastKeystroke) {
  view->LoadFile(Fasta("s.fas", ">x\r\n" + Bases(150) + "\r\n"));
  view->show();
  view->mmoSeq->setFocus();
  // Counts the timer's firings, so the test can tell one re-wrap from several.
  QSignalSpy fired(view->Timer, &QTimer::timeout);

  QTextCursor cursor = view->mmoSeq->textCursor();
  // With the caret at the very start, the typed letters lengthen the first row and push the later
  // breaks along at the next wrap.
  cursor.setPosition(0);
  view->mmoSeq->setTextCursor(cursor);
  QTest::keyClicks(view->mmoSeq, "G");
  EXPECT_TRUE(view->Timer->isActive());
  EXPECT_EQ(Status(), "151 bases");  // the count follows every keystroke
  QTest::qWait(500);
  QTest::keyClicks(view->mmoSeq, "G");  // restarts the wait
  QTest::qWait(600);
  // 1100 ms after the first keystroke, but only 600 after the last: not yet wrapped.
  EXPECT_EQ(fired.count(), 0);
  // Both typed letters sit in the first row, 70 + 2 = 72, and the old breaks have not moved yet.
  EXPECT_EQ(RowLengths(view->SeqText()), (std::vector<std::size_t>{72, 70, 10}));

  // About 300 ms of the wait are left here; the limit of 2000 ms leaves room for a slow machine.
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired.count() > 0; }, 2000));
  // 150 + 2 = 152 bases, cut as 70 + 70 + 12.
  EXPECT_EQ(RowLengths(view->SeqText()), (std::vector<std::size_t>{70, 70, 12}));
  EXPECT_EQ(view->SeqText().substr(0, 4), "GGAC");
  EXPECT_FALSE(view->Timer->isActive());
  // The caret stays behind the typed bases.
  EXPECT_EQ(view->mmoSeq->textCursor().position(), 2);

  // Longer than the 900 ms interval: if the re-wrap's own change of the text started the timer
  // again, a second firing would show up in the count.
  QTest::qWait(1200);
  EXPECT_EQ(fired.count(), 1);
  EXPECT_FALSE(view->Timer->isActive());
}

TEST_F(SeqViewTest, TypingWithWrapUpStaysOneLine) {
  view->LoadFile(Fasta("s.fas", ">x\r\n" + Bases(100) + "\r\n"));
  // The button starts checked, so one click turns wrapping off.
  view->btnWrap->click();
  QTextCursor cursor = view->mmoSeq->textCursor();
  cursor.movePosition(QTextCursor::End);
  view->mmoSeq->setTextCursor(cursor);
  QTest::keyClicks(view->mmoSeq, "T");
  ASSERT_TRUE(view->Timer->isActive());
  // Calls the timer's handler directly, which spares the 900 ms wait. The handler also has to stop
  // the timer, since no real timeout is involved.
  view->TimerTimer();
  EXPECT_FALSE(view->Timer->isActive());
  EXPECT_EQ(view->SeqText(), Bases(100) + "T");
}

TEST_F(SeqViewTest, CountBoxClearsAndRestoresTheStatus) {
  view->LoadFile(Fasta("s.fas", ">x\r\n" + Bases(150) + "\r\n"));
  view->show();
  QTest::mouseClick(view->chkCount, Qt::LeftButton);
  EXPECT_FALSE(view->chkCount->isChecked());
  EXPECT_EQ(Status(), "");
  // No count while unchecked; the box's click starts no re-wrap.
  view->SetSeqText("ACGT");
  EXPECT_EQ(Status(), "");
  QTest::mouseClick(view->chkCount, Qt::LeftButton);
  // The restored message counts the text as it is now, 4 bases, not the 150 that were there when
  // the box was unchecked.
  EXPECT_EQ(Status(), "4 bases");
  EXPECT_FALSE(view->Timer->isActive());
}

TEST_F(SeqViewTest, CopyTakesTheTextAsShown) {
  // Stands in for the desktop before the first copy, so the tests read the copied text from its
  // list.
  ClipboardDesktop desktop;
  view->LoadFile(Fasta("s.fas", ">x\r\n" + Bases(150) + "\r\n"));
  view->btnCopy->click();
  view->btnWrap->click();
  view->btnCopy->click();
  ASSERT_EQ(desktop.Clipboard.size(), 2u);
  EXPECT_EQ(desktop.Clipboard[0], SeqViewLayout(Bases(150), true));
  // Makes sure that the first copy really held line breaks; otherwise the two copies would not
  // differ in layout.
  EXPECT_NE(desktop.Clipboard[0].find("\r\n"), std::string::npos);
  EXPECT_EQ(desktop.Clipboard[1], Bases(150));
  EXPECT_TRUE(notifier.Messages.empty());

  // A clipboard that never takes the text gives an error box, not a crash.
  desktop.Accept = false;
  view->btnCopy->click();
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_EQ(notifier.Messages[0].kind, TMsgKind::mkError);
  EXPECT_EQ(notifier.Messages[0].text, "Cannot set clipboard");
}

TEST_F(SeqViewTest, SaveWritesTheEditsBackInTheFilesFormat) {
  const std::string path = Fasta("s.fas", "> keep me\r\n" + Bases(80) + "\r\n");
  view->LoadFile(path);
  view->SetSeqText("acgt 12-\r\nTTTT");
  ASSERT_TRUE(view->btnSaveClick());
  TSimpleSeqObj back;
  ASSERT_TRUE(back.LoadFromFile(path));
  // Read back from disk, the lower-case letters are upper case, and the blank, digits, dash and
  // line break are gone: "acgt 12-" gives ACGT, followed by TTTT.
  EXPECT_EQ(back.Bases(), "ACGTTTTT");
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with". Text
  // after the prefix is allowed.
  EXPECT_EQ(RemoveCrLfAndTabs(back.Comment()).rfind("> keep me", 0), 0u);

  // The second save goes through the same view without a new load, so a save must leave the view
  // able to save again.
  view->SetCommentText("new comment");
  ASSERT_TRUE(view->btnSaveClick());
  ASSERT_TRUE(back.LoadFromFile(path));
  EXPECT_EQ(back.Comment().rfind("> new comment", 0), 0u);
  EXPECT_TRUE(notifier.Messages.empty());
}

TEST_F(SeqViewTest, SavePlaceholderCommentKeepsTheRecordsComment) {
  const std::string path = Fasta("s.fas", ">orig\r\nACGT\r\n");
  view->LoadFile(path);
  // The exact placeholder counts as "no comment entered", so the save keeps the comment that came
  // with the record.
  view->SetCommentText("Comments:");
  ASSERT_TRUE(view->btnSaveClick());
  TSimpleSeqObj back;
  ASSERT_TRUE(back.LoadFromFile(path));
  EXPECT_EQ(back.Comment().rfind(">orig", 0), 0u);
  EXPECT_EQ(back.Bases(), "ACGT");
}

TEST_F(SeqViewTest, SaveOfASeqFileWritesBareBases) {
  const std::string path = Fasta("s.seq", "ACGTACGT");
  view->LoadFile(path);
  view->SetSeqText("GGGG\r\nCC");
  ASSERT_TRUE(view->btnSaveClick());
  // Compared byte for byte: no header line is written, and the break between the two rows shown in
  // the view does not reach the file.
  EXPECT_EQ(ReadFileBytes(path), "GGGGCC");
}

// Save replaces the user's file as a whole: a disk that fills up in the middle leaves the
// file as it was, and a save that goes through keeps the file's mode.
TEST_F(SeqViewTest, AnInterruptedSaveLeavesTheFileAsItWas) {
  // One name for each extension under test. Only the .fas file gets a header line; the other two
  // hold bare bases.
  for (const char* name : {"reads.fas", "reads.seq", "reads.txt"}) {
    const std::string text = std::string(name).find(".fas") != std::string::npos
                                 ? ">mine\r\n" + Bases(70) + "\r\n"
                                 : Bases(70);
    const std::string path = Fasta(name, text);
    ::chmod(path.c_str(), 0604);
    view->LoadFile(path);
    // 20000 bases exceed the 8192-byte limit below, so writing them has to fail partway.
    view->SetSeqText(Bases(20000));
    {
      // The limit stays inside this block, because the save after it has to succeed.
      vexil::testing::FileSizeLimit full(8192);
      EXPECT_FALSE(view->btnSaveClick()) << name;
    }
    EXPECT_EQ(ReadFileBytes(path), text) << name;
    notifier.Messages.clear();

    view->SetSeqText("GGCC");
    ASSERT_TRUE(view->btnSaveClick()) << name;
    TSimpleSeqObj back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.Bases(), "GGCC") << name;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permission bits. 0604 is an
    // unusual mode, so a newly created file would hardly have it by chance.
    EXPECT_EQ(st.st_mode & 07777, 0604u) << name;
  }
  // Three names were saved, and a leftover from either the failed or the successful saves would
  // raise the count above three.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    files += e.is_regular_file();
  EXPECT_EQ(files, 3u) << "no temporary file is left beside the saved ones";
}

// A sequence file the user may write, in a folder the user may not write (a colleague's run
// folder, say): Save writes it in place and the file keeps its owner and mode.
TEST_F(SeqViewTest, SaveWritesAWritableFileInAReadOnlyFolder) {
  const std::filesystem::path ro = dir.path() / "run";
  std::filesystem::create_directory(ro);
  const std::string fas = (ro / "read.fas").string();
  const std::string seq = (ro / "read.seq").string();
  // The files must exist before the folder loses its write permission, because no entry can be
  // added to it afterwards.
  WriteFileBytes(fas, ">mine\r\n" + Bases(70) + "\r\n");
  WriteFileBytes(seq, Bases(70));
  ::chmod(fas.c_str(), 0666);
  ::chmod(seq.c_str(), 0666);
  OpenToEveryone(ro);
  ::chmod(ro.c_str(), 0555);
  // Root may write whatever the mode bits say, so the body has to run without that privilege for
  // the read-only folder to matter. Faults are gathered in f and handed back as a string instead
  // of being raised inside the body.
  VEXIL_AS_UNPRIVILEGED([&] {
    TFaults f;
    for (const std::string& path : {fas, seq}) {
      view->LoadFile(path);
      view->SetSeqText("GGGG\r\nCC");
      f.Expect(view->btnSaveClick(), path + ": not saved");
      TSimpleSeqObj back;
      f.Expect(back.LoadFromFile(path), path + ": does not read back");
      f.ExpectEq(back.Bases(), "GGGGCC", path);
    }
    f.Expect(notifier.Messages.empty(), "a message was shown");
    return f.str();
  });
  struct stat st {};
  ASSERT_EQ(::stat(fas.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  // Still just the two sequence files, so the saves added nothing to the folder.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(ro), std::filesystem::directory_iterator()),
      2);
}

TEST_F(SeqViewTest, SeveralRecordsAreNeverSavedOverWithTheFirstOne) {
  const std::string text = ">a\r\nACGT\r\n>b\r\nGGGG\r\n";
  const std::string path = Fasta("multi.fas", text);
  view->LoadFile(path);
  EXPECT_TRUE(view->MultiRecord());
  EXPECT_EQ(view->SeqText(), "ACGT");
  // A real edit, so the refusal below cannot be explained by there being nothing to change.
  view->SetSeqText("TTTT");
  EXPECT_FALSE(view->btnSaveClick());
  EXPECT_EQ(ReadFileBytes(path), text);
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_EQ(notifier.Messages[0].kind, TMsgKind::mkWarning);

  // Also when the first record holds no bases, so the view shows nothing at all.
  const std::string empty = ">a\r\n>b\r\nGGGG\r\n";
  const std::string path2 = Fasta("multi2.fas", empty);
  // A fresh view, so the state and warning of the first file have no part in the result. It is not
  // closed, so the test deletes it itself.
  auto* second = new TFrmSeqView(&owner);
  second->LoadFile(path2);
  EXPECT_FALSE(second->btnSaveClick());
  EXPECT_EQ(ReadFileBytes(path2), empty);
  delete second;
}

// A byte-order mark is no part of the text: the view shows what the plain file shows, and a
// marked file of two records is still two records, never saved over with the first.
TEST_F(SeqViewTest, AByteOrderMarkIsNoPartOfTheText) {
  const std::string text = "> my sample\r\n" + Bases(80) + "\r\n";
  // FF FE marks little-endian UTF-16. The text is plain ASCII, so following each letter with a
  // zero byte is enough to encode it.
  std::string utf16 = "\xFF\xFE";
  for (char c : text) utf16 += std::string{c, '\0'};
  for (const std::string& bytes : {"\xEF\xBB\xBF" + text, utf16}) {
    // A new view for each encoding, because the click below toggles the wrap button; on a reused
    // view the second click would turn wrapping back on.
    auto* v = new TFrmSeqView(&owner);
    v->LoadFile(Fasta("marked.fas", bytes));
    // 80 bases would be shown as rows of 70 and 10. Turning the wrap off gives one line to compare
    // with Bases(80).
    v->btnWrap->click();
    EXPECT_EQ(v->SeqText(), Bases(80));
    EXPECT_EQ(v->CommentText(), "> my sample");
    EXPECT_FALSE(v->MultiRecord());
    delete v;
  }
  const std::string two = "\xEF\xBB\xBF>a\r\nACGT\r\n>b\r\nGGGG\r\n";
  const std::string path = Fasta("two.fas", two);
  view->LoadFile(path);
  EXPECT_TRUE(view->MultiRecord());
  view->SetSeqText("TTTT");
  EXPECT_FALSE(view->btnSaveClick());
  EXPECT_EQ(ReadFileBytes(path), two);
  // The counting function skips the mark by itself. Taken as text, the mark would push the first
  // ">" off the start of its line and the count would be 1.
  EXPECT_EQ(SeqViewRecordCount("\xEF\xBB\xBF>a\r\nAC\r\n>b\r\nGG"), 2);
}

TEST_F(SeqViewTest, EscapeAndCloseFreeTheView) {
  view->LoadFile(Fasta("s.fas", ">x\r\nACGT\r\n"));
  view->show();
  view->activateWindow();
  // A widget gets the keyboard focus only while its window is active, so the focus call has to
  // wait for this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(view));
  view->mmoSeq->setFocus();
  // The key goes to the memo, not to the window, so this also shows that the text edit does not
  // swallow Escape.
  QTest::keyClick(view->mmoSeq, Qt::Key_Escape);
  EXPECT_FALSE(view->isVisible());
  // Closing only posts the deletion, which Qt carries out from its event loop. No loop runs here,
  // so the posted event is sent by hand before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(view.isNull());

  QPointer<TFrmSeqView> other = new TFrmSeqView(&owner);
  other->show();
  other->btnClose->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(other.isNull());
}
