#include "extract/email_export.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/extract/scan_fixture.h"

using testsupport::FakeScanWindow;
using testsupport::U16;
using testsupport::U8;

namespace {

class EmailExportTest : public testsupport::ScanTest {
 protected:
  // Scans one message made by `fill` in an Inbox and returns its record.
  const MailRecord& One(const std::function<void(pstw::Message&)>& fill) {
    ClearRecordLists();
    pstw::PstBuilder pst;
    fill(Top(pst).addFolder("Inbox").addMessage());
    FakeScanWindow window;
    EXPECT_TRUE(Scan(pst, window, "one" + std::to_string(++n_) + ".pst"));
    EXPECT_EQ(g_mailRecords.Count(), 1u);
    static const MailRecord empty;
    return g_mailRecords.Head() ? *g_mailRecords.Head() : empty;
  }
  int n_ = 0;
};

std::string Show(const Text& t) { return t ? "\"" + U8(*t) + "\"" : "(absent)"; }

}  // namespace

TEST_P(EmailExportTest, HeaderTables) {
  struct Case {
    const char* name;
    std::function<void(pstw::Message&)> fill;
    Text MailRecord::*field;
    Text expected;
  } cases[] = {
      {"flags 0x11", [](auto& m) { m.setInt32(0x0E07, 0x11); }, &MailRecord::flagsText, u"Attachments"},
      {"flags 0x01", [](auto& m) { m.setInt32(0x0E07, 0x01); }, &MailRecord::flagsText, u"Read"},
      {"flags 0", [](auto& m) { m.setInt32(0x0E07, 0); }, &MailRecord::flagsText, u"Unread"},
      {"flags 0x400", [](auto& m) { m.setInt32(0x0E07, 0x400); }, &MailRecord::flagsText, u"Unread"},
      {"no flags", [](auto&) {}, &MailRecord::flagsText, u" "},
      {"importance 5", [](auto& m) { m.setInt32(0x0017, 5); }, &MailRecord::importanceText, u" "},
      {"importance 2", [](auto& m) { m.setInt32(0x0017, 2); }, &MailRecord::importanceText, u"High"},
      {"priority 2", [](auto& m) { m.setInt32(0x0026, 2); }, &MailRecord::priorityText, u"None"},
      {"priority -1", [](auto& m) { m.setInt32(0x0026, -1); }, &MailRecord::priorityText, u"Non Urgent"},
      {"no priority", [](auto&) {}, &MailRecord::priorityText, u"None"},
      {"sensitivity 3", [](auto& m) { m.setInt32(0x0036, 3); }, &MailRecord::sensitivityText, u"Confidential"},
      {"sensitivity 1", [](auto& m) { m.setInt32(0x0036, 1); }, &MailRecord::sensitivityText, u"Personal"},
      {"size 1024", [](auto& m) { m.setInt32(0x0E08, 1024); }, &MailRecord::sizeText, u"1024  Bytes"},
      {"no size", [](auto&) {}, &MailRecord::sizeText, u" "},
      {"subject", [](auto& m) { m.setString(0x0037, "Re: plans -- notes"); }, &MailRecord::subject,
       u"Re- plans  notes"},
      {"no subject", [](auto&) {}, &MailRecord::subject, std::nullopt},
      {"blank subject", [](auto& m) { m.setString(0x0037, " "); }, &MailRecord::subject, std::nullopt},
      {"delivery 0", [](auto& m) { m.setTime(0x0E06, 0); }, &MailRecord::deliveryTime, u"Jan 01, 1601 00:00:00"},
      {"no delivery", [](auto&) {}, &MailRecord::deliveryTime, u""},
      {"year past 9999", [](auto& m) { m.setTime(0x0E06, 0x24C85A5ED1C04000ull); }, &MailRecord::deliveryTime,
       u"(0x24c85a5e 0xd1c04000)"},
      {"modified", [](auto& m) { m.setTime(0x3008, pstw::filetime(2010, 1, 5, 14, 3, 11)); },
       &MailRecord::modificationTime, u"Jan 05, 2010 14:03:11"},
      {"creation and submit",
       [](auto& m) {
         m.setTime(0x3007, pstw::filetime(2011, 2, 3));
         m.setTime(0x0039, pstw::filetime(2012, 4, 5));
       },
       &MailRecord::creationTime, u"Feb 03, 2011 00:00:00"},
      {"submit only", [](auto& m) { m.setTime(0x0039, pstw::filetime(2012, 4, 5)); }, &MailRecord::creationTime,
       u"Apr 05, 2012 00:00:00"},
      {"neither", [](auto&) {}, &MailRecord::creationTime, u"None"},
      {"no sender", [](auto&) {}, &MailRecord::senderName, u"Unknown"},
      {"no sender address", [](auto&) {}, &MailRecord::senderAddress, u"Unknown"},
      {"sender", [](auto& m) { m.setString(0x0C1A, "Ann \xc3\x85str\xc3\xb6m"); }, &MailRecord::senderName,
       u"Ann \u00c5str\u00f6m"},
      {"sender address", [](auto& m) { m.setString(0x0C1F, "ann@example.com"); }, &MailRecord::senderAddress,
       u"ann@example.com"},
      // ANSI files hold 8-bit texts; the scan reads them as Windows-1252,
      // its own special characters (0x80-0x9F) included.
      {"Windows-1252 specials",
       [](auto& m) { m.setString(0x0C1A, "\xe2\x80\x9cZo\xc3\xab\xe2\x80\x9d \xe2\x80\x93 5 \xe2\x82\xac"); },
       &MailRecord::senderName, u"\u201cZo\u00eb\u201d \u2013 5 \u20ac"},
      {"beyond Windows-1252", [](auto& m) { m.setString(0x0C1A, "\xce\xa9mega \xe2\x86\x92 \xe2\x82\xac"); },
       &MailRecord::senderName, Stored(u"\u03a9mega \u2192 \u20ac")},
      // Characters beyond the BMP, which libpff's own UTF-16 conversion
      // pairs wrongly, come through whole.
      {"beyond the BMP", [](auto& m) { m.setString(0x0C1A, "Sales \xf0\x9f\x93\x88 \xf0\x9f\x91\x8b"); },
       &MailRecord::senderName, Stored(u"Sales \U0001F4C8 \U0001F44B")},
      {"blank sender", [](auto& m) { m.setString(0x0C1A, " "); }, &MailRecord::senderName, std::nullopt},
      {"no recipients", [](auto&) {}, &MailRecord::toText, u""},
      {"no attachments", [](auto&) {}, &MailRecord::attachmentList, u""},
  };
  for (const auto& c : cases) {
    const MailRecord& r = One(c.fill);
    EXPECT_EQ(r.*c.field, c.expected) << c.name << ": got " << Show(r.*c.field);
  }
  // No body is an empty one, which is not an absent one.
  EXPECT_EQ(BodyText(One([](auto&) {}).body), Text(u"")) << "no body";
}

