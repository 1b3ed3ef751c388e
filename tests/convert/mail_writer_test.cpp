// The mail writer against a recording component: the calls it makes for a
// record, in order, and the files it names.
#include "convert/mail_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/crt_rand.h"
#include "platform/messaging_ids.h"
#include "platform/text.h"
#include "tests/convert/recording_component.h"
#include "tests/support/test_env.h"

namespace {

namespace m = messaging;
using convert::ItemOutcome;
using platform::InvokeKind;
using platform::Variant;
using testsupport::RecordedCall;
using testsupport::RecordingComponent;
using testsupport::U16;

class Positions : public convert::ProgressSink {
 public:
  void SetPosition(int p) override { positions.push_back(p); }
  std::vector<int> positions;
};

std::unique_ptr<MailRecord> Record(std::u16string subject = u"Hello") {
  auto record = std::make_unique<MailRecord>();
  MailRecord& r = *record;
  r.folderName = u"Inbox";
  r.senderName = u"Ann";
  r.senderAddress = u"ann@example.com";
  r.toText = u"Bob ;";
  r.subject = std::move(subject);
  r.creationTime = u"Jan 05, 2010 14:03:11";
  r.modificationTime = u"";
  r.body = StoreBody(u"<p>hi</p>");
  r.bodyKind = BodyKind::kHtml;
  r.folderPath = u"\\Top-of-Personal-Folders\\Inbox";
  r.recordNumber = 7;
  r.pstIdentifier = 2097188;
  return record;
}

class MailWriterTest : public testsupport::EngineTest {
 protected:
  MailWriterTest() {
    platform::CrtSrand(1);
    root_ = scratch_.path() / "out";
    std::filesystem::create_directories(root_ / "Top-of-Personal-Folders" / "Inbox");
  }
  convert::MailWriter& Writer() {
    if (!writer_) {
      writer_ = std::make_unique<convert::MailWriter>(holders_, progress_, root_);
      writer_->Begin();
    }
    return *writer_;
  }
  std::filesystem::path Inbox() const { return root_ / "Top-of-Personal-Folders" / "Inbox"; }
  std::set<std::string> InboxFiles() const {
    std::set<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(Inbox())) names.insert(e.path().filename().string());
    return names;
  }

  std::shared_ptr<RecordingComponent> component_ = std::make_shared<RecordingComponent>();
  convert::MessagingHolders holders_;
  Positions progress_;
  std::filesystem::path root_;
  std::unique_ptr<convert::MailWriter> writer_;
};

TEST_F(MailWriterTest, PutsEveryPropertyOfTheRecordInOrderAndSavesOneFile) {
  const ItemOutcome o = Writer().Write(*Record(), nullptr);
  ASSERT_EQ(o.result, ItemOutcome::Result::kWritten) << o.reason;

  const auto calls = component_->Calls();
  std::vector<std::pair<std::string, int32_t>> sequence;
  for (auto& c : calls) sequence.emplace_back(c.object, c.dispid);
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"session", m::kInitialiseSession}, {"session", m::kDefaultFolderOfKind}, {"folder", m::kItemCollection},
      {"collection", m::kAddItemOfKind},      {"item1", m::kSenderTextA},          {"item1", m::kSenderTextB},
      {"item1", m::kSubjectText},         {"item1", m::kRecipientsText},       {"item1", m::kDateA},
      {"item1", m::kDateB},               {"item1", m::kFlagA},                {"item1", m::kFlagB},
      {"item1", m::kHtmlBodyText},        {"item1", m::kBodyFormatCode},       {"item1", m::kSaveToFile},
  };
  EXPECT_EQ(sequence, expected);
  EXPECT_EQ(calls[0].args.size(), 6u);
  EXPECT_EQ(calls[1].args, std::vector<Variant>{int32_t{16}});
  EXPECT_EQ(calls[3].args, std::vector<Variant>{int32_t{0}});
  EXPECT_EQ(calls[4].args[0], Variant(u"Ann<ann@example.com>"));
  EXPECT_EQ(calls[6].args[0], Variant(u"Hello"));
  EXPECT_EQ(calls[7].args[0], Variant(u"Bob ;"));
  // Jan 05, 2010 14:03:11 as an automation date.
  EXPECT_NEAR(calls[8].args[0].date().days, 40183.0 + (14 * 3600 + 3 * 60 + 11) / 86400.0, 1e-9);
  EXPECT_EQ(calls[10].args[0], Variant(true));
  EXPECT_EQ(calls[12].args[0], Variant(u"<p>hi</p>"));
  EXPECT_EQ(calls[13].args[0], Variant(int32_t{2}));
  EXPECT_EQ(calls[14].args[1], Variant(int32_t{3}));
  for (auto& c : calls) {
    if (c.object == "item1" && c.dispid != m::kSaveToFile) {
      EXPECT_EQ(c.kind, InvokeKind::kPropertyPut) << c.dispid;
    }
  }

  // The first number a fresh thread draws is 41.
  EXPECT_EQ(InboxFiles(), (std::set<std::string>{"Hello41.msg"}));
  EXPECT_EQ(o.file, Inbox() / "Hello41.msg");
}

