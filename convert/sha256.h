// SHA-256 digests of written files, for the manifest. OpenSSL's digest uses
// the processor's SHA instructions where it has them: a conversion digests
// every byte it writes, so this is on the hot path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace convert {

// The digest (lower-case hex) of a file's contents and its size; nothing when
// it cannot be read.
struct FileDigest {
  uint64_t size = 0;
  std::string sha256;
};
std::optional<FileDigest> DigestFile(const std::filesystem::path& path);

}  // namespace convert
