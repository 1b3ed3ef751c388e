#include "convert/manifest.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "convert/sha256.h"
#include "platform/text.h"

namespace convert {

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string IsoTime(uint64_t filetime) {
  constexpr uint64_t kUnixEpoch = 116444736000000000ull;  // 1970-01-01 in FILETIME ticks
  const int64_t ticks = static_cast<int64_t>(filetime - kUnixEpoch);
  int64_t seconds = ticks / 10000000;
  int64_t fraction = ticks % 10000000;
  if (fraction < 0) {
    fraction += 10000000;
    --seconds;
  }
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = buffer;
  if (fraction) {
    std::snprintf(buffer, sizeof buffer, ".%07lld", static_cast<long long>(fraction));
    std::string f = buffer;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  return out + "Z";
}

platform::Status Manifest::Create(const std::filesystem::path& outputRoot, platform::FileMaker& maker,
                                  std::unique_ptr<Manifest>* manifest) {
  for (int n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? "manifest.csv" : "manifest (" + std::to_string(n) + ").csv";
    std::unique_ptr<platform::WritableFile> file;
    platform::Status s = maker.Create(outputRoot / name, &file);
    if (s.kind() == platform::Status::Kind::kExists) continue;
    if (!s.ok()) return s;
    manifest->reset(new Manifest(outputRoot, outputRoot / name, std::move(file)));
    return (*manifest)->Row({"folder", "kind", "subject", "sender", "submit time", "file", "size", "sha256", "status"});
  }
  return platform::Status::Error(platform::Status::Kind::kExists, "no free name for the manifest");
}

platform::Status Manifest::Row(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += CsvField(fields[i]);
  }
  line += "\r\n";
  return file_->Append(line.data(), line.size());
}

platform::Status Manifest::Add(const ItemOutcome& o) {
  std::string file, size, digest, status;
  switch (o.result) {
    case ItemOutcome::Result::kWritten:
      status = o.reason.empty() ? "written" : "written; " + o.reason;
      if (!o.file.empty()) {
        file = o.file.lexically_relative(root_).generic_string();
        if (auto d = DigestFile(o.file)) {
          size = std::to_string(d->size);
          digest = d->sha256;
        }
      }
      break;
    case ItemOutcome::Result::kFailed:
      status = "failed: " + o.reason;
      break;
    case ItemOutcome::Result::kEmbedded:
      status = "embedded";
      break;
  }
  return Row({platform::Utf16ToUtf8(o.folderPath), o.kind == ItemOutcome::Kind::kMail ? "e-mail" : "contact",
              platform::Utf16ToUtf8(o.subject), platform::Utf16ToUtf8(o.sender),
              o.submitTime ? IsoTime(*o.submitTime) : "", file, size, digest, status});
}

platform::Status Manifest::Close() { return file_->Close(); }

}  // namespace convert