TEST_F(MailWriterTest, BodyKindsAndMissingTexts) {
  auto plainRecord = Record();
  MailRecord& plain = *plainRecord;
  plain.bodyKind = BodyKind::kPlainText;
  plain.body = StoreBody(u"text");
  plain.subject.reset();
  plain.toText.reset();
  plain.creationTime = u"None";
  plain.modificationTime = u"Feb 03, 2011 00:00:00";
  ASSERT_EQ(Writer().Write(plain, nullptr).result, ItemOutcome::Result::kWritten);
  const auto calls = component_->Calls();
  EXPECT_EQ(testsupport::PutValue(calls, "item1", m::kBodyText), Variant(u"text"));
  EXPECT_TRUE(testsupport::PutValue(calls, "item1", m::kHtmlBodyText).empty());
  EXPECT_EQ(testsupport::PutValue(calls, "item1", m::kSubjectText), Variant(u"Unknown <Unknown>"));
  EXPECT_EQ(testsupport::PutValue(calls, "item1", m::kRecipientsText), Variant(u"Unknown <Unknown>"));
  EXPECT_NEAR(testsupport::PutValue(calls, "item1", m::kDateA).date().days, 40577.0, 1e-9);
  // The file name holds no "<" or ">".
  EXPECT_EQ(InboxFiles(), (std::set<std::string>{"Unknown _Unknown_41.msg"}));

  auto rtfRecord = Record();
  MailRecord& rtf = *rtfRecord;
  rtf.bodyKind = BodyKind::kRtf;
  rtf.body = StoreBody(u"{\\rtf1 caf\u00e9}");
  rtf.creationTime = u"None";
  rtf.modificationTime = u"";
  ASSERT_EQ(Writer().Write(rtf, nullptr).result, ItemOutcome::Result::kWritten);
  bool sawRtf = false;
  for (auto& c : component_->CallsOn("item2"))
    if (c.dispid == m::kSetProperty && c.args[0] == Variant(int32_t{0x10090102})) {
      sawRtf = true;
      const auto& bytes = c.args[1].bytes();
      ASSERT_EQ(bytes.size(), 16u + 12u);
      EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "MELA");
      EXPECT_EQ(bytes[16 + 10], 0xE9);  // Windows-1252 again
    }
  EXPECT_TRUE(sawRtf);
  EXPECT_EQ(testsupport::PutValue(component_->Calls(), "item2", m::kDateA).date().days, 0.0);
}

TEST(SenderText, FollowsTheAddressTest) {
  struct Case {
    Text name, address;
    std::u16string expected;
  } cases[] = {
      {u"Smith, John", u"js@example.com", u"Smith  John<js@example.com>"},
      {u"A/B <C>", u"abc@", u"AB C"},
      {u"Ann", u"@a", u"Ann<@a>"},
      {u"Ann", u"a", u"Ann"},
      {std::nullopt, std::nullopt, u""},
      {u"x,y", std::nullopt, u"x y"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(convert::SenderText(c.name, c.address), c.expected) << testsupport::U8(c.expected);
}

TEST_F(MailWriterTest, HostileAndDuplicateSubjectsGetSafeNamesOfTheirOwn) {
  struct Case {
    std::u16string subject;
    std::string expectedFile;
  } cases[] = {
      {u"../../etc/passwd", ".._.._etc_passwd41.msg"},
      {u"a\\b:c<d>?", "a_b_c_d__18467.msg"},
      {u"..", "..6334.msg"},
      {u"\u041f\u0440\u0438\u0432\u0435\u0442", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82" "26500.msg"},
  };
  for (const auto& c : cases) {
    const auto o = Writer().Write(*Record(c.subject), nullptr);
    ASSERT_EQ(o.result, ItemOutcome::Result::kWritten) << o.reason;
    EXPECT_EQ(o.file, Inbox() / c.expectedFile);
  }
  // Only the four files, all inside the folder's directory.
  EXPECT_EQ(InboxFiles().size(), 4u);
  EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "etc"));
}

TEST_F(MailWriterTest, ATakenNameIsNeverReplaced) {
  // Another run of the same minute drew the same number for the same subject.
  testsupport::WriteFile(Inbox() / "Hello41.msg", "earlier");
  testsupport::WriteFile(Inbox() / "Hello41 (2).msg", "earlier too");
  const auto o = Writer().Write(*Record(), nullptr);
  ASSERT_EQ(o.result, ItemOutcome::Result::kWritten) << o.reason;
  EXPECT_EQ(o.file, Inbox() / "Hello41 (3).msg");
  std::ifstream in(Inbox() / "Hello41.msg");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "earlier");
}

