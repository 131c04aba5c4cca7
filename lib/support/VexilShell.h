#pragma once
// The shell: special folders, launchers and start at login, opening files and folders, and
// the file operations of a file manager (move, copy, rename, to the trash).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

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

}  // namespace vexil
