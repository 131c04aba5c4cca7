#include "VexilMemo.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace vexil {

TVexilMemo::TVexilMemo(QWidget* owner) : QPlainTextEdit(owner) {}

void TVexilMemo::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_A && (mods & Qt::ControlModifier)) {
    selectAll();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Insert) {
    QPlainTextEdit::keyPressEvent(event);
    if (mods == Qt::NoModifier) InsertMode = !InsertMode;
    return;
  }
  // Overwrite typing: the typed character replaces the one after the caret. Only printable
  // characters overwrite; Backspace, Enter and Tab keep their usual meaning, and a line end
  // is never eaten, so overwriting stays within the line.
  const QString text = event->text();
  const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                         !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (!InsertMode && printable && !isReadOnly()) {
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() && !cursor.atBlockEnd()) {
      cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
      setTextCursor(cursor);
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace vexil
