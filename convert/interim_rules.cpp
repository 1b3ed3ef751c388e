#include "convert/interim_rules.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "extract/path_rules.h"
#include "platform/text.h"

namespace convert::interim {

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
  if (Utf8Length(c) > 255) c = CutToBytes(c, 255 - 9) + u"~" + ShortHash(raw);
  return c;
}

int MonthOf(std::string_view m) {
  static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
  if (m.size() < 3) return 0;
  for (int i = 0; i < 12; ++i)
    if (strncasecmp(m.data(), kMonths[i], 3) == 0) return i + 1;
  return 0;
}

// Days from 1899-12-30 to y-m-d (proleptic Gregorian).
int64_t DaysFromOleEpoch(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;  // 25569: 1899-12-30 .. 1970-01-01
}

bool ValidDate(int y, int mo, int d, int h, int mi, int s) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo == 2 && d == 29 && !leap) return false;
  return h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60;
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

std::u16string SafeLeafName(std::u16string_view name, std::u16string_view fallback, size_t maxBytes) {
  std::u16string leaf(name);
  export_handle_sanitize_filename(leaf);
  for (char16_t& c : leaf)
    if (c == u'/' || c == u'\\' || c == 0 || c == 0x7F) c = u'_';
  if (Utf8Length(leaf) > maxBytes) {
    std::u16string extension;
    const size_t dot = leaf.rfind(u'.');
    if (dot != std::u16string::npos && dot > 0 && leaf.size() - dot <= 16) {
      extension = leaf.substr(dot);
      leaf.resize(dot);
    }
    leaf = CutToBytes(std::move(leaf), maxBytes - Utf8Length(extension)) + extension;
  }
  if (leaf.empty() || leaf == u"." || leaf == u"..") return std::u16string(fallback);
  return leaf;
}

std::filesystem::path JoinUnder(const std::filesystem::path& root, std::u16string_view relative) {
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

std::optional<double> OleDateFromText(std::u16string_view text) {
  const std::string s = platform::Utf16ToUtf8(text);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  char month[8] = {};
  int n = 0;
  bool ok = false;
  if (std::sscanf(s.c_str(), "%3[A-Za-z] %d, %d %d:%d:%d%n", month, &d, &y, &h, &mi, &sec, &n) == 6) {
    mo = MonthOf(month);
    ok = true;
  } else if (std::sscanf(s.c_str(), "%d-%d-%d%*1[ T]%d:%d:%d%n", &y, &mo, &d, &h, &mi, &sec, &n) == 6) {
    ok = true;
  } else if (h = mi = sec = 0, std::sscanf(s.c_str(), "%d-%d-%d%n", &y, &mo, &d, &n) == 3) {
    ok = true;
  } else if (std::sscanf(s.c_str(), "%d/%d/%d %d:%d%n", &d, &mo, &y, &h, &mi, &n) == 5) {
    ok = true;
  }
  if (!ok || !ValidDate(y, mo, d, h, mi, sec)) return std::nullopt;
  // Only a zone marker or blanks may follow.
  for (size_t i = static_cast<size_t>(n); i < s.size(); ++i)
    if (s[i] != ' ' && !(s[i] == 'Z' && i + 1 == s.size())) return std::nullopt;
  const double days = static_cast<double>(DaysFromOleEpoch(y, mo, d));
  const double fraction = (h * 3600 + mi * 60 + sec) / 86400.0;
  // Before the epoch the fraction counts forward from the (negative) day.
  return days < 0 ? days - fraction : days + fraction;
}

}  // namespace convert::interim
