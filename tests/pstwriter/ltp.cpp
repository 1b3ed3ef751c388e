#include "ltp.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace pstw {
namespace {

constexpr uint8_t kHeapSig = 0xEC;
constexpr uint8_t kBthSig = 0xB5;
constexpr uint8_t kPcSig = 0xBC;
constexpr uint8_t kTcSig = 0x7C;
constexpr size_t kMaxAllocsPerPage = 2047;  // hidIndex has 11 bits

Hid makeHid(size_t page, size_t index) { return Hid((page << 16) | (index << 5)); }

// HN fill levels: how much room is left in a page, in coarse steps.
uint8_t fillLevel(size_t freeBytes) {
  static const size_t limits[] = {3584, 2560, 2048, 1792, 1536, 1280, 1024, 768, 512, 256, 128, 64, 32, 16, 8};
  for (uint8_t i = 0; i < 15; ++i)
    if (freeBytes >= limits[i]) return i;
  return 0x0F;
}

}  // namespace

/*
 * Heap page layout. Page 0 starts with HNHDR (ibHnpm, bSig 0xEC,
 * bClientSig, hidUserRoot, rgbFillLevel for pages 0-7); page 8 and every
 * 128th page after it start with HNBITMAPHDR (ibHnpm, 64 bytes of fill
 * levels for the next 128 pages); all other pages start with HNPAGEHDR
 * (ibHnpm). The allocations follow back to back, then at the even offset
 * ibHnpm the HNPAGEMAP: cAlloc, cFree, and cAlloc + 1 start offsets (the
 * last one marks the end of the final allocation).
 */
HeapBuilder::HeapBuilder(uint8_t clientSig) : clientSig_(clientSig) {}

size_t HeapBuilder::headerSize(size_t page) const {
  if (page == 0) return 12;
  if (page % 128 == 8) return 66;
  return 2;
}

bool HeapBuilder::fits(size_t page, size_t extra) const {
  const Page& p = pages_[page];
  size_t n = p.sizes.size() + 1;
  size_t used = headerSize(page) + p.data.size() + extra;
  used += used & 1;
  return n <= kMaxAllocsPerPage && used + 4 + 2 * (n + 1) <= kMaxBlockData;
}

Hid HeapBuilder::allocate(ByteView data) {
  if (data.size() > kMaxHeapItem) throw std::logic_error("heap item too large");
  if (pages_.empty() || !fits(pages_.size() - 1, data.size())) {
    if (pages_.size() >= 0xFFFF) throw std::length_error("heap too large");
    pages_.emplace_back();
  }
  Page& p = pages_.back();
  p.data.insert(p.data.end(), data.begin(), data.end());
  p.sizes.push_back(uint16_t(data.size()));
  return makeHid(pages_.size() - 1, p.sizes.size());
}

std::vector<Bytes> HeapBuilder::pages() const {
  std::vector<Bytes> out;
  std::vector<uint8_t> levels;
  static const Page emptyPage;
  const size_t count = std::max<size_t>(1, pages_.size());  // an empty heap still has its header page
  for (size_t i = 0; i < count; ++i) {
    const Page& p = pages_.empty() ? emptyPage : pages_[i];
    Bytes b(headerSize(i), 0);
    b.insert(b.end(), p.data.begin(), p.data.end());
    if (b.size() & 1) b.push_back(0);
    const uint16_t ibHnpm = uint16_t(b.size());
    ByteWriter w(b);
    w.u16(uint16_t(p.sizes.size()));
    w.u16(0);
    uint16_t off = uint16_t(headerSize(i));
    w.u16(off);
    for (uint16_t s : p.sizes) w.u16(off = uint16_t(off + s));
    put16(b.data(), ibHnpm);
    levels.push_back(fillLevel(kMaxBlockData - b.size()));
    out.push_back(std::move(b));
  }
  auto packLevels = [&](uint8_t* dst, size_t first, size_t count) {
    for (size_t j = 0; j < count && first + j < levels.size(); ++j)
      dst[j / 2] |= uint8_t(levels[first + j] << (4 * (j % 2)));
  };
  Bytes& h = out[0];
  h[2] = kHeapSig;
  h[3] = clientSig_;
  put32(h.data() + 4, userRoot_);
  packLevels(h.data() + 8, 0, 8);
  for (size_t i = 8; i < out.size(); i += 128) packLevels(out[i].data() + 2, i, 128);
  return out;
}

/*
 * BTH: a header allocation (bType 0xB5, cbKey, cbEnt, bIdxLevels, hidRoot)
 * over nodes that are single heap allocations. Leaves hold the sorted
 * records; index nodes hold (first key of child, child HID) pairs.
 */
