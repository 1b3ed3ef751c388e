// The PST is untrusted input: damaged files must never crash the scan or make
// it write outside the attachment directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

#include "fixtures.h"
#include "tests/extract/scan_fixture.h"

namespace fs = std::filesystem;
using testsupport::FakeScanWindow;
using testsupport::U16;

namespace {

class DamagedPstTest : public testsupport::ScanTest {};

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

// Damaged tables can list nothing without an error; the folder's own counts
// tell: a folder marked as having sub-folders that shows none, and messages
// its content count names beyond those listed, are reported as skipped.
TEST_P(DamagedPstTest, AFolderThatListsLessThanItsCountsSaysIsReported) {
  pstw::PstBuilder pst;
  auto& top = Top(pst);
  auto& inbox = top.addFolder("Inbox");
  inbox.props().setInt32(0x3602, 5);
  inbox.props().setBool(0x360A, true);
  inbox.addMessage().setString(0x0037, "one");
  inbox.addMessage().setString(0x0037, "two");
  auto& honest = top.addFolder("Honest");
  honest.addMessage().setString(0x0037, "three");
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_EQ(g_mailRecords.Count(), 3u);
  EXPECT_EQ(last_.skipped, (SkippedCounts{1, 3, 0}));
}

namespace {

// A copy of a damaged file that showed a fault, in the scratch folder a
// failed test leaves behind.
std::string Keep(const fs::path& file, int round) {
  const fs::path kept = file.parent_path() / ("round-" + std::to_string(round) + ".pst");
  fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
  return kept.string();
}

struct Found {
  size_t folders = 0, mails = 0, contacts = 0, appointments = 0;
  bool operator==(const Found&) const = default;
  bool AnyBelow(const Found& o) const {
    return folders < o.folders || mails < o.mails || contacts < o.contacts || appointments < o.appointments;
  }
};

Found Records() {
  return {g_folderRecords.Count(), g_mailRecords.Count(), g_contactRecords.Count(), g_appointmentRecords.Count()};
}

}  // namespace

// Damages a small rich PST after its header (a damaged header is refused at
// open) many times over, in three ways: flipped bytes, zeroed runs and a cut
// tail. The scan may fail, but never crash; a damaged file it scans must
// say what it skipped whenever it found less than in the clean file, and
// the clean file reports nothing skipped.
TEST_P(DamagedPstTest, EveryDamagedFileIsRefusedOrReportsWhatItSkipped) {
  pstw::PstBuilder pst;
  pstw::fixtures::sample(pst);
  const fs::path clean = scratch_ / "clean.pst";
  Write(pst, clean);
  std::ifstream in(clean, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4096u);

  FakeScanWindow cleanWindow;
  ASSERT_TRUE(ScanPstFile(cleanWindow, U16(clean.string()), nullptr).succeeded);
  const Found whole = Records();
  EXPECT_EQ(dialogs_.MessageTexts(), std::vector<std::u16string>{u"Analysis completed"}) << "nothing skipped";
  platform::DeleteDirectoryTree(AttachmentDir());

  std::mt19937 random(7);
  int succeeded = 0, lossy = 0;
  // QPM_DAMAGE_ROUNDS=n runs a longer sweep by hand.
  const char* env = std::getenv("QPM_DAMAGE_ROUNDS");
  const int rounds = env ? std::atoi(env) : 60;
  for (int round = 0; round < rounds; ++round) {
    std::string damaged = bytes;
    const size_t body = damaged.size() - 564;
    switch (round % 3) {
      case 0:
        for (size_t i = 0, flips = 1 + damaged.size() / 1000; i < flips; ++i)
          damaged[564 + random() % body] ^= static_cast<char>(1 + random() % 255);
        break;
      case 1:
        for (int run = 0; run < 4; ++run) {
          const size_t at = 564 + random() % body;
          std::fill_n(damaged.begin() + at, std::min<size_t>(512, damaged.size() - at), '\0');
        }
        break;
      case 2:
        damaged.resize(564 + random() % body);
        break;
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path file = scratch_ / "damaged.pst";
    testsupport::WriteFile(file, damaged);
    ClearRecordLists();
    dialogs_.ClearRecords();
    FakeScanWindow window;
    const ScanResult result = ScanPstFile(window, U16(file.string()), nullptr);
    if (result.succeeded) {
      ++succeeded;
      const Found found = Records();
      if (found.AnyBelow(whole)) {
        ++lossy;
        EXPECT_TRUE(result.skipped.any())
            << "found less than the clean file and said nothing: " << found.folders << " folders, " << found.mails
            << " mails, " << found.contacts << " contacts, " << found.appointments << " appointments; kept as "
            << Keep(file, round);
      }
      std::vector<std::u16string> boxes{u"Analysis completed"};
      if (result.skipped.any()) boxes.push_back(SkippedText(result.skipped));
      EXPECT_EQ(dialogs_.MessageTexts(), boxes);
    } else {
      EXPECT_EQ(window.Steps().back(), "failed") << "refused";
    }
    ExpectNothingOutsideTheWorkDir();
    platform::DeleteDirectoryTree(AttachmentDir());
  }
  RecordProperty("succeeded", succeeded);
  RecordProperty("lossy", lossy);
}

INSTANTIATE_SCAN_SUITE(DamagedPstTest);
