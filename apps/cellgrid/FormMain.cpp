/*
 * Builds and runs the main window of a counting-grid program, whose Grid page lets the desktop
 * show through between the lines. The constructor makes the controls and the fixed texts;
 * InitializeWindow has to follow it, as it loads the settings file and picks the pages to show.
 * After that a changed control calls its handler, which passes the value to the grid panel, and
 * the panel's change callback has the window mask worked out again. A separate overlay window can
 * draw the same grid over a whole screen. Closing, session end, quitting and the destructor all
 * ask for the settings to be saved, and the first one to ask does it.
 */
#include "FormMain.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <climits>
#include <clocale>
#include <cmath>
#include <filesystem>

#include "ContigDefBox.h"
#include "InternetLabel.h"
#include "QtPlatform.h"
#include "VexilErrors.h"
#include "VexilHelp.h"
#include "VexilIniFile.h"
#include "VexilPlatform.h"
#include "VexilTPU.h"

namespace vexil {

namespace {

// LoadSettings and SaveSettings share these section names, so changing one makes the values
// already stored under it unreachable.
constexpr const char* kSecWindow = "WindowState";
constexpr const char* kSecUpdates = "Updates";
constexpr const char* kSecSettings = "Settings";

// These must match the order of the addTab calls in BuildControls. The same numbers are stored as
// Last_used_tab, so a new order would also change the meaning of existing settings files.
constexpr int kTabGrid = 0, kTabSettings = 1, kTabAbout = 2, kTabLicense = 3;

constexpr const char* kLicenseText =
    "Tallicor - license agreement\n"
    "\n"
    "Tallicor is given to you free of charge, as it is, without any warranty: the makers are "
    "not liable for any damage or loss that comes from its use.\n"
    "\n"
    "You may use Tallicor for any purpose, at home, in teaching and in research, and you may "
    "give unchanged copies of it to others, free of charge.\n"
    "\n"
    "You may not sell Tallicor, nor hand it on under another name.\n"
    "\n"
    "Counts made with the help of the grid are your own: check them before you rely on them.\n"
    "\n"
    "Click \"I agree\" to accept this agreement and start using the program.";

// The program's icon: a small counting grid.
QIcon TallicorIcon() {
  QPixmap pix(32, 32);
  pix.fill(TColorToQColor(clAqua));
  QPainter p(&pix);
  const QColor line = TColorToQColor(kGridLineColor);
  // With a distance of 10 and a width of 2 the lines lie at 1, 11, 21 and 31 and start one pixel
  // earlier, at 0, 10, 20 and 30. The last one covers pixels 30 and 31 and so just fits the 32.
  for (const TGridRect& r : GridLineRects(32, 32, 10, 10, 2))
    p.fillRect(QRect(r.Left, r.Top, r.Width, r.Height), line);
  // The painter has to let go of the pixmap before it is copied into the icon; left alone it would
  // still be active during the return.
  p.end();
  return QIcon(pix);
}

// The clients of the page control with their own window-coloured background; the Grid page is
// left see-through.
class TFormClient : public QWidget {
 public:
  using QWidget::QWidget;
  // Gives the part to leave unpainted, in this widget's own coordinates. An empty rectangle leaves
  // nothing out.
  std::function<QRect()> Hole;

 protected:
  // Fills the widget with the window colour except for the hole. The hole is asked for at each
  // paint, so it follows the current page and the panel's place without being stored here.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QRegion region(rect());
    if (Hole) region -= Hole();
    p.setClipRegion(region);
    p.fillRect(rect(), palette().window());
  }
};

// Makes a page that fills its own background. The window is translucent, so a page that did not
// would let the desktop show through between its controls.
QWidget* Page(QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setAutoFillBackground(true);
  return page;
}

QLabel* BoldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}

// Sets the object name and returns the same pointer with its own type, so that a control can be
// made, named and assigned in one expression.
template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

}  // namespace

// ---- Settings folder and first run -----------------------------------------------------

std::string SettingsFolderFor(std::string_view name, bool besideProgram,
                              const std::string& programFolder, const std::string& appDataFolder) {
  // Beside the program the folder is used as it is, without the name. Otherwise the name becomes a
  // subfolder: "/a" and "Tallicor" give "/a/Tallicor/". The closing delimiter lets callers append
  // a file name directly.
  std::string folder =
      besideProgram
          ? programFolder
          : (appDataFolder.empty() ? std::string()
                                   : WithTrailingDelimiter(appDataFolder) + std::string(name));
  return WithTrailingDelimiter(folder);
}

std::string SettingsFolderFor(std::string_view name) {
  // The settings live in the user's configuration folder for every user, root included: a
  // program folder such as /usr/bin is no place for a settings file. Only when no such folder
  // can be found do they go beside the program.
  const std::string appData = ShellFolderPath(kCsidlAppData);
  // An empty configuration folder is what selects the place beside the program, so the two choices
  // cannot disagree.
  const std::string folder = SettingsFolderFor(name, appData.empty(), ProgramFolder(), appData);
  // Asking for the folder also creates it when it is absent, so that a settings file can be
  // written there later.
  if (!folder.empty() && !FolderExists(folder)) CreateFolderTree(folder);
  return folder;
}

std::string TallicorIniFileName() {
  return SettingsFolderFor("Tallicor") + "Tallicor.ini";
}

std::string TallicorCaption(const std::string& webAddress) {
  return webAddress.empty() ? std::string("Tallicor") : "Tallicor - " + webAddress;
}