Hid buildBth(HeapBuilder& heap, uint8_t cbKey, uint8_t cbEnt, ByteView records) {
  struct Node {
    Bytes firstKey;
    Hid hid;
  };
  std::vector<Node> level;
  const size_t rec = size_t(cbKey) + cbEnt;
  const size_t perLeaf = kMaxHeapItem / rec;
  for (size_t off = 0; off < records.size(); off += perLeaf * rec) {
    size_t n = std::min(records.size() - off, perLeaf * rec);
    level.push_back(
        {Bytes(records.begin() + off, records.begin() + off + cbKey), heap.allocate(records.subspan(off, n))});
  }
  uint8_t idxLevels = 0;
  const size_t idxRec = size_t(cbKey) + 4;
  while (level.size() > 1) {
    ++idxLevels;
    std::vector<Node> up;
    const size_t perNode = kMaxHeapItem / idxRec;
    for (size_t i = 0; i < level.size(); i += perNode) {
      Bytes node;
      for (size_t j = i; j < std::min(level.size(), i + perNode); ++j) {
        node.insert(node.end(), level[j].firstKey.begin(), level[j].firstKey.end());
        ByteWriter(node).u32(level[j].hid);
      }
      up.push_back({level[i].firstKey, heap.allocate(node)});
    }
    level = std::move(up);
  }
  Bytes header;
  ByteWriter w(header);
  w.u8(kBthSig);
  w.u8(cbKey);
  w.u8(cbEnt);
  w.u8(idxLevels);
  w.u32(level.empty() ? 0 : level[0].hid);
  return heap.allocate(header);
}

uint32_t ValueSink::store(HeapBuilder& heap, ByteView data) {
  if (data.empty()) return 0;
  if (data.size() <= kMaxHeapItem) return heap.allocate(data);
  Nid nid = nids.next(0x1F);  // NID_TYPE_LTP: value subnode
  subnodes.push_back({nid, ndb.writeStream(data), 0});
  return nid;
}

/*
 * PC: a BTH with 2-byte keys (property id) and 6-byte data (property type,
 * then either the value itself when it fits in 4 bytes or an HNID).
 */
PcBuilder::PcBuilder(NdbWriter& ndb, LocalNids& nids) : ndb_(ndb), nids_(nids), heap_(kPcSig) {}

void PcBuilder::set(uint16_t id, const Value& given) {
  Value v = ndb_.ansi() ? ansiValue(given) : given;
  v.repeat = given.repeat;
  uint32_t field = 0;
  if (v.repeat > 1) {
    field = nids_.next(0x1F);
    subnodes_.push_back({field, ndb_.writeRepeated(v.data, v.repeat), 0});
  } else if (isInlineInPc(v.type)) {
    for (size_t i = 0; i < std::min<size_t>(4, v.data.size()); ++i) field |= uint32_t(v.data[i]) << (8 * i);
  } else {
    field = ValueSink{ndb_, nids_, subnodes_}.store(heap_, v.data);
  }
  ByteWriter w(records_);
  w.u16(id);
  w.u16(v.type);
  w.u32(field);
  ids_.push_back(id);
}

void PcBuilder::setObject(uint16_t id, Nid subnode, uint32_t size) {
  Bytes ref;
  ByteWriter(ref).u32(subnode);
  ByteWriter(ref).u32(size);
  ByteWriter w(records_);
  w.u16(id);
  w.u16(PT_OBJECT);
  w.u32(heap_.allocate(ref));
  ids_.push_back(id);
}

NodeImage PcBuilder::finish(Bid subnodeBid) {
  std::vector<size_t> order(ids_.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ids_[a] < ids_[b]; });
  for (size_t i = 1; i < order.size(); ++i)
    if (ids_[order[i]] == ids_[order[i - 1]]) throw std::logic_error("property set twice");
  Bytes sorted;
  for (size_t i : order) sorted.insert(sorted.end(), records_.begin() + i * 8, records_.begin() + i * 8 + 8);
  heap_.setUserRoot(buildBth(heap_, 2, 6, sorted));
  NodeImage img;
  img.data = ndb_.writeBlocks(heap_.pages());
  img.sub = ndb_.writeSubnodeTree(std::move(subnodes_), subnodeBid);
  return img;
}

/*
 * TC: the heap's user root is TCINFO (bType 0x7C, cCols, the four group
 * end offsets TCI_4b/2b/1b/bm, hidRowIndex, hnidRows, hidIndex, then one
 * TCOLDESC per column: tag, ibData, cbData, iBit). Each row holds the
 * 4- and 8-byte cells first (starting with the row id and row version),
 * then 2-byte cells, then 1-byte cells, then the cell existence bitmap.
 * The row index is a BTH from row id to row number. The row matrix lives in
 * the heap while it fits in one allocation, otherwise in a subnode whose
 * blocks each hold a whole number of rows.
 */
