#include "extract/header_texts.h"

#include <cstdio>

#include "platform/text.h"

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2 ? 1 : 0);
}

std::u16string Ascii(const char* text) { return platform::Utf8ToUtf16(text); }

}  // namespace

std::u16string DateText(uint64_t filetime) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  constexpr int64_t kDaysFrom1601To1970 = 134774;
  const uint64_t seconds = filetime / 10000000u;
  const int64_t days = static_cast<int64_t>(seconds / 86400) - kDaysFrom1601To1970;
  const unsigned secondOfDay = static_cast<unsigned>(seconds % 86400);
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, &year, &month, &day);
  char buffer[40];
  if (year >= 10000) {
    std::snprintf(buffer, sizeof buffer, "(0x%08x 0x%08x)", static_cast<unsigned>(filetime >> 32),
                  static_cast<unsigned>(filetime & 0xFFFFFFFFu));
  } else {
    std::snprintf(buffer, sizeof buffer, "%s %02u, %04u %02u:%02u:%02u", kMonths[month - 1], day,
                  static_cast<unsigned>(year), secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
  }
  return Ascii(buffer);
}

std::u16string SizeText(std::optional<uint32_t> size) {
  if (!size) return u" ";
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%d  Bytes", static_cast<int32_t>(*size));
  return Ascii(buffer);
}

std::u16string FlagsText(std::optional<uint32_t> flags) {
  if (!flags) return u" ";
  static constexpr const char16_t* kWords[] = {u"Unmodified", u"Submit",     u"Unsent",    u"Attachments", u"From me",
                                               u"Associated", u"Resend",     u"RN pending", u"NRN pending"};
  std::u16string text = (*flags & 0x001) ? u"Read" : u"Unread";
  for (unsigned bit = 1; bit <= 9; ++bit)
    if (*flags & (1u << bit)) text = kWords[bit - 1];
  return text;
}

std::u16string PriorityText(std::optional<uint32_t> priority) {
  if (!priority) return u"None";
  switch (static_cast<int32_t>(*priority)) {
    case -1: return u"Non Urgent";
    case 0: return u"Normal";
    case 1: return u"Urgent";
    default: return u"None";
  }
}

std::u16string SensitivityText(std::optional<uint32_t> sensitivity) {
  if (!sensitivity) return u"None";
  switch (*sensitivity) {
    case 1: return u"Personal";
    case 2: return u"Private";
    case 3: return u"Confidential";
    default: return u"None";
  }
}

std::u16string ImportanceText(std::optional<uint32_t> importance) {
  if (!importance) return u" ";
  switch (*importance) {
    case 0: return u"Low";
    case 1: return u"Normal";
    case 2: return u"High";
    default: return u" ";
  }
}
