// MSG files written through the component's dispatch operations, read back by
// independent readers: every field given, attachment bytes, embedded
// messages two levels deep, Unicode names, and the MSG limits.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "component/messaging_component.h"
#include "platform/messaging_ids.h"
#include "tests/component/msg_readers.h"
#include "tests/support/test_env.h"

namespace {

using componenttest::JsonString;
using componenttest::ReaderFaults;
using platform::DispatchPtr;
using platform::OleDate;
using platform::Variant;
using testsupport::U16;
namespace m = messaging;

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = char(gen());
  return s;
}

class ReadersTest : public ::testing::Test {
 protected:
  ReadersTest() {
    session_ = component::CreateSession();
    session_->Call(m::kInitialiseSession, {Variant(), Variant(), Variant(), Variant(), Variant(), Variant()});
    items_ = session_->Call(m::kDefaultFolderOfKind, {int32_t(16)}).dispatch()->Get(m::kItemCollection).dispatch();
  }
  DispatchPtr NewMail() { return items_->Call(m::kAddItemOfKind, {int32_t(m::kItemKindMail)}).dispatch(); }
  std::filesystem::path Save(const DispatchPtr& item, const std::string& name) {
    const auto path = scratch_ / name;
    item->Call(m::kSaveToFile, {U16(path.string()), int32_t(m::kSaveFormatMsg)});
    return path;
  }
  std::string File(const std::string& name, const std::string& bytes) {
    testsupport::WriteFile(scratch_ / name, bytes);
    return (scratch_ / name).string();
  }

  testsupport::ScratchDir scratch_;
  DispatchPtr session_;
  DispatchPtr items_;
};

// The mail is built in three layers: a top mail with two recipients and two file attachments, an
// embedded message with its own recipient and attachment, and a deepest message with one
// attachment. Everything is saved once and then checked against a single expected JSON tree.
TEST_F(ReadersTest, MailWithRecipientsAttachmentsAndNestedMessagesSurvivesEveryReader) {
  DispatchPtr mail = NewMail();
  // Both sender texts use the "Name<address>" form. The expected JSON shows that the readers find
  // it split into senderName and senderEmail.
  mail->Put(m::kSenderTextA, u"Ann Example<ann@example.com>");
  mail->Put(m::kSenderTextB, u"Ann Example<ann@example.com>");
  mail->Put(m::kSubjectText, u"RE: Quarterly report");
  mail->Put(m::kDateA, OleDate{40183.58});
  mail->Put(m::kDateB, OleDate{40183.58});
  mail->Put(m::kFlagA, true);
  mail->Put(m::kFlagB, true);
  mail->Put(m::kBodyText, u"Hello Bob,\r\nthe report is attached.\r\n");
  // The fourth argument picks the recipient type. The readers report these two as "to" and "cc".
  mail->Call(m::kAddRecipient, {u"Bob Builder", u"bob@example.com", u"SMTP", int32_t(m::kRecipientTo)});
  mail->Call(m::kAddRecipient, {u"Carol", u"carol@example.com", u"SMTP", int32_t(m::kRecipientCc)});
  const std::string big = File("report.pdf", RandomBytes(60000, 1));  // past the mini stream cutoff
  // This file is well under the cutoff, so one attachment lives in the mini stream and the other
  // in regular sectors.
  const std::string small = File("notes.txt", "three small lines\nof notes\nhere\n");
  mail->Call(m::kAddAttachment, {U16(big)});
  mail->Call(m::kAddAttachment, {U16(small)});

  // kAddEmbeddedMessage returns an attachment whose kEmbeddedMessage is the inner item, and that
  // item is filled in like a top-level mail. The deepest message is added the same way on the
  // inner item, which gives two levels.
  DispatchPtr inner = mail->Call(m::kAddEmbeddedMessage).dispatch()->Get(m::kEmbeddedMessage).dispatch();
  inner->Put(m::kSubjectText, u"Forwarded once");
  inner->Put(m::kSenderTextA, u"Dan<dan@example.org>");
  inner->Put(m::kBodyText, u"Inner body");
  inner->Call(m::kAddRecipient, {u"Eve", u"eve@example.org", u"SMTP", int32_t(m::kRecipientTo)});
  const std::string innerFile = File("inner.bin", RandomBytes(5000, 2));
  inner->Call(m::kAddAttachment, {U16(innerFile)});
  DispatchPtr deepest = inner->Call(m::kAddEmbeddedMessage).dispatch()->Get(m::kEmbeddedMessage).dispatch();
  deepest->Put(m::kSubjectText, u"Forwarded twice");
  deepest->Put(m::kBodyText, u"Deepest body");
  const std::string deepFile = File("deep.txt", "at the bottom");
  deepest->Call(m::kAddAttachment, {U16(deepFile)});

  const auto path = Save(mail, "report.msg");
  // In the expected tree, "normalizedSubject" is the subject without its "RE: " prefix. Each
  // embedded attachment is named by its own message's subject rather than by a file name.
  const std::string expect = R"({
    "subject": "RE: Quarterly report", "senderName": "Ann Example", "senderEmail": "ann@example.com",
    "body": "Hello Bob,\r\nthe report is attached.\r\n", "messageClass": "IPM.Note",
    "fields": {"normalizedSubject": "Quarterly report"},
    "recipients": [{"name": "Bob Builder", "email": "bob@example.com", "type": "to"},
                   {"name": "Carol", "email": "carol@example.com", "type": "cc"}],
    "attachments": [
      {"name": "report.pdf", "file": )" + JsonString(big) + R"(},
      {"name": "notes.txt", "file": )" + JsonString(small) + R"(},
      {"name": "Forwarded once", "embedded": {
        "subject": "Forwarded once", "senderName": "Dan", "senderEmail": "dan@example.org", "body": "Inner body",
        "recipients": [{"name": "Eve", "email": "eve@example.org", "type": "to"}],
        "attachments": [
          {"name": "inner.bin", "file": )" + JsonString(innerFile) + R"(},
          {"name": "Forwarded twice", "embedded": {
            "subject": "Forwarded twice", "body": "Deepest body",
            "attachments": [{"name": "deep.txt", "file": )" + JsonString(deepFile) + R"(}]}}]}}]})";
  // An empty string means no reader found a difference from the expected JSON.
  EXPECT_EQ(ReaderFaults(path, expect), "");
}

