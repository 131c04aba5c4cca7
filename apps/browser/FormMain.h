#pragma once
// Glintor's main window: an integrated folder explorer on the left, the stack of chromatogram
// viewers of the current folder on the right, the commands that convert, copy and trim the
// samples, and the settings tab. What the window decides about data (which files become
// viewers, where the settings go, which assembler is started, how a folder is chosen at
// start-up) is plain code in the first half of this header, reachable without a display.
#include <QFrame>
#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VexilGraphics.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QImage;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QSpinBox;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QToolButton;

namespace vexil {

class TChromaDisplay;
class TChromaSupport;
class TVexilDirListBox;
class TVexilFileList;
class TVexilIniFile;
class TVexilSplitter;
class TVexObj;

// ---- Plain logic of the window ----

inline constexpr const char* kGlintorName = "Glintor";
inline constexpr const char* kGlintorTitle = "DNA Glintor";
inline constexpr const char* kGlintorFilter =
    "Chromatograms (ABI, SCF)|*.SCF;*.ABI;*.Ab;*.Ab1;*.ab!|SCF chromatograms|*.SCF|ABI "
    "chromatograms|*.ABI;*.Ab;*.Ab1;*.ab!|All supported samples|*.SCF;*.ABI;*.Ab;*.Ab1;*.ab!;"
    "*.fa*;*.fa;*.fna;*.fts;*.fst;*.fsa;*.fsta;*.seq;*.txt;*.gb;*.gen;*.GbWithParts|All "
    "files|*.*";
extern const char* const kGlintorIntro;
extern const char* const kNoChromaStatus;
extern const char* const kMissingQvStatus;

// "description|masks|description|masks..." as (description, masks) pairs; a trailing
// description without masks is dropped.
std::vector<std::pair<std::string, std::string>> ParseFilterList(const std::string& filter);
// "Glintor", or "Glintor - " + text.
std::string GlintorCaption(const std::string& text);
// The files of a listing that get a viewer: ABIF and SCF by extension, in listing order.
std::vector<std::string> TraceFilesOf(const std::vector<std::string>& names);
// The folder opened at start-up: the first parameter when one was given, else the remembered
// folder; when that is no folder, the "Samples" folder beside the program, and when there is
// none, the user's home folder (so that there is always something to click on).
std::string StartFolderFor(const std::string& firstParam, const std::string& lastFolder,
                           const std::string& programFolder, const std::string& homeFolder);
// The assembler to start: the configured file when it exists, else the default one beside
// the program (which may not exist either).
std::string SorloExecutableFor(const std::string& configured, const std::string& programFolder);
// The assembler preset of the first run.
std::string SorloPresetFor(const std::string& programFolder);
// The long part of a hint: the part after "|" when there is one.
std::string LongHint(const std::string& hint);
std::string ShortHint(const std::string& hint);

// What tells whether a file changed between two reads of its folder: a reload reads a file
// again only when its stamp differs from the one taken when its viewer was made.
struct RFileStamp {
  std::uint64_t Device = 0, Inode = 0;
  std::int64_t Size = -1, ModifiedNs = 0, ChangedNs = 0;
  bool operator==(const RFileStamp&) const = default;
};
// The stamp of the regular file at path (a link followed); nullopt when there is none.
std::optional<RFileStamp> FileStampOf(const std::string& path);

// Limits of the spin edits and the track bar, as the window's controls clamp.
struct RIntRange {
  std::int32_t Min, Max;
  std::int32_t Clamp(std::int32_t v) const { return v < Min ? Min : (v > Max ? Max : v); }
};
inline constexpr RIntRange kOpacityRange{30, 255};
inline constexpr RIntRange kHideHintRange{800, 20000};
inline constexpr RIntRange kBasesAtRange{1, 100};
inline constexpr RIntRange kCromaHeightRange{10, 1000};
inline constexpr RIntRange kGoodBasesRange{3, 90};
inline constexpr RIntRange kWindLengthRange{5, 256};
inline constexpr RIntRange kGoodQVRange{1, 75};

// The design colours of the four shapes that the settings file changes only when it holds a
// value for them.
inline constexpr TColor kDesignClrN = 0x006C6C6C;
inline constexpr TColor kDesignClrBadEnds = 0x009D9D9D;
inline constexpr TColor kDesignClrPasiveBkg = 0x00FEF8F3;
inline constexpr TColor kDesignClrActiveBkg = 0x00E4CBE3;

// Everything Glintor.ini keeps, with the defaults of a missing file.
struct RGlintorSettings {
  bool Maximized = false;
  std::int32_t Left = 1, Top = 50, Width = 1024, Height = 700;
  std::int32_t PnlLeft = 200;          // width of the folder tree
  std::int32_t ExplorerSupport = 508;  // width of the explorer panel
  std::string LastFolder;
  bool RadFasta = true;
  std::int32_t HideHint = 2800;
  std::int32_t Opacity = 255;
  std::int32_t BasesAt = 30;
  bool TrayIcon = true;
  bool HintsOff = false, HintsTooltips = true, HintsStatBar = false;
  bool ShowSystem = true, ShowReadonly = true, ShowHidden = true;
  bool AutoStart = false;
  bool ViewSettings = true;
  std::string SorloPath = "DNA Sorlo v2";
  std::int32_t GoodBasesNr = 75, WindLength = 18, GoodQVTresh = 25;
  // Present only when the file holds a value; otherwise the shape keeps its design colour.
  std::optional<TColor> ClrPasiveBkg, ClrActiveBkg, ClrN, ClrBadEnds;
  std::int32_t CromaHeight = 90;
  TColor ClrA = 0x0000C000, ClrC = 0x00FF0000, ClrG = 0, ClrT = 255;
  bool ShowQVs = true;
  bool ShowAsDots = false;  // [Croma] ShowTraceAsDots decides over [Settings] chkDots
  bool ScrollAll = true;
  bool TaieCapete = false;
};

// The settings of a missing file on a screen of this width.
RGlintorSettings DefaultGlintorSettings(std::int32_t screenWidth);
// Missing keys and values that cannot be read give the defaults; numbers are clamped to the
// limits of their controls; a window size below 1 gives the default size.
RGlintorSettings LoadGlintorSettings(const TVexilIniFile& ini, std::int32_t screenWidth);
// Writes every key; the geometry keys only when the window is not maximized, so a maximized
// run keeps the geometry of the last normal one. The colours in `s` that are unset are
// written with their design values. False when a write failed.
bool SaveGlintorSettings(TVexilIniFile& ini, const RGlintorSettings& s);

// ---- The window ----

// A colour swatch whose brush colour the settings keep; a mouse-up asks for a new colour.
class TColorShape : public QFrame {
 public:
  TColorShape(TColor color, QWidget* parent);
  TColor BrushColor() const { return FColor; }
  void SetBrushColor(TColor c);
  std::function<void(TColorShape*)> OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  TColor FColor;
};

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Start-up after the window exists: first-run work, class bitmaps, start folder.
  // firstParam is the program's first command-line parameter (empty when none).
  void LateInitialize(const std::string& firstParam);