// Takes a missing settings file as the sign of a first run. It has to be asked before SaveSettings
// has created the file. The error_code form does not throw on a file system error; such a path
// counts as missing.
bool DetectFirstRun(const std::string& iniFileName) {
  std::error_code ec;
  return !std::filesystem::exists(iniFileName, ec);
}

// ---- Dates -----------------------------------------------------------------------------

namespace {
// Day 0 of the date numbers, so 1 is 1899-12-31 and 2 is 1900-01-01.
constexpr std::chrono::sys_days kDayZero{std::chrono::year{1899} / 12 / 30};
}

// Turns a day number into yyyy-mm-dd text, the form that TextToDate reads back. 45000 gives
// 2023-03-15. A time of day in the fraction is dropped.
std::string DateToText(double date) {
  using namespace std::chrono;
  // NaN, infinities and far-off values become day 0. The limit of 3,000,000 days, about 8,200
  // years either way, keeps the cast to a whole number in range and the text within the 16
  // characters of the buffer.
  if (!std::isfinite(date) || std::fabs(date) > 3.0e6) date = 0;
  // Rounding down rather than towards zero keeps each fraction on its own day before day 0 as
  // well: -0.5 belongs to day -1.
  const year_month_day ymd{kDayZero + days{static_cast<long>(std::floor(date))}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

// The reverse of DateToText: reads exactly yyyy-mm-dd, with spaces allowed around it, and gives
// the default for anything else.
double TextToDate(std::string_view text, double defaultValue) {
  using namespace std::chrono;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The length is tested first, which is what makes the indexes 4 and 7 and the fixed digit
  // positions below valid.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return defaultValue;
  // Reads a fixed run of digits into out. Anything but 0 to 9 fails, so signs and inner spaces are
  // refused; with at most four digits the sum cannot overflow.
  auto number = [&](std::size_t from, std::size_t len, int& out) {
    out = 0;
    for (std::size_t i = from; i < from + len; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y = 0, m = 0, d = 0;
  if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d)) return defaultValue;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  // Refuses digits that form no calendar day, such as 2023-02-30.
  if (!ymd.ok()) return defaultValue;
  // Whole days since day 0: 1900-01-01 gives 2.
  return static_cast<double>((sys_days{ymd} - kDayZero).count());
}

// ---- Components --------------------------------------------------------------------------

TmxWebUpdate::TmxWebUpdate(QObject* parent) : QObject(parent) {}

// A top-level window without a parent, so whoever makes it has to delete it. The flags keep it
// above other windows, let mouse input pass through to what lies below, refuse the focus and, on
// X11, leave the window manager out of its placement.
TDesktopGrid::TDesktopGrid()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint) {
  setObjectName(QStringLiteral("DesktopGrid"));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QStringLiteral("Tallicor grid"));
}

// Lays the overlay over one screen. A repeated call reuses the same window with the new distances;
// without a screen nothing changes, and a grid already shown stays.
void TDesktopGrid::PaintGrid(QScreen* screen, int distanceX, int distanceY) {
  if (!screen) return;
  // paintEvent reads these two, so they must be set before the window is shown or repainted.
  FDistanceX = distanceX;
  FDistanceY = distanceY;
  const QRect area = screen->geometry();
  setScreen(screen);
  setGeometry(area);
  // Nothing but the lines belongs to the window, so the rest of the screen stays as it is
  // even where no compositor can show a translucent window.
  setMask(GridLineRegion(area.size(), distanceX, distanceY, 1));
  show();
  raise();
  // When the overlay is already up, show() does nothing, so the repaint with new distances has to
  // be asked for.
  update();
}

// Hiding is enough to take the lines away, and it keeps the window for the next PaintGrid.
void TDesktopGrid::Clear() {
  hide();
}

void TDesktopGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor line = TColorToQColor(kGridLineColor);
  // The size, the distances and the line width of 1 have to match those given to the mask in
  // PaintGrid. Otherwise lines would be cut off, or parts of the mask would stay unpainted.
  for (const TGridRect& r : GridLineRects(width(), height(), FDistanceX, FDistanceY, 1))
    p.fillRect(QRect(r.Left, r.Top, r.Width, r.Height), line);
}

// ---- The window ------------------------------------------------------------------------

TMainForm::TMainForm(std::string iniFileName, bool firstRun, QWidget* parent)
    : QMainWindow(parent), FIniFileName(std::move(iniFileName)), FFirstRun(firstRun) {
  setObjectName(QStringLiteral("MainForm"));
  // FormCreate writes into labels that BuildControls makes, so this order is fixed.
  BuildControls();
  FormCreate();
}

TMainForm::~TMainForm() {
  // The child controls still exist here, as the base class deletes them later, so their values can
  // still be read. After an earlier save this call does nothing.
  SaveSettings(true);
  // The overlay has no parent, so no other object deletes it.
  delete DesktopGrid;
}

