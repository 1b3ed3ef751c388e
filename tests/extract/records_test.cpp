#include "extract/records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"

using testsupport::U16;

namespace {

class RecordsTest : public testsupport::EngineTest {
 protected:
  ~RecordsTest() override { ClearRecordLists(); }

  static void AddMail(const std::string& folder, const Text& subject, const Text& delivery, int32_t number) {
    MailRecord r;
    r.folderName = U16(folder);
    r.senderAddress = u"a@b";
    r.senderName = u"A";
    r.subject = subject;
    r.deliveryTime = delivery;
    r.folderPath = u"\\" + U16(folder);
    r.recordNumber = number;
    AppendMailRecord(std::move(r));
  }
};

}  // namespace

TEST_F(RecordsTest, ListsKeepTheOrderOfTheBuilderCalls) {
  for (int i = 0; i < 5; ++i) AddMail("F" + std::to_string(i), u"s", u"", NextRecordNumber());
  std::vector<std::u16string> folders;
  g_mailRecords.ForEach([&](const MailRecord& r) { folders.push_back(*r.folderName); });
  EXPECT_EQ(folders, (std::vector<std::u16string>{u"F0", u"F1", u"F2", u"F3", u"F4"}));
}

TEST_F(RecordsTest, AbsentAndEmptyTextsStayDistinct) {
  AddMail("Inbox", std::nullopt, u"", 1);
  const MailRecord& r = *g_mailRecords.Head();
  EXPECT_FALSE(r.subject.has_value());
  ASSERT_TRUE(r.deliveryTime.has_value());
  EXPECT_TRUE(r.deliveryTime->empty());
}

TEST_F(RecordsTest, RecordNumbersRunOnAcrossClearing) {
  const int32_t first = NextRecordNumber();
  AddMail("A", u"x", u"", first);
  ClearRecordLists();
  EXPECT_TRUE(g_mailRecords.Empty());
  const int32_t second = NextRecordNumber();
  EXPECT_EQ(second, first + 1);
  AppendAppointmentRecord({u"Cal", 2, u"", u" ", u" ", u"", u"None", u"None", u"\\Cal", second});
  EXPECT_EQ(g_appointmentRecords.Head()->recordNumber, second);
}

TEST_F(RecordsTest, TextsAreKeptWholeBeyondSixteenBits) {
  const std::u16string huge(70000, u'b');
  AddMail("Inbox", huge, u"", 1);
  EXPECT_EQ(g_mailRecords.Head()->subject->size(), huge.size());
}

TEST_F(RecordsTest, ContactBuilderTakesTheWholeRecord) {
  ContactRecord texts;
  texts.homeAddress = u"1 Main St";
  texts.homeStreet = u"1 Main St";
  texts.body = StoreBody(std::u16string(100000, u'z'));
  texts.folderName = u"Contacts";
  texts.folderPath = u"\\Contacts";
  texts.recordNumber = 9;
  AppendContactRecord(std::move(texts));
  const ContactRecord& r = *g_contactRecords.Head();
  EXPECT_EQ(r.kindCode, 7);
  EXPECT_EQ(r.recordNumber, 9);
  EXPECT_EQ(*r.homeAddress, u"1 Main St");
  EXPECT_EQ(BodyText(r.body)->size(), 100000u);
  EXPECT_FALSE(r.fullName.has_value());
}

TEST_F(RecordsTest, FolderRecordsCarryTheirTreePlacement) {
  int items[2];
  AppendFolderRecord({u"Inbox", u"/x.pst", 1, u"", nullptr, &items[0]});
  AppendFolderRecord({u"Sub", u"Inbox", 2, u"\\Inbox", &items[0], &items[1]});
  const FolderRecord* second = RecordList<FolderRecord>::Next(g_folderRecords.Head());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->level, 2);
  EXPECT_EQ(*second->parentPath, u"\\Inbox");
  EXPECT_EQ(second->parentTreeItem, &items[0]);
  EXPECT_EQ(second->treeItem, &items[1]);
}