  // ---- Folders and samples ----
  bool NavigateTo(const std::string& Folder);
  void DirectoryChange();
  void cmbFileTypeChange();
  void LoadAllFiles(const std::string& FromFolder);
  bool LoadChroma(const std::string& FileName);
  void FilesListClick();
  void FilesListDblClick();
  void OnChromaMouseDown(TChromaDisplay* Sender, Qt::MouseButton Button);
  void ActivateChroma(TChromaDisplay* Chroma);
  void ChromaActivate(TChromaDisplay* Sender);
  void Out2Status(const std::string& s);
  std::string StatusText() const;
  void SetCaption(const std::string& sText);
  void RefreshAll();
  // unattended: at the end of the session, on a termination signal or in the destructor, where
  // a message goes to standard error instead of a box that would wait for a click.
  void SaveBeforeExit(bool unattended);

  // ---- Commands ----
  void actConvertExecute();
  void actConvertAllExecute();
  // False when the sample could not be written (the user has been told).
  bool ConvertVex(TVexObj* Vex);
  void ConvertAllVexs();
  void TrimEngChanged();
  void ApplyTrimSettings(TChromaDisplay* Chroma);
  void btnDefaultClick();
  void btnAboutQvClick();
  void actPropSampleExecute();
  void CromaDblClick();
  void actPropFileExecute();
  void actCopyPropExecute();
  void actCopyBasExecute();
  void actStartSorloExecute();
  void btnGoClick();
  void btnUpOneFolderClick();
  void btnDesktopClick();
  void btnMyDocsClick();
  void btnRefreshClick();
  void btnCreateFolderClick();
  void btnDeleteClick();
  void actViewSettingsExecute();
  void actViewExplorerExecute();
  void actViewWinExplExecute();
  void mnuShowHiddenClick();
  void mnuShowSystemClick();
  void mnuShowReadonlyClick();
  void mnuAboutClick();
  // The index page of the shipped help (F1 when the build has no support page).
  void mnuHelpIndexClick();
  void mnuHomePageClick();
  void mnuSupportClick();
  void mnuExitClick();