// Makes the controls, gives them their starting values and connects the signals last. Because of
// that order the starting values run no handler, which is why InitializeWindow calls some handlers
// itself.
void TMainForm::BuildControls() {
  // With this the window has no background of its own; the pages, the client and the status bar
  // fill theirs, and the Grid page stays clear.
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowIcon(TallicorIcon());

  auto* client = new TFormClient(this);
  // Returns the grid panel's place while the Grid page is in front and an empty rectangle
  // otherwise, so that the client paints its whole area behind the other pages.
  client->Hole = [this]() {
    if (!PageControl || PageControl->currentWidget() != tabMain || !CellGrid) return QRect();
    return QRect(CellGrid->mapTo(this->centralWidget(), QPoint(0, 0)), CellGrid->size());
  };
  setCentralWidget(client);
  auto* clientLayout = new QVBoxLayout(client);
  clientLayout->setContentsMargins(0, 0, 0, 0);

  PageControl = Named(new QTabWidget(client), "PageControl");
  PageControl->setDocumentMode(true);  // no pane frame over the see-through Grid page
  clientLayout->addWidget(PageControl);

  // Grid
  tabMain = Named(new QWidget(PageControl), "tabMain");
  auto* gridLayout = new QVBoxLayout(tabMain);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  CellGrid = Named(new TCellGrid(tabMain), "CellGrid");
  gridLayout->addWidget(CellGrid);
  PageControl->addTab(tabMain, QStringLiteral("Grid"));

  // Settings
  tabSettings = Named(Page(PageControl), "tabSettings");
  auto* settingsLayout = new QHBoxLayout(tabSettings);
  auto* left = new QVBoxLayout;
  settingsLayout->addLayout(left, 1);

  left->addWidget(new QLabel(QStringLiteral("Form opacity:"), tabSettings));
  trkAlpha = Named(new QSlider(Qt::Horizontal, tabSettings), "trkAlpha");
  // The lower end keeps the window visible: 50 of 255 is an opacity of about 0.2. A stored value
  // outside the range is clamped by the slider, so 0 comes back as 50.
  trkAlpha->setRange(50, 255);
  trkAlpha->setValue(245);
  trkAlpha->setTickInterval(25);
  trkAlpha->setTickPosition(QSlider::TicksBothSides);
  trkAlpha->setCursor(Qt::PointingHandCursor);
  left->addWidget(trkAlpha);

  left->addSpacing(8);
  left->addWidget(BoldLabel(QStringLiteral("Grid:"), tabSettings));
  auto* cellRow = new QHBoxLayout;
  cellRow->addWidget(new QLabel(QStringLiteral("Cell size:"), tabSettings));
  // Both distances get the same range and start. The spin box clamps stored values too, so the
  // grid gets no distance below 2 from here.
  auto makeDist = [this](const char* name, const char* hint) {
    auto* spin = Named(new QSpinBox(tabSettings), name);
    spin->setRange(2, 10000);
    spin->setSingleStep(10);
    spin->setValue(90);
    spin->setToolTip(QString::fromUtf8(hint));
    return spin;
  };
  spnDistX = makeDist("spnDistX", "Distance between lines on X ");
  spnDistY = makeDist("spnDistY", "Distance between lines on Y ");
  cellRow->addWidget(spnDistX);
  cellRow->addWidget(new QLabel(QStringLiteral("X"), tabSettings));
  cellRow->addWidget(spnDistY);
  cellRow->addStretch();
  left->addLayout(cellRow);
  auto* widthRow = new QHBoxLayout;
  widthRow->addWidget(new QLabel(QStringLiteral("Line width:"), tabSettings));
  spnLineThick = Named(new QSpinBox(tabSettings), "spnLineThick");
  spnLineThick->setRange(1, 10);
  spnLineThick->setValue(1);
  spnLineThick->setToolTip(QStringLiteral("Line thickness"));
  widthRow->addWidget(spnLineThick);
  widthRow->addStretch();
  left->addLayout(widthRow);

  left->addSpacing(8);
  left->addWidget(BoldLabel(QStringLiteral("Paint on desktop:"), tabSettings));
  auto* paintRow = new QHBoxLayout;
  btnPaintDesktop =
      Named(new QPushButton(QStringLiteral("Paint on desktop"), tabSettings), "btnPaintDesktop");
  btnPaintDesktop->setToolTip(QStringLiteral(
      "This will paint the grid directly over your desktop and all your visible windows."));
  Clear = Named(new QPushButton(QStringLiteral("Clear"), tabSettings), "Clear");
  Clear->setToolTip(QStringLiteral("Restore the desktop (delete the grid lines)"));
  paintRow->addWidget(btnPaintDesktop);
  paintRow->addWidget(Clear);
  paintRow->addStretch();
  left->addLayout(paintRow);
  left->addStretch();

  grpSystem = Named(new QGroupBox(QStringLiteral("Settings"), tabSettings), "grpSystem");
  settingsLayout->addWidget(grpSystem, 1);
  auto* sys = new QVBoxLayout(grpSystem);
  btnDesktopShortcut =
      Named(new QPushButton(QStringLiteral("Create shortcut"), grpSystem), "btnDesktopShortcut");
  btnDesktopShortcut->setToolTip(QStringLiteral("Create a shortcut to this program on desktop"));
  auto* shortcutRow = new QHBoxLayout;
  shortcutRow->addWidget(btnDesktopShortcut);
  shortcutRow->addStretch();
  sys->addLayout(shortcutRow);
  chkAutoStartUp =
      Named(new QCheckBox(QStringLiteral("Start at login"), grpSystem), "chkAutoStartUp");
  chkAutoStartUp->setToolTip(QStringLiteral("This program will start at login"));
  sys->addWidget(chkAutoStartUp);
  chkTrayIcon = Named(new QCheckBox(QStringLiteral("Minimize to tray"), grpSystem), "chkTrayIcon");
  chkTrayIcon->setChecked(true);
  sys->addWidget(chkTrayIcon);
  // The three radio buttons exclude each other because they share the parent grpSystem. Moving one
  // to another parent would break that.
  radHintsOff =
      Named(new QRadioButton(QStringLiteral("Turn off the embeded help system"), grpSystem),
            "radHintsOff");
  radHintsOff->setToolTip(QStringLiteral(
      "Don't use the embeded help system. No pop-up will appear and no info will be displayed "
      "in status bar."));
  radHintsTooltips = Named(new QRadioButton(QStringLiteral("Show help as tool-tips"), grpSystem),
                           "radHintsTooltips");
  radHintsTooltips->setToolTip(QStringLiteral(
      "Show a hint when you hold the mouse cursor over an item (button, checkbox, etc)"));
  radHintsTooltips->setChecked(true);
  radHintsStatBar =
      Named(new QRadioButton(QStringLiteral("Show help in status bar also"), grpSystem),
            "radHintsStatBar");
  radHintsStatBar->setToolTip(QStringLiteral("Show information about an item in status bar."));
  sys->addWidget(radHintsOff);
  sys->addWidget(radHintsTooltips);
  sys->addWidget(radHintsStatBar);
  auto* hideRow = new QHBoxLayout;
  lblHideHint = Named(new QLabel(QStringLiteral("Hide hint after"), grpSystem), "lblHideHint");
  spnHideHint = Named(new QSpinBox(grpSystem), "spnHideHint");
  spnHideHint->setRange(800, 20000);
  spnHideHint->setSingleStep(100);
  spnHideHint->setValue(4000);
  auto* lblMs = new QLabel(QStringLiteral("miliseconds."), grpSystem);
  hideRow->addWidget(lblHideHint);
  hideRow->addWidget(spnHideHint);
  hideRow->addWidget(lblMs);
  hideRow->addStretch();
  sys->addLayout(hideRow);
  auto* updateRow = new QHBoxLayout;
  auto* lblUpdate = new QLabel(QStringLiteral("Update interval (days):"), grpSystem);
  lblUpdate->setToolTip(QStringLiteral("Not ready yet"));
  spnAutoUpdate = Named(new QSpinBox(grpSystem), "spnAutoUpdate");
  // The whole int range lets a stored number pass through unclamped. The field is disabled, so the
  // user cannot change it.
  spnAutoUpdate->setRange(INT_MIN, INT_MAX);
  spnAutoUpdate->setValue(3);
  spnAutoUpdate->setEnabled(false);
  // The size hint allows for the longest number in the range, which here would be far wider than
  // the other fields.
  spnAutoUpdate->setMaximumWidth(spnHideHint->sizeHint().width());
  spnAutoUpdate->setToolTip(QStringLiteral("Auto update interval (days)"));
  updateRow->addWidget(lblUpdate);
  updateRow->addWidget(spnAutoUpdate);
  updateRow->addStretch();
  sys->addLayout(updateRow);
  chkViewStatBar =
      Named(new QCheckBox(QStringLiteral("View status bar"), grpSystem), "chkViewStatBar");
  sys->addWidget(chkViewStatBar);
  sys->addStretch();
  PageControl->addTab(tabSettings, QStringLiteral("Settings"));

  // About
  tabAbout = Named(Page(PageControl), "tabAbout");
  auto* about = new QVBoxLayout(tabAbout);
  lblNameAbout = Named(new QLabel(QStringLiteral("Tallicor"), tabAbout), "lblNameAbout");
  lblNameAbout->setAlignment(Qt::AlignHCenter);
  QFont nameFont(QStringLiteral("Arial Black"));
  nameFont.setPixelSize(16);
  nameFont.setBold(true);
  lblNameAbout->setFont(nameFont);
  lblVersion = Named(new QLabel(tabAbout), "lblVersion");
  lblCopyRight = Named(new QLabel(tabAbout), "lblCopyRight");
  lblContact = Named(new TInternetLabel(QStringLiteral("Contact us"), tabAbout), "lblContact");
  lblContact->SetNotVisitedColor(clRed);
  QFont linkFont = lblContact->font();
  linkFont.setUnderline(true);
  lblContact->setFont(linkFont);
  about->addWidget(lblNameAbout);
  about->addSpacing(12);
  // The cast gives the list a single element type; with a TInternetLabel pointer among QLabel
  // pointers the loop would not compile.
  for (QLabel* label : {lblVersion, lblCopyRight, static_cast<QLabel*>(lblContact)}) {
    label->setAlignment(Qt::AlignHCenter);
    about->addWidget(label, 0, Qt::AlignHCenter);
  }
  about->addStretch();
  PageControl->addTab(tabAbout, QStringLiteral("About"));

  // License
  tabLicense = Named(Page(PageControl), "tabLicense");
  auto* license = new QVBoxLayout(tabLicense);
  mmoLicense = Named(new QPlainTextEdit(tabLicense), "mmoLicense");
  mmoLicense->setReadOnly(true);
  mmoLicense->setFrameShape(QFrame::NoFrame);
  mmoLicense->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoLicense->setPlainText(QString::fromUtf8(kLicenseText));
  btnAgree = Named(new QPushButton(QStringLiteral("I agree"), tabLicense), "btnAgree");
  btnAgree->setDefault(true);
  btnAgree->setAutoDefault(true);
  license->addWidget(mmoLicense);
  auto* agreeRow = new QHBoxLayout;
  agreeRow->addStretch();
  agreeRow->addWidget(btnAgree);
  license->addLayout(agreeRow);
  PageControl->addTab(tabLicense, QStringLiteral("License"));

  stsBar = Named(new QStatusBar(this), "stsBar");
  stsBar->setAutoFillBackground(true);
  stsBar->setSizeGripEnabled(false);
  setStatusBar(stsBar);
  // The bar stays hidden until its check box or an update message shows it.
  stsBar->hide();

  // The tray's menu; its commands also work from the window through their shortcuts.
  PopupMenu = Named(new QMenu(this), "PopupMenu");
  mnuPaint = Named(PopupMenu->addAction(QStringLiteral("Paint on desktop")), "mnuPaint");
  mnuPaint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  mnuClear = Named(PopupMenu->addAction(QStringLiteral("Clear")), "mnuClear");
  mnuClear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  PopupMenu->addSeparator();
  mnuExit = Named(PopupMenu->addAction(QStringLiteral("E&xit")), "mnuExit");
  addAction(mnuPaint);
  addAction(mnuClear);
  // Without a system tray no icon is made, so code that uses TrayIcon has to test it first. The
  // icon is not shown here but when the window is minimized.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    TrayIcon = Named(new QSystemTrayIcon(windowIcon(), this), "TrayIcon");
    TrayIcon->setContextMenu(PopupMenu);
    TrayIcon->setToolTip(QStringLiteral("Tallicor"));
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
              // A single or double click brings the window back. Other reasons, such as the one
              // that opens the menu, are left alone.
              if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
                TrayIconClick();
            });
  }

  mxWebUpdate = Named(new TmxWebUpdate(this), "mxWebUpdate");
  mxWebUpdate->OnUpdateAvailable = [this](const std::string& n, const std::string& c) {
    mxWebUpdateUpdateAvailable(n, c);
  };
  mxWebUpdate->OnNoUpdateFound = [this] { mxWebUpdateNoUpdateFound(); };
  mxWebUpdate->OnDownloadError = [this] { mxWebUpdateDownloadError(); };
  // The string is passed by reference so that the handler can hand a folder back to the component.
  mxWebUpdate->OnClientFileExists = [this](std::string& f) { mxWebUpdateClientFileExists(f); };
  mxWebUpdate->OnAfterDownload = [this](const std::string& f) { mxWebUpdateAfterDownload(f); };

  DesktopGrid = new TDesktopGrid;

  connect(trkAlpha, &QSlider::valueChanged, this, [this] { trkAlphaChange(); });
  connect(spnDistX, &QSpinBox::valueChanged, this, [this] { spnDistXChange(); });
  connect(spnDistY, &QSpinBox::valueChanged, this, [this] { spnDistYChange(); });
  connect(spnLineThick, &QSpinBox::valueChanged, this, [this] { spnLineThickChange(); });
  connect(spnHideHint, &QSpinBox::valueChanged, this, [this] { spnHideHintChange(); });
  connect(chkViewStatBar, &QCheckBox::toggled, this, [this] { chkViewStatBarClick(); });
  connect(chkTrayIcon, &QCheckBox::toggled, this, [this] { chkTrayIconClick(); });
  connect(chkAutoStartUp, &QCheckBox::toggled, this, [this] { chkAutoStartUpClick(); });
  connect(btnDesktopShortcut, &QPushButton::clicked, this, [this] { btnDesktopShortcutClick(); });
  connect(btnPaintDesktop, &QPushButton::clicked, this, [this] { btnPaintDesktopClick(); });
  connect(Clear, &QPushButton::clicked, this, [this] { ClearClick(); });
  connect(btnAgree, &QPushButton::clicked, this, [this] { btnAgreeClick(); });
  connect(mnuPaint, &QAction::triggered, this, [this] { btnPaintDesktopClick(); });
  connect(mnuClear, &QAction::triggered, this, [this] { ClearClick(); });
  connect(mnuExit, &QAction::triggered, this, [this] { mnuExitClick(); });
  // The window has holes only on the Grid page, so a change of page changes the mask.
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { UpdateShape(); });
  // This closes the path from a spin box to the screen: the value goes to the handler, the handler
  // to the panel, and the panel calls back here for a new mask.
  CellGrid->OnGridChanged = [this] { UpdateShape(); };
  CellGrid->installEventFilter(this);
  // Tool-tip events are delivered to the single controls. A filter on the application sees them
  // without being installed on each control.
  qApp->installEventFilter(this);
  // The end of the user's session writes the settings like a close does.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { SaveSettings(true); });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { SaveSettings(true); });

  // The size used when the settings file holds no position, since LoadSettings resizes the window
  // only when it does.
  resize(609, 389);
}

