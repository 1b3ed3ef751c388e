#include <QLineEdit>
#include <QProgressBar>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/load_dialog.h"
#include "app/main_dialog_state.h"
#include "builder.h"
#include "controls/folder_tree_ctrl.h"
#include "preview/item_list.h"
#include "tests/gui/gui_test.h"

namespace {

namespace fs = std::filesystem;
using guitest::Commands;
using guitest::WaitFor;
using platform::BoxAnswer;
using testsupport::U16;

constexpr char16_t kNotPst[] = u"This is not a valid PST File";
constexpr char16_t kOpenFailed[] =
    u"Please check file use in another proess or File is highly corrupted! Please select another file OR "
    u"contact support team..";
constexpr char16_t kCompleted[] = u"Analysis completed";
constexpr char16_t kStopScan[] = u"Do you want to stop scan process ?";

class ScanWorkflowTest : public guitest::GuiTest {
 protected:
  ScanWorkflowTest() {
    // An offline folder file: the driver stops at "This is not a valid PST
    // File", where a test may hold the worker, short of its next gate, until
    // the stop question comes (or the window goes).
    std::string header(564, '\0');
    header.replace(0, 4, "!BDN");
    header.replace(8, 2, "SO");
    testsupport::WriteFile(offline_, header);

    pstw::PstBuilder b;
    auto& top = b.root().addFolder("Top of Personal Folders");
    b.setIpmSubtree(top);
    top.addFolder("Inbox");
    b.write(valid_.string());

    dialogs_.SetMessageHook([this](const platform::MessageBox& box) -> std::optional<BoxAnswer> {
      if (box.text == kNotPst && hold_.exchange(false)) {
        held_ = true;
        WaitFor([this] { return released_.load(); });
        return BoxAnswer::Ok;
      }
      if (box.text == kStopScan) {
        askedWhileHeld_ = held_ && !released_;
        released_ = true;  // the worker goes on to its gate
        return stopAnswer_.load();
      }
      return std::nullopt;
    });
    QObject::connect(window_.get(), &CVAZAdizodidDlg::workersHalted, [this] { released_ = true; });
  }

  void Choose(const fs::path& file) {
    dialogs_.QueueOpenFile(U16(file.string()));
    Click(kBrowseButton);
  }
  void ScanToTheEnd() {
    Click(kScanButton);
    ASSERT_TRUE(WaitFor([this] { return !window_->ScanRunning(); }));
    QCoreApplication::processEvents();  // the worker's last word
  }
  // Starts a scan of the offline file and holds it at its first box.
  void StartHeldScan() {
    held_ = false;
    released_ = false;
    hold_ = true;
    Click(kScanButton);
    ASSERT_TRUE(WaitFor([this] { return held_.load(); }));
  }

  CFolderTreeCtrl1* Tree() const { return Control<CFolderTreeCtrl1>(kFolderTree); }
  ItemListCtrl* List() const { return Control<ItemListCtrl>(kItemList); }