  // ---- Settings ----
  void LoadINIFile();
  void SaveINIFile(bool unattended = false);
  RGlintorSettings CurrentSettings() const;
  void ApplySettings(const RGlintorSettings& s);
  void spnOpacityChange();
  void chkAutoStartClick();
  void btnDesktopShCutClick();
  void chkTrayIconClick();
  void TrayIconClick();
  void btnBrowseClick();
  void btnDownloadClick();
  void spnHideHintChange();
  // Lets the user pick a colour for the shape; the viewers are remade in both cases.
  void colorChanged(TColorShape* Sender);
  void spnCromaHghtChange();
  void trkBasesAtChange();
  void chkScrollAllClick();
  void scrlBasPosScroll(int ScrollPos);
  void UpdateScrollRange();
  void btnHideHTrkbarClick();

  bool Saved() const { return FSaved; }
  // Whether minimizing hides the window in the tray (only where a tray exists).
  bool MinimizesToTray() const;
  // The colour the next colour dialogs answer with, for tests; unset, the dialog runs.
  // nullopt inside: the dialog is cancelled.
  std::optional<std::optional<TColor>> ColorDialogAnswer;

  // ---- Components (names as the code uses them) ----
  QTabWidget* PageCtrl = nullptr;
  QWidget* tabMain = nullptr;
  QWidget* tabSettings = nullptr;
  QWidget* pnlExplorer = nullptr;
  TVexilSplitter* splitExplorer = nullptr;
  QWidget* pnlAddress = nullptr;
  QLineEdit* PathEdit = nullptr;
  QPushButton* btnGo = nullptr;
  QPushButton* btnDesktop = nullptr;
  QPushButton* btnMyDocs = nullptr;
  QWidget* pnlDrive = nullptr;
  QComboBox* cmbDrive = nullptr;
  QComboBox* cmbFileType = nullptr;
  QToolButton* btnUpOneFolder = nullptr;
  QToolButton* btnRefresh = nullptr;
  QToolButton* btnCreateFolder = nullptr;
  QToolButton* btnDelete = nullptr;
  QToolButton* btnProperties = nullptr;
  TVexilDirListBox* Directory = nullptr;
  TVexilFileList* FilesList = nullptr;
  QWidget* pnlSettings = nullptr;
  QGroupBox* grpChroma = nullptr;
  QGroupBox* grpSave = nullptr;
  QGroupBox* grpTrimEng = nullptr;
  QWidget* pnlCromaSuport = nullptr;
  TChromaSupport* CromSuport = nullptr;
  QScrollBar* scrlBasPos = nullptr;
  QStatusBar* StatBar = nullptr;
  QSpinBox* spnGoodBasesNr = nullptr;
  QSpinBox* spnWindLength = nullptr;
  QSpinBox* snpGoodQVTresh = nullptr;
  QCheckBox* chkApplyToAll = nullptr;
  QPushButton* btnDefault = nullptr;
  QPushButton* btnAboutQv = nullptr;
  QSpinBox* spnCromaHght = nullptr;
  QSlider* trkBasesAt = nullptr;
  QCheckBox* chkScrollAll = nullptr;
  QToolButton* btnHideHTrkbar = nullptr;
  QRadioButton* radSCF = nullptr;
  QRadioButton* radFasta = nullptr;
  QCheckBox* chkTaieCapete = nullptr;
  QPushButton* btnConvert = nullptr;
  QPushButton* btnConvertAll = nullptr;
  QMenu* popChroma = nullptr;

