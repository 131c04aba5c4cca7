/*
 * Runs the main window: a folder tree and file list, a stack of chromatogram viewers beside them,
 * and a tab of settings. A change of folder leads to LoadAllFiles, which keeps the viewers of
 * unchanged files, has NewViewerFor read the others and then selects a file in the list. An
 * activated viewer reports to ChromaActivate, which fits the shared controls to its sample.
 * Settings travel as one record: from the file through LoadGlintorSettings to ApplySettings, and
 * back through CurrentSettings to SaveGlintorSettings. The constructor builds the widgets and
 * loads the settings; LateInitialize must follow to show the window, set the shared bitmaps and
 * open the first folder.
 */
#include "FormMain.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSessionManager>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "ChromaSupport.h"
#include "ChromaViewer.h"
#include "FormAbout.h"
#include "FormSeqView.h"
#include "ImporterUnivRec.h"
#include "QtPlatform.h"
#include "ReadSCF.h"
#include "SmplVex.h"
#include "VexilDNA.h"
#include "VexilDirectoryListBox.h"
#include "VexilErrors.h"
#include "VexilFileListBox.h"
#include "VexilHelp.h"
#include "VexilIniFile.h"
#include "VexilPlatform.h"
#include "VexilSplitter.h"
#include "VexilTPU.h"

namespace vexil {
namespace fs = std::filesystem;

// Shared by start-up and the settings: ApplySettings fills it from the file, LoadAllFiles sets it
// to the folder being loaded, and CurrentSettings hands it back for saving.
std::string LastFolder;

const char* const kGlintorIntro =
    "Glintor is a file manager clone dedicated to DNA sequence analysis and manipulation. You "
    "can view the chromatograms while browsing through folders using its integrated file "
    "explorer. With a single click you can trim the low quality bases at the end of your "
    "samples.\r\n\r\nWith Glintor you can:\r\n * Display sample's content as you browse through "
    "your folders\r\n * Highlight low quality regions\r\n * Manually trim low quality end\r\n * "
    "Automatically trim low quality ends (batch)\r\n * Convert between miscellaneous "
    "formats\r\n * View SCF, ABI, AB, AB!, AB1 samples\r\n * View sample properties & "
    "statistics\r\n * View quality values\r\n * Extract bases from chromatograms (copy to "
    "clipboard)\r\n * Delete samples from disk.\r\n\r\nHint: double click a chromatogram to view "
    "its details.";
// ActivateChroma(nullptr) shows this text. Its promise of a default viewer is kept by
// FilesListDblClick, so the two must change together.
const char* const kNoChromaStatus =
    "This sample has no chromatogram associated or is corrupt. Double click it to open it in "
    "your default viewer.";
// ChromaActivate shows this in place of the sample's name when the sample has no quality values;
// the trimming controls are disabled at the same time.
const char* const kMissingQvStatus =
    "Quality values are missing for this sample! Appling the 'trimming engine' has no effect.";

namespace {

// How long the mouse rests on a control before its hint shows.
constexpr int kHintPauseMs = 450;

// The help topics of the "Quick help" button, in the order they open.
const std::vector<std::string> kQvHelpTopics = {"quality-values", "low-quality-ends"};
// The page that leads to all the others.
constexpr const char* kHelpIndexTopic = "index";

// Texts are UTF-8 in std::string and UTF-16 in QString; Q and S are the two directions. The length
// is passed along, so a zero byte inside the text does not cut it short.
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string S(const QString& s) {
  return s.toUtf8().toStdString();
}

}  // namespace

// Stores the colour and asks for a repaint. OnMouseUp is not called, so ApplySettings can set the
// swatches without starting a reload through colorChanged.
void TColorShape::SetBrushColor(TColor c) {
  FColor = c;
  update();
}

TColorShape::TColorShape(TColor color, QWidget* parent) : QFrame(parent), FColor(color) {
  setFrameShape(QFrame::Box);
  setFixedSize(36, 18);
  setCursor(Qt::PointingHandCursor);
}

void TColorShape::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(rect(), TColorToQColor(FColor));
  // The painter has to end here, since QFrame::paintEvent opens one of its own on the same widget.
  // The frame comes last so that the fill does not cover it.
  p.end();
  QFrame::paintEvent(e);
}

void TColorShape::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  // Qt sends the release to the widget that took the press, even when the pointer has left it. The
  // test lets the user drag off the swatch to take the click back.
  if (OnMouseUp && rect().contains(e->position().toPoint())) OnMouseUp(this);
}

// ---- Plain logic ----

std::vector<std::pair<std::string, std::string>> ParseFilterList(const std::string& filter) {
  // Cuts the text at every bar first and pairs the pieces afterwards: "A|*.a|B|*.b" gives the
  // pieces A, *.a, B, *.b and so the pairs (A, *.a) and (B, *.b).
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = filter.find('|', from);
    // Without a further bar the rest of the text is the last piece, so an empty filter still gives
    // one empty piece.
    parts.push_back(filter.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  std::vector<std::pair<std::string, std::string>> out;
  // The bound i + 1 drops a last piece that has no partner: "A|*.a|B" gives one pair, and an empty
  // filter gives none.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) out.emplace_back(parts[i], parts[i + 1]);
  return out;
}

std::string GlintorCaption(const std::string& text) {
  return text.empty() ? std::string(kGlintorName) : std::string(kGlintorName) + " - " + text;
}

// Picks the trace files by name alone, without opening them, and keeps the order of the list.
// LoadAllFiles stacks the viewers in that same order.
std::vector<std::string> TraceFilesOf(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& n : names)
    if (IsAbiFile(n) || IsScfFile(n)) out.push_back(n);
  return out;
}

// Describes the state of a regular file, so that KeepUnchangedViewers can tell whether it is still
// the one that was read. Device and inode reveal another file put under the same name, and the
// change time reveals a rewrite that set the modification time back. An empty path, a missing file
// or a folder gives nothing. A symbolic link is followed, so the stamp is that of its target.
std::optional<RFileStamp> FileStampOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  RFileStamp s;
  s.Device = st.st_dev;
  s.Inode = st.st_ino;
  s.Size = st.st_size;
  // The cast comes before the multiplication so that it is done in 64 bits: 2 seconds and 5
  // nanoseconds give 2000000005.
  s.ModifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ChangedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

std::string StartFolderFor(const std::string& firstParam, const std::string& lastFolder,
                           const std::string& programFolder, const std::string& homeFolder) {
  // The parameter, when there is one, takes the place of the last folder altogether: if it does
  // not exist, the last folder is not tried. Next come Samples beside the program and then the
  // home folder. With no home folder known, the Samples path is returned even if it does not
  // exist, which NavigateTo then refuses.
  const std::string wanted = firstParam.empty() ? lastFolder : firstParam;
  if (FolderExists(wanted)) return wanted;
  const std::string samples = WithTrailingDelimiter(programFolder) + "Samples";
  if (FolderExists(samples) || homeFolder.empty()) return samples;
  return homeFolder;
}

// The configured path wins if a file is there. The fallback beside the program is returned
// unchecked, so the caller has to test it, as actStartSorloExecute does.
std::string SorloExecutableFor(const std::string& configured, const std::string& programFolder) {
  if (RegularFileExists(configured)) return configured;
  return WithTrailingDelimiter(programFolder) + "Dna Sorlo v2";
}

// Supplies the text of the path field on a first run: version 3 when it lies beside the program,
// otherwise the version 2 path, whether or not that file exists.
std::string SorloPresetFor(const std::string& programFolder) {
  const std::string v3 = WithTrailingDelimiter(programFolder) + "Dna Sorlo v3";
  if (RegularFileExists(v3)) return v3;
  return WithTrailingDelimiter(programFolder) + "Dna Sorlo v2";
}

// A hint can hold two texts split by a bar. For "Refresh|Reads the folder again" this gives "Reads
// the folder again" and ShortHint gives "Refresh"; a hint without a bar is returned whole by both.
std::string LongHint(const std::string& hint) {
  const std::size_t at = hint.find('|');
  return at == std::string::npos ? hint : hint.substr(at + 1);
}

std::string ShortHint(const std::string& hint) {
  const std::size_t at = hint.find('|');
  return at == std::string::npos ? hint : hint.substr(0, at);
}

// A width of zero or less means that the screen is not known, and 1024 is used instead. The other
// fields keep the start values of the record.
RGlintorSettings DefaultGlintorSettings(std::int32_t screenWidth) {
  RGlintorSettings s;
  s.Width = screenWidth > 0 ? screenWidth : 1024;
  return s;
}

// Turns the settings file into a complete record. A missing key takes its default and the spin and
// slider numbers are clamped to the ranges of their controls, so ApplySettings can write the
// record to the widgets without checks of its own.
RGlintorSettings LoadGlintorSettings(const TVexilIniFile& ini, std::int32_t screenWidth) {
  RGlintorSettings s = DefaultGlintorSettings(screenWidth);
  // A copy of the defaults, kept apart because s is overwritten on the way. The fallbacks below
  // read from d and so do not depend on the order of the keys.
  const RGlintorSettings d = s;
  s.Maximized = ini.ReadBool("WindowState", "Maximized", false);
  // A maximized window keeps the defaults here; the geometry of the file stays for a later
  // normal run.
  if (!s.Maximized) {
    s.Left = ini.ReadInteger("WindowState", "Left", d.Left);
    s.Top = ini.ReadInteger("WindowState", "Top", d.Top);
    s.Width = ini.ReadInteger("WindowState", "Width", d.Width);
    s.Height = ini.ReadInteger("WindowState", "Height", d.Height);
    s.PnlLeft = ini.ReadInteger("WindowState", "pnlLeft", d.PnlLeft);
    s.ExplorerSupport = ini.ReadInteger("WindowState", "ExplorerSupport", d.ExplorerSupport);
    // A width, height or tree width below 1 goes back to the default, while the explorer's width
    // is raised to 250, the minimum that BuildExplorer gives the panel: a saved 100 becomes 250.
    if (s.Width < 1) s.Width = d.Width;
    if (s.Height < 1) s.Height = d.Height;
    if (s.PnlLeft < 1) s.PnlLeft = d.PnlLeft;
    if (s.ExplorerSupport < 250) s.ExplorerSupport = 250;
  }
  s.LastFolder = ini.ReadString("User", "Last Folder", "");
  s.RadFasta = ini.ReadBool("User", "radFasta", true);
  s.HideHint = kHideHintRange.Clamp(ini.ReadInteger("Settings", "spnHideHint", d.HideHint));
  s.Opacity = kOpacityRange.Clamp(ini.ReadInteger("Settings", "spnOpacity", d.Opacity));
  s.BasesAt = kBasesAtRange.Clamp(ini.ReadInteger("Settings", "trkBasesAt", d.BasesAt));
  s.TrayIcon = ini.ReadBool("Settings", "chkTrayIcon", true);
  s.ShowAsDots = ini.ReadBool("Settings", "chkDots", false);
  s.HintsOff = ini.ReadBool("Settings", "radHintsOff", false);
  s.HintsTooltips = ini.ReadBool("Settings", "radHintsTooltips", true);
  s.HintsStatBar = ini.ReadBool("Settings", "radHintsStatBar", false);
  s.ShowSystem = ini.ReadBool("Settings", "mnuShowSystem", true);
  s.ShowReadonly = ini.ReadBool("Settings", "mnuShowReadonly", true);
  s.ShowHidden = ini.ReadBool("Settings", "mnuShowHidden", true);
  s.AutoStart = ini.ReadBool("Settings", "chkAutoStart", false);
  s.ViewSettings = ini.ReadBool("Settings", "mnuViewSettings", true);
  s.SorloPath = ini.ReadString("Settings", "edtSorloPath", d.SorloPath);
  s.GoodBasesNr = kGoodBasesRange.Clamp(ini.ReadInteger("QVs", "spnGoodBasesNr", d.GoodBasesNr));
  s.WindLength = kWindLengthRange.Clamp(ini.ReadInteger("QVs", "spnWindLength", d.WindLength));
  s.GoodQVTresh = kGoodQVRange.Clamp(ini.ReadInteger("QVs", "snpGoodQVTresh", d.GoodQVTresh));
  // Gives nothing when the key is absent, so that ApplySettings can tell a colour that was not
  // saved from a saved one and leave the swatch the colour it was built with.
  auto optional = [&](const char* key, TColor design) -> std::optional<TColor> {
    if (!ini.ValueExists("Croma", key)) return std::nullopt;
    return ini.ReadColor("Croma", key, design);
  };
  s.ClrPasiveBkg = optional("ClrPasiveBkg", kDesignClrPasiveBkg);
  s.ClrActiveBkg = optional("ClrActiveBkg", kDesignClrActiveBkg);
  s.ClrN = optional("ClrBase_N", kDesignClrN);
  s.ClrBadEnds = optional("clrBadEnds", kDesignClrBadEnds);
  s.CromaHeight =
      kCromaHeightRange.Clamp(ini.ReadInteger("Croma", "spnCromaHeight", d.CromaHeight));
  s.ClrA = ini.ReadColor("Croma", "ClrBase_A", d.ClrA);
  s.ClrC = ini.ReadColor("Croma", "ClrBase_C", d.ClrC);
  s.ClrG = ini.ReadColor("Croma", "ClrBase_G", d.ClrG);
  s.ClrT = ini.ReadColor("Croma", "ClrBase_T", d.ClrT);
  s.ShowQVs = ini.ReadBool("Croma", "ShowQVs", true);
  s.ShowAsDots = ini.ReadBool("Croma", "ShowTraceAsDots", false);
  s.ScrollAll = ini.ReadBool("Croma", "chkScrollAll", true);
  s.TaieCapete = ini.ReadBool("Croma", "chkTaieCapete", false);
  return s;
}

