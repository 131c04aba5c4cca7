/*
 * Holds the process-wide notifier, desktop services and job host, each starting with a built-in
 * default, together with the console versions of the first two. A thread can put its own notifier
 * in front of the global one for the length of a scope, and TKeptMessages can collect messages
 * there to be replayed later. The console desktop starts programs without waiting for them and
 * moves files to the home trash by claiming a name first and renaming afterwards.
 */
#include "VexilPlatform.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "VexilTPU.h"

// Handed to posix_spawnp so that started programs inherit this process's environment.
extern char** environ;

namespace vexil {
namespace {

TConsoleNotifier gConsoleNotifier;
TConsoleDesktopServices gConsoleDesktop;
TNullJobHost gNullJobHost;
// These pointers are never null: the setters put the built-in object back when given null, so the
// accessors dereference without a test. The objects set are not owned and must outlive their use.
INotifier* gNotifier = &gConsoleNotifier;
IDesktopServices* gDesktop = &gConsoleDesktop;
IJobHost* gJobHost = &gNullJobHost;
std::string gTitle = "Vexil";

}  // namespace

void TConsoleNotifier::Show(TMsgKind kind, const std::string& caption, const std::string& text) {
  std::string prefix;
  switch (kind) {
    case TMsgKind::mkPlain: break;
    case TMsgKind::mkError: prefix = "Error: "; break;
    case TMsgKind::mkWarning: prefix = "Warning: "; break;
    case TMsgKind::mkInfo: prefix = "Info: "; break;
    case TMsgKind::mkBugReport: prefix = caption + ": "; break;
  }
  // The caption is printed for bug reports only; an error with text "disk full" comes out as
  // "Error: disk full".
  const std::string line = prefix + CrLfToLf(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

bool TConsoleNotifier::Confirm(const std::string& caption, const std::string& text) {
  const std::string line = caption + ": " + CrLfToLf(text) + " (answered No)\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return false;
}

void TConsoleNotifier::Beep(int, int) {
  // Only a terminal turns the character into a sound; in redirected output it would be a stray
  // control byte.
  if (isatty(STDERR_FILENO)) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
}

bool TConsoleDesktopServices::OpenTarget(const std::string& target) {
  return StartProgram("xdg-open", {target});
}

bool TConsoleDesktopServices::StartProgram(const std::string& program,
                                           const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The array borrows the strings' own buffers, so program and args must stay unchanged until the
  // spawn returns. The casts only satisfy the C signature, which does not write to the arguments.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // The program is looked up in PATH, and failure is reported through the return value rather than
  // errno.
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  // The child runs on its own; reap it without blocking if it already failed to exec.
  int status;
  waitpid(pid, &status, WNOHANG);
  return true;
}

namespace {

// rename that never replaces what stands at `to`: a trashed file of that name (one whose info
// file was lost, say) must survive. Where the file system cannot refuse by itself, a name
// found taken just before is refused as well.
int RenameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // These two codes mean that the flag is not supported here. Other errors, such as a taken name
  // or another file system, are final and go back to the caller.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st {};
  if (::lstat(to, &st) == 0) return EEXIST;
  return std::rename(from, to) == 0 ? 0 : errno;
}

}  // namespace

// The freedesktop home trash: the file moves to Trash/files, its origin is recorded in
// Trash/info/<name>.trashinfo. Both names must be free, so nothing trashed earlier is
// replaced. A file on another file system cannot be renamed there and the move fails; it is
// never deleted instead.
bool TConsoleDesktopServices::MoveToTrash(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path source = fs::absolute(path, ec);
  // symlink_status does not follow links, so a link whose target is gone still counts as existing
  // and is trashed itself.
  if (ec || !fs::exists(fs::symlink_status(source, ec))) return false;
  fs::path dataHome;
  // A variable that is set but empty counts as unset.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
    dataHome = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    dataHome = fs::path(h) / ".local/share";
  else
    return false;
  const fs::path trash = dataHome / "Trash";
  fs::create_directories(trash / "files", ec);
  fs::create_directories(trash / "info", ec);
  if (ec) return false;
  const std::string base = source.filename().string();
  // For "a.txt" the names tried are "a.txt", "a.txt.2", "a.txt.3" and so on up to "a.txt.9999".
  for (int n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    const fs::path info = trash / "info" / (name + ".trashinfo");
    const fs::path target = trash / "files" / name;
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    // O_EXCL claims the name atomically, so two deletions never share one info file.
    const int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    std::string encoded;
    // Percent-encodes the path byte by byte: a blank (0x20) becomes "%20". The bytes must be
    // unsigned, both for isalnum and to keep the hex form at two digits, which just fits the
    // buffer with "%" and the terminator.
    for (unsigned char c : source.string()) {
      if (std::isalnum(c) || std::strchr("/-_.~", c))
        encoded += static_cast<char>(c);
      else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        encoded += hex;
      }
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string body = "[Trash Info]\nPath=" + encoded + "\nDeletionDate=" + stamp + "\n";
    // A partial write counts as a failure, so the file is not moved without a full record of its
    // origin.
    const bool written = write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    close(fd);
    const int moved = written ? RenameNoReplace(source.c_str(), target.c_str()) : EIO;
    if (moved == 0) return true;
    // The claimed info file is withdrawn whenever the move did not happen. Only a name taken in
    // the meantime leads on to the next number; other errors end the attempt.
    fs::remove(info, ec);
    if (moved != EEXIST) return false;
  }
  return false;
}

bool IDesktopServices::ShowFileProperties(const std::string& fileName) {
  const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  // By default the containing folder is opened instead; a bare "notes.txt" has no parent path and
  // gives ".".
  return OpenTarget(folder.empty() ? std::string(".") : folder.string());
}

bool TConsoleDesktopServices::SetClipboardText(const std::string&) {
  // Reports failure each time, so PutTextOnClipboard ends in its exception when this service is
  // installed.
  return false;
}
std::string TConsoleDesktopServices::GetClipboardText() {
  return {};
}

namespace {
thread_local INotifier* tThreadNotifier = nullptr;
}  // namespace

INotifier& Notifier() {
  return tThreadNotifier ? *tThreadNotifier : *gNotifier;
}

// The previous notifier is remembered and put back by the destructor, so scopes nest if they end
// in reverse order on the thread that opened them. The notifier must outlive the scope.
TThreadNotifierScope::TThreadNotifierScope(INotifier& Own) : FOuter(tThreadNotifier) {
  tThreadNotifier = &Own;
}
TThreadNotifierScope::~TThreadNotifierScope() {
  tThreadNotifier = FOuter;
}

void TKeptMessages::Show(TMsgKind kind, const std::string& caption, const std::string& text) {
  FShown.push_back({kind, caption, text});
}
bool TKeptMessages::Confirm(const std::string&, const std::string&) {
  return false;
}
void TKeptMessages::Beep(int, int) {}
void TKeptMessages::Replay() {
  std::vector<RShown> shown;
  // The list is taken out before showing, because the current notifier may be this very object:
  // Show would then append to the list being walked. In that case the messages are simply kept
  // again.
  shown.swap(FShown);
  for (const RShown& m : shown) Notifier().Show(m.Kind, m.Caption, m.Text);
}
void SetNotifier(INotifier* notifier) {
  gNotifier = notifier ? notifier : &gConsoleNotifier;
}
IDesktopServices& DesktopServices() {
  return *gDesktop;
}
void SetDesktopServices(IDesktopServices* services) {
  gDesktop = services ? services : &gConsoleDesktop;
}
IJobHost& JobHost() {
  return *gJobHost;
}
void SetJobHost(IJobHost* host) {
  gJobHost = host ? host : &gNullJobHost;
}
const std::string& ApplicationTitle() {
  return gTitle;
}
void SetApplicationTitle(const std::string& title) {
  gTitle = title;
}

}  // namespace vexil
