/*
 * Hashes a file's contents with OpenSSL's SHA-256 in 64 KiB reads, counting bytes as it goes, and
 * returns the size with the digest as lower-case hex.
 */
#include "convert/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace convert {

std::optional<FileDigest> DigestFile(const std::filesystem::path& path) {
  // With O_NOFOLLOW, a symbolic link at the path makes open fail, so nothing is returned.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  FileDigest digest;
  static thread_local uint8_t buffer[1 << 16];
  while (ok) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 (end of file) ends the loop as success; a read error ends it as failure.
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(n)) == 1;
    digest.size += static_cast<uint64_t>(n);
  }
  close(fd);
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok || EVP_DigestFinal_ex(context.get(), value, &length) != 1) return std::nullopt;
  static const char kHex[] = "0123456789abcdef";
  // Each byte gives two hex digits, high nibble first: 0x3A becomes "3a".
  for (unsigned int i = 0; i < length; ++i) {
    digest.sha256 += kHex[value[i] >> 4];
    digest.sha256 += kHex[value[i] & 15];
  }
  return digest;
}

}  // namespace convert
