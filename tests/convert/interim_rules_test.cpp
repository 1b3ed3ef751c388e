// The leaf-name rule, the confined join and the date-text parser the
// conversion builds its paths and dates with.
#include "convert/interim_rules.h"

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

using convert::interim::JoinUnder;
using convert::interim::OleDateFromText;
using convert::interim::SafeLeafName;

TEST(JoinUnder, HostileFolderPathsStayInsideTheRoot) {
  const std::filesystem::path root = "/out/run";
  struct Case {
    std::u16string relative;
    std::string expected;
  } cases[] = {
      {u"\\Top-of-Personal-Folders\\Inbox", "/out/run/Top-of-Personal-Folders/Inbox"},
      {u"\\\\Top\\\\Inbox\\", "/out/run/Top/Inbox"},
      {u"\\..\\..\\etc", "/out/run/%2E%2E/%2E%2E/etc"},
      {u"\\.\\x", "/out/run/%2E/x"},
      {u"\\a/b\\c", "/out/run/a%2Fb/c"},
      {u"\\100%", "/out/run/100%25"},
      {u"", "/out/run"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinUnder(root, c.relative).string(), c.expected) << c.expected;
}

TEST(JoinUnder, LongComponentsAreCutAndKeptApart) {
  const auto a = JoinUnder("/r", u"\\" + std::u16string(300, u'L'));
  const auto b = JoinUnder("/r", u"\\" + std::u16string(299, u'L') + u"M");
  EXPECT_LE(a.filename().string().size(), 255u);
  EXPECT_LE(b.filename().string().size(), 255u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), "/r");
}

TEST(SafeLeafName, Table) {
  struct Case {
    std::u16string name;
    std::u16string expected;
  } cases[] = {
      {u"report:2010?.doc", u"report_2010_.doc"},
      {u"../x", u".._x"},
      {u"..", u"fallback"},
      {u".", u"fallback"},
      {u"", u"fallback"},
      {u"a\tb", u"a_b"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeLeafName(c.name, u"fallback"), c.expected) << testsupport::U8(c.name);
  const std::u16string longName = std::u16string(300, u'\u00e9') + u".pdf";
  const std::u16string fitted = SafeLeafName(longName, u"x");
  EXPECT_LE(testsupport::U8(fitted).size(), 255u);
  EXPECT_EQ(fitted.substr(fitted.size() - 4), u".pdf");
}

TEST(OleDateFromText, Table) {
  struct Case {
    std::u16string text;
    std::optional<double> expected;
  } cases[] = {
      {u"Jan 05, 2010 14:03:11", 40183.0 + (14 * 3600 + 3 * 60 + 11) / 86400.0},
      {u"Dec 30, 1899 00:00:00", 0.0},
      {u"Dec 29, 1899 06:00:00", -1.25},
      {u"Feb 29, 2012 00:00:00", 40968.0},
      {u"Feb 29, 2011 00:00:00", std::nullopt},
      {u"2010-01-05 14:03:11", 40183.0 + (14 * 3600 + 3 * 60 + 11) / 86400.0},
      {u"2010-01-05T14:03:11Z", 40183.0 + (14 * 3600 + 3 * 60 + 11) / 86400.0},
      {u"None", std::nullopt},
      {u"", std::nullopt},
      {u"(0x24c85a5e 0xd1c04000)", std::nullopt},
      {u"Jan 05, 2010 14:03:11 junk", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = OleDateFromText(c.text);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << testsupport::U8(c.text);
    if (got) {
      EXPECT_NEAR(*got, *c.expected, 1e-9) << testsupport::U8(c.text);
    }
  }
}

}  // namespace