TEST_F(ReadersTest, CyrillicCjkAndEmojiSurviveInSubjectNamesAndAttachmentNames) {
  // The texts include characters outside the Basic Multilingual Plane, which take surrogate pairs
  // in UTF-16.
  const std::string subject = "Отчёт 報告書 📎 final";
  const std::string sender = "Ёлка 山田 🎄";
  const std::string recipient = "Борис 李 😀";
  const std::string attachment = "файл_資料_🗂.txt";
  DispatchPtr mail = NewMail();
  mail->Put(m::kSubjectText, U16(subject));
  mail->Put(m::kSenderTextA, U16(sender + "<yolka@example.com>"));
  mail->Put(m::kSenderTextB, U16(sender + "<yolka@example.com>"));
  mail->Put(m::kBodyText, U16("Тело письма 本文 🙂"));
  mail->Call(m::kAddRecipient, {U16(recipient), u"boris@example.com", u"SMTP", int32_t(m::kRecipientTo)});
  const std::string file = File("data.txt", "payload");
  DispatchPtr a = mail->Call(m::kAddAttachment, {U16(file)}).dispatch();
  // This tag replaces the name the attachment took from "data.txt". The expected JSON names it by
  // `attachment`, while its bytes still come from `file`.
  a->Call(m::kSetProperty, {int32_t(0x3707001F), U16(attachment)});
  const auto path = Save(mail, "unicode.msg");
  const std::string expect = "{\"subject\": " + JsonString(subject) + ", \"senderName\": " + JsonString(sender) +
                             ", \"senderEmail\": \"yolka@example.com\", \"body\": " +
                             JsonString("Тело письма 本文 🙂") + ", \"recipients\": [{\"name\": " +
                             JsonString(recipient) + ", \"email\": \"boris@example.com\", \"type\": \"to\"}]," +
                             " \"attachments\": [{\"name\": " + JsonString(attachment) + ", \"file\": " +
                             JsonString(file) + "}]}";
  EXPECT_EQ(ReaderFaults(path, expect), "");
}

