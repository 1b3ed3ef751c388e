// What a PstBuilder put in, as JSON for the pypff check script.
#pragma once

#include <string>

#include "builder.h"

namespace pstw::testing {

// {"store": props, "root": folder}; a folder is {"props", "folders",
// "messages"}, a message {"props", "named", "attachments", "recipients"},
// an attachment {"props", "data", "embedded"}. Properties are
// [id, type, value]; values up to 4 KiB are {"hex"}, larger ones
// {"size", "crc32"} (zlib's CRC-32).
std::string expectationJson(const PstBuilder& b);

}  // namespace pstw::testing
