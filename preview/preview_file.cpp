#include "preview/preview_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <vector>

#include "platform/work_dir.h"

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteUtf16Le(int fd, std::u16string_view page) {
  if constexpr (std::endian::native == std::endian::little)
    return WriteAll(fd, reinterpret_cast<const char*>(page.data()), page.size() * sizeof(char16_t));
  std::vector<char> chunk;
  constexpr size_t kChunk = 1 << 16;
  for (size_t at = 0; at < page.size(); at += kChunk) {
    const size_t n = std::min(kChunk, page.size() - at);
    chunk.resize(2 * n);
    for (size_t i = 0; i < n; ++i) {
      chunk[2 * i] = static_cast<char>(page[at + i] & 0xFF);
      chunk[2 * i + 1] = static_cast<char>(page[at + i] >> 8);
    }
    if (!WriteAll(fd, chunk.data(), chunk.size())) return false;
  }
  return true;
}

}  // namespace

std::u16string PreviewFilePath(std::u16string_view fileName) {
  const std::u16string dir = platform::WorkDir::TempPathText();
  if (dir.empty()) return {};
  return dir + std::u16string(fileName);
}

bool WritePreviewFile(const std::filesystem::path& path, std::u16string_view page) {
  if (path.empty()) return false;
  struct stat st {};
  // A read-only file left from before is made writable, as its attributes
  // would be set to normal.
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
    chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = WriteUtf16Le(fd, page);
  const bool closed = close(fd) == 0;
  return written && closed;
}
