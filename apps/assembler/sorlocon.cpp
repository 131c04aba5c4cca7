// sorlocon: assembles the sample files of one folder into a contig, from a terminal or a
// script. It checks the folders and files its options name, lists the input samples, runs one
// assembly job (which saves the contig itself) and writes the job's log to "Log.txt" in the
// output folder and to standard output.
//
// Exit codes: 0 contig saved, 1 invalid command line, 2 input or set-up error, 3 no contig,
// 4 a write failed (contig, log or a copy into "Second contig").
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "AsmJobEx.h"
#include "CmdLineParser.h"
#include "ConsoleJobHost.h"
#include "VectorProcessing.h"
#include "VexilDNA.h"
#include "VexilDNAAsm.h"
#include "VexilErrors.h"
#include "VexilLog.h"
#include "VexilPlatform.h"
#include "VexilTPU.h"
#include "VexilTPUAsm.h"
#include "VexilVersion.h"

namespace fs = std::filesystem;
using namespace vexil;

namespace {

enum TExitCode {
  ecContigSaved = 0,
  ecCommandLine = 1,
  ecInput = 2,
  ecNoContig = 3,
  ecWriteFailed = 4
};

const char* const kProjectName = "Project.SorloProj";
const char* const kContigPrefix = "Contig - ";
const char* const kContigExt = ".FASTA";
const char* const kLogName = "Log.txt";

// Standard output, coloured only on a terminal that wants it.
class TConsole {
 public:
  TConsole() {
    FIsTerminal = isatty(STDOUT_FILENO) == 1;
    const char* noColor = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    FColor = FIsTerminal && !(noColor && *noColor) && !(term && std::string(term) == "dumb");
  }
  ~TConsole() { ResetColor(); }

  void BrightRed() { SetColor("\x1b[1;31m"); }
  void BrightGreen() { SetColor("\x1b[1;32m"); }
  void ResetColor() {
    if (FColored) {
      Put("\x1b[0m");
      FColored = false;
    }
  }

  // One line; CR LF (or a lone CR) inside becomes a line break. On a terminal every other
  // control character is shown as "?", so that a file name cannot drive the terminal.
  void Write(const std::string& text) { Put(ToConsole(text) + "\n"); }

 private:
  void SetColor(const char* sequence) {
    if (!FColor) return;
    Put(sequence);
    FColored = true;
  }
  void Put(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
  }
  std::string ToConsole(const std::string& text) const {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == '\r') {
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else if (FIsTerminal && c != '\n' && c != '\t' && (c < 0x20 || c == 0x7f)) {
        out += '?';
      } else {
        out += static_cast<char>(c);
      }
    }
    return out;
  }

  bool FIsTerminal = false;
  bool FColor = false;
  bool FColored = false;
};

std::string FileNameOf(const std::string& path) {
  return fs::path(path).filename().string();
}

std::string AbsoluteFolder(const std::string& folder) {
  std::error_code ec;
  fs::path p = fs::absolute(folder, ec);
  if (ec) return folder;
  return WithTrailingDelimiter(p.lexically_normal().string());
}

bool IsOwnOutput(const std::string& name);

// Everything but the folders (and links to folders) directly inside Folder whose names match
// the mask, as full paths, in name order: letter case ignored, then bytewise, so the same
// folder gives the same contig on every machine. A FIFO, a device or a broken link is listed
// too: the job leaves it out with its reason in the log, instead of passing over it unsaid.
// A file being written by this system's writers (another run's, say) is no input either, nor
// a temporary file of this job's names from before the writer's process id was in them.
// error: the system's reason when the folder cannot be listed.
std::vector<std::string> ListSampleFiles(const std::string& folder, const std::string& mask,
                                         std::error_code& ec) {
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code sec;
    if (it->is_directory(sec)) continue;
    std::string base;
    long pid = 0;
    if (IsTempFileName(name, &base, &pid) && (pid > 0 || IsOwnOutput(base))) continue;
    if (MatchesMask(name, mask)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NameLess(a, b); });
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(folder + name);
  return paths;
}

