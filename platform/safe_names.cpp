#include "platform/safe_names.h"

#include <vector>

namespace platform {
namespace {

constexpr size_t kMaxExtensionChars = 16;

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool IsDropped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

size_t Utf8Bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

void Append(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// The characters of a text, unpaired surrogates read as U+FFFD.
std::vector<char32_t> CodePoints(std::u16string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
      out.push_back(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (IsHigh(c) || IsLow(c)) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

size_t Utf8Bytes(const std::vector<char32_t>& text, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = from; i < to; ++i) n += Utf8Bytes(text[i]);
  return n;
}

}  // namespace

std::optional<std::u16string> SafeLeafName(std::u16string_view name) {
  std::vector<char32_t> kept;
  for (char32_t c : CodePoints(name)) {
    if (IsDropped(c)) continue;
    kept.push_back(c == u'\\' || c == u'/' ? char32_t(u'_') : c);
  }
  if (Utf8Bytes(kept, 0, kept.size()) > kMaxLeafBytes) {
    size_t stem = kept.size();
    for (size_t i = kept.size(); i-- > 1;) {
      if (kept[i] == u'.') {
        if (kept.size() - i <= kMaxExtensionChars) stem = i;
        break;
      }
    }
    const size_t extensionBytes = Utf8Bytes(kept, stem, kept.size());
    size_t bytes = 0, cut = 0;
    while (cut < stem && bytes + Utf8Bytes(kept[cut]) + extensionBytes <= kMaxLeafBytes)
      bytes += Utf8Bytes(kept[cut++]);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(cut), kept.begin() + static_cast<std::ptrdiff_t>(stem));
  }
  std::u16string out;
  out.reserve(kept.size());
  for (char32_t c : kept) Append(out, c);
  if (out.empty() || out == u"." || out == u"..") return std::nullopt;
  return out;
}

std::u16string SafeLeafNameOr(std::u16string_view name, std::u16string_view fallback) {
  if (auto leaf = SafeLeafName(name)) return std::move(*leaf);
  return std::u16string(fallback);
}

bool IsSafeLeaf(std::u16string_view leaf) {
  const auto made = SafeLeafName(leaf);
  return made && *made == leaf;
}

std::optional<std::u16string> JoinUnder(std::u16string_view root, std::u16string_view relative) {
  std::u16string out(root);
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = relative.size();
    const std::u16string_view piece = relative.substr(start, end - start);
    if (!piece.empty()) {
      if (!IsSafeLeaf(piece)) return std::nullopt;
      out += u'\\';
      out += piece;
    }
    start = end + 1;
  }
  return out;
}

}  // namespace platform