// Writes the record under the section and key names that LoadGlintorSettings reads; a name changed
// on one side only would lose the setting. The result is false as soon as one write failed, but
// the remaining values are still tried.
bool SaveGlintorSettings(TVexilIniFile& ini, const RGlintorSettings& s) {
  bool ok = true;
  auto I = [&](const char* sec, const char* key, std::int32_t v) {
    // The write stands to the left of && on purpose: with ok first, one failure would skip the
    // writes that follow it.
    ok = ini.WriteInteger(sec, key, v) && ok;
  };
  auto B = [&](const char* sec, const char* key, bool v) { ok = ini.WriteBool(sec, key, v) && ok; };
  auto C = [&](const char* key, TColor v) { ok = ini.WriteColor("Croma", key, v) && ok; };
  // The geometry of a maximized window is not written, so the values of the last normal run stay
  // in the file.
  if (!s.Maximized) {
    I("WindowState", "Left", s.Left);
    I("WindowState", "Top", s.Top);
    I("WindowState", "Width", s.Width);
    I("WindowState", "Height", s.Height);
    I("WindowState", "pnlLeft", s.PnlLeft);
    I("WindowState", "ExplorerSupport", s.ExplorerSupport);
  }
  B("WindowState", "Maximized", s.Maximized);
  ok = ini.WriteString("User", "Last Folder", s.LastFolder) && ok;
  B("User", "radFasta", s.RadFasta);
  B("Settings", "chkTrayIcon", s.TrayIcon);
  I("Settings", "trkBasesAt", s.BasesAt);
  I("Settings", "spnHideHint", s.HideHint);
  I("Settings", "spnOpacity", s.Opacity);
  B("Settings", "chkDots", s.ShowAsDots);
  B("Settings", "radHintsOff", s.HintsOff);
  B("Settings", "radHintsTooltips", s.HintsTooltips);
  B("Settings", "radHintsStatBar", s.HintsStatBar);
  B("Settings", "chkAutoStart", s.AutoStart);
  B("Settings", "mnuViewSettings", s.ViewSettings);
  B("Settings", "mnuShowSystem", s.ShowSystem);
  B("Settings", "mnuShowReadonly", s.ShowReadonly);
  B("Settings", "mnuShowHidden", s.ShowHidden);
  ok = ini.WriteString("Settings", "edtSorloPath", s.SorloPath) && ok;
  I("QVs", "spnGoodBasesNr", s.GoodBasesNr);
  I("QVs", "snpGoodQVTresh", s.GoodQVTresh);
  I("QVs", "spnWindLength", s.WindLength);
  I("Croma", "spnCromaHeight", s.CromaHeight);
  C("ClrBase_A", s.ClrA);
  C("ClrBase_C", s.ClrC);
  C("ClrBase_G", s.ClrG);
  C("ClrBase_T", s.ClrT);
  // A colour that was left unset is saved as its design colour, so the key exists from then on and
  // the next load no longer finds it missing.
  C("ClrBase_N", s.ClrN.value_or(kDesignClrN));
  B("Croma", "ShowQVs", s.ShowQVs);
  B("Croma", "chkTaieCapete", s.TaieCapete);
  B("Croma", "ShowTraceAsDots", s.ShowAsDots);
  C("ClrPasiveBkg", s.ClrPasiveBkg.value_or(kDesignClrPasiveBkg));
  C("ClrActiveBkg", s.ClrActiveBkg.value_or(kDesignClrActiveBkg));
  C("clrBadEnds", s.ClrBadEnds.value_or(kDesignClrBadEnds));
  B("Croma", "chkScrollAll", s.ScrollAll);
  return ok;
}

// ---- The window: construction ----

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  // BuildWindow makes all the widgets and FormCreate fills them and applies the saved settings to
  // them, so the two calls cannot change places.
  BuildWindow();
  FormCreate();
}

TMainForm::~TMainForm() {
  // Set before anything is freed: LoadAllFiles takes it as the sign to stop, and changeEvent no
  // longer sends the window to the tray.
  FClosing = true;
  // The filter sits on the whole application and reads widgets of this window, so it has to go
  // before they do; events are still sent while the window is taken apart.
  qApp->removeEventFilter(this);
  // FormDestroy: the viewers go with their samples, then the settings, then the bitmaps the
  // viewers shared.
  if (CromSuport) CromSuport->FreeAllViewers(true);
  // Does nothing if closing the window or the end of the session has saved already. The widgets
  // that CurrentSettings reads are still there, since Qt deletes the children after this body.
  SaveBeforeExit(true);
  // The display class holds bare pointers to pictures that this window owns. They are cleared
  // before the members are destroyed, and only if they are still this window's, so that pictures
  // set by someone else stay.
  if (CursorBitmap && TChromaDisplay::CursorBitmap() == CursorBitmap.get())
    TChromaDisplay::SetCursor(nullptr);
  if (QvBitmap && TChromaDisplay::QvBitmap() == QvBitmap.get())
    TChromaDisplay::SetQvBitmap(nullptr);
}

void TMainForm::BuildWindow() {
  setObjectName(QStringLiteral("MainForm"));
  PageCtrl = new QTabWidget(this);
  PageCtrl->setObjectName("PageCtrl");
  setCentralWidget(PageCtrl);

  tabMain = new QWidget;
  tabMain->setObjectName("tabMain");
  auto* mainLay = new QHBoxLayout(tabMain);
  mainLay->setContentsMargins(2, 2, 2, 2);
  mainLay->setSpacing(0);
  pnlExplorer = BuildExplorer();
  mainLay->addWidget(pnlExplorer);
  splitExplorer = new TVexilSplitter(tabMain);
  splitExplorer->setObjectName("splitExplorer");
  splitExplorer->SetAlign(alLeft);
  // The same 250 pixels as the panel's minimum width in BuildExplorer and the lower limit in
  // LoadGlintorSettings; the three should change together.
  splitExplorer->SetMinSize(250);
  splitExplorer->SetAutoSnap(false);
  splitExplorer->setFixedWidth(5);
  mainLay->addWidget(splitExplorer);

  pnlCromaSuport = new QWidget(tabMain);
  pnlCromaSuport->setObjectName("pnlCromaSuport");
  auto* supLay = new QVBoxLayout(pnlCromaSuport);
  supLay->setContentsMargins(0, 0, 0, 0);
  supLay->setSpacing(0);
  CromSuport = new TChromaSupport(pnlCromaSuport);
  CromSuport->setObjectName("CromSuport");
  CromSuport->SetColor(8088166);
  CromSuport->setToolTip(QStringLiteral("Hint: double click a chromatogram to view its details."));
  supLay->addWidget(CromSuport, 1);
  scrlBasPos = new QScrollBar(Qt::Horizontal, pnlCromaSuport);
  scrlBasPos->setObjectName("scrlBasPos");
  // Bases count from 1. The upper end is a wide start value; ChromaActivate and UpdateScrollRange
  // later replace it with a number of bases plus 20.
  scrlBasPos->setRange(1, 10000);
  scrlBasPos->setPageStep(20);
  scrlBasPos->setValue(1);
  supLay->addWidget(scrlBasPos);
  mainLay->addWidget(pnlCromaSuport, 1);
  PageCtrl->addTab(tabMain, QStringLiteral("Chroma"));

  tabSettings = BuildSettingsTab();
  PageCtrl->addTab(tabSettings, QStringLiteral("Settings"));

  StatBar = new QStatusBar(this);
  StatBar->setObjectName("StatBar");
  setStatusBar(StatBar);

  popChroma = new QMenu(this);
  popChroma->setObjectName("popChroma");
  // Comes after the tabs and popChroma, because it ties btnProperties, btnConvert and
  // btnConvertAll to their actions and adds entries to that menu.
  BuildMenus();

  TrayIcon = new QSystemTrayIcon(this);
  TrayIcon->setObjectName("TrayIcon");
  TrayIcon->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  TrayIcon->setToolTip(QStringLiteral("Glintor"));
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    // A click or a double click brings the window back; the other ways of activating the icon,
    // such as a context click, do nothing here.
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) TrayIconClick();
  });

  // actionTriggered comes from the user's scrolling, not from setValue, so LoadAllFiles and
  // ChromaActivate can move the bar without moving the viewers. When the signal arrives, value()
  // is still the old one, which is why sliderPosition() is read.
  connect(scrlBasPos, &QScrollBar::actionTriggered, this,
          [this](int) { scrlBasPosScroll(scrlBasPos->sliderPosition()); });
  // Installed on the application, so that the tooltip events of all the widgets in the window pass
  // through eventFilter and CanShowHint.
  qApp->installEventFilter(this);
  // When the desktop session ends, the settings are saved unattended, so that a failure goes to
  // the console and no box holds up the logout.
  if (auto* gapp = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(gapp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { SaveBeforeExit(true); });  // end of the session
}

QWidget* TMainForm::BuildExplorer() {
  auto* pnl = new QWidget;
  pnl->setObjectName("pnlExplorer");
  pnl->setMinimumWidth(250);
  auto* lay = new QVBoxLayout(pnl);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);

  pnlAddress = new QWidget(pnl);
  pnlAddress->setObjectName("pnlAddress");
  auto* addr = new QGridLayout(pnlAddress);
  addr->setContentsMargins(2, 2, 2, 2);
  addr->addWidget(new QLabel(QStringLiteral("Current path:")), 0, 0, 1, 3);
  PathEdit = new QLineEdit(pnlAddress);
  PathEdit->setObjectName("PathEdit");
  addr->addWidget(PathEdit, 1, 0, 1, 2);
  btnGo = new QPushButton(QStringLiteral("Go"), pnlAddress);
  btnGo->setObjectName("btnGo");
  addr->addWidget(btnGo, 1, 2);
  btnDesktop = new QPushButton(QStringLiteral("Desktop"), pnlAddress);
  btnDesktop->setObjectName("btnDesktop");
  btnDesktop->setToolTip(QStringLiteral("Navigate to 'DESKTOP' folder"));
  addr->addWidget(btnDesktop, 2, 0);
  btnMyDocs = new QPushButton(QStringLiteral("Documents"), pnlAddress);
  btnMyDocs->setObjectName("btnMyDocs");
  btnMyDocs->setToolTip(QStringLiteral("Navigate to 'DOCUMENTS' folder"));
  addr->addWidget(btnMyDocs, 2, 1);
  lay->addWidget(pnlAddress);

  pnlDrive = new QWidget(pnl);
  pnlDrive->setObjectName("pnlDrive");
  auto* drv = new QHBoxLayout(pnlDrive);
  drv->setContentsMargins(2, 0, 2, 0);
  cmbDrive = new QComboBox(pnlDrive);
  cmbDrive->setObjectName("cmbDrive");
  // The list holds the root and, if HOME is set, the home folder. The path is stored as item data,
  // which the handler below navigates to, so the visible text could differ from it.
  cmbDrive->addItem(QStringLiteral("/"), QStringLiteral("/"));
  const QString home = qEnvironmentVariable("HOME");
  if (!home.isEmpty()) cmbDrive->addItem(home, home);
  cmbDrive->setMaximumWidth(90);
  drv->addWidget(cmbDrive);
  cmbFileType = new QComboBox(pnlDrive);
  cmbFileType->setObjectName("cmbFileType");
  drv->addWidget(cmbFileType, 1);
  auto* tools = new QToolBar(pnlDrive);
  tools->setIconSize(QSize(16, 16));
  auto tool = [&](QToolButton*& b, const char* name, QStyle::StandardPixmap pic, const char* hint) {
    b = new QToolButton(tools);
    b->setObjectName(name);
    b->setIcon(style()->standardIcon(pic));
    b->setToolTip(QString::fromUtf8(hint));
    b->setFocusPolicy(Qt::NoFocus);  // the lists keep the focus, which Delete looks at
    tools->addWidget(b);
  };
  tool(btnUpOneFolder, "btnUpOneFolder", QStyle::SP_FileDialogToParent, "Up one folder");
  tool(btnRefresh, "btnRefresh", QStyle::SP_BrowserReload, "Refresh file list");
  tools->addSeparator();
  tool(btnCreateFolder, "btnCreateFolder", QStyle::SP_FileDialogNewFolder, "Create new folder");
  tool(btnDelete, "btnDelete", QStyle::SP_TrashIcon, "Delete current file/folder");
  tools->addSeparator();
  tool(btnProperties, "btnProperties", QStyle::SP_FileDialogInfoView, "File properties");
  drv->addWidget(tools);
  lay->addWidget(pnlDrive);

  auto* lists = new QWidget(pnl);
  auto* listLay = new QHBoxLayout(lists);
  listLay->setContentsMargins(0, 0, 0, 0);
  listLay->setSpacing(2);
  Directory = new TVexilDirListBox(lists);
  Directory->setObjectName("Directory");
  FilesList = new TVexilFileList(lists);
  FilesList->setObjectName("FilesList");
  // Starts with every kind of file shown. ApplySettings then takes out single kinds through the
  // handlers of the three show menu items.
  FilesList->SetFileType(ftReadOnly | ftHidden | ftSystem | ftArchive | ftNormal);
  Directory->SetFileList(FilesList);
  listLay->addWidget(Directory);
  listLay->addWidget(FilesList, 1);
  lay->addWidget(lists, 1);

  pnlSettings = BuildSettingsPanel();
  lay->addWidget(pnlSettings);

  // The tree reports its folder changes here. The flag is off while OnChromaMouseDown moves the
  // selection in the file list, so that such a report does not load the folder again.
  Directory->OnChange = [this](QObject*) {
    if (FDirChangeAttached) DirectoryChange();
  };
  FilesList->OnClick = [this](QObject*) { FilesListClick(); };
  FilesList->OnDblClick = [this](QObject*) { FilesListDblClick(); };
  connect(btnGo, &QPushButton::clicked, this, [this] { btnGoClick(); });
  connect(PathEdit, &QLineEdit::returnPressed, this, [this] { btnGoClick(); });
  connect(btnDesktop, &QPushButton::clicked, this, [this] { btnDesktopClick(); });
  connect(btnMyDocs, &QPushButton::clicked, this, [this] { btnMyDocsClick(); });
  connect(btnUpOneFolder, &QToolButton::clicked, this, [this] { btnUpOneFolderClick(); });
  connect(btnRefresh, &QToolButton::clicked, this, [this] { btnRefreshClick(); });
  connect(btnCreateFolder, &QToolButton::clicked, this, [this] { btnCreateFolderClick(); });
  connect(btnDelete, &QToolButton::clicked, this, [this] { btnDeleteClick(); });
  // activated is sent for the user's choice, also when the same entry is picked again, so choosing
  // "/" leads back to the root from any folder below it.
  connect(cmbDrive, &QComboBox::activated, this,
          [this](int i) { NavigateTo(S(cmbDrive->itemData(i).toString())); });
  // This signal also comes when the program changes the index, which is why FormCreate blocks it
  // while it fills the list. The mask is set before the reload, since LoadAllFiles takes the names
  // from the file list.
  connect(cmbFileType, &QComboBox::currentIndexChanged, this, [this](int i) {
    FilesList->SetMask(S(cmbFileType->itemData(i).toString()));
    cmbFileTypeChange();
  });
  return pnl;
}

