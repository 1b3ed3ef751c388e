#include "platform/writable_file.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

Status Status::FromErrno(int error, const std::string& what) {
  Kind kind = Kind::kIoError;
  if (error == EEXIST || error == ELOOP) kind = Kind::kExists;
  else if (error == ENOSPC || error == EDQUOT || error == EFBIG) kind = Kind::kNoSpace;
  else if (error == ENOENT || error == ENOTDIR) kind = Kind::kNotFound;
  return Error(kind, what + ": " + std::strerror(error));
}

namespace {

class PosixWritableFile final : public WritableFile {
 public:
  PosixWritableFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Status Append(const void* data, size_t size) override {
    if (!errors_.ok()) return errors_.status();
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
      const ssize_t n = ::write(fd_, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        errors_.Keep(Status::FromErrno(n < 0 ? errno : ENOSPC, "writing " + path_.string()));
        return errors_.status();
      }
      p += n;
      size -= static_cast<size_t>(n);
      size_ += static_cast<uint64_t>(n);
    }
    return Status::Ok();
  }

  Status Close() override {
    if (fd_ >= 0) {
      if (::close(fd_) != 0) errors_.Keep(Status::FromErrno(errno, "closing " + path_.string()));
      fd_ = -1;
    }
    return errors_.status();
  }

  uint64_t Size() const override { return size_; }

 private:
  int fd_;
  std::filesystem::path path_;
  uint64_t size_ = 0;
  FirstError errors_;
};

}  // namespace

Status NewWritableFile(const std::filesystem::path& path, std::unique_ptr<WritableFile>* file) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Status::FromErrno(errno, "creating " + path.string());
  *file = std::make_unique<PosixWritableFile>(fd, path);
  return Status::Ok();
}

std::optional<uint64_t> FileMaker::FreeBytes(const std::filesystem::path& directory) {
  struct statvfs fs {};
  if (::statvfs(directory.c_str(), &fs) != 0) return std::nullopt;
  return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

FileMaker& FileMaker::Real() {
  static FileMaker maker;
  return maker;
}

}  // namespace platform
