// Files written in one pass. Every file a writer produces goes through this
// seam, so tests can hand in a file that fails after N bytes or on close.
//
// A WritableFile is used by one thread. After the first failed call the file
// is broken: later Appends fail without writing, and Close reports the first
// error. Close must be called once; a file destroyed without Close is closed
// and its error dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/status.h"

namespace platform {

class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual Status Append(const void* data, size_t size) = 0;
  virtual Status Close() = 0;
  // Bytes appended so far.
  virtual uint64_t Size() const = 0;
};

// Opens `path` for writing as a new file: an existing file, or a link, is never
// opened (kExists), and the file is created owner-only (mode 0600).
Status NewWritableFile(const std::filesystem::path& path, std::unique_ptr<WritableFile>* file);

// Makes new files. Writers take one so tests can swap in a failing double.
class FileMaker {
 public:
  virtual ~FileMaker() = default;
  virtual Status Create(const std::filesystem::path& path, std::unique_ptr<WritableFile>* file) {
    return NewWritableFile(path, file);
  }
  // Bytes an unprivileged writer may still put on the file system holding
  // `directory`, or nothing when that cannot be told.
  virtual std::optional<uint64_t> FreeBytes(const std::filesystem::path& directory);
  // The maker that writes real files.
  static FileMaker& Real();
};

}  // namespace platform
