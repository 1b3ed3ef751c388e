// Small crafted files that ask for unbounded work or carry text meant to
// mislead: every one scans in bounded work, writes only below the working
// directory, reports what it left out and keeps the text it kept exact.
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "fixtures.h"
#include "pff_reader.h"
#include "tests/extract/scan_fixture.h"
#include "tests/support/failing_file.h"

namespace fs = std::filesystem;
using testsupport::FakeScanWindow;
using testsupport::U16;
using testsupport::U8;

namespace {

#if defined(QPM_LIBPFF_VALUES_WITHIN_FILE)
// The most a data tree can declare, just under 4 GiB, in a file of a few
// blocks: libpff leaves a value larger than the file unread, so the scan
// reads within a few megabytes whatever the declaration.
constexpr uint64_t kBigValue = 0xFFFFFFFFull / pstw::kMaxBlockData * pstw::kMaxBlockData;
constexpr uint64_t kPeakBytes = 32ull << 20;
#else
// Debian's libpff reads a declared value whole when the item's values are
// first asked for; the scan adds no copy of its own.
constexpr uint64_t kBigValue = 24ull << 20;  // far more than any fixture file holds
constexpr uint64_t kPeakBytes = kBigValue + (16ull << 20);
#endif
constexpr uint64_t kAttachmentMargin = 16ull << 20;
// The sanitizers' own memory (AddressSanitizer's quarantine of freed
// memory, ThreadSanitizer's shadow of every byte touched) hides the peak.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderASanitizer = true;
#else
constexpr bool kUnderASanitizer = false;
#endif

struct Written {
  uint64_t bytes = 0;
  int files = 0;
  int directories = 0;
};

Written Below(const fs::path& dir) {
  Written w;
  if (!fs::exists(dir)) return w;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_directory()) {
      ++w.directories;
    } else {
      ++w.files;
      w.bytes += e.file_size();
    }
  }
  return w;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct HostileCase {
  const char* name;
  std::function<void(pstw::Message&)> fill;  // the one message of "Inbox"
  SkippedCounts skipped;
  size_t mails;  // records made, all levels together
  std::function<void(const MailRecord& outer)> check = nullptr;
};

std::vector<fs::path> Listed(const Text& list) {
  std::vector<fs::path> files;
  std::u16string rest = list.value_or(u"");
  for (size_t at; (at = rest.find(u" ;")) != std::u16string::npos; rest.erase(0, at + 2))
    files.push_back(platform::NativePath(rest.substr(0, at)));
  return files;
}

const HostileCase kCases[] = {
    {"RepeatedBlockAttachment",
     [](pstw::Message& m) {
       m.attachFile("small.txt", testsupport::B("kept"));
       pstw::fixtures::repeatedBlockAttachment(m, "huge.bin", kBigValue);
     },
     {0, 0, 1},
     1,
     [](const MailRecord& r) {
       const auto files = Listed(r.attachmentList);
       ASSERT_EQ(files.size(), 1u);
       EXPECT_EQ(files[0].filename(), "small.txt");
     }},
    {"RepeatedBlockBody",
     [](pstw::Message& m) { pstw::fixtures::repeatedBlockBody(m, kBigValue); },
     {0, 1, 0},
     1,
     [](const MailRecord& r) {
       EXPECT_EQ(BodyText(r.body).value_or(u""), u"") << "a body larger than the file is never read";
     }},
    // Each attachment embeds the message that holds it: without the path
    // check and the bound, 8 of them made 32,769 records.
    {"SelfEmbeddingEightTimes",
     [](pstw::Message& m) { pstw::fixtures::selfEmbeddingAttachments(m, 8); },
     {0, 0, -1},
     1 + 1024},
    // libpff reads a value whole each time its item is read, and every copy
    // holds the large values again: after the first, copies are not followed.
    {"SelfEmbeddingWithValuesLargerThanTheFile",
     [](pstw::Message& m) {
       pstw::fixtures::selfEmbeddingAttachments(m, 8);
       pstw::fixtures::repeatedBlockAttachment(m, "huge.bin", kBigValue);
       pstw::fixtures::repeatedBlockBody(m, kBigValue);
     },
     {0, -1, -1},
     1 + 64},
    {"SelfEmbeddingSixtyFourTimes",
     [](pstw::Message& m) { pstw::fixtures::selfEmbeddingAttachments(m, 64); },
     {0, 0, -1},
     1 + 1024},
};