// A reader walking the list while the writer appends always sees a complete
// prefix: every record it reaches is fully built, in order.
TEST_F(RecordsTest, ReaderSeesAConsistentPrefixWhileTheWriterAppends) {
  constexpr int kCount = 20000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 1; i <= kCount; ++i) AddMail(std::to_string(i), U16(std::to_string(i)), u"", i);
    done = true;
  });
  int walks = 0;
  while (!done || walks == 0) {
    int expected = 1;
    g_mailRecords.ForEach([&](const MailRecord& r) {
      ASSERT_EQ(r.recordNumber, expected);
      ASSERT_EQ(*r.subject, U16(std::to_string(expected)));
      ++expected;
    });
    ++walks;
  }
  writer.join();
  EXPECT_EQ(g_mailRecords.Count(), size_t(kCount));
}

TEST(AttachmentList, ParsesPathsEachFollowedByBlankSemicolon) {
  using Paths = std::vector<std::u16string>;
  struct Case {
    Text list;
    Paths paths;
  } cases[] = {
      {std::nullopt, {}},
      {u"", {}},
      {u"/w/Attachments/a.txt ;", {u"/w/Attachments/a.txt"}},
      {u"/w/a b.txt ;/w/~1/a b.txt ;", {u"/w/a b.txt", u"/w/~1/a b.txt"}},
      {u"/w/x ;/w/y", {u"/w/x", u"/w/y"}},  // the last one without its " ;"
      {u" ; ;/w/z ;", {u"/w/z"}},
      {u"/w/semi;colon ;", {u"/w/semi;colon"}},
      {u"/w/trailing blank  ;", {u"/w/trailing blank "}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseAttachmentList(c.list), c.paths) << testsupport::U8(c.list.value_or(u"(absent)"));
}

// Running out of memory shows the box and ends the process with code 0.
using RecordsDeathTest = RecordsTest;

TEST_F(RecordsDeathTest, OutOfMemoryEndsTheProcessAfterItsBox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void()> build;
    const char* expected;  // what the box says, then its caption
  } cases[] = {
      {"mail", [] { AddMail("A", u"x", u"", 1); }, "Not Enough Memory / Quarnel RIR id OZE Vorevozeze"},
      {"folder, empty list", [] { AppendFolderRecord({u"A", u"r", 1, u"", nullptr, nullptr}); },
       "Not Enough Memory / Quarnel RER Urar Uzazaz"},
      {"folder, non-empty list",
       [] {
         AppendFolderRecord({u"A", u"r", 1, u"", nullptr, nullptr});
         testing_hooks::FailNextRecordAllocations(1);
         AppendFolderRecord({u"B", u"r", 1, u"", nullptr, nullptr});
       },
       "Not Enough Of Memory / Quarnel RER Urar Uzazaz"},
      {"path, non-empty list",
       [] {
         AppendPathRecord({u"/out"});
         testing_hooks::FailNextRecordAllocations(1);
         AppendPathRecord({u"/out2"});
       },
       "Not Enough Of Memory / Quarnel RER Urar Uzazaz"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          dialogs_.SetMessageHook([](const platform::MessageBox& box) {
            const bool errorBox = box.icon == platform::BoxIcon::Error && box.systemModal &&
                                  box.owner == platform::BoxOwner::None;
            fprintf(stderr, "%s / %s / %s\n", testsupport::U8(box.text).c_str(),
                    testsupport::U8(box.caption).c_str(), errorBox ? "error-box" : "wrong-kind");
            return std::nullopt;
          });
          if (std::string(c.name).find("non-empty") == std::string::npos)
            testing_hooks::FailNextRecordAllocations(1);
          c.build();
        },
        ::testing::ExitedWithCode(0), std::string(c.expected) + " / error-box");
  }
}
