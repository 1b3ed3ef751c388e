// SHA-256 (FIPS 180-4), for the manifest's file digests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace convert {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  // Lower-case hex of the digest; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const uint8_t* p);
  uint32_t h_[8];
  uint8_t buffer_[64];
  size_t used_ = 0;
  uint64_t length_ = 0;
};

// The digest of a file's contents and its size; nothing when it cannot be read.
struct FileDigest {
  uint64_t size = 0;
  std::string sha256;
};
std::optional<FileDigest> DigestFile(const std::filesystem::path& path);

}  // namespace convert