// Fills in what is known without the settings file: number format, current folder, caption and the
// texts of the About page.
void TMainForm::FormCreate() {
  // Numbers are read and shown with "." whatever the user's locale says.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  lblHideHint->setToolTip(QStringLiteral(
      "The hints will automatically disappear after this interval.\r\nIf you don't have time to "
      "read the hints, please increase this value with few seconds."));
  if (const std::string folder = ProgramFolder(); !folder.empty()) {
    if (::chdir(folder.c_str()) != 0) {
      // The program opens nothing by a relative name; another current folder does no harm.
    }
  }
  setWindowTitle(QString::fromStdString(TallicorCaption(WebLinks().HomePage)));
  lblCopyRight->setText(QString::fromUtf8(kTallicorCopyright));
  lblVersion->setText(QStringLiteral("Version ") + QString::fromStdString(ProgramVersionText()) +
                      QStringLiteral("  (beta)"));
  lblContact->SetLink(WebLinks().HomePage);
  // Without a home page there is nothing to link to, so the label is hidden, and the caption is
  // then the bare name.
  lblContact->setVisible(!WebLinks().HomePage.empty());
  lblNameAbout->setText(QStringLiteral("Tallicor"));
}

// ---- Settings ----------------------------------------------------------------------------

void TMainForm::LoadSettings() {
  // Reads the stored values into the controls, whose signals are already connected, so each value
  // that differs from the present one runs its handler at once. Values that match run nothing.
  const TVexilIniFile ini(FIniFileName);

  const int tab = ini.ReadInteger(kSecWindow, "Last_used_tab", 1);
  // An index that names no page, such as 7 or -1, falls back to Settings instead of being handed
  // to the tab widget.
  PageControl->setCurrentIndex(tab >= 0 && tab < PageControl->count() ? tab : kTabSettings);
  const bool maximized = ini.ReadBool(kSecWindow, "Maximized", false);
  if (maximized) setWindowState(windowState() | Qt::WindowMaximized);
  // SaveSettings stores no position for a maximized window, so none is used for one either.
  // Without a stored Left the placement is left to the system.
  if (!maximized && ini.ValueExists(kSecWindow, "Left")) {
    const int l = ini.ReadInteger(kSecWindow, "Left", 50);
    const int t = ini.ReadInteger(kSecWindow, "Top", 50);
    int w = ini.ReadInteger(kSecWindow, "Width", 610);
    int h = ini.ReadInteger(kSecWindow, "Height", 390);
    // An absurd size is replaced on its own, so a bad width still leaves a good height in use.
    if (w < 1 || w > 100000) w = 610;
    if (h < 1 || h > 100000) h = 390;
    QPoint pos(l, t);
    // A window stored where no screen is now would never be seen again.
    bool onScreen = false;
    // Overlapping any screen's usable area by a single pixel is enough for the position to be
    // kept.
    for (const QScreen* s : QGuiApplication::screens())
      onScreen = onScreen || s->availableGeometry().intersects(QRect(pos, QSize(w, h)));
    // Only the position is replaced; the stored size is still used.
    if (!onScreen) pos = QPoint(50, 50);
    resize(w, h);
    move(pos);
  }
  // Text that is not a valid date gives day 0.
  FLastCheck = TextToDate(ini.ReadString(kSecUpdates, "LastCheck", ""), 0);
  spnAutoUpdate->setValue(ini.ReadInteger(kSecUpdates, "spnAutoUpdate", 4));
  spnHideHint->setValue(ini.ReadInteger(kSecSettings, "spnHideHint", 4100));
  trkAlpha->setValue(ini.ReadInteger(kSecSettings, "spnOpacity", 245));
  spnDistX->setValue(ini.ReadInteger(kSecSettings, "spnDistX", 90));
  spnDistY->setValue(ini.ReadInteger(kSecSettings, "spnDistY", 90));
  spnLineThick->setValue(ini.ReadInteger(kSecSettings, "spnLineThick", 1));
  chkTrayIcon->setChecked(ini.ReadBool(kSecSettings, "chkTrayIcon", true));
  // One of the three is always on: a file that turns all of them off keeps the tool-tips.
  const bool off = ini.ReadBool(kSecSettings, "radHintsOff", false);
  const bool tips = ini.ReadBool(kSecSettings, "radHintsTooltips", true);
  const bool statBar = ini.ReadBool(kSecSettings, "radHintsStatBar", false);
  // When a file turns on more than one, the status bar wins over tool-tips, and tool-tips over
  // off. Off therefore counts only when the other two are false, as SaveSettings writes them.
  if (statBar)
    radHintsStatBar->setChecked(true);
  else if (tips)
    radHintsTooltips->setChecked(true);
  else if (off)
    radHintsOff->setChecked(true);
  // The box starts unticked, so a stored true fires its handler and registers the start at login
  // again at each run. A stored false changes nothing and runs nothing.
  chkAutoStartUp->setChecked(ini.ReadBool(kSecSettings, "chkAutoStartUp", false));
}

