// The browser's main window: start-up, folder loads of real traces, selection, conversion,
// the settings file and the plain routines behind them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "BrowserTestUtil.h"
#include "ChromaSupport.h"
#include "ChromaViewer.h"
#include "FormMain.h"
#include "QtPlatform.h"
#include "QtTestHelpers.h"
#include "ReadSimulator.h"
#include "SmplVex.h"
#include "VexilDirectoryListBox.h"
#include "VexilFileListBox.h"
#include "VexilHelp.h"
#include "VexilIniFile.h"
#include "VexilPlatform.h"
#include "VexilSplitter.h"
#include "VexilTPU.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {
namespace fs = std::filesystem;
using testing::PumpUntil;
using testing::RecordingDesktop;
using testing::RecordingNotifier;
using testing::TempDir;

std::string IniPath() {
  return IniFilePathFor("Glintor");
}

void RemoveSettings() {
  std::error_code ec;
  fs::remove_all(AppDataPathFor("Glintor"), ec);
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A settings file that marks the run as not the first (no introduction box).
void WriteMinimalIni() {
  TVexilIniFile ini = TVexilIniFile::CreateEx("Glintor");
  ini.WriteBool("Settings", "chkTrayIcon", false);
}

class FormMainTest : public ::testing::Test {
 protected:
  void SetUp() override { RemoveSettings(); }
  void TearDown() override {
    Form.reset();
    RemoveSettings();
  }

  // Copies the named test traces into Folder.
  void CopyTraces(const fs::path& data, const std::vector<std::string>& rel) {
    for (const auto& r : rel) fs::copy_file(data / r, Folder.path() / fs::path(r).filename());
  }

  TMainForm& Start(const std::string& param) {
    Form = std::make_unique<TMainForm>();
    Form->LateInitialize(param);
    return *Form;
  }

  // The window on a folder "sub" holding one file, the file list focused and the file
  // selected; false where the platform gives no keyboard focus.
  bool StartOnAFocusedFile() {
    WriteMinimalIni();
    fs::create_directory(Folder / "sub");
    WriteText(Folder / "sub/a.scf", "not a trace");
    TMainForm& f = Start(Folder / "sub");
    f.activateWindow();
    f.FilesList->setFocus();
    QApplication::processEvents();
    if (!f.FilesList->hasFocus()) return false;
    f.FilesList->SelectItem(0);
    return true;
  }

  // Runs body with the desktop's own services on a PATH without xdg-open, as on a desktop
  // that has no launcher; the recording desktop afterwards.
  void WithoutALauncher(const std::function<void()>& body) {
    TempDir noLauncher;
    const std::string path = std::getenv("PATH");
    setenv("PATH", noLauncher.str().c_str(), 1);
    TQtDesktopServices desktop;
    SetDesktopServices(&desktop);
    body();
    SetDesktopServices(&Desktop);
    setenv("PATH", path.c_str(), 1);
  }

  RecordingNotifier Notes;
  RecordingDesktop Desktop;
  TempDir Folder;
  std::unique_ptr<TMainForm> Form;
};

const std::vector<std::string> kTraces = {
    "bioruby/test_chromatogram_scf_v3.scf", "biopython/3100.ab1", "biopython/310.ab1",
    "biopython/fake.ab1", "bioruby/test_chromatogram_abif.ab1"};

// ---- Plain routines ----

TEST(FormMainLogic, FilterListHasFiveEntriesAndTheFirstIsTraces) {
  const auto f = ParseFilterList(kGlintorFilter);
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0].first, "Chromatograms (ABI, SCF)");
  EXPECT_EQ(f[0].second, "*.SCF;*.ABI;*.Ab;*.Ab1;*.ab!");
  EXPECT_EQ(f[4].second, "*.*");
  EXPECT_EQ(ParseFilterList("a|b|dangling").size(), 1u);
}

TEST(FormMainLogic, CaptionAndHints) {
  EXPECT_EQ(GlintorCaption(""), "Glintor");
  EXPECT_EQ(GlintorCaption("x.ab1"), "Glintor - x.ab1");
  EXPECT_EQ(LongHint("short|long"), "long");
  EXPECT_EQ(ShortHint("short|long"), "short");
  EXPECT_EQ(LongHint("only"), "only");
}

TEST(FormMainLogic, TraceFilesByExtensionInListingOrder) {
  EXPECT_EQ(TraceFilesOf({"b.scf", "a.fasta", "C.AB1", "d.txt", "e.ab!", "f.abi", "noext"}),
            (std::vector<std::string>{"b.scf", "C.AB1", "e.ab!", "f.abi"}));
}