class HostilePstTest : public testsupport::ScanTest {
 protected:
  // The boxes of a successful scan: "Analysis completed", then the counts
  // when something was left out.
  void ExpectClosingBoxes() {
    std::vector<std::u16string> boxes{u"Analysis completed"};
    if (last_.skipped.any()) boxes.push_back(SkippedText(last_.skipped));
    EXPECT_EQ(dialogs_.MessageTexts(), boxes);
  }
};

}  // namespace

TEST_P(HostilePstTest, EveryHostileFixtureScansInBoundedWorkAndReportsWhatItSkipped) {
  for (const HostileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ClearRecordLists();
    dialogs_.ClearRecords();
    platform::DeleteDirectoryTree(AttachmentDir());
    pstw::PstBuilder pst;
    auto& inbox = Top(pst).addFolder("Inbox");
    auto& message = inbox.addMessage();
    message.setString(0x0037, "hostile");
    c.fill(message);
    const long peakBefore = PeakKilobytes();
    FakeScanWindow window;
    ASSERT_TRUE(Scan(pst, window, std::string(c.name) + ".pst"));
    const uint64_t pstSize = fs::file_size(scratch_ / (std::string(c.name) + ".pst"));

    if (!kUnderASanitizer) {
      EXPECT_LE(PeakKilobytes() - peakBefore, static_cast<long>(kPeakBytes / 1024));
    }
    const Written w = Below(platform::WorkDir::Path());
    EXPECT_LE(w.bytes, pstSize + kAttachmentMargin);
    EXPECT_LE(static_cast<size_t>(w.directories), 2 * c.mails + 1) << "one per item, and one \"~n\" per twin";
    EXPECT_LE(g_mailRecords.Count(), c.mails);
    EXPECT_GE(g_mailRecords.Count(), 1u);
    // -1: some, however many the bounds let through.
    const auto expectCount = [](int got, int expected) {
      if (expected < 0) {
        EXPECT_GT(got, 0);
      } else {
        EXPECT_EQ(got, expected);
      }
    };
    expectCount(last_.skipped.folders, c.skipped.folders);
    expectCount(last_.skipped.items, c.skipped.items);
    expectCount(last_.skipped.attachments, c.skipped.attachments);
    ExpectClosingBoxes();
    ExpectNothingOutsideTheWorkDir();
    const MailRecord* outer = nullptr;
    g_mailRecords.ForEach([&](const MailRecord& r) { outer = &r; });  // the folder's message comes last
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->subject, u"hostile");
    if (c.check) c.check(*outer);
  }
}

// An item met again on its own path is not followed: the one embedding of
// itself each attachment holds is exported once, the next level skipped.
TEST_P(HostilePstTest, AnItemThatEmbedsItsHolderIsFollowedOnceAndEachLoopCounted) {
  pstw::PstBuilder pst;
  auto& m = Top(pst).addFolder("Inbox").addMessage();
  m.setString(0x0037, "loop");
  pstw::fixtures::selfEmbeddingAttachments(m, 1);
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_EQ(g_mailRecords.Count(), 2u) << "the message, and its copy once";
  EXPECT_EQ(last_.skipped, (SkippedCounts{0, 0, 1}));
}

// Many messages each within their own bound still meet the scan's bound.
TEST_P(HostilePstTest, EmbeddedItemsAreBoundedPerScan) {
  const int64_t usual = testing_hooks::SetEmbeddedItemsPerScan(50);
  pstw::PstBuilder pst;
  auto& inbox = Top(pst).addFolder("Inbox");
  for (int i = 0; i < 20; ++i) {
    auto& m = inbox.addMessage();
    m.setString(0x0037, "loop");
    pstw::fixtures::selfEmbeddingAttachments(m, 8);
  }
  FakeScanWindow window;
  const bool scanned = Scan(pst, window);
  testing_hooks::SetEmbeddedItemsPerScan(usual);
  ASSERT_TRUE(scanned);
  // The bound is 50 here, or one item per 4 KiB of the file when that is more.
  const int embedded = std::max<int>(50, static_cast<int>(fs::file_size(scratch_ / "t.pst") / 4096));
  EXPECT_EQ(g_mailRecords.Count(), 20u + embedded);
  EXPECT_EQ(last_.skipped.attachments, 20 * 8 + embedded * 8 - embedded) << "each attachment left out counts once";
}

