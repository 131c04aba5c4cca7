#pragma once
// Classless text, number, file, shell and message routines of the support library.
// Text is UTF-8 in std::string; 8-bit ("Ansi") text is bytes. Positions are 1-based, 0 = not found.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

// ---- Text and number utilities --------------------------------------------------------

// The general float form (up to 15 significant digits, "." as separator, exponent as "1E-7"),
// then cut - never rounded - to at most `decimals` digits behind the point: 2.75 with 0 gives "2.".
std::string FloatToDotText(double value, std::uint8_t decimals);
std::string IntegerToText(std::int32_t value);
std::string Int64ToText(std::int64_t value);
// The value of unsigned digits in base 10 or 16 (hex letters in either case); false when the
// text is empty, holds any other character or the value grows beyond `limit`.
bool ParseDigits(std::string_view digits, int base, std::uint64_t limit, std::uint64_t& value);
// "CRLF" markers become CR LF; a blank right behind a marker is dropped.
std::string ExpandCrlfMarkers(std::string_view text);

void ReplaceCharInPlace(std::string& text, char oldChar, char newChar);
void ReplaceAnsiCharInPlace(std::string& text, char oldChar, char newChar);
std::string ReplaceCharCopy(std::string_view text, char oldChar, char newChar);
// Replaces every non-overlapping occurrence, case folded (ASCII and the Windows-1252 Latin
// letters); an empty newPattern deletes.
std::string ReplaceAllAnsi(std::string_view text, std::string_view oldPattern,
                           std::string_view newPattern);
// Every `ch` goes.
std::string RemoveChar(std::string_view text, char ch);
std::string RemoveBlanks(std::string_view text);
std::string RemoveBlanksAnsi(std::string_view text);
std::string RemoveLineBreaks(std::string_view text);
std::string RemoveLineBreaksAnsi(std::string_view text);
// Every LF, then every CR, becomes the replacement (CR LF gives it twice).
std::string ReplaceLineBreaks(std::string_view text, std::string_view replacement);
std::string RemoveDigitsAnsi(std::string_view text);
// Deletes characters below 32 except TAB, LF and CR.
std::string RemoveControlChars(std::string_view text);
// A lone LF (no CR on either side) becomes CR LF; everything else stays.
std::string LfToCrLf(std::string_view text);
// Deletes every CR LF pair, then turns every TAB into one blank.
std::string RemoveCrLfAndTabs(std::string_view text);
// CR LF and a lone CR become LF, the line end a POSIX console shows.
std::string CrLfToLf(std::string_view text);
// Every byte at or below the blank goes from both ends.
std::string TrimText(std::string_view text);
// Blanks and tabs go from both ends.
std::string_view TrimSpacesTabs(std::string_view text);
// Only the ASCII letters change case; every other byte stays as it is.
std::string LowerCaseAscii(std::string_view text);
std::string UpperCaseAscii(std::string_view text);
// Length in characters of UTF-8 text (continuation bytes are not counted).
std::size_t Utf8CharCount(std::string_view text);
// The first `count` characters of UTF-8 text; all of it when it is shorter.
std::string Utf8Prefix(std::string_view text, std::size_t count);

// CR LF after every rowLength characters (a full last row ends with CR LF too); rowLength 0
// or below breaks after every character. WrapEvery counts UTF-8 characters, the Ansi form bytes.
std::string WrapEvery(std::string_view text, std::int32_t rowLength);
std::string WrapEveryAnsi(std::string_view text, std::int32_t rowLength);
std::string PadZerosLeft(std::string_view text, int width);
// Pads to the width of IntegerToText(number): "7" with 120 gives "007".
std::string PadZerosToWidth(std::string_view text, std::int32_t number);
std::string RepeatChar(int count, char ch);