TEST(FormMainLogic, StartFolderChoice) {
  TempDir a, b, prog, home;
  fs::create_directory(prog.path() / "Samples");
  const std::string withSamples = prog.str() + "/";
  const std::string samples = withSamples + "Samples";
  const std::string bare = "/nonexistent-program-folder/";
  struct Case {
    std::string param, last, program, want;
  } cases[] = {
      // A parameter naming a folder wins over the remembered one.
      {a.str(), b.str(), bare, a.str()},
      // Without a parameter the remembered folder is used.
      {"", b.str(), bare, b.str()},
      // A parameter naming no folder leads to Samples; the remembered folder is not tried.
      {a / "missing", b.str(), withSamples, samples},
      {"", "", withSamples, samples},
      // Without a Samples folder the home folder opens, so there is something to click on.
      {a / "missing", b.str(), bare, home.str()},
      {"", "", bare, home.str()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StartFolderFor(c.param, c.last, c.program, home.str()), c.want)
        << "param '" << c.param << "' last '" << c.last << "' program " << c.program;
  // No home folder known: Samples is the last resort, whether it exists or not.
  EXPECT_EQ(StartFolderFor("", "", bare, ""), bare + "Samples");
}

TEST(FormMainLogic, SorloExecutable) {
  TempDir d;
  WriteText(d / "my sorlo", "#!/bin/sh\n");
  EXPECT_EQ(SorloExecutableFor(d / "my sorlo", "/p/"), d / "my sorlo");
  EXPECT_EQ(SorloExecutableFor(d / "missing", "/p/"), "/p/Dna Sorlo v2");
  EXPECT_EQ(SorloPresetFor(d.str()), d / "Dna Sorlo v2");
  WriteText(d / "Dna Sorlo v3", "x");
  EXPECT_EQ(SorloPresetFor(d.str()), d / "Dna Sorlo v3");
}

// ---- Settings file, without a window ----

TEST(GlintorSettings, MissingFileGivesTheDefaults) {
  TempDir d;
  const TVexilIniFile ini(d / "none.ini");
  const RGlintorSettings s = LoadGlintorSettings(ini, 1600);
  EXPECT_FALSE(s.Maximized);
  EXPECT_EQ(s.Left, 1);
  EXPECT_EQ(s.Top, 50);
  EXPECT_EQ(s.Width, 1600);
  EXPECT_EQ(s.Height, 700);
  EXPECT_EQ(s.PnlLeft, 200);
  EXPECT_EQ(s.ExplorerSupport, 508);
  EXPECT_TRUE(s.RadFasta);
  EXPECT_EQ(s.Opacity, 255);
  EXPECT_TRUE(s.HintsTooltips);
  EXPECT_EQ(s.HideHint, 2800);
  EXPECT_EQ(s.GoodBasesNr, 75);
  EXPECT_EQ(s.WindLength, 18);
  EXPECT_EQ(s.GoodQVTresh, 25);
  EXPECT_EQ(s.CromaHeight, 90);
  EXPECT_EQ(s.BasesAt, 30);
  EXPECT_EQ(s.ClrA, 0x0000C000u);
  EXPECT_EQ(s.ClrC, 0x00FF0000u);
  EXPECT_EQ(s.ClrG, 0u);
  EXPECT_EQ(s.ClrT, 255u);
  EXPECT_TRUE(s.ShowQVs);
  EXPECT_FALSE(s.ShowAsDots);
  EXPECT_TRUE(s.ScrollAll);
  EXPECT_FALSE(s.TaieCapete);
  EXPECT_FALSE(s.ClrPasiveBkg || s.ClrActiveBkg || s.ClrN || s.ClrBadEnds);
  EXPECT_FALSE(fs::exists(d / "none.ini"));  // reading creates nothing
}

TEST(GlintorSettings, ValuesThatCannotBeReadOrLieOutsideFallBack) {
  TempDir d;
  WriteText(d / "g.ini",
            "[Settings]\r\nchkDots=1\r\nspnOpacity=10\r\nspnHideHint=junk\r\ntrkBasesAt=500\r\n"
            "[WindowState]\r\nWidth=abc\r\nHeight=-4\r\nExplorerSupport=3\r\n"
            "[QVs]\r\nspnGoodBasesNr=0\r\nspnWindLength=99999\r\n"
            "[Croma]\r\nClrBase_A=not a colour\r\nClrPasiveBkg=zz\r\nClrBase_N=$00112233\r\n"
            "spnCromaHeight=5\r\n");
  const RGlintorSettings s = LoadGlintorSettings(TVexilIniFile(d / "g.ini"), 1280);
  EXPECT_FALSE(s.ShowAsDots);  // [Croma] ShowTraceAsDots (absent) decides over chkDots
  EXPECT_EQ(s.Opacity, 30);
  EXPECT_EQ(s.HideHint, 2800);
  EXPECT_EQ(s.BasesAt, 100);
  EXPECT_EQ(s.Width, 1280);
  EXPECT_EQ(s.Height, 700);
  EXPECT_EQ(s.ExplorerSupport, 250);
  EXPECT_EQ(s.GoodBasesNr, 3);
  EXPECT_EQ(s.WindLength, 256);
  EXPECT_EQ(s.CromaHeight, 10);
  EXPECT_EQ(s.ClrA, 0x0000C000u);
  ASSERT_TRUE(s.ClrPasiveBkg);
  EXPECT_EQ(*s.ClrPasiveBkg, kDesignClrPasiveBkg);
  ASSERT_TRUE(s.ClrN);
  EXPECT_EQ(*s.ClrN, 0x00112233u);
}

TEST(GlintorSettings, SaveAndLoadAgreeAndMaximizedKeepsTheGeometry) {
  TempDir d;
  TVexilIniFile ini(d / "g.ini");
  RGlintorSettings s = DefaultGlintorSettings(900);
  s.Left = 7;
  s.Top = 8;
  s.Width = 640;
  s.Height = 480;
  s.LastFolder = "/some folder/with blanks";
  s.RadFasta = false;
  s.Opacity = 201;
  s.ClrA = 0x00123456;
  s.ClrN = 0x00654321;
  s.ShowAsDots = true;
  s.TaieCapete = true;
  s.SorloPath = "/opt/sorlo/DNA Sorlo";
  ASSERT_TRUE(SaveGlintorSettings(ini, s));
  RGlintorSettings r = LoadGlintorSettings(ini, 900);
  EXPECT_EQ(r.Left, 7);
  EXPECT_EQ(r.Width, 640);
  EXPECT_EQ(r.LastFolder, s.LastFolder);
  EXPECT_FALSE(r.RadFasta);
  EXPECT_EQ(r.Opacity, 201);
  EXPECT_EQ(r.ClrA, 0x00123456u);
  EXPECT_EQ(r.ClrN.value_or(0), 0x00654321u);
  EXPECT_EQ(r.ClrBadEnds.value_or(0), kDesignClrBadEnds);
  EXPECT_TRUE(r.ShowAsDots);
  EXPECT_TRUE(r.TaieCapete);
  EXPECT_EQ(r.SorloPath, s.SorloPath);
  // CR LF line ends in the file.
  const std::string bytes = testing::ReadFileBytes(d / "g.ini");
  EXPECT_NE(bytes.find("[WindowState]\r\n"), std::string::npos);

  // A maximized run writes Maximized=1 and leaves the older geometry alone.
  s.Maximized = true;
  s.Left = 999;
  ASSERT_TRUE(SaveGlintorSettings(ini, s));
  EXPECT_TRUE(ini.ReadBool("WindowState", "Maximized", false));
  EXPECT_EQ(ini.ReadInteger("WindowState", "Left", 0), 7);
  EXPECT_TRUE(LoadGlintorSettings(ini, 900).Maximized);
}

// ---- The window ----

TEST_F(FormMainTest, FirstRunShowsTheIntroductionOnceAndPresetsTheAssembler) {
  Start(Folder.str());
  ASSERT_EQ(Notes.Messages.size(), 1u);
  EXPECT_EQ(Notes.Messages[0].kind, TMsgKind::mkInfo);
  EXPECT_EQ(Notes.Messages[0].text.rfind("Glintor is a file manager clone", 0), 0u);
  EXPECT_EQ(Form->edtSorloPath->text().toStdString(), ProgramFolder() + "Dna Sorlo v2");
  EXPECT_EQ(Form->windowTitle().toStdString(), "Glintor");
  Form.reset();  // the end of the run writes the settings
  ASSERT_TRUE(fs::exists(IniPath()));
  EXPECT_EQ(IniPath(), std::string(getenv("XDG_CONFIG_HOME")) + "/Glintor/Glintor.ini");
  Notes.Messages.clear();
  Start(Folder.str());
  EXPECT_TRUE(Notes.Messages.empty());
}

TEST_F(FormMainTest, LoadsTheTracesOfTheStartFolderInListOrder) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data, kTraces);
  WriteText(Folder / "notes.txt", "ACGT");
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  EXPECT_EQ(f.Directory->Directory(), Folder.str());
  EXPECT_EQ(f.PathEdit->text().toStdString(), Folder.str());
  EXPECT_EQ(LastFolder, Folder.str());
  // The trace filter hides notes.txt; fake.ab1 is no trace and gets no viewer.
  EXPECT_EQ(f.FilesList->Count(), 5);
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 4);
  const std::vector<std::string> want = {"310.ab1", "3100.ab1", "test_chromatogram_abif.ab1",
                                         "test_chromatogram_scf_v3.scf"};
  for (int i = 0; i < 4; ++i) {
    TChromaDisplay* v = f.CromSuport->GetChroma(i);
    EXPECT_EQ(v->Vex()->ShortName(), want[std::size_t(i)]);
    EXPECT_EQ(v->CursAtBase(), 15);
    EXPECT_EQ(v->BasesAt(), 30);
    EXPECT_EQ(v->height(), 90);
    EXPECT_EQ(v->TraceColorA(), 0x0000C000u);
  }
  EXPECT_FALSE(f.pnlSettings->isHidden());
  // The first entry is selected and activated: 310.ab1 has no quality values.
  ASSERT_NE(f.CromSuport->ActiveChroma(), nullptr);
  EXPECT_EQ(f.CromSuport->ActiveChroma()->Vex()->ShortName(), "310.ab1");
  EXPECT_EQ(f.StatusText(), kMissingQvStatus);
  EXPECT_FALSE(f.spnGoodBasesNr->isEnabled());
  EXPECT_TRUE(f.radSCF->isEnabled());
  EXPECT_EQ(f.windowTitle().toStdString(), "Glintor - 310.ab1");
  EXPECT_TRUE(Notes.Messages.empty());
}

// A file given on the command line (the desktop entry's %f) opens its folder with that file's
// viewer active.
TEST_F(FormMainTest, AFileGivenAtTheStartOpensItsFolderWithItsViewerActive) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data, kTraces);
  WriteMinimalIni();
  TMainForm& f = Start(Folder / "test_chromatogram_abif.ab1");
  EXPECT_EQ(f.Directory->Directory(), Folder.str());
  EXPECT_EQ(LastFolder, Folder.str());
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 4);
  ASSERT_NE(f.CromSuport->ActiveChroma(), nullptr);
  EXPECT_EQ(f.CromSuport->ActiveChroma()->Vex()->ShortName(), "test_chromatogram_abif.ab1");
  EXPECT_EQ(f.FilesList->FileName(), Folder / "test_chromatogram_abif.ab1");
  EXPECT_EQ(f.windowTitle().toStdString(), "Glintor - test_chromatogram_abif.ab1");
}