  const fs::path offline_ = scratch_ / "offline.pst";
  const fs::path valid_ = scratch_ / "valid.pst";
  std::atomic<bool> hold_{false}, held_{false}, released_{false}, askedWhileHeld_{false};
  std::atomic<BoxAnswer> stopAnswer_{BoxAnswer::No};
};

TEST_F(ScanWorkflowTest, CommandStatesFollowEveryStep) {
  struct Step {
    const char* name;
    std::function<void()> act;
    Commands expected;  // browse, scan, convert, stop, File>Open, File>Scan, File>Convert
  } steps[] = {
      {"window initialised", [] {}, {1, 0, 0, 0, 1, 0, 0}},
      {"file chosen", [&] { Choose(valid_); }, {1, 1, 0, 0, 1, 1, 0}},
      {"scan succeeded", [&] { ScanToTheEnd(); }, {1, 0, 1, 1, 0, 0, 1}},
      {"scanned, another file chosen", [&] { Choose(offline_); }, {1, 1, 0, 1, 0, 1, 1}},
      {"scan failed, selection cancelled", [&] { ScanToTheEnd(); }, {0, 0, 0, 1, 0, 0, 1}},
      {"Stop with no worker", [&] { Click(kStopButton); }, {1, 0, 0, 1, 0, 0, 1}},
      {"file chosen again", [&] { Choose(offline_); }, {1, 1, 0, 1, 0, 1, 1}},
      {"scan failed, new file chosen",
       [&] {
         dialogs_.QueueOpenFile(U16(offline_.string()));
         ScanToTheEnd();
       },
       {0, 1, 0, 1, 0, 1, 1}},
      {"scan started", [&] { StartHeldScan(); }, {0, 0, 0, 1, 0, 0, 1}},
      {"scan stopped", [&] {
         stopAnswer_ = BoxAnswer::Yes;
         Click(kStopButton);
       },
       {1, 0, 0, 0, 1, 0, 1}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(CommandStates(), step.expected);
  }
}

TEST_F(ScanWorkflowTest, ChoosingAFileShowsItsRootAndClearsTheLastScan) {
  Choose(valid_);
  ScanToTheEnd();
  EXPECT_EQ(dialogs_.MessageTexts(), std::vector<std::u16string>{kCompleted});
  MailRecord mail;
  mail.folderName = u"Inbox";
  mail.recordNumber = NextRecordNumber();
  AppendMailRecord(std::move(mail));
  window_->AddScannedMessageRow(1, {});
  const fs::path attachments = platform::WorkDir::Path() / "Attachments";
  fs::create_directories(attachments / "sub");
  testsupport::WriteFile(attachments / "sub" / "a.txt", "x");
  g_conversionStarted = true;

  // A cancelled selection changes nothing but the working files and the flag.
  Click(kBrowseButton);
  EXPECT_FALSE(fs::exists(attachments));
  EXPECT_FALSE(g_conversionStarted.load());
  EXPECT_EQ(List()->Model()->rowCount(), 1);
  EXPECT_FALSE(g_mailRecords.Empty());
  EXPECT_EQ(CommandStates(), (Commands{1, 0, 1, 1, 0, 0, 1}));

  const fs::path other = scratch_ / "other.pst";
  fs::copy_file(valid_, other);
  Choose(other);
  EXPECT_EQ(List()->Model()->rowCount(), 0);
  EXPECT_TRUE(g_mailRecords.Empty());
  EXPECT_TRUE(g_folderRecords.Empty());
  ASSERT_EQ(Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(Tree()->topLevelItem(0)->childCount(), 0);
  EXPECT_EQ(Tree()->topLevelItem(0)->text(0).toStdString(), other.string());
  EXPECT_EQ(Control<QLineEdit>(kPathEdit)->text().toStdString(), other.string());
  EXPECT_EQ(g_pstPath, U16(other.string()));
  EXPECT_TRUE(List()->FullRowSelect());
  EXPECT_TRUE(List()->showGrid());

  const auto requests = dialogs_.OpenFileRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].title, u"Select File...");
  EXPECT_EQ(requests[0].filter, u"Microsoft Outlook PST File (*pst)|*.pst;*.pst||");
  EXPECT_TRUE(requests[0].allowMultiple);
}

TEST_F(ScanWorkflowTest, RemovingTheAttachmentDirectoryNeverFollowsALink) {
  const fs::path outside = scratch_ / "outside";
  fs::create_directories(outside);
  testsupport::WriteFile(outside / "keep.txt", "mine");
  const fs::path attachments = platform::WorkDir::Path() / "Attachments";
  fs::create_directory_symlink(outside, attachments);
  dialogs_.QueueOpenFile(U16(valid_.string()));
  Click(kBrowseButton);  // cancelled, but the directory goes first
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_EQ(attachments.parent_path().parent_path().filename().string().rfind("quarnelpsttomsg-", 0), 0u)
      << "the private working directory of this instance";
}

TEST_F(ScanWorkflowTest, UnopenableFileShowsTwoBoxesAndTheFileDialogAgainUnderTheWaitWindow) {
  Choose(offline_);
  bool waitWindowUp = false;
  dialogs_.SetMessageHook([&](const platform::MessageBox& box) -> std::optional<BoxAnswer> {
    if (box.text == kOpenFailed)
      QMetaObject::invokeMethod(
          qApp, [&] { waitWindowUp = g_waitDialog && g_waitDialog->isVisible() &&
                                     g_waitDialog->Text() == "Please Wait while pst file is analysis..."; },
          Qt::BlockingQueuedConnection);
    return std::nullopt;
  });
  ScanToTheEnd();
  EXPECT_EQ(dialogs_.MessageTexts(), (std::vector<std::u16string>{kNotPst, kOpenFailed}));
  for (const auto& box : dialogs_.Messages()) {
    EXPECT_EQ(box.caption, u"Quarnel RIR id OZE Vorevozeze");
    EXPECT_EQ(box.icon, platform::BoxIcon::Information);
    EXPECT_EQ(box.owner, platform::BoxOwner::None);
    EXPECT_TRUE(box.systemModal);
  }
  EXPECT_TRUE(waitWindowUp);
  EXPECT_EQ(dialogs_.OpenFileRequests().size(), 2u) << "the file dialog again";
  EXPECT_EQ(g_waitDialog, nullptr) << "gone with the worker";
  EXPECT_EQ(g_scanThread.load(), nullptr);
  EXPECT_EQ(CommandStates(), (Commands{0, 0, 0, 1, 0, 0, 0})) << "only Stop";
  Click(kStopButton);
  EXPECT_EQ(CommandStates(), (Commands{1, 0, 0, 1, 0, 0, 0})) << "Stop finds no worker and enables Browse...";
}

TEST_F(ScanWorkflowTest, StopAnsweredNoLetsTheScanGoOn) {
  Choose(offline_);
  StartHeldScan();
  stopAnswer_ = BoxAnswer::No;
  Click(kStopButton);
  EXPECT_TRUE(askedWhileHeld_.load()) << "asked at once, not once the worker reached its gate";
  ASSERT_TRUE(WaitFor([this] { return !window_->ScanRunning(); }));
  QCoreApplication::processEvents();
  const auto boxes = dialogs_.Messages();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].text, kStopScan);
  EXPECT_EQ(boxes[1].buttons, platform::BoxButtons::YesNo);
  EXPECT_EQ(boxes[1].icon, platform::BoxIcon::Question);
  EXPECT_EQ(boxes[1].owner, platform::BoxOwner::MainWindow);
  EXPECT_TRUE(boxes[1].systemModal);
  EXPECT_EQ(boxes[2].text, kOpenFailed) << "the scan went on to its end";
  EXPECT_EQ(dialogs_.OpenFileRequests().size(), 2u);
  EXPECT_EQ(Tree()->topLevelItemCount(), 1);
}

