// The conversion job over PSTs built in code, scanned by the engine, written
// through a recording component: what reaches the component for each mended
// fault, the output tree, the manifest and the closing message.
#include "convert/conversion_job.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "convert/sha256.h"
#include "fixtures.h"
#include "platform/messaging_ids.h"
#include "platform/text.h"
#include "tests/convert/recording_component.h"
#include "tests/extract/scan_fixture.h"

namespace {

namespace m = messaging;
using convert::ConversionSummary;
using platform::InvokeKind;
using platform::Variant;
using testsupport::B;
using testsupport::RecordedCall;
using testsupport::U16;
using testsupport::U8;

// tm_mon counts from 0 and tm_year from 1900; every other field stays zero.
std::tm Minute(int day, int month, int year, int hour, int minute) {
  std::tm t{};
  t.tm_mday = day;
  t.tm_mon = month - 1;
  t.tm_year = year - 1900;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

// Produces little-endian UTF-16 code units, the byte form the component receives for Unicode
// string properties.
std::vector<uint8_t> Utf16Bytes(const std::u16string& s) {
  std::vector<uint8_t> out;
  for (char16_t c : s) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// RFC 4180 rows (quoted fields may hold commas, quotes and line breaks).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Starts with one open row. A record ends only at CR LF, so a bare LF stays inside the field.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside a quoted field, a doubled quote stands for one quote character.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field), field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(field), field.clear();
      rows.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  // After the final CR LF an empty row is left open; it is dropped here.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

class Sink : public convert::ProgressSink {
 public:
  // Positions are ignored; only finished items are kept, for tests that look at outcomes.
  void SetPosition(int) override {}
  void ItemFinished(const convert::ItemOutcome& o) override { outcomes.push_back(o); }
  std::vector<convert::ItemOutcome> outcomes;
};

class ConversionJobTest : public testsupport::ScanTest {
 protected:
  ConversionJobTest() { std::filesystem::create_directories(Dest()); }

  std::filesystem::path Dest() const { return scratch_.path() / "dest"; }

  // Writes and scans the PST, remembering what the file looked like.
  void ScanPst(pstw::PstBuilder& pst, const std::string& name = "t.pst") {
    pstPath_ = scratch_.path() / name;
    testsupport::FakeScanWindow window;
    ASSERT_TRUE(Scan(pst, window, name));
    // The fingerprint taken right after the scan is what the job later compares the file against,
    // to tell whether it changed.
    fingerprint_ = convert::PstFingerprint::Of(pstPath_);
    dialogs_.ClearRecords();  // "Analysis completed"
  }

  ConversionSummary Convert(const std::tm& when = Minute(9, 12, 2026, 16, 5), bool withSource = true) {
    convert::ConversionSetup setup;
    // Without a source, the job has only the scan's records to work from.
    if (withSource) {
      setup.pstPath = pstPath_;
      setup.scanned = fingerprint_;
    }
    setup.holders = &holders_;
    convert::ConversionJob job(setup);
    job.Prepare(Dest(), when);
    // On a worker thread of its own, as the window runs it.
    ConversionSummary summary;
    // summary is captured by reference and read only after join.
    std::thread worker([&] { summary = job.Run(sink_, nullptr, true); });
    worker.join();
    return summary;
  }

  // The calls on the item that was saved to `file`.
  std::vector<RecordedCall> ItemCalls(const std::string& item) { return component_->CallsOn(item); }

  // Names of the items saved as files, in order.
  std::vector<std::string> SavedItems() {
    std::vector<std::string> items;
    for (auto& c : component_->Calls())
      if (c.dispid == m::kSaveToFile) items.push_back(c.object);
    return items;
  }

  static std::vector<RecordedCall> Only(const std::vector<RecordedCall>& calls, int32_t dispid) {
    std::vector<RecordedCall> out;
    for (auto& c : calls)
      if (c.dispid == dispid) out.push_back(c);
    return out;
  }

  // The value a kSetProperty on `object` gave for `tag`.
  Variant SetValue(const std::string& object, uint32_t tag) {
    for (auto& c : component_->CallsOn(object))
      if (c.dispid == m::kSetProperty && c.args[0] == Variant(static_cast<int32_t>(tag))) return c.args[1];
    return {};
  }

  // Shared ownership lets a test reset it, which unregisters the component.
  std::shared_ptr<testsupport::RecordingComponent> component_ = std::make_shared<testsupport::RecordingComponent>();
  convert::MessagingHolders holders_;
  Sink sink_;
  std::filesystem::path pstPath_;
  std::optional<convert::PstFingerprint> fingerprint_;
};
// The expectations name Unicode string tags and texts Windows-1252 cannot hold.
INSTANTIATE_TEST_SUITE_P(Formats, ConversionJobTest, ::testing::Values(pstw::Format::Unicode), testsupport::FormatName);

// The root folder that RunFolderName gives for Convert's default minute.
constexpr char kRoot[] = "Quarnel-PST-to-MSG-9-12-2026 16-5";

TEST_P(ConversionJobTest, TheMessageReachesTheComponentWhole) {
  pstw::PstBuilder pst;
  auto& msg = Top(pst).addFolder("Inbox").addMessage();
  // The subject is passed in UTF-8 after the two leading bytes.
  msg.setString(0x0037, "\x01\x05Re: \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82: plans");  // prefix marker
  msg.setString(0x0C1A, "Ann");
  msg.setString(0x0C1F, "ann@example.com");
  msg.setTime(0x3007, pstw::filetime(2024, 6, 1));               // copied into the store
  msg.setTime(0x0039, pstw::filetime(2015, 3, 4, 5, 6, 7) + 1234567);  // sent
  msg.setTime(0x0E06, pstw::filetime(2015, 3, 4, 5, 6, 9));      // delivered
  msg.setString(0x007D, "Received: from a by b\r\nMessage-ID: <x@y>\r\n");
  msg.setString(0x1035, "<x@y>");
  msg.setInt32(0x0017, 2);
  msg.setBody("plain body");
  msg.setHtml("<p>html body</p>");
  msg.setString(pstw::Named{pstw::PSETID_Common, 0x8580}, "named value");
  msg.setInt32(0x6701, 99);  // the store's own
  msg.addRecipient("Bob", "bob@example.com", 1);
  msg.addRecipient("Carol", "carol@example.com", 2);
  msg.addRecipient("Dave", "dave@example.com", 3);
  msg.attachFile("report.pdf", B("first report"));
  msg.attachFile("report.pdf", B("second report"));
  auto& inline1 = msg.attachFile("image001.png", B("\x89PNG"));
  inline1.setString(0x3712, "image001@01");
  inline1.setString(0x370E, "image/png");
  auto& inner = msg.addAttachment().embedMessage();
  inner.setString(0x0037, "Inner");
  inner.addRecipient("Erin", "erin@example.com", 1);
  auto& innermost = inner.addAttachment().embedMessage();
  innermost.setString(0x0037, "Innermost");
  innermost.attachFile("deep.txt", B("deep bytes"));
  ScanPst(pst);

  const ConversionSummary s = Convert();
  EXPECT_TRUE(s.AllWritten());
  EXPECT_EQ(s.mailsWritten, 1);
  EXPECT_EQ(s.embedded, 2);  // the two embedded messages' own records
  EXPECT_EQ(s.sourceNote, "");
  ASSERT_EQ(SavedItems().size(), 1u);
  const std::string item = SavedItems()[0];
  const auto calls = ItemCalls(item);

  // Real subject, without the prefix marker, ":" and Cyrillic intact.
  EXPECT_EQ(testsupport::PutValue(calls, item, m::kSubjectText),
            Variant(u"Re: \u041f\u0440\u0438\u0432\u0435\u0442: plans"));
  // Submit and delivery times, not the creation time.
  const double submitted = testsupport::PutValue(calls, item, m::kDateA).date().days;
  const double delivered = testsupport::PutValue(calls, item, m::kDateB).date().days;
  // 42067 is the OLE day number of 4 March 2015, with the time of day added as a fraction of
  // 86,400 seconds. The extra 1234567 FILETIME ticks of 100 ns are 0.1234567 s, so the submit time
  // keeps its sub-second part.
  EXPECT_NEAR(submitted, 42067.0 + (5 * 3600 + 6 * 60 + 7.1234567) / 86400.0, 1e-9);
  EXPECT_NEAR(delivered, 42067.0 + (5 * 3600 + 6 * 60 + 9) / 86400.0, 1e-9);
  // Exact times too.
  EXPECT_EQ(SetValue(item, 0x00390040).bytes().size(), 8u);
  // Transport headers, message id, importance, bodies, named property.
  EXPECT_EQ(SetValue(item, 0x007D001F), Variant(Utf16Bytes(u"Received: from a by b\r\nMessage-ID: <x@y>\r\n")));
  EXPECT_EQ(SetValue(item, 0x1035001F), Variant(Utf16Bytes(u"<x@y>")));
  // The importance integer arrives as its four little-endian bytes.
  EXPECT_EQ(SetValue(item, 0x00170003), Variant(std::vector<uint8_t>{2, 0, 0, 0}));
  EXPECT_EQ(SetValue(item, 0x1000001F), Variant(Utf16Bytes(u"plain body")));
  const std::string html = "<p>html body</p>";
  // HTML goes as binary: its raw bytes, not UTF-16.
  EXPECT_EQ(SetValue(item, 0x10130102), Variant(std::vector<uint8_t>(html.begin(), html.end())));
  const auto named = Only(calls, m::kSetNamedProperty);
  ASSERT_EQ(named.size(), 1u);
  // PSETID_Common reaches the component as this GUID text, with the id unchanged and the value as
  // UTF-16 bytes.
  EXPECT_EQ(named[0].args[0], Variant(u"{00062008-0000-0000-C000-000000000046}"));
  EXPECT_EQ(named[0].args[1], Variant(int32_t{0x8580}));
  EXPECT_EQ(named[0].args[3], Variant(Utf16Bytes(u"named value")));
  // Store-internal properties stay behind.
  EXPECT_TRUE(SetValue(item, 0x67010003).empty());
  // The subject goes only through kSubjectText, never as a property.
  EXPECT_TRUE(SetValue(item, 0x0037001F).empty());

  // Recipients with type and address.
  const auto recipients = Only(calls, m::kAddRecipient);
  ASSERT_EQ(recipients.size(), 3u);
  const std::vector<std::tuple<std::u16string, std::u16string, int32_t>> expected = {
      {u"Bob", u"bob@example.com", 1}, {u"Carol", u"carol@example.com", 2}, {u"Dave", u"dave@example.com", 3}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(recipients[i].args[0], Variant(std::get<0>(expected[i])));
    EXPECT_EQ(recipients[i].args[1], Variant(std::get<1>(expected[i])));
    EXPECT_EQ(recipients[i].args[2], Variant(u"SMTP"));
    EXPECT_EQ(recipients[i].args[3], Variant(std::get<2>(expected[i])));
  }

  // Same-named attachments both come, byte for byte, under their own names.
  const auto attachments = Only(calls, m::kAddAttachment);
  // The same name twice yields two attachments, each with its own bytes.
  ASSERT_EQ(attachments.size(), 3u);
  EXPECT_EQ(attachments[0].args[0], Variant(B("first report")));
  EXPECT_EQ(attachments[1].args[0], Variant(B("second report")));
  // Attachment objects come in creation order: the two reports, then the inline image with its
  // content id and MIME type.
  const auto attachmentObjects = component_->Objects("attachment");
  EXPECT_EQ(SetValue(attachmentObjects[0], 0x3707001F), Variant(Utf16Bytes(u"report.pdf")));
  EXPECT_EQ(SetValue(attachmentObjects[1], 0x3707001F), Variant(Utf16Bytes(u"report.pdf")));
  EXPECT_EQ(SetValue(attachmentObjects[2], 0x3712001F), Variant(Utf16Bytes(u"image001@01")));
  EXPECT_EQ(SetValue(attachmentObjects[2], 0x370E001F), Variant(Utf16Bytes(u"image/png")));

  // Embedded messages, two levels deep.
  ASSERT_EQ(Only(calls, m::kAddEmbeddedMessage).size(), 1u);
  const auto items = component_->Objects("item");
  // The saved mail and the two embedded messages, in creation order.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(testsupport::PutValue(component_->Calls(), items[1], m::kSubjectText), Variant(u"Inner"));
  EXPECT_EQ(Only(component_->CallsOn(items[1]), m::kAddRecipient).size(), 1u);
  EXPECT_EQ(testsupport::PutValue(component_->Calls(), items[2], m::kSubjectText), Variant(u"Innermost"));
  const auto deep = Only(component_->CallsOn(items[2]), m::kAddAttachment);
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_EQ(deep[0].args[0], Variant(B("deep bytes")));
}

TEST_P(ConversionJobTest, OutputTreeStaysInsideTheRootAndTwoRunsOfAMinuteKeepEveryFile) {
  pstw::PstBuilder pst;
  auto& top = Top(pst);
  // Two nested ".." folders must not step out of the root. The expected paths show each one
  // escaped as %2E%2E.
  auto& dots = top.addFolder("..");
  dots.addFolder("..").addMessage().setString(0x0037, "deep");
  auto& inbox = top.addFolder("Inbox");
  inbox.addMessage().setString(0x0037, "Same");
  inbox.addMessage().setString(0x0037, "Same");
  // Both names are over 255 bytes and differ only in the last character, so their cut names must
  // still be told apart.
  top.addFolder(std::string(300, 'L')).addMessage().setString(0x0037, "long");
  top.addFolder(std::string(299, 'L') + "M").addMessage().setString(0x0037, "long too");
  ScanPst(pst);

  // Two runs in the same minute share one root folder, so every name in the second run must avoid
  // the first run's names.
  const ConversionSummary first = Convert();
  const ConversionSummary second = Convert();
  EXPECT_TRUE(first.AllWritten()) << U8(convert::ClosingText(first));
  EXPECT_TRUE(second.AllWritten());
  EXPECT_EQ(first.outputRoot, Dest() / kRoot);
  EXPECT_EQ(second.outputRoot, Dest() / kRoot);

  // Every file below the root, none replaced: ten MSG files for ten mails.
  std::set<std::string> files;
  // Every regular file, manifests included, is checked to lie under the root, with each path part
  // at most 255 bytes.
  for (auto& e : std::filesystem::recursive_directory_iterator(Dest())) {
    if (!e.is_regular_file()) continue;
    const auto rel = e.path().lexically_relative(Dest() / kRoot);
    ASSERT_FALSE(rel.empty() || *rel.begin() == "..") << e.path();
    for (auto& part : rel) EXPECT_LE(part.string().size(), 255u);
    if (e.path().extension() == ".msg") files.insert(rel.generic_string());
  }
  // Five mails per run, over two runs.
  EXPECT_EQ(files.size(), 10u);
  // The numbers repeat in the second run; the names do not.
  for (const char* f : {"Inbox/Same18467.msg", "Inbox/Same6334.msg", "Inbox/Same18467 (2).msg",
                        "Inbox/Same6334 (2).msg", "%2E%2E/%2E%2E/deep41.msg", "%2E%2E/%2E%2E/deep41 (2).msg"})
    EXPECT_TRUE(files.count(std::string("Top-of-Personal-Folders/") + f)) << f;
  EXPECT_EQ(first.manifest, Dest() / kRoot / "manifest.csv");
  // The second run's manifest also takes the next free name.
  EXPECT_EQ(second.manifest, Dest() / kRoot / "manifest (2).csv");
}

TEST_P(ConversionJobTest, ASecondConvertGivesFilesAsCompleteAsTheFirst) {
  pstw::PstBuilder pst;
  Top(pst).addFolder("Inbox").addMessage().attachFile("a.bin", B("payload"));
  ScanPst(pst);
  // Two different minutes, so each run writes under its own root.
  Convert(Minute(1, 1, 2026, 10, 0));
  Convert(Minute(1, 1, 2026, 10, 1));
  std::vector<Variant> data;
  for (auto& c : component_->Calls())
    if (c.dispid == m::kAddAttachment) data.push_back(c.args[0]);
  // Both runs pass the payload as bytes read from the PST, not as a path.
  EXPECT_EQ(data, (std::vector<Variant>{B("payload"), B("payload")}));
  // The scan's working files are still there for the window's next Convert.
  EXPECT_TRUE(std::filesystem::exists(AttachmentDir() / "a.bin"));
}

TEST_P(ConversionJobTest, AChangedPstIsSaidOnceAndTheRecordsAreUsed) {
  pstw::PstBuilder pst;
  auto& inbox = Top(pst).addFolder("Inbox");
  inbox.addMessage().attachFile("a.bin", B("payload"));
  inbox.addMessage().setString(0x0037, "two");
  ScanPst(pst);
  { std::ofstream(pstPath_, std::ios::app) << "x"; }
  const ConversionSummary s = Convert();
  EXPECT_EQ(s.mailsWritten, 2);
  EXPECT_NE(s.sourceNote.find("changed"), std::string::npos);
  // Said once, in the closing message.
  const auto texts = dialogs_.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(U8(texts[0]).find("changed"), std::string::npos);
  // The attachment still comes, from the scan's file.
  std::vector<std::string> sources;
  for (auto& c : component_->Calls())
    if (c.dispid == m::kAddAttachment) sources.push_back(U8(c.args[0].bstr()));
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(std::filesystem::path(sources[0]).filename(), "a.bin");
}

TEST_P(ConversionJobTest, FromTheRecordsAloneAttachedMessagesStillTravelInsideTheirParent) {
  pstw::PstBuilder pst;
  auto& outer = Top(pst).addFolder("Inbox").addMessage();
  outer.setString(0x0037, "outer");
  auto& inner = outer.addAttachment().embedMessage();
  inner.setString(0x0037, "inner");
  inner.attachFile("inner.txt", B("inner bytes"));
  ScanPst(pst);
  std::filesystem::remove(pstPath_);  // gone since the scan
  const ConversionSummary s = Convert();
  EXPECT_EQ(s.mailsWritten, 1);
  EXPECT_EQ(s.embedded, 1);
  // The note says the PST is gone, yet the embedded message still comes from the records, inside
  // its parent.
  EXPECT_NE(s.sourceNote.find("gone"), std::string::npos);
  const auto saved = SavedItems();
  ASSERT_EQ(saved.size(), 1u);
  ASSERT_EQ(Only(component_->CallsOn(saved[0]), m::kAddEmbeddedMessage).size(), 1u);
  const auto items = component_->Objects("item");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(testsupport::PutValue(component_->Calls(), items[1], m::kSubjectText), Variant(u"inner"));
  const auto files = Only(component_->CallsOn(items[1]), m::kAddAttachment);
  ASSERT_EQ(files.size(), 1u);
  // Built from records, the attachment is a path; it is read here to check its bytes.
  EXPECT_EQ(ReadAll(platform::NativePath(files[0].args[0].bstr())), "inner bytes");
}

TEST_P(ConversionJobTest, AMessageTheFileNoLongerHoldsComesFromItsRecordAndIsSaid) {
  pstw::PstBuilder pst;
  auto& inbox = Top(pst).addFolder("Inbox");
  inbox.addMessage().setString(0x0037, "one");
  inbox.addMessage().setString(0x0037, "two");
  ScanPst(pst);
  // The second record names a message the file does not have.
  auto* second = const_cast<MailRecord*>(RecordList<MailRecord>::Next(g_mailRecords.Head()));
  second->pstIdentifier = 0x7FFFFF04;
  const ConversionSummary s = Convert();
  EXPECT_EQ(s.mailsWritten, 2);
  EXPECT_NE(s.sourceNote.find("could not be read again"), std::string::npos);
  // The first still came whole from the file (its exact submit time put as a property).
  const auto saved = SavedItems();
  ASSERT_EQ(saved.size(), 2u);
  // A message read again from the file gets kSetProperty calls. One made from its record alone
  // gets none.
  EXPECT_FALSE(Only(component_->CallsOn(saved[0]), m::kSetProperty).empty());
  EXPECT_TRUE(Only(component_->CallsOn(saved[1]), m::kSetProperty).empty());
}

TEST_P(ConversionJobTest, AFileOpenedBeforeTheScanIsUsedOnlyWhileUnchanged) {
  pstw::PstBuilder pst;
  Top(pst).addFolder("Inbox").addMessage().setString(0x0037, "one");
  ScanPst(pst);
  for (bool change : {false, true}) {
    component_->Clear();
    convert::ConversionSetup setup;
    setup.pstPath = pstPath_;
    setup.scanned = fingerprint_;
    // Opened while the file still matches the fingerprint.
    setup.opened = convert::PstSource::Open(pstPath_, *fingerprint_, nullptr);
    ASSERT_TRUE(setup.opened);
    // On the second pass the file changes after it was opened, so the job must not use it.
    if (change) std::ofstream(pstPath_, std::ios::app) << "x";
    convert::ConversionJob job(setup);
    // Minutes 4 and 5 give each pass its own output root.
    job.Prepare(Dest(), Minute(1, 2, 2026, 3, change ? 5 : 4));
    const ConversionSummary s = job.Run(sink_, nullptr, false);
    EXPECT_EQ(s.mailsWritten, 1);
    EXPECT_EQ(s.sourceNote.empty(), !change) << s.sourceNote;
    const auto saved = SavedItems();
    ASSERT_EQ(saved.size(), 1u);
    // Property sets appear only when the opened file was used.
    EXPECT_EQ(Only(component_->CallsOn(saved[0]), m::kSetProperty).empty(), change);
  }
}

TEST_P(ConversionJobTest, ManifestListsEveryItemWithItsFileAndDigest) {
  pstw::PstBuilder pst;
  auto& top = Top(pst);
  auto& inbox = top.addFolder("Входящие: 2024");  // the manifest names it as the PST does
  auto& m1 = inbox.addMessage();
  m1.setString(0x0037, "Hello, \"world\"");
  m1.setString(0x0C1A, "Ann");
  m1.setString(0x0C1F, "ann@example.com");
  m1.setTime(0x0039, pstw::filetime(2015, 3, 4, 5, 6, 7));
  inbox.addMessage().setString(0x0037, "refused");
  auto& c = top.addFolder("Contacts").addMessage("IPM.Contact");
  c.setString(0x3A06, "Zoe");
  c.setString(0x3A11, "Zed");
  ScanPst(pst);
  // Fails the component's subject put for the "refused" mail only. The manifest marks that mail
  // failed while the others are written.
  component_->failWhen = [](const RecordedCall& call) {
    return call.dispid == m::kSubjectText && call.args[0] == Variant(u"refused");
  };
  const ConversionSummary s = Convert();
  EXPECT_EQ(s.mailsWritten, 1);
  EXPECT_EQ(s.mailsFailed, 1);
  EXPECT_EQ(s.contactsWritten, 1);

  const auto rows = ParseCsv(ReadAll(s.manifest));
  // The header, then the contact, the written mail and the failed one.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"folder", "kind", "subject", "sender", "submit time", "file", "size",
                                               "sha256", "status"}));
  EXPECT_EQ(rows[1][1], "contact");
  EXPECT_EQ(rows[1][2], "Zoe Zed");
  EXPECT_EQ(rows[1][5], "Top-of-Personal-Folders/Contacts/Zoe.msg");
  EXPECT_EQ(rows[1][8], "written");
  // The folder column keeps the PST's own names, while the file column uses the root's directory
  // names.
  EXPECT_EQ(rows[2][0], "\\Top of Personal Folders\\Входящие: 2024");
  EXPECT_EQ(rows[2][1], "e-mail");
  EXPECT_EQ(rows[2][2], "Hello, \"world\"");
  EXPECT_EQ(rows[2][3], "Ann <ann@example.com>");
  // The submit time is given in UTC, in ISO 8601 form.
  EXPECT_EQ(rows[2][4], "2015-03-04T05:06:07Z");
  const auto file = Dest() / kRoot / rows[2][5];
  ASSERT_TRUE(std::filesystem::exists(file)) << rows[2][5];
  const auto digest = convert::DigestFile(file);
  // Size and digest must match the written file, computed again here.
  EXPECT_EQ(rows[2][6], std::to_string(digest->size));
  EXPECT_EQ(rows[2][7], digest->sha256);
  EXPECT_EQ(rows[3][2], "refused");
  // A failed item has no file.
  EXPECT_EQ(rows[3][5], "");
  EXPECT_EQ(rows[3][8], "failed: refused by the component");

