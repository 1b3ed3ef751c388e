// manifest.csv in the output root: one row per e-mail and contact of the run
// (RFC 4180, UTF-8, CRLF), written as the run goes so a stopped run still
// lists what it wrote. Columns: folder, kind, subject, sender, submit time
// (UTC, ISO 8601), file (relative to the output root), size, SHA-256, status
// ("written", "failed: <reason>", or "embedded" for a message carried inside
// its parent's file). A second run into the same root writes
// "manifest (2).csv" and so on; no manifest is ever replaced.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/progress_sink.h"
#include "platform/status.h"
#include "platform/writable_file.h"

namespace convert {

class Manifest {
 public:
  static platform::Status Create(const std::filesystem::path& outputRoot, platform::FileMaker& maker,
                                 std::unique_ptr<Manifest>* manifest);

  // Appends the item's row; the file's size and digest are read here.
  platform::Status Add(const ItemOutcome& outcome);
  platform::Status Close();
  const std::filesystem::path& path() const { return path_; }

 private:
  Manifest(std::filesystem::path root, std::filesystem::path path, std::unique_ptr<platform::WritableFile> file)
      : root_(std::move(root)), path_(std::move(path)), file_(std::move(file)) {}
  platform::Status Row(const std::vector<std::string>& fields);

  std::filesystem::path root_;
  std::filesystem::path path_;
  std::unique_ptr<platform::WritableFile> file_;
};

// One field as RFC 4180 writes it: quoted when it holds a comma, quote, CR or LF.
std::string CsvField(std::string_view text);

// "2024-05-01T09:30:00Z", with a fraction of a second when there is one.
std::string IsoTime(uint64_t filetime);

}  // namespace convert
