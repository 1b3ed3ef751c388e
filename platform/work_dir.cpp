#include "platform/work_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/native_path.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

std::mutex g_mutex;
fs::path g_dir;  // guarded by g_mutex

fs::path BaseDir() {
  const char* tmp = std::getenv("TMPDIR");
  fs::path root = (tmp && *tmp) ? fs::path(tmp) : fs::path("/tmp");
  return root / ("quarnelpsttomsg-" + std::to_string(getuid()));
}

// A real directory, ours, not writable by others.
bool IsPrivateDir(const fs::path& p) {
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool MakePrivateDir(const fs::path& p, std::string* error) {
  if (mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = p.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!IsPrivateDir(p)) {
    if (error) *error = p.string() + ": not a private directory of this user";
    return false;
  }
  return true;
}

bool ProcessRuns(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

int RemoveEntryAt(int dirfd, const char* name);

// Empties the directory open as fd and closes it. False at the first failure.
bool EmptyDirFd(int fd) {
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return false;
  }
  bool ok = true;
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    if (RemoveEntryAt(dirfd(d), e->d_name) != 0) {
      ok = false;
      break;
    }
  }
  closedir(d);
  return ok;
}

int RemoveEntryAt(int dirfd, const char* name) {
  struct stat st {};
  if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISDIR(st.st_mode)) {
    int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !EmptyDirFd(fd)) return -1;
    return unlinkat(dirfd, name, AT_REMOVEDIR);
  }
  return unlinkat(dirfd, name, 0);
}

}  // namespace

bool DeleteDirectoryTree(const fs::path& dir) {
  fs::path target = dir;
  if (target.filename().empty()) target = target.parent_path();  // "a/b/" form
  if (target.empty()) return false;
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int pfd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (pfd < 0) return false;
  struct stat st {};
  const std::string name = target.filename().string();
  bool ok = false;
  if (fstatat(pfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    ok = RemoveEntryAt(pfd, name.c_str()) == 0;
  close(pfd);
  return ok;
}

bool WorkDir::Initialize(std::string* error) {
  const fs::path base = BaseDir();
  if (!MakePrivateDir(base, error)) return false;
  static std::atomic<int> serial{0};
  fs::path dir = base / (std::to_string(getpid()) + "-" + std::to_string(serial++));
  DeleteDirectoryTree(dir);  // a leftover of an earlier process with our pid
  if (!MakePrivateDir(dir, error)) return false;
  std::lock_guard lock(g_mutex);
  g_dir = dir;
  return true;
}

void WorkDir::RemoveStale() {
  const fs::path base = BaseDir();
  if (!IsPrivateDir(base)) return;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
    if (pid == getpid() || ProcessRuns(pid)) continue;
    DeleteDirectoryTree(entry.path());
  }
}

fs::path WorkDir::Path() {
  std::lock_guard lock(g_mutex);
  return g_dir;
}

std::u16string WorkDir::TempPathText() {
  const fs::path dir = Path();
  if (dir.empty()) return {};
  return BackslashedText(dir) + u'\\';
}

}  // namespace platform
