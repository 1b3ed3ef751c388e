#include "ndb.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "crc32.h"

namespace pstw {
namespace {

constexpr uint64_t kFirstAMap = 0x4400;
constexpr uint64_t kRegionSize = 496 * 8 * 64;  // bytes one AMap page maps
constexpr uint64_t kPageSize = 512;
constexpr size_t kPageData = 496;
constexpr size_t kMaxXblockEntries = (kMaxBlockData - 8) / 8;  // 1021
constexpr size_t kMaxSlEntries = (kMaxBlockData - 8) / 24;     // 340
constexpr size_t kMaxSiEntries = (kMaxBlockData - 8) / 16;     // 510
constexpr size_t kOutputFlush = 8 << 20;

enum PageType : uint8_t {
  kBbtPage = 0x80,
  kNbtPage = 0x81,
  kFMapPage = 0x82,
  kPMapPage = 0x83,
  kAMapPage = 0x84,
  kFPMapPage = 0x85
};

uint64_t alignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

uint16_t computeSig(uint64_t ib, uint64_t bid) {
  ib ^= bid;
  return uint16_t(uint16_t(ib >> 16) ^ uint16_t(ib));
}

uint64_t regionStart(uint64_t k) { return kFirstAMap + k * kRegionSize; }

// Which regions carry the deprecated map pages after their AMap page: a PMap
// every 8 AMaps, an FMap every 496 AMaps after the 128 the header covers,
// an FPMap every 496*8*8 AMaps after the 8*1024 the header covers.
bool hasPMap(uint64_t k) { return k % 8 == 0; }
bool hasFMap(uint64_t k) { return k >= 128 && (k - 128) % 496 == 0; }
bool hasFPMap(uint64_t k) { return k >= 8192 && (k - 8192) % 31744 == 0; }

}  // namespace

NdbWriter::NdbWriter(const std::string& path, Format format) : format_(format), path_(path) {
  fd_ = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd_ < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  end_ = kFirstAMap;
  rgnid_.fill(0x400);
  rgnid_[0x03] = 0x4000;   // search folders
  rgnid_[0x04] = 0x10000;  // normal messages
  rgnid_[0x08] = 0x8000;   // associated messages
  out_.reserve(kOutputFlush + 2 * 8192);
}

NdbWriter::~NdbWriter() {
  if (fd_ >= 0) ::close(fd_);
}

Bid NdbWriter::nextBid(bool internal) {
  Bid bid = bidNext_;
  bidNext_ += 4;
  return internal ? bid | 2 : bid;
}

uint64_t NdbWriter::reservedPrefix(uint64_t k) const {
  uint64_t pages = 1;
  if (hasPMap(k)) ++pages;
  if (hasFMap(k) || hasFPMap(k)) ++pages;
  return pages * kPageSize;
}

uint64_t NdbWriter::allocate(uint64_t size, uint64_t align) {
  uint64_t pos = alignUp(end_, align);
  for (;;) {
    uint64_t k = (pos - kFirstAMap) / kRegionSize;
    uint64_t start = regionStart(k);
    if (pos < start + reservedPrefix(k)) {
      pos = alignUp(start + reservedPrefix(k), align);
      continue;
    }
    if (pos + size > start + kRegionSize) {
      pos = start + kRegionSize;
      continue;
    }
    break;
  }
  end_ = pos + size;
  markAllocated(pos, size);
  return pos;
}

void NdbWriter::markAllocated(uint64_t ib, uint64_t size) {
  uint64_t lastRegion = (ib + size - 1 - kFirstAMap) / kRegionSize;
  while (amap_.size() < (lastRegion + 1) * kPageData) {
    uint64_t k = amap_.size() / kPageData;
    amap_.resize(amap_.size() + kPageData, 0);
    // The map pages at the start of a region are allocated from it.
    for (uint64_t slot = 0; slot < reservedPrefix(k) / 64; ++slot)
      amap_[k * kPageData + slot / 8] |= uint8_t(0x80 >> (slot % 8));
  }
  for (uint64_t off = ib; off < ib + size; off += 64) {
    uint64_t k = (off - kFirstAMap) / kRegionSize;
    uint64_t slot = (off - regionStart(k)) / 64;
    amap_[k * kPageData + slot / 8] |= uint8_t(0x80 >> (slot % 8));
  }
}

uint8_t* NdbWriter::reserveOutput(uint64_t ib, uint64_t size) {
  if (!out_.empty() && ib - outStart_ + size > kOutputFlush) flushOutput();
  if (out_.empty()) outStart_ = ib;
  size_t off = size_t(ib - outStart_);
  out_.resize(off + size, 0);
  return out_.data() + off;
}

void NdbWriter::writeAt(uint64_t ib, ByteView data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, off_t(ib + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("write failed on " + path_ + ": " + std::strerror(errno));
    }
    done += size_t(n);
  }
}

