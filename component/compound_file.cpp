#include "component/compound_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace component {

using platform::FirstError;
using platform::Status;

namespace {

constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kSector = 512;
constexpr uint32_t kMiniSector = 64;
constexpr uint64_t kMiniCutoff = 4096;
constexpr uint32_t kHeaderDifatSlots = 109;
constexpr uint32_t kIdsPerSector = kSector / 4;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Appends through a buffer so small pieces cost no system call each.
class Sink {
 public:
  // The buffer is kept per thread: a fresh one for every file costs more in
  // page faults than the copying saves.
  explicit Sink(platform::WritableFile& file) : file_(file), buffer_(ThreadBuffer()) {
    buffer_.clear();
    buffer_.reserve(kBuffer);
  }

  void Append(const void* data, size_t size) {
    if (!errors_.ok()) return;
    const auto* p = static_cast<const uint8_t*>(data);
    written_ += size;
    if (buffer_.size() + size > kBuffer) {
      Flush();
      if (size >= kBuffer) {
        errors_.Keep(file_.Append(p, size));
        return;
      }
    }
    buffer_.insert(buffer_.end(), p, p + size);
  }
  void Zeros(size_t size) {
    static const uint8_t zeros[kSector] = {};
    while (size > 0) {
      const size_t n = std::min<size_t>(size, sizeof zeros);
      Append(zeros, n);
      size -= n;
    }
  }
  void PadTo(uint64_t unit) { Zeros(size_t((unit - written_ % unit) % unit)); }
  void Put32Value(uint32_t v) {
    uint8_t b[4];
    Put32(b, v);
    Append(b, 4);
  }
  void Flush() {
    if (!buffer_.empty() && errors_.ok()) errors_.Keep(file_.Append(buffer_.data(), buffer_.size()));
    buffer_.clear();
  }
  void Fail(const Status& s) { errors_.Keep(s); }
  bool ok() const { return errors_.ok(); }
  const Status& status() const { return errors_.status(); }

 private:
  static constexpr size_t kBuffer = 256 * 1024;
  static std::vector<uint8_t>& ThreadBuffer() {
    thread_local std::vector<uint8_t> buffer;
    return buffer;
  }
  platform::WritableFile& file_;
  std::vector<uint8_t>& buffer_;
  uint64_t written_ = 0;
  FirstError errors_;
};

Status ReadWhole(const std::filesystem::path& path, uint64_t size, std::vector<uint8_t>* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::FromErrno(errno, "opening " + path.string());
  out->resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out->data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : 0;
      ::close(fd);
      if (error) return Status::FromErrno(error, "reading " + path.string());
      return Status::Error(Status::Kind::kIoError, path.string() + " shrank while it was read");
    }
    done += size_t(n);
  }
  uint8_t extra;
  ssize_t n;
  do n = ::read(fd, &extra, 1);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n != 0) return Status::Error(Status::Kind::kIoError, path.string() + " grew while it was read");
  return Status::Ok();
}

// Streams `size` bytes of `path` into the sink; the file must end there.
void CopyFile(const std::filesystem::path& path, uint64_t size, Sink& sink) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return sink.Fail(Status::FromErrno(errno, "opening " + path.string()));
  thread_local std::vector<uint8_t> chunk(128 * 1024);
  uint64_t left = size;
  while (sink.ok()) {
    const size_t want = left > 0 ? size_t(std::min<uint64_t>(left, chunk.size())) : 1;
    const ssize_t n = ::read(fd, chunk.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      sink.Fail(Status::FromErrno(errno, "reading " + path.string()));
      break;
    }
    if (left == 0) {
      if (n > 0) sink.Fail(Status::Error(Status::Kind::kIoError, path.string() + " grew while it was read"));
      break;
    }
    if (n == 0) {
      sink.Fail(Status::Error(Status::Kind::kIoError, path.string() + " shrank while it was read"));
      break;
    }
    sink.Append(chunk.data(), size_t(n));
    left -= uint64_t(n);
  }
  ::close(fd);
}

char16_t Upper(char c) { return (c >= 'a' && c <= 'z') ? char16_t(c - 'a' + 'A') : char16_t(uint8_t(c)); }

}  // namespace

CompoundFile::CompoundFile() {
  nodes_.push_back(Node{});
  nodes_[0].name = "Root Entry";
  nodes_[0].storage = true;
}

void CompoundFile::SetRootClsid(const std::array<uint8_t, 16>& clsid) { rootClsid_ = clsid; }

CompoundFile::NodeId CompoundFile::AddNode(NodeId parent, std::string name, bool storage) {
  const NodeId id = nodes_.size();
  nodes_.push_back(Node{});
  nodes_[id].name = std::move(name);
  nodes_[id].storage = storage;
  nodes_[parent].children.push_back(id);
  return id;
}

CompoundFile::NodeId CompoundFile::AddStorage(NodeId parent, std::string name) {
  return AddNode(parent, std::move(name), true);
}

void CompoundFile::AddStream(NodeId parent, std::string name, std::vector<uint8_t> data) {
  const NodeId id = AddNode(parent, std::move(name), false);
  nodes_[id].data = std::move(data);
}

