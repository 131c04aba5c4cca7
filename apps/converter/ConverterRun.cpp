#include "ConverterRun.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "SmplImporter.h"
#include "VexilDNA.h"
#include "VexilErrors.h"
#include "VexilTPU.h"

extern char** environ;

namespace vexil {
namespace fs = std::filesystem;

namespace {

const char* const kOptInputFile = "InputFile";
const char* const kOptOutputFolder = "OutputFolder";
const char* const kOptOutputFormat = "OutputFormat";
const char* const kOptGoodBasesNo = "GoodBasesNo";
const char* const kOptWindLength = "WindLength";
const char* const kOptGoodQVTresh = "GoodQVTresh";
const char* const kOptTrimEnds = "TrimEnds";
const char* const kOptWriteLog = "WriteLog";

const std::string kParseErrorPrefix = "Unknown command line parameter!   ";

void DeclareOptions(TCommandLineReader& reader) {
  reader.declareFile(kOptInputFile,
                     "The input sample. The following input formats are supported: SCF, ABI, "
                     "FASTA, SEQ, TXT, GBK.",
                     "");
  // The current folder, as sorlocon's: the folder of an installed program is no place for
  // a user's files, and most users may not write there.
  reader.declareString(kOptOutputFolder,
                       "The folder where the output file will be written. Default=current folder.",
                       "./");
  reader.declareString(kOptOutputFormat,
                       "The following output formats are supported: SCF, FASTA, SEQ, TXT, GBK.",
                       "");
  reader.declareInt(kOptGoodBasesNo, "GoodBasesNo parameter for trimming engine.", 75);
  reader.declareInt(kOptWindLength, "WindowLength parameter for trimming engine.", 18);
  reader.declareInt(kOptGoodQVTresh, "GoodQVTresh parameter for trimming engine.", 25);
  reader.declareFlag(kOptTrimEnds,
                     "The program will automatically trim low quality ends (if the input "
                     "sample has QV info embedded).",
                     false);
  reader.declareFlag(kOptWriteLog,
                     "Write details about how the conversion went. Useful to see possible "
                     "errors you may have during conversion. The log will be written in the "
                     "output folder.",
                     false);
}

// The reader stops at its first parse error, after showing it. The converter goes on with
// what follows: the argument that caused the error is dropped (with the option it was the
// value of) and the rest is parsed again. Values already read stay, so a number that did not
// convert keeps its text and its previous value. Every round drops at least one argument.
void ParseGoingOn(TCommandLineReader& reader, std::vector<std::string> args) {
  while (!args.empty()) {
    try {
      reader.parseArguments(args);
      return;
    } catch (const ECommandLineParseException& e) {
      const std::string message = e.what();
      const std::string rest = message.compare(0, kParseErrorPrefix.size(), kParseErrorPrefix) == 0
                                   ? message.substr(kParseErrorPrefix.size())
                                   : std::string();
      const std::string line = TCommandLineReader::BuildCommandLine(args);
      const std::size_t pos = line.size() >= rest.size() ? line.size() - rest.size() : 0;
      // Where each argument ends in the rebuilt line; the error lies in the first argument
      // whose end (or the blank after it) is at or behind the error position.
      std::size_t k = 0;
      for (; k < args.size(); ++k) {
        const std::vector<std::string> head(args.begin(), args.begin() + static_cast<long>(k) + 1);
        if (TCommandLineReader::BuildCommandLine(head).size() >= pos) break;
      }
      if (k >= args.size()) k = args.size() - 1;
      std::size_t first = k;
      // A value that failed to convert goes with the option that waited for it.
      if (k > 0 && !StartsWithChar(args[k], '-') && StartsWithChar(args[k - 1], '-') &&
          args[k - 1].find('=') == std::string::npos)
        first = k - 1;
      args.erase(args.begin() + static_cast<long>(first), args.begin() + static_cast<long>(k) + 1);
    }
  }
  reader.parse(std::string());  // marks the reader parsed, so no read parses again
}

// The warning and error lines of a log, in their order, joined by CR LF.
std::string ProblemLines(const TRamLog& log) {
  std::string out;
  for (int i = 0; i < log.Count(); ++i) {
    const TLogLevel level = log.GetLineLevel(i);
    if (level != TLogLevel::llWarning && level != TLogLevel::llError) continue;
    if (!out.empty()) out += "\r\n";
    out += log.GetLineContent(i);
  }
  return out;
}

// A reader refused the file for want of memory.
bool HasNoMemoryLine(const TRamLog& log) {
  for (int i = 0; i < log.Count(); ++i)
    if (log.GetLineContent(i).find(kNoMemoryForFile) != std::string::npos) return true;
  return false;
}

}  // namespace

std::string ConverterHelpText() {
  TCommandLineReader reader(TReaderHost::rhConsoleProgram);
  DeclareOptions(reader);
  std::string list = reader.avaibleOptions();
  while (!list.empty() && (list.back() == '\n' || list.back() == '\r')) list.pop_back();
  return "Usage: " + std::string(kConverterName) +
         " --InputFile=FILE --OutputFormat=FORMAT [options]\n"
         "Converts the first sample of FILE to " +
         std::string(kWritableFormats) +
         ". Started without options, the window opens.\n\n"
         "The following command line options are valid: \n" +
         list + "\n" + reader.bareFlagsNote() +
         "\n\nExit codes: 0 converted, 1 the window cannot be shown, 2 input missing, unsupported "
         "or unreadable, or the output folder cannot be created, 4 the output (or the log asked "
         "for) was not "
         "written (also for want of memory).";
}

std::int32_t ClampGoodBasesNo(std::int32_t value) {
  return std::clamp(value, 1, 100);
}
std::int32_t ClampWindLength(std::int32_t value) {
  return std::clamp(value, 1, 512);
}
std::int32_t ClampGoodQVTresh(std::int32_t value) {
  return std::clamp(value, 1, 255);
}

TConverterSettings ReadConverterCommandLine(const std::vector<std::string>& args,
                                            TReaderHost host) {
  TCommandLineReader reader(host);
  DeclareOptions(reader);
  ParseGoingOn(reader, args);
  TConverterSettings s;
  s.InputFile = reader.readString(kOptInputFile);
  if (host != TReaderHost::rhLibrary) {
    for (const std::string& w : reader.readWarnings()) ShowWarningBox(w);
    // A bare word is most likely the file to convert.
    for (const std::string& w : reader.readNamelessString())
      ShowWarningBox(w + " is no option, so it is ignored." +
                     (s.InputFile.empty() ? " To convert that file, write --InputFile=" +
                                                TCommandLineReader::ShellWord(w)
                                          : std::string()));
  }
  s.OutputFolder = reader.readString(kOptOutputFolder);
  s.OutputFormat = reader.readString(kOptOutputFormat);
  s.WriteLog = reader.readFlag(kOptWriteLog);
  s.GoodBasesNo = ClampGoodBasesNo(reader.readInt(kOptGoodBasesNo));
  s.WindLength = ClampWindLength(reader.readInt(kOptWindLength));
  s.GoodQVTresh = ClampGoodQVTresh(reader.readInt(kOptGoodQVTresh));
  s.TrimEnds = reader.readFlag(kOptTrimEnds);
  return s;
}

std::string OutputFolderPath(const std::string& folderText) {
  if (folderText.empty()) return {};
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(folderText), ec);
  if (ec) p = fs::path(folderText);
  std::string out = p.lexically_normal().string();
  return WithTrailingDelimiter(out);
}