TEST_F(FormMainTest, SelectingFilesActivatesTheirViewers) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data, kTraces);
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  f.FilesList->SelectItemClick(1);  // 3100.ab1, with quality values
  ASSERT_NE(f.CromSuport->ActiveChroma(), nullptr);
  EXPECT_EQ(f.CromSuport->ActiveChroma()->Vex()->ShortName(), "3100.ab1");
  EXPECT_EQ(f.StatusText(), "3100.ab1");
  EXPECT_TRUE(f.spnGoodBasesNr->isEnabled());
  EXPECT_EQ(f.scrlBasPos->maximum(), f.CromSuport->ActiveChroma()->Vex()->NrOfBases() + 20);
  EXPECT_TRUE(f.actConvert->isEnabled());

  // fake.ab1 has no viewer: nothing active, the sample groups off.
  int fake = -1;
  for (int i = 0; i < f.FilesList->Count(); ++i)
    if (f.FilesList->Item(i) == "fake.ab1") fake = i;
  ASSERT_GE(fake, 0);
  f.FilesList->SelectItemClick(fake);
  EXPECT_EQ(f.CromSuport->ActiveChroma(), nullptr);
  EXPECT_EQ(f.StatusText(), kNoChromaStatus);
  EXPECT_FALSE(f.actConvert->isEnabled());
  EXPECT_FALSE(f.radSCF->isEnabled());

  // A click on a viewer selects its file.
  TChromaDisplay* v = f.CromSuport->GetChroma(3);
  f.OnChromaMouseDown(v, Qt::LeftButton);
  EXPECT_EQ(f.CromSuport->ActiveChroma(), v);
  EXPECT_EQ(f.FilesList->SelectedItem(), "test_chromatogram_scf_v3.scf");
  EXPECT_EQ(f.CromSuport->NrOfDisplays(), 4);      // no reload
  EXPECT_TRUE(f.CromSuport->toolTip().isEmpty());  // the usage hint is gone after a click
  EXPECT_FALSE(v->ShowHint());

  // Scrolling with "together" off moves only the active viewer.
  f.chkScrollAll->setChecked(false);
  f.scrlBasPosScroll(40);
  EXPECT_EQ(v->CursAtBase(), 40);
  EXPECT_EQ(f.CromSuport->GetChroma(0)->CursAtBase(), 15);
  f.chkScrollAll->setChecked(true);
  f.scrlBasPosScroll(22);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.CromSuport->GetChroma(i)->CursAtBase(), 22);
}

TEST_F(FormMainTest, ConvertWritesBesideTheOriginalUnderAFreeName) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data, {"bioruby/test_chromatogram_scf_v3.scf", "biopython/3100.ab1"});
  WriteMinimalIni();
  const std::string scf = Folder / "test_chromatogram_scf_v3.scf";
  const std::string original = testing::ReadFileBytes(scf);
  WriteText(Folder / "3100.FASTA", "keep me");
  TMainForm& f = Start(Folder.str());
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 2);

  // No active viewer: the error box.
  f.ActivateChroma(nullptr);
  f.actConvertExecute();
  ASSERT_EQ(Notes.Messages.size(), 1u);
  EXPECT_EQ(Notes.Messages[0].text, "Please select a sample.");

  // SCF of an SCF sample: the source stays, the copy takes a free name.
  f.radSCF->setChecked(true);
  f.FilesList->SelectItemClick(1);
  ASSERT_EQ(f.CromSuport->ActiveChroma()->Vex()->ShortName(), "test_chromatogram_scf_v3.scf");
  f.actConvertExecute();
  EXPECT_EQ(testing::ReadFileBytes(scf), original);
  EXPECT_TRUE(fs::exists(Folder / "test_chromatogram_scf_v3 (2).scf"));
  EXPECT_EQ(f.StatusText(), "File converted to " + (Folder / "test_chromatogram_scf_v3 (2).scf"));
  // The folder was reloaded: the new file has a viewer too.
  EXPECT_EQ(f.CromSuport->NrOfDisplays(), 3);

  // FASTA of all samples: the existing 3100.FASTA stays.
  f.radFasta->setChecked(true);
  f.actConvertAllExecute();
  EXPECT_EQ(testing::ReadFileBytes(Folder / "3100.FASTA"), "keep me");
  EXPECT_TRUE(fs::exists(Folder / "3100 (2).FASTA"));
  EXPECT_TRUE(fs::exists(Folder / "test_chromatogram_scf_v3.FASTA"));
  EXPECT_TRUE(fs::exists(Folder / "test_chromatogram_scf_v3 (2).FASTA"));
  EXPECT_EQ(f.StatusText().rfind("File converted to FASTA: ", 0), 0u);
}

// This read keeps only 2 bases after trimming: a trimmed SCF of it could not be read back.
TEST_F(FormMainTest, TrimmedScfConvertOfATooShortReadWritesNothing) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data, {"biopython/no_smpl1.ab1"});
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 1);
  f.FilesList->SelectItemClick(0);
  ASSERT_NE(f.CromSuport->ActiveChroma(), nullptr);
  f.chkTaieCapete->setChecked(true);
  f.radSCF->setChecked(true);
  Notes.Messages.clear();
  f.actConvertExecute();
  ASSERT_EQ(Notes.Messages.size(), 1u);
  EXPECT_EQ(Notes.Messages[0].kind, TMsgKind::mkError);
  EXPECT_NE(Notes.Messages[0].text.find("too few for an SCF file"), std::string::npos);
  EXPECT_EQ(f.StatusText().find("File converted"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Folder.path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"no_smpl1.ab1"});
}

TEST_F(FormMainTest, CopyBasesAndPropertiesAndTrimming) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data, {"biopython/3100.ab1", "biopython/310.ab1"});
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  f.ActivateChroma(nullptr);
  f.actCopyBasExecute();  // nothing active: nothing at all
  EXPECT_TRUE(Desktop.Clipboard.empty());
  EXPECT_TRUE(Notes.Messages.empty());
  f.actCopyPropExecute();
  ASSERT_EQ(Notes.Messages.size(), 1u);
  EXPECT_EQ(Notes.Messages[0].text,
            "No chromatogram is active. Please select the chromatogram that has to be converted.");

  f.FilesList->SelectItemClick(1);  // 3100.ab1
  TVexObj* vex = f.CromSuport->ActiveChroma()->Vex();
  f.chkTaieCapete->setChecked(false);
  f.actCopyBasExecute();
  EXPECT_EQ(Desktop.Clipboard, vex->Bases());
  f.chkTaieCapete->setChecked(true);
  f.actCopyBasExecute();
  EXPECT_EQ(Desktop.Clipboard, vex->GoodBases());
  EXPECT_LT(vex->GoodBases().size(), vex->Bases().size());
  f.actCopyPropExecute();
  EXPECT_EQ(Desktop.Clipboard, vex->GetPropertiesName());
  EXPECT_EQ(f.StatusText(), "Properties have been copied to clipboard.");

  // A stricter threshold re-trims the sample with quality values, "apply to all" on.
  const std::string before = vex->GoodBases();
  f.snpGoodQVTresh->setValue(60);
  EXPECT_EQ(vex->EngTrim1.GoodQVTresh, 60);
  EXPECT_NE(vex->GoodBases(), before);
  TVexObj* noQv = f.CromSuport->GetChroma(0)->Vex();
  EXPECT_NE(noQv->EngTrim1.GoodQVTresh, 60);  // samples without QVs keep their trimming
  f.btnDefaultClick();
  EXPECT_EQ(vex->EngTrim1.GoodQVTresh, 25);
  EXPECT_EQ(vex->GoodBases(), before);
}

TEST_F(FormMainTest, AssemblerStartsWithTheFolderAsOneArgument) {
  WriteMinimalIni();
  fs::create_directory(Folder / "with blank");
  TMainForm& f = Start(Folder / "with blank");
  f.edtSorloPath->setText(QString::fromStdString(Folder / "nothing here"));
  Notes.ConfirmAnswer = true;
  f.actStartSorloExecute();
  ASSERT_EQ(Notes.Confirmations.size(), 1u);
  EXPECT_EQ(Notes.Confirmations[0].text, "Cannot find DNA Sorlo. Do you want to locate it now?");
  EXPECT_EQ(f.PageCtrl->currentWidget(), f.tabSettings);
  EXPECT_TRUE(Desktop.Started.empty());

  WriteText(Folder / "sorlo", "#!/bin/sh\n");
  f.edtSorloPath->setText(QString::fromStdString(Folder / "sorlo"));
  f.actStartSorloExecute();
  ASSERT_EQ(Desktop.Started.size(), 1u);
  EXPECT_EQ(Desktop.Started[0].first, Folder / "sorlo");
  EXPECT_EQ(Desktop.Started[0].second, std::vector<std::string>{Folder / "with blank"});
}