// Writes the settings at most once in the window's life. Unattended says that no user may be there
// to answer, so a failure goes to the console instead of a message box.
void TMainForm::SaveSettings(bool unattended) {
  if (FSaved) return;
  // Set before the writing starts, so a call that arrives while the error box is open returns at
  // once.
  FSaved = true;
  TVexilIniFile ini(FIniFileName);
  bool ok = true;
  const bool maximized = isMaximized();
  // For a maximized window the position and size already in the file are left alone, so they are
  // not replaced by those of the full screen.
  if (!maximized) {
    // A minimized window reports its normal geometry instead. Otherwise pos() is taken, which
    // includes the window frame just as move() in LoadSettings does; a position without the frame
    // would make the window creep at each start.
    const QRect g = isMinimized() ? normalGeometry() : QRect(pos(), size());
    // The write stands before "&& ok" throughout, so one failed write does not stop the later ones
    // from being tried.
    ok = ini.WriteInteger(kSecWindow, "Left", g.x()) && ok;
    ok = ini.WriteInteger(kSecWindow, "Top", g.y()) && ok;
    ok = ini.WriteInteger(kSecWindow, "Width", g.width()) && ok;
    ok = ini.WriteInteger(kSecWindow, "Height", g.height()) && ok;
  }
  ok = ini.WriteBool(kSecSettings, "chkTrayIcon", chkTrayIcon->isChecked()) && ok;
  ok = ini.WriteBool(kSecWindow, "Maximized", maximized) && ok;
  ok = ini.WriteInteger(kSecWindow, "Last_used_tab", PageControl->currentIndex()) && ok;
  ok = ini.WriteInteger(kSecUpdates, "spnAutoUpdate", spnAutoUpdate->value()) && ok;
  ok = ini.WriteString(kSecUpdates, "LastCheck", DateToText(FLastCheck)) && ok;
  ok = ini.WriteInteger(kSecSettings, "spnHideHint", spnHideHint->value()) && ok;
  ok = ini.WriteInteger(kSecSettings, "spnOpacity", trkAlpha->value()) && ok;
  ok = ini.WriteInteger(kSecSettings, "spnDistX", spnDistX->value()) && ok;
  ok = ini.WriteInteger(kSecSettings, "spnDistY", spnDistY->value()) && ok;
  ok = ini.WriteInteger(kSecSettings, "spnLineThick", spnLineThick->value()) && ok;
  ok = ini.WriteBool(kSecSettings, "radHintsOff", radHintsOff->isChecked()) && ok;
  ok = ini.WriteBool(kSecSettings, "radHintsTooltips", radHintsTooltips->isChecked()) && ok;
  ok = ini.WriteBool(kSecSettings, "radHintsStatBar", radHintsStatBar->isChecked()) && ok;
  ok = ini.WriteBool(kSecSettings, "chkAutoStartUp", chkAutoStartUp->isChecked()) && ok;
  // A settings file that cannot be read is left as it is, so the user must hear why the
  // settings of this run are not kept.
  if (ok) return;
  const std::string text = "Cannot save the settings.CRLF" + FIniFileName;
  (unattended ? ShowErrorOnConsole : ShowErrorBox)(text);
}