void NdbWriter::flushOutput() {
  if (out_.empty()) return;
  writeAt(outStart_, out_);
  out_.clear();
}

Bid NdbWriter::writeBlock(ByteView data, bool internal, Bid fixed) {
  if (data.size() > maxBlockData()) throw std::logic_error("block data too large");
  const uint64_t trailer = ansi() ? 12 : 16;
  const uint64_t total = alignUp(data.size() + trailer, 64);
  const Bid bid = fixed ? fixed : nextBid(internal);
  const uint64_t ib = allocate(total, 64);
  uint8_t* p = reserveOutput(ib, total);
  if (!data.empty()) std::memcpy(p, data.data(), data.size());
  uint8_t* t = p + total - trailer;
  put16(t, uint16_t(data.size()));
  put16(t + 2, computeSig(ib, bid));
  if (ansi()) {  // BLOCKTRAILER (ANSI): cb, wSig, bid, dwCRC
    put32(t + 4, uint32_t(bid));
    put32(t + 8, crc32(data.data(), data.size()));
  } else {  // BLOCKTRAILER (Unicode): cb, wSig, dwCRC, bid
    put32(t + 4, crc32(data.data(), data.size()));
    put64(t + 8, bid);
  }
  bbt_.push_back({bid, ib, uint16_t(data.size())});
  return bid;
}

NdbWriter::Leaf NdbWriter::writeXblock(uint8_t level, const Leaf* items, size_t n) {
  Bytes b;
  ByteWriter w(b);
  uint64_t bytes = 0;
  for (size_t i = 0; i < n; ++i) bytes += items[i].size;
  if (bytes > 0xFFFFFFFFull) throw std::length_error("data tree larger than 4 GiB");
  w.u8(0x01);  // btype: data tree
  w.u8(level);
  w.u16(uint16_t(n));
  w.u32(uint32_t(bytes));
  for (size_t i = 0; i < n; ++i) {
    if (ansi())
      w.u32(uint32_t(items[i].bid));
    else
      w.u64(items[i].bid);
  }
  return Leaf{writeBlock(b, true), bytes};
}

Bid NdbWriter::writeTree(const std::vector<Leaf>& leaves) {
  if (leaves.size() == 1) return leaves[0].bid;
  if (leaves.size() <= kMaxXblockEntries) return writeXblock(1, leaves.data(), leaves.size()).bid;
  // XXBLOCK over XBLOCKs.
  std::vector<Leaf> xblocks;
  for (size_t i = 0; i < leaves.size(); i += kMaxXblockEntries)
    xblocks.push_back(writeXblock(1, leaves.data() + i, std::min(kMaxXblockEntries, leaves.size() - i)));
  if (xblocks.size() > kMaxXblockEntries) throw std::length_error("data tree too large");
  return writeXblock(2, xblocks.data(), xblocks.size()).bid;
}

Bid NdbWriter::writeStream(ByteView data) {
  if (data.size() <= kMaxBlockData) return writeBlock(data);
  std::vector<Leaf> leaves;
  for (size_t off = 0; off < data.size(); off += kMaxBlockData) {
    size_t n = std::min(kMaxBlockData, data.size() - off);
    leaves.push_back({writeBlock(data.subspan(off, n)), n});
  }
  return writeTree(leaves);
}