// Names and texts outside the Basic Multilingual Plane come through whole,
// and names that would hide their real order or carry controls lose those.
TEST_P(HostilePstTest, EmojiAndBidiNamesKeepTheirTextAndLoseTheirControls) {
  pstw::PstBuilder pst;
  auto& m = Top(pst).addFolder("Charts \xF0\x9F\x93\x88").addMessage();
  m.setString(0x0037, "Q3 \xF0\x9F\x93\x88 up");
  m.setString(0x0C1A, "Ann \xF0\x9F\x98\x80");  // sender name
  m.setBody("rising \xF0\x9F\x93\x88 fast");
  m.addRecipient("Bob \xF0\x9F\x8E\x89", "bob@example.com");
  m.attachFile("chart \xF0\x9F\x93\x88.png", testsupport::B("png"));
  m.attachFile("\xE2\x80\xAEgpj.exe", testsupport::B("exe"));  // U+202E before "gpj.exe"
  m.attachFile(
      "a\x7F"
      "b\xC2\x85"
      "c\xE2\x81\xA6.txt",
      testsupport::B("c"));  // DEL, U+0085, U+2066
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  ASSERT_EQ(g_mailRecords.Count(), 1u);
  const MailRecord& r = *g_mailRecords.Head();
  EXPECT_EQ(last_.skipped, SkippedCounts{});
  EXPECT_EQ(dialogs_.MessageTexts(), std::vector<std::u16string>{u"Analysis completed"});
  // The subject takes the folder-text rule: the emoji is one "-".
  EXPECT_EQ(r.subject, u"Q3 - up");
  EXPECT_EQ(r.senderName, Stored(u"Ann \U0001F600"));
  EXPECT_EQ(r.toText, Stored(u"Bob \U0001F389") + u" ;");
  EXPECT_EQ(BodyText(r.body), Stored(u"rising \U0001F4C8 fast"));
  EXPECT_EQ(window.TreeLines()[1], Ansi() ? u"  Charts _" : u"  Charts \U0001F4C8");
  std::vector<std::string> names;
  for (const auto& f : Listed(r.attachmentList)) {
    EXPECT_TRUE(fs::is_regular_file(f)) << f;
    names.push_back(f.filename().string());
  }
  if (Ansi()) {
    // Windows-1252 lacks most of these; whatever it makes of them, no
    // control reaches a name.
    ASSERT_EQ(names.size(), 3u);
    for (const auto& name : names)
      for (const char* control : {"\x7F", "\xC2\x85", "\xE2\x80\xAE", "\xE2\x81\xA6"})
        EXPECT_EQ(name.find(control), std::string::npos) << name;
  } else {
    EXPECT_EQ(names, (std::vector<std::string>{"chart \xF0\x9F\x93\x88.png", "gpj.exe", "abc.txt"}));
  }
}