// Builds the groups below the file list: viewer height and scrolling, conversion and trimming.
// LoadAllFiles hides the whole panel in a folder without viewers.
QWidget* TMainForm::BuildSettingsPanel() {
  auto* pnl = new QWidget;
  pnl->setObjectName("pnlSettings");
  auto* lay = new QVBoxLayout(pnl);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);
  auto spin = [](QSpinBox*& sp, const char* name, RIntRange r, int step, int value, QWidget* p) {
    sp = new QSpinBox(p);
    sp->setObjectName(name);
    // The range goes before the value, since a new QSpinBox runs from 0 to 99 and would cut a
    // larger number. The change signals are connected at the end of the method, so these start
    // values set nothing off.
    sp->setRange(r.Min, r.Max);
    sp->setSingleStep(step);
    sp->setValue(value);
  };

  // Chroma
  grpChroma = new QGroupBox(QStringLiteral("Chroma"), pnl);
  grpChroma->setObjectName("grpChroma");
  auto* gc = new QGridLayout(grpChroma);
  gc->setContentsMargins(4, 2, 4, 2);
  gc->addWidget(new QLabel(QStringLiteral("Chromatogram height")), 0, 0);
  spin(spnCromaHght, "spnCromaHght", kCromaHeightRange, 3, 90, grpChroma);
  spnCromaHght->setMaximumWidth(90);
  gc->addWidget(spnCromaHght, 0, 1);
  chkScrollAll = new QCheckBox(QStringLiteral("Scroll chromas to&gether"), grpChroma);
  chkScrollAll->setObjectName("chkScrollAll");
  chkScrollAll->setChecked(true);
  gc->addWidget(chkScrollAll, 1, 0, 1, 2);
  trkBasesAt = new QSlider(Qt::Vertical, grpChroma);
  trkBasesAt->setObjectName("trkBasesAt");
  // The slider is a percentage of the viewer's height; its value goes to SetBasesAt and comes back
  // from BasesAt when another viewer is activated.
  trkBasesAt->setRange(1, 100);
  trkBasesAt->setPageStep(5);
  trkBasesAt->setTickInterval(10);
  trkBasesAt->setTickPosition(QSlider::TicksRight);
  trkBasesAt->setInvertedAppearance(true);  // the letters move down as the value grows
  trkBasesAt->setValue(30);
  trkBasesAt->setFixedHeight(52);
  trkBasesAt->setToolTip(
      QStringLiteral("Set 'Bases' position for the ACTIVE chromatogram.\nClick on a chromatogram "
                     "to activate it."));
  gc->addWidget(trkBasesAt, 0, 2, 2, 1);
  btnHideHTrkbar = new QToolButton(grpChroma);
  btnHideHTrkbar->setObjectName("btnHideHTrkbar");
  btnHideHTrkbar->setCheckable(true);
  btnHideHTrkbar->setToolTip(
      QStringLiteral("Toggle the 'Peaks height' spin (left side of the chromatogram)."));
  lay->addWidget(grpChroma);

  // Convert
  grpSave = new QGroupBox(QStringLiteral("Convert"), pnl);
  grpSave->setObjectName("grpSave");
  auto* gs = new QGridLayout(grpSave);
  gs->setContentsMargins(4, 2, 4, 2);
  radSCF = new QRadioButton(QStringLiteral("Convert to &SCF"), grpSave);
  radSCF->setObjectName("radSCF");
  radFasta = new QRadioButton(QStringLiteral("Convert to &FASTA"), grpSave);
  radFasta->setObjectName("radFasta");
  radFasta->setChecked(true);
  chkTaieCapete = new QCheckBox(QStringLiteral("&Remove low quality ends"), grpSave);
  chkTaieCapete->setObjectName("chkTaieCapete");
  chkTaieCapete->setToolTip(QStringLiteral(
      "The untrusted regions (shown in gray color) are automatically removed when saving the "
      "sample(s) to disk or when copying the bases to clipboard.\nRecommended ON!"));
  btnConvert = new QPushButton(QStringLiteral("Convert"), grpSave);
  btnConvert->setObjectName("btnConvert");
  btnConvertAll = new QPushButton(QStringLiteral("Convert all"), grpSave);
  btnConvertAll->setObjectName("btnConvertAll");
  gs->addWidget(radSCF, 0, 0);
  gs->addWidget(radFasta, 1, 0);
  gs->addWidget(chkTaieCapete, 2, 0, 1, 2);
  gs->addWidget(btnConvert, 0, 1);
  gs->addWidget(btnConvertAll, 1, 1);
  lay->addWidget(grpSave);

  // Trimming
  grpTrimEng = new QGroupBox(QStringLiteral("Low quality ends trimming"), pnl);
  grpTrimEng->setObjectName("grpTrimEng");
  grpTrimEng->setToolTip(QStringLiteral("Takes effect immediately"));
  auto* gt = new QGridLayout(grpTrimEng);
  gt->setContentsMargins(4, 2, 4, 2);
  spin(spnGoodBasesNr, "spnGoodBasesNr", kGoodBasesRange, 1, 75, grpTrimEng);
  spin(spnWindLength, "spnWindLength", kWindLengthRange, 1, 18, grpTrimEng);
  spin(snpGoodQVTresh, "snpGoodQVTresh", kGoodQVRange, 1, 25, grpTrimEng);
  gt->addWidget(new QLabel(QStringLiteral("Good bases no:")), 0, 0);
  gt->addWidget(spnGoodBasesNr, 0, 1);
  gt->addWidget(new QLabel(QStringLiteral("%")), 0, 2);
  gt->addWidget(new QLabel(QStringLiteral("Window length:")), 1, 0);
  gt->addWidget(spnWindLength, 1, 1);
  gt->addWidget(new QLabel(QStringLiteral("bases")), 1, 2);
  gt->addWidget(new QLabel(QStringLiteral("Good base:")), 2, 0);
  gt->addWidget(snpGoodQVTresh, 2, 1);
  gt->addWidget(new QLabel(QStringLiteral("(QV)")), 2, 2);
  chkApplyToAll = new QCheckBox(QStringLiteral("Apply to all"), grpTrimEng);
  chkApplyToAll->setObjectName("chkApplyToAll");
  chkApplyToAll->setChecked(true);
  btnDefault = new QPushButton(QStringLiteral("Default"), grpTrimEng);
  btnDefault->setObjectName("btnDefault");
  btnAboutQv = new QPushButton(QStringLiteral("Quick help"), grpTrimEng);
  btnAboutQv->setObjectName("btnAboutQv");
  gt->addWidget(chkApplyToAll, 0, 3);
  gt->addWidget(btnDefault, 1, 3);
  gt->addWidget(btnAboutQv, 2, 3);
  lay->addWidget(grpTrimEng);

  // Kept outside the window (its handler is unreachable by design).
  btnHideHTrkbar->move(100000, 0);

  connect(spnCromaHght, &QSpinBox::valueChanged, this, [this] { spnCromaHghtChange(); });
  connect(trkBasesAt, &QSlider::valueChanged, this, [this] { trkBasesAtChange(); });
  // clicked comes from the user and not from setChecked, so ApplySettings has to call
  // chkScrollAllClick itself. The valueChanged signals of the spins and the slider come in both
  // cases, but only if the value really changes.
  connect(chkScrollAll, &QCheckBox::clicked, this, [this] { chkScrollAllClick(); });
  connect(btnHideHTrkbar, &QToolButton::clicked, this, [this] { btnHideHTrkbarClick(); });
  // The three trimming values belong together, so one handler serves them all and reads all three
  // whichever was changed.
  for (QSpinBox* sp : {spnGoodBasesNr, spnWindLength, snpGoodQVTresh})
    connect(sp, &QSpinBox::valueChanged, this, [this] { TrimEngChanged(); });
  connect(btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
  connect(btnAboutQv, &QPushButton::clicked, this, [this] { btnAboutQvClick(); });
  return pnl;
}

