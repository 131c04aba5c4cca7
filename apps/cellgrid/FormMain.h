#pragma once
// Tallicor's window: a translucent window whose Grid page shows the counting grid over whatever
// lies beneath it, a Settings page, an About page and the license agreement of the first run.
// The grid can also be laid over the whole screen and cleared again. The settings live in
// Tallicor.ini and are written once per run.
//
// Where the lines are not drawn the Grid page is see-through: the window is shaped to the
// lines (so it is see-through on every X11 desktop, with or without a compositor, and clicks
// there reach the window beneath) and has a translucent background where a compositor can
// show one. "Paint on desktop" cannot draw into other programs' windows on X11 or Wayland;
// it shows the grid in a frameless window over the whole screen that takes no input and
// keeps no other pixels, and Clear closes that window again.
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <string>
#include <string_view>

class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QAction;
class QScreen;

namespace vexil {

class TCellGrid;
class TInternetLabel;

inline constexpr const char* kTallicorCopyright = "Copyright \u00A9 2026 The Vexil developers";

// The folder of a program's settings file, with a trailing "/": the program's folder when the
// program runs with the superuser's rights (besideProgram), the folder Name under the user's
// configuration folder otherwise; empty stays empty. Nothing is created.
std::string SettingsFolderFor(std::string_view name, bool besideProgram,
                              const std::string& programFolder, const std::string& appDataFolder);
// The same for this process, created with its missing parents.
std::string SettingsFolderFor(std::string_view name);
// SettingsFolderFor("Tallicor") + "Tallicor.ini".
std::string TallicorIniFileName();
// "Tallicor - " followed by the maker's web address; "Tallicor" when the build has none.
std::string TallicorCaption(const std::string& webAddress);
// Whether the program runs for the first time: its settings file does not exist yet.
bool DetectFirstRun(const std::string& iniFileName);

// Dates as day numbers from 1899-12-30 (day 0), written as yyyy-mm-dd. Text that is not such a
// date gives the default.
std::string DateToText(double date);
double TextToDate(std::string_view text, double defaultValue);

// The web-update component: it carries the update events, but this program never starts a
// check, so nothing is ever downloaded and none of the events fires by itself.
class TmxWebUpdate : public QObject {
 public:
  explicit TmxWebUpdate(QObject* parent = nullptr);
  std::function<void(const std::string& newVersion, const std::string& currentVersion)>
      OnUpdateAvailable;
  std::function<void()> OnNoUpdateFound;
  std::function<void()> OnDownloadError;
  // May change the folder the download goes into.
  std::function<void(std::string& folder)> OnClientFileExists;
  std::function<void(const std::string& folder)> OnAfterDownload;
};

// The grid laid over a whole screen: a frameless window that stays on top, takes no input and
// consists of nothing but the line pixels.
class TDesktopGrid : public QWidget {
 public:
  TDesktopGrid();
  // Covers the screen with lines distanceX and distanceY apart, one pixel wide.
  void PaintGrid(QScreen* screen, int distanceX, int distanceY);
  void Clear();
  int DistanceX() const { return FDistanceX; }
  int DistanceY() const { return FDistanceY; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int FDistanceX = 90;
  int FDistanceY = 90;
};

class TMainForm : public QMainWindow {
 public:
  // iniFileName: the settings file; firstRun: DetectFirstRun's answer before the window existed.
  TMainForm(std::string iniFileName, bool firstRun, QWidget* parent = nullptr);
  ~TMainForm() override;

  void InitializeWindow();
  void LoadSettings();
  // Writes the settings the first time it runs; later calls do nothing. unattended: at the end
  // of the session, on a termination signal or in the destructor, where a message goes to
  // standard error instead of a box that would wait for a click.
  void SaveSettings(bool unattended = false);
  bool SettingsSaved() const { return FSaved; }
  bool FirstRun() const { return FFirstRun; }
  const std::string& IniFileName() const { return FIniFileName; }
  double LastCheck() const { return FLastCheck; }
  // The hide pause of the hints in ms; -1 while the platform's default holds.
  int HintHidePause() const { return FHintHidePause; }

  // Event handlers, named after the component and its event.
  void FormCreate();
  void trkAlphaChange();
  void spnDistXChange();
  void spnDistYChange();
  void spnLineThickChange();
  void spnHideHintChange();
  void chkViewStatBarClick();
  void chkTrayIconClick();
  void TrayIconClick();
  void chkAutoStartUpClick();
  void btnDesktopShortcutClick();
  void btnPaintDesktopClick();
  void ClearClick();
  void btnAgreeClick();
  void mnuExitClick();
  // There is no update check in this program: both return at once.
  void CheckUpdates(bool force);
  void mnuUpdatesClick();
  void mxWebUpdateUpdateAvailable(const std::string& newVersion, const std::string& currentVersion);
  void mxWebUpdateNoUpdateFound();
  void mxWebUpdateDownloadError();
  void mxWebUpdateClientFileExists(std::string& folder);
  void mxWebUpdateAfterDownload(const std::string& folder);
  // Decides for a hint about to show whether it shows and what the status bar says.
  bool CanShowHint(QWidget* widget);

  // Whether "Minimize to tray" takes effect: only where the desktop has a tray.
  bool MinimizeToTray() const;
  // The shape of the window: everything but the Grid page's see-through pixels.
  QRegion WindowShape() const;

  // The controls, named as the form names them.
  QTabWidget* PageControl = nullptr;
  QWidget* tabMain = nullptr;
  QWidget* tabSettings = nullptr;
  QWidget* tabAbout = nullptr;
  QWidget* tabLicense = nullptr;
  TCellGrid* CellGrid = nullptr;
  QSlider* trkAlpha = nullptr;
  QSpinBox* spnDistX = nullptr;
  QSpinBox* spnDistY = nullptr;
  QSpinBox* spnLineThick = nullptr;
  QPushButton* btnPaintDesktop = nullptr;
  QPushButton* Clear = nullptr;
  QGroupBox* grpSystem = nullptr;
  QPushButton* btnDesktopShortcut = nullptr;
  QCheckBox* chkAutoStartUp = nullptr;
  QCheckBox* chkTrayIcon = nullptr;
  QRadioButton* radHintsOff = nullptr;
  QRadioButton* radHintsTooltips = nullptr;
  QRadioButton* radHintsStatBar = nullptr;
  QLabel* lblHideHint = nullptr;
  QSpinBox* spnHideHint = nullptr;
  QSpinBox* spnAutoUpdate = nullptr;
  QCheckBox* chkViewStatBar = nullptr;
  QLabel* lblNameAbout = nullptr;
  QLabel* lblVersion = nullptr;
  QLabel* lblCopyRight = nullptr;
  TInternetLabel* lblContact = nullptr;
  QPlainTextEdit* mmoLicense = nullptr;
  QPushButton* btnAgree = nullptr;
  QStatusBar* stsBar = nullptr;
  QSystemTrayIcon* TrayIcon = nullptr;  // only where the desktop has a tray
  QMenu* PopupMenu = nullptr;
  QAction* mnuPaint = nullptr;
  QAction* mnuClear = nullptr;
  QAction* mnuExit = nullptr;
  TmxWebUpdate* mxWebUpdate = nullptr;
  TDesktopGrid* DesktopGrid = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void UpdateShape();
  void ShowStatusText(const QString& text);

  std::string FIniFileName;
  bool FFirstRun = false;
  bool FSaved = false;
  double FLastCheck = 0;
  bool FMinimizeToTray = true;
  int FHintHidePause = -1;
};

}  // namespace vexil
