#include "expectation.h"

#include <cstdio>

#include "crc32.h"

namespace pstw::testing {
namespace {

std::string value(const Bytes& data) {
  std::string out;
  if (data.size() <= 4096) {
    out = "{\"hex\":\"";
    static const char* digits = "0123456789abcdef";
    for (uint8_t b : data) {
      out += digits[b >> 4];
      out += digits[b & 15];
    }
    return out + "\"}";
  }
  return "{\"size\":" + std::to_string(data.size()) +
         ",\"crc32\":" + std::to_string(~crc32(data.data(), data.size(), 0xFFFFFFFFu)) + "}";
}

std::string props(const PropertyBag& bag, bool ansi) {
  std::string out = "[";
  for (const auto& [id, given] : bag.byId()) {
    const Value v = ansi ? ansiValue(given) : given;
    if (out.size() > 1) out += ",";
    out += "[" + std::to_string(id) + "," + std::to_string(v.type) + "," + value(v.data) + "]";
  }
  return out + "]";
}

std::string named(const PropertyBag& bag, bool ansi) {
  std::string out = "[";
  for (const auto& [name, given] : bag.byName()) {
    const Value v = ansi ? ansiValue(given) : given;
    if (out.size() > 1) out += ",";
    out += "[" + std::to_string(name.lid) + "," + std::to_string(v.type) + "," + value(v.data) + "]";
  }
  return out + "]";
}

std::string message(const Message& m, bool ansi) {
  std::string out = "{\"props\":" + props(m, ansi) + ",\"named\":" + named(m, ansi) +
                    ",\"recipients\":" + std::to_string(m.recipients().size()) + ",\"attachments\":[";
  bool first = true;
  for (const Attachment& a : m.attachments()) {
    if (!first) out += ",";
    first = false;
    const Value* data = a.find(0x3701);
    out += "{\"props\":" + props(a, ansi) + ",\"data\":" + (data && !a.embedded() ? value(data->data) : "null") +
           ",\"embedded\":" + (a.embedded() ? message(*a.embedded(), ansi) : "null") + "}";
  }
  return out + "]}";
}

std::string folder(const Folder& f, bool ansi) {
  std::string out = "{\"props\":" + props(f.props(), ansi) + ",\"folders\":[";
  for (size_t i = 0; i < f.folders().size(); ++i) out += (i ? "," : "") + folder(f.folders()[i], ansi);
  out += "],\"messages\":[";
  for (size_t i = 0; i < f.messages().size(); ++i) out += (i ? "," : "") + message(f.messages()[i], ansi);
  return out + "]}";
}

}  // namespace

std::string expectationJson(const PstBuilder& b) {
  return "{\"root\":" + folder(b.root(), b.options().header.format == Format::Ansi) + "}";
}

}  // namespace pstw::testing
