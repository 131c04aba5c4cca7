/*
 * Cuts and joins paths as text, names the per-user settings folder, creates folder trees and tells
 * what stands at a path. FolderPart and NamePart both cut at the last "/", so their results joined
 * give the path back. The settings paths build on one another: AppDataPathFor only computes a
 * name, AppDataFolderFor also creates that folder, and IniFilePathFor goes through the latter. The
 * std::filesystem queries take an error_code, so a failed lookup ends as false or an empty result
 * instead of a filesystem exception. No state is kept between calls, so an answer describes the
 * disk only at the moment of asking.
 */
#include "VexilFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "VexilMessages.h"
#include "VexilTPUDetail.h"
#include "VexilWritePath.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// Whether a folder stands at the path, whatever its name ends in: FolderExists refuses names
// ending in a blank, but such a folder is made and found like any other.
bool IsFolder(std::string_view path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(fs::path(path), ec);
}

}  // namespace

// The folder part of a path, up to and including its last "/"; empty when it has none.
std::string_view FolderPart(std::string_view path) {
  const std::size_t at = path.rfind(kPathDelim);
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at + 1);
}

std::string_view NamePart(std::string_view path) {
  const std::size_t at = path.rfind(kPathDelim);
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

// An empty HOME counts as unset; callers test the result for empty before they append to it.
std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  return {};
}

std::string BareFileName(std::string_view path) {
  // The test covers the whole path, the cut below only the name: "/x/a.tar.gz" gives "a.tar",
  // "/x.d/a" gives "", and "/x/a" comes back whole with its folder.
  if (path.find('.') == std::string_view::npos) return std::string(path);
  const std::string_view name = NamePart(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

std::string PrefixFileName(std::string_view fileName, std::string_view prefix) {
  std::string out(FolderPart(fileName));
  out += prefix;
  out += NamePart(fileName);
  return out;
}

std::string WithTrailingDelimiter(std::string_view path) {
  std::string out(path);
  // The empty test guards back() and also keeps an empty path from turning into "/", the root.
  if (!out.empty() && out.back() != kPathDelim) out += kPathDelim;
  return out;
}

std::string ParentFolder(std::string_view path) {
  // Without this step "/a/b/" would be its own folder part; with it the path shrinks to "/a/b" and
  // the result is "/a/".
  if (!path.empty() && path.back() == kPathDelim) path.remove_suffix(1);
  return std::string(FolderPart(path));
}

std::string ProgramFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc/self/exe the current directory stands in; should that fail too, the
  // result is empty.
  if (ec) return WithTrailingDelimiter(fs::current_path(ec).string());
  return WithTrailingDelimiter(exe.parent_path().string());
}

std::string MakeValidFileName(std::string_view text, char replaceChar) {
  std::string out(text);
  for (char& c : out) {
    // The unsigned value keeps bytes from 128 up, as in UTF-8 text, from counting as negative and
    // so as below 32.
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 32 || std::strchr("\"*/:<>?\\|", c)) c = replaceChar;
  }
  return out;
}

std::string LongPathName(std::string_view path) {
  std::error_code ec;
  if (path.empty() || !fs::exists(fs::path(path), ec)) return {};
  return std::string(path);
}

std::string IniFilePathFor(std::string_view name) {
  return AppDataFolderFor(name) + std::string(name) + ".ini";
}

std::string AppDataPathFor(std::string_view name) {
  std::string base;
  // Only an absolute XDG_CONFIG_HOME is used; an empty or relative one falls through to HOME. With
  // HOME "/home/u" and name "App" the result is "/home/u/.config/App/".
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
    base = x;
  else if (const std::string home = HomeFolder(); !home.empty())
    base = home + "/.config";
  else
    base = ProgramFolder();
  return WithTrailingDelimiter(WithTrailingDelimiter(base) + std::string(name));
}

std::string AppDataFolderFor(std::string_view name) {
  const std::string path = AppDataPathFor(name);
  if (!FolderExists(path)) EnsureFolder(path);
  return path;
}

bool FolderExists(std::string_view path) {
  if (path.empty() || path.back() == ' ') return false;
  std::error_code ec;
  return fs::is_directory(fs::path(path), ec);
}

