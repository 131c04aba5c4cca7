/*
 * Carries out shell requests with XDG folders, desktop entry files and the installed desktop
 * services. Folder lookups start from the environment and the home folder, and an empty string
 * means that no folder could be determined. Shortcuts and login entries share one text builder,
 * which escapes its values, and differ in where and how the file is saved. Opening, starting and
 * trashing go through DesktopServices(), and confirmations through Notifier(), so the program's
 * installed implementations decide what the user sees. File operations check the source and the
 * destination before they change anything.
 */
#include "VexilShell.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "VexilErrors.h"
#include "VexilFolders.h"
#include "VexilPlatform.h"
#include "VexilTPUDetail.h"
#include "VexilWritePath.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

std::string DataHome() {
  // A relative or empty value is ignored, and the default under the home folder applies.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return x;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.local/share";
}

// A folder of user-dirs.dirs ("XDG_DESKTOP_DIR="$HOME/Desktop""), else $HOME/fallback.
std::string UserDir(std::string_view key, std::string_view fallback) {
  const std::string home = HomeFolder();
  const std::string config = ConfigHome();
  if (!config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string_view l(line);
      while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
      // The "=" must follow the key at once, so a longer key that merely begins the same way is
      // skipped, as are comment lines.
      if (l.substr(0, key.size()) != key || l.substr(key.size(), 1) != "=") continue;
      l.remove_prefix(key.size() + 1);
      if (l.size() >= 2 && l.front() == '"' && l.back() == '"') l = l.substr(1, l.size() - 2);
      std::string value;
      if (l.substr(0, 5) == "$HOME") {
        // Leaving the loop leads to the fallback, which is empty as well when there is no home
        // folder.
        if (home.empty()) break;
        value = home + std::string(l.substr(5));
      } else if (!l.empty() && l.front() == '/') {
        value = std::string(l);
      } else {
        // A value that is neither absolute nor based on $HOME is not used; the search ends and the
        // fallback applies.
        break;
      }
      // Backslash escapes of the shell-style value.
      std::string unescaped;
      // A backslash is dropped and the character after it kept, so an escaped quote becomes a
      // plain one; a single backslash at the very end stays.
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        unescaped += value[i];
      }
      return unescaped;
    }
  }
  return home.empty() ? std::string() : home + "/" + std::string(fallback);
}