// The second half of the start, to be called once after the constructor: loads the settings, then
// chooses the pages by whether this is a first run, then applies what the loading did not.
void TMainForm::InitializeWindow() {
  LoadSettings();

  QPalette tips = QToolTip::palette();
  tips.setColor(QPalette::ToolTipBase, TColorToQColor(12632208));
  tips.setColor(QPalette::ToolTipText, Qt::black);
  QToolTip::setPalette(tips);
  SetHintPause(350);

  if (FFirstRun) {
    // The License page is shown and made current before the others are hidden, so that the tab
    // widget does not have to pick another current page itself. This also overrides the page that
    // LoadSettings chose.
    PageControl->setTabVisible(kTabLicense, true);
    PageControl->setCurrentIndex(kTabLicense);
    for (int i : {kTabGrid, kTabSettings, kTabAbout}) PageControl->setTabVisible(i, false);
    try {
      CreateProgramShortcut("Tallicor", true);
    } catch (const std::exception&) {
      // Without a desktop folder there is nowhere to put the shortcut; the button can try again.
    }
  } else {
    // The stored page may be the License page, which is hidden in the next step, so Settings takes
    // its place.
    if (PageControl->currentIndex() == kTabLicense) PageControl->setCurrentIndex(kTabSettings);
    PageControl->setTabVisible(kTabLicense, false);
  }

  // Setting a control to the value it already has sends no signal. The distance boxes start at 90
  // but the panel at 40, so a stored 90 would otherwise leave the panel at 40. The line width
  // needs no such call, as the box and the panel both start at 1.
  spnDistXChange();
  spnDistYChange();
  trkAlphaChange();
  chkViewStatBarClick();
  // The handlers above ask for a new mask only when a distance really changes, so the first one is
  // made here in any case.
  UpdateShape();
}

