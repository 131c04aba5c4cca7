#pragma once
// Glintor's about window: the program's name, its version, the maker's copyright line and a
// link to the maker's web site (shown only when the build was given its address). The About
// command creates it with the main window as owner, runs it modally (exec) and frees it
// afterwards.
#include <QDialog>
#include <string>
#include <string_view>

class QLabel;
class QMouseEvent;

namespace vexil {

class TInternetLabel;

inline constexpr const char* kAboutCaption = "About - Glintor";
inline constexpr const char* kAboutAppName = "Glintor";
inline constexpr const char* kMakerCopyright = "Copyright \u00A9 2026 The Vexil developers";

// "Version " followed by the short version (1.2.3.4 gives "Version 1.2.3").
std::string AboutVersionText(std::string_view shortVersion);
// The same for the running program (ProgramVersionShort).
std::string AboutVersionText();

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* owner = nullptr);
  ~TAboutBox() override;

  // Closes the box: the click of the background, the version and the copyright line.
  void CloseAbout();

  QLabel* lblAppName = nullptr;
  QLabel* lblVersion = nullptr;
  QLabel* lblCopyRight = nullptr;
  TInternetLabel* lblSite = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormCreate();
  // Whether a click that began and ended on this widget (nullptr: the background) closes.
  bool ClosesOnClick(const QWidget* target) const;

  bool FPressed = false;
  QWidget* FPressTarget = nullptr;
};

}  // namespace vexil