// A lone surrogate has no UTF-8 form: the records keep it as stored rather
// than a replacement character, so the preview shows what the file holds.
TEST_P(HostilePstTest, LoneSurrogatesStayInTheRecordsAsStored) {
  if (Ansi()) GTEST_SKIP() << "an ANSI file holds 8-bit texts";
  const auto utf16le = [](std::u16string_view text) {
    pstw::Bytes bytes;
    for (char16_t c : text) {
      bytes.push_back(static_cast<uint8_t>(c & 0xFF));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
  };
  pstw::PstBuilder pst;
  auto& m = Top(pst).addFolder("Inbox").addMessage();
  m.setString(0x0037, "lone");
  m.setRaw(0x0C1A, 0x001F, utf16le(u"Ann \xD83D"));        // sender name: a high half alone
  m.setRaw(0x1000, 0x001F, utf16le(u"a\xDC00 b \xD83D"));  // body: a low half, then a high one at the end
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  ASSERT_EQ(g_mailRecords.Count(), 1u);
  const MailRecord& r = *g_mailRecords.Head();
  EXPECT_EQ(r.senderName, std::u16string(u"Ann \xD83D"));
  EXPECT_EQ(BodyText(r.body), std::u16string(u"a\xDC00 b \xD83D"));
}

TEST_P(HostilePstTest, AttachmentsPastTheFreeSpaceAreSkippedAndCountedWithNothingWritten) {
  testsupport::FailingFileMaker::Plan plan;
  plan.freeBytes = 1 << 20;  // below the reserve kept free
  testsupport::FailingFileMaker files(plan);
  files_ = &files;
  pstw::PstBuilder pst;
  auto& m = Top(pst).addFolder("Inbox").addMessage();
  m.setString(0x0037, "full disk");
  m.attachFile("a.txt", testsupport::B("a"));
  m.attachFile("b.txt", testsupport::B("b"));
  m.attachFile("empty.txt", testsupport::B(""));
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  files_ = nullptr;
  ASSERT_EQ(g_mailRecords.Count(), 1u);
  EXPECT_EQ(last_.skipped, (SkippedCounts{0, 0, 2}));
  const auto listed = Listed(g_mailRecords.Head()->attachmentList);
  ASSERT_EQ(listed.size(), 1u) << "an empty file needs no room";
  EXPECT_EQ(listed[0].filename(), "empty.txt");
  EXPECT_EQ(files.written(), 0u);
  EXPECT_EQ(Below(AttachmentDir()).files, 1);
  EXPECT_EQ(dialogs_.MessageTexts(), (std::vector<std::u16string>{u"Analysis completed", SkippedText(last_.skipped)}));
}

// A disk that fills up mid-write costs the attachments that do not fit,
// each counted; the half-written file goes and is not listed.
TEST_P(HostilePstTest, ADiskThatFillsUpCostsOnlyTheAttachmentsThatDoNotFit) {
  testsupport::FailingFileMaker::Plan plan;
  plan.failAfter = 6000;
  testsupport::FailingFileMaker files(plan);
  files_ = &files;
  pstw::PstBuilder pst;
  auto& m = Top(pst).addFolder("Inbox").addMessage();
  m.setString(0x0037, "filling");
  m.attachFile("first.bin", pstw::fixtures::pattern(4000, 1));
  m.attachFile("second.bin", pstw::fixtures::pattern(4000, 2));
  m.attachFile("third.bin", pstw::fixtures::pattern(4000, 3));
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  files_ = nullptr;
  EXPECT_EQ(last_.skipped, (SkippedCounts{0, 0, 2}));
  const auto listed = Listed(g_mailRecords.Head()->attachmentList);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].filename(), "first.bin");
  EXPECT_EQ(fs::file_size(listed[0]), 4000u);
  EXPECT_EQ(Below(AttachmentDir()).files, 1) << "no half-written file stays";
}

// Many attachments, each declaring less than the file but together far
// more: the scan's byte budget stops them.
TEST_P(HostilePstTest, TheAttachmentFilesOfAScanStayWithinTheirByteBudget) {
  pstw::PstBuilder pst;
  auto& m = Top(pst).addFolder("Inbox").addMessage();
  m.setString(0x0037, "many");
  for (int i = 0; i < 120; ++i) pstw::fixtures::repeatedBlockAttachment(m, "part" + std::to_string(i), 200000);
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  const uint64_t pstSize = fs::file_size(scratch_ / "t.pst");
  ASSERT_LT(pstSize, 200000u * 120 - kAttachmentMargin) << "the fixture declares more than the budget";
  const Written w = Below(AttachmentDir());
  EXPECT_LE(w.bytes, pstSize + kAttachmentMargin);
  EXPECT_GT(last_.skipped.attachments, 0);
  EXPECT_EQ(static_cast<int>(Listed(g_mailRecords.Head()->attachmentList).size()) + last_.skipped.attachments, 120);
}

#if defined(QPM_LIBPFF_VALUES_WITHIN_FILE)
// The first message of the first folder that holds one, depth first.
pstw::pff::Item FirstMessage(libpff_item_t* folder) {
  pstw::pff::Item message;
  int count = 0;
  if (libpff_folder_get_number_of_sub_messages(folder, &count, nullptr) == 1 && count > 0 &&
      libpff_folder_get_sub_message(folder, 0, message.out(), nullptr) == 1)
    return message;
  if (libpff_folder_get_number_of_sub_folders(folder, &count, nullptr) != 1) return message;
  for (int i = 0; i < count; ++i) {
    pstw::pff::Item sub;
    if (libpff_folder_get_sub_folder(folder, i, sub.out(), nullptr) != 1) continue;
    if (auto found = FirstMessage(sub.get())) return found;
  }
  return message;
}

