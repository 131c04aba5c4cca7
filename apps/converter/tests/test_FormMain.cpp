// Swaptrel's window offscreen: its components, the generator and a run shown in the window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "FormMain.h"
#include "InternetLabel.h"
#include "QtTestHelpers.h"
#include "VexilHelp.h"
#include "VexilListBox.h"
#include "VexilMemo.h"
#include "VexilTPU.h"
#include "VexilTestUtil.h"

namespace fs = std::filesystem;
using namespace vexil;
using vexil::testing::ReadFileBytes;
using vexil::testing::RecordingNotifier;
using vexil::testing::TempDir;
using vexil::testing::WriteFileBytes;

namespace {

// The generated line calls the program by its absolute path, quoted for a shell.
std::string ProgramName() {
  // Taken at run time, so the expected command lines hold wherever the test program was built.
  return ShellQuotedPath(ProgramPath());
}

// Finds a component by its object name and its class together. findChild gives null when no child
// matches both, so a test that uses the result at once depends on both being right.
template <typename T>
T* Child(TfrmConverter& form, const char* name) {
  return form.findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

// Looks at the form straight after construction, before ProcessCommandLine has run, so these are
// the values the form starts with.
TEST(FormMain, ComponentsAsDesigned) {
  TfrmConverter form;
  // Comparing the lookup with the member shows that the object name and the pointer lead to the
  // same widget; the other tests work through the members alone.
  EXPECT_EQ(Child<QLineEdit>(form, "edtInputFile"), form.edtInputFile);
  EXPECT_EQ(Child<QLineEdit>(form, "edtOutputFolder"), form.edtOutputFolder);
  EXPECT_EQ(form.edtOutputFolder->toolTip(), "This field is not mandatory. It can be empty.");
  EXPECT_EQ(Child<QPushButton>(form, "btnExpand")->text(), "Expnad path");
  EXPECT_EQ(Child<QLabel>(form, "lblOutpFormat")->text(), "Output format:");
  TVexilListBox* formats = Child<TVexilListBox>(form, "lboxOutpFormat");
  ASSERT_NE(formats, nullptr);
  // ASSERT, because item(3) below is the last valid row only when the list holds four.
  ASSERT_EQ(formats->count(), 4);
  EXPECT_EQ(formats->item(0)->text(), "FASTA");
  EXPECT_EQ(formats->item(3)->text(), "SCF");
  // A row is selected from the start, which is why a test that never touches the list still gets
  // --OutputFormat=FASTA.
  EXPECT_EQ(formats->FirstSelectedItem(), "FASTA");
  EXPECT_EQ(formats->toolTip(), "Click to choose output format.\nSwitch: --OutputFormat");
  EXPECT_FALSE(Child<QCheckBox>(form, "chkTrimEnds")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(form, "chkWriteLog")->isChecked());
  EXPECT_EQ(Child<QGroupBox>(form, "grpTrimEng")->title(), "Low quality ends trimming");
  // One row for each spin box: its object name, allowed range and starting value.
  struct Spin {
    const char* name;
    int low, high, value;
  };
  for (const Spin& s : {Spin{"spnGoodBasesNr", 1, 100, 75}, Spin{"spnWindLength", 1, 512, 18},
                        Spin{"spnGoodQVTresh", 1, 255, 25}}) {
    QSpinBox* spin = Child<QSpinBox>(form, s.name);
    ASSERT_NE(spin, nullptr) << s.name;
    EXPECT_EQ(spin->minimum(), s.low);
    EXPECT_EQ(spin->maximum(), s.high);
    EXPECT_EQ(spin->value(), s.value);
    // The boxes must be direct children of the trimming group, not merely lie somewhere inside the
    // window.
    EXPECT_EQ(spin->parentWidget(), form.grpTrimEng);
  }
  EXPECT_EQ(Child<QPushButton>(form, "btnDefault")->text(), "Default values");
  EXPECT_EQ(Child<QPushButton>(form, "btnAboutQv")->text(), "Quick help");
  ASSERT_NE(Child<QWidget>(form, "pnlGenerator"), nullptr);
  EXPECT_EQ(Child<QPushButton>(form, "btnGenerate")->text(), "Generate command line");
  // Both buttons wait for a generated command line; until then the memo holds only the prompt
  // checked below.
  EXPECT_FALSE(Child<QPushButton>(form, "btnWrite")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(form, "btnCopy")->isEnabled());
  EXPECT_EQ(Child<QPushButton>(form, "btnWrite")->text(), "Write command line");
  EXPECT_EQ(Child<QPushButton>(form, "btnCopy")->text(), "Copy to clipboard");
  TInternetLabel* contact = Child<TInternetLabel>(form, "lblContactUs");
  EXPECT_EQ(contact->text(), "You want a new feature added?\nContact us.");
  EXPECT_EQ(Child<TVexilMemo>(form, "mmoCmdLine")->toPlainText(),
            "Press the button to see the command line for the above settings:");
  EXPECT_EQ(Child<QStatusBar>(form, "stsBar")->currentMessage(), "");
  EXPECT_FALSE(form.DeveloperMode);
}

// Takes one form through three generations: all settings changed, then the opposite choices, then
// an empty input. The steps build on each other, so their order matters.
TEST(FormMain, GeneratorComposesTheCommandLine) {
  // Collects the messages the form gives. Declared before the form, it is destroyed after it.
  RecordingNotifier notifier;
  TfrmConverter form;
  // No arguments means generator mode. True says that the window stays open, where a finished
  // command-line run gives false.
  ASSERT_TRUE(form.ProcessCommandLine({}));
  EXPECT_EQ(form.windowTitle(), "Swaptrel - 'Command Line Generator' mode");
  EXPECT_FALSE(form.btnGenerate->isHidden());
  EXPECT_EQ(form.edtInputFile->text().toStdString(), kDefaultInput);  // nothing remembered yet
  EXPECT_EQ(form.edtOutputFolder->text().toStdString(), kDefaultOutput);

  form.edtInputFile->setText(QStringLiteral("/data/Sequence A.scf"));
  form.edtOutputFolder->clear();
  // ClearAndSelect drops the row selected at the start, so SCF in row 3 is the only choice left.
  form.lboxOutpFormat->setCurrentRow(3, QItemSelectionModel::ClearAndSelect);
  form.chkTrimEnds->setChecked(true);
  form.chkWriteLog->setChecked(false);
  // A real click also tests the button's wiring; the later generations call btnGenerateClick
  // directly.
  QTest::mouseClick(form.btnGenerate, Qt::LeftButton);
  // The empty output folder leaves --OutputFolder out altogether. The numbers 75, 18 and 25 are
  // the untouched defaults, written because trimming is on.
  EXPECT_EQ(form.mmoCmdLine->toPlainText().toStdString(),
            ProgramName() +
                "  --InputFile='/data/Sequence A.scf'  --OutputFormat=SCF"
                "  --enable-TrimEnds  --GoodBasesNo=75  --WindLength=18"
                "  --GoodQVTresh=25  --disable-WriteLog");
  EXPECT_TRUE(form.btnCopy->isEnabled());
  EXPECT_TRUE(form.btnWrite->isEnabled());
  EXPECT_TRUE(notifier.Messages.empty());

  // The next start in generator mode shows the remembered paths.
  TfrmConverter next;
  // The first form is still alive here, so the paths must have been stored before its destruction.
  // The empty output folder is remembered as empty and does not fall back to kDefaultOutput.
  next.ProcessCommandLine({});
  EXPECT_EQ(next.edtInputFile->text(), "/data/Sequence A.scf");
  EXPECT_EQ(next.edtOutputFolder->text(), "");

  form.edtOutputFolder->setText(QStringLiteral("/out/"));
  form.chkTrimEnds->setChecked(false);
  form.chkWriteLog->setChecked(true);
  // With no row selected the option is still written, but with nothing after the equals sign.
  form.lboxOutpFormat->clearSelection();
  form.btnGenerateClick();
  // With trimming off, the three numbers disappear from the line and only --disable-TrimEnds
  // remains.
  EXPECT_EQ(form.mmoCmdLine->toPlainText().toStdString(),
            ProgramName() +
                "  --InputFile='/data/Sequence A.scf'  --OutputFormat="
                "  --OutputFolder=\"/out/\"  --disable-TrimEnds  --enable-WriteLog");

  // Kept to show that a refused generation leaves the previous command line standing.
  const QString before = form.mmoCmdLine->toPlainText();
  form.edtInputFile->clear();
  form.btnGenerateClick();
  // A count of one also proves that the two earlier generations gave no message.
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_EQ(notifier.Messages[0].kind, TMsgKind::mkWarning);
  EXPECT_EQ(notifier.Messages[0].text, "InputFile field is empty!");
  EXPECT_EQ(form.mmoCmdLine->toPlainText(), before);
}

TEST(FormMain, WriteExpandAndDefaults) {
  RecordingNotifier notifier;
  TfrmConverter form;
  form.ProcessCommandLine({});
  form.edtInputFile->setText(QStringLiteral("/data/a.scf"));
  form.btnGenerateClick();
  const std::string cmd = ProgramFolder() + kCommandFileName;
  form.btnWriteClick();
  EXPECT_EQ(form.stsBar->currentMessage().toStdString(), "Saved as: " + cmd);
  // The file is the memo's text plus one newline, nothing else.
  EXPECT_EQ(ReadFileBytes(cmd), form.mmoCmdLine->toPlainText().toStdString() + "\n");
  // The file lies in ProgramFolder(), not in a temporary folder that goes away with the test, so
  // it has to be removed here.
  fs::remove(cmd);

  // A relative folder is completed from the current directory and gets a closing delimiter: with
  // /work as the current directory, rel/out is shown as /work/rel/out/.
  form.edtOutputFolder->setText(QStringLiteral("rel/out"));
  QTest::mouseClick(form.btnExpand, Qt::LeftButton);
  EXPECT_EQ(form.windowTitle().toStdString(),
            "Output folder is: " + WithTrailingDelimiter(fs::current_path().string()) + "rel/out/");

  // All three values lie inside their ranges and differ from the defaults, so a reset that misses
  // one of the boxes is noticed.
  form.spnGoodBasesNr->setValue(10);
  form.spnWindLength->setValue(200);
  form.spnGoodQVTresh->setValue(1);
  QTest::mouseClick(form.btnDefault, Qt::LeftButton);
  EXPECT_EQ(form.spnGoodBasesNr->value(), 75);
  EXPECT_EQ(form.spnWindLength->value(), 18);
  EXPECT_EQ(form.spnGoodQVTresh->value(), 25);
}

// Started by the console program, the window writes test.cmd beside that program and calls
// it by its absolute path: the command file runs from anywhere, whatever the path holds.
TEST(FormMain, CommandFileCallsTheConsoleProgramByItsPath) {
  RecordingNotifier notifier;
  TempDir dir;
  // Blanks, a single quote and double quotes in one name: a path quoted carelessly would fall
  // apart when the shell reads the command file.
  const fs::path bin = dir.path() / "my tools it's \"here\"";
  fs::create_directories(bin);
  const std::string program = (bin / "Swaptrel").string();
  const std::string argsFile = dir / "args.txt";
  // Stands for the console program: writes the arguments it was given, one a line.
  WriteFileBytes(
      program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile + "'\n");
  // The command file calls this script as a program, so it needs the execute right.
  fs::permissions(program, fs::perms::owner_all);
  // This path decides both the folder of the command file and the program named in the line, so it
  // is set before anything is generated or written.
  SetConverterProgramPath(program);
  TfrmConverter form;
  form.ProcessCommandLine({});
  form.edtInputFile->setText(QString::fromStdString("/data/it's \"x\".ab1"));
  form.edtOutputFolder->setText(QStringLiteral("/out put/"));
  form.btnGenerateClick();
  form.btnWriteClick();
  // The path outlives the form. It is reset before the first ASSERT, which could leave the test
  // early and pass the path on to later tests.
  SetConverterProgramPath("");
  const std::string cmd = (bin / kCommandFileName).string();
  ASSERT_TRUE(fs::exists(cmd)) << "beside the console program";
  // rfind from position 0 can match only at the very start, so this is a test for a prefix.
  EXPECT_EQ(ReadFileBytes(cmd).rfind(ShellQuotedPath(program) + "  --InputFile=", 0), 0u)
      << ReadFileBytes(cmd);
  // Started from the root folder, the program can be found only through its absolute path.
  const std::string run = "cd / && /bin/sh " + ShellQuotedPath(cmd);
  ASSERT_EQ(std::system(run.c_str()), 0);
  // Each argument arrives whole and without the shell's quoting: /out put/ is one line, not two.
  EXPECT_EQ(ReadFileBytes(argsFile),
            "--InputFile=/data/it's \"x\".ab1\n--OutputFormat=FASTA\n--OutputFolder=/out put/\n"
            "--disable-TrimEnds\n--enable-WriteLog\n");
}

TEST(FormMain, CommandLineRunShownInTheWindow) {
  VEXIL_REQUIRE_TESTDATA(data);
  TempDir dir;
  const std::string input = dir / "in.scf";
  fs::copy_file(data / "bioruby/test_chromatogram_scf_v3.scf", input);
  RecordingNotifier notifier;
  TfrmConverter form;
  // 500 lies above the spin box's maximum on purpose, and no log option is given.
  const bool stays =
      form.ProcessCommandLine({"--InputFile=" + input, "--OutputFolder=" + dir.str(),
                               "--OutputFormat=FASTA", "--GoodBasesNo=500", "--enable-TrimEnds"});
  EXPECT_FALSE(stays);  // no marker file beside the test program
  EXPECT_EQ(form.windowTitle().toStdString(), "Swaptrel.     Output: " + (dir / "in.FASTA"));
  // With the reader's warning for that file, whose calls hold N.
  EXPECT_EQ(form.mmoCmdLine->toPlainText().toStdString(),
            "\n\nFile: " + input + "\n  Invalid bases detected and automatically fixed.");
  // The box goes no higher than its maximum, so 500 is shown as 100.
  EXPECT_EQ(form.spnGoodBasesNr->value(), 100);
  EXPECT_TRUE(form.chkTrimEnds->isChecked());
  // The box is ticked in a new form, yet a run without a log option clears it; the last check
  // confirms that no log was written.
  EXPECT_FALSE(form.chkWriteLog->isChecked());
  EXPECT_EQ(form.edtInputFile->text().toStdString(), input);
  EXPECT_TRUE(fs::exists(dir / "in.FASTA"));
  EXPECT_FALSE(fs::exists(dir / "Swaptrel.Log"));
}

// The contact link exists only when the build was given the page; the quick help opens the
// pages shipped with the programs.
TEST(FormMain, ContactLinkAndQuickHelp) {
  RecordingNotifier notifier;
  vexil::testing::RecordingDesktop desktop;
  {
    // This form is gone before the links are set, so it shows the label as it is without a contact
    // page.
    TfrmConverter form;
    EXPECT_TRUE(form.lblContactUs->isHidden());
    EXPECT_EQ(form.lblContactUs->Link(), "");
  }
  // The label takes the second of the three links.
  const vexil::testing::ScopedWebLinks links({"", "https://example.org/contact", ""});
  TfrmConverter form;
  EXPECT_FALSE(form.lblContactUs->isHidden());
  EXPECT_EQ(form.lblContactUs->Link(), "https://example.org/contact");

  QTest::mouseClick(form.btnAboutQv, Qt::LeftButton);
  // One click opens two pages, in this order; ASSERT protects the indexing below.
  ASSERT_EQ(desktop.Opened.size(), 2u);
  EXPECT_EQ(desktop.Opened[0], HelpFolder() + "quality-values.html");
  EXPECT_EQ(desktop.Opened[1], HelpFolder() + "low-quality-ends.html");
  // A page missing from the help folder fails here, not just one with a wrong name.
  for (const std::string& page : desktop.Opened) EXPECT_TRUE(fs::is_regular_file(page)) << page;
  EXPECT_TRUE(notifier.Messages.empty());
}

// A program folder that cannot be written (even the superuser makes no file inside a file):
// "Write command line" puts test.cmd into the command's output folder and says where; when
// that cannot be made either, the box gives the reason in the system's words.
TEST(FormMain, CommandFileGoesToTheOutputFolderWhenTheProgramFolderCannotBeWritten) {
  RecordingNotifier notifier;
  TempDir dir;
  const fs::path notAFolder = dir.path() / "bin";
  // A regular file takes the place of the program's folder, so the failure is "Not a directory"
  // and does not depend on the user's rights.
  WriteFileBytes(notAFolder, "");
  SetConverterProgramPath((notAFolder / "Swaptrel").string());
  TfrmConverter form;
  form.ProcessCommandLine({});
  form.edtInputFile->setText(QStringLiteral("/data/a.scf"));
  // This folder does not exist yet; it has to be made on the way to writing the file.
  form.edtOutputFolder->setText(QString::fromStdString(dir / "out"));
  form.btnGenerateClick();
  QTest::mouseClick(form.btnWrite, Qt::LeftButton);
  const std::string cmd = dir / "out/test.cmd";
  EXPECT_EQ(form.stsBar->currentMessage().toStdString(),
            "Saved as: " + cmd + " (the output folder: the program's folder " +
                notAFolder.string() + "/ cannot be written)");
  EXPECT_EQ(ReadFileBytes(cmd), form.mmoCmdLine->toPlainText().toStdString() + "\n");
  // Falling back to the output folder counts as success, so only the status bar speaks of it.
  EXPECT_TRUE(notifier.Messages.empty());

  // Without this the earlier "Saved as" text would still stand there, and the last check could not
  // tell whether the failed write had set it.
  form.stsBar->clearMessage();
  // Now the output folder lies below the same regular file, so both places fail. No new line is
  // generated: the write goes by what the field holds now.
  form.edtOutputFolder->setText(QString::fromStdString(dir / "bin/out"));
  form.btnWriteClick();
  SetConverterProgramPath("");
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_EQ(notifier.Messages[0].kind, TMsgKind::mkError);
  EXPECT_EQ(notifier.Messages[0].text,
            "Cannot create folder \"" + (dir / "bin/out/") + "\". Not a directory");
  EXPECT_EQ(form.stsBar->currentMessage(), "");
}

// The same as a user who may not write the installed program's folder, the window run in a
// child that has dropped its privileges.
TEST(FormMain, CommandFileOfAnUnprivilegedUserGoesToTheOutputFolder) {
  TempDir dir;
  // Here program is the folder. No Swaptrel is put into it, because only its path is needed.
  const fs::path program = dir.path() / "bin";
  const fs::path open = dir.path() / "open";
  fs::create_directories(program);
  fs::create_directories(open);
  vexil::testing::OpenToEveryone(program);
  vexil::testing::OpenToEveryone(open);
  // The child may reach both folders but may create files only in the one named open.
  vexil::testing::CloseToWrites(program);
  fs::permissions(open, fs::perms::all);
  // A failed EXPECT in the child would not be counted by the parent, so the lambda gathers its
  // faults as text and returns them; an empty string means success.
  VEXIL_AS_UNPRIVILEGED([&] {
    RecordingNotifier notifier;
    SetConverterProgramPath((program / "Swaptrel").string());
    TfrmConverter form;
    form.edtOutputFolder->setText(QString::fromStdString((open / "out").string()));
    form.mmoCmdLine->setPlainText(QStringLiteral("\"/opt/bin/Swaptrel\"  --InputFile=\"/a.scf\""));
    // The memo was filled by hand, without a generation, so the button is still disabled and would
    // ignore the click.
    form.btnWrite->setEnabled(true);
    QTest::mouseClick(form.btnWrite, Qt::LeftButton);
    SetConverterProgramPath("");
    std::string faults;
    const std::string cmd = (open / "out" / kCommandFileName).string();
    // Compares only up to the opening bracket; the test before this one checks the full wording of
    // the reason.
    if (form.stsBar->currentMessage().toStdString().rfind("Saved as: " + cmd + " (", 0) != 0)
      faults += "status: " + form.stsBar->currentMessage().toStdString() + "\n";
    if (!notifier.Messages.empty()) faults += "message: " + notifier.Messages[0].text + "\n";
    if (!fs::exists(cmd)) faults += "no " + cmd + "\n";
    return faults;
  });
  // Checked again from the parent, which sees the files the child left behind.
  EXPECT_TRUE(fs::exists(open / "out" / kCommandFileName));
  EXPECT_FALSE(fs::exists(program / kCommandFileName));
}
