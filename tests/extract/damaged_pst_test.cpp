// The PST is untrusted input: damaged files must never crash the scan or make
// it write outside the attachment directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "fixtures.h"
#include "tests/extract/scan_fixture.h"

namespace fs = std::filesystem;
using testsupport::FakeScanWindow;
using testsupport::U16;

namespace {

class DamagedPstTest : public testsupport::ScanTest {
 protected:
  // Everything the scan wrote lies under the working directory.
  void ExpectNothingOutsideTheWorkDir() {
    EXPECT_TRUE(fs::is_empty(fs::current_path())) << "nothing in the current directory";
    for (const auto& e : fs::directory_iterator(scratch_.path())) {
      const auto name = e.path().filename().string();
      EXPECT_TRUE(name == "cwd" || name.ends_with(".pst") || name.starts_with("quarnelpsttomsg-")) << name;
    }
  }
};

}  // namespace

TEST_P(DamagedPstTest, TheFixtureOfEveryFeatureScans) {
  pstw::PstBuilder pst;
  pstw::fixtures::everything(pst);
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_GT(g_folderRecords.Count(), 1000u);
  EXPECT_FALSE(g_mailRecords.Empty());
  EXPECT_FALSE(g_contactRecords.Empty());
  EXPECT_FALSE(g_appointmentRecords.Empty());
  EXPECT_EQ(window.Rows().size(), g_mailRecords.Count());
  ExpectNothingOutsideTheWorkDir();
}

TEST_P(DamagedPstTest, AHierarchyThatDisagreesWithTheIndexIsSkippedWhereItIsBroken) {
  pstw::PstBuilder pst;
  pstw::fixtures::damaged(pst);
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  // The ghost folder has no node, and the stray folder's node names another
  // parent: libpff opens neither, and the ghost message has no node either.
  EXPECT_EQ(window.TreeLines(), (std::vector<std::u16string>{u"Top of Personal Folders", u"  Inbox", u"  Other"}));
  std::vector<std::u16string> mails;
  g_mailRecords.ForEach([&](const MailRecord& r) { mails.push_back(*r.folderName + u"/" + *r.subject); });
  EXPECT_EQ(mails, std::vector<std::u16string>{u"Inbox/Survivor"});
  SkippedCounts lost;
  lost.folders = 2;
  lost.items = 1;
  EXPECT_EQ(last_.skipped, lost);
  ExpectNothingOutsideTheWorkDir();
}

// Flips bytes after the header (a damaged header is refused at open) of a
// small rich PST, many times over; the scan may fail, but never crash.
TEST_P(DamagedPstTest, RandomDamageNeverCrashesTheScan) {
  pstw::PstBuilder pst;
  pstw::fixtures::sample(pst);
  const fs::path clean = scratch_ / "clean.pst";
  Write(pst, clean);
  std::ifstream in(clean, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4096u);
  std::mt19937 random(7);
  int succeeded = 0;
  // QPM_DAMAGE_ROUNDS=n runs a longer sweep by hand.
  const char* env = std::getenv("QPM_DAMAGE_ROUNDS");
  const int rounds = env ? std::atoi(env) : 60;
  for (int round = 0; round < rounds; ++round) {
    std::string damaged = bytes;
    const size_t flips = 1 + damaged.size() / 1000;
    for (size_t i = 0; i < flips; ++i)
      damaged[564 + random() % (damaged.size() - 564)] ^= static_cast<char>(1 + random() % 255);
    const fs::path file = scratch_ / "damaged.pst";
    testsupport::WriteFile(file, damaged);
    ClearRecordLists();
    dialogs_.ClearRecords();
    FakeScanWindow window;
    if (ScanPstFile(window, U16(file.string()), nullptr).succeeded) ++succeeded;
    ExpectNothingOutsideTheWorkDir();
    platform::DeleteDirectoryTree(AttachmentDir());
  }
  RecordProperty("succeeded", succeeded);
}

INSTANTIATE_SCAN_SUITE(DamagedPstTest);