std::string ConverterLogPath(const std::string& folderText) {
  const std::string folder = OutputFolderPath(folderText);
  return FolderExists(folder) ? folder + kConverterLogName : std::string();
}

std::string AppendToLog(const TConverterSettings& settings, const std::string& text) {
  if (!settings.WriteLog) return {};
  const std::string path = ConverterLogPath(settings.OutputFolder);
  if (path.empty()) {
    // No output folder to hold it: the entry goes to the console, never beside the program.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    return {};
  }
  const int err = AppendEntry(path, text);
  return err == 0 ? std::string()
                  : "Cannot write the log file \"" + path + "\". " + WriteFailureReason(path, err);
}

std::string TConversionResult::Caption() const {
  if (!Imported) return {};
  return std::string(kConverterName) + ".     Output: " + (SavedAs.empty() ? Output : SavedAs);
}

// The run of RunConversion; the steps that can run out of memory say which they were.
static TConversionResult ConvertFile(const TConverterSettings& settings) {
  TConversionResult r;
  r.Entry = "\r\n\r\n";
  const std::string folder = OutputFolderPath(settings.OutputFolder);
  errno = 0;
  if (!CreateFolderTree(folder)) {
    // A file standing where a folder of the path should be is what "exists" there.
    const int why = errno == EEXIST ? ENOTDIR : (errno ? errno : EACCES);
    r.Entry += "Cannot create folder: " + folder + "\r\n" + WriteFailureReason(folder, why);
    r.Status = TConversionStatus::csFolderError;
    // No folder to hold the log: the entry reaches the user as the run's result (on standard
    // error, or in the window), never a log beside the program.
    return r;
  }
  r.Output = folder + BareFileName(settings.InputFile) + "." + settings.OutputFormat;
  // What a run of this output killed before it ended left aside, no one else will remove.
  const std::string outputName = r.Output.substr(folder.size());
  RemoveDeadTempFiles(folder,
                      [&outputName](const std::string& base) { return base == outputName; });

  TSmplImporter importer;
  importer.OwnsObjects = true;
  importer.EngTrim.GoodBasesNr = ClampGoodBasesNo(settings.GoodBasesNo);
  importer.EngTrim.WindLength = ClampWindLength(settings.WindLength);
  importer.EngTrim.GoodQVTresh = ClampGoodQVTresh(settings.GoodQVTresh);

  r.Entry += "File: " + settings.InputFile + "\r\n";
  // What the conversion is doing, for the message should memory run out on the way.
  std::string stage = "reading " + settings.InputFile;
  std::string written;  // the output, from the moment it may stand
  try {
    if (importer.ImportFile(settings.InputFile)) {
      r.Imported = true;
      TVexObj* sample = importer.GetSample(0);  // further samples of the file are not converted
      // The name is composed here, not given by the user: a file already standing there (the
      // input itself, or the output of an earlier run) is kept and a free name is used.
      // A format holding a folder part would write somewhere else than the output folder.
      const bool formatOk = settings.OutputFormat.find('/') == std::string::npos &&
                            (IsScfFile(r.Output) || IsSecvFile(r.Output));
      bool saved = false;
      std::string reason;
      if (formatOk) {
        // The export is written aside and then claims the first free name in one step that never
        // replaces a file: another run that took the name meanwhile keeps its output.
        stage = "writing " + r.Output;
        std::int32_t basesLeft = 0;
        std::string staged;
        bool exported = false;
        try {
          TFileWriteResult w = WriteUnderFreeName(r.Output, [&](const std::string& path) {
            staged = path;
            exported = sample->ExportAs(path, settings.TrimEnds, basesLeft);
            return exported;
          });
          saved = w.Error == 0;
          if (saved) {
            written = std::move(w.Name);  // taken without an allocation that could fail first
            r.SavedAs = written;
          }
          // A folder that takes no file gets the advice the writers give; the exporter says
          // itself why it wrote nothing; what failed around it is said here.
          else if (!w.Opened &&
                   (w.Error == EACCES || w.Error == EPERM || w.Error == EROFS || w.Error == ENOENT))
            ShowErrorBox(WriteAccessAdvice(r.Output));
          else if (exported || !w.Opened)
            reason = WriteFailureReason(r.Output, w.Error);
        } catch (const EVexilError& e) {
          if (dynamic_cast<const EWriteError*>(&e)) reason = WriteFailureReason(r.Output, errno);
          // The writer names the file it wrote, which the user knows by the output's name.
          std::string message = e.what();
          if (!staged.empty())
            for (std::size_t at; (at = message.find(staged)) != std::string::npos;)
              message.replace(at, staged.size(), r.Output);
          ShowErrorBox(message);
          saved = false;
        }
      }
      if (!saved) {
        r.Entry +=
            "ERROR: Cannot save: " + r.Output + (reason.empty() ? "" : " " + reason) + "\r\n";
        if (!formatOk)
          r.Entry += (settings.OutputFormat.empty()
                          ? std::string("No output format was given (--OutputFormat).")
                          : "The format \"" + settings.OutputFormat + "\" cannot be written.") +
                     " The formats that can be written: " + kWritableFormats + ".\r\n";
        r.Status = TConversionStatus::csSaveError;
      } else {
        if (r.SavedAs != r.Output)
          r.Entry += "The existing file " + r.Output + " is kept. Saved as: " + r.SavedAs + "\r\n";
        r.Status = TConversionStatus::csConverted;
      }
    } else {
      r.Status = TConversionStatus::csInputError;
    }
  } catch (const std::bad_alloc&) {
    r.Status = TConversionStatus::csNoMemory;
    // A run that fails leaves nothing: not even an output that was whole.
    std::error_code ec;
    if (!written.empty()) fs::remove(written, ec);
  }
  // A reader that ran out of memory refuses the file: no fault of the file, no output either.
  if (r.Status == TConversionStatus::csInputError && HasNoMemoryLine(importer.Log))
    r.Status = TConversionStatus::csNoMemory;
  if (r.Status == TConversionStatus::csNoMemory) {
    r.Imported = false;
    r.SavedAs.clear();
    r.Entry +=
        "ERROR: There is not sufficient memory to complete this task. Cause: " + stage + ".\r\n";
  }
  // A file that cannot be read says why, and a reader gives some of its reasons as warnings;
  // a file that converts after a repair says so too, never silently.
  try {
    r.Problems = ProblemLines(importer.Log);
    r.Entry += r.Problems;
    r.LogError = AppendToLog(settings, r.Entry);
  } catch (const std::bad_alloc&) {
    std::error_code ec;
    if (!written.empty() && r.Status != TConversionStatus::csNoMemory) fs::remove(written, ec);
    throw;
  }
  return r;
}

