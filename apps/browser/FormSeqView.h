#pragma once
// A small modeless editor for one plain sequence file (FASTA, SEQ or TXT): the bases in a large
// memo, the comment line in a one-line memo, wrapping at 70 columns, a base count, copy to the
// clipboard and saving back to the same file. The window frees itself when it closes.
//
// What the view decides about text (how it wraps, what it counts, what a save puts into the
// record) lives in the plain functions below, so that tests reach it without a display.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QCheckBox;
class QCloseEvent;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;

namespace vexil {

class TSimpleSeqObj;

inline constexpr std::int32_t kSeqViewRowLength = 70;
inline constexpr int kSeqViewRewrapMs = 900;
// The comment memo's placeholder: a save leaves the record's comment alone while it stands.
inline constexpr const char* kSeqViewCommentsPlaceholder = "Comments:";

// ---- The view's text rules, free of widgets. Memo texts carry CR LF line breaks. ----

// Wrap down: the text without its CR LF pairs (TABs become blanks), cut into rows of 70 with
// CR LF; wrap up: the same text as one line.
std::string SeqViewLayout(std::string_view memoText, bool wrap);
// Characters left once the line breaks are gone: letters, blanks, digits and gap signs alike.
std::int32_t SeqViewBaseCount(std::string_view memoText);
// The status text of the count: "150 bases".
std::string SeqViewCountText(std::string_view memoText);
// What a save puts into the record: the bases of the memo (the record's setter then drops
// blanks, digits and gap signs), and the comment unless the memo still shows the placeholder.
void SeqViewApplyEdits(TSimpleSeqObj& secv, std::string_view memoText,
                       std::string_view commentText);
// The number of record header lines (">" first on its line) in a plain sequence text.
std::int32_t SeqViewRecordCount(std::string_view fileText);
// A memo's plain text with its line breaks as CR LF (a Qt text document keeps them as LF).
std::string MemoTextFromPlain(std::string_view plain);

// ---- The window ----

class TFrmSeqView : public QWidget {
  Q_OBJECT
 public:
  // owner: the browser's main window; the view is a window of its own, freed on close or
  // together with its owner.
  explicit TFrmSeqView(QWidget* owner = nullptr);
  ~TFrmSeqView() override;

  // Reads the file, shows its bases (wrapped when Wrap is down) and comment; the caption
  // becomes FileName. A file that cannot be read leaves the memos empty; one that is no text
  // (a trace signature or a NUL byte) also shows the reason in an error box.
  void LoadFile(const std::string& FileName);

  // Handlers of the controls; public so that the owner and tests can run them.
  void btnWrapClick();
  void btnCopyClick();
  // False when nothing was written. A file of several records is never saved from here:
  // the view holds the first record only, and a save would drop the others.
  bool btnSaveClick();
  void btnCloseClick();
  void btnCountClick();
  void chkCountClick();
  void mmoSeqChange();
  void TimerTimer();
  void lblMultiFastaClick();

  // The sequence memo's text with CR LF line breaks, as shown.
  std::string SeqText() const;
  // Sets the sequence memo as the view's own change: the count follows, the timer does not.
  void SetSeqText(const std::string& text);
  std::string CommentText() const;
  void SetCommentText(const std::string& text);

  TSimpleSeqObj& Secv() { return *FSecv; }
  // True when the loaded file holds more than one record.
  bool MultiRecord() const { return FMultiRecord; }

  QLabel* lblMultiFasta = nullptr;
  QPlainTextEdit* mmoSeq = nullptr;
  QFrame* Panel1 = nullptr;
  QPlainTextEdit* mmoComments = nullptr;
  QStatusBar* StatusBar = nullptr;
  QPushButton* btnCopy = nullptr;
  QPushButton* btnPaste = nullptr;
  QFrame* Panel2 = nullptr;
  QToolButton* btnWrap = nullptr;
  QCheckBox* chkCount = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnClose = nullptr;
  QTimer* Timer = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void FormClose();

  std::unique_ptr<TSimpleSeqObj> FSecv;
  bool FMultiRecord = false;
  int FOwnChange = 0;      // > 0 while the view itself sets the sequence memo's text
  bool FUserEdit = false;  // the change being handled was typed by the user
};

}  // namespace vexil