  // The closing message says what failed and where it is listed.
  const auto texts = dialogs_.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(U8(texts[0]).find("1 of 2 e-mails"), std::string::npos);
  EXPECT_NE(U8(texts[0]).find("manifest.csv"), std::string::npos);
}

TEST_P(ConversionJobTest, ARefusedPropertyCostsItselfOnlyAndIsNoted) {
  pstw::PstBuilder pst;
  auto& msg = Top(pst).addFolder("Inbox").addMessage();
  msg.setString(0x0037, "x");
  msg.setString(0x007D, "Received: somewhere");
  msg.setBody("kept");
  ScanPst(pst);
  component_->failWhen = [](const RecordedCall& c) {
    // Refuses only the transport headers' property.
    return c.dispid == m::kSetProperty && c.args[0] == Variant(int32_t{0x007D001F});
  };
  const ConversionSummary s = Convert();
  EXPECT_EQ(s.mailsWritten, 1);
  // The body, set after the refused property, still arrives.
  EXPECT_EQ(SetValue(SavedItems().at(0), 0x1000001F), Variant(Utf16Bytes(u"kept")));
  const auto rows = ParseCsv(ReadAll(s.manifest));
  ASSERT_EQ(rows.size(), 2u);
  // Each refused tag is listed in the item's status.
  EXPECT_EQ(rows[1][8], "written; 1 properties refused by the component: 0x007D001F");
}