// The first occurrence of sub (ASCII folding); empty when sub or text is empty or sub is absent.
std::string TextAfter(std::string_view text, std::string_view sub);
std::string TextBefore(std::string_view text, std::string_view sub);
std::string TextFrom(std::string_view text, std::string_view sub);
std::string TextThrough(std::string_view text, std::string_view sub);
// Positions from..to, both included; cut at the end; empty when to < from.
std::string CopyRange(std::string_view text, int from, int to);
std::string CopyRangeAnsi(std::string_view text, int from, int to);
// Non-overlapping occurrences, left to right; ignoreCase folds ASCII and the Latin letters.
std::int32_t CountOccurrences(std::string_view sub, std::string_view text, bool ignoreCase);
// First occurrence at or after offset (an offset below 1 searches from 1); 0 when none.
int PosFrom(std::string_view sub, std::string_view text, int offset);
// Reversed by UTF-8 characters, so the result stays valid UTF-8.
std::string ReverseText(std::string_view text);
int LastPos(std::string_view sub, std::string_view text);
bool StartsWithChar(std::string_view text, char ch);

std::int32_t MinOfThree(std::int32_t a, std::int32_t b, std::int32_t c);
std::int32_t MaxOfThree(std::int32_t a, std::int32_t b, std::int32_t c);
double ApplyPercent(double value, double percent);
// part * 100 / total; throws EOverflowError when part * 100 leaves 64 bits; 0 for total 0
// (an empty sample has no percentage).
double PercentOfTotal(std::int64_t part, std::int64_t total);
void SwapWordBytes(std::uint16_t& value);
void SwapWordBytes(std::int16_t& value);
void SwapIntegerBytes(std::uint32_t& value);
void SwapIntegerBytes(std::int32_t& value);
void SwapLongIntBytes(std::int32_t& value);
void SwapLongIntBytes(std::uint32_t& value);
// n = 1 gives the most significant byte ... 4 the least; any other n gives 0.
std::uint8_t ByteOfLongword(std::uint8_t n, std::uint32_t value);
// The short acknowledgement tone (800 Hz, 5 ms) through the notifier.
void ShortBeep();

// ---- File and folder utilities --------------------------------------------------------
// Paths use "/" as their only delimiter (kPathDelim); the root "/" always exists.

inline constexpr char kPathDelim = '/';
inline constexpr const char* kWriteAccessTestFile = "WriteAccessTest.DeleteMe";

// The file name without folder and without its last extension; the path unchanged when it
// holds no "." at all; empty when the only "." stood in a folder name.
std::string BareFileName(std::string_view path);
// Folder part (with its "/") + prefix + file-name part.
std::string PrefixFileName(std::string_view fileName, std::string_view prefix);
// Adds a "/" unless the path ends in one; empty stays empty.
std::string WithTrailingDelimiter(std::string_view path);
// The parent folder with its trailing "/"; "/a" gives "/", "/" gives "".
std::string ParentFolder(std::string_view path);
// The folder of the running executable, with a trailing "/".
std::string ProgramFolder();
// Replaces " * / : < > ? \ | and every character below 32.
std::string MakeValidFileName(std::string_view text, char replaceChar);
// There are no short names here: the path unchanged when it exists, empty otherwise.
std::string LongPathName(std::string_view path);
// AppDataFolderFor(name) + name + ".ini".
std::string IniFilePathFor(std::string_view name);
// $XDG_CONFIG_HOME (or ~/.config) + name + "/"; the program folder + name + "/" when no
// home is known.
std::string AppDataPathFor(std::string_view name);
// AppDataPathFor, created when missing (a failure is ignored).
std::string AppDataFolderFor(std::string_view name);

// Follows symbolic links; false for an empty path and for one ending in a blank.
bool FolderExists(std::string_view path);
bool IsExistingFolder(std::string_view path);
// Creates every missing level; true when the folder exists afterwards.
bool CreateFolderTree(std::string_view path);
// 0 existed, 1 created now, -1 cannot be created.
int EnsureFolder(std::string_view path);
// EnsureFolder with an error box on -1.
int EnsureFolderMsg(std::string_view path);
// folder/name, or folder/name N for the first N = 1, 2, ... that is not a folder yet.
std::string UniqueFolderName(std::string_view folder, std::string_view name);