// A file this job writes into its output folder: the contig pieces ("Contig - Project.FASTA",
// "Contig - Project-2.FASTA", ...), the log and the project file.
bool IsOwnOutput(const std::string& name) {
  if (name == kLogName || name == kProjectName) return true;
  const std::string bare = std::string(kContigPrefix) + BareFileName(kProjectName);
  const std::string ext = kContigExt;
  if (name == bare + ext) return true;
  if (name.size() <= bare.size() + 1 + ext.size()) return false;
  if (name.compare(0, bare.size() + 1, bare + "-") != 0) return false;
  if (name.compare(name.size() - ext.size(), ext.size(), ext) != 0) return false;
  const std::string k = name.substr(bare.size() + 1, name.size() - bare.size() - 1 - ext.size());
  return std::all_of(k.begin(), k.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The folders into which the job copies the reads of another contig, as far as they exist.
std::vector<std::string> SecondContigFolders(const std::string& outputFolder) {
  std::vector<std::string> folders;
  for (int k = 1; k < 1000; ++k) {
    const std::string path = outputFolder + NumberedName("Second contig", k);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st)) break;
    if (fs::is_directory(st)) folders.push_back(path + "/");
  }
  return folders;
}

// The pieces of an earlier contig beyond this run's: left there, the folder would show a
// result of more pieces than this run made. They go to the trash, as every delete does.
void RemoveStalePieces(TRamLog& log, const std::string& outputFolder, std::size_t count,
                       const std::string& reference) {
  const std::string bare = std::string(kContigPrefix) + BareFileName(kProjectName) + "-";
  std::error_code ec;
  std::vector<std::string> stale;
  for (fs::directory_iterator it(outputFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == kLogName || name == kProjectName || !IsOwnOutput(name) ||
        name.compare(0, bare.size(), bare) != 0)
      continue;
    // "Contig - Project-k.FASTA": piece k.
    const std::string digits =
        name.substr(bare.size(), name.size() - bare.size() - std::strlen(kContigExt));
    if (digits.size() < 10 && std::stoul(digits) <= count) continue;
    const std::string path = outputFolder + name;
    if (!reference.empty() && SameExistingFile(path, reference)) continue;
    stale.push_back(path);
  }
  std::sort(stale.begin(), stale.end(),
            [](const std::string& a, const std::string& b) { return NameLess(a, b); });
  for (const std::string& path : stale) {
    if (ShellDeleteFile(true, false, path) == 0)
      log.AddInfo(" A contig piece of an earlier run was moved to the trash: " + path);
    else
      log.AddWarn(" A contig piece of an earlier run could not be moved to the trash: " + path);
  }
}

const char* const kHelpHint = "Run sorlocon --help for the list of options.";

void PrintHelp(TConsole& con, TCommandLineReader& reader) {
  con.Write("Usage: sorlocon --InputFolder=FOLDER [options]");
  con.Write("Assembles the sample files of FOLDER into a contig. Quote masks: --FileType='*.scf'.");
  con.Write("");
  con.Write("The following command line options are valid: ");
  std::string list = reader.avaibleOptions();
  while (!list.empty() && (list.back() == '\n' || list.back() == '\r')) list.pop_back();
  con.Write(list);
  con.Write(reader.bareFlagsNote());
  con.Write("");
  con.Write("Exit codes: 0 contig saved, 1 invalid command line, 2 input or set-up error,");
  con.Write("3 no contig, 4 a write failed.");
}

void DeclareOptions(TCommandLineReader& reader) {
  reader.declareFile("Reference", "The reference sample.");
  reader.declareFile("VectorDB",
                     "Primer database file. This file can be generated with DNA Sorlo.");
  reader.declareString("InputFolder", "Assemble samples in this folder.");
  reader.declareString("FileType",
                       "Assemble only the samples that have this extension. Example: '*.scf'. "
                       "Default: '*.*'. The following input formats are supported: SCF, ABI, "
                       "FASTA, SEQ, TXT, GBK.",
                       "*.*");
  reader.declareString("OutputFolder",
                       "The folder where the output file will be written. Default=current folder.",
                       "");
  reader.declareInt("GoodBasesNo", "GoodBasesNo parameter for trimming engine.", 75);
  reader.declareInt("WindLength", "WindowLength parameter for trimming engine.", 18);
  reader.declareInt("GoodQVTresh", "GoodQVTresh parameter for trimming engine.", 25);
  reader.declareFlag("TrimEnds",
                     "The program will automatically trim low quality ends (if the input sample "
                     "has QV info embedded).",
                     true);
  reader.declareFlag("WriteLog",
                     "Write details about how the conversion went. The log will be written in the "
                     "output folder. Default= TRUE",
                     true);
  reader.declareFlag("KeepVector", "Keeps of removes the vector from contig. Default=FALSE", false);
}