// ---- Handlers ------------------------------------------------------------------------------

void TMainForm::trkAlphaChange() {
  // The slider's 0 to 255 scale becomes Qt's 0 to 1: 245 gives about 0.96.
  setWindowOpacity(trkAlpha->value() / 255.0);
}

void TMainForm::spnDistXChange() {
  // The panel ignores an equal value; a new one makes it repaint and call UpdateShape through
  // OnGridChanged.
  CellGrid->SetDistanceX(spnDistX->value());
}

void TMainForm::spnDistYChange() {
  CellGrid->SetDistanceY(spnDistY->value());
}

void TMainForm::spnLineThickChange() {
  CellGrid->SetLineWidth(spnLineThick->value());
}

void TMainForm::spnHideHintChange() {
  // Kept in milliseconds; eventFilter hands it to the tool-tip as its display time.
  FHintHidePause = spnHideHint->value();
}

void TMainForm::chkViewStatBarClick() {
  stsBar->setVisible(chkViewStatBar->isChecked());
}

void TMainForm::chkTrayIconClick() {
  FMinimizeToTray = chkTrayIcon->isChecked();
}

bool TMainForm::MinimizeToTray() const {
  // The option alone is not enough: without a tray icon a hidden window could not be brought back.
  return FMinimizeToTray && TrayIcon;
}

// Undoes the hiding done in changeEvent. The icon goes away again, as it is shown only while the
// window is in the tray.
void TMainForm::TrayIconClick() {
  showNormal();
  raise();
  activateWindow();
  if (TrayIcon) TrayIcon->hide();
}

void TMainForm::chkAutoStartUpClick() {
  const bool on = chkAutoStartUp->isChecked();
  // Only a failed attempt to switch on is corrected. The signal is blocked while the tick is
  // removed, because the handler would otherwise run again and try to unregister.
  if (!SetProgramRunAtLogon(on) && on) {
    // The box shows what is registered: when the entry cannot be written it is not ticked.
    const QSignalBlocker block(chkAutoStartUp);
    chkAutoStartUp->setChecked(false);
  }
}