// Whether the file exists; otherwise a plain message says why.
bool CheckFileExistsMsg(const std::string& fileName);
// The text of that message for a named file.
std::string FileMissingText(const std::string& fileName);
// Whether the writers below can write there: an existing file that this user may write
// (in place when its folder takes no new file), or a new file in the folder (a probe file is
// created and deleted again when a folder is named). A symbolic link is not opened: its folder
// is probed, since a save replaces the link. A device or FIFO is no file to write.
bool CanWriteTo(const std::string& path);
std::string WriteAccessAdvice(std::string_view path);
bool CanWriteToMsg(const std::string& path);
// No file of this size or more is read into memory.
inline constexpr std::uint64_t kMaxFileSize = 2147483647;
// "File is larger than 2GB! ..." with the name.
std::string FileTooLargeText(const std::string& fileName);
// True, after an error box with FileTooLargeText, when size reaches kMaxFileSize.
bool FileTooLargeMsg(std::uint64_t size, const std::string& fileName);
// The whole file as bytes. A missing file: plain message, empty result. A file that cannot
// be opened throws EFileOpenError; one of 2 GB or more gives an error box and an empty result.
std::string ReadWholeFile(const std::string& fileName);
// Writes the bytes to an open binary stream; throws EWriteError when the write fails. An empty
// text writes nothing and is reported as a bug.
void WriteString(std::ostream& file, std::string_view data);
// Creates (or, with overwrite false and an existing file, appends to) the file; byte-exact.
// Goes through WriteWholeFile: a symbolic link at the name is replaced, never written through;
// an existing file is replaced durably, keeping its mode, or written in place when its folder
// takes no new file; a read-only file, a folder, a device or a FIFO is not written. With
// showErrors a refusal names its reason (WriteFailureReason); after a failure errno holds it.
bool SaveStringToFileEx(const std::string& fileName, std::string_view data, bool overwrite,
                        bool showErrors);
bool SaveStringToFile(const std::string& fileName, std::string_view data, bool overwrite);
// Appends one entry to a log file, made when missing (a symbolic link at the name is replaced
// by it, never followed), in one write of an appending descriptor: entries of runs at once never mix, and an
// entry the disk has no room for is cut back off whole. 0 or an errno value.
int AppendEntry(const std::string& fileName, std::string_view data);

// 0 when deleted or when the user declined the confirmation (nothing deleted); another code
// when it failed. toRecycleBin moves the file to the trash, never deleting it on failure.
int ShellDeleteFile(bool toRecycleBin, bool confirm, const std::string& fileName);
// False for "", "Control Panel", "Recycle Bin" and names containing "nethood".
bool IsFileSystemName(std::string_view name);
inline constexpr int kFoMove = 1, kFoCopy = 2, kFoDelete = 3, kFoRename = 4;
inline constexpr std::uint16_t kFofNoConfirmation = 0x0010, kFofAllowUndo = 0x0040;
// Move, copy, delete (to the trash, after a confirmation unless kFofNoConfirmation) or
// rename. A move or copy into an existing folder keeps the name; an existing destination
// is never replaced.
bool ShellFileOperation(const std::string& source, const std::string& dest, int operation,
                        std::uint16_t flags);

// Writes the file anew and durably through WriteWholeFile, so the old contents stay whole
// until the new ones are on disk. An existing file keeps its permissions; a symbolic link at
// the name is replaced, never written through. False when nothing was replaced (a folder,
// device or read-only file at the name is never replaced).
bool ReplaceFileAtomically(const std::string& fileName, std::string_view data);

// ---- The one write path of every save, copy and move -------------------------------------