Bid NdbWriter::writeBlocks(const std::vector<Bytes>& blocks) {
  std::vector<Leaf> leaves;
  for (const auto& b : blocks) leaves.push_back({writeBlock(b), b.size()});
  return writeTree(leaves);
}

Bid NdbWriter::writeRepeated(ByteView block, uint64_t times) {
  if (times <= 1) return writeBlock(block);
  const Leaf leaf{writeBlock(block), block.size()};
  if (times <= kMaxXblockEntries) return writeTree(std::vector<Leaf>(times, leaf));
  // The full XBLOCKs are alike: one is written and the XXBLOCK names it
  // again and again, so the file stays small up to a 4 GiB declaration.
  const std::vector<Leaf> leaves(kMaxXblockEntries, leaf);
  std::vector<Leaf> xblocks(times / kMaxXblockEntries, writeXblock(1, leaves.data(), leaves.size()));
  if (const size_t rest = times % kMaxXblockEntries) xblocks.push_back(writeXblock(1, leaves.data(), rest));
  if (xblocks.size() > kMaxXblockEntries) throw std::length_error("data tree too large");
  return writeXblock(2, xblocks.data(), xblocks.size()).bid;
}

Bid NdbWriter::writeSubnodeTree(std::vector<SubnodeEntry> entries, Bid fixed) {
  if (entries.empty()) return 0;
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.nid < b.nid; });
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i].nid == entries[i - 1].nid) throw std::logic_error("duplicate subnode id");
  auto slblock = [&](size_t first, size_t n, Bid bid = 0) {
    Bytes b;
    ByteWriter w(b);
    w.u8(0x02);  // btype: subnode tree
    w.u8(0x00);  // leaf
    w.u16(uint16_t(n));
    if (!ansi()) w.u32(0);  // dwPadding, Unicode only
    for (size_t i = first; i < first + n; ++i) {
      if (ansi()) {
        w.u32(entries[i].nid);
        w.u32(uint32_t(entries[i].data));
        w.u32(uint32_t(entries[i].sub));
      } else {
        w.u64(entries[i].nid);
        w.u64(entries[i].data);
        w.u64(entries[i].sub);
      }
    }
    return writeBlock(b, true, bid);
  };
  if (entries.size() <= kMaxSlEntries) return slblock(0, entries.size(), fixed);
  Bytes si;
  ByteWriter w(si);
  size_t children = (entries.size() + kMaxSlEntries - 1) / kMaxSlEntries;
  if (children > kMaxSiEntries) throw std::length_error("too many subnodes");
  w.u8(0x02);
  w.u8(0x01);
  w.u16(uint16_t(children));
  if (!ansi()) w.u32(0);
  for (size_t i = 0; i < entries.size(); i += kMaxSlEntries) {
    Bid child = slblock(i, std::min(kMaxSlEntries, entries.size() - i));
    if (ansi()) {
      w.u32(entries[i].nid);
      w.u32(uint32_t(child));
    } else {
      w.u64(entries[i].nid);
      w.u64(child);
    }
  }
  return writeBlock(si, true, fixed);
}

void NdbWriter::addNode(Nid nid, NodeImage image, Nid parent) {
  nbt_.push_back({nid, image.data, image.sub, parent});
  uint32_t type = nidType(nid);
  rgnid_[type] = std::max(rgnid_[type], nidIndex(nid));
}

Bytes NdbWriter::finishPage(Bytes page, uint8_t ptype, uint64_t ib, Bid bid) {
  page.resize(kPageSize, 0);
  // PAGETRAILER: ptype, ptypeRepeat, wSig, then dwCRC and bid (Unicode) or
  // bid and dwCRC (ANSI). Map pages use the page offset as their BID and
  // carry no signature.
  const size_t data = pageData();
  uint8_t* t = page.data() + data;
  t[0] = ptype;
  t[1] = ptype;
  bool btree = ptype == kBbtPage || ptype == kNbtPage;
  put16(t + 2, btree ? computeSig(ib, bid) : 0);
  if (ansi()) {
    put32(t + 4, uint32_t(bid));
    put32(t + 8, crc32(page.data(), data));
  } else {
    put32(t + 4, crc32(page.data(), data));
    put64(t + 8, bid);
  }
  return page;
}

