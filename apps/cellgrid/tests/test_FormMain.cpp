// Tallicor's window: where its settings live, what it reads and writes, its first run, its
// controls and the grid laid over the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "ContigDefBox.h"
#include "FormMain.h"
#include "InternetLabel.h"
#include "QtPlatform.h"
#include "QtTestHelpers.h"
#include "VexilIniFile.h"
#include "VexilTPU.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using vexil::testing::PumpUntil;
using vexil::testing::RecordingNotifier;
using vexil::testing::TempDir;

// Returns the file's bytes unchanged, or an empty string if it cannot be opened. Binary mode keeps
// the carriage returns, which the round trip test looks for.
std::string ReadFile(const std::string& name) {
  std::string s;
  if (FILE* f = std::fopen(name.c_str(), "rb")) {
    char buf[4096];
    // fread returns 0 at the end or on an error, which ends the loop. Appending by count keeps
    // zero bytes too.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

// Replaces the file's content. A failed ASSERT leaves only this helper: the test is marked as
// failed but goes on.
void WriteFile(const std::string& name, const std::string& text) {
  FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A window on a settings file in its own folder, loaded as the program loads it.
struct TFormFixture {
  // The order of the members matters. The file name is built from dir, and the window, declared
  // last, is destroyed first, so what it writes on destruction still finds its folder.
  TempDir dir;
  std::string ini = dir / "Tallicor.ini";
  std::unique_ptr<TMainForm> form;
  // Builds the window and loads its settings; the reference holds until Close or the next Open. A
  // new window is built before the assignment destroys an old one, so tests that open twice call
  // Close in between and let the first write its file.
  TMainForm& Open() {
    // Whether this is a first run is decided from the file before the window exists, so nothing
    // the window writes can change the answer.
    form = std::make_unique<TMainForm>(ini, DetectFirstRun(ini));
    form->InitializeWindow();
    return *form;
  }
  // Destroying the window writes the settings if no close has done so before; several tests read
  // the file right after this.
  void Close() { form.reset(); }
};

TEST(TallicorSettingsFolder, SuperuserKeepsItBesideTheProgramEveryoneElseInTheConfigFolder) {
  struct Case {
    bool beside;
    std::string program, appData, expected;
  };
  // A missing slash at the end is added. The program's own folder is used as it is, while the
  // config folder gets the name appended. An empty base must stay empty, or the result would be a
  // path at the root such as /Tallicor/.
  const Case cases[] = {
      {false, "/opt/tallicor/", "/home/u/.config/", "/home/u/.config/Tallicor/"},
      {false, "/opt/tallicor/", "/home/u/.config", "/home/u/.config/Tallicor/"},
      {true, "/opt/tallicor/", "/home/u/.config/", "/opt/tallicor/"},
      {true, "/opt/tallicor", "/root/.config/", "/opt/tallicor/"},
      {false, "/opt/tallicor/", "", ""},  // an unknown folder stays empty
      {true, "", "/home/u/.config/", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SettingsFolderFor("Tallicor", c.beside, c.program, c.appData), c.expected)
        << c.beside << " " << c.program << " " << c.appData;
}

TEST(TallicorSettingsFolder, ThisProcessUsesItsConfigFolderEvenAsSuperuser) {
  const std::string folder = SettingsFolderFor("Tallicor");
  // The test main points XDG_CONFIG_HOME into its temporary folder and makes only the config
  // folder there, so the Tallicor folder below it has to come from the program.
  EXPECT_EQ(folder, std::string(std::getenv("XDG_CONFIG_HOME")) + "/Tallicor/");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(TallicorIniFileName(), folder + "Tallicor.ini");
}

TEST(TallicorDates, IsoTextBothWays) {
  // Dates are day numbers with 1899-12-30 as day 0, and the fraction is the time of day. Negative
  // numbers count back from there: -1 is 1899-12-29.
  const std::pair<double, const char*> cases[] = {{0, "1899-12-30"},        {1, "1899-12-31"},
                                                  {2, "1900-01-01"},        {45000, "2023-03-15"},
                                                  {45000.75, "2023-03-15"}, {-1, "1899-12-29"}};
  for (auto [date, text] : cases) {
    EXPECT_EQ(DateToText(date), text) << date;
    // The text has no time, so 45000.75 comes back as 45000, hence the floor. The fallback -7 is
    // the date of no case, so a failed parse cannot pass for a good one.
    EXPECT_EQ(TextToDate(text, -7), std::floor(date)) << text;
  }
  // Only real dates written with four, two and two digits and dashes are taken. The last two have
  // the right length of ten characters, so a check of the length alone would let them through.
  for (const char* bad : {"", "abc", "2023-02-30", "2023-13-01", "2023/03/15", "15.03.2023",
                          "2023-3-15", "20230315xx", "2023-03-1x"})
    EXPECT_EQ(TextToDate(bad, -7), -7) << bad;
  // Spaces around the date are ignored.
  EXPECT_EQ(TextToDate("  2023-03-15 ", 0), 45000);
  // A value that is not a number is written as day 0 instead of as broken text.
  EXPECT_EQ(DateToText(std::nan("")), "1899-12-30");
}

TEST(TallicorWindow, ControlsCarryTheirNamesTextsAndRanges) {
  TFormFixture fx;
  // Without a settings file this would be a first run, which shows just the License page.
  WriteFile(fx.ini, "[WindowState]\r\nLast_used_tab=1\r\n");
  TMainForm& f = fx.Open();
  const char* names[] = {"PageControl",     "tabMain",
                         "tabSettings",     "tabAbout",
                         "tabLicense",      "CellGrid",
                         "trkAlpha",        "spnDistX",
                         "spnDistY",        "spnLineThick",
                         "btnPaintDesktop", "Clear",
                         "grpSystem",       "btnDesktopShortcut",
                         "chkAutoStartUp",  "chkTrayIcon",
                         "radHintsOff",     "radHintsTooltips",
                         "radHintsStatBar", "spnHideHint",
                         "spnAutoUpdate",   "chkViewStatBar",
                         "lblNameAbout",    "lblVersion",
                         "lblCopyRight",    "lblContact",
                         "mmoLicense",      "btnAgree",
                         "stsBar"};
  // findChild searches the whole tree below the window by object name, so this holds the names and
  // not the places of the controls.
  for (const char* name : names)
    EXPECT_NE(f.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  // A QAction is not a QWidget, so the search above would not find the menu's entries; QObject
  // fits them all.
  for (const char* name : {"PopupMenu", "mnuPaint", "mnuClear", "mnuExit", "mxWebUpdate"})
    EXPECT_NE(f.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;

  // The build has no web address: no address in the caption and no contact link.
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Tallicor"));
  EXPECT_EQ(f.PageControl->tabText(0), "Grid");
  EXPECT_EQ(f.PageControl->tabText(1), "Settings");
  EXPECT_EQ(f.PageControl->tabText(2), "About");
  EXPECT_EQ(f.PageControl->tabText(3), "License");
  // The opacity is this value divided by 255, so the lower end of 50 still leaves the window about
  // a fifth visible.
  EXPECT_EQ(f.trkAlpha->minimum(), 50);
  EXPECT_EQ(f.trkAlpha->maximum(), 255);
  EXPECT_EQ(f.trkAlpha->tickInterval(), 25);
  for (QSpinBox* s : {f.spnDistX, f.spnDistY}) {
    EXPECT_EQ(s->minimum(), 2);
    EXPECT_EQ(s->maximum(), 10000);
    EXPECT_EQ(s->singleStep(), 10);
  }
  EXPECT_EQ(f.spnDistX->toolTip(), "Distance between lines on X ");
  EXPECT_EQ(f.spnDistY->toolTip(), "Distance between lines on Y ");
  EXPECT_EQ(f.spnLineThick->maximum(), 10);
  EXPECT_EQ(f.spnHideHint->minimum(), 800);
  EXPECT_EQ(f.spnHideHint->maximum(), 20000);
  EXPECT_FALSE(f.spnAutoUpdate->isEnabled());
  EXPECT_EQ(f.chkAutoStartUp->text(), "Start at login");
  EXPECT_EQ(f.chkTrayIcon->text(), "Minimize to tray");
  EXPECT_EQ(f.btnPaintDesktop->toolTip(),
            "This will paint the grid directly over your desktop and all your visible windows.");
  EXPECT_EQ(f.Clear->toolTip(), "Restore the desktop (delete the grid lines)");
  EXPECT_EQ(f.btnDesktopShortcut->text(), "Create shortcut");
  EXPECT_EQ(f.radHintsOff->text(), "Turn off the embeded help system");
  EXPECT_EQ(f.lblHideHint->toolTip(),
            "The hints will automatically disappear after this interval.\r\nIf you don't have "
            "time to read the hints, please increase this value with few seconds.");
  EXPECT_EQ(f.lblNameAbout->text(), "Tallicor");
  EXPECT_EQ(f.lblVersion->text(),
            QStringLiteral("Version ") + QString::fromStdString(ProgramVersionText()) + "  (beta)");
  EXPECT_EQ(f.lblContact->text(), "Contact us");
  // The window is never shown here, so isVisible() would be false for each control. isHidden()
  // tells whether the label itself was hidden.
  EXPECT_TRUE(f.lblContact->isHidden());
  EXPECT_EQ(f.btnAgree->text(), "I agree");
  EXPECT_TRUE(f.btnAgree->isDefault());
  EXPECT_EQ(f.mnuPaint->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
  EXPECT_EQ(f.mnuClear->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
  EXPECT_EQ(f.mnuExit->text(), "E&xit");
  EXPECT_EQ(f.PopupMenu->actions().size(), 4);  // with the separator
  // Without a tray there is no icon, and minimising never hides the window.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    EXPECT_EQ(f.TrayIcon, nullptr);
    EXPECT_FALSE(f.MinimizeToTray());
  }
}

TEST(TallicorWindow, WebAddressGoesIntoTheCaptionAndTheContactLink) {
  EXPECT_EQ(TallicorCaption(""), "Tallicor");
  EXPECT_EQ(TallicorCaption("https://example.org/"), "Tallicor - https://example.org/");
  // Set up before the window opens, since the caption and the contact link are looked at right
  // after that; being declared first, it also outlives the window.
  const vexil::testing::ScopedWebLinks links({"https://example.org/", "", ""});
  TFormFixture fx;
  TMainForm& f = fx.Open();
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Tallicor - https://example.org/"));
  EXPECT_FALSE(f.lblContact->isHidden());
  EXPECT_EQ(f.lblContact->Link(), "https://example.org/");
}

TEST(TallicorWindow, FirstRunShowsOnlyTheLicenseAndWritesTheSettingsOnClose) {
  TFormFixture fx;
  // The temporary home starts without a desktop folder, and the shortcut needs one to be written
  // to.
  fs::create_directories(ShellFolderPath(kCsidlDesktopDirectory));
  const std::string shortcut = ShellFolderPath(kCsidlDesktopDirectory) + "Tallicor.desktop";
  // Another first run in this process may have left a shortcut, which would make the check below
  // pass without this run writing one.
  fs::remove(shortcut);
  ASSERT_TRUE(DetectFirstRun(fx.ini));
  TMainForm& f = fx.Open();
  EXPECT_TRUE(f.FirstRun());
  EXPECT_TRUE(f.PageControl->isTabVisible(3));
  for (int i : {0, 1, 2}) EXPECT_FALSE(f.PageControl->isTabVisible(i)) << i;
  EXPECT_EQ(f.PageControl->currentIndex(), 3);
  EXPECT_TRUE(fs::exists(shortcut));
  fx.Close();  // without agreeing
  // Closing alone writes the file, so the next start is no first run even though nobody agreed to
  // the license.
  ASSERT_FALSE(DetectFirstRun(fx.ini));

  TMainForm& g = fx.Open();
  EXPECT_FALSE(g.FirstRun());
  EXPECT_FALSE(g.PageControl->isTabVisible(3));
  for (int i : {0, 1, 2}) EXPECT_TRUE(g.PageControl->isTabVisible(i)) << i;
  // The License page stored as the active one gives way to the Settings page.
  EXPECT_EQ(g.PageControl->currentIndex(), 1);
}

TEST(TallicorWindow, AgreeingOpensTheGridPage) {
  TFormFixture fx;
  TMainForm& f = fx.Open();
  // One click brings back the three ordinary pages, hides the License page and goes to the Grid
  // page, where other later starts would open the stored page.
  f.btnAgree->click();
  for (int i : {0, 1, 2}) EXPECT_TRUE(f.PageControl->isTabVisible(i)) << i;
  EXPECT_FALSE(f.PageControl->isTabVisible(3));
  EXPECT_EQ(f.PageControl->currentIndex(), 0);
  fx.Close();
  // Read after the close, when the file has been written. The default of -1 is no page's index, so
  // a missing key fails the check.
  TVexilIniFile ini(fx.ini);
  EXPECT_EQ(ini.ReadInteger("WindowState", "Last_used_tab", -1), 0);
}

TEST(TallicorWindow, SettingsRoundTrip) {
  TFormFixture fx;
  // Holds a single key: enough to make this an ordinary run, while the rest of the values have to
  // come from the defaults.
  WriteFile(fx.ini, "[WindowState]\r\nLast_used_tab=2\r\n");
  {
    // The inner block keeps this reference from being used after Close has destroyed the window.
    TMainForm& f = fx.Open();
    EXPECT_EQ(f.PageControl->currentIndex(), 2);
    // The defaults of the table where the file has no key.
    EXPECT_EQ(f.spnDistX->value(), 90);
    EXPECT_EQ(f.spnHideHint->value(), 4100);
    EXPECT_EQ(f.spnAutoUpdate->value(), 4);
    EXPECT_EQ(f.trkAlpha->value(), 245);
    EXPECT_TRUE(f.chkTrayIcon->isChecked());
    EXPECT_TRUE(f.radHintsTooltips->isChecked());
    EXPECT_EQ(f.LastCheck(), 0);

    // Each value from here on differs from its default, for example 35 against 90 and 9000 against
    // 4100. A setting that was not written or not read back would show its default and fail.
    f.PageControl->setCurrentIndex(0);
    f.trkAlpha->setValue(120);
    f.spnDistX->setValue(35);
    f.spnDistY->setValue(60);
    f.spnLineThick->setValue(3);
    f.spnHideHint->setValue(9000);
    f.chkTrayIcon->setChecked(false);
    f.radHintsStatBar->setChecked(true);
    f.chkAutoStartUp->setChecked(true);
    f.resize(500, 300);
    f.move(70, 80);
    // The controls act at once: the grid, the opacity and the hint time follow them before
    // anything is saved.
    EXPECT_EQ(f.CellGrid->DistanceX(), 35);
    EXPECT_EQ(f.CellGrid->DistanceY(), 60);
    EXPECT_EQ(f.CellGrid->LineWidth(), 3);
    EXPECT_DOUBLE_EQ(f.windowOpacity(), 120 / 255.0);
    EXPECT_EQ(f.HintHidePause(), 9000);
    fx.Close();
  }
  const std::string text = ReadFile(fx.ini);
  // The file has Windows line ends, as the settings files written by these tests do.
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  const TVexilIniFile ini(fx.ini);
  const std::pair<const char*, int> ints[] = {
      {"Last_used_tab", 0}, {"Left", 70}, {"Top", 80}, {"Width", 500}, {"Height", 300}};
  for (auto [key, value] : ints) EXPECT_EQ(ini.ReadInteger("WindowState", key, -1), value) << key;
  EXPECT_EQ(ini.ReadString("WindowState", "Maximized", ""), "0");
  // No check for updates has been made, and that is stored as day 0, not as an empty value.
  EXPECT_EQ(ini.ReadString("Updates", "LastCheck", ""), "1899-12-30");
  EXPECT_EQ(ini.ReadInteger("Updates", "spnAutoUpdate", -1), 4);
  // The key of the opacity slider is spnOpacity, not the name of its control, trkAlpha. A renamed
  // key would silently drop users' stored values.
  const std::pair<const char*, const char*> settings[] = {
      {"chkTrayIcon", "0"},   {"spnHideHint", "9000"},   {"spnOpacity", "120"},
      {"spnDistX", "35"},     {"spnDistY", "60"},        {"spnLineThick", "3"},
      {"radHintsOff", "0"},   {"radHintsTooltips", "0"}, {"radHintsStatBar", "1"},
      {"chkAutoStartUp", "1"}};
  // Read as text, so the exact form counts: switches are stored as 0 and 1.
  for (auto [key, value] : settings) EXPECT_EQ(ini.ReadString("Settings", key, ""), value) << key;

  TMainForm& g = fx.Open();
  EXPECT_EQ(g.PageControl->currentIndex(), 0);
  EXPECT_EQ(g.trkAlpha->value(), 120);
  EXPECT_DOUBLE_EQ(g.windowOpacity(), 120 / 255.0);
  EXPECT_EQ(g.CellGrid->DistanceX(), 35);
  EXPECT_EQ(g.CellGrid->DistanceY(), 60);
  EXPECT_EQ(g.CellGrid->LineWidth(), 3);
  EXPECT_EQ(g.spnHideHint->value(), 9000);
  EXPECT_EQ(g.HintHidePause(), 9000);
  EXPECT_FALSE(g.chkTrayIcon->isChecked());
  EXPECT_TRUE(g.radHintsStatBar->isChecked());
  EXPECT_TRUE(g.chkAutoStartUp->isChecked());
  EXPECT_EQ(g.size(), QSize(500, 300));
  EXPECT_EQ(g.pos(), QPoint(70, 80));
  // The status bar shows only when asked for.
  EXPECT_FALSE(g.stsBar->isVisibleTo(&g));
  g.chkViewStatBar->setChecked(true);
  EXPECT_TRUE(g.stsBar->isVisibleTo(&g));
}

TEST(TallicorWindow, UnreadableValuesFallBackToTheirDefaults) {
  TFormFixture fx;
  WriteFile(fx.ini,
            "[WindowState]\r\nLast_used_tab=seven\r\nMaximized=maybe\r\nLeft=x\r\nTop=\r\n"
            "Width=-40\r\nHeight=0x\r\n"
            "[Updates]\r\nLastCheck=31.02.2020\r\nspnAutoUpdate=soon\r\n"
            "[Settings]\r\nchkTrayIcon=yes please\r\nspnHideHint=1e3\r\nspnOpacity=\r\n"
            "spnDistX=ninety\r\nspnDistY=9 0\r\nspnLineThick=thin\r\nradHintsOff=?\r\n"
            "radHintsTooltips=?\r\nradHintsStatBar=?\r\nchkAutoStartUp=!\r\n");
  // A value that is only partly readable counts as unreadable: "9 0" does not give 9, and 1e3 does
  // not give 1000. Opening the window must not fail on any of these.
  TMainForm& f = fx.Open();
  // An unreadable page number leads to the Settings page, index 1.
  EXPECT_EQ(f.PageControl->currentIndex(), 1);
  EXPECT_FALSE(f.isMaximized());
  EXPECT_EQ(f.pos(), QPoint(50, 50));
  // A negative width and a broken height each fall back on their own to 610 and 390.
  EXPECT_EQ(f.size(), QSize(610, 390));
  EXPECT_EQ(f.LastCheck(), 0);
  EXPECT_EQ(f.spnAutoUpdate->value(), 4);
  EXPECT_TRUE(f.chkTrayIcon->isChecked());
  EXPECT_EQ(f.spnHideHint->value(), 4100);
  EXPECT_EQ(f.trkAlpha->value(), 245);
  EXPECT_EQ(f.spnDistX->value(), 90);
  EXPECT_EQ(f.spnDistY->value(), 90);
  EXPECT_EQ(f.CellGrid->DistanceX(), 90);
  EXPECT_EQ(f.spnLineThick->value(), 1);
  // With none of the three radio values readable, the tooltips stay chosen.
  EXPECT_TRUE(f.radHintsTooltips->isChecked());
  EXPECT_FALSE(f.chkAutoStartUp->isChecked());
}

TEST(TallicorWindow, OutOfRangeValuesAreHeldInsideTheControlsRanges) {
  struct Case {
    const char* settings;
    int tab, alpha, distX, distY, thick, hide;
  };
  // Numbers outside a control's range are moved to its nearest end: -5 becomes 2 and 10001 becomes
  // 10000. The page is the exception, as both 99 and -1 lead to page 1.
  const Case cases[] = {
      {"Last_used_tab=99\r\n[Settings]\r\nspnOpacity=0\r\nspnDistX=0\r\nspnDistY=-5\r\n"
       "spnLineThick=0\r\nspnHideHint=1\r\n",
       1, 50, 2, 2, 1, 800},
      {"Last_used_tab=-1\r\n[Settings]\r\nspnOpacity=999\r\nspnDistX=99999\r\nspnDistY=10001\r\n"
       "spnLineThick=11\r\nspnHideHint=30000\r\n",
       1, 255, 10000, 10000, 10, 20000},
  };
  for (const Case& c : cases) {
    TFormFixture fx;
    // The text of a case starts inside this section, because its first key is the page; it opens
    // the Settings section itself.
    WriteFile(fx.ini, std::string("[WindowState]\r\n") + c.settings);
    TMainForm& f = fx.Open();
    EXPECT_EQ(f.PageControl->currentIndex(), c.tab);
    EXPECT_EQ(f.trkAlpha->value(), c.alpha);
    EXPECT_EQ(f.CellGrid->DistanceX(), c.distX);
    EXPECT_EQ(f.CellGrid->DistanceY(), c.distY);
    EXPECT_EQ(f.CellGrid->LineWidth(), c.thick);
    EXPECT_EQ(f.spnHideHint->value(), c.hide);
  }
}

TEST(TallicorWindow, AWindowStoredOffEveryScreenComesBackIntoView) {
  TFormFixture fx;
  WriteFile(fx.ini, "[WindowState]\r\nLeft=-30000\r\nTop=40000\r\nWidth=400\r\nHeight=200\r\n");
  TMainForm& f = fx.Open();
  // Only the position is given up, for the default of 50, 50. The stored size is still good and is
  // kept.
  EXPECT_EQ(f.pos(), QPoint(50, 50));
  EXPECT_EQ(f.size(), QSize(400, 200));
}

TEST(TallicorWindow, PositionIsNeitherReadNorWrittenWhenMaximised) {
  TFormFixture fx;
  WriteFile(fx.ini, "[WindowState]\r\nMaximized=1\r\nLeft=300\r\nTop=200\r\nWidth=333\r\n");
  {
    TMainForm& f = fx.Open();
    EXPECT_TRUE(f.windowState() & Qt::WindowMaximized);
    // 333 is the stored width and 390 the default height, the size the window would have if the
    // stored values were applied in spite of Maximized.
    EXPECT_NE(f.size(), QSize(333, 390));
    fx.Close();
  }
  const TVexilIniFile ini(fx.ini);
  EXPECT_TRUE(ini.ReadBool("WindowState", "Maximized", false));
  EXPECT_EQ(ini.ReadInteger("WindowState", "Left", -1), 300);  // left as it was
  // Writing the maximised size here would lose the size to which the window should return later.
  EXPECT_EQ(ini.ReadInteger("WindowState", "Width", -1), 333);
}

TEST(TallicorWindow, SettingsAreWrittenOnlyOnce) {
  TFormFixture fx;
  TMainForm& f = fx.Open();
  f.btnAgree->click();
  f.spnDistX->setValue(50);
  // close() writes the file; the window object lives on, so its controls can still be changed.
  f.close();  // the close writes them
  EXPECT_TRUE(f.SettingsSaved());
  EXPECT_EQ(TVexilIniFile(fx.ini).ReadInteger("Settings", "spnDistX", -1), 50);
  f.spnDistX->setValue(70);
  // Once the settings are saved, further calls write nothing. The 70 set above stays in the
  // control, and the file keeps 50.
  f.SaveSettings();  // as the end of the session calls it
  fx.Close();        // and the destruction
  EXPECT_EQ(TVexilIniFile(fx.ini).ReadInteger("Settings", "spnDistX", -1), 50);
}

// A settings file the program cannot read is kept as it is; the close says the settings
// of this run were not saved.
TEST(TallicorWindow, SettingsThatCannotBeSavedAreReported) {
  TFormFixture fx;
  RecordingNotifier notifier;
  // A directory under the file's name can be neither read nor replaced as a file, whatever rights
  // the user running the tests has.
  std::filesystem::create_directory(fx.ini);  // stands in for a file the program may not read
  TMainForm& f = fx.Open();
  // Opening may already have reported the unreadable file; from here on only messages of the close
  // are counted.
  notifier.Messages.clear();
  f.close();
  // Fatal, because the first message is read next.
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_EQ(notifier.Messages[0].kind, TMsgKind::mkError);
  EXPECT_NE(notifier.Messages[0].text.find("Cannot save the settings."), std::string::npos);
  // The window goes here, while the notifier still records. Declared after the fixture, the
  // notifier would otherwise be gone before the window.
  fx.Close();
  EXPECT_EQ(notifier.Messages.size(), 1u);  // the destruction does not try again
  EXPECT_TRUE(std::filesystem::is_directory(fx.ini));
}

// At the end of the session (or of the event loop), on a termination signal and when the
// window goes without a close, nobody may be there to close a box: the message goes to
// standard error instead and nothing waits for a click.
TEST(TallicorWindow, SettingsThatCannotBeSavedAtTheEndGoToStandardError) {
  // What ends the run, and the name that marks it in a failure message.
  struct Case {
    const char* what;
    std::function<void(TMainForm&)> end;
  };
  // The first case does nothing of its own: the Close in the loop below is its end. aboutToQuit is
  // a private signal of Qt, so it is invoked by name instead of being emitted.
  const Case cases[] = {
      {"destruction", [](TMainForm&) {}},
      {"end of the session", [](TMainForm& f) { f.SaveSettings(true); }},
      {"end of the loop", [](TMainForm&) { QMetaObject::invokeMethod(qApp, "aboutToQuit"); }},
      {"SIGTERM",
       [](TMainForm&) {
         // The watch has to exist before the signal is raised; without a handler SIGTERM would end
         // the test program itself.
         TTerminationWatch watch;
         std::raise(SIGTERM);
         // The signal is not acted on inside raise() but when events are processed, so the test
         // pumps them until the request shows.
         ASSERT_TRUE(PumpUntil([&] { return watch.Requested(); }));
       }},
  };
  for (const Case& c : cases) {
    TFormFixture fx;
    RecordingNotifier notifier;
    std::filesystem::create_directory(fx.ini);  // stands in for a file the program may not read
    TMainForm& f = fx.Open();
    f.show();
    notifier.Messages.clear();
    ::testing::internal::CaptureStderr();
    // The window is destroyed while standard error is still being captured, since in the first
    // case the message comes only then.
    c.end(f);
    fx.Close();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // No message may reach the notifier, which stands where a box would wait for a click.
    EXPECT_TRUE(notifier.Messages.empty()) << c.what;
    EXPECT_NE(err.find("Error: Cannot save the settings.\n" + fx.ini + "\n"), std::string::npos)
        << c.what << ": " << err;
  }
}

TEST(TallicorWindow, AStoredHideTimeLikeTheSpinsOwnKeepsThePlatformDefault) {
  TFormFixture fx;
  WriteFile(fx.ini, "[Settings]\r\nspnHideHint=4000\r\n");
  TMainForm& f = fx.Open();
  EXPECT_EQ(f.spnHideHint->value(), 4000);
  // The spin box starts at 4000, and QSpinBox signals a change only for a new value. Loading 4000
  // therefore leaves the pause at -1, the platform's own time; 4100 is a change and is taken over.
  EXPECT_EQ(f.HintHidePause(), -1);
  f.spnHideHint->setValue(4100);
  EXPECT_EQ(f.HintHidePause(), 4100);
}

TEST(TallicorWindow, HintsFollowTheRadioButtons) {
  TFormFixture fx;
  WriteFile(fx.ini, "[WindowState]\r\nLast_used_tab=1\r\n");
  TMainForm& f = fx.Open();
  f.chkViewStatBar->setChecked(true);
  EXPECT_TRUE(f.CanShowHint(f.spnDistX));
  // With tooltips chosen, the hint may show and the status bar stays empty.
  EXPECT_TRUE(f.stsBar->currentMessage().isEmpty());
  f.radHintsStatBar->setChecked(true);
  // Asking is what fills the status bar: in this mode the call puts the control's tooltip text
  // there and still allows the hint.
  EXPECT_TRUE(f.CanShowHint(f.spnDistX));
  EXPECT_EQ(f.stsBar->currentMessage(), "Distance between lines on X ");
  f.radHintsOff->setChecked(true);
  // With hints off the call returns false and leaves the bar alone. It asks about the Y control,
  // yet the text of X from before remains.
  EXPECT_FALSE(f.CanShowHint(f.spnDistY));
  EXPECT_EQ(f.stsBar->currentMessage(), "Distance between lines on X ");
}

TEST(TallicorWindow, StartAtLoginWritesAndRemovesTheAutostartEntry) {
  TFormFixture fx;
  TMainForm& f = fx.Open();
  // The folder lies below the test's own configuration folder, so the user's real autostart
  // entries are not touched.
  const fs::path folder = fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart";
  auto entries = [&] {
    int n = 0;
    std::error_code ec;
    // With the error code the iterator does not throw when the folder is missing; the loop then
    // runs zero times and the count is 0.
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.path().extension() == ".desktop") ++n;
    return n;
  };
  // The entry is written and removed by the check box itself, without waiting for the settings to
  // be saved.
  f.chkAutoStartUp->setChecked(true);
  EXPECT_EQ(entries(), 1);
  f.chkAutoStartUp->setChecked(false);
  EXPECT_EQ(entries(), 0);
}

TEST(TallicorWindow, TheGridPageIsSeeThroughBetweenTheLines) {
  TFormFixture fx;
  WriteFile(fx.ini, "[WindowState]\r\nLast_used_tab=0\r\n");
  TMainForm& f = fx.Open();
  f.show();
  QApplication::processEvents();
  // The shape is given in window coordinates, so the panel's corner is mapped to them. This comes
  // after the events, when the layout has put the panel in its place.
  const QPoint at = f.CellGrid->mapTo(&f, QPoint(0, 0));
  const QRegion shape = f.WindowShape();
  // The tab bar stays part of the shape; if it were cut out, the pages could not be changed.
  EXPECT_TRUE(shape.contains(f.PageControl->tabBar()->mapTo(&f, QPoint(5, 5))));
  // With the default distance of 90 the lines lie at 1 and 91, so (1, 20), (91, 20) and (40, 91)
  // are on lines, while (40, 20) and (2, 2) are inside the first cell.
  EXPECT_TRUE(shape.contains(at + QPoint(1, 20)));
  EXPECT_TRUE(shape.contains(at + QPoint(91, 20)));
  EXPECT_TRUE(shape.contains(at + QPoint(40, 91)));
  EXPECT_FALSE(shape.contains(at + QPoint(40, 20)));
  EXPECT_FALSE(shape.contains(at + QPoint(2, 2)));
  f.spnDistX->setValue(40);
  // At distance 40 the second vertical line moves to 1 + 40 = 41, and the shape follows at once.
  EXPECT_TRUE(f.WindowShape().contains(at + QPoint(41, 20)));
  // The other pages are whole.
  f.PageControl->setCurrentIndex(1);
  EXPECT_EQ(f.WindowShape(), QRegion(f.rect()));
}

// What the screen shows of the window: the pixels it last put there.
QImage OnScreen(TMainForm& f) {
  // Handling one event can post others, such as a paint after a layout, so one round may not be
  // enough.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  // Grabbing the screen, unlike rendering the widget, does not make it paint anew, so a repaint
  // that was missed stays visible in the picture.
  return f.screen()->grabWindow(f.winId()).toImage();
}

// Every line pixel of the Grid page, horizontal and vertical, shows the line colour and
// belongs to the window's shape; a cell's inside does not.
void ExpectLinesShown(TMainForm& f, const char* after) {
  ASSERT_EQ(f.PageControl->currentIndex(), 0) << after;
  const QImage shown = OnScreen(f);
  const QPoint at = f.CellGrid->mapTo(&f, QPoint(0, 0));
  const QColor line = TColorToQColor(kGridLineColor);
  // This is the mask actually set on the window, not the one WindowShape() would work out now; a
  // mask that was not renewed is noticed.
  const QRegion shape = f.mask();
  int checked = 0;
  // For the default distance of 90, half a cell is 45: the vertical line at 91 is looked at in
  // (91, 45) and the horizontal one in (45, 91).
  for (const TGridRect& r : GridLineRects(f.CellGrid->width(), f.CellGrid->height(),
                                          f.CellGrid->DistanceX(), f.CellGrid->DistanceY(), 1)) {
    // The middle of a cell's side, away from the crossings.
    const QPoint p = at + (r.Width == 1 ? QPoint(r.Left, r.Top + 45) : QPoint(r.Left + 45, r.Top));
    // Points beyond the panel are passed over. geometry() is relative to the parent, so the point
    // is mapped to the parent first.
    if (!f.CellGrid->geometry().contains(f.CellGrid->parentWidget()->mapFrom(&f, p))) continue;
    EXPECT_EQ(QColor(shown.pixel(p)), line) << after << ": line pixel " << p.x() << "," << p.y();
    EXPECT_TRUE(shape.contains(p)) << after << ": " << p.x() << "," << p.y();
    ++checked;
  }
  // Guards against a pass without any check, should the panel be too small or the points all be
  // passed over.
  EXPECT_GE(checked, 6) << after;
  EXPECT_FALSE(shape.contains(at + QPoint(45, 45))) << after;
}

TEST(TallicorWindow, GridLinesShowAfterEveryChangeToTheGridPage) {
  TFormFixture fx;
  WriteFile(fx.ini, "[WindowState]\r\nLast_used_tab=1\r\n");
  {
    TMainForm& f = fx.Open();
    f.show();
    // Called for its event processing; the picture is not used. The page has to be on the screen
    // before the change, or the change would not be tested.
    OnScreen(f);
    f.PageControl->setCurrentIndex(0);  // Settings -> Grid
    ExpectLinesShown(f, "Settings -> Grid");
    f.PageControl->setCurrentIndex(2);
    OnScreen(f);
    f.PageControl->setCurrentIndex(0);  // About -> Grid
    ExpectLinesShown(f, "About -> Grid");
    // A change of size without a change of page has to renew the mask and the lines too.
    f.resize(500, 330);
    ExpectLinesShown(f, "resized");
    fx.Close();
  }
  // Removed after the close, which writes the file again; without it the next start counts as a
  // first run.
  fs::remove(fx.ini);
  TMainForm& f = fx.Open();  // the first run: the License page
  f.show();
  OnScreen(f);
  f.btnAgree->click();
  ExpectLinesShown(f, "I agree -> Grid");
}

// SIGTERM (a desktop ending the session) ends the program as a close does: the settings are
// written. The watch is the one the program's main installs.
TEST(TallicorWindow, TerminationSignalWritesTheSettings) {
  TFormFixture fx;
  WriteFile(fx.ini, "[WindowState]\r\nLast_used_tab=1\r\n");
  TMainForm& f = fx.Open();
  f.show();
  f.spnDistX->setValue(130);
  // Installed before the signal is raised, as SIGTERM would otherwise end the test program.
  const TTerminationWatch termination;
  std::raise(SIGTERM);
  // The number of rounds is limited, so a signal that gets lost fails the test instead of hanging
  // it.
  for (int i = 0; i < 200 && !termination.Requested(); ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_TRUE(termination.Requested());
  // The window object still exists here, so it was the signal and not the destruction that saved
  // the settings and closed the window.
  EXPECT_TRUE(f.SettingsSaved());
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(TVexilIniFile(fx.ini).ReadInteger("Settings", "spnDistX", 0), 130);
}

TEST(TallicorWindow, PaintOnDesktopCoversTheScreenWithOnlyTheLines) {
  TFormFixture fx;
  TMainForm& f = fx.Open();
  f.spnDistX->setValue(90);
  f.spnDistY->setValue(100);
  f.spnLineThick->setValue(5);  // not used on the desktop
  f.btnPaintDesktop->click();
  TDesktopGrid* g = f.DesktopGrid;
  // The overlay is looked up after the click and must exist before it is used below.
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->isVisible());
  const QScreen* screen = QGuiApplication::primaryScreen();
  EXPECT_EQ(g->geometry(), screen->geometry());
  // Mouse clicks go through the overlay to the windows beneath it, while it stays above them.
  EXPECT_TRUE(g->windowFlags() & Qt::WindowTransparentForInput);
  EXPECT_TRUE(g->windowFlags() & Qt::WindowStaysOnTopHint);
  const QSize s = screen->size();
  const QRegion mask = g->mask();
  // The mask is the lines alone, at width 1 in spite of the 5 set above: column 91 belongs to it
  // and column 92 does not.
  EXPECT_EQ(mask, GridLineRegion(s, 90, 100, 1));
  EXPECT_TRUE(mask.contains(QPoint(91, s.height() / 2)));
  EXPECT_FALSE(mask.contains(QPoint(92, s.height() / 2)));
  EXPECT_TRUE(mask.contains(QPoint(s.width() / 2, 101)));
  EXPECT_FALSE(mask.contains(QPoint(s.width() / 2, 102)));
  // Clearing hides the overlay without destroying it. The same pointer is used on from here, and
  // painting again shows the same object.
  f.mnuClear->trigger();
  EXPECT_FALSE(g->isVisible());
  f.mnuPaint->trigger();
  EXPECT_TRUE(g->isVisible());
  f.ClearClick();
  EXPECT_FALSE(g->isVisible());
}

TEST(TallicorWindow, WebUpdateEventsAreHandledButNoCheckStarts) {
  TFormFixture fx;
  RecordingNotifier notifier;
  TMainForm& f = fx.Open();
  // Neither a forced check nor the menu's handler may show the status bar or put a text into it.
  f.CheckUpdates(true);
  f.mnuUpdatesClick();
  EXPECT_FALSE(f.stsBar->isVisibleTo(&f));
  EXPECT_TRUE(f.stsBar->currentMessage().isEmpty());

  // The handlers are called directly, as the update object would call them, so their texts are
  // tested without a network.
  f.mxWebUpdate->OnNoUpdateFound();
  EXPECT_EQ(f.stsBar->currentMessage(), "Updating: no updates available at this time.");
  f.mxWebUpdate->OnUpdateAvailable("2.0", "1.0");
  // A found version brings the status bar into view although the user has not turned it on.
  EXPECT_TRUE(f.stsBar->isVisibleTo(&f));
  EXPECT_EQ(f.stsBar->currentMessage(),
            "A new version was found: 2.0   |   Your current version is: 1.0");
  f.mxWebUpdate->OnDownloadError();
  EXPECT_EQ(f.stsBar->currentMessage(),
            "Updating: error contacting the web site. Please manually check for updates.");
  // The answer is set before the event that asks. With no, the folder is not opened, so the path
  // need not exist.
  notifier.ConfirmAnswer = false;
  f.mxWebUpdate->OnAfterDownload("/tmp/x/Updates/");
  ASSERT_EQ(notifier.Confirmations.size(), 1u);
  EXPECT_EQ(notifier.Confirmations[0].text,
            "Update has been downloaded to \r\n     /tmp/x/Updates/\r\nDon't forget to close this "
            "program, before running the update!\r\n\r\nDo you want to open this folder for you?");
}

}  // namespace
}  // namespace vexil