// Writes a file's new bytes into the descriptor it is given, from its current offset: 0 or an
// errno value. It is called a second time, from the start again, when a write beside the file
// had to give way to one in place.
using TFileContent = std::function<int(int fd)>;
enum class TFileReplace { frNever, frReplace };
struct TFileWriteResult {
  int Error = 0;        // 0, or the errno value of the step that failed
  bool Opened = false;  // a file could be opened: the failure came while writing it
  std::string Name;     // the name the file took; empty when it took none
};
// Puts a whole file on disk. The bytes go into a temporary file beside fileName, which then
// takes the name in one rename, so the name always shows the old file or the whole new one.
// With frNever anything standing at the name (a dangling link too) refuses the write, and the
// new file appears whole or not at all. With frReplace a symbolic link at the name is replaced
// (its target stays as it was) and a regular file keeps its owner and mode; a read-only file,
// a folder, a device or a FIFO is never replaced. When the folder takes no new file or rename
// (EACCES, EPERM, EROFS) but the file itself may be written, the file is written in place, as
// editors do, and its old bytes are put back when that write fails. durable makes the new
// bytes reach the disk before the rename, and the rename before the return (fsync of the file,
// then of the folder); a file that claims a new name (frNever) is synced before it takes it in
// any case. The temporary name is TempFileNameFor's. newMode: the permissions of a new file,
// less the umask.
TFileWriteResult WriteWholeFile(const std::string& fileName, const TFileContent& content,
                                TFileReplace replace, bool durable, unsigned newMode = 0666);
// Copies a regular file (a link at source followed) through WriteWholeFile; a new file gets
// the permissions of the source, a replaced one keeps its own unless sourceMode (a move).
TFileWriteResult CopyWholeFile(const std::string& source, const std::string& dest,
                               TFileReplace replace, bool durable, bool sourceMode = false);
// Makes a rename durable: fsync of the folder that holds the path. 0 or an errno value; a file
// system that cannot sync a folder, or a folder this user may not open (mode -wx), counts as
// done.
int SyncFolderOf(const std::string& path);
// fsync of the descriptor, through the hook of SetFsyncHook: 0 or an errno value.
int SyncDescriptor(int fd);

// ---- Free names and temporary files ------------------------------------------------------

// The name a file is written under before it takes `name` in the same folder:
// ".name.PID-xxxxxxxx.tmp", with this process's id, so that a later run can tell whether its
// writer is gone.
std::string TempFileNameFor(std::string_view name);
// Whether the name (without folder) is such a temporary name, or one of the ".name.xxxxxxxx.tmp"
// that writers gave before the process id was in it (pid 0 then); base is the name it stands for.
bool IsTempFileName(std::string_view name, std::string* base = nullptr, long* pid = nullptr);
// Removes from the folder (not below it) the temporary files, and the staging folders of
// WriteUnderFreeName, that a dead run left for a name own accepts: the process named in it is
// gone and it was last changed before the call. A name without a process id is kept. The paths
// removed.
std::vector<std::string> RemoveDeadTempFiles(const std::string& folder,
                                             const std::function<bool(const std::string& base)>& own);
// FreeFileName's k-th name: the name itself for k = 1, "name (k).ext" after.
std::string FreeNameCandidate(const std::string& fileName, int k);
// Gives the finished file temp (relative to the folder descriptor dirfd, or AT_FDCWD) the first
// of candidate(1), candidate(2), ... that nothing stands at, in one step that never replaces
// anything: a rename that refuses a taken name, else a hard link and the unlink of temp. So two
// runs at once never take the same name. 0 with used set, or an errno value (temp then stays).
int ClaimFreeName(int dirfd, const std::string& temp, const std::function<std::string(int k)>& candidate,
                  std::string& used);
// For writers that must see the real name (its extension chooses the format): write gets a path
// of that name inside a new hidden folder beside wanted and returns whether it wrote it (errno
// then says why not). The file is synced and claims wanted, or its first free FreeFileName
// variant, as ClaimFreeName does; the folder is removed. Name: the name it took.
TFileWriteResult WriteUnderFreeName(const std::string& wanted,
                                    const std::function<bool(const std::string& path)>& write);