// A map page's bits: after 4 bytes of padding in ANSI files.
Bytes NdbWriter::mapPage(ByteView bits) const {
  const size_t pad = ansi() ? 4 : 0;
  Bytes page(pad + bits.size(), 0);
  std::copy(bits.begin(), bits.end(), page.begin() + std::ptrdiff_t(pad));
  return page;
}

template <class Entry, class WriteLeaf>
std::pair<Bid, uint64_t> NdbWriter::writeBTree(std::vector<Entry>& entries, uint8_t ptype, size_t leafSize,
                                               WriteLeaf writeLeaf) {
  struct Ref {
    uint64_t key;
    Bid bid;
    uint64_t ib;
  };
  // BTPAGE: 488 (Unicode) or 496 (ANSI) bytes of entries, then cEnt,
  // cEntMax, cbEnt, cLevel.
  const size_t room = ansi() ? 496 : 488;
  auto writePage = [&](uint8_t level, size_t cbEnt, size_t count, auto fill) {
    Bytes page(kPageSize, 0);
    fill(page.data());
    page[room] = uint8_t(count);
    page[room + 1] = uint8_t(room / cbEnt);
    page[room + 2] = uint8_t(cbEnt);
    page[room + 3] = level;
    uint64_t ib = allocate(kPageSize, kPageSize);
    Bid bid = pageBidNext_++;
    page = finishPage(std::move(page), ptype, ib, bid);
    std::memcpy(reserveOutput(ib, kPageSize), page.data(), kPageSize);
    return std::pair{bid, ib};
  };
  const size_t perLeaf = room / leafSize;
  std::vector<Ref> level;
  for (size_t i = 0; i < entries.size(); i += perLeaf) {
    size_t n = std::min(perLeaf, entries.size() - i);
    auto [bid, ib] = writePage(0, leafSize, n, [&](uint8_t* p) {
      for (size_t j = 0; j < n; ++j) writeLeaf(p + j * leafSize, entries[i + j]);
    });
    level.push_back({uint64_t(entries[i].key()), bid, ib});
  }
  uint8_t depth = 0;
  while (level.size() > 1) {
    ++depth;
    std::vector<Ref> up;
    const size_t cbEnt = ansi() ? 12 : 24;
    const size_t perPage = room / cbEnt;
    for (size_t i = 0; i < level.size(); i += perPage) {
      size_t n = std::min(perPage, level.size() - i);
      auto [bid, ib] = writePage(depth, cbEnt, n, [&](uint8_t* p) {
        for (size_t j = 0; j < n; ++j) {
          uint8_t* e = p + j * cbEnt;  // BTENTRY: btkey, BREF (bid, ib)
          if (ansi()) {
            put32(e, uint32_t(level[i + j].key));
            put32(e + 4, uint32_t(level[i + j].bid));
            put32(e + 8, uint32_t(level[i + j].ib));
          } else {
            put64(e, level[i + j].key);
            put64(e + 8, level[i + j].bid);
            put64(e + 16, level[i + j].ib);
          }
        }
      });
      up.push_back({level[i].key, bid, ib});
    }
    level = std::move(up);
  }
  return {level[0].bid, level[0].ib};
}

