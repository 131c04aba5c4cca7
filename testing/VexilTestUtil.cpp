/*
 * Gives tests controlled surroundings on a POSIX system and runs code or programs in child
 * processes. Scope objects create a folder or lower a limit and undo it in their destructors.
 * RunAsUnprivileged forks and brings the body's report back through a pipe, while OpenToEveryone,
 * CloseToWrites and ReachableCopy set up the file rights such a child meets. RunCapturing starts a
 * separate program and collects its output through files in a TempDir. FileSizeLimit alters the
 * whole process, so nested limits must end in reverse order.
 */
#include "VexilTestUtil.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

// POSIX leaves this declaration to the program; EnvironmentWithout walks the list.
extern char** environ;

namespace vexil::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vexil-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable string. The folder gets mode 0700,
  // which is why another user's child needs OpenToEveryone first.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  FPath = tmpl;
}

TempDir::~TempDir() {
  // Errors go into ec because a destructor must not throw. Each folder gets its rights back before
  // the increment descends into it.
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(FPath, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(FPath, ec);
}

OtherFileSystemDir::OtherFileSystemDir() {
  std::string tmpl = "/dev/shm/vexil-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) return;
  struct stat here {
  }, there{};
  std::error_code ec;
  // Different device numbers prove that the two folders lie on different file systems. Otherwise
  // the new folder is removed again and FPath stays empty.
  if (::stat(std::filesystem::temp_directory_path(ec).c_str(), &here) == 0 &&
      ::stat(tmpl.c_str(), &there) == 0 && here.st_dev != there.st_dev) {
    FPath = tmpl;
    return;
  }
  std::filesystem::remove_all(tmpl, ec);
}

OtherFileSystemDir::~OtherFileSystemDir() {
  std::error_code ec;
  if (!FPath.empty()) std::filesystem::remove_all(FPath, ec);
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
  // The default action of SIGXFSZ ends the process, so it is ignored before the limit drops. Only
  // the soft limit changes, which lets the destructor raise it again without privileges.
  FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim{};
  getrlimit(RLIMIT_FSIZE, &lim);
  FOldSoft = lim.rlim_cur;
  lim.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &lim) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
  rlimit lim{};
  getrlimit(RLIMIT_FSIZE, &lim);
  // The limit goes back before the handler, so no write can meet the low limit with the signal
  // active.
  lim.rlim_cur = FOldSoft;
  setrlimit(RLIMIT_FSIZE, &lim);
  std::signal(SIGXFSZ, FOldHandler);
}

std::filesystem::path TestDataDir() {
  std::filesystem::path dir;
  // An empty variable counts as unset. A folder without "oracle" in it gives an empty path, with
  // no second try at the default.
  if (const char* env = std::getenv("VEXIL_TESTDATA"); env && *env)
    dir = env;
  else
    dir = VEXIL_TESTDATA_DEFAULT;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir / "oracle", ec)) return {};
  return dir;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::optional<std::string> RunAsUnprivileged(const std::function<std::string()>& Body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return std::nullopt;
  }
  // Exit status by which the child says it could not shed its rights; the parent turns it into
  // std::nullopt.
  constexpr int kCannotDrop = 100;
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (::geteuid() == 0) {
      // These ids serve when the user database has no "nobody".
      uid_t uid = 65534;
      gid_t gid = 65534;
      if (const passwd* pw = ::getpwnam("nobody")) {
        uid = pw->pw_uid;
        gid = pw->pw_gid;
      }
      // Groups and gid must go first, since after setuid the process may no longer change them.
      // The last test confirms that the superuser's rights are really gone.
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
          ::geteuid() == 0)
        ::_exit(kCannotDrop);
    }
    std::string faults;
    // An exception must not leave the child, or it would unwind into its copy of the test runner.
    // It becomes part of the report instead.
    try {
      faults = Body();
    } catch (const std::exception& e) {
      faults = std::string("exception: ") + e.what();
    } catch (...) {
      faults = "an exception of unknown type";
    }
    // A write may take only part of the text. The _exit that follows skips the exit handlers and
    // buffered output inherited from the parent.
    for (std::size_t done = 0; done < faults.size();) {
      const ssize_t n = ::write(pipeFds[1], faults.data() + done, faults.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  // The pipe is drained before waiting, because a child with a report larger than the pipe would
  // block and never end. End of file comes only once the parent's own write end is closed as well.
  std::string faults;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    faults.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop) return std::nullopt;
  // A crash or an unexpected exit status adds a line, so it cannot pass for the empty report that
  // means success.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    faults +=
        "the unprivileged child did not end normally (status " + std::to_string(status) + ")\n";
  return faults;
}