TEST_F(FormMainTest, FolderCommands) {
  WriteMinimalIni();
  fs::create_directory(Folder / "sub");
  TMainForm& f = Start(Folder / "sub");
  f.btnUpOneFolderClick();
  EXPECT_EQ(f.Directory->Directory(), Folder.str());
  f.PathEdit->setText(QString::fromStdString(Folder / "missing"));
  f.btnGoClick();
  EXPECT_EQ(f.Directory->Directory(), Folder.str());
  f.PathEdit->setText(QString::fromStdString(Folder / "sub"));
  f.btnGoClick();
  EXPECT_EQ(f.Directory->Directory(), Folder / "sub");
  f.btnCreateFolderClick();
  f.btnCreateFolderClick();
  EXPECT_TRUE(fs::is_directory(Folder / "sub/New Folder"));
  EXPECT_TRUE(fs::is_directory(Folder / "sub/New Folder 1"));
  // Delete with neither list focused deletes nothing.
  f.btnDeleteClick();
  EXPECT_EQ(f.StatusText(), "Please select the file or folder you want to delete.");
  EXPECT_TRUE(Desktop.Trashed.empty());
}

TEST_F(FormMainTest, DeleteAsksAndMovesTheFocusedItemToTheTrash) {
  if (!StartOnAFocusedFile()) GTEST_SKIP() << "no keyboard focus on this platform";
  TMainForm& f = *Form;
  Notes.ConfirmAnswer = false;
  f.btnDeleteClick();
  EXPECT_EQ(Notes.Confirmations.size(), 1u);
  EXPECT_TRUE(fs::exists(Folder / "sub/a.scf"));
  Notes.ConfirmAnswer = true;
  f.btnDeleteClick();
  EXPECT_EQ(Desktop.Trashed, std::vector<std::string>{Folder / "sub/a.scf"});
  EXPECT_EQ(f.FilesList->Count(), 0);

  // The focused folder tree: the tree moves up first, then the folder goes to the trash.
  f.Directory->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(f.Directory->hasFocus());
  f.btnDeleteClick();
  EXPECT_EQ(f.Directory->Directory(), Folder.str());
  EXPECT_EQ(Desktop.Trashed.back(), Folder / "sub");
  EXPECT_FALSE(fs::exists(Folder / "sub"));
}

TEST_F(FormMainTest, HintModes) {
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  auto hover = [&] {
    QHelpEvent he(QEvent::ToolTip, QPoint(2, 2), f.btnDesktop->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(f.btnDesktop, &he);
  };
  f.Out2Status("");
  f.radHintsStatBar->setChecked(true);
  hover();
  EXPECT_EQ(f.StatusText(), "Navigate to 'DESKTOP' folder");
  f.Out2Status("");
  f.radHintsTooltips->setChecked(true);
  hover();
  EXPECT_EQ(f.StatusText(), "");
  EXPECT_EQ(LongHint("a|b"), "b");
}

TEST_F(FormMainTest, MissingStartFolderFallsBackToTheHomeFolder) {
  WriteMinimalIni();
  TMainForm& f = Start(Folder / "does not exist");
  // No "Samples" beside the test program: the home folder opens, with something to click on.
  ASSERT_FALSE(FolderExists(ProgramFolder() + "Samples"));
  EXPECT_TRUE(fs::equivalent(f.Directory->Directory(), QDir::homePath().toStdString()));
  EXPECT_EQ(f.PathEdit->text(), QString::fromStdString(f.Directory->Directory()));
  EXPECT_EQ(f.CromSuport->NrOfDisplays(), 0);
  EXPECT_TRUE(Notes.Messages.empty());
}

TEST_F(FormMainTest, SettingsAreSavedOnceAndRestored) {
  WriteMinimalIni();
  {
    TMainForm& f = Start(Folder.str());
    f.spnOpacity->setValue(120);
    f.radSCF->setChecked(true);
    f.spnCromaHght->setValue(150);
    f.chkShowAsDots->setChecked(true);
    f.chkTaieCapete->setChecked(true);
    f.ColorDialogAnswer = std::optional<TColor>(0x00ABCDEF);
    f.colorChanged(f.clrA);
    f.ColorDialogAnswer = std::optional<TColor>(std::nullopt);  // cancelled: unchanged
    f.colorChanged(f.clrN);
    f.mnuShowHidden->setChecked(false);
    f.mnuShowHiddenClick();
    EXPECT_FALSE(f.FilesList->FileType() & ftHidden);
    f.close();
    EXPECT_TRUE(f.Saved());
    // Later writes of the same run write nothing: an edit after the close stays unsaved.
    f.spnOpacity->setValue(200);
    Form.reset();
  }
  const TVexilIniFile ini(IniPath());
  EXPECT_EQ(ini.ReadInteger("Settings", "spnOpacity", 0), 120);
  EXPECT_EQ(ini.ReadString("User", "Last Folder", ""), Folder.str());
  EXPECT_EQ(ini.ReadColor("Croma", "ClrBase_A", 0), 0x00ABCDEFu);
  EXPECT_EQ(ini.ReadColor("Croma", "ClrBase_N", 0), kDesignClrN);

  TMainForm& g = Start("");
  EXPECT_EQ(g.spnOpacity->value(), 120);
  EXPECT_NEAR(g.windowOpacity(), 120 / 255.0, 0.01);
  EXPECT_TRUE(g.radSCF->isChecked());
  EXPECT_FALSE(g.radFasta->isChecked());
  EXPECT_EQ(g.spnCromaHght->value(), 150);
  EXPECT_EQ(g.CromSuport->DefViewerHeight(), 150);
  EXPECT_TRUE(g.chkShowAsDots->isChecked());
  EXPECT_TRUE(g.chkTaieCapete->isChecked());
  EXPECT_FALSE(g.mnuShowHidden->isChecked());
  EXPECT_FALSE(g.FilesList->FileType() & ftHidden);
  EXPECT_EQ(g.Directory->Directory(), Folder.str());  // the remembered folder
}

// A settings file the program cannot read is kept as it is; the close says the settings
// of this run were not saved.
TEST_F(FormMainTest, SettingsThatCannotBeSavedAreReported) {
  AppDataFolderFor("Glintor");
  fs::create_directory(IniPath());  // stands in for a file the program may not read
  {
    TMainForm& f = Start(Folder.str());
    Notes.Messages.clear();
    f.close();
    ASSERT_EQ(Notes.Messages.size(), 1u);
    EXPECT_EQ(Notes.Messages[0].kind, TMsgKind::mkError);
    EXPECT_NE(Notes.Messages[0].text.find("Cannot save the settings."), std::string::npos);
    EXPECT_NE(Notes.Messages[0].text.find(IniPath()), std::string::npos);
    Form.reset();
  }
  EXPECT_TRUE(fs::is_directory(IniPath()));
}

// At the end of the session, on a termination signal and when the window goes without a
// close, nobody may be there to close a box: the message goes to standard error instead and
// nothing waits for a click.
TEST_F(FormMainTest, SettingsThatCannotBeSavedAtTheEndGoToStandardError) {
  AppDataFolderFor("Glintor");
  fs::create_directory(IniPath());  // stands in for a file the program may not read
  struct Case {
    const char* what;
    std::function<void(TMainForm&)> end;
  };
  const Case cases[] = {
      {"destruction", [](TMainForm&) {}},
      {"end of the session", [](TMainForm& f) { f.SaveBeforeExit(true); }},
      {"SIGTERM",
       [](TMainForm&) {
         TTerminationWatch watch;
         std::raise(SIGTERM);
         ASSERT_TRUE(PumpUntil([&] { return watch.Requested(); }));
       }},
  };
  for (const Case& c : cases) {
    TMainForm& f = Start(Folder.str());
    f.show();
    Notes.Messages.clear();
    ::testing::internal::CaptureStderr();
    c.end(f);
    Form.reset();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Notes.Messages.empty()) << c.what;
    EXPECT_NE(err.find("Error: Cannot save the settings.\n" + IniPath() + "\n"), std::string::npos)
        << c.what << ": " << err;
  }
  EXPECT_TRUE(fs::is_directory(IniPath()));
}