// Builds the second tab: system and help options, the colour swatches and the display options. The
// groups about drawing act through a reload, because a viewer takes its colours and options in
// ApplyViewerSettings.
QWidget* TMainForm::BuildSettingsTab() {
  auto* tab = new QWidget;
  tab->setObjectName("tabSettings");
  auto* grid = new QGridLayout(tab);

  grpSystem = new QGroupBox(QStringLiteral("System"), tab);
  grpSystem->setObjectName("grpSystem");
  auto* gs = new QGridLayout(grpSystem);
  gs->addWidget(new QLabel(QStringLiteral("Window opacity:")), 0, 0);
  spnOpacity = new QSpinBox(grpSystem);
  spnOpacity->setObjectName("spnOpacity");
  // Set before the value: the start value 255 lies beyond the 99 at which a new spin box ends.
  spnOpacity->setRange(kOpacityRange.Min, kOpacityRange.Max);
  spnOpacity->setSingleStep(3);
  spnOpacity->setValue(255);
  gs->addWidget(spnOpacity, 0, 1);
  chkTrayIcon = new QCheckBox(QStringLiteral("Minimize to tray"), grpSystem);
  chkTrayIcon->setObjectName("chkTrayIcon");
  gs->addWidget(chkTrayIcon, 1, 0, 1, 2);
  chkAutoStart = new QCheckBox(QStringLiteral("Start at login"), grpSystem);
  chkAutoStart->setObjectName("chkAutoStart");
  gs->addWidget(chkAutoStart, 2, 0, 1, 2);
  btnDesktopShCut = new QPushButton(QStringLiteral("Desktop shortcut"), grpSystem);
  btnDesktopShCut->setObjectName("btnDesktopShCut");
  gs->addWidget(btnDesktopShCut, 3, 0, 1, 2);
  auto* lblSorlo = new QLabel(QStringLiteral("<b>DNA Sorlo:</b>"), grpSystem);
  lblSorlo->setObjectName("lblSorlo");
  gs->addWidget(lblSorlo, 4, 0, 1, 2);
  gs->addWidget(new QLabel(QStringLiteral("Path to DNA Sorlo application:")), 5, 0, 1, 2);
  edtSorloPath = new QLineEdit(grpSystem);
  edtSorloPath->setObjectName("edtSorloPath");
  edtSorloPath->setText(QStringLiteral("DNA Sorlo v2"));
  gs->addWidget(edtSorloPath, 6, 0, 1, 2);
  btnBrowse = new QPushButton(QStringLiteral("Browse"), grpSystem);
  btnBrowse->setObjectName("btnBrowse");
  btnDownload = new QPushButton(QStringLiteral("Download"), grpSystem);
  btnDownload->setObjectName("btnDownload");
  gs->addWidget(btnBrowse, 7, 0);
  gs->addWidget(btnDownload, 7, 1);
  grid->addWidget(grpSystem, 0, 0);

  grpHelp = new QGroupBox(QStringLiteral("Help"), tab);
  grpHelp->setObjectName("grpHelp");
  auto* gh = new QVBoxLayout(grpHelp);
  radHintsOff = new QRadioButton(QStringLiteral("Turn off the embeded help system"), grpHelp);
  radHintsOff->setObjectName("radHintsOff");
  radHintsTooltips = new QRadioButton(QStringLiteral("Show help as tool-tips"), grpHelp);
  radHintsTooltips->setObjectName("radHintsTooltips");
  radHintsTooltips->setChecked(true);
  radHintsStatBar = new QRadioButton(QStringLiteral("Show help in status bar also"), grpHelp);
  radHintsStatBar->setObjectName("radHintsStatBar");
  gh->addWidget(radHintsOff);
  gh->addWidget(radHintsTooltips);
  gh->addWidget(radHintsStatBar);
  auto* lblHintHide = new QWidget(grpHelp);
  lblHintHide->setObjectName("lblHintHide");
  auto* hh = new QHBoxLayout(lblHintHide);
  hh->setContentsMargins(0, 0, 0, 0);
  hh->addWidget(new QLabel(QStringLiteral("Hide hint after")));
  spnHideHint = new QSpinBox(lblHintHide);
  spnHideHint->setObjectName("spnHideHint");
  spnHideHint->setRange(kHideHintRange.Min, kHideHintRange.Max);
  spnHideHint->setSingleStep(100);
  spnHideHint->setValue(2800);
  hh->addWidget(spnHideHint);
  hh->addWidget(new QLabel(QStringLiteral("miliseconds")));
  hh->addStretch(1);
  gh->addWidget(lblHintHide);
  gh->addStretch(1);
  grid->addWidget(grpHelp, 0, 1);

  const QString later = QStringLiteral("Takes effect after you press the refresh button");
  auto shape = [this](TColorShape*& sh, const char* name, TColor c, const char* label,
                      QGridLayout* g, int row) {
    // The layout was created on its group box, so parentWidget() gives that box and the swatch
    // gets the right parent from the start.
    sh = new TColorShape(c, g->parentWidget());
    sh->setObjectName(name);
    // The swatch passes itself to colorChanged, so one handler serves all eight of them.
    sh->OnMouseUp = [this](TColorShape* s) { colorChanged(s); };
    g->addWidget(sh, row, 0);
    g->addWidget(new QLabel(QString::fromUtf8(label)), row, 1);
  };
  grpBases = new QGroupBox(QStringLiteral("Chroma - Base color"), tab);
  grpBases->setObjectName("grpBases");
  grpBases->setToolTip(later);
  auto* gb = new QGridLayout(grpBases);
  // The numbers have red in the low byte: 0x00FF0000 is pure blue, 255 is pure red and 0x0000C000
  // is a medium green.
  shape(clrA, "clrA", 0x0000C000, "Color for A", gb, 0);
  shape(clrC, "clrC", 0x00FF0000, "Color for C", gb, 1);
  shape(clrG, "clrG", 0, "Color for G", gb, 2);
  shape(clrT, "clrT", 255, "Color for T", gb, 3);
  shape(clrN, "clrN", kDesignClrN, "Color for N ", gb, 4);
  gb->setColumnStretch(1, 1);
  grid->addWidget(grpBases, 1, 0);

  grpOthers = new QGroupBox(QStringLiteral("Chroma - Other colors"), tab);
  grpOthers->setObjectName("grpOthers");
  grpOthers->setToolTip(later);
  auto* go = new QGridLayout(grpOthers);
  shape(clrBadEnds, "clrBadEnds", kDesignClrBadEnds, "'Trimmed ends' color", go, 0);
  shape(clrPasiveBkg, "clrPasiveBkg", kDesignClrPasiveBkg, "Passive chroma bkg color", go, 1);
  shape(clrActiveBkg, "clrActiveBkg", kDesignClrActiveBkg, "Active chroma bkg color", go, 2);
  go->setColumnStretch(1, 1);
  grid->addWidget(grpOthers, 1, 1);

  auto* grpDisplay = new QGroupBox(QStringLiteral("Chroma"), tab);
  grpDisplay->setObjectName("grpDisplay");
  grpDisplay->setToolTip(later);
  auto* gd = new QVBoxLayout(grpDisplay);
  // The two boxes of this group have no handler. ApplyViewerSettings reads them for each viewer at
  // the next load, as the group's hint tells the user.
  chkShowAsDots = new QCheckBox(QStringLiteral("Show traces as dots"), grpDisplay);
  chkShowAsDots->setObjectName("chkShowAsDots");
  chkShowQV = new QCheckBox(QStringLiteral("Show quality values"), grpDisplay);
  chkShowQV->setObjectName("chkShowQV");
  chkShowQV->setChecked(true);
  gd->addWidget(chkShowAsDots);
  gd->addWidget(chkShowQV);
  grid->addWidget(grpDisplay, 2, 0);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(2, 1);

  connect(spnOpacity, &QSpinBox::valueChanged, this, [this] { spnOpacityChange(); });
  connect(chkTrayIcon, &QCheckBox::toggled, this, [this] { chkTrayIconClick(); });
  connect(chkAutoStart, &QCheckBox::clicked, this, [this] { chkAutoStartClick(); });
  connect(btnDesktopShCut, &QPushButton::clicked, this, [this] { btnDesktopShCutClick(); });
  connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
  connect(btnDownload, &QPushButton::clicked, this, [this] { btnDownloadClick(); });
  connect(spnHideHint, &QSpinBox::valueChanged, this, [this] { spnHideHintChange(); });
  return tab;
}

void TMainForm::BuildMenus() {
  // Makes an action owned by the window, with its name, caption, key and hint. Without a hint Qt
  // uses the caption as the tooltip. The hint is also the status tip, which the main window shows
  // in its status bar while the pointer is on the menu entry.
  auto act = [this](QAction*& a, const char* name, const char* caption, QKeySequence key,
                    const char* hint) {
    a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    if (hint) {
      a->setToolTip(QString::fromUtf8(hint));
      a->setStatusTip(QString::fromUtf8(hint));
    }
    addAction(a);  // the shortcuts work on both tabs
  };
  act(actConvert, "actConvert", "Convert", QKeySequence(Qt::Key_F2),
      "Save active chromatogram as FASTA/SCF.\nThe active chromatogram is shown in red color by "
      "default.\nLow quality ends will be automatically trimmed.");
  act(actConvertAll, "actConvertAll", "Convert all", QKeySequence(Qt::Key_F3),
      "Convert all chromatograms in this folder to FASTA/SCF.\nYou can choose the output format "
      "in the 'Output' menu.");
  act(actPropSample, "actPropSample", "&Sample properties", QKeySequence(Qt::Key_F4),
      "Show properties for the current selected file");
  act(actCopyProp, "actCopyProp", "Copy properties", QKeySequence("Ctrl+Alt+C"),
      "Copy file's property to clipboard");
  act(actCopyBas, "actCopyBas", "Copy bases", QKeySequence("Ctrl+Shift+C"), nullptr);
  act(actViewSettings, "actViewSettings", "Se&ttings panel", QKeySequence(Qt::Key_F6), nullptr);
  act(actViewExplorer, "actViewExplorer", "Inte&grated explorer", QKeySequence(Qt::Key_F7),
      nullptr);
  act(actViewWinExpl, "actViewWinExpl", "Fil&e manager", QKeySequence(Qt::Key_F8), nullptr);
  act(actStartSorlo, "actStartSorlo", "Open this sample in DNA Sorlo", QKeySequence(Qt::Key_F9),
      "Open current selected sample in DNA Sorlo");
  act(actPropFile, "actPropFile", "File properties", QKeySequence("Ctrl+Return"),
      "File properties");
  actPropFile->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
  // Checked from the start, in line with the panels being visible; ApplySettings later sets the
  // saved state of the settings panel.
  for (QAction* a : {actViewSettings, actViewExplorer}) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  act(mnuShowHidden, "mnuShowHidden", "Show hidden files", QKeySequence("Ctrl+1"), nullptr);
  act(mnuShowSystem, "mnuShowSystem", "Show system files", QKeySequence("Ctrl+2"), nullptr);
  act(mnuShowReadonly, "mnuShowReadonly", "Show read-only files", QKeySequence("Ctrl+3"), nullptr);
  for (QAction* a : {mnuShowHidden, mnuShowSystem, mnuShowReadonly}) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  act(mnuRefresh, "mnuRefresh", "Refresh file list", QKeySequence(Qt::Key_F5), nullptr);
  act(mnuAbout, "mnuAbout", "About", QKeySequence("Ctrl+I"), nullptr);
  act(mnuHomePage, "mnuHomePage", "Home page", QKeySequence(), nullptr);
  act(mnuSupport, "mnuSupport", "Support/Feedback", QKeySequence(Qt::Key_F1), nullptr);
  act(mnuHelpIndex, "mnuHelpIndex", "Help contents", QKeySequence(), nullptr);
  act(mnuExit, "mnuExit", "E&xit", QKeySequence("Alt+X"), nullptr);

  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName("mnuFile");
  file->addAction(actPropFile);
  file->addSeparator();
  file->addAction(mnuExit);
  QMenu* sample = menuBar()->addMenu(QStringLiteral("Sample"));
  sample->setObjectName("mnuSample");
  sample->addAction(actConvert);
  sample->addAction(actConvertAll);
  sample->addSeparator();
  sample->addAction(actCopyBas);
  sample->addAction(actCopyProp);
  sample->addSeparator();
  sample->addAction(actStartSorlo);
  sample->addAction(actPropSample);
  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  view->setObjectName("mnuView");
  view->addAction(actViewSettings);
  view->addAction(actViewExplorer);
  view->addAction(actViewWinExpl);
  view->addSeparator();
  view->addAction(mnuShowHidden);
  view->addAction(mnuShowSystem);
  view->addAction(mnuShowReadonly);
  view->addSeparator();
  view->addAction(mnuRefresh);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName("mnuHelp");
  help->addAction(mnuAbout);
  help->addAction(mnuHomePage);
  help->addAction(mnuHelpIndex);
  help->addSeparator();
  help->addAction(mnuSupport);

  // The context menu of a viewer uses the same action objects as the menu bar, so enabling or
  // disabling one of them shows in both places.
  popChroma->addAction(actConvert);
  popChroma->addSeparator();
  popChroma->addAction(actCopyBas);
  popChroma->addAction(actCopyProp);
  popChroma->addSeparator();
  popChroma->addAction(actStartSorlo);
  popChroma->addAction(actPropFile);
  popChroma->addAction(actPropSample);

  // The button now takes icon, tooltip and enabled state from the action, and those it got in
  // BuildExplorer no longer count. The action was given the same icon above, so the button looks
  // as before.
  btnProperties->setDefaultAction(actPropFile);
  // The buttons go through the actions, and trigger() does nothing on a disabled action. Disabling
  // actConvert therefore blocks the menu, the key and the button alike.
  connect(btnConvert, &QPushButton::clicked, actConvert, &QAction::trigger);
  connect(btnConvertAll, &QPushButton::clicked, actConvertAll, &QAction::trigger);

  connect(actConvert, &QAction::triggered, this, [this] { actConvertExecute(); });
  connect(actConvertAll, &QAction::triggered, this, [this] { actConvertAllExecute(); });
  connect(actPropSample, &QAction::triggered, this, [this] { actPropSampleExecute(); });
  connect(actCopyProp, &QAction::triggered, this, [this] { actCopyPropExecute(); });
  connect(actCopyBas, &QAction::triggered, this, [this] { actCopyBasExecute(); });
  connect(actViewSettings, &QAction::triggered, this, [this] { actViewSettingsExecute(); });
  connect(actViewExplorer, &QAction::triggered, this, [this] { actViewExplorerExecute(); });
  connect(actViewWinExpl, &QAction::triggered, this, [this] { actViewWinExplExecute(); });
  connect(actStartSorlo, &QAction::triggered, this, [this] { actStartSorloExecute(); });
  connect(actPropFile, &QAction::triggered, this, [this] { actPropFileExecute(); });
  // triggered comes from the user's choice and not from setChecked. That is why ApplySettings
  // calls the handlers of these three items after it has set their check marks.
  connect(mnuShowHidden, &QAction::triggered, this, [this] { mnuShowHiddenClick(); });
  connect(mnuShowSystem, &QAction::triggered, this, [this] { mnuShowSystemClick(); });
  connect(mnuShowReadonly, &QAction::triggered, this, [this] { mnuShowReadonlyClick(); });
  connect(mnuRefresh, &QAction::triggered, this, [this] { btnRefreshClick(); });
  connect(mnuAbout, &QAction::triggered, this, [this] { mnuAboutClick(); });
  connect(mnuHomePage, &QAction::triggered, this, [this] { mnuHomePageClick(); });
  connect(mnuHelpIndex, &QAction::triggered, this, [this] { mnuHelpIndexClick(); });
  connect(mnuSupport, &QAction::triggered, this, [this] { mnuSupportClick(); });
  connect(mnuExit, &QAction::triggered, this, [this] { mnuExitClick(); });
}

