#include "platform/ole_date.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

namespace platform {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// Days from 1 January 1601 to 30 December 1899.
constexpr double kFiletimeEpochDays = 109205.0;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(int y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

struct Fields {
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

std::optional<double> ToOleDate(const Fields& f) {
  if (f.year < 1 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 ||
      f.day > DaysInMonth(f.year, f.month) || f.hour > 23 || f.minute > 59 || f.second > 59)
    return std::nullopt;
  const double days = static_cast<double>(DaysFromCivil(f.year, f.month, f.day) - DaysFromCivil(1899, 12, 30));
  const double time = (f.hour * 3600.0 + f.minute * 60.0 + f.second) / kSecondsPerDay;
  return days < 0 ? days - time : days + time;
}

// A small cursor over an ASCII text.
class Reader {
 public:
  explicit Reader(std::string text) : s_(std::move(text)) {}
  bool AtEnd() const { return i_ == s_.size(); }
  bool Eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }
  bool Blanks() {  // one or more
    const size_t from = i_;
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
    return i_ > from;
  }
  // 1 to maxDigits decimal digits.
  bool Number(unsigned maxDigits, unsigned* value) {
    size_t n = 0;
    unsigned v = 0;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])) && n < maxDigits) {
      v = v * 10 + static_cast<unsigned>(s_[i_++] - '0');
      ++n;
    }
    *value = v;
    return n > 0 && !(i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])));
  }
  bool Hex8(uint32_t* value) {
    uint32_t v = 0;
    for (int n = 0; n < 8; ++n) {
      if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) return false;
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s_[i_++])));
      v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    *value = v;
    return true;
  }
  bool Word(std::string* word) {
    word->clear();
    while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_])))
      *word += static_cast<char>(std::tolower(static_cast<unsigned char>(s_[i_++])));
    return !word->empty();
  }
  size_t Mark() const { return i_; }
  void Reset(size_t mark) { i_ = mark; }

 private:
  std::string s_;
  size_t i_ = 0;
};

// "hh:mm" or "hh:mm:ss".
bool Time(Reader& r, Fields* f) {
  unsigned h, m, s = 0;
  if (!r.Number(2, &h) || !r.Eat(':') || !r.Number(2, &m)) return false;
  if (r.Eat(':') && !r.Number(2, &s)) return false;
  f->hour = h;
  f->minute = m;
  f->second = s;
  return true;
}

// "Jan 05, 2010[ 14:03:11]"
std::optional<double> RecordDate(Reader r) {
  static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};
  Fields f;
  std::string word;
  if (!r.Word(&word)) return std::nullopt;
  for (unsigned m = 0; m < 12; ++m)
    if (word == kMonths[m]) f.month = m + 1;
  unsigned year;
  if (f.month == 0 || !r.Blanks() || !r.Number(2, &f.day) || !r.Eat(',') || !r.Blanks() || !r.Number(4, &year))
    return std::nullopt;
  f.year = static_cast<int>(year);
  if (r.Blanks() && !Time(r, &f)) return std::nullopt;
  if (!r.AtEnd()) return std::nullopt;
  return ToOleDate(f);
}

// "(0x24c85a5e 0xd1c04000)"
std::optional<double> FiletimeForm(Reader r) {
  uint32_t high, low;
  if (!r.Eat('(') || !r.Eat('0') || !r.Eat('x') || !r.Hex8(&high) || !r.Blanks() || !r.Eat('0') || !r.Eat('x') ||
      !r.Hex8(&low) || !r.Eat(')') || !r.AtEnd())
    return std::nullopt;
  return OleDateFromFiletime((uint64_t{high} << 32) | low);
}

// "2010-01-05[( |T)14:03:11][Z]"
std::optional<double> IsoDate(Reader r) {
  Fields f;
  unsigned year;
  if (!r.Number(4, &year) || !r.Eat('-') || !r.Number(2, &f.month) || !r.Eat('-') || !r.Number(2, &f.day))
    return std::nullopt;
  f.year = static_cast<int>(year);
  if ((r.Eat('T') || r.Blanks()) && !Time(r, &f)) return std::nullopt;
  r.Eat('Z');
  if (!r.AtEnd()) return std::nullopt;
  return ToOleDate(f);
}

// "1/5/2010[ 2:03:11[ AM|PM]]"
std::optional<double> UsDate(Reader r) {
  Fields f;
  unsigned year;
  if (!r.Number(2, &f.month) || !r.Eat('/') || !r.Number(2, &f.day) || !r.Eat('/') || !r.Number(4, &year))
    return std::nullopt;
  f.year = static_cast<int>(year);
  if (r.Blanks()) {
    if (!Time(r, &f)) return std::nullopt;
    const size_t mark = r.Mark();
    std::string half;
    if (r.Blanks() && r.Word(&half)) {
      if ((half != "am" && half != "pm") || f.hour < 1 || f.hour > 12) return std::nullopt;
      f.hour = f.hour % 12 + (half == "pm" ? 12 : 0);
    } else {
      r.Reset(mark);
    }
  }
  if (!r.AtEnd()) return std::nullopt;
  return ToOleDate(f);
}

}  // namespace

double OleDateFromFiletime(unsigned long long filetime) {
  // Whole 100-ns ticks: a submit time keeps its fraction of a second.
  constexpr uint64_t kTicksPerDay = 864000000000u;
  const double days = static_cast<double>(filetime / kTicksPerDay) - kFiletimeEpochDays;
  const double time = static_cast<double>(filetime % kTicksPerDay) / static_cast<double>(kTicksPerDay);
  return days < 0 ? days - time : days + time;
}

std::optional<double> ParseOleDate(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c == 0 || c > 0x7E) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  const size_t first = ascii.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  ascii = ascii.substr(first, ascii.find_last_not_of(' ') - first + 1);
  for (auto form : {RecordDate, FiletimeForm, IsoDate, UsDate})
    if (auto date = form(Reader(ascii))) return date;
  return std::nullopt;
}

double OleDateOrZero(std::u16string_view text) { return ParseOleDate(text).value_or(0.0); }

}  // namespace platform