// A body and an attachment whose block lists declare more than the file
// holds: the conversion's own read of the message leaves both out unread and
// the manifest says so; the rest of the message is written.
TEST_P(ConversionJobTest, ValuesLargerThanTheFileAreLeftOutUnreadAndNoted) {
#if defined(QPM_LIBPFF_VALUES_WITHIN_FILE)
  // 512 << 20 is 512 MiB and 24 << 20 is 24 MiB; either is far more than this small PST holds.
  constexpr uint64_t kDeclared = 512ull << 20;  // libpff leaves it unread
#else
  constexpr uint64_t kDeclared = 24ull << 20;  // libpff reads it whole
#endif
  pstw::PstBuilder pst;
  auto& msg = Top(pst).addFolder("Inbox").addMessage();
  msg.setString(0x0037, "hostile");
  msg.setString(0x007D, "Received: somewhere");
  msg.attachFile("small.txt", B("kept"));
  pstw::fixtures::repeatedBlockAttachment(msg, "huge.bin", kDeclared);
  pstw::fixtures::repeatedBlockBody(msg, kDeclared);
  ScanPst(pst);
  // Maximum resident size is taken before and after, to see how much the conversion made the
  // process grow.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const ConversionSummary s = Convert();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && defined(QPM_LIBPFF_VALUES_WITHIN_FILE)
  // ru_maxrss is in kilobytes here, so 32 << 10 is 32 MiB. The check runs only without sanitizers
  // and when libpff leaves the value unread.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32l << 10) << "kilobytes";
#endif
  EXPECT_EQ(s.mailsWritten, 1);
  const std::string item = SavedItems().at(0);
  EXPECT_EQ(SetValue(item, 0x007D001F), Variant(Utf16Bytes(u"Received: somewhere")));
  // The body declared too large is absent.
  EXPECT_EQ(SetValue(item, 0x1000001F), Variant{}) << "no body";
  const auto rows = ParseCsv(ReadAll(s.manifest));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[1][8].find("property 0x1000001F is larger than the file"), std::string::npos) << rows[1][8];
  // huge.bin is attachment 2, after small.txt.
  EXPECT_NE(rows[1][8].find("the data of attachment 2 cannot be read"), std::string::npos) << rows[1][8];
}

