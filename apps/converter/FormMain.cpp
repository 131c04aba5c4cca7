/*
 * Builds the converter's window and connects its controls to the conversion and command-line
 * functions. Construction creates the controls and then sets their starting state;
 * ProcessCommandLine must follow, as it chooses between running one conversion and showing its
 * result, or opening as a command-line generator. The controls themselves hold the state:
 * SettingsFromControls gathers them into one settings value, and LoadSettings goes the other way.
 * Generating puts the command line into the memo, and the copy and write buttons later take their
 * text from that memo, not from the settings.
 */
#include "FormMain.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include "InternetLabel.h"
#include "VexilErrors.h"
#include "VexilHelp.h"
#include "VexilListBox.h"
#include "VexilMemo.h"
#include "VexilTPU.h"

namespace vexil {
namespace {

// Returns the same pointer with its own type, so a control can be created, named and stored in its
// typed field in one expression.
template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

// Both overloads read the bytes as UTF-8, which is also what toStdString gives back, so paths with
// non-ASCII letters survive the trip through the edits.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}
QString Q(const char* text) {
  return QString::fromUtf8(text);
}

// A Windows hint or caption holds CR LF; a Qt text wants LF.
QString QLines(const std::string& text) {
  return Q(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Takes two grid rows: the caption spans both columns of the given row, and the edit sits below it
// in column 0. Column 1 beside the edit stays free; with row 2 the output edit lands on row 3,
// where the expand button is placed at (3, 1).
QLineEdit* LabelledEdit(QWidget* parent, QGridLayout* grid, int row, const char* name,
                        const char* caption) {
  auto* label = new QLabel(Q(caption), parent);
  auto* edit = Named(new QLineEdit(parent), name);
  label->setBuddy(edit);
  grid->addWidget(label, row, 0, 1, 2);
  grid->addWidget(edit, row + 1, 0);
  return edit;
}

QSpinBox* SpinRow(QWidget* parent, QGridLayout* grid, int row, const char* name,
                  const char* caption, const char* unit, int low, int high, int value) {
  auto* spin = Named(new QSpinBox(parent), name);
  // The range comes before the value because a spin box cuts a value to its current range, 0 to 99
  // by default: a start value of 150 set first would end up as 99.
  spin->setRange(low, high);
  spin->setValue(value);
  grid->addWidget(new QLabel(Q(caption), parent), row, 0);
  grid->addWidget(spin, row, 1);
  grid->addWidget(new QLabel(Q(unit), parent), row, 2);
  return spin;
}

}  // namespace

TfrmConverter::TfrmConverter(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmConverter"));
  setWindowTitle(Q(kConverterTitle));
  BuildControls();
  FormCreate();
}

// Widgets get a parent when created or through their layout, so Qt frees them with the window and
// the fields are plain pointers that need no delete.
void TfrmConverter::BuildControls() {
  auto* client = new QWidget(this);
  setCentralWidget(client);
  auto* main = new QVBoxLayout(client);

  auto* top = new QHBoxLayout;
  main->addLayout(top);

  auto* left = new QGridLayout;
  top->addLayout(left, 3);
  edtInputFile = LabelledEdit(client, left, 0, "edtInputFile", "Input file:");
  edtOutputFolder = LabelledEdit(client, left, 2, "edtOutputFolder", "Ouput folder");
  edtOutputFolder->setToolTip(Q("This field is not mandatory. It can be empty."));
  btnExpand = Named(new QPushButton(Q("Expnad path"), client), "btnExpand");
  left->addWidget(btnExpand, 3, 1);

  lblOutpFormat = Named(new QLabel(Q("Output format:"), client), "lblOutpFormat");
  left->addWidget(lblOutpFormat, 4, 0, 1, 2);
  lboxOutpFormat = Named(new TVexilListBox(client), "lboxOutpFormat");
  // The order matters: FormCreate selects row 0, so the first entry is the format used until the
  // user picks another.
  for (const char* format : {"FASTA", "SEQ", "TXT", "SCF"}) lboxOutpFormat->addItem(Q(format));
  lboxOutpFormat->SetScrollWidth(40);
  lboxOutpFormat->setToolTip(QLines("Click to choose output format.\r\nSwitch: --OutputFormat"));
  lboxOutpFormat->setMaximumHeight(80);
  left->addWidget(lboxOutpFormat, 5, 0);
  auto* checks = new QVBoxLayout;
  chkTrimEnds = Named(new QCheckBox(Q("Trim ends"), client), "chkTrimEnds");
  chkWriteLog = Named(new QCheckBox(Q("Write log"), client), "chkWriteLog");
  chkWriteLog->setChecked(true);
  checks->addWidget(chkTrimEnds);
  checks->addWidget(chkWriteLog);
  checks->addStretch();
  left->addLayout(checks, 5, 1);

  grpTrimEng = Named(new QGroupBox(Q("Low quality ends trimming"), client), "grpTrimEng");
  top->addWidget(grpTrimEng, 2, Qt::AlignTop);
  auto* trim = new QGridLayout(grpTrimEng);
  // The three ranges match the Clamp functions of the command-line reader, and the start values
  // match the defaults of TConverterSettings and btnDefaultClick. Change them together, or the
  // window and a command-line run will disagree.
  spnGoodBasesNr =
      SpinRow(grpTrimEng, trim, 0, "spnGoodBasesNr", "Good bases no:", "%", 1, 100, 75);
  spnWindLength =
      SpinRow(grpTrimEng, trim, 1, "spnWindLength", "Window length:", "bases", 1, 512, 18);
  spnGoodQVTresh = SpinRow(grpTrimEng, trim, 2, "spnGoodQVTresh", "Good base:", "(QV)", 1, 255, 25);
  btnDefault = Named(new QPushButton(Q("Default values"), grpTrimEng), "btnDefault");
  btnAboutQv = Named(new QPushButton(Q("Quick help"), grpTrimEng), "btnAboutQv");
  trim->addWidget(btnDefault, 3, 0);
  trim->addWidget(btnAboutQv, 3, 1, 1, 2);

  pnlGenerator = Named(new QWidget(client), "pnlGenerator");
  main->addWidget(pnlGenerator, 1);
  auto* gen = new QVBoxLayout(pnlGenerator);
  gen->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout;
  gen->addLayout(buttons);
  btnGenerate = Named(new QPushButton(Q("Generate command line"), pnlGenerator), "btnGenerate");
  btnGenerate->setVisible(false);  // the generator mode shows it
  btnWrite = Named(new QPushButton(Q("Write command line"), pnlGenerator), "btnWrite");
  // Write and copy stay disabled until a command line has been generated, since the memo holds
  // only a prompt before that.
  btnWrite->setEnabled(false);
  btnCopy = Named(new QPushButton(Q("Copy to clipboard"), pnlGenerator), "btnCopy");
  btnCopy->setEnabled(false);
  lblContactUs = Named(
      new TInternetLabel(QLines("You want a new feature added?\r\nContact us."), pnlGenerator),
      "lblContactUs");
  lblContactUs->SetNotVisitedColor(0x0000FF);  // red
  QFont linkFont = lblContactUs->font();
  linkFont.setUnderline(true);
  lblContactUs->setFont(linkFont);
  buttons->addWidget(btnGenerate);
  buttons->addWidget(btnWrite);
  buttons->addWidget(btnCopy);
  buttons->addStretch();
  buttons->addWidget(lblContactUs);

  mmoCmdLine = Named(new TVexilMemo(pnlGenerator), "mmoCmdLine");
  // palette() and font() give the current values; changes to a copy have no effect until it is set
  // back on the widget.
  QPalette palette = mmoCmdLine->palette();
  palette.setColor(QPalette::Text, QColor(0, 255, 0));  // lime
  palette.setColor(QPalette::Base, QColor(0, 0, 0));
  mmoCmdLine->setPalette(palette);
  mmoCmdLine->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoCmdLine->setPlainText(Q("Press the button to see the command line for the above settings:"));
  gen->addWidget(mmoCmdLine, 1);

  stsBar = Named(new QStatusBar(this), "stsBar");
  setStatusBar(stsBar);

  // The lambdas drop the checked flag that clicked carries, and passing this as context ends the
  // connections when the window is destroyed.
  connect(btnGenerate, &QPushButton::clicked, this, [this] { btnGenerateClick(); });
  connect(btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
  connect(btnAboutQv, &QPushButton::clicked, this, [this] { btnAboutQvClick(); });
  connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
  connect(btnWrite, &QPushButton::clicked, this, [this] { btnWriteClick(); });
  connect(btnExpand, &QPushButton::clicked, this, [this] { btnExpandClick(); });

  // Done last because the status bar must exist: its height is added to the 459 pixels meant for
  // the controls.
  resize(811, 459 + stsBar->sizeHint().height());
}

// Needs the controls, so it runs after BuildControls.
void TfrmConverter::FormCreate() {
  lboxOutpFormat->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  // Shown only when the build was given the contact page's address.
  lblContactUs->SetLink(WebLinks().SupportPage);
  lblContactUs->setVisible(!WebLinks().SupportPage.empty());
  DeveloperMode = DeveloperFlag();
}

// The numbers need no clamping here, as the spin boxes cannot hold a value outside their limits.
TConverterSettings TfrmConverter::SettingsFromControls() const {
  TConverterSettings s;
  s.InputFile = edtInputFile->text().toStdString();
  s.OutputFolder = edtOutputFolder->text().toStdString();
  s.OutputFormat = lboxOutpFormat->FirstSelectedItem();
  s.GoodBasesNo = spnGoodBasesNr->value();
  s.WindLength = spnWindLength->value();
  s.GoodQVTresh = spnGoodQVTresh->value();
  s.TrimEnds = chkTrimEnds->isChecked();
  s.WriteLog = chkWriteLog->isChecked();
  return s;
}

// A number outside a spin box's range would be cut without notice and the window would then show a
// value the run did not use, so pass clamped settings.
void TfrmConverter::LoadSettings(const TConverterSettings& s) {
  edtInputFile->setText(Q(s.InputFile));
  edtOutputFolder->setText(Q(s.OutputFolder));
  chkWriteLog->setChecked(s.WriteLog);
  spnGoodBasesNr->setValue(s.GoodBasesNo);
  spnWindLength->setValue(s.WindLength);
  spnGoodQVTresh->setValue(s.GoodQVTresh);
  chkTrimEnds->setChecked(s.TrimEnds);
}

// The vexil:: prefix is required: inside the class the bare name finds this member, which takes no
// argument, and hides the free function. AppendToLog below needs it for the same reason.
std::string TfrmConverter::OutputFolderPath() const {
  return vexil::OutputFolderPath(edtOutputFolder->text().toStdString());
}

void TfrmConverter::AppendToLog(const std::string& text) const {
  vexil::AppendToLog(SettingsFromControls(), text);
}

void TfrmConverter::ShowRunResult(const TConverterSettings& settings,
                                  const TConversionResult& result) {
  LoadSettings(settings);
  // Caption() is empty when nothing was imported, so without this test a failed run would blank
  // the title. The entry is shown either way, so the reason for a failure can be read.
  if (result.Imported) setWindowTitle(Q(result.Caption()));
  mmoCmdLine->setPlainText(QLines(result.Entry));
}

bool TfrmConverter::ProcessCommandLine(const std::vector<std::string>& args) {
  if (!args.empty()) {
    // The values arrive clamped to the spin edits' limits, as the controls would hold them.
    const TConverterSettings settings = ReadConverterCommandLine(args);
    ShowRunResult(settings, RunConversion(settings));
    // The conversion is already finished here; false tells the caller that the window need not
    // stay open.
    return DeveloperMode;
  }
  setWindowTitle(Q("Swaptrel - 'Command Line Generator' mode"));
  btnGenerate->setVisible(true);
  // These are the texts stored by the last successful click on the generate button, or the
  // defaults when none are remembered.
  edtInputFile->setText(Q(RecallProgramValue(kConverterName, "Input", kDefaultInput)));
  edtOutputFolder->setText(Q(RecallProgramValue(kConverterName, "Output", kDefaultOutput)));
  return true;
}

void TfrmConverter::btnGenerateClick() {
  const std::string input = edtInputFile->text().toStdString();
  // An empty input stops here, before the memo, the buttons or the remembered paths change. An
  // empty output folder is accepted.
  if (input.empty()) {
    ShowWarningBox("InputFile field is empty!");
    return;
  }
  const TConverterSettings settings = SettingsFromControls();
  mmoCmdLine->setPlainText(Q(GenerateCommandLine(ConverterProgramPath(), settings)));
  btnCopy->setEnabled(true);
  btnWrite->setEnabled(true);
  StoreProgramValue(kConverterName, "Input", input);
  // The folder is remembered as typed, not expanded, so a relative path is still relative when it
  // is recalled.
  StoreProgramValue(kConverterName, "Output", settings.OutputFolder);
}

void TfrmConverter::btnCopyClick() {
  // The exception must be caught here, because Qt does not support exceptions leaving a handler
  // that its event loop called.
  try {
    PutTextOnClipboard(mmoCmdLine->toPlainText().toStdString());
  } catch (const EVexilError& e) {
    ShowErrorBox(e.what());
  }
}

// The command file is for a POSIX shell: lines end in LF, since a CR would become part of
// the last argument. An installed program's folder is not the user's to write: the file then
// goes where the command writes its output.
void TfrmConverter::btnWriteClick() {
  std::string text = mmoCmdLine->toPlainText().toStdString();
  // Ends the last line without doubling an existing line end: "a" becomes "a" plus LF, text
  // already ending in LF is kept, and empty text stays empty.
  if (!text.empty() && text.back() != '\n') text += '\n';
  const TCommandFileWrite w =
      WriteCommandFile(ConverterProgramFolder(), edtOutputFolder->text().toStdString(), text);
  if (!w.Error.empty()) {
    ShowErrorBox(w.Error);
    return;
  }
  std::string status = "Saved as: " + w.Path;
  if (w.InOutputFolder)
    status += " (the output folder: the program's folder " + ConverterProgramFolder() +
              " cannot be written)";
  stsBar->showMessage(Q(status));
}

// Resets only the three trimming numbers; the "Trim ends" box and a command line already in the
// memo stay as they are.
void TfrmConverter::btnDefaultClick() {
  spnGoodBasesNr->setValue(75);
  spnWindLength->setValue(18);
  spnGoodQVTresh->setValue(25);
}

void TfrmConverter::btnAboutQvClick() {
  OpenHelpPages(kQvHelpTopics);
}

// Shows the expanded folder in the title only; the edit keeps the typed text. An empty field gives
// an empty path after the colon.
void TfrmConverter::btnExpandClick() {
  setWindowTitle(Q("Output folder is: " + OutputFolderPath()));
}

}  // namespace vexil
