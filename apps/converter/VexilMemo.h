#pragma once
// A memo in which Ctrl+A selects all text and the Insert key switches between inserting and
// overwriting typed characters.
#include <QPlainTextEdit>

namespace vexil {

class TVexilMemo : public QPlainTextEdit {
 public:
  explicit TVexilMemo(QWidget* owner = nullptr);

  // True: typed characters are inserted; false: they replace the character after the caret.
  bool InsertMode = true;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vexil