void TMainForm::FormCreate() {
  // Qt paints every widget double-buffered already; the layouts fill PageCtrl, the stack and
  // its panel.
  {
    // The filter list is set before any folder is open: the change it reports loads nothing.
    const QSignalBlocker block(cmbFileType);
    // Each entry shows the description and carries its masks as item data, where the handler of
    // the list and the line below pick them up.
    for (const auto& [desc, masks] : ParseFilterList(kGlintorFilter))
      cmbFileType->addItem(Q(desc), Q(masks));
    cmbFileType->setCurrentIndex(0);
  }
  // With the signals blocked above, the handler that normally passes the mask on did not run, so
  // the mask of the first entry is set by hand.
  FilesList->SetMask(S(cmbFileType->itemData(0).toString()));
  // A web page the build was given no address for has no command.
  mnuHomePage->setVisible(!WebLinks().HomePage.empty());
  mnuSupport->setVisible(!WebLinks().SupportPage.empty());
  // A hidden action takes no key: without a support page, F1 opens the shipped help.
  if (WebLinks().SupportPage.empty()) {
    mnuSupport->setShortcut(QKeySequence());
    mnuHelpIndex->setShortcut(QKeySequence(Qt::Key_F1));
  }
  btnDownload->setVisible(!WebLinks().DownloadPage.empty());
  SetCaption("");
  FSaved = false;
  // Comes last, since ApplySettings writes to the widgets prepared above and runs several of their
  // handlers. No folder is open yet, so there are no viewers for those handlers to change.
  LoadINIFile();
}

// ---- Start-up ----

void TMainForm::LateInitialize(const std::string& firstParam) {
  show();
  // A missing settings file marks a first run: the launcher is made, the introduction shown and
  // the Sorlo path preset. The file is written when a run ends, so until one has been saved, each
  // start comes through here.
  if (!RegularFileExists(IniFilePathFor(kGlintorName))) {
    try {
      CreateProgramShortcut(kGlintorName, true);
    } catch (const std::exception&) {
      // A desktop without a desktop folder gets no launcher; the start goes on.
    }
    ShowInfoBox(kGlintorIntro);
    edtSorloPath->setText(Q(SorloPresetFor(ProgramFolder())));
  }
  // The viewers share these two pictures and do not own them. They are set up before the first
  // folder is loaded, because a viewer shows its cursor by default only where a cursor picture is
  // set; the destructor withdraws them.
  CursorBitmap = std::make_unique<QImage>();
  QvBitmap = std::make_unique<QImage>();
  TChromaDisplay::SetCursor(CursorBitmap.get());
  TChromaDisplay::SetQvBitmap(QvBitmap.get());
  TChromaDisplay::CreateCursorBitmap();
  TChromaDisplay::CreateQvBitmap();
  btnHideHTrkbar->move(100000, btnHideHTrkbar->y());
  Out2Status("");
  SetHintPause(kHintPauseMs);
  PageCtrl->setCurrentWidget(tabMain);
  // A file given (the desktop's "Open with"): its folder opens with that file's viewer active.
  std::string start = firstParam;
  if (RegularFileExists(firstParam)) {
    // LoadAllFiles takes this place once and selects the file of that name instead of the first
    // one in the list.
    FKeepPlace = RPlace{firstParam};
    start = fs::path(firstParam).parent_path().string();
  }
  const std::string folder =
      StartFolderFor(start, LastFolder, ProgramFolder(), S(QDir::homePath()));
  if (!start.empty()) LastFolder = start;
  // Navigating to the folder the tree shows already reports no change: load it here.
  const std::string before = Directory->Directory();
  if (NavigateTo(folder) && Directory->Directory() == before) DirectoryChange();
}

// ---- Folders ----

bool TMainForm::NavigateTo(const std::string& Folder) {
  // A folder that does not exist leaves the tree where it is. The files are not loaded here but by
  // DirectoryChange, when the tree reports the change.
  if (!FolderExists(Folder)) return false;
  Directory->SetDirectory(Folder);
  return true;
}

void TMainForm::DirectoryChange() {
  LoadAllFiles(Directory->Directory());
  // The folder is asked for again after the load: events handled meanwhile may have led to another
  // folder, and the field should show the one the tree is in now.
  PathEdit->setText(Q(Directory->Directory()));
}

void TMainForm::cmbFileTypeChange() {
  // Before a folder is open there is nothing to load.
  if (Directory->Directory().empty()) return;
  LoadAllFiles(Directory->Directory());
}

void TMainForm::LoadAllFiles(const std::string& FromFolder) {
  // Gives this load a number of its own. ProcessMessages below can lead back into LoadAllFiles,
  // and that inner load raises the counter: if this load is 7 and the inner one 8, this one sees
  // on its return that 7 is out of date and gives up.
  const std::uint64_t generation = ++FLoadGeneration;
  // Taken out and cleared in one step, so that the place holds for this load and not for the next
  // folder.
  const std::optional<RPlace> place = std::exchange(FKeepPlace, std::nullopt);
  // Set before any viewer is made, since ApplyViewerSettings places every viewer at the value of
  // this bar. Without a place to go back to they start at base 15.
  scrlBasPos->setValue(place ? place->Base : 15);
  // Qt keeps override cursors on a stack, so the call at the end must be reached by every path; an
  // early return added in between would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  LastFolder = FromFolder;
  const std::string trail = Directory->DirectoryTrail();
  std::vector<std::string> traces;
  {
    std::vector<std::string> entries;
    for (int i = 0; i < FilesList->Count(); ++i) entries.push_back(FilesList->Item(i));
    // The full paths are built from the tree's folder and the entry. They must match what
    // GetVexFullName gives, since the kept viewers are looked up by that text.
    for (const std::string& entry : TraceFilesOf(entries)) traces.push_back(trail + entry);
  }
  // The result is what reading every file again gives, but a file that did not change keeps
  // its viewer and sample: after a Convert or F5 only the changes are read.
  std::unordered_map<std::string, TChromaDisplay*> kept = KeepUnchangedViewers(traces);
  CromSuport->verticalScrollBar()->setValue(0);
  // The events handled here can start another load, which may free the viewers that kept still
  // points to, or close the window. None of those pointers may be used before superseded() has
  // been asked.
  JobHost().ProcessMessages();
  // A load started meanwhile (a folder change while messages were pumped) or a closing window
  // ends this one: its list is no longer the folder's.
  auto superseded = [&] { return FClosing || generation != FLoadGeneration; };
  CromSuport->BeginUpdate();
  if (!superseded()) {
    for (int i = 0; i < CromSuport->NrOfDisplays(); ++i)
      CromSuport->GetSplitter(i)->SetShowHint(true);
    std::vector<TChromaDisplay*> order;
    order.reserve(traces.size());
    int made = 0;
    for (const std::string& path : traces) {
      if (const auto it = kept.find(path); it != kept.end()) {
        TChromaDisplay* v = it->second;
        // Taken out of the map, so that one viewer cannot enter the new order twice.
        kept.erase(it);
        // ResetView goes first because it places the viewer on its first base; ApplyViewerSettings
        // then moves it to the base of the scroll bar. The other way round, that position would be
        // lost.
        v->ResetView();
        ApplyViewerSettings(v);
        order.push_back(v);
        continue;
      }
      TChromaDisplay* v = NewViewerFor(path);
      if (v) order.push_back(v);
      // After every fourth new viewer, the 4th, 8th and so on, waiting events are handled so that
      // the window keeps answering. Kept viewers and files that gave none do not count. Another
      // load may have run in that time, hence the test that follows.
      if (v && ++made % 4 == 0) JobHost().ProcessMessages();
      if (superseded()) break;
    }
    // The viewers a superseding load left are its own, in its order.
    if (!superseded()) CromSuport->Reorder(order);
  }
  CromSuport->EndUpdate();
  if (superseded()) {
    // The load that took over placed its active viewer before the stack was laid out.
    if (TChromaDisplay* active = CromSuport->ActiveChroma(); active && CromSuport->ScrollVisible())
      CromSuport->AutoScrollInView(active);
  } else {
    // The first entry is selected unless the wanted file is found. Names are compared without
    // their folder, as the list holds bare names; if the file has gone, the first entry stays the
    // choice.
    int select = 0;
    if (place) {
      const std::string name = fs::path(place->FileName).filename().string();
      for (int i = 0; i < FilesList->Count(); ++i)
        if (FilesList->Item(i) == name) select = i;
    }
    FilesList->SelectItemClick(select);
    const bool viewers = CromSuport->NrOfDisplays() > 0;
    // The panel needs both viewers to act on and the menu item switched on. The check mark itself
    // is not changed, so the panel returns with the next folder that has viewers.
    pnlSettings->setVisible(viewers && actViewSettings->isChecked());
    // The base scroll bar goes with the stack: in an empty folder neither is shown.
    scrlBasPos->setVisible(viewers);
  }
  QApplication::restoreOverrideCursor();
}

// Splits the viewers of the stack into those that can stay and those that go, frees the latter and
// returns the former by full path. A viewer stays if its file is among Traces, no earlier viewer
// holds the same name, the file's stamp is the one taken before reading, and its sample holds the
// trimming values now in the spins. A sample trimmed with a window of 18 is read again when the
// spin says 20.
std::unordered_map<std::string, TChromaDisplay*> TMainForm::KeepUnchangedViewers(
    const std::vector<std::string>& Traces) {
  const std::unordered_set<std::string> wanted(Traces.begin(), Traces.end());
  std::unordered_map<std::string, TChromaDisplay*> kept;
  std::vector<TChromaDisplay*> gone;
  for (int i = 0; i < CromSuport->NrOfDisplays(); ++i) {
    TChromaDisplay* v = CromSuport->GetChroma(i);
    const TVexObj* vex = v->Vex();
    const std::string name = v->GetVexFullName();
    const auto stamp = FStamps.find(v);
    // A file that has vanished gives an empty stamp, which does not equal a stored one, so its
    // viewer goes.
    const bool keep = vex && wanted.count(name) && !kept.count(name) && stamp != FStamps.end() &&
                      FileStampOf(name) == stamp->second &&
                      vex->EngTrim1.GoodBasesNr == spnGoodBasesNr->value() &&
                      vex->EngTrim1.WindLength == spnWindLength->value() &&
                      vex->EngTrim1.GoodQVTresh == snpGoodQVTresh->value();
    if (keep)
      kept.emplace(name, v);
    else
      gone.push_back(v);
  }
  // With nothing to keep, the stack is emptied in one call. The stamps are cleared with it,
  // because their keys are pointers to viewers that no longer exist.
  if (kept.empty()) {
    CromSuport->FreeAllViewers(true);
    FStamps.clear();
    return kept;
  }
  CromSuport->BeginUpdate();
  for (TChromaDisplay* v : gone) {
    // Holds the sample until the end of this round, so that it is freed after Remove has let its
    // viewer go.
    std::unique_ptr<TVexObj> vex(v->Vex());
    // The key is the address of the viewer, and a later viewer may be given the same address. An
    // entry left behind would lend it the stamp of another file.
    FStamps.erase(v);
    CromSuport->Remove(v);  // the sample goes with the unique_ptr
  }
  CromSuport->EndUpdate();
  return kept;
}

bool TMainForm::LoadChroma(const std::string& FileName) {
  return NewViewerFor(FileName) != nullptr;
}

// Reads one file and puts a viewer for it into the stack. The result is nullptr, with the stack
// unchanged, if the import fails or throws, brings no sample, or brings one without traces;
// LoadAllFiles then simply passes on to the next file.
TChromaDisplay* TMainForm::NewViewerFor(const std::string& FileName) {
  // Taken before the file is read: a change while it is read shows at the next reload.
  const std::optional<RFileStamp> stamp = FileStampOf(FileName);
  TUniversalImporter importer;
  importer.BuildVexes = btOnlyChroma;
  importer.WrapAfter = 90;
  importer.SetExtraSeparator(true);
  importer.UseNameAsComment = false;
  importer.MaximImport = 5000;
  // The sample is trimmed with the values the spins show now. KeepUnchangedViewers compares the
  // same three at the next load.
  importer.EngTrim.GoodBasesNr = spnGoodBasesNr->value();
  importer.EngTrim.WindLength = spnWindLength->value();
  importer.EngTrim.GoodQVTresh = snpGoodQVTresh->value();
  try {
    if (importer.ImportSample(FileName) != 1) return nullptr;
  } catch (const std::exception&) {
    return nullptr;  // a damaged file gives no viewer; the load goes on
  }
  if (importer.Vexes() < 1) return nullptr;
  std::unique_ptr<TVexObjEx> vex = importer.TakeVex(0);
  if (!vex || !vex->HasChroma()) return nullptr;
  // release() ends the hold of the unique_ptr, and from here the sample is reached through its
  // viewer. This window has to free it: KeepUnchangedViewers does so for single viewers, and
  // FreeAllViewers(true) for the whole stack.
  TChromaDisplay* v = CromSuport->CreateNewViewer(vex.release());
  if (stamp)
    FStamps[v] = *stamp;
  else
    FStamps.erase(v);  // read again at the next reload
  v->OnMouseDown = [this](TChromaDisplay* sender, Qt::MouseButton button, Qt::KeyboardModifiers,
                          int, int) { OnChromaMouseDown(sender, button); };
  v->OnChromactivate = [this](QObject* sender) {
    ChromaActivate(qobject_cast<TChromaDisplay*>(sender));
  };
  v->setContextMenuPolicy(Qt::CustomContextMenu);
  // The lambda holds the bare pointer v, but v is also the sender, so the connection ends with it.
  connect(v, &QWidget::customContextMenuRequested, this,
          [this, v](const QPoint& p) { popChroma->popup(v->mapToGlobal(p)); });
  v->installEventFilter(this);  // double clicks
  ApplyViewerSettings(v);
  return v;
}