// A value of type string in a desktop entry.
std::string DesktopEntryString(std::string_view text) {
  // Line breaks must be escaped because a raw one would end the value and let the rest be read as
  // another key of the entry.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

std::string DesktopEntryText(std::string_view name, std::string_view target,
                             std::string_view workFolder, bool autostart) {
  std::string text = "[Desktop Entry]\nType=Application\nName=" + DesktopEntryString(name) +
                     "\nExec=" + DesktopEntryExecArg(target) + "\n";
  // The icon is looked up relative to the target's own folder, not that of the running program,
  // since a login entry can name another executable.
  text += "Icon=" + DesktopEntryString(LauncherIcon(name, std::string(FolderPart(target)))) + "\n";
  if (!workFolder.empty()) text += "Path=" + DesktopEntryString(workFolder) + "\n";
  text += "Terminal=false\n";
  if (autostart) text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

// The entry name of the program: its file name without the extension.
std::string ProgramEntryName(std::string_view exePath) {
  std::string_view name = exePath;
  if (const std::size_t at = name.rfind(kPathDelim); at != std::string_view::npos)
    name.remove_prefix(at + 1);
  return BareFileName(name);
}

}  // namespace

std::string ConfigHome() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

// Only ASCII letters are lowered, so the id does not depend on the locale: "Swaptrel" gives
// "vexil-swaptrel".
std::string LauncherIcon(std::string_view programName, const std::string& programFolder) {
  std::string id = "vexil-";
  for (char c : programName) id += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  if (!programFolder.empty()) {
    std::error_code ec;
    const std::filesystem::path installed = std::filesystem::path(programFolder) / ".." /
                                            "share/icons/hicolor/scalable/apps" / (id + ".svg");
    if (std::filesystem::is_regular_file(installed, ec)) {
      // Resolves the ".." and any links, so the launcher holds a direct path; if that fails, the
      // theme name below is used.
      const std::filesystem::path full = std::filesystem::weakly_canonical(installed, ec);
      if (!ec) return full.string();
    }
  }
  return id;
}

std::string ShellFolderPath(int csidl) {
  std::string folder;
  switch (csidl) {
    case kCsidlPersonal: folder = UserDir("XDG_DOCUMENTS_DIR", "Documents"); break;
    case kCsidlDesktopDirectory: folder = UserDir("XDG_DESKTOP_DIR", "Desktop"); break;
    case kCsidlStartMenu: {
      const std::string data = DataHome();
      if (!data.empty()) folder = data + "/applications";
      break;
    }
    case kCsidlAppData: folder = ConfigHome(); break;
    default: break;
  }
  return WithTrailingDelimiter(folder);
}

// Works in two layers, and their order matters: quoting for Exec first, string escapes after. The
// argument a\b is first quoted as "a\\b" and then stored as "a\\\\b"; a reader undoes the layers
// in reverse. For the same reason "50% off" is stored as "50%% off" within its quotes.
std::string DesktopEntryExecArg(std::string_view arg) {
  // Reserved characters force quoting; inside quotes ", `, $ and \ take a backslash. A "%"
  // would start a field code, so it is doubled.
  const bool quote =
      arg.empty() || arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
  std::string quoted;
  if (quote) quoted += '"';
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  if (quote) quoted += '"';
  // The string escapes apply on top of the quoting.
  return DesktopEntryString(quoted);
}

void CreateShortcut(const std::string& name, const std::string& target, bool onDesktop) {
  std::string folder = ShellFolderPath(onDesktop ? kCsidlDesktopDirectory : kCsidlStartMenu);
  if (folder.empty()) throw EWriteError("Cannot find the folder for the shortcut " + name);
  // The applications folder is created on demand, whereas a missing desktop folder is left missing
  // and reported as ENOENT below.
  if (!onDesktop && !FolderExists(folder)) EnsureFolder(folder);
  const std::string fileName = folder + MakeValidFileName(name, '_') + ".desktop";
  const std::string text = DesktopEntryText(name, target, ProgramFolder(), false);
  // The reason goes with the message: most often there is no desktop folder at all.
  const int err =
      FolderExists(folder)
          ? WriteWholeFile(fileName, BytesContent(text), TFileReplace::frReplace, true).Error
          : ENOENT;
  if (err != 0)
    throw EWriteError("Cannot save the shortcut " + fileName + ". " +
                      WriteFailureReason(fileName, err));
  // Desktops start only launchers that are marked executable.
  ::chmod(fileName.c_str(), 0755);
}

std::string ProgramPath() {
  std::error_code ec;
  // On Linux this link names the executable of the calling process, whatever argv[0] or the
  // current folder say.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

void CreateProgramShortcut(const std::string& name, bool onDesktop) {
  CreateShortcut(name, ProgramPath(), onDesktop);
}

bool ShellOpen(const std::string& target) {
  return !target.empty() && DesktopServices().OpenTarget(target);
}

bool ShellOpenWithParams(const std::string& program, const std::vector<std::string>& params) {
  return !program.empty() && DesktopServices().StartProgram(program, params);
}

void ExploreFolder(const std::string& path) {
  if (!path.empty()) DesktopServices().OpenTarget(path);
}

void ShowFileProperties(const std::string& fileName) {
  if (!fileName.empty()) DesktopServices().ShowFileProperties(fileName);
}

// Enabling and disabling derive the same file name from the program's name, so disabling finds the
// entry made earlier. Two programs with the same file name in different folders therefore share
// one entry.
bool SetRunAtLogon(const std::string& exePath, bool enable) {
  try {
    const std::string config = ConfigHome();
    const std::string entry = ProgramEntryName(exePath);
    if (config.empty() || entry.empty()) return false;
    const std::string folder = config + "/autostart/";
    const std::string fileName = folder + MakeValidFileName(entry, '_') + ".desktop";
    if (!enable) {
      if (!FolderExists(folder)) return false;
      std::error_code ec;
      // Removing a file that is not there sets no error, so disabling twice still gives true.
      std::filesystem::remove(fileName, ec);
      return !ec;
    }
    if (EnsureFolder(folder) < 0) return false;
    // The entry is replaced in one step, so a login never meets a half-written one. The empty work
    // folder leaves out the Path key.
    return ReplaceFileAtomically(fileName, DesktopEntryText(entry, exePath, "", true));
  } catch (...) {
    return false;
  }
}

bool SetProgramRunAtLogon(bool enable) {
  return SetRunAtLogon(ProgramPath(), enable);
}

// Trimming takes off control characters as well as spaces, since each byte up to the space counts
// as blank.
std::string FirstParamLongPath(const std::vector<std::string>& params) {
  if (params.empty()) return {};
  std::string_view first = params.front();
  while (!first.empty() && static_cast<unsigned char>(first.front()) <= ' ') first.remove_prefix(1);
  while (!first.empty() && static_cast<unsigned char>(first.back()) <= ' ') first.remove_suffix(1);
  return LongPathName(first);
}

std::string FirstParamLongPath() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> items;
  // The kernel separates the arguments with NUL bytes, so spaces and line breaks inside an
  // argument survive. The first item is the program itself and is skipped below.
  for (std::string item; std::getline(in, item, '\0');) items.push_back(item);
  if (items.size() < 2) return {};
  return FirstParamLongPath(std::vector<std::string>(items.begin() + 1, items.end()));
}
// The question comes before the existence check, so declining gives 0 even for a file that is not
// there.
int ShellDeleteFile(bool toRecycleBin, bool confirm, const std::string& fileName) {
  if (confirm && !Notifier().Confirm("Confirmation",
                                     "Are you sure you want to delete this file?\r\n" + fileName))
    return 0;
  std::error_code ec;
  // The status of the link itself is asked for, so a link whose target is gone can still be
  // deleted.
  if (fileName.empty() || !fs::exists(fs::symlink_status(fileName, ec))) return ENOENT;
  if (toRecycleBin) return DesktopServices().MoveToTrash(fileName) ? 0 : EIO;
  // A false result without an error means that the file vanished after the check above, which is
  // reported as ENOENT.
  return fs::remove(fileName, ec) ? 0 : (ec ? ec.value() : ENOENT);
}

bool IsFileSystemName(std::string_view name) {
  // The first two names must match exactly, while "nethood" counts anywhere in the path; the
  // letter case matters in each comparison.
  return !name.empty() && name != "Control Panel" && name != "Recycle Bin" &&
         name.find("nethood") == std::string_view::npos;
}

bool ShellFileOperation(const std::string& source, const std::string& dest, int operation,
                        std::uint16_t flags) {
  if (!IsFileSystemName(source)) return false;
  try {
    std::error_code ec;
    const fs::path from(source);
    if (!fs::exists(fs::symlink_status(from, ec))) return false;
    // Deleting is settled before the destination is looked at, because it needs none. The trash is
    // used whether or not kFofAllowUndo is set.
    if (operation == kFoDelete) {
      if (!(flags & kFofNoConfirmation) &&
          !Notifier().Confirm("Confirmation",
                              "Are you sure you want to move this to the trash?\r\n" + source))
        return false;
      return DesktopServices().MoveToTrash(source);
    }
    if (dest.empty()) return false;
    fs::path to(dest);
    // A bare new name stays beside the source: renaming /a/b.txt to c.txt gives /a/c.txt, not a
    // file in the current folder.
    if (operation == kFoRename && !to.has_parent_path()) to = from.parent_path() / to;
    // Rename is left out on purpose of this step: an existing folder as its destination is refused
    // by the check below.
    if ((operation == kFoMove || operation == kFoCopy) && fs::is_directory(to, ec))
      to /= from.filename();
    // This check is needed because a POSIX rename replaces an existing file silently. A dangling
    // link also counts as existing.
    if (fs::exists(fs::symlink_status(to, ec))) return false;
    // A file goes through the write path of every save: whole or not at all, and on the disk
    // before a move removes its source.
    const bool file = fs::is_regular_file(fs::symlink_status(from, ec));
    const auto copy = [&](bool durable) {
      if (file)
        return CopyWholeFile(from.string(), to.string(), TFileReplace::frNever, durable).Error == 0;
      // Links inside a folder are recreated as links instead of being followed, so the copy does
      // not pull in what they point to.
      fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
      return !ec;
    };
    switch (operation) {
      case kFoMove:
      case kFoRename:
        fs::rename(from, to, ec);
        // EXDEV means that a rename cannot cross file systems. Only a move falls back to copying;
        // a rename then returns false.
        if (ec && ec.value() == EXDEV && operation == kFoMove) {
          // Another file system: copy, then remove the source only once the copy is whole.
          ec.clear();
          if (!copy(true)) return false;
          fs::remove_all(from, ec);
        }
        return !ec;
      case kFoCopy: return copy(false);
      default: return false;
    }
  } catch (...) {
    return false;
  }
}

}  // namespace vexil
