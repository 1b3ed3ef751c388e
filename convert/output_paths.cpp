#include "convert/output_paths.h"

#include <cstdint>
#include <cstdio>

#include "platform/safe_names.h"
#include "platform/text.h"

namespace convert {

namespace {

size_t Utf8Length(std::u16string_view text) { return platform::Utf16ToUtf8(text).size(); }

// FNV-1a over the UTF-16 units: short, stable, enough to keep cut names apart.
std::u16string ShortHash(std::u16string_view text) {
  uint32_t h = 2166136261u;
  for (char16_t c : text) {
    h ^= c;
    h *= 16777619u;
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08x", h);
  return platform::Utf8ToUtf16(buffer);
}

std::u16string SafeComponent(std::u16string_view raw) {
  std::u16string c;
  for (char16_t ch : raw) {
    if (ch == u'/') c += u"%2F";
    else if (ch == u'%') c += u"%25";
    else if (ch < 0x20 || ch == 0x7F) c += u'-';
    else c += ch;
  }
  if (c == u".") return u"%2E";
  if (c == u"..") return u"%2E%2E";
  if (Utf8Length(c) > platform::kMaxLeafBytes) c = CutToBytes(c, platform::kMaxLeafBytes - 9) + u"~" + ShortHash(raw);
  // Bidirectional and C1 controls go as the shared leaf rule says; what is
  // left is never empty, "." or "..", so the fallback is only a guard.
  return platform::SafeLeafNameOr(c, u"-");
}

}  // namespace

std::u16string CutToBytes(std::u16string text, size_t bytes) {
  while (!text.empty() && Utf8Length(text) > bytes) {
    const bool pair = text.size() >= 2 && text.back() >= 0xDC00 && text.back() <= 0xDFFF &&
                      text[text.size() - 2] >= 0xD800 && text[text.size() - 2] <= 0xDBFF;
    text.resize(text.size() - (pair ? 2 : 1));
  }
  return text;
}

std::filesystem::path OutputDirectory(const std::filesystem::path& root, std::u16string_view relative) {
  std::filesystem::path out = root;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find(u'\\', start);
    if (end == std::u16string_view::npos) end = relative.size();
    const std::u16string_view raw = relative.substr(start, end - start);
    if (!raw.empty()) out /= platform::Utf16ToUtf8(SafeComponent(raw));
    start = end + 1;
  }
  return out;
}

}  // namespace convert