// A message that holds itself twice, with attachments each within the file:
// every copy of it names the same blocks again. The conversion's read of it
// brings in no more bytes than the file and a margin, keeps the message's own
// attachments whole, and notes what it left out.
TEST_P(ConversionJobTest, CopiesOfAMessageInsideItselfReadNoMoreThanTheFile) {
  pstw::PstBuilder pst;
  auto& msg = Top(pst).addFolder("Inbox").addMessage();
  msg.setString(0x0037, "copies");
  // 100 << 10 is 100 KiB.
  const pstw::Bytes real = pstw::fixtures::pattern(100 << 10, 4);
  msg.attachFile("real.bin", real);
  pstw::fixtures::repeatedBlockAttachment(msg, "repeated.bin", 100 << 10);
  pstw::fixtures::selfEmbeddingAttachments(msg, 2);
  ScanPst(pst);
  const ConversionSummary s = Convert();
  EXPECT_EQ(s.mailsWritten, 1);
  uint64_t bytes = 0;
  bool realKept = false;
  // Adds up every byte-array argument of every call, over all copies of the message.
  for (const RecordedCall& c : component_->Calls())
    for (const Variant& v : c.args)
      if (v.type() == Variant::Type::kBytes) {
        bytes += v.bytes().size();
        realKept = realKept || v.bytes() == std::vector<uint8_t>(real.begin(), real.end());
      }
  // The total must stay within the file size, plus the read bound's margin, plus 1 MiB of slack.
  EXPECT_LT(bytes, std::filesystem::file_size(pstPath_) + convert::ReadBounds::kMargin + (1 << 20));
  EXPECT_TRUE(realKept);
  const auto rows = ParseCsv(ReadAll(s.manifest));
  // Picks the top-level row; the copies inside it carry the status "embedded".
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [](const auto& r) { return r.size() > 8 && r[2] == "copies" && r[8] != "embedded"; });
  ASSERT_NE(row, rows.end());
  EXPECT_NE((*row)[8].find("cannot be read"), std::string::npos) << (*row)[8];
}