TEST_F(ScanWorkflowTest, StopAnsweredYesHaltsTheScanAndClearsTheWindow) {
  Choose(offline_);
  window_->AddScannedMessageRow(7, {});
  MailRecord mail;
  mail.folderName = u"Inbox";
  mail.recordNumber = NextRecordNumber();
  AppendMailRecord(std::move(mail));
  const fs::path attachments = platform::WorkDir::Path() / "Attachments";
  fs::create_directories(attachments / "deep" / "er");
  testsupport::WriteFile(attachments / "deep" / "er" / "a.bin", "x");
  StartHeldScan();
  window_->Progress().SetPosition(40);
  stopAnswer_ = BoxAnswer::Yes;
  Click(kStopButton);
  EXPECT_TRUE(askedWhileHeld_.load()) << "asked at once, not once the worker reached its gate";
  EXPECT_FALSE(window_->ScanRunning()) << "the window clears only once the worker is gone";
  QCoreApplication::processEvents();  // whatever the worker might have posted
  EXPECT_EQ(dialogs_.MessageTexts(), (std::vector<std::u16string>{kNotPst, kStopScan})) << "nothing more";
  EXPECT_EQ(dialogs_.OpenFileRequests().size(), 1u);
  EXPECT_EQ(Tree()->topLevelItemCount(), 0);
  EXPECT_EQ(List()->Model()->rowCount(), 0);
  EXPECT_TRUE(g_mailRecords.Empty());
  EXPECT_FALSE(fs::exists(attachments));
  EXPECT_EQ(Control<QProgressBar>(kProgressBar)->value(), 0);
  EXPECT_EQ(g_waitDialog, nullptr);
  EXPECT_EQ(CommandStates(), (Commands{1, 0, 0, 0, 1, 0, 0}));
}

TEST_F(ScanWorkflowTest, CloseBoxDuringAScanAsksAndNoLeavesTheWorkerRunning) {
  Choose(offline_);
  StartHeldScan();
  window_->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(window_->ScanRunning());
  EXPECT_EQ(dialogs_.MessageTexts().back(), u"Do you want to Exit ?       ");
  released_ = true;
  ASSERT_TRUE(WaitFor([this] { return !window_->ScanRunning(); }));
}