TEST(MailFileStem, LongSubjectsFitOneComponent) {
  const std::u16string longSubject(400, u'\u0416');  // two bytes each
  const std::u16string stem = convert::MailFileStem(longSubject, 32767);
  EXPECT_LE(testsupport::U8(stem).size() + 4 + 8, 255u);
  EXPECT_EQ(stem.substr(stem.size() - 5), u"32767");
}

TEST_F(MailWriterTest, AFailedSaveCostsThatRecordOnlyAndLeavesNothing) {
  component_->failWhen = [](const RecordedCall& c) { return c.object == "item1" && c.dispid == m::kSaveToFile; };
  const auto first = Writer().Write(*Record(u"One"), nullptr);
  const auto second = Writer().Write(*Record(u"Two"), nullptr);
  EXPECT_EQ(first.result, ItemOutcome::Result::kFailed);
  EXPECT_NE(first.reason.find("refused"), std::string::npos);
  EXPECT_EQ(second.result, ItemOutcome::Result::kWritten);
  EXPECT_EQ(InboxFiles(), (std::set<std::string>{"Two18467.msg"}));
}

TEST_F(MailWriterTest, AMissingFolderDirectoryFailsWithAReason) {
  auto record = Record();
  MailRecord& r = *record;
  r.folderPath = u"\\Nowhere";
  const auto o = Writer().Write(r, nullptr);
  EXPECT_EQ(o.result, ItemOutcome::Result::kFailed);
  EXPECT_FALSE(o.reason.empty());
}

TEST_F(MailWriterTest, ProgressRunsZeroToNinetyNineAndBack) {
  for (int i = 0; i < 101; ++i) Writer().Write(*Record(), nullptr);
  Writer().End();
  std::vector<int> expected;
  for (int i = 0; i < 100; ++i) expected.push_back(i);
  expected.push_back(0);  // after the 100th
  expected.push_back(0);  // the 101st at its start
  expected.push_back(0);  // the end of the run
  EXPECT_EQ(progress_.positions, expected);
}

TEST_F(MailWriterTest, FromTheRecordAloneTheAttachmentFilesAreAttachedUnderTheirNames) {
  const auto dir = scratch_.path() / "Attachments";
  std::filesystem::create_directories(dir / "~1");
  std::filesystem::create_directories(dir / "inner message");
  testsupport::WriteFile(dir / "report.pdf", "A");
  testsupport::WriteFile(dir / "~1" / "report.pdf", "B");
  auto record = Record();
  MailRecord& r = *record;
  r.attachmentList = U16((dir / "report.pdf").string() + " ;" + (dir / "~1" / "report.pdf").string() + " ;" +
                         (dir / "inner message").string() + " ;");
  const auto o = Writer().Write(r, nullptr);
  ASSERT_EQ(o.result, ItemOutcome::Result::kWritten);
  EXPECT_NE(o.reason.find("inner message"), std::string::npos);
  std::vector<std::string> sources, names;
  for (auto& c : component_->Calls()) {
    if (c.dispid == m::kAddAttachment) sources.push_back(testsupport::U8(c.args[0].bstr()));
    if (c.dispid == m::kSetProperty && c.object.rfind("attachment", 0) == 0)
      names.push_back(testsupport::U8(c.args[1].bstr()));
  }
  EXPECT_EQ(sources, (std::vector<std::string>{(dir / "report.pdf").string(), (dir / "~1" / "report.pdf").string()}));
  EXPECT_EQ(names, (std::vector<std::string>{"report.pdf", "report.pdf"}));
}

}  // namespace