TEST_F(FormMainTest, CorruptSettingsFallBackInTheWindow) {
  AppDataFolderFor("Glintor");
  WriteText(IniPath(),
            "[Settings]\r\nspnOpacity=10\r\nspnHideHint=x\r\n[Croma]\r\nClrBase_T=nonsense\r\n"
            "ClrActiveBkg=???\r\nspnCromaHeight=abc\r\nShowQVs=maybe\r\n[QVs]\r\n"
            "spnWindLength=-3\r\n");
  TMainForm& f = Start(Folder.str());
  EXPECT_EQ(f.spnOpacity->value(), 30);
  EXPECT_EQ(f.spnHideHint->value(), 2800);
  EXPECT_EQ(f.spnCromaHght->value(), 90);
  EXPECT_EQ(f.spnWindLength->value(), 5);
  EXPECT_TRUE(f.chkShowQV->isChecked());
  EXPECT_EQ(f.clrT->BrushColor(), 255u);
  EXPECT_EQ(f.clrActiveBkg->BrushColor(), kDesignClrActiveBkg);
  EXPECT_TRUE(Notes.Messages.empty());  // not a first run
}

// A folder change while a load pumps messages stops the outer load.
class NavigatingHost : public IJobHost {
 public:
  void ProcessMessages() override {
    if (Form && !Target.empty()) {
      const std::string t = Target;
      Target.clear();
      Form->NavigateTo(t);
    }
  }
  bool AbortRequested() override { return false; }
  TMainForm* Form = nullptr;
  std::string Target;
};

TEST_F(FormMainTest, NestedFolderChangeStopsTheRunningLoad) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data, {"biopython/3100.ab1", "bioruby/test_chromatogram_scf_v3.scf"});
  fs::create_directory(Folder / "other");
  fs::copy_file(data / "biopython/3730.ab1", Folder / "other/3730.ab1");
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 2);
  NavigatingHost host;
  host.Form = &f;
  host.Target = Folder / "other";
  SetJobHost(&host);
  f.RefreshAll();  // reload of the folder; its first pump switches to "other"
  SetJobHost(nullptr);
  EXPECT_EQ(f.Directory->Directory(), Folder / "other");
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 1);
  EXPECT_EQ(f.CromSuport->GetChroma(0)->Vex()->ShortName(), "3730.ab1");
  EXPECT_EQ(LastFolder, Folder / "other");
}

}  // namespace
}  // namespace vexil

namespace vexil {
namespace {

// Every control of both tabs lies inside the window at the default size; the pictures are
// written to the test output folder for a look.
TEST_F(FormMainTest, BothTabsFitTheWindow) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data, {"biopython/3100.ab1", "biopython/310.ab1", "biopython/3730.ab1",
                    "bioruby/test_chromatogram_scf_v3.scf"});
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  f.setGeometry(0, 0, 1200, 800);
  QApplication::processEvents();
  for (QWidget* tab : {f.tabMain, f.tabSettings}) {
    f.PageCtrl->setCurrentWidget(tab);
    QApplication::processEvents();
    const QRect inside = tab->rect();
    for (QWidget* w : tab->findChildren<QWidget*>()) {
      if (!w->isVisible() || w == static_cast<QWidget*>(f.btnHideHTrkbar) ||
          f.CromSuport->isAncestorOf(w))
        continue;
      const QRect r(w->mapTo(tab, QPoint(0, 0)), w->size());
      EXPECT_TRUE(inside.contains(r))
          << w->objectName().toStdString() << " " << w->metaObject()->className();
    }
    f.grab().save(QString::fromUtf8(VEXIL_TEST_OUTPUT_DIR) + "/FormMain_" + tab->objectName() +
                  ".png");
  }
}

}  // namespace
}  // namespace vexil

namespace vexil {
namespace {

// ---- Faults found in use ----

// A delete the trash refuses says so, for a file and for a folder; the user's No deletes
// nothing and says nothing.
TEST_F(FormMainTest, ADeleteTheTrashRefusesIsReported) {
  if (!StartOnAFocusedFile()) GTEST_SKIP() << "no keyboard focus on this platform";
  TMainForm& f = *Form;
  Desktop.TrashRefuses = true;
  Notes.ConfirmAnswer = false;
  f.btnDeleteClick();
  EXPECT_EQ(Notes.Confirmations.size(), 1u);
  EXPECT_TRUE(Notes.Messages.empty());

  Notes.ConfirmAnswer = true;
  f.btnDeleteClick();
  EXPECT_TRUE(fs::exists(Folder / "sub/a.scf"));
  ASSERT_EQ(Notes.Messages.size(), 1u);
  EXPECT_EQ(Notes.Messages[0].kind, TMsgKind::mkWarning);
  EXPECT_EQ(Notes.Messages[0].text, "Cannot delete file.\r\n" + (Folder / "sub/a.scf"));

  f.Directory->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(f.Directory->hasFocus());
  f.btnDeleteClick();
  EXPECT_TRUE(fs::is_directory(Folder / "sub"));
  ASSERT_EQ(Notes.Messages.size(), 2u);
  EXPECT_EQ(Notes.Messages[1].text, "Cannot delete folder.\r\n" + (Folder / "sub"));
}

// An SCF file that cannot be written is reported with its place; Convert all stops at the
// first such failure instead of repeating the message for every sample. The folder is one the
// user may read but not write, the conversions run as such a user.
TEST_F(FormMainTest, AnScfConversionThatCannotWriteIsReported) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data, {"biopython/3100.ab1", "bioruby/test_chromatogram_scf_v3.scf"});
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 2);
  f.radSCF->setChecked(true);
  f.FilesList->SelectItemClick(0);
  testing::OpenToEveryone(Folder / "3100.ab1");
  testing::OpenToEveryone(Folder / "test_chromatogram_scf_v3.scf");
  testing::CloseToWrites(Folder.path());
  VEXIL_AS_UNPRIVILEGED([&] {
    std::string faults;
    Notes.Messages.clear();
    f.actConvertExecute();
    if (Notes.Messages.size() != 1 || Notes.Messages[0].kind != TMsgKind::mkError ||
        Notes.Messages[0].text.find(Folder / "3100.scf") == std::string::npos)
      faults += "Convert: " + std::to_string(Notes.Messages.size()) + " messages, the first: " +
                (Notes.Messages.empty() ? std::string() : Notes.Messages[0].text) + "\n";
    if (f.StatusText().find("File converted") != std::string::npos)
      faults += "status: " + f.StatusText() + "\n";
    Notes.Messages.clear();
    f.actConvertAllExecute();
    if (Notes.Messages.size() != 1)
      faults += "Convert all: " + std::to_string(Notes.Messages.size()) + " messages\n";
    return faults;
  });
  fs::permissions(Folder.path(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_FALSE(fs::exists(Folder / "3100.scf"));
  EXPECT_FALSE(fs::exists(Folder / "test_chromatogram_scf_v3 (2).scf"));
}

// Whether every one of the viewer's last columns shows something besides the background (the
// traces reach the right edge), and the red cursor stands in the middle.
void ExpectFilledAndCentred(TChromaDisplay* v, const char* when) {
  const QImage& img = v->Picture();
  ASSERT_FALSE(img.isNull()) << when;
  const QColor bg = TColorToQColor(v->BackgroundColor());
  const int w = img.width();
  for (int x = w - 10; x < w; ++x) {
    int drawn = 0;
    for (int y = 0; y < img.height(); ++y) drawn += QColor(img.pixel(x, y)) != bg;
    EXPECT_GT(drawn, 0) << when << ": column " << x << " of " << w << " is blank";
  }
  int cursor = 0;
  const int x = w / 2 - 1;
  for (int y = 0; y < img.height(); ++y) {
    const QColor c(img.pixel(x, y));
    cursor += c.green() == 0 && c.blue() == 0 && c.red() >= 0xC0;
  }
  EXPECT_GE(cursor, 5) << when << ": no cursor at x " << x;
}

// Hiding the explorer (F7) and maximising widen the viewers: the traces fill the new width and
// the cursor moves to the new middle.
TEST_F(FormMainTest, WiderViewersRedrawTheirWindowOfSamples) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data, {"biopython/3100.ab1", "biopython/3730.ab1"});
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  f.setGeometry(0, 0, 640, 480);
  QApplication::processEvents();
  f.FilesList->SelectItemClick(0);
  f.scrlBasPosScroll(100);  // well inside the trace: no blank space on the left
  TChromaDisplay* v = f.CromSuport->ActiveChroma();
  ASSERT_NE(v, nullptr);
  const int before = v->width();
  ExpectFilledAndCentred(v, "at the start");

  f.actViewExplorer->trigger();  // F7
  QApplication::processEvents();
  ASSERT_FALSE(f.pnlExplorer->isVisible());
  const int wider = v->width();
  ASSERT_GT(wider, before + 100);
  ExpectFilledAndCentred(v, "after F7");
  EXPECT_EQ(v->CursAtBase(), 100);

  f.showMaximized();
  QApplication::processEvents();
  if (v->width() <= wider) GTEST_SKIP() << "the screen is no wider than the window";
  ExpectFilledAndCentred(v, "maximised");
  for (int i = 0; i < f.CromSuport->NrOfDisplays(); ++i)
    EXPECT_EQ(f.CromSuport->GetChroma(i)->SampleEnd() - f.CromSuport->GetChroma(i)->SampleStart(),
              f.CromSuport->GetChroma(i)->width());
}

