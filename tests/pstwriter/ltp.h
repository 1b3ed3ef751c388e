// Lists-tables-properties layer: heap-on-node (HN), BTree-on-heap (BTH),
// property contexts (PC) and table contexts (TC), written through the NDB
// layer.
#pragma once

#include <cstdint>
#include <vector>

#include "bytes.h"
#include "ndb.h"
#include "property.h"

namespace pstw {

using Hid = uint32_t;

// Largest single heap allocation; bigger values go to subnodes.
inline constexpr size_t kMaxHeapItem = 3580;

// Hands out subnode ids. Ids only need to be unique within one subnode
// tree; one counter for the whole file keeps them unique everywhere.
class LocalNids {
 public:
  Nid next(uint32_t type) { return makeNid(type, index_++); }

 private:
  uint32_t index_ = 0x401;
};

// Heap-on-node: a node's data cut into pages of at most one block each.
class HeapBuilder {
 public:
  explicit HeapBuilder(uint8_t clientSig);
  Hid allocate(ByteView data);
  void setUserRoot(Hid hid) { userRoot_ = hid; }
  std::vector<Bytes> pages() const;

 private:
  struct Page {
    Bytes data;  // allocations only
    std::vector<uint16_t> sizes;
  };
  size_t headerSize(size_t page) const;
  bool fits(size_t page, size_t extra) const;

  uint8_t clientSig_;
  Hid userRoot_ = 0;
  std::vector<Page> pages_;
};

// Builds a BTH from records sorted by key (each cbKey + cbEnt bytes) and
// returns the HID of its header.
Hid buildBth(HeapBuilder& heap, uint8_t cbKey, uint8_t cbEnt, ByteView records);

// A value that did not fit into the heap: written to its own subnode.
struct ValueSink {
  NdbWriter& ndb;
  LocalNids& nids;
  std::vector<SubnodeEntry>& subnodes;
  // HNID for a variable-size value: 0 when empty, a HID when small,
  // otherwise the id of a new subnode holding the data.
  uint32_t store(HeapBuilder& heap, ByteView data);
};

// Property context: properties keyed by 16-bit id.
class PcBuilder {
 public:
  PcBuilder(NdbWriter& ndb, LocalNids& nids);
  void set(uint16_t id, const Value& v);
  // PtypObject: points at a subnode (an embedded message) of this node.
  void setObject(uint16_t id, Nid subnode, uint32_t size);
  void addSubnode(const SubnodeEntry& e) { subnodes_.push_back(e); }
  // `subnodeBid`, when not 0, is the reserved BID its subnode tree takes.
  NodeImage finish(Bid subnodeBid = 0);

 private:
  NdbWriter& ndb_;
  LocalNids& nids_;
  HeapBuilder heap_;
  std::vector<SubnodeEntry> subnodes_;
  Bytes records_;  // sorted on finish
  std::vector<uint16_t> ids_;
};

// Table context. Columns are fixed up front; rows are encoded as they are
// added, with variable-size cells stored straight into the table's heap.
class TcBuilder {
 public:
  TcBuilder(NdbWriter& ndb, LocalNids& nids, std::vector<uint32_t> tags);
  // `cell(tag)` returns the value of that column or nullptr when absent.
  template <class CellFn>
  void addRow(uint32_t rowId, CellFn cell);
  NodeImage finish();
  size_t rowCount() const { return rowIds_.size(); }
  const std::vector<uint32_t>& tags() const { return tags_; }

 private:
  struct Column {
    uint32_t tag;        // as written
    uint32_t sourceTag;  // as the rows' property bags hold it
    uint16_t ib;
    uint8_t cb;
    uint8_t bit;
  };
  void beginRow(uint32_t rowId);
  void setCell(const Column& c, const Value& v);

  NdbWriter& ndb_;
  LocalNids& nids_;
  HeapBuilder heap_;
  std::vector<SubnodeEntry> subnodes_;
  std::vector<uint32_t> tags_;
  std::vector<Column> columns_;  // same order as tags_
  uint16_t end4_ = 0, end2_ = 0, end1_ = 0, rowSize_ = 0;
  Bytes rows_;
  std::vector<uint32_t> rowIds_;
};

template <class CellFn>
void TcBuilder::addRow(uint32_t rowId, CellFn cell) {
  beginRow(rowId);
  for (const Column& c : columns_) {
    if (c.tag == 0x67F20003 || c.tag == 0x67F30003) continue;
    if (const Value* v = cell(c.sourceTag)) setCell(c, *v);
  }
}

}  // namespace pstw