void CompoundFile::AddFileStream(NodeId parent, std::string name, std::filesystem::path source, uint64_t size) {
  const NodeId id = AddNode(parent, std::move(name), false);
  nodes_[id].source = std::move(source);
  nodes_[id].size = size;
}

int CompoundFile::CompareNames(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

Status CompoundFile::Write(platform::WritableFile& out) {
  // Sizes, names, and small file-backed streams read now.
  for (Node& node : nodes_) {
    if (node.name.empty() || node.name.size() > 31)
      return Status::Error(Status::Kind::kInvalidArgument, "compound file name of bad length: " + node.name);
    for (char c : node.name)
      if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E || c == '/' || c == '\\' || c == ':' || c == '!')
        return Status::Error(Status::Kind::kInvalidArgument, "compound file name not allowed: " + node.name);
    if (node.storage) continue;
    if (!node.source.empty()) {
      if (node.size < kMiniCutoff) {
        Status s = ReadWhole(node.source, node.size, &node.data);
        if (!s.ok()) return s;
        node.source.clear();
      }
    } else {
      node.size = node.data.size();
    }
    if (node.size > kMaxStreamSize)
      return Status::Error(Status::Kind::kUnsupported, "stream of 2 GB or more: " + node.name);
  }

  // Directory ids in pre-order; each storage's children as a balanced tree.
  std::vector<NodeId> order;
  std::function<void(NodeId)> visit = [&](NodeId id) {
    nodes_[id].dirId = uint32_t(order.size());
    order.push_back(id);
    for (NodeId c : nodes_[id].children) visit(c);
  };
  visit(kRoot);
  for (Node& n : nodes_) n.left = n.right = kNoStream;
  for (NodeId id : order) {
    Node& parent = nodes_[id];
    if (!parent.storage) {
      parent.child = kNoStream;
      continue;
    }
    std::vector<NodeId> kids = parent.children;
    std::sort(kids.begin(), kids.end(),
              [&](NodeId a, NodeId b) { return CompareNames(nodes_[a].name, nodes_[b].name) < 0; });
    for (size_t i = 1; i < kids.size(); ++i)
      if (CompareNames(nodes_[kids[i - 1]].name, nodes_[kids[i]].name) == 0)
        return Status::Error(Status::Kind::kInvalidArgument, "two entries named " + nodes_[kids[i]].name);
    // A tree built from the middle keeps every empty link on the last two
    // levels; colouring the deepest level red makes every path equally black.
    int deepest = 0;
    while ((size_t(2) << deepest) <= kids.size()) ++deepest;
    std::function<uint32_t(size_t, size_t, int)> build = [&](size_t lo, size_t hi, int depth) -> uint32_t {
      if (lo >= hi) return kNoStream;
      const size_t mid = lo + (hi - lo) / 2;
      Node& n = nodes_[kids[mid]];
      n.red = depth > 0 && depth == deepest;
      n.left = build(lo, mid, depth + 1);
      n.right = build(mid + 1, hi, depth + 1);
      return n.dirId;
    };
    parent.child = build(0, kids.size(), 0);
  }
  nodes_[kRoot].red = false;

  // Sector allocation.
  uint32_t nextSector = 0;
  uint32_t miniSectors = 0;
  for (NodeId id : order) {
    Node& n = nodes_[id];
    if (n.storage || n.size == 0) {
      n.start = n.storage ? 0 : kEndOfChain;
      continue;
    }
    if (n.size < kMiniCutoff) {
      n.start = miniSectors;
      miniSectors += uint32_t(CeilDiv(n.size, kMiniSector));
    } else {
      n.start = nextSector;
      nextSector += uint32_t(CeilDiv(n.size, kSector));
    }
  }
  const uint32_t bigEnd = nextSector;
  const uint64_t miniStreamSize = uint64_t(miniSectors) * kMiniSector;
  const uint32_t miniContainerStart = miniSectors ? nextSector : kEndOfChain;
  nextSector += uint32_t(CeilDiv(miniStreamSize, kSector));
  const uint32_t dirStart = nextSector;
  const uint32_t dirSectors = uint32_t(CeilDiv(order.size(), kSector / 128));
  nextSector += dirSectors;
  const uint32_t miniFatSectors = uint32_t(CeilDiv(miniSectors, kIdsPerSector));
  const uint32_t miniFatStart = miniFatSectors ? nextSector : kEndOfChain;
  nextSector += miniFatSectors;
  uint32_t fatSectors = 0, difatSectors = 0;
  for (;;) {
    const uint64_t total = uint64_t(nextSector) + fatSectors + difatSectors;
    const uint32_t f = uint32_t(CeilDiv(total, kIdsPerSector));
    const uint32_t d = f > kHeaderDifatSlots ? uint32_t(CeilDiv(f - kHeaderDifatSlots, kIdsPerSector - 1)) : 0;
    if (f == fatSectors && d == difatSectors) break;
    fatSectors = f;
    difatSectors = d;
  }
  const uint32_t fatStart = nextSector;
  const uint32_t difatStart = difatSectors ? fatStart + fatSectors : kEndOfChain;
  const uint32_t totalSectors = fatStart + fatSectors + difatSectors;

  Sink sink(out);

  // Header.
  uint8_t header[kSector] = {};
  static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(header, kSignature, 8);
  Put16(header + 0x18, 0x003E);
  Put16(header + 0x1A, 0x0003);
  Put16(header + 0x1C, 0xFFFE);
  Put16(header + 0x1E, 9);
  Put16(header + 0x20, 6);
  Put32(header + 0x2C, fatSectors);
  Put32(header + 0x30, dirStart);
  Put32(header + 0x38, uint32_t(kMiniCutoff));
  Put32(header + 0x3C, miniFatStart);
  Put32(header + 0x40, miniFatSectors);
  Put32(header + 0x44, difatStart);
  Put32(header + 0x48, difatSectors);
  for (uint32_t i = 0; i < kHeaderDifatSlots; ++i)
    Put32(header + 0x4C + 4 * i, i < fatSectors ? fatStart + i : kFreeSect);
  sink.Append(header, sizeof header);

  // Large streams, then the mini stream.
  for (NodeId id : order) {
    const Node& n = nodes_[id];
    if (n.storage || n.size < kMiniCutoff) continue;
    if (!n.source.empty()) CopyFile(n.source, n.size, sink);
    else sink.Append(n.data.data(), n.data.size());
    sink.PadTo(kSector);
  }
  for (NodeId id : order) {
    const Node& n = nodes_[id];
    if (n.storage || n.size == 0 || n.size >= kMiniCutoff) continue;
    sink.Append(n.data.data(), n.data.size());
    sink.PadTo(kMiniSector);
  }
  sink.PadTo(kSector);

  // Directory.
  for (NodeId id : order) {
    const Node& n = nodes_[id];
    uint8_t e[128] = {};
    for (size_t i = 0; i < n.name.size(); ++i) Put16(e + 2 * i, uint8_t(n.name[i]));
    Put16(e + 0x40, uint16_t((n.name.size() + 1) * 2));
    e[0x42] = id == kRoot ? 5 : (n.storage ? 1 : 2);
    e[0x43] = n.red ? 0 : 1;
    Put32(e + 0x44, n.left);
    Put32(e + 0x48, n.right);
    Put32(e + 0x4C, n.child);
    if (id == kRoot) std::memcpy(e + 0x50, rootClsid_.data(), 16);
    if (id == kRoot) {
      Put32(e + 0x74, miniContainerStart);
      Put64(e + 0x78, miniStreamSize);
    } else {
      Put32(e + 0x74, n.start);
      Put64(e + 0x78, n.size);
    }
    sink.Append(e, sizeof e);
  }
  for (size_t i = order.size(); i % (kSector / 128) != 0; ++i) {
    uint8_t e[128] = {};
    Put32(e + 0x44, kNoStream);
    Put32(e + 0x48, kNoStream);
    Put32(e + 0x4C, kNoStream);
    sink.Append(e, sizeof e);
  }

  // Mini FAT.
  auto chain = [&](uint32_t start, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) sink.Put32Value(i + 1 < count ? start + i + 1 : kEndOfChain);
  };
  uint32_t written = 0;
  for (NodeId id : order) {
    const Node& n = nodes_[id];
    if (n.storage || n.size == 0 || n.size >= kMiniCutoff) continue;
    const uint32_t count = uint32_t(CeilDiv(n.size, kMiniSector));
    chain(n.start, count);
    written += count;
  }
  for (; written < miniFatSectors * kIdsPerSector; ++written) sink.Put32Value(kFreeSect);

  // FAT.
  written = 0;
  for (NodeId id : order) {
    const Node& n = nodes_[id];
    if (n.storage || n.size < kMiniCutoff) continue;
    const uint32_t count = uint32_t(CeilDiv(n.size, kSector));
    chain(n.start, count);
    written += count;
  }
  chain(bigEnd, dirStart - bigEnd);  // the mini stream's container
  chain(dirStart, dirSectors);
  chain(miniFatStart, miniFatSectors);
  written += (dirStart - bigEnd) + dirSectors + miniFatSectors;
  for (uint32_t i = 0; i < fatSectors; ++i) sink.Put32Value(kFatSect);
  for (uint32_t i = 0; i < difatSectors; ++i) sink.Put32Value(kDifSect);
  written += fatSectors + difatSectors;
  if (written != totalSectors) return Status::Error(Status::Kind::kCorrupt, "compound file layout is inconsistent");
  for (; written < fatSectors * kIdsPerSector; ++written) sink.Put32Value(kFreeSect);

  // DIFAT: the FAT sectors past the header's slots, 127 to a sector, chained.
  for (uint32_t d = 0; d < difatSectors; ++d) {
    for (uint32_t i = 0; i < kIdsPerSector - 1; ++i) {
      const uint32_t index = kHeaderDifatSlots + d * (kIdsPerSector - 1) + i;
      sink.Put32Value(index < fatSectors ? fatStart + index : kFreeSect);
    }
    sink.Put32Value(d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
  }
  sink.Flush();
  return sink.status();
}

}  // namespace component