// A viewer whose file has gone from disk: the box, then nothing active and, once the click is
// done, a stack that matches the folder and the file list.
TEST_F(FormMainTest, AViewerWhoseFileVanishedLeavesTheStack) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data,
             {"biopython/3100.ab1", "biopython/3730.ab1", "bioruby/test_chromatogram_scf_v3.scf"});
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 3);
  TChromaDisplay* gone = f.CromSuport->GetChroma(1);
  ASSERT_EQ(gone->Vex()->ShortName(), "3730.ab1");
  fs::remove(Folder / "3730.ab1");
  QTest::mousePress(gone, Qt::LeftButton, {}, QPoint(30, 30));  // the viewer's own click
  ASSERT_EQ(Notes.Messages.size(), 1u);
  EXPECT_EQ(Notes.Messages[0].kind, TMsgKind::mkWarning);
  EXPECT_EQ(Notes.Messages[0].text, "File \"" + (Folder / "3730.ab1") + "\" does not exist");
  EXPECT_EQ(f.CromSuport->ActiveChroma(), nullptr);
  EXPECT_FALSE(f.actConvert->isEnabled());  // nothing to write from memory

  QApplication::processEvents();
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_NE(f.CromSuport->GetChroma(i)->Vex()->ShortName(), "3730.ab1");
  ASSERT_NE(f.CromSuport->ActiveChroma(), nullptr);
  EXPECT_EQ(f.CromSuport->ActiveChroma()->GetVexFullName(), f.FilesList->FileName());
  EXPECT_EQ(f.windowTitle().toStdString(),
            "Glintor - " + f.CromSuport->ActiveChroma()->Vex()->ShortName());
}

// What a viewer shows and how it behaves, for comparing two stacks.
struct ViewerState {
  std::string File;
  QRect Geometry;
  std::int32_t CursAtBase, SampleStart, BasesAt;
  double PeakScale;
  TColor A, PasiveBkg;
  bool Active, Hint, SpinShown, OnScreen, Dots;
  QImage Picture;
  bool operator==(const ViewerState&) const = default;
};

std::vector<ViewerState> StackState(TMainForm& f) {
  std::vector<ViewerState> out;
  for (int i = 0; i < f.CromSuport->NrOfDisplays(); ++i) {
    TChromaDisplay* v = f.CromSuport->GetChroma(i);
    out.push_back({v->GetVexFullName(), v->geometry(), v->CursAtBase(), v->SampleStart(),
                   v->BasesAt(), v->PeakScaleFactor(), v->TraceColorA(), v->ColorPasiveBkg(),
                   v->IsActive(), v->ShowHint(), !v->UpDown()->isHidden(), v->ScrnVisible(),
                   v->ShowAsDots(), v->ScrnVisible() ? v->Picture().copy() : QImage()});
  }
  return out;
}

void WriteSimulatedReads(const fs::path& folder, int count, std::uint64_t seed) {
  testing::RSimSettings sim;
  sim.Seed = seed;
  sim.RefLength = 3000;
  sim.ReadLength = 300;
  sim.NrOfReads = count;
  testing::TReadSimulator(sim).WriteScf(folder.string());
}

// Convert, F5 and a colour change read only what changed: the viewers of the other files stay,
// and the stack is the one a window that reads the whole folder shows.
TEST_F(FormMainTest, AReloadKeepsTheViewersOfUnchangedFiles) {
  WriteSimulatedReads(Folder.path(), 8, 7);
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  f.resize(900, 700);
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 8);
  std::vector<TChromaDisplay*> before;
  for (int i = 0; i < 8; ++i) before.push_back(f.CromSuport->GetChroma(i));

  // Convert of the third read to SCF: one new viewer beside it (sorted before it), the
  // others kept.
  f.radSCF->setChecked(true);
  f.FilesList->SelectItemClick(2);
  f.scrlBasPosScroll(40);
  const std::string third = f.CromSuport->ActiveChroma()->GetVexFullName();
  f.actConvertExecute();
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 9);
  EXPECT_EQ(f.CromSuport->GetChroma(2)->GetVexFullName(),
            fs::path(third).replace_extension().string() + " (2).scf");
  for (int i = 0; i < 9; ++i)
    if (i != 2) {
      EXPECT_EQ(f.CromSuport->GetChroma(i), before[std::size_t(i < 2 ? i : i - 1)]) << i;
    }
  EXPECT_EQ(f.CromSuport->ActiveChroma()->GetVexFullName(), third);
  EXPECT_EQ(f.CromSuport->ActiveChroma()->CursAtBase(), 40);

  // State a reload puts back: a stepped peak scale, a dragged height, hints off, a deep
  // viewer active; then a file rewritten, one deleted, and a new trace colour.
  TChromaDisplay* deep = before[7];
  f.OnChromaMouseDown(deep, Qt::LeftButton);
  deep->PeakSpinChanging(true);
  SetWidgetHeight(before[1], 150);
  const std::string rewritten = before[4]->GetVexFullName();
  const std::string deleted = before[5]->GetVexFullName();
  const std::int32_t oldBases = before[4]->Vex()->NrOfBases();
  // Whether a viewer was kept is told by the viewer itself, not by its address, which a new
  // viewer may take over once the old one is gone.
  std::vector<QPointer<TChromaDisplay>> watched(before.begin(), before.end());
  {
    testing::RSimSettings sim;
    sim.Seed = 99;
    sim.RefLength = 3000;
    sim.ReadLength = 500;
    sim.NrOfReads = 1;
    testing::TReadSimulator::WriteReadAsScf(testing::TReadSimulator(sim).Reads()[0], rewritten);
  }
  fs::remove(deleted);
  f.ColorDialogAnswer = std::optional<TColor>(0x00123456);
  f.colorChanged(f.clrA);  // reloads the folder
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 8);
  std::vector<TChromaDisplay*> after;
  for (int i = 0; i < 8; ++i) after.push_back(f.CromSuport->GetChroma(i));
  auto viewerOf = [&](const std::string& name) -> TChromaDisplay* {
    for (TChromaDisplay* v : after)
      if (v->GetVexFullName() == name) return v;
    return nullptr;
  };
  for (std::size_t i : {0, 1, 2, 3, 6, 7}) {
    ASSERT_FALSE(watched[i].isNull()) << i;
    EXPECT_NE(std::find(after.begin(), after.end(), before[i]), after.end()) << i;
  }
  TChromaDisplay* reread = viewerOf(rewritten);
  ASSERT_NE(reread, nullptr);
  EXPECT_TRUE(watched[4].isNull()) << "the viewer of the rewritten file was kept";
  EXPECT_TRUE(watched[5].isNull()) << "the viewer of the deleted file was kept";
  EXPECT_NE(reread->Vex()->NrOfBases(), oldBases);
  EXPECT_EQ(viewerOf(deleted), nullptr);
  EXPECT_EQ(before[0]->TraceColorA(), 0x00123456u);

  // A window that reads the whole folder with the same settings shows the same stack.
  f.SaveINIFile();
  TMainForm fresh;
  fresh.LateInitialize(Folder.str());
  fresh.resize(f.size());
  QApplication::processEvents();
  f.RefreshAll();
  fresh.RefreshAll();
  const std::vector<ViewerState> kept = StackState(f), read = StackState(fresh);
  ASSERT_EQ(kept.size(), read.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].File, read[i].File) << i;
    EXPECT_EQ(kept[i].Geometry, read[i].Geometry) << i;
    EXPECT_TRUE(kept[i] == read[i]) << i;
  }
  EXPECT_EQ(f.CromSuport->verticalScrollBar()->value(),
            fresh.CromSuport->verticalScrollBar()->value());
  EXPECT_EQ(f.CromSuport->GetChroma(1), before[1]);  // still the viewer read at the start
}