TConversionResult RunConversion(const TConverterSettings& settings) {
  try {
    return ConvertFile(settings);
  } catch (const std::bad_alloc&) {
    // Around the reading and writing, where nothing is written yet or any more.
    TConversionResult r;
    r.Status = TConversionStatus::csNoMemory;
    r.Entry =
        "\r\n\r\nFile: " + settings.InputFile +
        "\r\nERROR: There is not sufficient memory to complete this task. Cause: converting " +
        settings.InputFile + ".\r\n";
    try {
      r.LogError = AppendToLog(settings, r.Entry);
    } catch (const std::bad_alloc&) {
    }
    return r;
  }
}

int ConversionExitCode(TConversionStatus status) {
  switch (status) {
    case TConversionStatus::csConverted: return 0;
    case TConversionStatus::csFolderError:
    case TConversionStatus::csInputError: return 2;
    case TConversionStatus::csSaveError:
    case TConversionStatus::csNoMemory: return 4;
  }
  return 4;
}

std::string ShellQuotedPath(const std::string& path) {
  bool plain = !path.empty();
  for (const char c : path) {
    const unsigned char b = static_cast<unsigned char>(c);
    const bool safe = b >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') ||
                      std::string_view("_./,+:@%=-").find(c) != std::string_view::npos;
    if (!safe) {
      plain = false;
      break;
    }
  }
  if (plain) return "\"" + path + "\"";
  std::string out = "'";
  for (const char c : path) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string GenerateCommandLine(const std::string& programPath,
                                const TConverterSettings& settings) {
  std::string line = ShellQuotedPath(programPath) +
                     "  --InputFile=" + ShellQuotedPath(settings.InputFile) +
                     "  --OutputFormat=" + settings.OutputFormat;
  if (!settings.OutputFolder.empty())
    line += "  --OutputFolder=" + ShellQuotedPath(settings.OutputFolder);
  if (settings.TrimEnds)
    line += "  --enable-TrimEnds  --GoodBasesNo=" + IntegerToText(settings.GoodBasesNo) +
            "  --WindLength=" + IntegerToText(settings.WindLength) +
            "  --GoodQVTresh=" + IntegerToText(settings.GoodQVTresh);
  else
    line += "  --disable-TrimEnds";
  line += settings.WriteLog ? "  --enable-WriteLog" : "  --disable-WriteLog";
  return line;
}

bool StoreProgramValue(const std::string& name, const std::string& valueName,
                       const std::string& value) {
  return RegWriteText(TRegRoot::rrCurrentUser, kRegistryKeyBase + name, valueName, value, true);
}

std::string RecallProgramValue(const std::string& name, const std::string& valueName,
                               const std::string& defaultValue) {
  return RegReadText(TRegRoot::rrCurrentUser, kRegistryKeyBase + name, valueName, defaultValue);
}

bool DeveloperFlag() {
  std::error_code ec;
  return fs::exists(fs::path(ConverterProgramFolder()) / kDeveloperMarkerName, ec);
}

namespace {

std::string& ConverterProgramOverride() {
  static std::string path;
  return path;
}

bool IsExecutableFile(const std::string& path) {
  return RegularFileExists(path) && ::access(path.c_str(), X_OK) == 0;
}

// The other program of the pair: beside this one (the build tree), then in its folder of the
// installed layout.
std::vector<std::string> ProgramPlaces(const std::string& folderText, const char* name,
                                       const char* installedFolder) {
  const fs::path folder(folderText);
  return {(folder / name).lexically_normal().string(),
          (folder / installedFolder / name).lexically_normal().string()};
}

std::string FirstExecutable(const std::vector<std::string>& places) {
  for (const std::string& place : places)
    if (IsExecutableFile(place)) return place;
  return {};
}

// Takes the variable's value and removes it from the environment; false when it is not set.
bool TakeVariable(const char* name, std::string& value) {
  const char* v = std::getenv(name);
  if (!v) return false;
  value = v;
  ::unsetenv(name);
  return true;
}

}  // namespace

std::string ConverterProgramPath() {
  const std::string& given = ConverterProgramOverride();
  return given.empty() ? ProgramPath() : given;
}

std::string ConverterProgramFolder() {
  if (ConverterProgramOverride().empty()) return ProgramFolder();
  return WithTrailingDelimiter(fs::path(ConverterProgramOverride()).parent_path().string());
}

void SetConverterProgramPath(const std::string& path) {
  ConverterProgramOverride() = path;
}

std::vector<std::string> WindowProgramPlaces(const std::string& programFolder) {
  return ProgramPlaces(programFolder, kWindowProgramName, kInstalledWindowFolder);
}

std::string FindWindowProgram(const std::string& programFolder) {
  return FirstExecutable(WindowProgramPlaces(programFolder));
}

std::vector<std::string> ConsoleProgramPlaces(const std::string& windowFolder) {
  return ProgramPlaces(windowFolder, kConverterName, kInstalledConsoleFolder);
}

std::string FindConsoleProgram(const std::string& windowFolder) {
  return FirstExecutable(ConsoleProgramPlaces(windowFolder));
}

bool AdoptConsoleProgram() {
  if (!ConverterProgramOverride().empty()) return true;
  const std::string console = FindConsoleProgram(ProgramFolder());
  // Without one, the command lines still name the console program, where the build puts it.
  SetConverterProgramPath(console.empty() ? ConsoleProgramPlaces(ProgramFolder())[0] : console);
  return !console.empty();
}

std::string CommandFileFolder(const std::string& programFolder,
                              const std::string& outputFolderText) {
  if (!programFolder.empty() && CanWriteTo(WithTrailingDelimiter(programFolder) + kCommandFileName))
    return WithTrailingDelimiter(programFolder);
  if (!outputFolderText.empty()) return OutputFolderPath(outputFolderText);
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  return ec ? std::string("./") : WithTrailingDelimiter(here.string());
}

TCommandFileWrite WriteCommandFile(const std::string& programFolder,
                                   const std::string& outputFolderText, const std::string& text) {
  TCommandFileWrite w;
  const std::string folder = CommandFileFolder(programFolder, outputFolderText);
  w.Path = folder + kCommandFileName;
  w.InOutputFolder = folder != WithTrailingDelimiter(programFolder);
  // The reasons in the system's words ("Permission denied", "Read-only file system").
  errno = 0;
  if (!CreateFolderTree(folder)) {
    // A file standing where a folder of the path should be is what "exists" there.
    const int why = errno == EEXIST ? ENOTDIR : (errno ? errno : EACCES);
    w.Error = "Cannot create folder \"" + folder + "\". " + std::strerror(why);
    return w;
  }
  errno = 0;
  if (!SaveStringToFileEx(w.Path, text, true, false))
    w.Error = "Cannot create file \"" + w.Path + "\". " + std::strerror(errno ? errno : EIO);
  return w;
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& args) {
  // The options of QGuiApplication, QApplication and the X11 platform.
  static const char* const kWithValue[] = {"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "qwindowgeometry",
                                           "geometry",
                                           "qwindowtitle",
                                           "title",
                                           "qwindowicon",
                                           "icon",
                                           "style",
                                           "stylesheet",
                                           "session",
                                           "display",
                                           "name",
                                           "visual",
                                           "ncols",
                                           "qmljsdebugger"};
  static const char* const kFlags[] = {"reverse", "widgetcount", "nograb",     "dograb",
                                       "sync",    "cmap",        "testability"};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const std::size_t dashes = a.rfind("--", 0) == 0 ? 2 : (a.rfind('-', 0) == 0 ? 1 : 0);
    const std::string word = a.substr(dashes);
    const std::string name = word.substr(0, word.find('='));
    auto among = [&](const auto& names) {
      return std::any_of(std::begin(names), std::end(names),
                         [&](const char* n) { return name == n; });
    };
    if (dashes > 0 && among(kWithValue)) {
      if (name == word && i + 1 < args.size()) ++i;  // the value follows as an argument of its own
      continue;
    }
    if (dashes > 0 && name == word && among(kFlags)) continue;
    out.push_back(a);
  }
  return out;
}

