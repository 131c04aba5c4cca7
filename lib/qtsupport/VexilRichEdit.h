#pragma once
// A rich edit that appends single-line entries, and the coloured log view built on it.
#include <QTextEdit>
#include <string>

#include "QtPlatform.h"
#include "VexilLog.h"

namespace vexil {

class TVexilRichEdit : public QTextEdit {
 public:
  explicit TVexilRichEdit(QWidget* parent = nullptr);

  // NUL, CR and LF become blanks; the result is one new line.
  void Add(const std::string& s);
  // Selects the whole text and puts it on the clipboard.
  void CopyAll();
  // Asks for a scroll to the bottom; it happens when the event loop gets to it.
  void ScrollDown();

  // Lines added so far (an empty control has none, one empty added line is one).
  int LineCount() const;
  std::string LineText(int line) const;
  void ClearLines();

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;

 protected:
  // Appends with the given character format; the colour and weight of each line travel here.
  void AddFormatted(const std::string& s, const QTextCharFormat& format);
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool FHasLines = false;
  bool FScrollPending = false;
};

class TRichLog : public TVexilRichEdit, public ILogView {
 public:
  explicit TRichLog(QWidget* parent = nullptr);

  void AddVerb(const std::string& mesaj) override;
  void AddHint(const std::string& mesaj) override;
  void AddInfo(const std::string& mesaj) override;
  void AddPath(const std::string& mesaj) override;
  void AddWarn(const std::string& mesaj) override;
  void AddError(const std::string& mesaj) override;
  void AddMsg(const std::string& mesaj) override;
  void AddMsg(const std::string& mesaj, TColor culoare);
  void AddBold(const std::string& mesaj) override;
  void Clear() override { ClearLines(); }
  void SetVerbosity(int verbosity) override { FVerbosity = verbosity; }

  // Shows the stored lines of a log by their levels, through this view's own filter; bold
  // lines are passed over.
  void Append(const TRamLog& ramLog);
  // Today as yyyy-mm-dd, without a time in front.
  void AddDateStamp();
  void EmptyRow();
  // False when the path cannot be written (the advice has been shown); throws EWriteError
  // when the write itself fails.
  bool SaveAsRtf(const std::string& fullPath);
  // The content as rich text: a colour table, and bold where a line was added bold.
  std::string ToRtf() const;

  bool InsertTime() const { return FInsertTime; }
  void SetInsertTime(bool value) { FInsertTime = value; }
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool value) { FAutoScroll = value; }
  int Verbosity() const { return FVerbosity; }

  static constexpr TColor clVerb = 0x808080;
  static constexpr TColor clHint = 0x808080;
  static constexpr TColor clInfo = 0;
  static constexpr TColor clPath = 0xFF0000;
  static constexpr TColor clWarn = 0x0078FF;
  static constexpr TColor clError = 0x0000FF;

 protected:
  int Indent = 0;

 private:
  void AddLine(const std::string& mesaj, TColor culoare, bool bold);

  bool FAutoScroll = true;
  int FVerbosity = 2;
  bool FInsertTime = false;
};

}  // namespace vexil
