#include "namemap.h"

#include <algorithm>
#include <stdexcept>

namespace pstw {

NameMap::NameMap() { idFor({PSETID_Common, 0x8510}); }  // PidLidSideEffects

uint16_t NameMap::idFor(const Named& name) {
  if (auto it = ids_.find(name); it != ids_.end()) return it->second;
  uint32_t id = name.lid;
  if (id < 0x8000 || id > 0xFFFE || used_.count(uint16_t(id))) {
    id = 0x8000;
    while (used_.count(uint16_t(id))) ++id;
    if (id > 0xFFFE) throw std::length_error("out of named property ids");
  }
  uint16_t wGuid;
  if (name.set == PS_MAPI) {
    wGuid = 1;
  } else if (name.set == PS_PUBLIC_STRINGS) {
    wGuid = 2;
  } else {
    auto it = std::find(guids_.begin(), guids_.end(), name.set);
    if (it == guids_.end()) it = guids_.insert(guids_.end(), name.set);
    wGuid = uint16_t(3 + (it - guids_.begin()));
  }
  ids_[name] = uint16_t(id);
  used_.insert(uint16_t(id));
  entries_.push_back({name, wGuid, uint16_t(id)});
  return uint16_t(id);
}

/*
 * The map is a PC whose properties are streams: 0x0001 bucket count,
 * 0x0002 GUID stream (16 bytes per GUID; wGuid 3 is its first entry, 1 and
 * 2 stand for PS_MAPI and PS_PUBLIC_STRINGS), 0x0003 entry stream and
 * 0x0004 string stream. An entry (NAMEID) is dwPropertyID (the LID), a
 * 16-bit word holding N (bit 0, 0 = numeric) and wGuid (bits 1-15), and
 * wPropIdx (property id minus 0x8000). The hash buckets 0x1000 + i hold the
 * same entries grouped by (dwPropertyID ^ word) % bucket count.
 */
NodeImage NameMap::write(NdbWriter& ndb, LocalNids& nids) const {
  constexpr uint32_t kBuckets = 251;
  Bytes guidStream, entryStream;
  std::vector<Bytes> buckets(kBuckets);
  for (const Guid& g : guids_) guidStream.insert(guidStream.end(), g.bytes.begin(), g.bytes.end());
  for (const Entry& e : entries_) {
    Bytes rec;
    ByteWriter w(rec);
    const uint16_t word = uint16_t(e.wGuid << 1);
    w.u32(e.name.lid);
    w.u16(word);
    w.u16(uint16_t(e.id - 0x8000));
    entryStream.insert(entryStream.end(), rec.begin(), rec.end());
    auto& b = buckets[(e.name.lid ^ word) % kBuckets];
    b.insert(b.end(), rec.begin(), rec.end());
  }
  PcBuilder pc(ndb, nids);
  Bytes count(4);
  put32(count.data(), kBuckets);
  pc.set(0x0001, {PT_LONG, count});
  pc.set(0x0002, {PT_BINARY, guidStream});
  pc.set(0x0003, {PT_BINARY, entryStream});
  pc.set(0x0004, {PT_BINARY, {}});
  for (uint32_t i = 0; i < kBuckets; ++i) pc.set(uint16_t(0x1000 + i), {PT_BINARY, buckets[i]});
  return pc.finish();
}

}  // namespace pstw
