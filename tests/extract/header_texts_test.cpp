#include "extract/header_texts.h"

#include <gtest/gtest.h>

#include "extract/codepage_text.h"

namespace {

// FILETIME of a UTC date, from days since 1601-01-01.
constexpr uint64_t kTicksPerSecond = 10000000ull;
constexpr uint64_t kUnixEpoch = 11644473600ull * kTicksPerSecond;

uint64_t FromUnix(int64_t seconds) { return kUnixEpoch + static_cast<uint64_t>(seconds) * kTicksPerSecond; }

}  // namespace

TEST(DateText, Form) {
  struct Case {
    uint64_t filetime;
    std::u16string text;
  } cases[] = {
      {0, u"Jan 01, 1601 00:00:00"},
      {FromUnix(1262700191), u"Jan 05, 2010 14:03:11"},
      {FromUnix(951782400), u"Feb 29, 2000 00:00:00"},
      {FromUnix(0) - 1, u"Dec 31, 1969 23:59:59"},
      {FromUnix(253402300799), u"Dec 31, 9999 23:59:59"},
      {FromUnix(253402300800), u"(0x24c85a5e 0xd1c04000)"},  // Jan 01, 10000
      {0xFFFFFFFFFFFFFFFFull, u"(0xffffffff 0xffffffff)"},
      {FromUnix(1262700191) + 9999999, u"Jan 05, 2010 14:03:11"},  // fractions are dropped
  };
  for (const auto& c : cases) EXPECT_EQ(DateText(c.filetime), c.text) << c.filetime;
  EXPECT_EQ(DateText(FromUnix(253402300800)).size(), 23u);
}

TEST(HeaderTables, Flags) {
  struct Case {
    std::optional<uint32_t> flags;
    std::u16string text;
  } cases[] = {
      {0x11, u"Attachments"}, {0x01, u"Read"},       {0, u"Unread"},          {0x400, u"Unread"},
      {0x003, u"Unmodified"}, {0x004, u"Submit"},    {0x008, u"Unsent"},      {0x020, u"From me"},
      {0x040, u"Associated"}, {0x080, u"Resend"},    {0x100, u"RN pending"},  {0x200, u"NRN pending"},
      {0x3FF, u"NRN pending"}, {0x401, u"Read"},     {0x30, u"From me"},      {std::nullopt, u" "},
  };
  for (const auto& c : cases) EXPECT_EQ(FlagsText(c.flags), c.text) << (c.flags ? *c.flags : -1);
}

TEST(HeaderTables, PrioritySensitivityImportanceSize) {
  EXPECT_EQ(PriorityText(0xFFFFFFFFu), u"Non Urgent");
  EXPECT_EQ(PriorityText(0), u"Normal");
  EXPECT_EQ(PriorityText(1), u"Urgent");
  EXPECT_EQ(PriorityText(2), u"None");
  EXPECT_EQ(PriorityText(std::nullopt), u"None");
  EXPECT_EQ(SensitivityText(0), u"None");
  EXPECT_EQ(SensitivityText(1), u"Personal");
  EXPECT_EQ(SensitivityText(2), u"Private");
  EXPECT_EQ(SensitivityText(3), u"Confidential");
  EXPECT_EQ(SensitivityText(4), u"None");
  EXPECT_EQ(SensitivityText(std::nullopt), u"None");
  EXPECT_EQ(ImportanceText(0), u"Low");
  EXPECT_EQ(ImportanceText(1), u"Normal");
  EXPECT_EQ(ImportanceText(2), u"High");
  EXPECT_EQ(ImportanceText(5), u" ");
  EXPECT_EQ(ImportanceText(std::nullopt), u" ");
  EXPECT_EQ(SizeText(1024), u"1024  Bytes");
  EXPECT_EQ(SizeText(0), u"0  Bytes");
  EXPECT_EQ(SizeText(0xFFFFFFFFu), u"-1  Bytes");
  EXPECT_EQ(SizeText(std::nullopt), u" ");
}

TEST(HtmlCodepage, DecodesByTheNamedPageElse1252) {
  const std::string utf8 = "gr\xc3\xbc\xc3\x9f \xe2\x82\xac";
  EXPECT_EQ(DecodeCodepage(utf8, 65001), u"gr\u00fc\u00df \u20ac");
  EXPECT_EQ(DecodeCodepage(utf8, 1252), u"gr\u00c3\u00bc\u00c3\u0178 \u00e2\u201a\u00ac");
  EXPECT_EQ(DecodeCodepage("\x80", 0), u"\u20ac") << "unknown page: 1252";
  EXPECT_EQ(DecodeCodepage("\xcf\xf0\xe8", 1251), u"\u041f\u0440\u0438");
  EXPECT_EQ(DecodeCodepage("\xa4", 28605), u"\u20ac");
  EXPECT_EQ(DecodeCodepage("\x82\xa0", 932), u"\u3042");
  EXPECT_EQ(DecodeCodepage("\x82", 932), u"\u201a") << "invalid in the page: 1252";
  EXPECT_EQ(DecodeCodepage("ok\xff", 65001), u"ok\ufffd");
}