WriteStats NdbWriter::finish(const HeaderOptions& options) {
  if (finished_) throw std::logic_error("finish called twice");
  finished_ = true;

  auto byKey = [](auto& x, auto& y) { return x.key() < y.key(); };
  std::sort(bbt_.begin(), bbt_.end(), byKey);
  std::sort(nbt_.begin(), nbt_.end(), byKey);
  for (size_t i = 1; i < nbt_.size(); ++i)
    if (nbt_[i].nid == nbt_[i - 1].nid) throw std::logic_error("duplicate node id");
  if (bbt_.empty() || nbt_.empty()) throw std::logic_error("empty file");

  // BBTENTRY: BREF (bid, ib), cb, cRef (and padding in Unicode files).
  const bool ansiFile = ansi();
  auto [bbtBid, bbtIb] = writeBTree(bbt_, kBbtPage, ansiFile ? 12 : 24, [ansiFile](uint8_t* p, const BbtEntry& e) {
    if (ansiFile) {
      put32(p, uint32_t(e.bid));
      put32(p + 4, uint32_t(e.ib));
      put16(p + 8, e.cb);
      put16(p + 10, 2);
    } else {
      put64(p, e.bid);
      put64(p + 8, e.ib);
      put16(p + 16, e.cb);
      put16(p + 18, 2);
    }
  });
  // NBTENTRY: nid (padded to 8 in Unicode files), bidData, bidSub, nidParent.
  auto [nbtBid, nbtIb] = writeBTree(nbt_, kNbtPage, ansiFile ? 16 : 32, [ansiFile](uint8_t* p, const NbtEntry& e) {
    if (ansiFile) {
      put32(p, e.nid);
      put32(p + 4, uint32_t(e.data));
      put32(p + 8, uint32_t(e.sub));
      put32(p + 12, e.parent);
    } else {
      put64(p, e.nid);
      put64(p + 8, e.data);
      put64(p + 16, e.sub);
      put32(p + 24, e.parent);
    }
  });
  flushOutput();

  // The file always ends at the end of an AMap region.
  const uint64_t regions = amap_.size() / kPageData;
  const uint64_t eof = regionStart(regions);
  uint64_t freeBytes = 0;
  std::vector<uint8_t> longestFree(regions);
  for (uint64_t k = 0; k < regions; ++k) {
    const uint8_t* bits = amap_.data() + k * kPageData;
    unsigned run = 0, best = 0;
    for (size_t slot = 0; slot < kPageData * 8; ++slot) {
      if (bits[slot / 8] & (0x80 >> (slot % 8))) {
        run = 0;
      } else {
        ++freeBytes;
        best = std::max(best, ++run);
      }
    }
    longestFree[k] = uint8_t(std::min(best, 255u));
  }
  freeBytes *= 64;
  for (uint64_t k = 0; k < regions; ++k) {
    uint64_t start = regionStart(k);
    const Bytes ones(kPageData, 0xFF);
    writeAt(start, finishPage(mapPage(ByteView(amap_.data() + k * kPageData, kPageData)), kAMapPage, start, start));
    if (hasPMap(k))
      writeAt(start + kPageSize, finishPage(mapPage(ones), kPMapPage, start + kPageSize, start + kPageSize));
    if (hasFMap(k)) {
      Bytes fmap(kPageData, 0);
      for (size_t i = 0; i < kPageData && k + i < regions; ++i) fmap[i] = longestFree[k + i];
      writeAt(start + 2 * kPageSize,
              finishPage(mapPage(fmap), kFMapPage, start + 2 * kPageSize, start + 2 * kPageSize));
    }
    if (hasFPMap(k))
      writeAt(start + 2 * kPageSize,
              finishPage(mapPage(ones), kFPMapPage, start + 2 * kPageSize, start + 2 * kPageSize));
  }
  if (::ftruncate(fd_, off_t(eof)) != 0) throw std::runtime_error("cannot size " + path_);
  if (ansiFile) {
    if (eof > 0x7FFFFFFF) throw std::length_error("ANSI file larger than 2 GiB");
    writeAnsiHeader(options, eof, regionStart(regions - 1), freeBytes, {nbtBid, nbtIb}, {bbtBid, bbtIb});
  } else {
    writeUnicodeHeader(options, eof, regionStart(regions - 1), freeBytes, {nbtBid, nbtIb}, {bbtBid, bbtIb});
  }
  if (::close(fd_) != 0) throw std::runtime_error("cannot close " + path_);
  fd_ = -1;

  WriteStats stats;
  stats.fileSize = eof;
  stats.blocks = bbt_.size();
  stats.nodes = nbt_.size();
  return stats;
}