// The same with many small values: each value kept costs more than its
// bytes, so copies of a message of 2,000 named properties stop as soon, and
// what was left out is noted once, not once per value.
TEST_P(ConversionJobTest, CopiesOfAMessageOfManySmallValuesStopAsSoon) {
  constexpr int kNames = 2000;
  pstw::PstBuilder pst;
  auto& msg = Top(pst).addFolder("Inbox").addMessage();
  msg.setString(0x0037, "names");
  // Named ids run from 0x9000 to 0x97CF, one per value.
  for (int i = 0; i < kNames; ++i) msg.setInt32(pstw::Named{pstw::PSETID_Common, uint32_t(0x9000 + i)}, i);
  pstw::fixtures::selfEmbeddingAttachments(msg, 2);
  ScanPst(pst);
  const ConversionSummary s = Convert();
  EXPECT_EQ(s.mailsWritten, 1);
  const auto named = Only(component_->Calls(), m::kSetNamedProperty);
  // Each value is charged kEntryCost against the file size plus the margin, which caps how many
  // named sets all copies together can reach.
  EXPECT_LT(named.size(),
            (std::filesystem::file_size(pstPath_) + convert::ReadBounds::kMargin) / convert::ReadBounds::kEntryCost);
  // The top item still gets all 2,000 of its own values.
  EXPECT_GE(Only(ItemCalls(SavedItems().at(0)), m::kSetNamedProperty).size(), size_t{kNames});
  const auto rows = ParseCsv(ReadAll(s.manifest));
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [](const auto& r) { return r.size() > 8 && r[2] == "names" && r[8] != "embedded"; });
  ASSERT_NE(row, rows.end());
  const std::string& status = (*row)[8];
  const size_t first = status.find("the message's values exceed the file");
  EXPECT_NE(first, std::string::npos) << status.substr(0, 300);
  EXPECT_EQ(status.find("the message's values exceed the file", first + 1), std::string::npos);
}