// 8-bit strings are read in the code page their message names, whenever it
// is set: the message's, its recipients' and attachments' strings, and an
// embedded message's in its own.
TEST_F(ReadersTest, EightBitStringsAreReadInTheirMessagesCodePage) {
  // 8-bit values go in as byte vectors, so no text conversion happens before the component sees
  // them.
  auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  DispatchPtr mail = NewMail();
  mail->Call(m::kSetProperty, {int32_t(0x0037001E), bytes("\xce\xf2\xf7\xb8\xf2")});  // before the code page
  mail->Call(m::kSetProperty, {int32_t(0x0C1A001E), bytes("\xc0\xed\xed\xe0")});
  mail->Call(m::kSetProperty, {int32_t(0x1000001E), bytes("\xcf\xf0\xe8\xe2\xe5\xf2")});
  // This is set after the subject, yet the expected subject is still read in this code page, so
  // the order of setting does not matter.
  mail->Call(m::kSetProperty, {int32_t(0x3FFD0003), int32_t(1251)});
  DispatchPtr r =
      mail->Call(m::kAddRecipient, {u"x", u"boris@example.com", u"SMTP", int32_t(m::kRecipientTo)}).dispatch();
  // This 8-bit display name replaces the "x" given to kAddRecipient.
  r->Call(m::kSetProperty, {int32_t(0x3001001E), bytes("\xc1\xee\xf0\xe8\xf1")});
  const std::string file = File("data.txt", "payload");
  DispatchPtr a = mail->Call(m::kAddAttachment, {U16(file)}).dispatch();
  a->Call(m::kSetProperty, {int32_t(0x3707001E), bytes("\xf4\xe0\xe9\xeb.txt")});
  DispatchPtr inner = mail->Call(m::kAddEmbeddedMessage).dispatch()->Get(m::kEmbeddedMessage).dispatch();
  // The inner message names its own code page, and its 8-bit subject is read in that one instead
  // of the parent's.
  inner->Call(m::kSetProperty, {int32_t(0x3FFD0003), int32_t(932)});
  inner->Call(m::kSetProperty, {int32_t(0x0037001E), bytes("\x93\xfa\x96\x7b")});  // Shift-JIS
  DispatchPtr plain = mail->Call(m::kAddEmbeddedMessage).dispatch()->Get(m::kEmbeddedMessage).dispatch();
  plain->Call(m::kSetProperty, {int32_t(0x0037001E), bytes("caf\xe9 \x80")});  // none named: Windows-1252
  const auto path = Save(mail, "cyrillic.msg");
  // Each embedded attachment is named by its message's subject, so each of the two embedded
  // entries shows the same text twice.
  EXPECT_EQ(ReaderFaults(path, R"({"subject": "Отчёт", "senderName": "Анна", "body": "Привет",
      "recipients": [{"name": "Борис", "email": "boris@example.com", "type": "to"}],
      "attachments": [{"name": "файл.txt", "file": )" +
                                   JsonString(file) + R"(},
                      {"name": "日本", "embedded": {"subject": "日本"}},
                      {"name": "café €", "embedded": {"subject": "café €"}}]})"),
            "");
}

TEST_F(ReadersTest, RecipientsTextBecomesToRecipientsWhenNoneWereAdded) {
  DispatchPtr mail = NewMail();
  mail->Put(m::kSubjectText, u"Plain list");
  mail->Put(m::kSenderTextA, u"Solo");
  // The entries are separated by ';' and the last one is empty. The expected list holds two "to"
  // recipients, with the bare address serving as both name and address.
  mail->Put(m::kRecipientsText, u"Bob Builder <bob@example.com> ;carol@example.com ;");
  mail->Put(m::kBodyText, u"x");
  const auto path = Save(mail, "list.msg");
  EXPECT_EQ(ReaderFaults(path, R"({"subject": "Plain list", "senderName": "Solo",
      "recipients": [{"name": "Bob Builder", "email": "bob@example.com", "type": "to"},
                     {"name": "carol@example.com", "email": "carol@example.com", "type": "to"}]})"),
            "");
}