// Every fsync of the write path goes through the hook when one is set (the hook then syncs, or
// pretends to), so a test can see what is made durable and in which order; an empty function
// restores fsync itself. Not for use while other threads write files.
void SetFsyncHook(std::function<int(int fd)> hook);
// Why a write of fileName failed with err, in this system's words: which of the file and its
// folder refused, or what the file system said.
std::string WriteFailureReason(const std::string& fileName, int err);

// Whether a regular file stands at the path, a link followed. A folder, FIFO or device is
// none: reading one could block or never end.
bool RegularFileExists(const std::string& path);
// Whether anything but a folder stands at the path, a link followed.
bool NonFolderExists(const std::string& path);
// Whether anything (a file, a folder, a dangling link) stands at the path.
bool PathIsTaken(const std::string& path);
// Why a sample file at the path cannot be read, in a few words without a full stop, or empty
// when it can: a regular file (a link followed) below kMaxFileSize that this user may open for
// reading. "File does not exist" (a dangling link included, and then missing is set), "This is
// a folder, not a file", "This is a FIFO (named pipe), not a file", a device, a socket, "This is
// a symbolic link loop ...", "The file is larger than 2GB ...", or "Cannot read the file: " and
// the system's reason ("Permission denied"). Nothing is read, and a FIFO is never opened.
std::string FileReadProblem(const std::string& path, bool* missing = nullptr);
// The reason a reader gives when a file does not fit into memory.
inline constexpr const char* kNoMemoryForFile = "Not enough memory to read this file";
// Whether both paths exist and name the same file.
bool SameExistingFile(const std::string& a, const std::string& b);
// The name itself when nothing stands there; else "name (2).ext", "name (3).ext" ... the
// first that is free, so a writer never replaces a file it was not asked to replace.
std::string FreeFileName(const std::string& fileName);

// Listing order: names compared without ASCII case, ties broken bytewise, so the same
// folder lists the same way on every machine.
bool NameLess(std::string_view a, std::string_view b);
// ASCII letter case ignored.
bool SameText(std::string_view a, std::string_view b);
// "*" and "?" wildcards, ASCII case ignored; "*.*" and "*" match every name.
bool MatchesMask(std::string_view name, std::string_view mask);

// Lines split at CR LF, lone CR or lone LF; a break at the very end opens no empty line.
std::vector<std::string> SplitTextLines(std::string_view text);

// ---- Shell and shortcuts --------------------------------------------------------------

// The special folders asked for by their shell numbers.
inline constexpr int kCsidlPersonal = 5, kCsidlStartMenu = 11, kCsidlDesktopDirectory = 16,
                     kCsidlAppData = 26;
// The folder with a trailing "/": the XDG documents and desktop folders (user-dirs.dirs, else
// ~/Documents and ~/Desktop), ~/.local/share/applications for the start menu,
// $XDG_CONFIG_HOME for the application data; empty for any other number or when unknown.
std::string ShellFolderPath(int csidl);
// The Icon= value of the launchers a program writes: the icon installed with the programs
// ("vexil-" + the program's name in lower case), as the path of the file under
// <programFolder>/../share/icons when it is there, else by its name in the icon theme.
std::string LauncherIcon(std::string_view programName, const std::string& programFolder);
// One argument quoted for the Exec key of a desktop entry (also escaped as a string value).
std::string DesktopEntryExecArg(std::string_view arg);
// Saves a launcher Name + ".desktop" for target on the desktop or in the applications menu,
// replacing one of the same name; working folder: ProgramFolder(). Throws EWriteError when
// the file cannot be written, naming the reason (a desktop folder that does not exist).
void CreateShortcut(const std::string& name, const std::string& target, bool onDesktop);
void CreateProgramShortcut(const std::string& name, bool onDesktop);
// The path of the running executable.
std::string ProgramPath();
bool ShellOpen(const std::string& target);
// Starts a program with its arguments as separate items; nothing passes through a shell.
bool ShellOpenWithParams(const std::string& program, const std::vector<std::string>& params);
void ExploreFolder(const std::string& path);
void ShowFileProperties(const std::string& fileName);
// Start at login: an autostart entry named after the program file, with a quoted Exec line.
// Enable false removes it (true when there is none); false when the autostart folder does not
// exist while disabling, or on any error.
bool SetRunAtLogon(const std::string& exePath, bool enable);
bool SetProgramRunAtLogon(bool enable);
// The first command-line parameter, trimmed and passed through LongPathName; empty when none.
std::string FirstParamLongPath();
std::string FirstParamLongPath(const std::vector<std::string>& params);