// A size and place saved on a larger screen (or at a smaller scale factor) come back fitted
// into the screen the window opens on: the status bar and the viewers stay in sight.
TEST_F(FormMainTest, SavedGeometryIsFittedToTheScreen) {
  ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  for (const QRect saved :
       {QRect(area.left() + 40, area.top() + 30, area.width() * 2, area.height() * 2),
        QRect(area.right() - 100, area.bottom() - 50, 400, 300)}) {
    {
      TVexilIniFile ini = TVexilIniFile::CreateEx("Glintor");
      RGlintorSettings s = DefaultGlintorSettings(area.width());
      s.Left = saved.x();
      s.Top = saved.y();
      s.Width = saved.width();
      s.Height = saved.height();
      s.TrayIcon = false;
      ASSERT_TRUE(SaveGlintorSettings(ini, s));
    }
    Form = std::make_unique<TMainForm>();
    const QRect g = Form->geometry();
    EXPECT_TRUE(area.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    if (saved.width() <= area.width()) {
      EXPECT_EQ(g.size(), saved.size());  // only moved
    }
    // Room is left for the title bar the window manager puts above the window.
    EXPECT_GT(g.top(), area.top());
    Form.reset();
    RemoveSettings();
  }
}

// The base scroll bar goes and comes with the stack.
TEST_F(FormMainTest, AnEmptyFolderShowsNoBaseScrollBar) {
  VEXIL_REQUIRE_TESTDATA(data);
  fs::create_directory(Folder / "empty");
  fs::create_directory(Folder / "traces");
  fs::copy_file(data / "biopython/3100.ab1", Folder / "traces/3100.ab1");
  WriteMinimalIni();
  TMainForm& f = Start(Folder / "empty");
  QApplication::processEvents();
  EXPECT_TRUE(f.CromSuport->isHidden());
  EXPECT_TRUE(f.scrlBasPos->isHidden());
  f.NavigateTo(Folder / "traces");
  QApplication::processEvents();
  EXPECT_FALSE(f.CromSuport->isHidden());
  EXPECT_FALSE(f.scrlBasPos->isHidden());
  f.NavigateTo(Folder / "empty");
  EXPECT_TRUE(f.scrlBasPos->isHidden());
}

// After Convert the folder is loaded again; the file that was active stays active at its base,
// although the new file sorts before it.
TEST_F(FormMainTest, ConvertKeepsTheActiveFileAndItsBase) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data, {"biopython/3100.ab1", "bioruby/test_chromatogram_scf_v3.scf"});
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  f.radSCF->setChecked(true);
  f.FilesList->SelectItemClick(1);
  f.scrlBasPosScroll(40);
  ASSERT_EQ(f.CromSuport->ActiveChroma()->Vex()->ShortName(), "test_chromatogram_scf_v3.scf");
  f.actConvertExecute();
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 3);
  EXPECT_EQ(f.FilesList->Item(1), "test_chromatogram_scf_v3 (2).scf");
  TChromaDisplay* active = f.CromSuport->ActiveChroma();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->Vex()->ShortName(), "test_chromatogram_scf_v3.scf");
  EXPECT_EQ(f.FilesList->SelectedItem(), "test_chromatogram_scf_v3.scf");
  EXPECT_EQ(active->CursAtBase(), 40);
  EXPECT_EQ(f.scrlBasPos->value(), 40);
  EXPECT_EQ(f.StatusText(), "File converted to " + (Folder / "test_chromatogram_scf_v3 (2).scf"));
  // A plain folder change still starts at base 15 with the first file.
  f.RefreshAll();
  EXPECT_EQ(f.CromSuport->ActiveChroma()->Vex()->ShortName(), "3100.ab1");
  EXPECT_EQ(f.CromSuport->ActiveChroma()->CursAtBase(), 15);
}

TEST_F(FormMainTest, StartUpSetsTheHintPause) {
  WriteMinimalIni();
  Start(Folder.str());
  EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 450);
}

// Web pages the build has no address for have no command; the quick help opens the pages
// shipped with the program.
TEST_F(FormMainTest, WebLinksFollowTheBuildAndHelpIsShipped) {
  WriteMinimalIni();
  {
    TMainForm& f = Start(Folder.str());
    EXPECT_FALSE(f.mnuHomePage->isVisible());
    EXPECT_FALSE(f.mnuSupport->isVisible());
    EXPECT_TRUE(f.btnDownload->isHidden());
    f.btnAboutQvClick();
    ASSERT_EQ(Desktop.Opened.size(), 2u);
    EXPECT_EQ(Desktop.Opened[0], HelpFolder() + "quality-values.html");
    EXPECT_EQ(Desktop.Opened[1], HelpFolder() + "low-quality-ends.html");
    for (const std::string& page : Desktop.Opened) EXPECT_TRUE(fs::is_regular_file(page)) << page;
    Form.reset();
  }
  Desktop.Opened.clear();
  const testing::ScopedWebLinks links(
      {"https://example.org/", "https://example.org/support", "https://example.org/get"});
  TMainForm& f = Start(Folder.str());
  EXPECT_TRUE(f.mnuHomePage->isVisible());
  EXPECT_TRUE(f.mnuSupport->isVisible());
  EXPECT_FALSE(f.btnDownload->isHidden());
  f.mnuHomePage->trigger();
  f.mnuSupport->trigger();
  f.btnDownload->click();
  EXPECT_EQ(Desktop.Opened,
            (std::vector<std::string>{"https://example.org/", "https://example.org/support",
                                      "https://example.org/get"}));
  EXPECT_TRUE(Notes.Messages.empty());
}

// With no launcher on the desktop, "File properties" says so in the window.
TEST_F(FormMainTest, FilePropertiesWithoutALauncherSaySo) {
  WriteMinimalIni();
  WriteText(Folder / "a.scf", "x");
  TMainForm& f = Start(Folder.str());
  f.FilesList->SelectItem(0);
  WithoutALauncher([&] { f.actPropFileExecute(); });
  ASSERT_EQ(Notes.Messages.size(), 1u);
  EXPECT_EQ(Notes.Messages[0].kind, TMsgKind::mkError);
  EXPECT_EQ(Notes.Messages[0].text.rfind("Cannot open \"" + Folder.str(), 0), 0u)
      << Notes.Messages[0].text;
}

// The names in the folder, sorted.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// F2 on a viewer whose file was deleted after the folder was read: nothing is written from
// memory, the box says the file is gone, and the folder is read again.
TEST_F(FormMainTest, ConvertOfADeletedFileWritesNothing) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data, {"biopython/3100.ab1", "biopython/3730.ab1"});
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  f.radSCF->setChecked(true);
  f.FilesList->SelectItemClick(1);
  ASSERT_EQ(f.CromSuport->ActiveChroma()->Vex()->ShortName(), "3730.ab1");
  fs::remove(Folder / "3730.ab1");
  Notes.Messages.clear();
  f.actConvert->trigger();  // F2
  ASSERT_EQ(Notes.Messages.size(), 1u);
  // A failure box with the icon of its kind, as the others.
  EXPECT_EQ(Notes.Messages[0].kind, TMsgKind::mkWarning);
  EXPECT_EQ(Notes.Messages[0].text, "File \"" + (Folder / "3730.ab1") + "\" does not exist");
  EXPECT_EQ(NamesIn(Folder.path()), std::vector<std::string>{"3100.ab1"});
  EXPECT_EQ(f.StatusText().find("File converted"), std::string::npos) << f.StatusText();
  // The folder was read again: the stack and the list match the disk.
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 1);
  EXPECT_EQ(f.FilesList->Count(), 1);
  ASSERT_NE(f.CromSuport->ActiveChroma(), nullptr);
  EXPECT_EQ(f.CromSuport->ActiveChroma()->Vex()->ShortName(), "3100.ab1");
}

