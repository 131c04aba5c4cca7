/*
 * Appends text to a rich edit as one block per entry, and builds on that a coloured log that can
 * be exported as RTF. The level methods of TRichLog compare FVerbosity with their own level and
 * pass through AddMsg to AddLine, which adds time, indent and colour before AddFormatted writes
 * the block. The document itself is the only store: line counts, line texts and the RTF are read
 * back from its blocks. FHasLines goes with it, because an empty document already has one block.
 */
#include "VexilRichEdit.h"

#include <QDate>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTime>
#include <cstdio>
#include <map>

#include "VexilErrors.h"
#include "VexilTPU.h"

namespace vexil {

// ---- TVexilRichEdit ---------------------------------------------------------------------

TVexilRichEdit::TVexilRichEdit(QWidget* parent) : QTextEdit(parent) {}

void TVexilRichEdit::Add(const std::string& s) {
  AddFormatted(s, QTextCharFormat());
}

void TVexilRichEdit::AddFormatted(const std::string& s, const QTextCharFormat& format) {
  std::string line = s;
  // Line breaks inside an entry would split it into several blocks, and block numbers would no
  // longer match the entries that LineCount and LineText work with.
  ReplaceCharInPlace(line, '\0', ' ');
  line = ReplaceLineBreaks(line, " ");
  // A cursor of its own: the user's caret and the view stay where they are until a scroll.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // The first entry fills the block an empty document already has; later ones open a new block.
  // Inserting always would leave a blank line on top.
  if (FHasLines)
    cursor.insertBlock(QTextBlockFormat(), format);
  else
    cursor.setBlockCharFormat(format);
  cursor.insertText(QString::fromStdString(line), format);
  FHasLines = true;
}

void TVexilRichEdit::CopyAll() {
  selectAll();
  DesktopServices().SetClipboardText(toPlainText().toStdString());
}

void TVexilRichEdit::ScrollDown() {
  // Many lines added before the event loop runs share one queued scroll.
  if (FScrollPending) return;
  FScrollPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared when the call runs, so that later lines can ask again. The bar's maximum is read
        // only now and thus covers lines added since the request. With this widget as context, Qt
        // drops the call if the widget is destroyed first.
        FScrollPending = false;
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->maximum());
      },
      Qt::QueuedConnection);
}

int TVexilRichEdit::LineCount() const {
  return FHasLines ? document()->blockCount() : 0;
}

std::string TVexilRichEdit::LineText(int line) const {
  if (line < 0 || line >= LineCount()) return {};
  return document()->findBlockByNumber(line).text().toStdString();
}

void TVexilRichEdit::ClearLines() {
  clear();
  // Must go with clear(): were the flag left set, the next entry would open a second block below
  // the empty one and LineCount would give 2.
  FHasLines = false;
}

void TVexilRichEdit::mouseReleaseEvent(QMouseEvent* event) {
  QTextEdit::mouseReleaseEvent(event);
  // A release outside the widget, after dragging out of it, is not a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
    OnClick(this);
}

void TVexilRichEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QTextEdit::mouseDoubleClickEvent(event);
  if (OnDblClick) OnDblClick(this);
}

void TVexilRichEdit::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  if (OnResize) OnResize(this);
}

// ---- TRichLog ---------------------------------------------------------------------------

TRichLog::TRichLog(QWidget* parent) : TVexilRichEdit(parent) {
  setLineWrapMode(QTextEdit::NoWrap);
}

void TRichLog::AddLine(const std::string& mesaj, TColor culoare, bool bold) {
  std::string line = mesaj;
  if (FInsertTime)
    line = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString() + " " + line;
  // The indent goes in front of the time: with Indent 2 a line reads "  14:05:09 text".
  line = RepeatChar(Indent, ' ') + line;
  QTextCharFormat format;
  format.setForeground(TColorToQColor(culoare));
  format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  AddFormatted(line, format);
  if (FAutoScroll) ScrollDown();
}

void TRichLog::AddMsg(const std::string& mesaj, TColor culoare) {
  AddLine(mesaj, culoare, false);
}
void TRichLog::AddMsg(const std::string& mesaj) {
  AddMsg(mesaj, 0);
}
void TRichLog::AddBold(const std::string& mesaj) {
  AddLine(mesaj, 0, true);
}

