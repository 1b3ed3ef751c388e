#include "extract/pst_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool ReadFully(int fd, unsigned char* buffer, size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

PstHeaderCheck CheckPstHeader(const std::filesystem::path& path, uint64_t* size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return PstHeaderCheck::NotPff;
  // Swapped for a pipe after the stat, the open still does not block and
  // the second look refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return PstHeaderCheck::NotPff;
  unsigned char head[10];
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadFully(fd, head, sizeof head);
  ::close(fd);
  if (!read) return PstHeaderCheck::NotPff;
  // dwMagic "!BDN" at 0, then dwCRCPartial, then wMagicClient at 8.
  if (head[0] != '!' || head[1] != 'B' || head[2] != 'D' || head[3] != 'N') return PstHeaderCheck::NotPff;
  const uint16_t contentType = static_cast<uint16_t>(head[8] | head[9] << 8);
  if (contentType != 0x4D53) return PstHeaderCheck::NotPstFile;
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return PstHeaderCheck::Ok;
}
