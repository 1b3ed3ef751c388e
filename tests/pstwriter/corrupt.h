// Damage applied to a written file, for fixtures of broken PSTs.
#pragma once

#include <cstdint>
#include <string>

namespace pstw::corrupt {

// Overwrites the two-byte content type at offset 8 ("SM", "SO", "AB").
// With fixCrc the header CRCs are recomputed so only the type is wrong.
void setContentType(const std::string& path, const char type[2], bool fixCrc);
// Breaks the "!BDN" signature at offset 0 (not covered by the CRCs).
void damageMagic(const std::string& path);
// Flips one bit of the partial (offset 4) or the full (offset 524) header CRC.
void damagePartialCrc(const std::string& path);
void damageFullCrc(const std::string& path);
// Cuts the file to `size` bytes.
void truncate(const std::string& path, uint64_t size);

}  // namespace pstw::corrupt