TEST_P(ConversionJobTest, ClosingMessageWhenEverythingWasWritten) {
  pstw::PstBuilder pst;
  Top(pst).addFolder("Inbox").addMessage().setString(0x0037, "x");
  ScanPst(pst);
  Convert();
  const auto boxes = dialogs_.Messages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Saving sucessfully completed.");
  EXPECT_EQ(boxes[0].caption, u"Quarnel RIR id OZE Vorevozeze");
  EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Information);
  // The box is system-modal and owned by the main window.
  EXPECT_TRUE(boxes[0].systemModal);
  EXPECT_EQ(boxes[0].owner, platform::BoxOwner::MainWindow);
}

TEST_P(ConversionJobTest, NoScanWritesNothingAndStillCloses) {
  const ConversionSummary s = Convert(Minute(9, 12, 2026, 16, 5), false);
  // The setup has no source, and no scan ran in this test, so there are no records.
  EXPECT_EQ(s.mailsWritten + s.mailsFailed + s.contactsWritten + s.contactsFailed, 0);
  // No folder records: not even the output root.
  EXPECT_FALSE(std::filesystem::exists(Dest() / kRoot));
  EXPECT_EQ(dialogs_.MessageTexts().size(), 1u);
}

TEST_P(ConversionJobTest, AHaltAtTheGateEndsTheRunSilently) {
  pstw::PstBuilder pst;
  auto& inbox = Top(pst).addFolder("Inbox");
  for (int i = 0; i < 3; ++i) inbox.addMessage().setString(0x0037, "m" + std::to_string(i));
  ScanPst(pst);
  // An empty setup: the job works from the scan's records alone.
  convert::ConversionSetup setup;
  convert::ConversionJob job(setup);
  job.Prepare(Dest(), Minute(9, 12, 2026, 16, 5));
  platform::PauseGate gate;
  // Stop asked after the first mail, answered Yes.
  struct HaltAfterOne : convert::ProgressSink {
    platform::PauseGate* gate;
    void SetPosition(int) override {}
    // Halting from ItemFinished stops the run after the first mail.
    void ItemFinished(const convert::ItemOutcome&) override { gate->Halt(); }
  } sink;
  sink.gate = &gate;
  const ConversionSummary s = job.Run(sink, &gate, true);
  EXPECT_TRUE(s.halted);
  EXPECT_EQ(s.mailsWritten, 1);
  // A halted run shows no closing message, yet it still writes the manifest.
  EXPECT_TRUE(dialogs_.MessageTexts().empty());
  const auto rows = ParseCsv(ReadAll(s.manifest));
  EXPECT_EQ(rows.size(), 2u);  // the header and the one mail written
}