// What the engine's size checks rest on: libpff leaves a value whose block
// list declares more than the file unread, keeps its declared size and
// fails every read of it, where an empty value would read as empty.
TEST_P(HostilePstTest, LibpffKeepsTheSizeOfAValueLargerThanTheFileAndFailsToReadIt) {
  pstw::PstBuilder pst;
  auto& m = Top(pst).addFolder("Inbox").addMessage();
  m.setString(0x0037, "hostile");
  m.attachFile("small.txt", testsupport::B("kept"));
  pstw::fixtures::repeatedBlockAttachment(m, "huge.bin", kBigValue);
  pstw::fixtures::repeatedBlockBody(m, kBigValue);
  const fs::path path = scratch_ / "t.pst";
  Write(pst, path);
  ASSERT_LT(fs::file_size(path), kBigValue / 1000);
  const long peakBefore = PeakKilobytes();

  pstw::pff::File file(path.string());
  pstw::pff::Item root;
  ASSERT_EQ(libpff_file_get_root_folder(file.get(), root.out(), nullptr), 1);
  const pstw::pff::Item message = FirstMessage(root.get());
  ASSERT_TRUE(message);

  libpff_record_set_t* set = nullptr;
  ASSERT_EQ(libpff_item_get_record_set_by_index(message.get(), 0, &set, nullptr), 1);
  libpff_record_entry_t* body = nullptr;
  ASSERT_EQ(
      libpff_record_set_get_entry_by_type(set, 0x1000, 0, &body, LIBPFF_ENTRY_VALUE_FLAG_MATCH_ANY_VALUE_TYPE, nullptr),
      1);
  size_t size = 0;
  EXPECT_EQ(libpff_record_entry_get_data_size(body, &size, nullptr), 1);
  EXPECT_EQ(size, Ansi() ? kBigValue / 2 : kBigValue) << "an ANSI file stores the text in 8 bits";
  uint8_t byte = 0;
  EXPECT_EQ(libpff_record_entry_get_data(body, &byte, 1, nullptr), -1);
  EXPECT_EQ(libpff_record_entry_read_buffer(body, &byte, 1, nullptr), -1);
  size_t utf8Size = 0;
  EXPECT_EQ(libpff_record_entry_get_data_as_utf8_string_size(body, &utf8Size, nullptr), -1) << "not an empty string";
  EXPECT_EQ(libpff_message_get_plain_text_body_size(message.get(), &utf8Size, nullptr), -1);
  libpff_record_entry_free(&body, nullptr);
  libpff_record_set_free(&set, nullptr);

  int attachments = 0;
  ASSERT_EQ(libpff_message_get_number_of_attachments(message.get(), &attachments, nullptr), 1);
  ASSERT_EQ(attachments, 2);
  const struct {
    uint64_t size;
    std::string data;  // what a read gives; empty: the read fails
  } kExpected[] = {{4, "kept"}, {kBigValue, ""}};
  for (int i = 0; i < attachments; ++i) {
    SCOPED_TRACE(i);
    pstw::pff::Item attachment;
    ASSERT_EQ(libpff_message_get_attachment(message.get(), i, attachment.out(), nullptr), 1);
    size64_t dataSize = 0;
    ASSERT_EQ(libpff_attachment_get_data_size(attachment.get(), &dataSize, nullptr), 1);
    EXPECT_EQ(dataSize, kExpected[i].size);
    char buffer[16] = {};
    ASSERT_EQ(libpff_attachment_data_seek_offset(attachment.get(), 0, SEEK_SET, nullptr), 0);
    const ssize_t got =
        libpff_attachment_data_read_buffer(attachment.get(), reinterpret_cast<uint8_t*>(buffer), 4, nullptr);
    if (kExpected[i].data.empty()) {
      EXPECT_EQ(got, -1);
    } else {
      EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), kExpected[i].data);
    }
  }
  if (!kUnderASanitizer) {
    EXPECT_LE(PeakKilobytes() - peakBefore, static_cast<long>(kPeakBytes / 1024));
  }
}
#endif

// A named pipe would block the header check forever: only a regular file is
// opened, and anything else gets the open-failure message alone.
TEST_P(HostilePstTest, ANamedPipeIsRefusedWithoutBlocking) {
  const fs::path fifo = scratch_ / "pipe.pst";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FakeScanWindow window;
  const ScanResult result = ScanPstFile(window, U16(fifo.string()), nullptr);
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(dialogs_.MessageTexts(),
            std::vector<std::u16string>{u"Please check file use in another proess or File is highly corrupted! Please "
                                        u"select another file OR contact support team.."});
  EXPECT_EQ(window.Steps().back(), "failed");
}

INSTANTIATE_SCAN_SUITE(HostilePstTest);