// Gives a new or kept viewer the current state of the controls. It also sets back what the user
// changed on a single viewer, such as the position of the letters. SetCursAtBase stands last, so
// that the viewer is placed with its height, colours and options already set.
void TMainForm::ApplyViewerSettings(TChromaDisplay* v) {
  SetWidgetHeight(v, spnCromaHght->value());
  v->SetShowHint(true);
  v->setVisible(true);
  v->SetBasesAt(trkBasesAt->value());
  v->SetTraceColorA(clrA->BrushColor());
  v->SetTraceColorC(clrC->BrushColor());
  v->SetTraceColorG(clrG->BrushColor());
  v->SetTraceColorT(clrT->BrushColor());
  v->SetTraceColorN(clrN->BrushColor());
  v->SetShowQV(chkShowQV->isChecked());
  v->SetShowAsDots(chkShowAsDots->isChecked());
  v->SetColorPasiveBkg(clrPasiveBkg->BrushColor());
  v->SetColorActiveBkg(clrActiveBkg->BrushColor());
  v->SetColorBadEnds(clrBadEnds->BrushColor());
  v->SetCursAtBase(scrlBasPos->value());
}

// ---- Selection ----

void TMainForm::FilesListClick() {
  // Makes the active viewer follow the selected file. Whatever has no viewer, be it an empty name,
  // a vanished file, another file type or a trace that could not be read, ends in
  // ActivateChroma(nullptr), so that no command acts on the sample selected before.
  const std::string name = FilesList->FileName();
  if (name.empty()) {
    ActivateChroma(nullptr);
    return;
  }
  if (!RegularFileExists(name)) {
    // The list was read before the file went: the box, and (once this click is done, since
    // the reload refills the list that was clicked) a folder that matches the disk again.
    VanishedFiles({name});
    ActivateChroma(nullptr);
    QMetaObject::invokeMethod(
        this, [this] { RefreshAll(); }, Qt::QueuedConnection);
    return;
  }
  if (!(IsAbiFile(name) || IsScfFile(name)) || !CromSuport->SetActiveChromaByName(name))
    ActivateChroma(nullptr);
}

void TMainForm::FilesListDblClick() {
  const std::string name = FilesList->FileName();
  if (name.empty() || !RegularFileExists(name)) return;  // the click has said it is gone
  if (IsSecvFile(name)) {
    auto* view = new TFrmSeqView(this);
    view->LoadFile(name);
    view->show();
    return;
  }
  // A file that shows neither a chromatogram nor a sequence here opens in the program the
  // desktop has for it, as the status text of such a file promises.
  if (!ViewerOf(name)) ShellOpen(name);
}

// Looks for the viewer by full path, the form in which the file list and the samples name a file;
// nullptr means that the file has no viewer in the stack.
TChromaDisplay* TMainForm::ViewerOf(const std::string& FileName) const {
  for (int i = 0; i < CromSuport->NrOfDisplays(); ++i)
    if (TChromaDisplay* v = CromSuport->GetChroma(i); v && v->GetVexFullName() == FileName)
      return v;
  return nullptr;
}

// Names all the missing files in one box and deactivates the active viewer if its file is among
// them. It does not load the folder again. The callers see to that, the two mouse handlers with a
// queued call, since a reload can free the widget they were called from. Deactivating also
// replaces the status text.
void TMainForm::VanishedFiles(const std::vector<std::string>& FileNames) {
  if (FileNames.empty()) return;
  std::string text;
  for (const std::string& name : FileNames)
    text += (text.empty() ? "" : "CRLF") + FileMissingText(name);
  // A failure box like the others, with the icon of its kind.
  ShowWarningBox(text);
  // Nothing may act on a sample whose file is no more.
  if (TChromaDisplay* active = CromSuport->ActiveChroma())
    for (const std::string& name : FileNames)
      if (active->GetVexFullName() == name) {
        ActivateChroma(nullptr);
        break;
      }
}

// Activates the clicked viewer and moves the file list to its file. The file is looked for under
// the folder of the tree with the sample's short name, so the list and the stack stay on the same
// folder.
void TMainForm::OnChromaMouseDown(TChromaDisplay* Sender, Qt::MouseButton) {
  if (!Sender) return;
  ActivateChroma(Sender);
  bool gone = false;
  // Off while the file list is moved: a folder change reported now would load the folder again and
  // could free Sender in the middle of its own mouse event. It must be on again before the method
  // ends, or later folder changes would load nothing.
  FDirChangeAttached = false;
  if (Sender->Vex()) {
    const std::string full = Directory->DirectoryTrail() + Sender->Vex()->ShortName();
    gone = !RegularFileExists(full);
    if (gone)
      VanishedFiles({full});
    else
      FilesList->ApplyFilePath(full);
  }
  FDirChangeAttached = true;
  // After the first click on a viewer the hints are taken as read. A load switches those of the
  // splitters and viewers on again, but the hint of the stack itself, cleared in the next line, is
  // not set a second time.
  CromSuport->DisableAllHints();
  CromSuport->setToolTip(QString());
  if (gone) {
    // Nothing may act on a sample whose file is no more (Convert would write it from
    // memory). The folder is loaded again once this click is done, since the reload frees
    // the viewer that was clicked: then the stack matches the folder.
    ActivateChroma(nullptr);
    QMetaObject::invokeMethod(
        this, [this] { RefreshAll(); }, Qt::QueuedConnection);
  }
}

// The one place for "no viewer is active": with nullptr it deactivates the stack and disables the
// groups and the two convert actions. ChromaActivate enables them again to suit the sample. The
// text in the status bar is replaced too, so a caller that wants to keep it must read it first.
void TMainForm::ActivateChroma(TChromaDisplay* Chroma) {
  if (Chroma) {
    CromSuport->SetActiveChroma(Chroma);
    return;
  }
  CromSuport->DeactivateAll();
  EnableGroupControls(grpTrimEng, false);
  EnableGroupControls(grpChroma, false);
  EnableGroupControls(grpSave, false);
  actConvert->setEnabled(false);
  actConvertAll->setEnabled(false);
  btnHideHTrkbar->setVisible(false);
  Out2Status(kNoChromaStatus);
}

// Fits the shared controls to the viewer that has just become active. The trimming group depends
// on quality values, while the viewer and convert groups depend on the traces.
void TMainForm::ChromaActivate(TChromaDisplay* Sender) {
  if (!Sender || !Sender->Vex()) return;
  TVexObj* vex = Sender->Vex();
  // The maximum goes before the value, since a scroll bar cuts a value beyond its range. With an
  // old maximum of 520, a cursor at base 650 would end up at 520; a sample of 700 bases first
  // raises the maximum to 720.
  scrlBasPos->setMaximum(vex->NrOfBases() + 20);
  scrlBasPos->setValue(Sender->CursAtBase());
  trkBasesAt->setValue(Sender->BasesAt());
  // Comes after the slider is set, because a changed slider value runs trkBasesAtChange, which
  // writes a status text of its own.
  Out2Status(vex->QVExist() ? vex->ShortName() : std::string(kMissingQvStatus));
  EnableGroupControls(grpTrimEng, vex->QVExist());
  const bool chroma = vex->HasChroma();
  EnableGroupControls(grpChroma, chroma);
  EnableGroupControls(grpSave, chroma);
  actConvert->setEnabled(chroma);
  actConvertAll->setEnabled(chroma);
  btnHideHTrkbar->setVisible(chroma);
  SetCaption(vex->ShortName());
}

