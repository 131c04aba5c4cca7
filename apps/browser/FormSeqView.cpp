/*
 * Carries one sequence from file to screen and back. LoadFile lets FSecv read the file, turns its
 * ANSI bases into memo text and lays them out. Edits then live only in the two memos until
 * btnSaveClick puts them into FSecv and has it write the file. Changes to the sequence memo all
 * arrive through one textChanged handler, where FOwnChange separates the view's own rewriting from
 * typing. Typing starts a timer whose timeout lays the rows out again, while the view's own
 * changes refresh only the count. The free functions hold the text rules and touch no widget.
 */
#include "FormSeqView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "QtPlatform.h"
#include "ReadSecv.h"
#include "VexilAnsi.h"
#include "VexilErrors.h"
#include "VexilTPU.h"

namespace vexil {

namespace {

constexpr TColor kMultiFastaColor = 13027071;
constexpr TColor kCommentsColor = 13687248;  // $D0D9D0

// The warning of a save that would drop records the view does not show.
constexpr const char* kMultiRecordNotSaved =
    "This file holds more than one sequence and the view shows only the first one.CRLF"
    "It was not saved, so that the other sequences are kept.";

// Characters other than line breaks in front of the UTF-16 position pos of a memo text (LF
// breaks), so that a caret keeps its place among the bases when the rows change.
int BasesBefore(const QString& plain, int pos) {
  // A caret at 6 in "ACGT\nAC" has A, C, G, T and A in front of it, so n is 5; the break at index
  // 4 is passed over. A pos beyond the end counts the whole text.
  int n = 0;
  for (int i = 0; i < pos && i < plain.size(); ++i)
    if (plain[i] != QLatin1Char('\n')) ++n;
  return n;
}

// The way back from BasesBefore: 5 bases in "ACGT\nAC" give position 6. The loop stops as soon as
// the count is used up, so 4 bases give 4, the end of the first row and not the start of the
// second. A count larger than the text gives its end.
int PositionOfBase(const QString& plain, int bases) {
  int i = 0;
  for (; i < plain.size() && bases > 0; ++i)
    if (plain[i] != QLatin1Char('\n')) --bases;
  return i;
}

QFont FormFont() {
  QFont f = QFont();
  f.setPixelSize(11);
  return f;
}

// A fixed background takes the fixed text colour with it (the window text of the classic
// palette, black): a desktop's dark palette would otherwise write white on light grey-green.
void SetBackground(QWidget* w, TColor color) {
  QPalette pal = w->palette();
  // Text edits paint their background from Base and labels from Window, so setting both lets one
  // function serve either kind of widget.
  pal.setColor(QPalette::Base, TColorToQColor(color));
  pal.setColor(QPalette::Window, TColorToQColor(color));
  for (QPalette::ColorRole text : {QPalette::Text, QPalette::WindowText, QPalette::PlaceholderText})
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
      pal.setColor(group, text, TColorToQColor(clBlack));
  pal.setColor(QPalette::Disabled, QPalette::Text, TColorToQColor(clGray));
  pal.setColor(QPalette::Disabled, QPalette::WindowText, TColorToQColor(clGray));
  w->setPalette(pal);
  // Without this a plain label would leave its background to the parent and the Window colour
  // would not show.
  w->setAutoFillBackground(true);
}

}  // namespace

// ---- Text rules ----

std::string SeqViewLayout(std::string_view memoText, bool wrap) {
  // Old breaks go first, so laying out a text that is already wrapped, or was edited in the middle
  // of a row, gives even rows again: 150 characters become rows of 70, 70 and 10.
  const std::string line = RemoveCrLfAndTabs(memoText);
  return wrap ? WrapEvery(line, kSeqViewRowLength) : line;
}

std::int32_t SeqViewBaseCount(std::string_view memoText) {
  // Counts characters, not bytes, so a letter that takes two bytes in UTF-8 still adds one.
  return static_cast<std::int32_t>(Utf8CharCount(RemoveCrLfAndTabs(memoText)));
}

std::string SeqViewCountText(std::string_view memoText) {
  return IntegerToText(SeqViewBaseCount(memoText)) + " bases";
}

void SeqViewApplyEdits(TSimpleSeqObj& secv, std::string_view memoText,
                       std::string_view commentText) {
  // The record keeps its bases in ANSI while the memo works in UTF-8; LoadFile converts the other
  // way with AnsiToText.
  secv.SetBases(TextToAnsi(RemoveCrLfAndTabs(memoText)));
  // The comparison is by content and exact. An emptied comment memo differs from the placeholder,
  // so it stores an empty comment.
  if (commentText != kSeqViewCommentsPlaceholder) secv.SetComment(std::string(commentText));
}

// The count the readers make, so that a byte-order mark in front of the first ">" counts too.
std::int32_t SeqViewRecordCount(std::string_view fileText) {
  return CountFastaRecords(fileText);
}

std::string MemoTextFromPlain(std::string_view plain) {
  std::string out;
  // One spare byte for every 32 is enough for the added CRs when rows are 70 long: 150 bases with
  // 2 breaks are 152 bytes, 156 are reserved and 154 used. Shorter rows merely make the string
  // grow.
  out.reserve(plain.size() + plain.size() / 32);
  for (const char c : plain) {
    // Expects bare LF breaks; a text that already has CR LF would come out with two CRs.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// ---- The window ----

TFrmSeqView::TFrmSeqView(QWidget* owner) : QWidget(owner, Qt::Window) {
  // Closing deletes the object, so it has to be created with new, and a pointer kept elsewhere is
  // dangling after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("FrmSeqView"));
  setFont(FormFont());
  resize(780, 301);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  lblMultiFasta = new QLabel(this);
  lblMultiFasta->setObjectName(QStringLiteral("lblMultiFasta"));
  lblMultiFasta->setAlignment(Qt::AlignCenter);
  lblMultiFasta->setCursor(Qt::PointingHandCursor);
  SetBackground(lblMultiFasta, kMultiFastaColor);
  lblMultiFasta->hide();
  layout->addWidget(lblMultiFasta);

  mmoSeq = new QPlainTextEdit(this);
  mmoSeq->setObjectName(QStringLiteral("mmoSeq"));
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setStyleHint(QFont::TypeWriter);
  mono.setPixelSize(12);
  mmoSeq->setFont(mono);
  mmoSeq->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmoSeq->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoSeq->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // HideSelection false: the selection stays visible while another control has the focus.
  {
    QPalette pal = mmoSeq->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    mmoSeq->setPalette(pal);
  }
  // The stretch factor gives the sequence memo all the height that the fixed rows leave over.
  layout->addWidget(mmoSeq, 1);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->setFixedHeight(38);
  auto* buttons = new QHBoxLayout(Panel1);
  buttons->setContentsMargins(6, 6, 6, 6);
  buttons->setSpacing(6);

  btnCopy = new QPushButton(QStringLiteral("Copy"), Panel1);
  btnCopy->setObjectName(QStringLiteral("btnCopy"));
  btnCopy->setToolTip(QStringLiteral("Copy all bases to clipboard"));
  buttons->addWidget(btnCopy);

  btnPaste = new QPushButton(QStringLiteral("Paste"), Panel1);
  btnPaste->setObjectName(QStringLiteral("btnPaste"));
  btnPaste->setToolTip(QStringLiteral("Import/paste from clipboard"));
  btnPaste->hide();
  buttons->addWidget(btnPaste);

  Panel2 = new QFrame(Panel1);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFixedWidth(3);
  buttons->addWidget(Panel2);
  buttons->addStretch(1);

  btnWrap = new QToolButton(Panel1);
  btnWrap->setObjectName(QStringLiteral("btnWrap"));
  btnWrap->setText(QStringLiteral("Wrap"));
  btnWrap->setToolTip(QStringLiteral("Wrap text"));
  btnWrap->setCheckable(true);
  btnWrap->setChecked(true);
  btnWrap->setAutoRaise(true);
  btnWrap->setMinimumWidth(60);
  buttons->addWidget(btnWrap);

  chkCount = new QCheckBox(QStringLiteral("Count bases"), Panel1);
  chkCount->setObjectName(QStringLiteral("chkCount"));
  chkCount->setToolTip(QStringLiteral("Count bases"));
  chkCount->setChecked(true);
  buttons->addWidget(chkCount);

  btnSave = new QPushButton(QStringLiteral("Save"), Panel1);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  buttons->addWidget(btnSave);

  btnClose = new QPushButton(QStringLiteral("Close"), Panel1);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  buttons->addWidget(btnClose);
  layout->addWidget(Panel1);

  mmoComments = new QPlainTextEdit(this);
  mmoComments->setObjectName(QStringLiteral("mmoComments"));
  mmoComments->setToolTip(QStringLiteral("Comments"));
  mmoComments->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmoComments->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mmoComments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // One text row plus 8 pixels for frame and margins, but not under 20 with a small font.
  mmoComments->setFixedHeight(qMax(20, mmoComments->fontMetrics().height() + 8));
  SetBackground(mmoComments, kCommentsColor);
  // This is real text and not the widget's own placeholder property, so CommentText returns it and
  // SeqViewApplyEdits has to recognise it.
  mmoComments->setPlainText(QString::fromUtf8(kSeqViewCommentsPlaceholder));
  layout->addWidget(mmoComments);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
  layout->addWidget(StatusBar);

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(kSeqViewRewrapMs);

  // The buttons report clicked, which setChecked does not emit. Code that changes btnWrap or
  // chkCount itself must call the handler afterwards.
  connect(lblMultiFasta, &QLabel::linkActivated, this, [this] { lblMultiFastaClick(); });
  connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
  connect(btnWrap, &QToolButton::clicked, this, [this] { btnWrapClick(); });
  connect(chkCount, &QCheckBox::clicked, this, [this] { chkCountClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
  connect(mmoSeq, &QPlainTextEdit::textChanged, this, [this] {
    // A change the view did not make itself was typed (or pasted) by the user.
    FUserEdit = FOwnChange == 0;
    // The flag holds for this one call only, so the direct calls from btnCountClick and
    // chkCountClick refresh the count without starting the timer.
    mmoSeqChange();
    FUserEdit = false;
  });
  // The Close button is the form's Cancel button.
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  esc->setContext(Qt::WindowShortcut);
  connect(esc, &QShortcut::activated, btnClose, &QPushButton::click);

  FormCreate();
}

// Defined here because the header only declares TSimpleSeqObj, and the unique_ptr needs the
// complete type to delete it.
TFrmSeqView::~TFrmSeqView() {
  FormDestroy();
}

void TFrmSeqView::FormCreate() {
  // LoadFile, btnSaveClick and Secv use the record without a null check, so it has to exist by the
  // end of the constructor.
  FSecv = std::make_unique<TSimpleSeqObj>();
}

void TFrmSeqView::FormDestroy() {
  FSecv.reset();
}

// Qt deletes a closed window later, from the event loop. A timer still running could rewrap the
// memo in between.
void TFrmSeqView::FormClose() {
  // The close action frees the form (WA_DeleteOnClose); nothing is asked about unsaved edits.
  Timer->stop();
}

void TFrmSeqView::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TFrmSeqView::LoadFile(const std::string& FileName) {
  if (!FSecv->LoadFromFile(FileName)) {
    // A trace file or binary data under a text name shows nothing and says why; the reader
    // has not taken its name, so a save cannot write over it.
    const std::string notText = NotTextSampleFileReason(FileName);
    if (!notText.empty()) ShowErrorBox(notText + "\r\n" + FileName);
  }
  // Cleared first, so that the answer for an earlier file does not block saving this one. It stays
  // false when the path is no regular file or cannot be read.
  FMultiRecord = false;
  std::error_code ec;
  // The error_code form reports a missing or forbidden path as false instead of throwing.
  if (std::filesystem::is_regular_file(FileName, ec)) {
    try {
      // Counted in the file because the record holds just the first sequence. A file without any
      // header line counts 0 and may be saved.
      FMultiRecord = SeqViewRecordCount(ReadWholeFile(FileName)) > 1;
    } catch (const std::exception&) {
      // Unreadable now: the record holds nothing either, and the save finds that out itself.
    }
  }
  SetSeqText(AnsiToText(FSecv->Bases()));
  SetCommentText(FSecv->Comment());
  setWindowTitle(QString::fromStdString(FileName));
  // Brings rows and scroll bars in line with the Wrap button, whatever its state was before the
  // load.
  btnWrapClick();
}

std::string TFrmSeqView::SeqText() const {
  return MemoTextFromPlain(mmoSeq->toPlainText().toStdString());
}

void TFrmSeqView::SetSeqText(const std::string& text) {
  // A counter and not a bool, so nested calls would stay marked until the outermost ends.
  // setPlainText emits textChanged before it returns, which is why the mark must stand around it.
  ++FOwnChange;
  mmoSeq->setPlainText(QString::fromStdString(text));
  --FOwnChange;
}

std::string TFrmSeqView::CommentText() const {
  return MemoTextFromPlain(mmoComments->toPlainText().toStdString());
}

void TFrmSeqView::SetCommentText(const std::string& text) {
  mmoComments->setPlainText(QString::fromStdString(text));
}

void TFrmSeqView::btnWrapClick() {
  const bool wrap = btnWrap->isChecked();
  // The caret keeps its place among the bases, so typing goes on where it was.
  const QString before = mmoSeq->toPlainText();
  const int caretBases = BasesBefore(before, mmoSeq->textCursor().position());
  const bool hadFocus = mmoSeq->hasFocus();
  SetSeqText(SeqViewLayout(SeqText(), wrap));
  mmoSeq->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
  mmoSeq->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // A memo without focus and with its caret at the start needs nothing restored, so a fresh load
  // stays scrolled to the top.
  if (hadFocus || caretBases > 0) {
    QTextCursor cursor = mmoSeq->textCursor();
    cursor.setPosition(PositionOfBase(mmoSeq->toPlainText(), caretBases));
    mmoSeq->setTextCursor(cursor);
    mmoSeq->ensureCursorVisible();
  }
}

void TFrmSeqView::btnCopyClick() {
  try {
    // Copies the text as it is laid out, so with Wrap down the clipboard gets the CR LF row breaks
    // too.
    PutTextOnClipboard(SeqText());
  } catch (const EClipboardError& e) {
    ShowErrorBox(e.what());
  }
}

bool TFrmSeqView::btnSaveClick() {
  // Tested before the edits are applied, so a refused save leaves the record as it was loaded.
  if (FMultiRecord) {
    ShowWarningBox(kMultiRecordNotSaved);
    return false;
  }
  // The edits reach the record before the write is tried. When Save returns false they stay in it,
  // and the memos still show them.
  SeqViewApplyEdits(*FSecv, SeqText(), CommentText());
  return FSecv->Save();
}

void TFrmSeqView::btnCloseClick() {
  close();
}

void TFrmSeqView::btnCountClick() {
  mmoSeqChange();
}

void TFrmSeqView::chkCountClick() {
  mmoSeqChange();
  // mmoSeqChange writes nothing while the box is unticked, so the last count would stay on show
  // without this.
  if (!chkCount->isChecked()) StatusBar->clearMessage();
}

void TFrmSeqView::mmoSeqChange() {
  if (chkCount->isChecked())
    StatusBar->showMessage(QString::fromStdString(SeqViewCountText(SeqText())));
  // Each edit restarts the wait, so the rows settle 900 ms after the last one: edits at 0 and 500
  // ms lead to one rewrap at 1400 ms.
  if (FUserEdit) {
    Timer->stop();
    Timer->start();
  }
}

void TFrmSeqView::TimerTimer() {
  // The timer repeats by default; stopping it here makes it fire once per pause in typing. The
  // rewrap counts as the view's own change and does not start it again.
  Timer->stop();
  if (btnWrap->isChecked()) btnWrapClick();
}

void TFrmSeqView::lblMultiFastaClick() {}

}  // namespace vexil
