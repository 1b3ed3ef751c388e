// A file maker for write-failure tests: its files accept `failAfter` bytes in
// all, then fail every write with the given kind (kNoSpace by default), or
// fail only on Close. The bytes written before the failure reach the real file.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/writable_file.h"

namespace testsupport {

class FailingFileMaker : public platform::FileMaker {
 public:
  struct Plan {
    uint64_t failAfter = std::numeric_limits<uint64_t>::max();
    bool failOnClose = false;
    platform::Status::Kind kind = platform::Status::Kind::kNoSpace;
    // What FreeBytes reports; nothing asks the real file system.
    std::optional<uint64_t> freeBytes = std::nullopt;
  };
  explicit FailingFileMaker(Plan plan) : plan_(plan) {}

  platform::Status Create(const std::filesystem::path& path,
                          std::unique_ptr<platform::WritableFile>* file) override;
  std::optional<uint64_t> FreeBytes(const std::filesystem::path& directory) override {
    return plan_.freeBytes ? plan_.freeBytes : FileMaker::FreeBytes(directory);
  }
  // Files this maker created, and bytes accepted over all of them.
  int created() const { return created_; }
  uint64_t written() const { return written_; }

 private:
  friend class FailingFile;
  Plan plan_;
  int created_ = 0;
  uint64_t written_ = 0;
};

}  // namespace testsupport