void OpenToEveryone(const std::filesystem::path& Path) {
  // Only what lies inside the temporary folder is the test's own to open.
  std::error_code ec;
  // Both paths are resolved so that a temporary folder reached through a symbolic link still
  // compares equal.
  const std::filesystem::path temp =
      std::filesystem::weakly_canonical(std::filesystem::temp_directory_path(), ec);
  std::filesystem::path p = std::filesystem::weakly_canonical(Path, ec);
  const auto inTemp = [&](const std::filesystem::path& q) {
    // Compares whole path components: with /tmp/a as the temporary folder, /tmp/a/x is inside, but
    // /tmp/ab and /tmp/a itself are not.
    const auto [t, _] = std::mismatch(temp.begin(), temp.end(), q.begin(), q.end());
    return t == temp.end() && q != temp;
  };
  for (; !p.empty() && inTemp(p); p = p.parent_path()) {
    struct stat st {};
    // chmod would follow a link to its target, so links are skipped and the walk goes on with the
    // parent. Otherwise rights are only added: a 0700 folder becomes 0755, a 0600 file 0644.
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    ::chmod(p.c_str(), (st.st_mode & 07777) | (S_ISDIR(st.st_mode) ? 0555 : 0444));
  }
}

// Clears the three write bits of Path alone, not of what lies in it: 0755 becomes 0555. TempDir's
// destructor gives the owner's rights back before it removes such a folder.
void CloseToWrites(const std::filesystem::path& Path) {
  struct stat st {};
  if (::lstat(Path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
    ::chmod(Path.c_str(), st.st_mode & 07555);
}

// Folder must lie inside the temporary folder, since OpenToEveryone changes nothing elsewhere.
std::filesystem::path ReachableCopy(const std::filesystem::path& Program,
                                    const std::filesystem::path& Folder) {
  const std::filesystem::path copy = Folder / "bin" / Program.filename();
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(Program, copy, std::filesystem::copy_options::overwrite_existing);
  ::chmod(copy.c_str(), 0755);
  OpenToEveryone(copy);
  return copy;
}

long DeadProcessId() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  // Until it is waited for, an ended child still holds its id as a zombie. Afterwards the id is
  // free until the system hands it out again.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

RunResult RunCapturing(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment,
                       const std::filesystem::path& folder) {
  TempDir io;
  const std::string outFile = io / "out.txt";
  const std::string errFile = io / "err.txt";
  // The pointers lead into these strings, so the list has to be complete before they are taken;
  // growing it later could move the text.
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = environment;
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in this order in the child, so the output files are opened before the change
  // of folder. Files also let a program write any amount to both streams without blocking on a
  // reader.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  RunResult r;
  // There is no PATH search, so program must be a path. Failure comes back as the return value,
  // not in errno.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    r.err = std::strerror(rc);
    return r;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.out = ReadFileBytes(outFile);
  r.err = ReadFileBytes(errFile);
  return r;
}

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& prefixes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // rfind from position 0 matches only at the start: "XDG_" drops XDG_RUNTIME_DIR but not
    // MY_XDG_DIR.
    if (std::none_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& p) { return entry.rfind(p, 0) == 0; }))
      env.push_back(entry);
  }
  return env;
}

// A linear congruential generator modulo 2^32. The top byte is used because the low bits repeat
// after short periods; seed 1 steps to 0x41C67EA6 and gives 0x41 first.
std::string RandomBytes(std::size_t count, std::uint32_t seed) {
  std::string bytes(count, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

}  // namespace vexil::testing