// ---- Version ------------------------------------------------------------------------

// The four numbers of a program version.
struct TFixedFileInfo {
  std::uint32_t FileVersionMS = 0;  // major << 16 | minor
  std::uint32_t FileVersionLS = 0;  // release << 16 | build
};
// Only the running executable carries version numbers (those of the build).
bool ReadFixedFileInfo(const std::string& fileName, TFixedFileInfo& info);
std::string VersionToText(const TFixedFileInfo& info);
// The running program's version, or "Cannot obtain version info!".
std::string ProgramVersionText();
// ProgramVersionText without the build number; empty without version information.
std::string ProgramVersionShort();
// A version text up to, not including, its last ".".
std::string VersionWithoutBuild(std::string_view versionText);
void NoOperation();

// ---- System queries -----------------------------------------------------------------

enum class TPlatformId { piWin32s = 0, piWindows9x = 1, piWindowsNT = 2, piOther = 3 };
// Names of the codes of DetectWindowsVersion.
extern const char* const kWindowsVersionNames[10];
bool IsWindows9x();
bool IsWindowsNT();
bool HasPowerCreateRequest();
// 0 Unknown, 1 Win95, 2 Win98, 3 WinMe, 4 WinNT4, 5 Win2000, 6 WinXP, 7 WinServer2003,
// 8 WinVista, 9 Win7, from the reported platform and version.
int DetectWindowsVersion(TPlatformId platform, std::uint32_t major, std::uint32_t minor,
                         bool hasPowerCreateRequest);
// Of this system: always 0.
int DetectWindowsVersion();
// Whether the process runs with the rights of the superuser.
bool IsInAdministratorsGroup();
// 2 (full) for the superuser, 1 (default) otherwise.
int GetElevationType();
bool IsFullyElevated();
bool UserIsAdministrator();
bool UserIsAdministrator(bool isWindows9x, int windowsVersion, bool fullyElevated,
                         bool inAdministratorsGroup);

// ---- Registry texts -----------------------------------------------------------------

// Every root is kept in the user's store.
enum class TRegRoot { rrCurrentUser, rrLocalMachine };
// The store of a key: $XDG_CONFIG_HOME/<first part after "Software">/registry.ini, section =
// the rest of the key path ("Software\KTR\Swaptrel": .../KTR/registry.ini, [Swaptrel]).
// False when the key names no store.
bool RegistryStoreFor(std::string_view key, std::string& fileName, std::string& section);
bool RegWriteText(TRegRoot root, const std::string& key, const std::string& name,
                  const std::string& value, bool lazyWrite);
// Never creates anything.
std::string RegReadText(TRegRoot root, const std::string& key, const std::string& name,
                        const std::string& defaultValue);

// ---- Clipboard and message boxes ------------------------------------------------------

// Up to five tries 15 ms apart; throws EClipboardError("Cannot set clipboard") after the fifth.
void PutTextOnClipboard(const std::string& text);

void ShowPlainMessage(const std::string& text);
void ShowErrorBox(const std::string& text);
// ShowErrorBox's text as the console shows it, on standard error, whatever notifier is
// installed: for paths where nobody may be there to close a box (the end of the session, a
// termination signal, a window's destruction).
void ShowErrorOnConsole(const std::string& text);
void ShowWarningBox(const std::string& text);
void ShowInfoBox(const std::string& text);
void ShowBugReport(const std::string& where, const std::string& msg);

}  // namespace vexil
