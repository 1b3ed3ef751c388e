// Little-endian byte buffer helpers shared by the writer layers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace pstw {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

// Appends little-endian fields to a growing buffer.
class ByteWriter {
 public:
  explicit ByteWriter(Bytes& out) : out_(out) {}
  void u8(uint8_t v) { out_.push_back(v); }
  void u16(uint16_t v) {
    grow(2, [&](uint8_t* p) { put16(p, v); });
  }
  void u32(uint32_t v) {
    grow(4, [&](uint8_t* p) { put32(p, v); });
  }
  void u64(uint64_t v) {
    grow(8, [&](uint8_t* p) { put64(p, v); });
  }
  void bytes(ByteView b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void zeros(size_t n) { out_.resize(out_.size() + n, 0); }

 private:
  template <class F>
  void grow(size_t n, F f) {
    out_.resize(out_.size() + n);
    f(out_.data() + out_.size() - n);
  }
  Bytes& out_;
};

}  // namespace pstw
