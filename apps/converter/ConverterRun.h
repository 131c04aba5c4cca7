#pragma once
// Swaptrel's work without its window: reading the command line, the conversion run with its
// log entry, the log file, the generated command line and the remembered paths. Nothing here
// needs a display, so the command-line run never creates a window.
#include <cstdint>
#include <string>
#include <vector>

#include "CmdLineParser.h"

namespace vexil {

inline constexpr const char* kConverterName = "Swaptrel";
inline constexpr const char* kConverterTitle = "Swaptrel - A Batch DNA Sample Converter";
inline constexpr const char* kConverterLogName = "Swaptrel.Log";
// The output formats the conversion writes (each also under its other extensions, such as FAS
// for FASTA).
inline constexpr const char* kWritableFormats = "SCF, FASTA, SEQ, TXT";
inline constexpr const char* kCommandFileName = "test.cmd";
// Lies beside the program in a developer's folder: the window then stays open after a run.
inline constexpr const char* kDeveloperMarkerName = "FormMain.dev";
inline constexpr const char* kRegistryKeyBase = "Software\\KTR\\";
// The window lives in a program of its own, so that a command-line run loads no GUI library.
// The console program finds it beside itself, else in the installed layout's folder.
inline constexpr const char* kWindowProgramName = "SwaptrelWindow";
inline constexpr const char* kInstalledWindowFolder = "../libexec/vexil/";
// And the window program finds the console program beside itself, else from that folder.
inline constexpr const char* kInstalledConsoleFolder = "../../bin/";
// What the console program hands to the window program: its own path, and a finished run
// to show (developer's folder).
inline constexpr const char* kProgramPathVariable = "SWAPTREL_PROGRAM";
inline constexpr const char* kRunEntryVariable = "SWAPTREL_RUN_ENTRY";
inline constexpr const char* kRunOutputVariable = "SWAPTREL_RUN_OUTPUT";
// The remembered paths before the first generated command line.
inline constexpr const char* kDefaultInput = "/DNA Sorlo/samples/Sequence A.scf";
inline constexpr const char* kDefaultOutput = "/output/";

// The values of one run, as the window's controls hold them.
struct TConverterSettings {
  std::string InputFile;
  std::string OutputFolder;
  std::string OutputFormat;
  std::int32_t GoodBasesNo = 75;
  std::int32_t WindLength = 18;
  std::int32_t GoodQVTresh = 25;
  bool TrimEnds = false;
  bool WriteLog = false;
};

// What --help prints: how to start the program, the option list and the exit codes.
std::string ConverterHelpText();

// The limits of the three trimming values (those of the window's spin edits).
std::int32_t ClampGoodBasesNo(std::int32_t value);  // 1..100
std::int32_t ClampWindLength(std::int32_t value);   // 1..512
std::int32_t ClampGoodQVTresh(std::int32_t value);  // 1..255

// Declares the eight options and reads them; the trimming values arrive clamped. A parse
// error is shown the reader's way and the parse goes on: an unknown option is skipped, a
// number that does not convert keeps its previous value.
TConverterSettings ReadConverterCommandLine(const std::vector<std::string>& args,
                                            TReaderHost host = TReaderHost::rhWindowedProgram);

// The output folder text expanded against the current folder, with a trailing "/";
// empty for an empty text.
std::string OutputFolderPath(const std::string& folderText);
// Where the log entry goes: "Swaptrel.Log" in the output folder; empty when that folder does
// not exist (the folder of the program is no place for a user's log).
std::string ConverterLogPath(const std::string& folderText);
// Appends the text when WriteLog is on, whole or not at all (AppendEntry); without an output
// folder it goes to standard error. Empty, or why the entry could not be written.
std::string AppendToLog(const TConverterSettings& settings, const std::string& text);

enum class TConversionStatus {
  csConverted,    // the output file was written
  csFolderError,  // the output folder cannot be created
  csInputError,   // the input file is missing, of no supported kind or rejected
  csSaveError,    // the output file was not written
  csNoMemory      // memory ran out while the file was read or written: nothing was written
};

struct TConversionResult {
  TConversionStatus Status = TConversionStatus::csInputError;
  std::string Entry;     // the log entry of the run
  std::string Output;    // the name composed from folder, input name and format
  std::string SavedAs;   // the file written; differs from Output when that name was taken
  std::string Problems;  // the reader's warning and error lines (also in Entry), CR LF between
  bool Imported = false;
  std::string LogError;         // why the log entry asked for was not written; empty when it was
  std::string Caption() const;  // the window caption after the run; empty when not imported
};

// One conversion: imports the input, exports its first sample, appends the entry to the log.
TConversionResult RunConversion(const TConverterSettings& settings);
// 0 converted, 2 input or output folder problem, 4 the output was not written.
int ConversionExitCode(TConversionStatus status);

// A path for a POSIX shell: in double quotes when the shell takes it literally that way,
// else in single quotes ('\'' for a quote inside).
std::string ShellQuotedPath(const std::string& path);
// The command line of the generator: the program's path quoted for a POSIX shell, then every
// option after two blanks. A command file then works wherever it is run, the program on PATH
// or not.
std::string GenerateCommandLine(const std::string& programPath, const TConverterSettings& settings);

bool StoreProgramValue(const std::string& name, const std::string& valueName,
                       const std::string& value);
std::string RecallProgramValue(const std::string& name, const std::string& valueName,
                               const std::string& defaultValue);

// The marker file lies in the program folder.
bool DeveloperFlag();

// The program the user runs, the console Swaptrel, and its folder (with "/"): the folder of
// the default output, the log's fallback, test.cmd and the developer marker. In the console
// program that is the running program; the window program is told the path.
std::string ConverterProgramPath();
std::string ConverterProgramFolder();
void SetConverterProgramPath(const std::string& path);

// Where the window program of a console program in programFolder may lie, in the order they
// are tried: beside it, then in ../libexec/vexil/.
std::vector<std::string> WindowProgramPlaces(const std::string& programFolder);
// The first of those places that holds an executable file; empty when none does.
std::string FindWindowProgram(const std::string& programFolder);
// The same the other way: where the console program of a window program in windowFolder may
// lie (beside it, then in ../../bin/), and the first that holds it.
std::vector<std::string> ConsoleProgramPlaces(const std::string& windowFolder);
std::string FindConsoleProgram(const std::string& windowFolder);
// In the window program: when the console program did not hand its path over (the window
// program was started by itself), the console program found from the window program's folder
// becomes the converter program, so that the command lines name it (the one beside it when
// none is found, then false).
bool AdoptConsoleProgram();

// Where "Write command line" puts the command file: the program's folder when a file can be
// made there, else the composed command's output folder (the current folder for an empty
// field), which the write creates when missing.
std::string CommandFileFolder(const std::string& programFolder,
                              const std::string& outputFolderText);
struct TCommandFileWrite {
  std::string Path;             // the file written, or the one that could not be
  bool InOutputFolder = false;  // the program's folder could not take it
  std::string Error;            // empty when written, else what went wrong and why
};
TCommandFileWrite WriteCommandFile(const std::string& programFolder,
                                   const std::string& outputFolderText, const std::string& text);
// A display the window can use (DISPLAY, WAYLAND_DISPLAY, or a Qt platform set outright).
bool HasDisplay();
// The arguments without the options that Qt takes for itself ("-platform offscreen",
// "-style=fusion", "-reverse", also with two dashes), which are no conversion options.
std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& args);
// The environment entries ("NAME=value") that hand a finished run to the window.
std::vector<std::string> RunHandOverEntries(const TConversionResult& result);
// In the window program: takes, and removes from the environment so that no program it starts
// inherits them, what the console program handed over: its path (then the converter program)
// and a finished run (true when there is one; Entry, Output and Imported are set).
bool TakeHandOver(TConversionResult& run);
// Starts the program with the arguments (an argument vector, no shell) and the environment
// plus the entries, and waits for it: its exit code, or -1 with the reason in error.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnvironment, std::string& error);

}  // namespace vexil