bool IsExistingFolder(std::string_view path) {
  return FolderExists(path);
}

// Works from the leaf up to the first existing level, then creates on the way back: for "/a/b/c"
// with only "/a" present, the inner call makes "/a/b" before this one makes "/a/b/c".
bool CreateFolderTree(std::string_view path) {
  if (path.empty()) return false;
  if (path.back() == kPathDelim) path.remove_suffix(1);
  // The root, an existing folder or a bare relative name with no parent to create.
  if (path.empty() || IsFolder(path)) return true;
  const std::string_view parent = FolderPart(path);
  if (parent.empty() || parent == path) return ::mkdir(std::string(path).c_str(), 0777) == 0;
  if (!CreateFolderTree(parent)) return false;
  return ::mkdir(std::string(path).c_str(), 0777) == 0;
}

int EnsureFolder(std::string_view path) {
  if (IsFolder(path)) return 0;
  // The second IsFolder confirms the result on disk before 1 is reported.
  return CreateFolderTree(path) && IsFolder(path) ? 1 : -1;
}

int EnsureFolderMsg(std::string_view path) {
  const int code = EnsureFolder(path);
  if (code == -1)
    ShowErrorBox("Cannot create folder: " + std::string(path) +
                 "\r\nProbably you are trying to write to a folder to which you don't have "
                 "write permissions.");
  return code;
}

std::string UniqueFolderName(std::string_view folder, std::string_view name) {
  const std::string base = WithTrailingDelimiter(folder) + std::string(name);
  if (!FolderExists(base)) return base;
  // With folders "Run" and "Run 1" present the answer is "Run 2". The name is only proposed;
  // creating the folder is left to the caller.
  for (int n = 1;; ++n) {
    const std::string candidate = base + " " + std::to_string(n);
    if (!FolderExists(candidate)) return candidate;
  }
}

std::string FileMissingText(const std::string& fileName) {
  return "File \"" + fileName + "\" does not exist";
}

bool CheckFileExistsMsg(const std::string& fileName) {
  if (RegularFileExists(fileName)) return true;
  if (fileName.empty())
    ShowPlainMessage("No file specified!");
  else
    ShowPlainMessage(FileMissingText(fileName));
  return false;
}

bool RegularFileExists(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::is_regular_file(st);
}

bool NonFolderExists(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

bool PathIsTaken(const std::string& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, which is why a dangling link counts as taken here but
  // not in the two checks above.
  return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string FileReadProblem(const std::string& path, bool* missing) {
  if (missing) *missing = false;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    // errno is read right after the failed stat, before another call can change it; an empty path
    // never reaches stat and is treated as missing. ENOTDIR arises when a file stands where the
    // path needs a folder.
    const int err = path.empty() ? ENOENT : errno;
    if (err == ENOENT || err == ENOTDIR) {
      if (missing) *missing = true;
      return "File does not exist";
    }
    if (err == ELOOP)
      return "This is a symbolic link loop (too many levels of symbolic links), not a file";
    return std::string("Cannot read the file: ") + std::strerror(err);
  }
  // The kind of file is settled before the open below, since opening a device or FIFO can block or
  // have side effects.
  if (S_ISDIR(st.st_mode)) return "This is a folder, not a file";
  if (S_ISFIFO(st.st_mode)) return "This is a FIFO (named pipe), not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "This is a device, not a file";
  if (S_ISSOCK(st.st_mode)) return "This is a socket, not a file";
  if (!S_ISREG(st.st_mode)) return "This is not a regular file";
  if (static_cast<std::uint64_t>(st.st_size) >= kMaxFileSize)
    return "The file is larger than 2GB (" + std::to_string(st.st_size) +
           " bytes); only files below 2GB are read";
  // O_NONBLOCK: should a FIFO have been put there meanwhile, the open does not wait for it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // A real open asks the system itself about access, which mode bits alone would not settle. The
  // descriptor is closed at once, so the reader still has to handle a failing open of its own.
  if (fd < 0) return std::string("Cannot read the file: ") + std::strerror(errno);
  ::close(fd);
  return {};
}

bool SameExistingFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  // Compares the files themselves and not the spelling, so two hard links or a link and its target
  // count as the same.
  const bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace vexil