void TMainForm::btnDesktopShortcutClick() {
  // Here the user asked for the shortcut, so a failure is shown, while InitializeWindow passes
  // over it in silence.
  try {
    CreateProgramShortcut("Tallicor", true);
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  }
}

void TMainForm::btnPaintDesktopClick() {
  DesktopGrid->PaintGrid(QGuiApplication::primaryScreen(), spnDistX->value(), spnDistY->value());
}

void TMainForm::ClearClick() {
  DesktopGrid->Clear();
}

void TMainForm::btnAgreeClick() {
  // The same order as in InitializeWindow, the other way round: the pages are shown and Grid made
  // current before the License page is hidden.
  for (int i : {kTabGrid, kTabSettings, kTabAbout}) PageControl->setTabVisible(i, true);
  PageControl->setCurrentIndex(kTabGrid);
  PageControl->setTabVisible(kTabLicense, false);
  UpdateShape();
}

void TMainForm::mnuExitClick() {
  // Goes through closeEvent, so that the settings are saved and the overlay is taken away.
  close();
}

void TMainForm::CheckUpdates(bool /*force*/) {}

void TMainForm::mnuUpdatesClick() {
  CheckUpdates(true);
}

// The message has no time limit and stays until the next one. While the bar is hidden it cannot be
// seen, so callers whose news matters show the bar first.
void TMainForm::ShowStatusText(const QString& text) {
  stsBar->showMessage(text);
}

void TMainForm::mxWebUpdateUpdateAvailable(const std::string& newVersion,
                                           const std::string& currentVersion) {
  stsBar->show();
  ShowStatusText(QString::fromStdString("A new version was found: " + newVersion +
                                        "   |   Your current version is: " + currentVersion));
}

void TMainForm::mxWebUpdateNoUpdateFound() {
  ShowStatusText(QStringLiteral("Updating: no updates available at this time."));
}

void TMainForm::mxWebUpdateDownloadError() {
  stsBar->show();
  ShowStatusText(QStringLiteral(
      "Updating: error contacting the web site. Please manually check for updates."));
}

void TMainForm::mxWebUpdateClientFileExists(std::string& folder) {
  folder = ProgramFolder() + "Updates/";
  if (!FolderExists(folder)) CreateFolderTree(folder);
}

void TMainForm::mxWebUpdateAfterDownload(const std::string& folder) {
  if (Notifier().Confirm("Info",
                         "Update has been downloaded to \r\n     " + folder + "\r\n" +
                             "Don't forget to close this program, before running the update!" +
                             "\r\n\r\n" + "Do you want to open this folder for you?"))
    ShellOpen(folder);
}

// Decides whether a hint may appear, and as a side effect copies the widget's hint to the status
// bar when that option is on. A null widget is allowed and just skips the copy.
bool TMainForm::CanShowHint(QWidget* widget) {
  if (radHintsOff->isChecked()) return false;
  if (radHintsStatBar->isChecked() && widget) ShowStatusText(widget->toolTip());
  return true;
}

// ---- Window shape and events -----------------------------------------------------------------

QRegion TMainForm::WindowShape() const {
  QRegion shape(rect());
  if (PageControl->currentWidget() != tabMain || !CellGrid->isVisible()) return shape;
  // The panel gives its lines in its own coordinates, so they are shifted by its place in the
  // window; without the shift they would lie too far up and left.
  const QPoint at = CellGrid->mapTo(this, QPoint(0, 0));
  shape -= QRegion(QRect(at, CellGrid->size()));
  shape += CellGrid->LineRegion().translated(at);
  return shape;
}

void TMainForm::UpdateShape() {
  // The mask and the client's hole depend on the same page and panel, so they are renewed
  // together.
  setMask(WindowShape());
  if (centralWidget()) centralWidget()->update();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The mask is built from the window's size, so an old one would cut off the new part of an
  // enlarged window.
  UpdateShape();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // While the program is being terminated, a save error goes to the console, so no message box
  // holds up the end.
  SaveSettings(TTerminationWatch::Terminating());
  // The overlay is a window of its own and would otherwise stay on the screen after this one has
  // closed.
  DesktopGrid->Clear();
  QMainWindow::closeEvent(event);
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && MinimizeToTray()) {
    // The icon is shown before the window is hidden, so that there is a way back to it.
    TrayIcon->show();
    // Hiding waits until the state change has been handled. The state is tested again then,
    // because the window may have been restored in the meantime.
    QTimer::singleShot(0, this, [this] {
      if (isMinimized()) hide();
    });
  }
}

// Does two jobs: renews the mask when the grid panel moves, changes size, appears or disappears,
// and takes over the showing of tool-tips. Returning true ends the event here, false lets it go on
// to its target.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == CellGrid && (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
                              event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    UpdateShape();
    return false;
  }
  if (event->type() == QEvent::ToolTip) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Widgets of other windows and those without a hint keep their normal handling.
    if (!widget || widget->window() != this || widget->toolTip().isEmpty()) return false;
    // With hints turned off the event is swallowed, so Qt does not show the tip by itself.
    if (!CanShowHint(widget)) return true;
    // A negative pause is not used here; the event then goes on, and Qt shows the tip with its own
    // timing.
    if (FHintHidePause >= 0) {
      const auto* help = static_cast<QHelpEvent*>(event);
      QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), FHintHidePause);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace vexil