TEST_F(ReadersTest, HtmlAndRtfBodiesAreKept) {
  DispatchPtr mail = NewMail();
  mail->Put(m::kSubjectText, u"Formatted");
  mail->Put(m::kSenderTextA, u"Ann<ann@example.com>");
  mail->Put(m::kHtmlBodyText, u"<html><body><p>Hello <b>HTML</b> Grüße</p></body></html>");
  // Body format code 2 goes with the HTML text set above. The expected "html" is only the text
  // inside the paragraph, while the RTF must come back unchanged.
  mail->Put(m::kBodyFormatCode, int32_t(2));
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\pard hello world hello world hello world}\r\n";
  // 300 small groups cycling through seven line numbers make the RTF long and repetitive. The
  // readers must still return it character for character.
  for (int i = 0; i < 300; ++i) rtf += "{\\par line " + std::to_string(i % 7) + " of the body}";
  mail->Put(m::kRtfBodyText, U16(rtf));
  const auto path = Save(mail, "formatted.msg");
  EXPECT_EQ(ReaderFaults(path, "{\"subject\": \"Formatted\", \"html\": \"Hello <b>HTML</b> Grüße\", \"rtf\": " +
                                   JsonString(rtf) + "}"),
            "");
}

TEST_F(ReadersTest, ContactSavedIntoAFolderCarriesItsFields) {
  // The folder is the scratch directory itself, so kSaveItem writes the contact there under a name
  // of its own rather than through kSaveToFile.
  DispatchPtr folder = session_->Call(m::kFolderForPath, {U16(scratch_.path().string())}).dispatch();
  DispatchPtr contact = folder->Get(m::kItemCollection).dispatch()->Call(m::kAddItemOfKind, {int32_t(2)}).dispatch();
  contact->Put(m::kContactFullName, u"Jane Q. Doe");
  contact->Put(m::kContactGivenName, u"Jane");
  contact->Put(m::kContactSurname, u"Doe");
  contact->Put(m::kContactMobilePhone, u"+1 555 0100");
  contact->Put(m::kContactCompanyName, u"Example Ltd");
  contact->Put(m::kContactBusinessCity, u"Springfield");
  contact->Put(m::kBodyText, u"Met at the fair.");
  contact->Put(m::kFlagB, true);
  contact->Call(m::kSaveItem);
  // The file name comes from the full name, not the given name and surname.
  const auto path = scratch_ / "Jane Q. Doe.msg";
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ReaderFaults(path, R"({"messageClass": "IPM.Contact", "body": "Met at the fair.",
      "fields": {"givenName": "Jane", "surname": "Doe", "mobileTelephoneNumber": "+1 555 0100",
                 "companyName": "Example Ltd", "workAddressCity": "Springfield"}})"),
            "");
}

// A contact's 8-bit display name names its file in the contact's code page.
TEST_F(ReadersTest, ContactFileNamedInItsCodePage) {
  DispatchPtr folder = session_->Call(m::kFolderForPath, {U16(scratch_.path().string())}).dispatch();
  DispatchPtr contact = folder->Get(m::kItemCollection).dispatch()->Call(m::kAddItemOfKind, {int32_t(2)}).dispatch();
  // As in the mail test, the display name's bytes are set before the code page. The asserted file
  // name is their reading in code page 1251.
  contact->Call(m::kSetProperty, {int32_t(0x3001001E), std::vector<uint8_t>{0xC0, 0xED, 0xED, 0xE0}});
  contact->Call(m::kSetProperty, {int32_t(0x3FFD0003), int32_t(1251)});
  contact->Call(m::kSaveItem);
  EXPECT_TRUE(std::filesystem::exists(scratch_ / "Анна.msg"));
}