std::vector<std::string> RunHandOverEntries(const TConversionResult& result) {
  std::vector<std::string> entries = {std::string(kRunEntryVariable) + "=" + result.Entry};
  if (result.Imported)
    entries.push_back(std::string(kRunOutputVariable) + "=" +
                      (result.SavedAs.empty() ? result.Output : result.SavedAs));
  return entries;
}

bool TakeHandOver(TConversionResult& run) {
  std::string program;
  if (TakeVariable(kProgramPathVariable, program) && !program.empty())
    SetConverterProgramPath(program);
  std::string entry, output;
  const bool haveRun = TakeVariable(kRunEntryVariable, entry);
  const bool haveOutput = TakeVariable(kRunOutputVariable, output);
  if (!haveRun) return false;
  run = TConversionResult();
  run.Entry = entry;
  run.Imported = haveOutput;
  run.Output = output;
  return true;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnvironment, std::string& error) {
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The given entries take the place of variables of the same name.
  std::vector<std::string> envText;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(
        extraEnvironment.begin(), extraEnvironment.end(),
        [&](const std::string& x) { return x.compare(0, name.size() + 1, name + "=") == 0; });
    if (!replaced) envText.push_back(entry);
  }
  envText.insert(envText.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (rc != 0) {
    error = std::strerror(rc);
    return -1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      error = std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace vexil