TEST_P(EmailExportTest, LongTextsAreKeptWhole) {
  const std::string subject(70000, 'S');
  const std::string sender(70000, 'n');
  const MailRecord& r = One([&](pstw::Message& m) {
    m.setString(0x0037, subject);
    m.setString(0x0C1A, sender);
  });
  EXPECT_EQ(r.subject->size(), subject.size());
  EXPECT_EQ(r.senderName->size(), sender.size());
}

TEST_P(EmailExportTest, RowsComeOnTopInScanOrderWithTheRecordsTexts) {
  pstw::PstBuilder pst;
  auto& inbox = Top(pst).addFolder("Inbox");
  for (int i = 0; i < 3; ++i) {
    auto& m = inbox.addMessage();
    m.setString(0x0037, "subject " + std::to_string(i));
    m.setString(0x0C1A, "sender " + std::to_string(i));
    m.setTime(0x0E06, pstw::filetime(2020, 1, 1 + i));
    m.setInt32(0x0E08, 100 + i);
    m.setInt32(0x0E07, 1);
    m.setInt32(0x0026, 1);
    m.setInt32(0x0036, 2);
    m.setInt32(0x0017, 0);
  }
  FakeScanWindow window;
  const int32_t before = g_recordNumber.load();
  ASSERT_TRUE(Scan(pst, window));
  const auto rows = window.Rows();
  const auto mails = All(g_mailRecords);
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(mails.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& row = rows[2 - i];  // the last message scanned is the top row
    const MailRecord& r = *mails[i];
    EXPECT_EQ(r.recordNumber, before + 1 + static_cast<int32_t>(i));
    EXPECT_EQ(row.recordNumber, r.recordNumber);
    const std::array<Text, 10> columns{r.senderName,   r.subject,      r.deliveryTime, r.creationTime,
                                       r.modificationTime, r.sizeText, r.flagsText,    r.priorityText,
                                       r.sensitivityText, r.importanceText};
    EXPECT_EQ(row.columns, columns);
  }
  EXPECT_EQ(*mails[0]->subject, u"subject 0");
  EXPECT_EQ(*mails[2]->sizeText, u"102  Bytes");
  EXPECT_EQ(*mails[1]->deliveryTime, u"Jan 02, 2020 00:00:00");
  EXPECT_EQ(*mails[0]->priorityText, u"Urgent");
  EXPECT_EQ(*mails[0]->sensitivityText, u"Private");
  EXPECT_EQ(*mails[0]->importanceText, u"Low");
  EXPECT_EQ(*mails[0]->flagsText, u"Read");
}

TEST_P(EmailExportTest, AnEmbeddedMessageLeavesTheOuterScratchAsItWas) {
  pstw::PstBuilder pst;
  auto& outer = Top(pst).addFolder("Inbox").addMessage();
  outer.setString(0x0037, "outer");
  outer.setBody("outer body");
  outer.addRecipient("Outer To", "o@example.com");
  outer.attachFile("first.txt", testsupport::B("1"));
  auto& att = outer.addAttachment();
  att.setString(0x3001, "inner item");
  auto& inner = att.embedMessage();
  inner.setString(0x0037, "inner");
  inner.setHtml("<b>inner</b>");
  inner.addRecipient("Inner To", "i@example.com");
  inner.attachFile("inner.txt", testsupport::B("2"));
  outer.attachFile("last.txt", testsupport::B("3"));
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  const auto mails = All(g_mailRecords);
  ASSERT_EQ(mails.size(), 2u);
  const MailRecord& in = *mails[0];
  const MailRecord& out = *mails[1];
  EXPECT_EQ(*in.subject, u"inner");
  EXPECT_EQ(*in.toText, u"Inner To ;");
  EXPECT_EQ(in.bodyKind, BodyKind::kHtml);
  EXPECT_EQ(*out.toText, u"Outer To ;");
  EXPECT_EQ(*BodyText(out.body), u"outer body");
  EXPECT_EQ(out.bodyKind, BodyKind::kPlainText);
  const std::u16string dir = platform::BackslashedText(AttachmentDir());
  EXPECT_EQ(*out.attachmentList, dir + u"\\first.txt ;" + dir + u"\\inner item ;" + dir + u"\\last.txt ;");
  EXPECT_EQ(*in.attachmentList, dir + u"\\inner.txt ;");
  EXPECT_EQ(*in.folderName, u"inner item");
}

INSTANTIATE_SCAN_SUITE(EmailExportTest);
