#include "platform/ole_date.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_env.h"

using testsupport::U8;

// Expected values worked out apart from the parser: whole days between the
// dates by a calendar, plus seconds / 86400.
TEST(OleDate, TextsToDates) {
  constexpr double kJan05_2010 = 40183.0;
  constexpr double k140311 = (14 * 3600 + 3 * 60 + 11) / 86400.0;
  struct Case {
    std::u16string text;
    std::optional<double> date;
  } cases[] = {
      // The records' own date texts.
      {u"Jan 05, 2010 14:03:11", kJan05_2010 + k140311},
      {u"Dec 30, 1899 00:00:00", 0.0},
      {u"Dec 29, 1899 06:00:00", -1.25},  // before the epoch the fraction counts forward
      {u"Jan 01, 1601 00:00:00", -109205.0},
      {u"Feb 29, 2000 00:00:00", 36585.0},
      {u"Dec 31, 9999 23:59:59", 2958465.0 + 86399 / 86400.0},
      {u"jan 05, 2010", kJan05_2010},
      {u"  Jan 05, 2010 14:03:11 ", kJan05_2010 + k140311},
      // Past the year 9999 the records keep the FILETIME halves.
      {u"(0x24c85a5e 0xd1c04000)", 2958466.0},  // Jan 01, 10000
      {u"(0x1ca8e1b 0x4b6b8d80)", std::nullopt},  // eight hex digits each, or nothing
      {u"(0x00000000 0x00000000)", -109205.0},
      // Common forms.
      {u"2010-01-05 14:03:11", kJan05_2010 + k140311},
      {u"2010-01-05T14:03:11Z", kJan05_2010 + k140311},
      {u"2010-01-05", kJan05_2010},
      {u"1/5/2010 2:03:11 PM", kJan05_2010 + k140311},
      {u"1/5/2010 12:00:00 AM", kJan05_2010},
      {u"1/5/2010 12:30 PM", kJan05_2010 + 0.5 + 30 * 60 / 86400.0},
      {u"01/05/2010 14:03:11", kJan05_2010 + k140311},
      {u"1/5/2010", kJan05_2010},
      // What does not parse.
      {u"None", std::nullopt},
      {u"", std::nullopt},
      {u" ", std::nullopt},
      {u"garbage", std::nullopt},
      {u"Jan 05, 2010 14:03:11 trailing", std::nullopt},
      {u"Feb 30, 2010 00:00:00", std::nullopt},
      {u"Feb 29, 2010 00:00:00", std::nullopt},
      {u"Jan 05, 2010 25:00:00", std::nullopt},
      {u"Jan 05, 2010 14:60:00", std::nullopt},
      {u"Foo 05, 2010 14:03:11", std::nullopt},
      {u"2010-13-01", std::nullopt},
      {u"13/5/2010", std::nullopt},
      {u"1/5/2010 13:00:00 PM", std::nullopt},
      {u"1/5/2010 0:00:00 AM", std::nullopt},
      {u"Jan 05, 0000 00:00:00", std::nullopt},
      {u"Jan\u00a005, 2010", std::nullopt},
      {std::u16string(u"Jan 05, 2010\0", 13), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.text));
    const auto date = platform::ParseOleDate(c.text);
    ASSERT_EQ(date.has_value(), c.date.has_value());
    if (date) {
      EXPECT_NEAR(*date, *c.date, 1e-9);
    }
    EXPECT_NEAR(platform::OleDateOrZero(c.text), c.date.value_or(0.0), 1e-9);
  }
}
