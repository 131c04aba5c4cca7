#pragma once
// Paths, folders and what stands at a path. Paths use "/" as their only delimiter (kPathDelim);
// the root "/" always exists.
#include <string>
#include <string_view>

namespace vexil {

inline constexpr char kPathDelim = '/';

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

}  // namespace vexil
