#pragma once
// Swaptrel's main window. Without command-line parameters it is a command-line generator;
// after a command-line run it shows the run's log entry (only in a developer's folder, since
// the run itself needs no window).
#include <QMainWindow>
#include <string>
#include <vector>

#include "ConverterRun.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QWidget;

namespace vexil {

class TInternetLabel;
class TVexilListBox;
class TVexilMemo;

// The help topics of the "Quick help" button, in the order they open.
inline const std::vector<std::string> kQvHelpTopics = {"quality-values", "low-quality-ends"};

class TfrmConverter : public QMainWindow {
 public:
  explicit TfrmConverter(QWidget* parent = nullptr);

  // With parameters: one conversion with the values read into the controls; true when the
  // window is to stay open (developer flag). Without: the generator mode; true.
  bool ProcessCommandLine(const std::vector<std::string>& args);
  // Shows a finished run as the window does after one: its values in the controls, the
  // entry in the memo, the output in the caption.
  void ShowRunResult(const TConverterSettings& settings, const TConversionResult& result);

  void FormCreate();
  void btnGenerateClick();
  void btnDefaultClick();
  void btnAboutQvClick();
  void btnCopyClick();
  void btnWriteClick();
  void btnExpandClick();

  // The controls' values as one run's settings (the format is the first selected item).
  TConverterSettings SettingsFromControls() const;
  void LoadSettings(const TConverterSettings& settings);
  // The expanded output folder with a trailing "/".
  std::string OutputFolderPath() const;
  // Appends to the log file when "Write log" is checked.
  void AppendToLog(const std::string& text) const;

  bool DeveloperMode = false;

  QLineEdit* edtInputFile = nullptr;
  QLineEdit* edtOutputFolder = nullptr;
  QPushButton* btnExpand = nullptr;
  QLabel* lblOutpFormat = nullptr;
  TVexilListBox* lboxOutpFormat = nullptr;
  QCheckBox* chkTrimEnds = nullptr;
  QCheckBox* chkWriteLog = nullptr;
  QGroupBox* grpTrimEng = nullptr;
  QSpinBox* spnGoodBasesNr = nullptr;
  QSpinBox* spnWindLength = nullptr;
  QSpinBox* spnGoodQVTresh = nullptr;
  QPushButton* btnDefault = nullptr;
  QPushButton* btnAboutQv = nullptr;
  QWidget* pnlGenerator = nullptr;
  QPushButton* btnGenerate = nullptr;
  QPushButton* btnWrite = nullptr;
  QPushButton* btnCopy = nullptr;
  TInternetLabel* lblContactUs = nullptr;
  TVexilMemo* mmoCmdLine = nullptr;
  QStatusBar* stsBar = nullptr;

 private:
  void BuildControls();
};

}  // namespace vexil