// This and the five methods below have levels 1 to 6 and show a message when FVerbosity is not
// above its level. The default 2 hides AddVerb and shows the rest; 7 would silence all six. Empty
// messages are dropped here, while AddMsg and AddBold check neither level nor emptiness.
void TRichLog::AddVerb(const std::string& mesaj) {
  if (FVerbosity <= 1 && !mesaj.empty()) AddMsg(mesaj, clVerb);
}
void TRichLog::AddHint(const std::string& mesaj) {
  if (FVerbosity <= 2 && !mesaj.empty()) AddMsg(mesaj, clHint);
}
void TRichLog::AddInfo(const std::string& mesaj) {
  if (FVerbosity <= 3 && !mesaj.empty()) AddMsg(mesaj, clInfo);
}
void TRichLog::AddPath(const std::string& mesaj) {
  if (FVerbosity <= 4 && !mesaj.empty()) AddMsg(mesaj, clPath);
}
void TRichLog::AddWarn(const std::string& mesaj) {
  if (FVerbosity <= 5 && !mesaj.empty()) AddMsg(mesaj, clWarn);
}
void TRichLog::AddError(const std::string& mesaj) {
  if (FVerbosity <= 6 && !mesaj.empty()) AddMsg(mesaj, clError);
}

void TRichLog::Append(const TRamLog& ramLog) {
  const bool insertTime = FInsertTime;
  // Stored lines were not written now, so the current time must not be put before them; the
  // setting is restored after the loop.
  FInsertTime = false;
  for (const std::string& line : ramLog.Lines()) {
    // Only the levelled lines are added here; bold lines stay out.
    if (line.size() >= 2 && line[1] == 'b') continue;
    AddTaggedLine(*this, line);
  }
  FInsertTime = insertTime;
}

void TRichLog::AddDateStamp() {
  const bool insertTime = FInsertTime;
  FInsertTime = false;
  AddMsg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString(), 0);
  FInsertTime = insertTime;
}

void TRichLog::EmptyRow() {
  const bool insertTime = FInsertTime;
  FInsertTime = false;
  // Goes through AddMsg because the level methods drop empty text. With the time left on, the row
  // would not be empty.
  AddMsg(std::string(), 0);
  FInsertTime = insertTime;
}

namespace {

std::string RtfEscape(const QString& text) {
  std::string out;
  for (const QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u == '\t') {
      // The blank ends the control word and is not shown as text; without it, following letters
      // would be read as part of the word.
      out += "\\tab ";
    } else if (u >= 32 && u < 128) {
      out += static_cast<char>(u);
    } else {
      // RTF takes a signed 16-bit code unit and a replacement character for old readers.
      out += "\\u" + std::to_string(static_cast<std::int16_t>(u)) + "?";
    }
  }
  return out;
}

}  // namespace

std::string TRichLog::ToRtf() const {
  std::map<QRgb, int> colours;
  std::string table;
  std::string body;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat format = fragment.charFormat();
      const QRgb rgb = format.foreground().color().rgb();
      auto found = colours.find(rgb);
      if (found == colours.end()) {
        // Numbers start at 1 because the table written below opens with a lone ";", which takes
        // entry 0 as the default colour. The first colour met finds an empty map and gets 0 + 1,
        // and its table entry is appended in the same step, so numbers and positions agree.
        found = colours.emplace(rgb, static_cast<int>(colours.size()) + 1).first;
        table += "\\red" + std::to_string(qRed(rgb)) + "\\green" + std::to_string(qGreen(rgb)) +
                 "\\blue" + std::to_string(qBlue(rgb)) + ";";
      }
      // Weight is written for each fragment, also when it is not bold, since RTF keeps \b in force
      // until it is switched off.
      const bool bold = format.fontWeight() >= QFont::Bold;
      body += "\\cf" + std::to_string(found->second) + (bold ? "\\b " : "\\b0 ") +
              RtfEscape(fragment.text());
    }
    // Separates blocks only; the closing string ends the last one. An empty block has no fragments
    // but still gets its paragraph mark.
    if (block.next().isValid()) body += "\\par\r\n";
  }
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}\r\n{\\colortbl ;" + table +
         "}\r\n\\f0\\fs20 " + body + "\\par\r\n}\r\n";
}

bool TRichLog::SaveAsRtf(const std::string& fullPath) {
  if (!CanWriteToMsg(fullPath)) return false;
  if (!SaveStringToFile(fullPath, ToRtf(), true))
    throw EWriteError("Cannot write file " + fullPath);
  return true;
}

}  // namespace vexil
