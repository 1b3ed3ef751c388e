// Compressed RTF (MS-OXRTFCP), the form PR_RTF_COMPRESSED holds: a 16-byte
// header (compressed size, raw size, "LZFu", CRC) and LZ-style runs over a
// 4,096-byte dictionary that starts with a fixed RTF prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace component {

std::vector<uint8_t> CompressRtf(std::string_view rtf);

// The CRC-32 of MS-OXRTFCP (reflected 0xEDB88320, starting at 0, no final
// inversion); MS-OXMSG hashes string property names with it too.
uint32_t RtfCrc32(const uint8_t* data, size_t size, uint32_t crc = 0);

}  // namespace component