  QGroupBox* grpSystem = nullptr;
  QSpinBox* spnOpacity = nullptr;
  QCheckBox* chkTrayIcon = nullptr;
  QCheckBox* chkAutoStart = nullptr;
  QPushButton* btnDesktopShCut = nullptr;
  QLineEdit* edtSorloPath = nullptr;
  QPushButton* btnBrowse = nullptr;
  QPushButton* btnDownload = nullptr;
  QGroupBox* grpHelp = nullptr;
  QRadioButton* radHintsOff = nullptr;
  QRadioButton* radHintsTooltips = nullptr;
  QRadioButton* radHintsStatBar = nullptr;
  QSpinBox* spnHideHint = nullptr;
  QGroupBox* grpBases = nullptr;
  QGroupBox* grpOthers = nullptr;
  TColorShape* clrA = nullptr;
  TColorShape* clrC = nullptr;
  TColorShape* clrG = nullptr;
  TColorShape* clrT = nullptr;
  TColorShape* clrN = nullptr;
  TColorShape* clrBadEnds = nullptr;
  TColorShape* clrPasiveBkg = nullptr;
  TColorShape* clrActiveBkg = nullptr;
  QCheckBox* chkShowAsDots = nullptr;
  QCheckBox* chkShowQV = nullptr;
  QSystemTrayIcon* TrayIcon = nullptr;

  QAction* actConvert = nullptr;
  QAction* actConvertAll = nullptr;
  QAction* actPropSample = nullptr;
  QAction* actCopyProp = nullptr;
  QAction* actCopyBas = nullptr;
  QAction* actViewSettings = nullptr;  // the View menu's "Settings panel" item (mnuViewSettings)
  QAction* actViewExplorer = nullptr;
  QAction* actViewWinExpl = nullptr;
  QAction* actStartSorlo = nullptr;
  QAction* actPropFile = nullptr;
  QAction* mnuShowHidden = nullptr;
  QAction* mnuShowSystem = nullptr;
  QAction* mnuShowReadonly = nullptr;
  QAction* mnuRefresh = nullptr;
  QAction* mnuAbout = nullptr;
  QAction* mnuHomePage = nullptr;
  QAction* mnuHelpIndex = nullptr;
  QAction* mnuSupport = nullptr;
  QAction* mnuExit = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWindow();
  void BuildMenus();
  QWidget* BuildExplorer();
  QWidget* BuildSettingsPanel();
  QWidget* BuildSettingsTab();
  void FormCreate();
  void EnableGroupControls(QGroupBox* group, bool enabled);
  void SetFileTypeBit(unsigned bit, bool on);
  void RefreshAfterConvert();
  // The viewer of the file, if the stack has one.
  TChromaDisplay* ViewerOf(const std::string& FileName) const;
  // A new viewer at the end of the stack for the file, set up as a load does; nullptr when
  // the file gives no chromatogram.
  TChromaDisplay* NewViewerFor(const std::string& FileName);
  // What every viewer of a load gets from the window's settings, new or kept.
  void ApplyViewerSettings(TChromaDisplay* v);
  // Frees the viewers whose file is not among Traces, changed since it was read, or was read
  // with other trimming settings; the others, by file name.
  std::unordered_map<std::string, TChromaDisplay*> KeepUnchangedViewers(
      const std::vector<std::string>& Traces);
  // Tells that the files no longer exist (one box for all) and deactivates the active viewer
  // when it shows one of them; the caller reloads the folder.
  void VanishedFiles(const std::vector<std::string>& FileNames);
  bool CanShowHint(QObject* watched, QEvent* event);

  // The file that stays active, at its base, through the next folder load (a reload after
  // Convert keeps the user's place).
  struct RPlace {
    std::string FileName;
    std::int32_t Base = 15;
  };
  std::optional<RPlace> FKeepPlace;
  // The stamp of each viewer's file when it was read.
  std::unordered_map<const TChromaDisplay*, RFileStamp> FStamps;

  bool FSaved = false;
  bool FDirChangeAttached = true;
  bool FClosing = false;
  // Counts folder loads, so that a load started while another pumps messages stops the
  // outer one.
  std::uint64_t FLoadGeneration = 0;
  std::unique_ptr<QImage> CursorBitmap;
  std::unique_ptr<QImage> QvBitmap;
};

// The name the window class is known by in the browser's sources.
using TfrmMain = TMainForm;

// The remembered folder of the run (every folder load sets it).
extern std::string LastFolder;

}  // namespace vexil