// Convert all leaves out the files that were deleted, converts the others, and names the
// missing ones in one box; the active viewer, when its file is one of them, is no longer active.
TEST_F(FormMainTest, ConvertAllGoesOnWithTheFilesThatExist) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data,
             {"biopython/3100.ab1", "biopython/3730.ab1", "bioruby/test_chromatogram_scf_v3.scf"});
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 3);
  f.FilesList->SelectItemClick(1);
  ASSERT_EQ(f.CromSuport->ActiveChroma()->Vex()->ShortName(), "3730.ab1");
  fs::remove(Folder / "3100.ab1");
  fs::remove(Folder / "3730.ab1");
  Notes.Messages.clear();
  f.actConvertAll->trigger();  // F3, FASTA
  ASSERT_EQ(Notes.Messages.size(), 1u);
  EXPECT_EQ(Notes.Messages[0].text, "File \"" + (Folder / "3100.ab1") + "\" does not exist\r\n" +
                                        "File \"" + (Folder / "3730.ab1") + "\" does not exist");
  EXPECT_EQ(NamesIn(Folder.path()), (std::vector<std::string>{"test_chromatogram_scf_v3.FASTA",
                                                              "test_chromatogram_scf_v3.scf"}));
  EXPECT_EQ(f.StatusText(),
            "File converted to FASTA: " + (Folder / "test_chromatogram_scf_v3.FASTA"));
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 1);
  ASSERT_NE(f.CromSuport->ActiveChroma(), nullptr);
  EXPECT_EQ(f.CromSuport->ActiveChroma()->Vex()->ShortName(), "test_chromatogram_scf_v3.scf");
}

// A click in the file list on a file deleted since the list was read: the box, nothing
// active, and once the click is done a list and a stack that match the disk.
TEST_F(FormMainTest, ClickOnADeletedFileInTheListSaysSo) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data, {"biopython/3100.ab1", "biopython/3730.ab1"});
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 2);
  fs::remove(Folder / "3730.ab1");
  Notes.Messages.clear();
  f.FilesList->SelectItemClick(1);
  ASSERT_EQ(Notes.Messages.size(), 1u);
  EXPECT_EQ(Notes.Messages[0].text, "File \"" + (Folder / "3730.ab1") + "\" does not exist");
  EXPECT_EQ(f.CromSuport->ActiveChroma(), nullptr);
  EXPECT_FALSE(f.actConvert->isEnabled());
  QApplication::processEvents();
  EXPECT_EQ(f.FilesList->Count(), 1);
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 1);
  ASSERT_NE(f.CromSuport->ActiveChroma(), nullptr);
  EXPECT_EQ(f.CromSuport->ActiveChroma()->Vex()->ShortName(), "3100.ab1");
  EXPECT_EQ(Notes.Messages.size(), 1u);
}

// Without a support page F1 opens the index of the shipped help, as the Help menu's new item
// does; without a launcher the desktop says so. With a support page F1 stays with it.
TEST_F(FormMainTest, F1OpensTheHelpIndexWithoutASupportPage) {
  WriteMinimalIni();
  {
    TMainForm& f = Start(Folder.str());
    const QList<QAction*> help = f.menuBar()->findChild<QMenu*>("mnuHelp")->actions();
    EXPECT_TRUE(help.contains(f.mnuHelpIndex));
    EXPECT_EQ(f.mnuHelpIndex->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(f.mnuSupport->shortcut().isEmpty());
    f.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &f);
    QTest::keyClick(&f, Qt::Key_F1);
    ASSERT_EQ(Desktop.Opened.size(), 1u);
    EXPECT_EQ(Desktop.Opened[0], HelpFolder() + "index.html");
    Desktop.Opened.clear();
    f.mnuHelpIndex->trigger();
    EXPECT_EQ(Desktop.Opened, std::vector<std::string>{HelpFolder() + "index.html"});
    EXPECT_TRUE(fs::is_regular_file(HelpFolder() + "index.html"));
    EXPECT_TRUE(Notes.Messages.empty());

    WithoutALauncher([&] { f.mnuHelpIndex->trigger(); });
    ASSERT_EQ(Notes.Messages.size(), 1u);
    EXPECT_EQ(Notes.Messages[0].kind, TMsgKind::mkError);
    EXPECT_EQ(Notes.Messages[0].text, "Cannot open \"" + HelpFolder() +
                                          "index.html\".\r\nNo program on this desktop opens it: "
                                          "xdg-open is not installed.");
    Form.reset();
  }
  const testing::ScopedWebLinks links({"", "https://example.org/support", ""});
  TMainForm& f = Start(Folder.str());
  EXPECT_EQ(f.mnuSupport->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_TRUE(f.mnuHelpIndex->shortcut().isEmpty());
  EXPECT_TRUE(f.mnuHelpIndex->isVisible());
}

// Scrolling the bases past the end of a trace hides its cursor; scrolling back shows it again.
TEST_F(FormMainTest, CursorComesBackAfterScrollingPastTheEnd) {
  VEXIL_REQUIRE_TESTDATA(data);
  CopyTraces(data, {"biopython/3100.ab1", "biopython/3730.ab1"});
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  f.setGeometry(0, 0, 900, 600);
  QApplication::processEvents();
  ASSERT_EQ(f.CromSuport->NrOfDisplays(), 2);
  TChromaDisplay* shorter = f.CromSuport->GetChroma(0);
  TChromaDisplay* longer = f.CromSuport->GetChroma(1);
  if (shorter->Vex()->NrOfBases() > longer->Vex()->NrOfBases()) std::swap(shorter, longer);
  ASSERT_LT(shorter->Vex()->NrOfBases() + 5, longer->Vex()->NrOfBases());
  auto redPixels = [](TChromaDisplay* v) { return testing::CountRgb(v->Picture(), 255, 0, 0); };
  EXPECT_GT(redPixels(shorter), 0);
  f.scrlBasPosScroll(shorter->Vex()->NrOfBases() + 5);  // past the shorter trace's end
  EXPECT_FALSE(shorter->CursorVisible());
  EXPECT_TRUE(longer->CursorVisible());
  f.scrlBasPosScroll(50);
  EXPECT_TRUE(shorter->CursorVisible());
  EXPECT_EQ(shorter->CursAtBase(), 50);
  EXPECT_GT(redPixels(shorter), 0);
}

// A file that shows neither a chromatogram nor a sequence here (an ABI trace without an
// extension) opens with the desktop's program for it on a double click; without a launcher
// the desktop says so. A trace with a viewer opens nothing.
TEST_F(FormMainTest, DoubleClickOpensAFileWithoutAViewerOnTheDesktop) {
  VEXIL_REQUIRE_TESTDATA(data);
  fs::copy_file(data / "biopython/3100.ab1", Folder / "Sample 545");
  CopyTraces(data, {"biopython/3730.ab1"});
  WriteMinimalIni();
  TMainForm& f = Start(Folder.str());
  f.cmbFileType->setCurrentIndex(4);  // All files
  ASSERT_EQ(f.FilesList->Count(), 2);
  ASSERT_EQ(f.FilesList->Item(1), "Sample 545");
  f.show();
  QApplication::processEvents();
  const QRect item = f.FilesList->visualItemRect(f.FilesList->item(1));
  QTest::mouseClick(f.FilesList->viewport(), Qt::LeftButton, {}, item.center());
  QTest::mouseDClick(f.FilesList->viewport(), Qt::LeftButton, {}, item.center());
  EXPECT_EQ(f.StatusText(), kNoChromaStatus);
  EXPECT_EQ(Desktop.Opened, std::vector<std::string>{Folder / "Sample 545"});

  Desktop.Opened.clear();
  f.FilesList->SelectItemClick(0);
  ASSERT_NE(f.CromSuport->ActiveChroma(), nullptr);
  f.FilesListDblClick();
  EXPECT_TRUE(Desktop.Opened.empty());

  f.FilesList->SelectItemClick(1);
  WithoutALauncher([&] { f.FilesListDblClick(); });
  ASSERT_EQ(Notes.Messages.size(), 1u);
  EXPECT_EQ(Notes.Messages[0].text.rfind("Cannot open \"" + (Folder / "Sample 545") + "\"", 0), 0u)
      << Notes.Messages[0].text;
}

}  // namespace
}  // namespace vexil
