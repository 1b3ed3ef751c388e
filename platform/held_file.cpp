#include "platform/held_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace platform {

std::optional<HeldFile> HeldFile::Open(const std::filesystem::path& path) {
  // O_NONBLOCK: a pipe or a device put in the file's place must not block
  // the open; the fstat then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return HeldFile(fd, st, path);
}

HeldFile::HeldFile(int fd, const struct stat& status, std::filesystem::path path)
    : fd_(fd), status_(status), path_(std::move(path)) {}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(other.status_), path_(std::move(other.path_)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    status_ = other.status_;
    path_ = std::move(other.path_);
  }
  return *this;
}

HeldFile::~HeldFile() {
  if (fd_ >= 0) ::close(fd_);
}

long HeldFile::ReadAt(void* buffer, size_t size, uint64_t offset) const {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

std::filesystem::path HeldFile::ReopenPath() const {
  const std::filesystem::path own = "/proc/self/fd/" + std::to_string(fd_);
  struct stat st {};
  // The same file only if the link leads to it; else the name it had.
  if (::stat(own.c_str(), &st) == 0 && st.st_dev == status_.st_dev && st.st_ino == status_.st_ino) return own;
  return path_;
}

}  // namespace platform
