// CRC-32 as used by the PST file format and by compressed RTF: the reflected
// 0xEDB88320 polynomial, seeded with 0 and without the final inversion that
// zlib applies.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pstw {

uint32_t crc32(const void* data, size_t size, uint32_t seed = 0);

}  // namespace pstw