void NdbWriter::writeUnicodeHeader(const HeaderOptions& options, uint64_t eof, uint64_t lastAMap, uint64_t freeBytes,
                                   Bref nbt, Bref bbt) {
  Bytes h(564, 0);
  uint8_t* p = h.data();
  std::memcpy(p, "!BDN", 4);
  p[8] = uint8_t(options.clientMagic[0]);
  p[9] = uint8_t(options.clientMagic[1]);
  put16(p + 10, options.version ? options.version : 23);
  put16(p + 12, 19);  // wVerClient
  p[14] = 0x01;       // bPlatformCreate
  p[15] = 0x01;       // bPlatformAccess
  put64(p + 32, pageBidNext_);
  put32(p + 40, 1);  // dwUnique
  for (size_t i = 0; i < 32; ++i) put32(p + 44 + 4 * i, rgnid_[i]);
  // ROOT
  put64(p + 184, eof);
  put64(p + 192, lastAMap);
  put64(p + 200, freeBytes);
  put64(p + 208, 0);  // PMaps are all ones: nothing free there
  put64(p + 216, nbt.bid);
  put64(p + 224, nbt.ib);
  put64(p + 232, bbt.bid);
  put64(p + 240, bbt.ib);
  p[248] = 0x02;                    // fAMapValid: VALID_AMAP2
  std::memset(p + 256, 0xFF, 128);  // rgbFM, deprecated
  std::memset(p + 384, 0xFF, 128);  // rgbFP, deprecated
  p[512] = 0x80;                    // bSentinel
  p[513] = 0x00;                    // bCryptMethod: none
  put64(p + 516, bidNext_);
  put32(p + 4, crc32(p + 8, 471));
  put32(p + 524, crc32(p + 8, 516));
  writeAt(0, h);
}

// The ANSI header: 32-bit block ids and offsets, the next block id before
// the next page id, a 40-byte ROOT, and no CRC over the whole header.
void NdbWriter::writeAnsiHeader(const HeaderOptions& options, uint64_t eof, uint64_t lastAMap, uint64_t freeBytes,
                                Bref nbt, Bref bbt) {
  Bytes h(512, 0);
  uint8_t* p = h.data();
  std::memcpy(p, "!BDN", 4);
  p[8] = uint8_t(options.clientMagic[0]);
  p[9] = uint8_t(options.clientMagic[1]);
  put16(p + 10, options.version ? options.version : 14);
  put16(p + 12, 19);  // wVerClient
  p[14] = 0x01;       // bPlatformCreate
  p[15] = 0x01;       // bPlatformAccess
  put32(p + 24, uint32_t(bidNext_));
  put32(p + 28, uint32_t(pageBidNext_));
  put32(p + 32, 1);  // dwUnique
  for (size_t i = 0; i < 32; ++i) put32(p + 36 + 4 * i, rgnid_[i]);
  // ROOT
  put32(p + 168, uint32_t(eof));
  put32(p + 172, uint32_t(lastAMap));
  put32(p + 176, uint32_t(std::min<uint64_t>(freeBytes, 0xFFFFFFFF)));
  put32(p + 180, 0);  // PMaps are all ones: nothing free there
  put32(p + 184, uint32_t(nbt.bid));
  put32(p + 188, uint32_t(nbt.ib));
  put32(p + 192, uint32_t(bbt.bid));
  put32(p + 196, uint32_t(bbt.ib));
  p[200] = 0x02;                    // fAMapValid: VALID_AMAP2
  std::memset(p + 204, 0xFF, 128);  // rgbFM, deprecated
  std::memset(p + 332, 0xFF, 128);  // rgbFP, deprecated
  p[460] = 0x80;                    // bSentinel
  p[461] = 0x00;                    // bCryptMethod: none
  put32(p + 4, crc32(p + 8, 471));
  writeAt(0, h);
}

}  // namespace pstw
