// A regular file held open by its descriptor from the moment it is checked,
// so that what a library later opens by name is the file that was checked,
// not whatever the path names by then (another file, or a named pipe that
// would block its reader forever).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace platform {

class HeldFile {
 public:
  // Opens `path` for reading without blocking; nothing unless it opens and
  // is a regular file.
  static std::optional<HeldFile> Open(const std::filesystem::path& path);

  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();

  int Descriptor() const { return fd_; }
  // As it was when opened.
  const struct stat& Status() const { return status_; }

  // Reads up to `size` bytes at `offset`; the number read, or -1.
  long ReadAt(void* buffer, size_t size, uint64_t offset) const;

  // A name that opens this very file again for as long as it is held
  // (/proc/self/fd/N); the path it was opened by where /proc is missing.
  std::filesystem::path ReopenPath() const;

 private:
  HeldFile(int fd, const struct stat& status, std::filesystem::path path);

  int fd_ = -1;
  struct stat status_ {};
  std::filesystem::path path_;
};

}  // namespace platform
