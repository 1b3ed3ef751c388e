// Where a scan keeps the bodies of its records, so that a large archive does
// not hold every body in the heap: the texts go, as UTF-16 code units, to a
// private spill file in the working directory (unnamed, so it disappears
// with the process) and are read back on demand for the preview and the
// conversion. A record keeps only a StoredBody, the place of its text.
//
// Without a usable working directory, or once writing the file fails, the
// store keeps the texts in memory instead; nothing is lost either way.
//
// Thread safety: one writer (the scan) appends while any thread reads. A
// StoredBody handed out is readable at once, from every thread. Clear() only
// while no thread reads or appends (as for the record lists).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The place of a body in the store; an absent body (present == false) is
// distinct from an empty one.
struct StoredBody {
  uint64_t offset = 0;  // in code units from the start of the store
  uint64_t length = 0;  // in code units
  bool present = false;

  explicit operator bool() const { return present; }
};

class BodyStore {
 public:
  // Code units kept in memory before they are written out in one go.
  static constexpr size_t kFlushUnits = size_t{1} << 19;

  BodyStore() = default;
  BodyStore(const BodyStore&) = delete;
  BodyStore& operator=(const BodyStore&) = delete;
  ~BodyStore();

  // Keeps `text`; an absent text gives an absent body. REQUIRES: one writer.
  StoredBody Put(const std::optional<std::u16string>& text);
  // The text of `body`; absent for an absent body, or when the spill file
  // cannot be read back (which the store reports once on stderr).
  std::optional<std::u16string> Get(const StoredBody& body) const;

  // Forgets every body and closes the spill file.
  void Clear();

  // Code units in the spill file and in memory, for tests and benchmarks.
  uint64_t SpilledUnits() const;
  uint64_t MemoryUnits() const;

 private:
  void OpenLocked();
  void FlushLocked();

  mutable std::mutex mutex_;
  int fd_ = -1;
  bool opened_ = false;          // a file was tried since the last Clear
  bool spillFailed_ = false;     // writing stopped: keep the rest in memory
  mutable bool reportedReadFault_ = false;
  uint64_t flushed_ = 0;         // code units in the file
  std::u16string pending_;       // the units after flushed_
};

// The store of the records' bodies; ClearRecordLists empties it.
extern BodyStore g_bodyStore;

// Shorthands on g_bodyStore.
inline StoredBody StoreBody(const std::optional<std::u16string>& text) { return g_bodyStore.Put(text); }
inline std::optional<std::u16string> BodyText(const StoredBody& body) { return g_bodyStore.Get(body); }

namespace testing_hooks {
// The directory new spill files go to, in place of the working directory
// (empty: the working directory, or the system's temporary directory before
// there is one). A directory that cannot take the file keeps bodies in memory.
void SetBodySpillDirectory(const std::string& dir);
}  // namespace testing_hooks