// Nothing put at all, an empty attachment and an empty embedded message:
// zero-length streams and objects with only the defaults.
TEST_F(ReadersTest, EmptyMailEmptyAttachmentAndEmptyEmbeddedMessage) {
  DispatchPtr mail = NewMail();
  const std::string empty = File("empty.dat", "");
  mail->Call(m::kAddAttachment, {U16(empty)});
  // An attachment made from an empty byte vector has no file name of its own, so one is set. The
  // expected JSON compares its data with the same empty file.
  mail->Call(m::kAddAttachment, {std::vector<uint8_t>{}}).dispatch()->Call(m::kSetProperty, {int32_t(0x3707001F), u"none.bin"});
  // Nothing is put into this embedded message. The readers see only its default message class, and
  // the attachment has no name.
  mail->Call(m::kAddEmbeddedMessage);
  const auto path = Save(mail, "empty.msg");
  EXPECT_EQ(ReaderFaults(path, "{\"messageClass\": \"IPM.Note\", \"recipients\": [], \"attachments\": ["
                               "{\"name\": \"empty.dat\", \"file\": " + JsonString(empty) + "},"
                               "{\"name\": \"none.bin\", \"file\": " + JsonString(empty) + "},"
                               "{\"embedded\": {\"messageClass\": \"IPM.Note\"}}]}"),
            "");
}

// 9 MB of data need 144 FAT sectors, more than the header's 109 slots: the
// rest are listed in a DIFAT sector.
TEST_F(ReadersTest, AnAttachmentLargeEnoughForDifatSectors) {
  DispatchPtr mail = NewMail();
  mail->Put(m::kSubjectText, u"Large");
  const std::string big = File("large.bin", RandomBytes(9 * 1024 * 1024, 3));
  mail->Call(m::kAddAttachment, {U16(big)});
  const auto path = Save(mail, "large.msg");
  EXPECT_EQ(ReaderFaults(path, "{\"subject\": \"Large\", \"attachments\": [{\"name\": \"large.bin\", \"file\": " +
                                   JsonString(big) + "}]}"),
            "");
}

// The MSG limit of 2,048 recipients and 2,048 attachments: the directory
// holds over 4,000 siblings in the root storage.
TEST_F(ReadersTest, MostRecipientsAndAttachmentsAnMsgHolds) {
  DispatchPtr mail = NewMail();
  mail->Put(m::kSubjectText, u"Crowded");
  std::string recipients = "[";
  for (int i = 0; i < 2048; ++i) {
    const std::string n = std::to_string(i);
    // The types cycle through 1, 2 and 3, which the readers report as to, cc and bcc, matching the
    // expected string built below.
    mail->Call(m::kAddRecipient, {U16("R" + n), U16("r" + n + "@example.com"), u"SMTP", int32_t(1 + i % 3)});
    // Each attachment's bytes are just its index written in decimal, and it is named a<i>.txt.
    DispatchPtr a = mail->Call(m::kAddAttachment, {std::vector<uint8_t>(n.begin(), n.end())}).dispatch();
    a->Call(m::kSetProperty, {int32_t(0x3707001F), U16("a" + n + ".txt")});
    recipients += std::string(i ? "," : "") + "{\"name\": \"R" + n + "\", \"email\": \"r" + n + "@example.com\", \"type\": \"" +
                  (i % 3 == 0 ? "to" : i % 3 == 1 ? "cc" : "bcc") + "\"}";
  }
  // Past the limit, a further recipient or attachment is refused with a DispatchError, and the
  // mail stays at 2,048 of each.
  EXPECT_THROW(mail->Call(m::kAddRecipient, {u"one", u"too@many.com", u"SMTP", int32_t(1)}), platform::DispatchError);
  EXPECT_THROW(mail->Call(m::kAddAttachment, {std::vector<uint8_t>{1}}), platform::DispatchError);
  const auto path = Save(mail, "crowded.msg");
  // StructureFaults checks the compound file's structure only. The recipients are checked below by
  // a single reader.
  EXPECT_EQ(componenttest::StructureFaults(path), "");
  // msgreader finds every recipient with its type.
  const std::string expect = "{\"subject\": \"Crowded\", \"recipients\": " + recipients + "]}";
  // The expected JSON is written to a file beside the MSG, because the Node script takes both as
  // paths. QPM_SOURCE_DIR locates the script in the source tree.
  const std::filesystem::path e = path.string() + ".expect.json";
  std::ofstream(e) << expect;
  auto r = componenttest::RunCommand("node " + componenttest::Quote(std::filesystem::path(QPM_SOURCE_DIR) / "tests/msgreaders/check_msgreader.js") +
                                     " " + componenttest::Quote(e) + " " + componenttest::Quote(path));
  // A nonzero exit status fails the test and prints the script's output.
  EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
