// Node database layer: blocks, data trees, subnode trees, the two B-trees,
// the allocation maps and the header of a PST file, Unicode (64-bit block
// ids and offsets) or ANSI (32-bit ones, smaller trailers and entries).
//
// The writer is append-only. Blocks go to the file as soon as they are
// written (through a write buffer); only the B-tree index entries stay in
// memory until finish(), which writes the BBT and NBT pages, the map pages
// and the header.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

namespace pstw {

using Bid = uint64_t;
using Nid = uint32_t;

// Largest payload of one block: 8 KiB minus the 16-byte block trailer
// (Unicode; ANSI blocks hold 8,180 bytes, see NdbWriter::maxBlockData).
inline constexpr size_t kMaxBlockData = 8176;

enum class Format { Unicode, Ansi };

inline constexpr Nid makeNid(uint32_t type, uint32_t index) { return (index << 5) | (type & 0x1F); }
inline constexpr uint32_t nidType(Nid nid) { return nid & 0x1F; }
inline constexpr uint32_t nidIndex(Nid nid) { return nid >> 5; }

// One entry of a subnode tree (SLBLOCK/SIBLOCK).
struct SubnodeEntry {
  Nid nid = 0;
  Bid data = 0;
  Bid sub = 0;
};

// Where a node's data and subnode tree live after writing.
struct NodeImage {
  Bid data = 0;
  Bid sub = 0;
};

struct HeaderOptions {
  std::array<char, 2> clientMagic{'S', 'M'};  // "SM" PST, "SO" OST, "AB" PAB
  Format format = Format::Unicode;
  uint16_t version = 0;  // 0: 23 for Unicode, 14 for ANSI
};

struct WriteStats {
  uint64_t fileSize = 0;
  uint64_t blocks = 0;
  uint64_t nodes = 0;
};

class NdbWriter {
 public:
  explicit NdbWriter(const std::string& path, Format format = Format::Unicode);
  ~NdbWriter();
  NdbWriter(const NdbWriter&) = delete;
  NdbWriter& operator=(const NdbWriter&) = delete;

  bool ansi() const { return format_ == Format::Ansi; }
  // What one block holds: 8,176 bytes (Unicode) or 8,180 (ANSI).
  size_t maxBlockData() const { return ansi() ? 8180 : kMaxBlockData; }

  // One block of at most maxBlockData() bytes. Internal blocks (XBLOCK,
  // XXBLOCK, SLBLOCK, SIBLOCK) carry the 0x2 bit in their BID.
  // `fixed`, when not 0, is a BID taken earlier with reserveBid().
  Bid writeBlock(ByteView data, bool internal = false, Bid fixed = 0);
  // A BID handed out now for a block written later: lets a fixture point at
  // a node before it exists (a loop).
  Bid reserveBid(bool internal) { return nextBid(internal); }
  // A data tree over `data` cut into full-size blocks. Empty data gives a
  // single zero-length block.
  Bid writeStream(ByteView data);
  // A data tree whose leaves are exactly the given blocks (heap pages).
  Bid writeBlocks(const std::vector<Bytes>& leaves);
  // Damage: a data tree naming the one block `block` `times` times, so a
  // small file declares a large value (times * block.size() bytes, up to
  // 4 GiB in a file of a few blocks).
  Bid writeRepeated(ByteView block, uint64_t times);
  // A subnode tree; returns 0 for no entries. Entries are sorted here.
  Bid writeSubnodeTree(std::vector<SubnodeEntry> entries, Bid fixed = 0);

  // Registers a top-level node in the NBT.
  void addNode(Nid nid, NodeImage image, Nid parent);

  WriteStats finish(const HeaderOptions& options);

 private:
  struct BbtEntry {
    Bid bid;
    uint64_t ib;
    uint16_t cb;
    uint64_t key() const { return bid; }
  };
  struct NbtEntry {
    Nid nid;
    Bid data;
    Bid sub;
    Nid parent;
    uint64_t key() const { return nid; }
  };

  Bid nextBid(bool internal);
  uint64_t allocate(uint64_t size, uint64_t align);
  uint64_t reservedPrefix(uint64_t region) const;
  void markAllocated(uint64_t ib, uint64_t size);
  uint8_t* reserveOutput(uint64_t ib, uint64_t size);
  void flushOutput();
  void writeAt(uint64_t ib, ByteView data);
  struct Leaf {
    Bid bid;
    uint64_t size;
  };
  // One XBLOCK (level 1) or XXBLOCK (level 2) over `n` items.
  Leaf writeXblock(uint8_t level, const Leaf* items, size_t n);
  Bid writeTree(const std::vector<Leaf>& leaves);
  template <class Entry, class WriteLeaf>
  std::pair<Bid, uint64_t> writeBTree(std::vector<Entry>& entries, uint8_t ptype, size_t leafSize, WriteLeaf writeLeaf);
  struct Bref {
    Bid bid;
    uint64_t ib;
  };
  void writeUnicodeHeader(const HeaderOptions& options, uint64_t eof, uint64_t lastAMap, uint64_t freeBytes, Bref nbt,
                          Bref bbt);
  void writeAnsiHeader(const HeaderOptions& options, uint64_t eof, uint64_t lastAMap, uint64_t freeBytes, Bref nbt,
                       Bref bbt);
  Bytes finishPage(Bytes page, uint8_t ptype, uint64_t ib, Bid bid);
  Bytes mapPage(ByteView bits) const;
  // Bytes of a page before its trailer.
  size_t pageData() const { return ansi() ? 500 : 496; }

  Format format_;
  int fd_ = -1;
  std::string path_;
  uint64_t end_ = 0;  // first byte after the last allocation
  Bytes out_;         // buffered bytes starting at outStart_
  uint64_t outStart_ = 0;
  Bid bidNext_ = 4;
  Bid pageBidNext_ = 1;
  std::vector<uint8_t> amap_;  // 496 bytes per AMap region
  std::vector<BbtEntry> bbt_;
  std::vector<NbtEntry> nbt_;
  std::array<uint32_t, 32> rgnid_{};
  bool finished_ = false;
};

}  // namespace pstw