// After a run that ran out of memory: the page on the memory an assembly needs, offered once. A
// build that knows no site has nothing to offer and does not ask.
void OfferMemoryHelp() {
  if (std::string_view(VEXIL_HOME_PAGE).empty()) return;
  if (Notifier().Confirm("Confirm", "Do you want to find out more about this error?"))
    DesktopServices().OpenTarget(std::string(VEXIL_HOME_PAGE) + "/help/memory-requirements");
}

struct TOptions {
  std::string Reference, InputFolder, OutputFolder, FileType, VectorDB;
  std::int32_t GoodBasesNo = 75, WindLength = 18, GoodQVTresh = 25;
  bool TrimEnds = true, WriteLog = true, KeepVector = false;
};

int Run(TConsole& con, const std::vector<std::string>& args) {
  // Escape and Ctrl-C are caught from the start, so that a key pressed while the options are
  // checked and the samples listed aborts the job at its first poll.
  TConsoleJobHost host;

  // 1. Banner.
  con.BrightRed();
  con.Write("");
  con.Write("DNA SORLO Command Line Tool");
  con.Write("The Vexil developers, 2026");
  con.BrightGreen();

  // 2. Options.
  TOptions opt;
  std::vector<std::string> bareWords;
  {
    TCommandLineReader reader(TReaderHost::rhConsoleProgram);
    reader.allowDOSStyle = false;  // every absolute path starts with "/"
    DeclareOptions(reader);
    for (const std::string& a : args) {
      if (a == "--help" || a == "-h") {
        PrintHelp(con, reader);
        return ecContigSaved;
      }
    }
    try {
      reader.parseArguments(args);
      opt.Reference = reader.readString("Reference");
      opt.InputFolder = reader.readString("InputFolder");
      opt.OutputFolder = reader.readString("OutputFolder");
      opt.FileType = reader.readString("FileType");
      opt.GoodBasesNo = reader.readInt("GoodBasesNo");
      opt.WindLength = reader.readInt("WindLength");
      opt.GoodQVTresh = reader.readInt("GoodQVTresh");
      opt.TrimEnds = reader.readFlag("TrimEnds");
      opt.WriteLog = reader.readFlag("WriteLog");
      opt.KeepVector = reader.readFlag("KeepVector");
      opt.VectorDB = reader.readString("VectorDB");
      for (const std::string& w : reader.readWarnings()) con.Write("Warning: " + w);
      bareWords = reader.readNamelessString();
    } catch (const ECommandLineParseException& e) {
      con.Write(e.what());
      return ecCommandLine;
    }
  }
  // A bare word changes nothing: beside a folder option it is named as ignored; without one
  // it is most likely the folder, and the missing folder's error below shows the option.
  if (!opt.InputFolder.empty())
    for (const std::string& w : bareWords)
      con.Write("Warning: " + w + " is no option, so it is ignored.");
  if (opt.OutputFolder.empty()) opt.OutputFolder = "./";
  if (opt.FileType.empty()) opt.FileType = "*.*";

  // 3. The log, the input list and the detector.
  TRamLog log;
  std::vector<std::string> input;
  TVectorDetector detector;

  // 4. Input folder.
  if (!FolderExists(opt.InputFolder)) {
    con.Write("Error: Input folder does not exist!\r\n" + opt.InputFolder);
    // Started without any option, the user most likely wants to know how to start it.
    if (args.empty()) con.Write(kHelpHint);
    if (opt.InputFolder.empty() && !bareWords.empty())
      con.Write("sorlocon takes its folder as an option: --InputFolder=" +
                TCommandLineReader::ShellWord(bareWords[0]));
    return ecInput;
  }
  // 5. Output folder.
  opt.OutputFolder = WithTrailingDelimiter(opt.OutputFolder);
  errno = 0;
  if (EnsureFolder(opt.OutputFolder) == -1) {
    // A file standing where a folder of the path should be is what "exists" there.
    const int why = errno == EEXIST ? ENOTDIR : (errno ? errno : EACCES);
    con.Write("Error: Cannot create output folder!\r\n" + opt.OutputFolder + "\r\n" +
              WriteFailureReason(opt.OutputFolder, why));
    return ecInput;
  }
  // From here on the output folder exists, and every line about a file left out, or about a
  // run that ends before its job, stands in its Log.txt too, not only on the screen.
  std::string leftOut;
  const auto leaveOut = [&](const std::string& line) {
    con.Write(line);
    leftOut += line + "\r\n";
  };
  const auto saveLog = [&](const std::string& text) {
    if (!opt.WriteLog) return true;
    const std::string logFile = AbsoluteFolder(opt.OutputFolder) + kLogName;
    if (SaveStringToFile(logFile, leftOut + text, true)) return true;
    const int why = errno;
    con.Write("Error: Cannot write the log file!\r\n" + logFile + "\r\n" +
              WriteFailureReason(logFile, why));
    return false;
  };
  const auto endEarly = [&](const std::string& line) {
    con.Write(line);
    saveLog(line);
    return ecInput;
  };
  // 6. Reference: it must be a sample file, not just any file.
  if (!opt.Reference.empty()) {
    std::string why;
    bool missing = false;
    if (const std::string problem = FileReadProblem(opt.Reference, &missing); !problem.empty())
      why = missing ? "The file does not exist." : problem + ".";
    else if (!IsSupportedFile(opt.Reference))
      why = "Unsupported format. Supported are " + SampleExtensionsText() + ".";
    if (!why.empty())
      return endEarly("Error: Invalid reference file! " + why + "\r\n" + opt.Reference);
  }
  // 7. Vector list.
  if (!opt.VectorDB.empty()) {
    if (!RegularFileExists(opt.VectorDB))
      return endEarly("Error: Primer database file not found!\r\n" + opt.VectorDB);
    try {
      detector.LoadFromFile(opt.VectorDB);
    } catch (const EReadError& e) {
      return endEarly("Error: The primer database file is damaged (" + std::string(e.what()) +
                      ").\r\n" + opt.VectorDB);
    } catch (const std::exception& e) {
      return endEarly("Error: Cannot read the primer database file (" + std::string(e.what()) +
                      ").\r\n" + opt.VectorDB);
    }
  }

  // 8. The input list.
  const std::string inputFolder = AbsoluteFolder(opt.InputFolder);
  const std::string outputFolder = AbsoluteFolder(opt.OutputFolder);
  // Files a killed run of this job left half-written aside, no one else will remove.
  RemoveDeadTempFiles(outputFolder, [](const std::string& base) { return IsOwnOutput(base); });
  for (const std::string& folder : SecondContigFolders(outputFolder))
    RemoveDeadTempFiles(folder, [](const std::string&) { return true; });
  std::error_code listError;
  input = ListSampleFiles(inputFolder, opt.FileType, listError);
  if (listError) {
    con.Write("Error: Cannot list the input folder: " + listError.message() + "\r\n" +
              opt.InputFolder);
    return ecInput;
  }

  // 9. Cleaning, each pass from the last entry to the first.
  for (std::size_t i = input.size(); i-- > 0;) {
    if (!PathIsTaken(input[i])) {
      leaveOut("File does not exist. Automatically removed from current project - " +
               FileNameOf(input[i]));
      input.erase(input.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (std::size_t i = input.size(); i-- > 0;) {
    const std::string name = FileNameOf(input[i]);
    bool drop = true;
    if (!opt.Reference.empty() && SameExistingFile(input[i], opt.Reference)) {
      // The reference never votes, so it is not loaded a second time as a sample.
      leaveOut("\"" + name + "\" is the reference file. Not loaded a second time as a sample.");
    } else if (IsOwnOutput(name)) {
      // A former run's contig or log would otherwise become a sample of this one, whichever
      // folder this run writes into.
      leaveOut("\"" + name + "\" is an output file of this job. Ignored.");
    } else if (!IsSupportedFile(input[i])) {
      if (IsProjectFile(input[i]))
        leaveOut("\"" + name + "\" is a project file. Ignored.");
      else
        leaveOut("Unsuported file type. Automatically removed from current project - " + name);
    } else {
      drop = false;
    }
    if (drop) input.erase(input.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // 10. Enough samples.
  const bool enough =
      input.size() > 1 ||
      (input.size() == 1 && (IsMultiFastaFile(input[0]) || IsMultiGbkFile(input[0])));
  if (!enough)
    return endEarly(
        "Warning: Cannot start assembly!\r\nYou need at least two samples to create a contig.");

  // 11. The job.
  int code = ecNoContig;
  std::string failure;
  bool noMemory = false;
  // What the job was doing, for an allocation failure that no step of it names.
  const char* stage = "setting up the job.";
  {
    SetJobHost(&host);
    try {
      auto job = std::make_unique<TAsmJob>();
      job->ProjName = outputFolder + kProjectName;
      job->ContigPrefix = kContigPrefix;
      job->ContigExt = kContigExt;
      job->AutoSaveContig = true;
      job->AutoSaveProj = false;
      job->KeepTraceLevels = false;  // nothing it writes holds a trace
      job->IsBatchMode = false;
      job->MetaData.clear();
      // The reads of another contig are copied, never moved: a batch run leaves the input
      // folder as it found it, so deleting an output folder never loses raw data.
      job->CopyFiles = true;
      job->MaximImport = 600;
      job->ShowVectors = false;
      job->SetQVTreshold(25);
      DefaultEngAsm(job->EngAsm);
      DefaultEngScor(job->EngScor);
      if (opt.TrimEnds) {
        job->EngTrim.GoodBasesNr = opt.GoodBasesNo;
        job->EngTrim.WindLength = opt.WindLength;
        job->EngTrim.GoodQVTresh = opt.GoodQVTresh;
      } else {
        job->EngTrim.GoodQVTresh = 1;
      }
      job->VectorDetector = &detector;
      job->KeepVector = opt.KeepVector;
      log.SetVerbosity(1);
      job->Log = &log;

      job->ShowJobStartHeader();
      log.AddMsg(" ");
      log.AddMsg(" Loading samples...");
      stage = "loading the samples.";
      job->SetReference(opt.Reference);
      job->LoadSamples(input);
      stage = "setting up the job.";

      if (!job->SmplInvalid.empty())
        log.AddWarn(
            "Warning: " + IntegerToText(static_cast<std::int32_t>(job->SmplInvalid.size())) +
            " invalid sample(s) detected. Please check the log for details.");

      if (!opt.Reference.empty() && job->Reference().empty()) {
        // Assembling without the reference that was asked for would give another contig
        // than the one the user wants.
        log.AddError(" The reference file cannot be used. The job has been abandoned.");
        code = ecInput;
      } else if (job->Count() < 2) {
        log.AddInfo(
            "Current job has been abandoned. Not enough samples were left after quality check.");
        code = ecInput;
      } else {
        stage = "assembling the samples.";
        const bool assembled = job->StartAssembly(false);
        noMemory = job->RanOutOfMemory();
        if (assembled) {
          code = job->ContigSaved() ? ecContigSaved : ecWriteFailed;
          if (code == ecContigSaved)
            RemoveStalePieces(log, outputFolder, job->SavedPieces().size(), opt.Reference);
          // A read of another contig that did not reach its folder is a write that failed too.
          if (job->SecondContigFailures() > 0) code = ecWriteFailed;
        } else if (noMemory) {
          // The log names what needed the memory; other settings would not give a contig.
          code = ecNoContig;
        } else {
          log.AddInfo(
              "Info: No contig can be made with the current assembly parameters.\r\nYou may "
              "want to relax the Assembler/Trimming Engine settings and try to reassemble them.");
          log.AddInfo(
              "For some reason your samples cannot be assembled. Don't be disappointed. Usually "
              "this can be easily fixed.");
          log.AddInfo(
              "First thing to try is to relax the parameters. Press the 'Optimize for Low "
              "quality samples' button then try again.");
          code = ecNoContig;
        }
      }
    } catch (const EWriteError& e) {
      failure = e.what();
      code = ecWriteFailed;
    } catch (const EJobMemoryError& e) {
      // No contig for want of memory: said, with its cause, in the log written below.
      noMemory = true;
      LogNoMemory(log, e.what(), e.Cause());
      code = ecNoContig;
    } catch (const std::bad_alloc&) {
      noMemory = true;
      LogNoMemory(log, kNoMemoryText, stage);
      code = ecNoContig;
    } catch (const std::exception& e) {
      failure = e.what();
      code = ecInput;
    }
    SetJobHost(nullptr);
  }

  // The log is written and shown on every path, an exception included, so that the record
  // of what happened is never lost.
  try {
    const std::string text = log.GetText();
    if (!saveLog(text)) code = ecWriteFailed;
    con.Write(text);
  } catch (const std::bad_alloc&) {
    con.Write(std::string(kNoMemoryText) + "\r\nCause: writing the log (" +
              std::to_string(log.Count()) + " lines).");
    code = ecNoContig;
    noMemory = true;
  }
  if (!failure.empty()) con.Write(failure);
  if (noMemory) OfferMemoryHelp();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  SetApplicationTitle("sorlocon");
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  TConsole con;
  if (std::find(args.begin(), args.end(), "--version") != args.end()) {
    con.Write(std::string("sorlocon ") + VEXIL_VERSION_TEXT);
    return ecContigSaved;
  }
  try {
    return Run(con, args);
  } catch (const std::exception& e) {
    con.Write(e.what());
    return ecInput;
  }
}
