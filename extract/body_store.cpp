#include "extract/body_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/work_dir.h"

BodyStore g_bodyStore;

namespace {

std::mutex g_spillDirMutex;
std::string g_spillDir;  // guarded by g_spillDirMutex

std::filesystem::path SpillDirectory() {
  {
    std::lock_guard lock(g_spillDirMutex);
    if (!g_spillDir.empty()) return g_spillDir;
  }
  std::filesystem::path dir = platform::WorkDir::Path();
  if (dir.empty()) {
    std::error_code ec;
    dir = std::filesystem::temp_directory_path(ec);
  }
  return dir;
}

// An unnamed file in `dir`, or a named one unlinked at once where the file
// system has no unnamed files; -1 when neither can be made.
int OpenSpillFile(const std::filesystem::path& dir) {
  if (dir.empty()) return -1;
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = (dir / "bodies-XXXXXX").string();
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

// Runs pread or pwrite until all `size` bytes are moved; false on an error
// or an early end.
template <class Buffer, class Io>
bool Whole(Io io, int fd, Buffer* data, size_t size, uint64_t offset) {
  while (size > 0) {
    const ssize_t n = io(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const char* data, size_t size, uint64_t offset) { return Whole(pwrite, fd, data, size, offset); }
bool ReadAll(int fd, char* data, size_t size, uint64_t offset) { return Whole(pread, fd, data, size, offset); }

}  // namespace

BodyStore::~BodyStore() {
  if (fd_ >= 0) close(fd_);
}

void BodyStore::OpenLocked() {
  opened_ = true;
  fd_ = OpenSpillFile(SpillDirectory());
  if (fd_ < 0) spillFailed_ = true;
}

// When writing fails, everything not yet written stays in memory, and the
// file is not written again until Clear.
void BodyStore::FlushLocked() {
  if (!opened_) OpenLocked();
  if (spillFailed_ || pending_.empty()) return;
  if (!WriteAll(fd_, reinterpret_cast<const char*>(pending_.data()), pending_.size() * sizeof(char16_t),
                flushed_ * sizeof(char16_t))) {
    spillFailed_ = true;
    return;
  }
  flushed_ += pending_.size();
  pending_.clear();
  // A large body leaves a large buffer behind; start small again.
  if (pending_.capacity() > 2 * kFlushUnits) std::u16string().swap(pending_);
}

StoredBody BodyStore::Put(const std::optional<std::u16string>& text) {
  StoredBody body;
  if (!text) return body;
  std::lock_guard lock(mutex_);
  body.present = true;
  body.offset = flushed_ + pending_.size();
  body.length = text->size();
  pending_ += *text;
  if (pending_.size() >= kFlushUnits) FlushLocked();
  return body;
}

std::optional<std::u16string> BodyStore::Get(const StoredBody& body) const {
  if (!body.present) return std::nullopt;
  std::u16string text(body.length, u'\0');
  std::lock_guard lock(mutex_);
  const uint64_t end = body.offset + body.length;
  if (end > flushed_ + pending_.size()) return std::nullopt;  // not from this store
  // The part in the file, then the part still in memory.
  const uint64_t inFile = body.offset < flushed_ ? std::min(end, flushed_) - body.offset : 0;
  if (inFile > 0 && !ReadAll(fd_, reinterpret_cast<char*>(text.data()), inFile * sizeof(char16_t),
                             body.offset * sizeof(char16_t))) {
    if (!reportedReadFault_) std::fprintf(stderr, "cannot read back a kept body: %s\n", std::strerror(errno));
    reportedReadFault_ = true;
    return std::nullopt;
  }
  if (inFile < body.length) {
    const uint64_t from = body.offset + inFile - flushed_;
    pending_.copy(text.data() + inFile, body.length - inFile, from);
  }
  return text;
}

void BodyStore::Clear() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  opened_ = false;
  spillFailed_ = false;
  reportedReadFault_ = false;
  flushed_ = 0;
  std::u16string().swap(pending_);
}

uint64_t BodyStore::SpilledUnits() const {
  std::lock_guard lock(mutex_);
  return flushed_;
}

uint64_t BodyStore::MemoryUnits() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

namespace testing_hooks {
void SetBodySpillDirectory(const std::string& dir) {
  std::lock_guard lock(g_spillDirMutex);
  g_spillDir = dir;
}
}  // namespace testing_hooks