TEST_F(ScanWorkflowTest, EscapeDuringAScanHaltsTheWorkerBeforeTheWindowGoes) {
  Choose(offline_);
  StartHeldScan();
  QTest::keyClick(Control(kPathEdit), Qt::Key_Escape);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(dialogs_.MessageTexts(), std::vector<std::u16string>{kNotPst}) << "no question";
  window_.reset();  // releases the held worker, which must end without touching the window
  EXPECT_EQ(g_scanThread.load(), nullptr);
  EXPECT_EQ(dialogs_.MessageTexts(), std::vector<std::u16string>{kNotPst});
  EXPECT_EQ(dialogs_.OpenFileRequests().size(), 1u);
}

TEST_F(ScanWorkflowTest, CallsFromAWorkerReachTheControlsOnTheGuiThread) {
  Choose(valid_);
  std::atomic<bool> done{false};
  std::vector<std::u16string> labels;
  std::thread worker([&] {
    ScanWindow& w = *window_;
    const TreeItemHandle top = w.InsertFolderItem(w.RootItem(), u"Top of Personal Folders");
    const TreeItemHandle inbox = w.InsertFolderItem(top, u"Inbox");
    labels = {w.ItemLabel(w.RootItem()), w.ItemLabel(top), w.ItemLabel(inbox)};
    for (int n = 1; n <= 3; ++n) {
      std::array<Text, 10> columns;
      columns[1] = u"subject " + std::u16string(1, char16_t(u'0' + n));
      w.AddScannedMessageRow(n, columns);
    }
    w.Progress().SetPosition(250);
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(labels, (std::vector<std::u16string>{U16(valid_.string()), u"Top of Personal Folders", u"Inbox"}));
  // The items go into the tree together, after the same short delay as rows.
  QTreeWidgetItem* root = Tree()->topLevelItem(0);
  ASSERT_TRUE(WaitFor([&] { return root->childCount() == 1 && root->child(0)->childCount() == 1; }));
  ASSERT_EQ(root->child(0)->childCount(), 1);
  EXPECT_EQ(root->child(0)->child(0)->text(0), "Inbox");
  EXPECT_EQ(Tree()->ImageIndex(root->child(0)->child(0)), 7);
  EXPECT_TRUE(root->child(0)->isExpanded());
  ASSERT_TRUE(WaitFor([this] { return List()->Model()->rowCount() == 3; }));
  EXPECT_EQ(List()->Model()->index(0, 3).data().toString(), "subject 3") << "newest on top";
  EXPECT_EQ(Control<QProgressBar>(kProgressBar)->value(), 100) << "kept to the bar's range";
}

// The walk hangs folders in the tree without waiting for the GUI thread:
// a worker makes a whole tree while that thread serves nothing, and the
// items then show in the order made, each under its parent.
TEST_F(ScanWorkflowTest, FolderItemsFromAWorkerNeverWaitForTheWindow) {
  Choose(valid_);
  constexpr int kTops = 20, kSubs = 25;
  std::atomic<bool> done{false};
  std::vector<std::u16string> labels;
  std::thread worker([&] {
    ScanWindow& w = *window_;
    for (int t = 0; t < kTops; ++t) {
      const std::u16string name = u"Top " + U16(std::to_string(t));
      const TreeItemHandle top = w.InsertFolderItem(w.RootItem(), name);
      for (int s = 0; s < kSubs; ++s) w.InsertFolderItem(top, name + u"/" + U16(std::to_string(s)));
      labels.push_back(w.ItemLabel(top));
    }
    done = true;
  });
  const auto start = std::chrono::steady_clock::now();
  while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(done.load()) << "the worker waited for the GUI thread";
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));  // serves it, if it did
  worker.join();
  ASSERT_EQ(labels.size(), static_cast<size_t>(kTops));
  EXPECT_EQ(labels.back(), u"Top " + U16(std::to_string(kTops - 1)));
  QTreeWidgetItem* root = Tree()->topLevelItem(0);
  ASSERT_TRUE(WaitFor([&] { return root->childCount() == kTops; }));
  for (int t = 0; t < kTops; ++t) {
    const QTreeWidgetItem* top = root->child(t);
    ASSERT_EQ(top->text(0), QString("Top %1").arg(t));
    ASSERT_EQ(top->childCount(), kSubs);
    EXPECT_EQ(top->child(kSubs - 1)->text(0), QString("Top %1/%2").arg(t).arg(kSubs - 1));
  }
  EXPECT_TRUE(root->child(0)->isExpanded());
}

}  // namespace