// Changes the children and not the group box, which stays enabled. The direct children are enough,
// as Qt disables whatever lies inside a disabled widget along with it.
void TMainForm::EnableGroupControls(QGroupBox* group, bool enabled) {
  for (QWidget* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    w->setEnabled(enabled);
}

// A text is shown without a time limit and stays until something replaces it. RefreshAfterConvert
// and ConvertAllVexs count on that when they read it back through StatusText.
void TMainForm::Out2Status(const std::string& s) {
  if (s.empty())
    StatBar->clearMessage();
  else
    StatBar->showMessage(Q(s));
}

std::string TMainForm::StatusText() const {
  return S(StatBar->currentMessage());
}

void TMainForm::SetCaption(const std::string& sText) {
  setWindowTitle(Q(GlintorCaption(sText)));
}

void TMainForm::RefreshAll() {
  // The file list is read again before the reload below, since LoadAllFiles takes the names of the
  // trace files from it.
  FilesList->Update();
  Directory->Update();
  // Re-reading the tree counts as a change of its folder: the viewers are remade with the
  // current settings.
  if (FDirChangeAttached && !Directory->Directory().empty()) DirectoryChange();
}

// ---- End of the run ----

void TMainForm::closeEvent(QCloseEvent* event) {
  event->accept();
  // When the process is being terminated, the save is unattended, so that a failure does not open
  // a box that nobody may be there to answer.
  SaveBeforeExit(TTerminationWatch::Terminating());  // close query and close
  // A load that is still handling events below this call sees the flag and stops making viewers.
  FClosing = true;
  if (TrayIcon) TrayIcon->hide();
}

void TMainForm::SaveBeforeExit(bool unattended) {
  // Closing the window, the end of the session and the destructor all come here. The flag is set
  // before the attempt, so the settings are saved once and a failure is reported once.
  if (FSaved) return;
  FSaved = true;
  SaveINIFile(unattended);
}

// ---- Commands: convert ----

void TMainForm::actConvertExecute() {
  Out2Status("");
  // The active viewer is asked for at the time of the command and not remembered, since a reload
  // may have freed the one that was active before.
  TChromaDisplay* active = CromSuport->ActiveChroma();
  if (!active) {
    ShowErrorBox("Please select a sample.");
    return;
  }
  // A sample whose file was deleted or moved since the folder was read is not written from
  // memory; the folder is read again instead.
  if (const std::string source = active->GetVexFullName(); !RegularFileExists(source)) {
    VanishedFiles({source});
    RefreshAll();
    return;
  }
  ConvertVex(active->Vex());
  // The folder is read again whether or not the conversion succeeded, so that a newly written file
  // appears in the list.
  RefreshAfterConvert();
}

void TMainForm::actConvertAllExecute() {
  Out2Status("");
  ConvertAllVexs();
  RefreshAfterConvert();
}

void TMainForm::RefreshAfterConvert() {
  // The reload activates a viewer, whose status would hide the name just written.
  const std::string written = StatusText();
  // The new file may sort first: the file that was active stays active, at its base.
  if (TChromaDisplay* active = CromSuport->ActiveChroma())
    FKeepPlace = RPlace{active->GetVexFullName(), active->CursAtBase()};
  RefreshAll();
  // A load has already taken the place. If RefreshAll loaded nothing, it is still set and would
  // pull a later folder to this file, so it is cleared here.
  FKeepPlace.reset();
  if (!written.empty()) Out2Status(written);
}

// Converts the samples in the order of the stack. Missing files are collected and reported after
// the loop, so that the conversion is not held up by a box for each of them.
void TMainForm::ConvertAllVexs() {
  // A file gone since the folder was read is left out, and the others are converted; one
  // box names all that were gone. A folder that takes no file refuses them all: one message
  // is enough.
  std::vector<std::string> gone;
  for (int i = 0; i < CromSuport->NrOfDisplays(); ++i) {
    TChromaDisplay* v = CromSuport->GetChroma(i);
    if (!v || !v->Vex()) continue;
    if (!RegularFileExists(v->GetVexFullName())) {
      gone.push_back(v->GetVexFullName());
      continue;
    }
    // False means that writing failed, and the rest of the folder is not tried. A sample that
    // merely has too little to write gives true, and the loop goes on.
    if (!ConvertVex(v->Vex())) break;
  }
  if (gone.empty()) return;
  const std::string converted = StatusText();  // deactivating would replace it
  VanishedFiles(gone);
  Out2Status(converted);
}

// Writes one sample in the format chosen by the radio buttons. The result tells ConvertAllVexs
// whether to go on, not whether a file was written: true also covers no sample, too few bases for
// SCF and a sample whose trimming leaves no base. False stands for a write that failed or an
// exception.
bool TMainForm::ConvertVex(TVexObj* Vex) {
  if (!Vex) return true;
  // With the box checked, the trimmed ends are left out. The same value goes to the export and to
  // the base count below, so that both speak of the same stretch of bases.
  const bool clean = chkTaieCapete->isChecked();
  try {
    if (radSCF->isChecked()) {
      const std::string name = Vex->ExportToSCF(clean);
      if (!name.empty()) {
        Out2Status("File converted to " + name);
        return true;
      }
      // An export that would hold too few bases for an SCF file has said so itself; a write
      // that failed without saying why is reported here.
      if (Vex->ScfBaseCount(clean) < static_cast<std::int32_t>(kScfMinBases)) return true;
      ShowErrorBox("Cannot convert " + Vex->ShortName() + "CRLFCannot write the SCF file in \"" +
                   fs::path(Vex->ParentFileName).parent_path().string() + "\"");
      return false;
    }
    std::int32_t left = 0;
    if (Vex->ExportAsFASTA(clean, left)) {
      Out2Status("File converted to FASTA: " + Vex->LastExportName());
      return true;
    }
    // The writer has said why (no good base, or the file it could not write).
    return clean && !Vex->HasKeptBase();
  } catch (const std::exception& e) {
    ShowErrorBox(std::string("Cannot convert ") + Vex->ShortName() + "CRLF" + e.what());
    return false;
  }
}

// ---- Commands: trimming ----

void TMainForm::TrimEngChanged() {
  // A value below 1 makes no usable window or threshold, so the samples keep the trimming they
  // have.
  if (spnGoodBasesNr->value() < 1 || spnWindLength->value() < 1 || snpGoodQVTresh->value() < 1)
    return;
  if (chkApplyToAll->isChecked()) {
    for (int i = 0; i < CromSuport->NrOfDisplays(); ++i)
      ApplyTrimSettings(CromSuport->GetChroma(i));
  } else {
    // Without an active viewer this passes nullptr, which ApplyTrimSettings accepts and ignores.
    ApplyTrimSettings(CromSuport->ActiveChroma());
  }
}

// Trims one sample again with the values of the spins and redraws its viewer. A sample without
// quality values is left alone and keeps its old settings, so KeepUnchangedViewers sees a
// difference and has it read again at the next load.
void TMainForm::ApplyTrimSettings(TChromaDisplay* Chroma) {
  if (!Chroma || !Chroma->Vex() || !Chroma->Vex()->QVExist()) return;
  TVexObj* vex = Chroma->Vex();
  vex->EngTrim1.GoodBasesNr = spnGoodBasesNr->value();
  vex->EngTrim1.WindLength = spnWindLength->value();
  vex->EngTrim1.GoodQVTresh = snpGoodQVTresh->value();
  // Works from the three values just stored, so it has to follow them; the repaint then shades the
  // new ends.
  vex->TrimEngine();
  Chroma->RepaintChroma();
}

void TMainForm::btnDefaultClick() {
  // The same start values that BuildSettingsPanel gives the spins. Each line that really changes a
  // value runs TrimEngChanged, so the samples are trimmed up to three times; if all three already
  // match, nothing happens.
  spnGoodBasesNr->setValue(75);
  spnWindLength->setValue(18);
  snpGoodQVTresh->setValue(25);
}

void TMainForm::btnAboutQvClick() {
  OpenHelpPages(kQvHelpTopics);
}

// ---- Commands: properties and copying ----

void TMainForm::actPropSampleExecute() {
  TChromaDisplay* active = CromSuport->ActiveChroma();
  if (active && active->Vex())
    ShowInfoBox(active->Vex()->GetPropertiesName());
  else
    ShowErrorBox("No chromatogram is active!");
}

void TMainForm::CromaDblClick() {
  actPropSampleExecute();
}

void TMainForm::actPropFileExecute() {
  // The focus decides what is meant: the folder if the tree has it, otherwise the selected file.
  // The tool buttons take no focus, so clicking one does not change the answer.
  if (Directory->hasFocus())
    ShowFileProperties(Directory->Directory());
  else if (!FilesList->FileName().empty())
    ShowFileProperties(FilesList->FileName());
}

void TMainForm::actCopyPropExecute() {
  TChromaDisplay* active = CromSuport->ActiveChroma();
  if (!active || !active->Vex()) {
    ShowErrorBox(
        "No chromatogram is active. Please select the chromatogram that has to be converted.");
    return;
  }
  try {
    // Both the clipboard and the building of the text may throw; the status text and the beep come
    // after the block and so confirm a copy that was made.
    PutTextOnClipboard(active->Vex()->GetPropertiesName());
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
    return;
  }
  Out2Status("Properties have been copied to clipboard.");
  ShortBeep();
}

void TMainForm::actCopyBasExecute() {
  TChromaDisplay* active = CromSuport->ActiveChroma();
  if (!active || !active->Vex()) return;
  TVexObj* vex = active->Vex();
  // The check box for removing low quality ends applies to copying too: the kept stretch when it
  // is checked, all the bases otherwise.
  const std::string bases = chkTaieCapete->isChecked() ? vex->GoodBases() : vex->Bases();
  try {
    PutTextOnClipboard(bases);  // base letters are ASCII
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
    return;
  }
  Out2Status("Bases have been copied to clipboard.");
  ShortBeep();
}

void TMainForm::actStartSorloExecute() {
  // The result can be a path where no file lies, since the fallback is not checked; the test below
  // decides between starting the program and asking the user.
  const std::string exe = SorloExecutableFor(S(edtSorloPath->text()), ProgramFolder());
  if (RegularFileExists(exe)) {
    // The folder is one argument of its own: no shell, no quotes needed.
    ShellOpenWithParams(exe, {Directory->Directory()});
    return;
  }
  // A yes leads to the settings tab with its path field and Browse button. The program is not
  // started afterwards; the user gives the command again.
  if (Notifier().Confirm("Confirmation", "Cannot find DNA Sorlo. Do you want to locate it now?"))
    PageCtrl->setCurrentWidget(tabSettings);
}

// ---- Commands: folders and files ----

void TMainForm::btnGoClick() {
  const std::string path = WithTrailingDelimiter(S(PathEdit->text()));
  if (FolderExists(path)) NavigateTo(path);
}

void TMainForm::btnUpOneFolderClick() {
  // An empty parent leaves the tree where it is.
  const std::string parent = ParentFolder(Directory->Directory());
  if (!parent.empty()) NavigateTo(parent);
}

void TMainForm::btnDesktopClick() {
  NavigateTo(ShellFolderPath(kCsidlDesktopDirectory));
}

void TMainForm::btnMyDocsClick() {
  NavigateTo(ShellFolderPath(kCsidlPersonal));
}

void TMainForm::btnRefreshClick() {
  RefreshAll();
}

void TMainForm::btnCreateFolderClick() {
  // The name is made unique within the folder first, so that pressing the button repeatedly gives
  // a new folder each time.
  const std::string name = UniqueFolderName(Directory->Directory(), "New Folder");
  std::error_code ec;
  // This form of create_directory does not throw. It gives false without an error when the folder
  // exists already, so both the result and the error code are looked at.
  if (!name.empty() && fs::create_directory(fs::path(name), ec) && !ec) {
    Directory->Update();
    if (FDirChangeAttached) DirectoryChange();
  } else {
    ShowErrorBox("ERROR: Unable to create folder!");
  }
}

void TMainForm::btnDeleteClick() {
  std::string target;
  // The focus tells whether the folder or the file is meant, which is why the delete button itself
  // takes none. With the focus elsewhere the target stays empty, and the hint in the status bar is
  // all that happens.
  if (Directory->hasFocus()) {
    // Read before the tree goes up, as Directory() names the parent afterwards: in /data/run1 the
    // target is /data/run1 while the tree moves to /data. The tree is thus out of the folder
    // before it is removed.
    target = Directory->Directory();
    btnUpOneFolderClick();
  } else if (FilesList->hasFocus()) {
    target = FilesList->FileName();
  } else {
    Out2Status("Please select the file or folder you want to delete.");
  }
  if (target.empty()) return;
  // Asked here, so that a refusal of the trash is told apart from the user's No.
  if (!Notifier().Confirm("Confirmation",
                          "Are you sure you want to move this to the trash?\r\n" + target))
    return;
  // The question has been asked above, so the file operation is told not to ask again; the undo
  // flag is what makes it a move to the trash.
  if (ShellFileOperation(target, "", kFoDelete, kFofAllowUndo | kFofNoConfirmation))
    RefreshAll();
  else
    ShowWarningBox(
        std::string(FolderExists(target) ? "Cannot delete folder." : "Cannot delete file.") +
        "\r\n" + target);
}

// ---- View menu ----

void TMainForm::actViewSettingsExecute() {
  pnlSettings->setVisible(actViewSettings->isChecked());
  // The status bar of a main window stays at the bottom by itself.
}

void TMainForm::actViewExplorerExecute() {
  // The splitter goes with the panel; left alone, it would stand at the edge with nothing to
  // resize.
  splitExplorer->setVisible(actViewExplorer->isChecked());
  pnlExplorer->setVisible(actViewExplorer->isChecked());
}

void TMainForm::actViewWinExplExecute() {
  ExploreFolder(Directory->Directory());
}

void TMainForm::SetFileTypeBit(unsigned bit, bool on) {
  // Changes one bit and keeps the others: with binary 0111, switching bit 0010 off gives 0101, and
  // switching it on again gives 0111.
  const unsigned t = FilesList->FileType();
  FilesList->SetFileType(on ? (t | bit) : (t & ~bit));
}

void TMainForm::mnuShowHiddenClick() {
  SetFileTypeBit(ftHidden, mnuShowHidden->isChecked());
}
void TMainForm::mnuShowSystemClick() {
  SetFileTypeBit(ftSystem, mnuShowSystem->isChecked());
}
void TMainForm::mnuShowReadonlyClick() {
  SetFileTypeBit(ftReadOnly, mnuShowReadonly->isChecked());
}

// ---- Help and exit ----

void TMainForm::mnuAboutClick() {
  TAboutBox box(this);
  box.exec();
}

void TMainForm::mnuHelpIndexClick() {
  OpenHelpPages({kHelpIndexTopic});
}

void TMainForm::mnuHomePageClick() {
  ShellOpen(WebLinks().HomePage);
}
void TMainForm::mnuSupportClick() {
  ShellOpen(WebLinks().SupportPage);
}

void TMainForm::mnuExitClick() {
  // Brings back a window that is minimized or hidden in the tray and hides the tray icon, so that
  // closing, and an error box if the save fails, happen with the window on the screen.
  TrayIconClick();
  close();
}

// ---- Settings tab ----

bool TMainForm::MinimizesToTray() const {
  // Both are needed: the user's wish and a tray to put the icon in. Without a tray, a hidden
  // window would have no icon to bring it back.
  return chkTrayIcon->isChecked() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TMainForm::spnOpacityChange() {
  const int v = spnOpacity->value();
  // The spin counts from 255 for opaque downwards, while Qt wants a fraction: 204 becomes 0.8.
  setWindowOpacity(v < 255 ? v / 255.0 : 1.0);
}

void TMainForm::chkAutoStartClick() {
  // ApplySettings calls this too, so the login entry is brought in line with the saved setting at
  // each start.
  SetProgramRunAtLogon(chkAutoStart->isChecked());
}

void TMainForm::btnDesktopShCutClick() {
  try {
    CreateProgramShortcut(kGlintorName, true);
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  }
}

void TMainForm::chkTrayIconClick() {
  // Without a tray, minimizing stays a normal minimize (see changeEvent).
}

void TMainForm::TrayIconClick() {
  if (TrayIcon) TrayIcon->hide();
  // showNormal is called only for a minimized or hidden window; on a visible maximized one it
  // would undo the maximizing.
  if (isMinimized() || isHidden()) showNormal();
  show();
  raise();
  activateWindow();
}

// Sends the window to the tray when it is minimized and MinimizesToTray allows it. While the
// window is closing, the minimize stays an ordinary one.
void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && MinimizesToTray() &&
      !FClosing) {
    TrayIcon->show();
    // Queued, so that the window is hidden after Qt has finished with the change of state it is
    // reporting now. The icon is shown first, so there is a way back before the window goes.
    QMetaObject::invokeMethod(
        this, [this] { hide(); }, Qt::QueuedConnection);
  }
}

void TMainForm::btnBrowseClick() {
  const QString name = QFileDialog::getOpenFileName(this, QString(), QString(), QString(), nullptr,
                                                    QFileDialog::ReadOnly);
  if (!name.isEmpty()) edtSorloPath->setText(name);
}

void TMainForm::btnDownloadClick() {
  ShellOpen(WebLinks().DownloadPage);
}