TEST_P(ConversionJobTest, StopAnsweredNoGoesOnAndYesHalts) {
  pstw::PstBuilder pst;
  auto& inbox = Top(pst).addFolder("Inbox");
  for (int i = 0; i < 4; ++i) inbox.addMessage().setString(0x0037, "m" + std::to_string(i));
  ScanPst(pst);
  convert::ConversionSetup setup;
  convert::ConversionJob job(setup);
  job.Prepare(Dest(), Minute(9, 12, 2026, 16, 5));
  platform::PauseGate gate;
  // Answers are used in order: No to the first question, Yes to the second.
  dialogs_.QueueAnswer(platform::BoxAnswer::No);
  dialogs_.QueueAnswer(platform::BoxAnswer::Yes);
  // Stop is clicked after the first and after the second mail: the window
  // closes the gate, asks, and opens or halts it.
  struct StopTwice : convert::ProgressSink {
    platform::PauseGate* gate;
    platform::UserDialogs* dialogs;
    void SetPosition(int) override {}
    void ItemFinished(const convert::ItemOutcome&) override {
      // The gate stays closed while the question is open, then reopens on No or halts on Yes.
      gate->Close();
      if (convert::AskStopSave(*dialogs)) gate->Halt();
      else gate->Open();
    }
  } sink;
  sink.gate = &gate;
  sink.dialogs = &dialogs_;
  const ConversionSummary s = job.Run(sink, &gate, true);
  EXPECT_TRUE(s.halted);
  EXPECT_EQ(s.mailsWritten, 2);
  const auto boxes = dialogs_.Messages();
  ASSERT_EQ(boxes.size(), 2u);  // the two questions, no closing message
  EXPECT_EQ(boxes[0].text, u"Do you want to stop save process ?");
  EXPECT_EQ(boxes[0].buttons, platform::BoxButtons::YesNo);
  EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Question);
  EXPECT_TRUE(boxes[0].systemModal);
}