TcBuilder::TcBuilder(NdbWriter& ndb, LocalNids& nids, std::vector<uint32_t> tags)
    : ndb_(ndb), nids_(nids), heap_(kTcSig) {
  tags.push_back(0x67F20003);  // PidTagLtpRowId
  tags.push_back(0x67F30003);  // PidTagLtpRowVer
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  tags_ = tags;
  auto cellSize = [](uint32_t tag) {
    size_t s = fixedRowSize(uint16_t(tag));
    return s ? s : 4;
  };
  // Row id and version take the first 8 bytes and bits 0 and 1.
  uint16_t ib = 8;
  uint8_t bit = 2;
  columns_.resize(tags_.size());
  std::vector<size_t> bySize[9];
  for (size_t i = 0; i < tags_.size(); ++i) {
    columns_[i].tag = ndb.ansi() ? ansiTag(tags_[i]) : tags_[i];
    columns_[i].sourceTag = tags_[i];
    columns_[i].cb = uint8_t(cellSize(tags_[i]));
    if (tags_[i] == 0x67F20003)
      columns_[i] = {tags_[i], tags_[i], 0, 4, 0};
    else if (tags_[i] == 0x67F30003)
      columns_[i] = {tags_[i], tags_[i], 4, 4, 1};
    else {
      columns_[i].bit = bit++;
      bySize[columns_[i].cb].push_back(i);
    }
  }
  for (size_t s : {8, 4})
    for (size_t i : bySize[s]) {
      columns_[i].ib = ib;
      ib = uint16_t(ib + s);
    }
  end4_ = ib;
  for (size_t i : bySize[2]) {
    columns_[i].ib = ib;
    ib = uint16_t(ib + 2);
  }
  end2_ = ib;
  for (size_t i : bySize[1]) {
    columns_[i].ib = ib;
    ib = uint16_t(ib + 1);
  }
  end1_ = ib;
  rowSize_ = uint16_t(end1_ + (tags_.size() + 7) / 8);
  if (tags_.size() > 255) throw std::length_error("too many columns");
}

void TcBuilder::beginRow(uint32_t rowId) {
  size_t base = rows_.size();
  rows_.resize(base + rowSize_, 0);
  uint8_t* r = rows_.data() + base;
  put32(r, rowId);
  put32(r + 4, 0);
  r[end1_] |= 0xC0;  // row id and version exist
  rowIds_.push_back(rowId);
}

void TcBuilder::setCell(const Column& c, const Value& given) {
  if (given.type != uint16_t(c.sourceTag)) return;  // same id, other type: not this column
  const Value v = ndb_.ansi() ? ansiValue(given) : given;
  uint8_t* r = rows_.data() + rows_.size() - rowSize_;
  if (fixedRowSize(v.type)) {
    std::memcpy(r + c.ib, v.data.data(), std::min<size_t>(c.cb, v.data.size()));
  } else {
    put32(r + c.ib, ValueSink{ndb_, nids_, subnodes_}.store(heap_, v.data));
  }
  r[end1_ + c.bit / 8] |= uint8_t(0x80 >> (c.bit % 8));
}

NodeImage TcBuilder::finish() {
  uint32_t hnidRows = 0;
  if (!rows_.empty() && rows_.size() <= kMaxHeapItem) {
    hnidRows = heap_.allocate(rows_);
  } else if (!rows_.empty()) {
    const size_t perBlock = ndb_.maxBlockData() / rowSize_;
    std::vector<Bytes> blocks;
    for (size_t off = 0; off < rows_.size(); off += perBlock * rowSize_)
      blocks.emplace_back(rows_.begin() + off, rows_.begin() + std::min(rows_.size(), off + perBlock * rowSize_));
    hnidRows = nids_.next(0x1F);
    subnodes_.push_back({hnidRows, ndb_.writeBlocks(blocks), 0});
  }
  std::vector<size_t> order(rowIds_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rowIds_[a] < rowIds_[b]; });
  Bytes index;
  ByteWriter iw(index);
  // TCROWID: the row id, then the row number in 4 bytes (Unicode) or 2 (ANSI).
  const bool ansi = ndb_.ansi();
  if (ansi && rowIds_.size() > 0xFFFF) throw std::length_error("too many rows for an ANSI table");
  for (size_t i : order) {
    iw.u32(rowIds_[i]);
    if (ansi)
      iw.u16(uint16_t(i));
    else
      iw.u32(uint32_t(i));
  }
  Hid rowIndex = buildBth(heap_, 4, ansi ? 2 : 4, index);

  Bytes info;
  ByteWriter w(info);
  w.u8(kTcSig);
  w.u8(uint8_t(columns_.size()));
  w.u16(end4_);
  w.u16(end2_);
  w.u16(end1_);
  w.u16(rowSize_);
  w.u32(rowIndex);
  w.u32(hnidRows);
  w.u32(0);  // hidIndex, deprecated
  for (const Column& c : columns_) {
    w.u32(c.tag);
    w.u16(c.ib);
    w.u8(c.cb);
    w.u8(c.bit);
  }
  heap_.setUserRoot(heap_.allocate(info));
  NodeImage img;
  img.data = ndb_.writeBlocks(heap_.pages());
  img.sub = ndb_.writeSubnodeTree(std::move(subnodes_));
  Bytes().swap(rows_);
  return img;
}

}  // namespace pstw