// Decides about one tooltip event. The result means that the event is dealt with, not that a hint
// was shown: true without a window keeps Qt from showing the text itself, and false leaves a
// widget without a hint to Qt.
bool TMainForm::CanShowHint(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || w->toolTip().isEmpty()) return false;
  if (radHintsOff->isChecked()) return true;  // no hint windows
  // The viewer controls switch their own hints off (after the first click on a viewer).
  if (auto* v = qobject_cast<TChromaDisplay*>(w); v && !v->ShowHint()) return true;
  if (auto* p = qobject_cast<TPeakSpin*>(w); p && !p->ShowHint()) return true;
  if (auto* sp = qobject_cast<TVexilSplitter*>(w); sp && !sp->ShowHint()) return true;
  const std::string hint = S(w->toolTip());
  // In status bar mode the part after the bar goes to the status bar and the short part still
  // appears as a tooltip.
  if (radHintsStatBar->isChecked()) Out2Status(LongHint(hint));
  // The cast holds because eventFilter passes on tooltip events alone, and Qt sends those as
  // QHelpEvent.
  auto* he = static_cast<QHelpEvent*>(event);
  QToolTip::showText(he->globalPos(), Q(ShortHint(hint)), w, QRect(), spnHideHint->value());
  return true;
}

void TMainForm::spnHideHintChange() {
  // The pause is applied each time a hint is shown (CanShowHint).
}

// Set on the application and also on each viewer. The application's filter sees an event first,
// and returning true ends its delivery, so a double click is answered once even though the viewer
// has the filter too.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // isWidgetType comes first, as it makes the cast after it valid. Widgets in other windows, such
  // as dialogs, keep Qt's own tooltips.
  if (event->type() == QEvent::ToolTip && watched->isWidgetType() &&
      (watched == this || static_cast<QWidget*>(watched)->window() == this))
    return CanShowHint(watched, event);
  if (event->type() == QEvent::MouseButtonDblClick) {
    // Only viewers inside this window's stack count; a double click on another kind of widget goes
    // on to the normal handling.
    if (auto* v = qobject_cast<TChromaDisplay*>(watched);
        v && v->parentWidget() && CromSuport->isAncestorOf(v)) {
      CromaDblClick();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Asks for a colour, gives it to the clicked swatch and loads the folder again. The viewers get
// the new colour from the swatch in ApplyViewerSettings, kept ones included.
void TMainForm::colorChanged(TColorShape* Sender) {
  if (!Sender) return;
  std::optional<TColor> chosen;
  // An answer set beforehand takes the place of the dialog; an empty inner value then counts as a
  // cancel.
  if (ColorDialogAnswer) {
    chosen = *ColorDialogAnswer;
  } else {
    const QColor c = QColorDialog::getColor(TColorToQColor(Sender->BrushColor()), this);
    // Cancelling the dialog gives an invalid colour, and the swatch stays as it is. The parts are
    // packed with red lowest: red 255, green 128, blue 0 gives 0x0080FF.
    if (c.isValid()) chosen = TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
  }
  if (chosen) Sender->SetBrushColor(*chosen);
  RefreshAll();
}

// ---- Chroma group ----

void TMainForm::spnCromaHghtChange() {
  // The first call sets the height for viewers still to be made, the second changes those in the
  // stack; with one of them missing, old and new viewers would differ in height.
  CromSuport->SetDefViewerHeight(spnCromaHght->value());
  CromSuport->ResizeAllChromas(spnCromaHght->value());
}

void TMainForm::trkBasesAtChange() {
  if (TChromaDisplay* active = CromSuport->ActiveChroma()) {
    // Acts on the active viewer alone until the next load, when ApplyViewerSettings gives the
    // slider's value to all of them.
    active->SetBasesAt(trkBasesAt->value());
    Out2Status("Bases at " + IntegerToText(trkBasesAt->value()) + " %");
  } else {
    Out2Status("No chromatogram is active.");
  }
}

void TMainForm::chkScrollAllClick() {
  if (chkScrollAll->isChecked()) UpdateScrollRange();
}

// Sets the bar for scrolling all viewers together, so that the longest sample can be reached to
// its end: samples of 500 and 700 bases give a maximum of 720. With no viewers it is 20.
void TMainForm::UpdateScrollRange() {
  int most = 0;
  for (int i = 0; i < CromSuport->NrOfDisplays(); ++i)
    if (TChromaDisplay* v = CromSuport->GetChroma(i); v && v->Vex())
      most = std::max(most, v->Vex()->NrOfBases());
  scrlBasPos->setMaximum(most + 20);
}

// Moves the viewers to a base, all of them or just the active one. When all move together, a
// shorter sample may be placed beyond its last base; its viewer then hides the cursor until a base
// inside is placed again.
void TMainForm::scrlBasPosScroll(int ScrollPos) {
  if (CromSuport->NrOfDisplays() == 0) return;
  if (chkScrollAll->isChecked()) {
    for (int i = 0; i < CromSuport->NrOfDisplays(); ++i)
      CromSuport->GetChroma(i)->SetCursAtBase(ScrollPos);
    return;
  }
  // Activating a viewer moves the bar to that viewer's base. The user's position is not lost,
  // because ScrollPos was passed in before and is applied in the next line.
  if (!CromSuport->ActiveChroma()) CromSuport->SetActiveChromaByNo(0);
  if (TChromaDisplay* active = CromSuport->ActiveChroma()) active->SetCursAtBase(ScrollPos);
}

void TMainForm::btnHideHTrkbarClick() {
  for (int i = 0; i < CromSuport->NrOfDisplays(); ++i)
    CromSuport->GetChroma(i)->SetShowPeakSpnBox(!btnHideHTrkbar->isChecked());
}

// ---- Settings file ----

RGlintorSettings TMainForm::CurrentSettings() const {
  // The counterpart of ApplySettings, read from the widgets at the time of the call. A new setting
  // has to be added in four places: here, in ApplySettings and in the load and save functions.
  RGlintorSettings s;
  s.Maximized = isMaximized();
  // For a maximized window normalGeometry is the size it returns to, not the one on the screen;
  // geometry() steps in when Qt has no valid one.
  const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
  s.Left = g.x();
  s.Top = g.y();
  s.Width = g.width();
  s.Height = g.height();
  s.PnlLeft = Directory->width();
  s.ExplorerSupport = pnlExplorer->width();
  s.LastFolder = LastFolder;
  s.RadFasta = radFasta->isChecked();
  s.HideHint = spnHideHint->value();
  s.Opacity = spnOpacity->value();
  s.BasesAt = trkBasesAt->value();
  s.TrayIcon = chkTrayIcon->isChecked();
  s.HintsOff = radHintsOff->isChecked();
  s.HintsTooltips = radHintsTooltips->isChecked();
  s.HintsStatBar = radHintsStatBar->isChecked();
  s.ShowSystem = mnuShowSystem->isChecked();
  s.ShowReadonly = mnuShowReadonly->isChecked();
  s.ShowHidden = mnuShowHidden->isChecked();
  s.AutoStart = chkAutoStart->isChecked();
  s.ViewSettings = actViewSettings->isChecked();
  s.SorloPath = S(edtSorloPath->text());
  s.GoodBasesNr = spnGoodBasesNr->value();
  s.WindLength = spnWindLength->value();
  s.GoodQVTresh = snpGoodQVTresh->value();
  // The swatches always have a colour, so these four are always set here and get their keys in the
  // file with the first save.
  s.ClrPasiveBkg = clrPasiveBkg->BrushColor();
  s.ClrActiveBkg = clrActiveBkg->BrushColor();
  s.ClrN = clrN->BrushColor();
  s.ClrBadEnds = clrBadEnds->BrushColor();
  s.CromaHeight = spnCromaHght->value();
  s.ClrA = clrA->BrushColor();
  s.ClrC = clrC->BrushColor();
  s.ClrG = clrG->BrushColor();
  s.ClrT = clrT->BrushColor();
  s.ShowQVs = chkShowQV->isChecked();
  s.ShowAsDots = chkShowAsDots->isChecked();
  s.ScrollAll = chkScrollAll->isChecked();
  s.TaieCapete = chkTaieCapete->isChecked();
  return s;
}

// Writes a settings record to the widgets. Qt reports a change only when a value differs, and
// setChecked does not send clicked or triggered, so the handlers whose effect is needed in any
// case are called by hand after their widget is set.
void TMainForm::ApplySettings(const RGlintorSettings& s) {
  if (s.Maximized) {
    // Added to the present state, so that other state flags of the window stay as they are. The
    // saved position and the panel widths are not applied in this case.
    setWindowState(windowState() | Qt::WindowMaximized);
  } else {
    // A size saved on a larger screen or at a smaller scale would put the status bar and the
    // viewers' centre off-screen.
    const QRect saved(s.Left, s.Top, s.Width, s.Height);
    QScreen* screen = ScreenForRect(saved);
    // Before the window manager has framed the window, its frame is taken to be a title bar.
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
      frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    // If no screen is found for the saved rectangle, it is used as it stands.
    setGeometry(screen ? FitWindowInto(saved, screen->availableGeometry(), frame) : saved);
    Directory->setFixedWidth(s.PnlLeft);
    SetWidgetWidth(pnlExplorer, s.ExplorerSupport);
  }
  LastFolder = s.LastFolder;
  radFasta->setChecked(s.RadFasta);
  // Qt does not let the checked button of an exclusive group be unchecked, so the line above does
  // nothing for a saved SCF choice; checking radSCF here is what switches radFasta off.
  radSCF->setChecked(!s.RadFasta);
  spnHideHint->setValue(s.HideHint);
  spnOpacity->setValue(s.Opacity);
  // Called in any case: if the saved value equals the 255 the spin was built with, setValue sends
  // no signal.
  spnOpacityChange();
  trkBasesAt->setValue(s.BasesAt);
  chkTrayIcon->setChecked(s.TrayIcon);
  radHintsOff->setChecked(s.HintsOff);
  radHintsTooltips->setChecked(s.HintsTooltips);
  radHintsStatBar->setChecked(s.HintsStatBar);
  // A record with all three hint modes off falls back to tooltips, so that one of the buttons is
  // checked.
  if (!radHintsOff->isChecked() && !radHintsTooltips->isChecked() && !radHintsStatBar->isChecked())
    radHintsTooltips->setChecked(true);
  mnuShowSystem->setChecked(s.ShowSystem);
  mnuShowReadonly->setChecked(s.ShowReadonly);
  mnuShowHidden->setChecked(s.ShowHidden);
  mnuShowReadonlyClick();
  mnuShowHiddenClick();
  mnuShowSystemClick();
  chkAutoStart->setChecked(s.AutoStart);
  chkAutoStartClick();
  actViewSettings->setChecked(s.ViewSettings);
  actViewSettingsExecute();
  edtSorloPath->setText(Q(s.SorloPath));
  spnGoodBasesNr->setValue(s.GoodBasesNr);
  spnWindLength->setValue(s.WindLength);
  snpGoodQVTresh->setValue(s.GoodQVTresh);
  // An unset colour means that the file had no such key, and the swatch keeps the colour
  // BuildSettingsTab gave it.
  if (s.ClrPasiveBkg) clrPasiveBkg->SetBrushColor(*s.ClrPasiveBkg);
  if (s.ClrActiveBkg) clrActiveBkg->SetBrushColor(*s.ClrActiveBkg);
  if (s.ClrN) clrN->SetBrushColor(*s.ClrN);
  if (s.ClrBadEnds) clrBadEnds->SetBrushColor(*s.ClrBadEnds);
  spnCromaHght->setValue(s.CromaHeight);
  // Needed for a saved height equal to the spin's start value, where no signal comes and the stack
  // would not be told its default height.
  spnCromaHghtChange();
  clrA->SetBrushColor(s.ClrA);
  clrC->SetBrushColor(s.ClrC);
  clrG->SetBrushColor(s.ClrG);
  clrT->SetBrushColor(s.ClrT);
  chkShowQV->setChecked(s.ShowQVs);
  chkShowAsDots->setChecked(s.ShowAsDots);
  chkScrollAll->setChecked(s.ScrollAll);
  chkScrollAllClick();
  chkTaieCapete->setChecked(s.TaieCapete);
}

void TMainForm::LoadINIFile() {
  const TVexilIniFile ini(IniFilePathFor(kGlintorName));
  // Stands in for the screen's width when there is no screen to ask; it becomes the default width
  // of the window.
  int screenWidth = 1024;
  if (QScreen* scr = QGuiApplication::primaryScreen())
    screenWidth = scr->availableGeometry().width();
  ApplySettings(LoadGlintorSettings(ini, screenWidth));
}

// Writes the present state of the widgets to the settings file. A failure is reported either way:
// in a box, or on the console when the save is unattended.
void TMainForm::SaveINIFile(bool unattended) {
  TVexilIniFile ini = TVexilIniFile::CreateEx(kGlintorName);
  // A settings file that cannot be read is left as it is, so the user must hear why the
  // settings of this run are not kept.
  if (SaveGlintorSettings(ini, CurrentSettings())) return;
  const std::string text = "Cannot save the settings.CRLF" + ini.FileName();
  (unattended ? ShowErrorOnConsole : ShowErrorBox)(text);
}

}  // namespace vexil