TEST_P(ConversionJobTest, AnUnregisteredComponentFailsEveryItemWithTheReason) {
  pstw::PstBuilder pst;
  Top(pst).addFolder("Inbox").addMessage().setString(0x0037, "x");
  ScanPst(pst);
  // Drops the only reference the test holds.
  component_.reset();  // unregisters
  const ConversionSummary s = Convert();
  EXPECT_EQ(s.mailsFailed, 1);
  ASSERT_EQ(s.failures.size(), 1u);
  // Every item fails with this reason, and the closing message says the component is not set up.
  EXPECT_NE(s.failures[0].reason.find("cannot be used"), std::string::npos);
  EXPECT_NE(U8(dialogs_.MessageTexts().at(0)).find("not set up"), std::string::npos);
}

TEST(RunFolderName, DayMonthYearHourMinuteWithoutLeadingZeros) {
  EXPECT_EQ(convert::RunFolderName(Minute(9, 12, 2026, 16, 5)), u"Quarnel-PST-to-MSG-9-12-2026 16-5");
  // Midnight on the 31st gives single zeros for hour and minute.
  EXPECT_EQ(convert::RunFolderName(Minute(31, 1, 2027, 0, 0)), u"Quarnel-PST-to-MSG-31-1-2027 0-0");
}

class AskDestinationTest : public testsupport::EngineTest {};

TEST_F(AskDestinationTest, CancelEmptyAndMissingPaths) {
  // A cancelled folder dialog gives no destination and no message box.
  dialogs_.QueueFolder(std::nullopt);
  EXPECT_FALSE(convert::AskDestination(dialogs_));
  EXPECT_TRUE(dialogs_.Messages().empty());
  ASSERT_EQ(dialogs_.FolderRequests().size(), 1u);
  EXPECT_EQ(dialogs_.FolderRequests()[0].title, u"Select the Path to Save Recovered File");

  // An empty path and a missing directory each fail with the same message. Their boxes differ in
  // caption, and only the first is system-modal.
  dialogs_.QueueFolder(u"");
  EXPECT_FALSE(convert::AskDestination(dialogs_));
  dialogs_.QueueFolder(U16((scratch_.path() / "missing").string()));
  EXPECT_FALSE(convert::AskDestination(dialogs_));
  const auto boxes = dialogs_.Messages();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& b : boxes) {
    EXPECT_EQ(b.text, u"Saving path doesn't exist, please select another path for saving.");
    EXPECT_EQ(b.icon, platform::BoxIcon::Information);
  }
  EXPECT_EQ(boxes[0].caption, u"Quarnel VAZ Adizodid");
  EXPECT_TRUE(boxes[0].systemModal);
  EXPECT_EQ(boxes[1].caption, u"Quarnel VAV Evidador");
  EXPECT_FALSE(boxes[1].systemModal);

  dialogs_.QueueFolder(U16(scratch_.path().string()));
  // An existing directory is returned as the destination.
  EXPECT_EQ(convert::AskDestination(dialogs_), scratch_.path());
}

}  // namespace
