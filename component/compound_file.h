// A compound file (MS-CFB version 3: 512-byte sectors, 64-byte mini sectors)
// assembled as a tree of storages and streams and written front to back in
// one pass through a WritableFile, so nothing is ever seeked or rewritten.
//
// Layout written: header, the sectors of every stream of 4,096 bytes or more
// (each contiguous), the mini stream, the directory, the mini FAT, the FAT,
// then DIFAT sectors when the FAT needs more than the header's 109 slots.
// Siblings are ordered as MS-CFB says (shorter names first, then by
// upper-cased code units, the same under any locale) and linked as a
// balanced red-black tree.
//
// Names are ASCII, at most 31 characters, unique within their storage.
// Streams stay below 2 GB. A file-backed stream is read while the compound
// file is written; if its source changes size meanwhile, Write fails.
//
// Not thread-safe; one CompoundFile is built and written by one thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/status.h"
#include "platform/writable_file.h"

namespace component {

class CompoundFile {
 public:
  using NodeId = size_t;
  static constexpr NodeId kRoot = 0;
  static constexpr uint64_t kMaxStreamSize = 0x7FFFFFFF;

  CompoundFile();

  void SetRootClsid(const std::array<uint8_t, 16>& clsid);
  NodeId AddStorage(NodeId parent, std::string name);
  void AddStream(NodeId parent, std::string name, std::vector<uint8_t> data);
  // The stream's `size` bytes are read from `source` during Write; a source
  // of any other size by then fails the write.
  void AddFileStream(NodeId parent, std::string name, std::filesystem::path source, uint64_t size);

  // Writes the whole file; the first failure is returned and the rest skipped.
  // `out` is appended to, not closed.
  platform::Status Write(platform::WritableFile& out);

  // The MS-CFB order of two sibling names: negative, zero or positive.
  static int CompareNames(const std::string& a, const std::string& b);

 private:
  struct Node {
    std::string name;
    bool storage = false;
    std::vector<NodeId> children;
    std::vector<uint8_t> data;
    std::filesystem::path source;  // file-backed when not empty
    uint64_t size = 0;
    // Filled by Write.
    uint32_t dirId = 0, left = 0, right = 0, child = 0, start = 0;
    bool red = false;
  };
  NodeId AddNode(NodeId parent, std::string name, bool storage);

  std::vector<Node> nodes_;
  std::array<uint8_t, 16> rootClsid_{};
};

}  // namespace component
