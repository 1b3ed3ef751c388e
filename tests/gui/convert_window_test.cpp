// The Convert command through the real window: generated PSTs scanned, the
// folder dialog scripted, MSG files written by the messaging component.
// The worker is held inside the manifest's first item row where a test needs
// it running.
#include <QAction>
#include <QTimer>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>

#include "app/main_dialog_state.h"
#include "builder.h"
#include "convert/conversion_job.h"
#include "platform/writable_file.h"
#include "tests/gui/gui_test.h"
#include "tests/support/conversion_fixture.h"

namespace {

namespace fs = std::filesystem;
using guitest::Commands;
using guitest::WaitFor;
using platform::BoxAnswer;
using testsupport::U16;

// The seven command states the window shows once a scan has finished and no conversion runs; tests
// compare CommandStates() with it after each run ends.
constexpr Commands kScanned{1, 0, 1, 1, 0, 0, 1};
// The command states while a conversion is held in its manifest: only the fourth command stays on.
constexpr Commands kConverting{0, 0, 0, 1, 0, 0, 0};

// Holds the conversion's worker at the manifest's first item row until
// released (or, so no test hangs, until a minute has passed).
class HeldManifest : public platform::FileMaker {
 public:
  // Opens the real file and wraps it so its appends can be counted; when opening fails, the status
  // goes back unchanged and *file is left unset, so the conversion sees the real error.
  platform::Status Create(const fs::path& path, std::unique_ptr<platform::WritableFile>* file) override {
    std::unique_ptr<platform::WritableFile> real;
    platform::Status s = platform::NewWritableFile(path, &real);
    if (s.ok()) *file = std::make_unique<File>(this, std::move(real));
    return s;
  }
  // Read under the mutex because Hold sets the flag on the conversion's worker thread while the
  // test polls it through WaitFor.
  bool Reached() {
    std::lock_guard lock(mutex_);
    return reached_;
  }
  // Notifying all wakes a worker already parked in Hold; a release that comes first still counts,
  // since Hold's predicate then returns at once.
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  // Passes every call through to the real file and only adds the pause on its second Append.
  class File : public platform::WritableFile {
   public:
    File(HeldManifest* owner, std::unique_ptr<platform::WritableFile> real) : owner_(owner), real_(std::move(real)) {}
    platform::Status Append(const void* data, size_t size) override {
      // Each wrapped file keeps its own count. Holding before the append is forwarded means the
      // first item row is not yet written while the test looks.
      if (++appends_ == 2) owner_->Hold();  // the header first, then the first item
      return real_->Append(data, size);
    }
    platform::Status Close() override { return real_->Close(); }
    uint64_t Size() const override { return real_->Size(); }

   private:
    HeldManifest* owner_;
    std::unique_ptr<platform::WritableFile> real_;
    int appends_ = 0;
  };

  void Hold() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    // wait_for gives up the lock while waiting, so Reached and Release can take it; after a minute
    // without Release the worker simply goes on.
    changed_.wait_for(lock, std::chrono::minutes(1), [this] { return released_; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false, released_ = false;
};

class ConvertWindowTest : public guitest::GuiTest {
 protected:
  ConvertWindowTest() { fs::create_directories(dest_); }
  // Releases every hold before the window goes, so a worker still parked in Hold can finish.
  ~ConvertWindowTest() override {
    // A worker still held is let go, and ended, before its hold goes.
    for (auto& h : holds_) h->Release();
    // The window is reset here, not later, so its worker ends while holds_ still exists; this
    // class's members are destroyed right after this body, before any base member.
    window_.reset();
  }

  // A new hold, given to the window for the next conversion.
  HeldManifest& Hold() {
    // Each hold sits in its own allocation, so the reference returned stays valid as the vector
    // grows.
    holds_.push_back(std::make_unique<HeldManifest>());
    window_->SetManifestFileMaker(holds_.back().get());
    return *holds_.back();
  }

  // Two e-mails in the inbox and one contact.
  void ScanSmallPst() {
    pstw::PstBuilder pst;
    auto& top = pst.root().addFolder("Top of Personal Folders");
    pst.setIpmSubtree(top);
    auto& inbox = top.addFolder("Inbox");
    inbox.addMessage().setString(0x0037, "First");
    inbox.addMessage().setString(0x0037, "Second");
    auto& contact = top.addFolder("Contacts").addMessage("IPM.Contact");
    contact.setString(0x3A06, "Zoe");
    contact.setString(0x3A11, "Zed");
    Scan(pst);
  }
  // Writes the PST in this fixture's scratch directory and scans it through the window's own
  // buttons.
  void Scan(pstw::PstBuilder& pst) {
    const fs::path file = scratch_ / "convert.pst";
    pst.write(file.string());
    // Queued before Browse is clicked, because the scripted dialog answers from its queue when the
    // click opens it.
    dialogs_.QueueOpenFile(U16(file.string()));
    Click(kBrowseButton);
    Click(kScanButton);
    ASSERT_TRUE(WaitFor([this] { return !window_->ScanRunning(); }, 60000));
    // Lets queued UI updates from the finished scan land before the recorded boxes are cleared.
    QCoreApplication::processEvents();
    dialogs_.ClearRecords();  // "Analysis completed"
  }

  void ConvertTo(const fs::path& dest) {
    // Queued before the click, as the folder dialog is asked during the click.
    dialogs_.QueueFolder(U16(dest.string()));
    Click(kConvertButton);
  }
  void WaitForTheEnd() { ASSERT_TRUE(WaitFor([this] { return !window_->ConversionRunning(); }, 60000)); }

  // The run's output roots under the destination.
  std::vector<fs::path> Roots() const {
    // Lists only direct entries: each conversion makes a single root under the destination.
    std::vector<fs::path> roots;
    for (const auto& e : fs::directory_iterator(dest_)) roots.push_back(e.path());
    return roots;
  }
  std::vector<fs::path> MsgFiles() const {
    std::vector<fs::path> files;
    // Searches the whole tree, so messages in nested folders are counted too.
    for (const auto& e : fs::recursive_directory_iterator(dest_))
      if (e.path().extension() == ".msg") files.push_back(e.path());
    return files;
  }
  // Captions of recorded boxes whose text matches exactly, in the order they were shown.
  std::vector<std::u16string> BoxesWith(const char16_t* text) const {
    std::vector<std::u16string> out;
    for (const auto& box : dialogs_.Messages())
      if (box.text == text) out.push_back(box.caption);
    return out;
  }

  const fs::path dest_ = scratch_ / "dest";
  std::vector<std::unique_ptr<HeldManifest>> holds_;
};

TEST_F(ConvertWindowTest, ButtonAndMenuItemWriteEveryItemUnderATimeStampedRoot) {
  struct Case {
    const char* how;
    std::function<void()> convert;
  } cases[] = {
      {"Convert button", [this] { Click(kConvertButton); }},
      {"File > Convert", [this] { Action(kFileConvertItem)->trigger(); }},
  };
  ScanSmallPst();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // The destination is emptied for each case so Roots sees only this case's root.
    fs::remove_all(dest_);
    fs::create_directories(dest_);
    dialogs_.ClearRecords();
    dialogs_.QueueFolder(U16(dest_.string()));
    c.convert();
    WaitForTheEnd();
    QCoreApplication::processEvents();

    ASSERT_EQ(dialogs_.FolderRequests().size(), 1u);
    EXPECT_EQ(dialogs_.FolderRequests()[0].title, convert::kFolderDialogTitle);
    EXPECT_TRUE(g_conversionStarted.load());
    const auto roots = Roots();
    ASSERT_EQ(roots.size(), 1u);
    // Two numbers from 1 to 99 with no leading zero, a four-digit number, a space, then two one-
    // or two-digit numbers, e.g. "Quarnel-PST-to-MSG-5-1-2024 9-30".
    EXPECT_TRUE(std::regex_match(roots[0].filename().string(),
                                 std::regex(R"(Quarnel-PST-to-MSG-[1-9]\d?-[1-9]\d?-\d{4} \d{1,2}-\d{1,2})")))
        << roots[0];
    // Two inbox mails plus the contact.
    EXPECT_EQ(MsgFiles().size(), 3u);
    // Spaces in folder names become hyphens: "Top of Personal Folders" gives
    // "Top-of-Personal-Folders".
    EXPECT_TRUE(fs::exists(roots[0] / "Top-of-Personal-Folders" / "Inbox"));
    EXPECT_TRUE(fs::exists(roots[0] / "manifest.csv"));
    EXPECT_EQ(BoxesWith(convert::kCompletedText), std::vector<std::u16string>{convert::kConversionCaption});
    EXPECT_EQ(CommandStates(), kScanned);
    EXPECT_EQ(g_convertThread.load(), nullptr);
  }
}

// The whole road through the window, twice over one scan: each run's MSG
// files carry what the PST holds, as independent readers see both.
TEST_F(ConvertWindowTest, EachConvertOfAScanWritesEverythingThePstHolds) {
  pstw::PstBuilder pst;
  testsupport::BuildRichConversionPst(pst);
  Scan(pst);
  for (const fs::path& dest : {dest_ / "first", dest_ / "second"}) {
    SCOPED_TRACE(dest.filename());
    fs::create_directories(dest);
    ConvertTo(dest);
    WaitForTheEnd();
    QCoreApplication::processEvents();
    // Records are not cleared between runs, so the completion boxes add up: one after the first
    // run, two after the second.
    EXPECT_EQ(BoxesWith(convert::kCompletedText).size(), dest == dest_ / "first" ? 1u : 2u);
    const fs::directory_iterator root(dest);
    // Each destination holds one root, whose path is compared with the PST.
    ASSERT_NE(root, fs::directory_iterator());
    // An empty text means no difference was found.
    EXPECT_EQ(testsupport::ConversionDifferences(scratch_ / "convert.pst", root->path()), "");
  }
}

TEST_F(ConvertWindowTest, CommandsThatClearTheListsAreDisabledWhileItRuns) {
  ScanSmallPst();
  HeldManifest& held = Hold();
  ConvertTo(dest_);
  ASSERT_TRUE(WaitFor([&] { return held.Reached(); }));
  EXPECT_EQ(CommandStates(), kConverting);
  // Exit is not among the checked commands and stays usable while the worker is held.
  EXPECT_TRUE(Action(kFileExitItem)->isEnabled());
  EXPECT_NE(g_convertThread.load(), nullptr);
  held.Release();
  WaitForTheEnd();
  QCoreApplication::processEvents();
  EXPECT_EQ(CommandStates(), kScanned);
  EXPECT_EQ(MsgFiles().size(), 3u);
}

// Stop asks at once, while the worker is inside a record; the worker goes on
// to its next gate and parks there until the answer.
TEST_F(ConvertWindowTest, StopAsksAtOnceAndNoGoesOnWhileYesHaltsAtTheNextRecord) {
  struct Case {
    BoxAnswer answer;
    size_t files;
    bool closingMessage;
  } cases[] = {
      {BoxAnswer::No, 3, true},
      {BoxAnswer::Yes, 1, false},  // the contact held in its row is written; no mail is
  };
  ScanSmallPst();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer == BoxAnswer::Yes ? "Yes" : "No");
    fs::remove_all(dest_);
    fs::create_directories(dest_);
    dialogs_.ClearRecords();
    HeldManifest& held = Hold();
    ConvertTo(dest_);
    ASSERT_TRUE(WaitFor([&] { return held.Reached(); }));
    bool asked = false;
    // The hook answers only the stop question; any other box falls back to the default handling.
    // The worker is released from inside the hook, so it reaches its next gate while the question
    // is on screen and parks there until the answer.
    dialogs_.SetMessageHook([&](const platform::MessageBox& box) -> std::optional<BoxAnswer> {
      if (box.text != convert::kStopSaveQuestion) return std::nullopt;
      asked = true;
      EXPECT_EQ(box.caption, convert::kConversionCaption);
      EXPECT_EQ(box.buttons, platform::BoxButtons::YesNo);
      held.Release();
      return c.answer;
    });
    Click(kStopButton);
    // Click returns only after the box has been answered, so the flag is already set here.
    EXPECT_TRUE(asked);
    WaitForTheEnd();
    QCoreApplication::processEvents();
    dialogs_.SetMessageHook(nullptr);
    // Takes this case's hold away from the window, so it keeps no pointer to it.
    window_->SetManifestFileMaker(nullptr);

    EXPECT_EQ(MsgFiles().size(), c.files);
    EXPECT_EQ(BoxesWith(convert::kCompletedText).size(), c.closingMessage ? 1u : 0u);
    EXPECT_EQ(CommandStates(), kScanned);
    EXPECT_EQ(g_convertThread.load(), nullptr);
  }
}

TEST_F(ConvertWindowTest, ChoosingAFileAfterStopHaltsTheConversionBeforeTheListsGo) {
  ScanSmallPst();
  HeldManifest& held = Hold();
  ConvertTo(dest_);
  ASSERT_TRUE(WaitFor([&] { return held.Reached(); }));
  // Answering No to the stop question leaves the conversion running, with Browse enabled.
  dialogs_.QueueAnswer(BoxAnswer::No);
  Click(kStopButton);
  EXPECT_TRUE(window_->ConversionRunning());
  EXPECT_TRUE(Control(kBrowseButton)->isEnabled());

  // The worker is let go only once the file selection waits for it.
  dialogs_.QueueOpenFile(U16((scratch_ / "convert.pst").string()));
  // A zero-delay timer fires only once the event loop runs, which happens inside the Browse
  // handler while it waits for the worker.
  QTimer::singleShot(0, [&] { held.Release(); });
  Click(kBrowseButton);
  EXPECT_FALSE(window_->ConversionRunning());
  // Only the one file that was already under way is written, with no completion box, and the mail
  // records are gone.
  EXPECT_EQ(MsgFiles().size(), 1u);
  EXPECT_TRUE(BoxesWith(convert::kCompletedText).empty());
  EXPECT_EQ(g_mailRecords.Count(), 0u);
  // Unlike kScanned, these states follow a file choice whose lists were cleared and not scanned
  // again.
  EXPECT_EQ(CommandStates(), (Commands{1, 1, 0, 1, 0, 1, 1}));
}

TEST_F(ConvertWindowTest, AFolderDialogWithoutAUsableAnswerChangesNothing) {
  struct Case {
    const char* what;
    std::optional<std::u16string> answer;
    std::vector<std::u16string> captions;  // of "Saving path doesn't exist..."
  } cases[] = {
      {"cancelled", std::nullopt, {}},
      {"no file-system path", u"", {convert::kNoPathCaption}},
      {"path that does not exist", U16((scratch_ / "nowhere").string()), {convert::kMissingPathCaption}},
  };
  ScanSmallPst();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_.ClearRecords();
    // nullopt stands for a cancelled dialog; the empty text stands for a choice with no
    // file-system path.
    dialogs_.QueueFolder(c.answer);
    Click(kConvertButton);
    EXPECT_FALSE(window_->ConversionRunning());
    EXPECT_FALSE(g_conversionStarted.load());
    EXPECT_EQ(BoxesWith(convert::kNoSavingPathText), c.captions);
    // Equal counts mean no other box came besides the expected captions.
    EXPECT_EQ(dialogs_.Messages().size(), c.captions.size());
    EXPECT_TRUE(Roots().empty());
    EXPECT_EQ(CommandStates(), kScanned);
  }
}

TEST_F(ConvertWindowTest, WithNoFolderListNothingIsWrittenAndTheClosingMessageStillComes) {
  // No scan done: the command is reached directly, as its button is off.
  dialogs_.QueueFolder(U16(dest_.string()));
  // Called directly because the button is disabled with no scan.
  window_->OnConvert();
  WaitForTheEnd();
  EXPECT_TRUE(Roots().empty());
  int closing = 0;
  for (const auto& box : dialogs_.Messages())
    closing += box.caption == convert::kConversionCaption && box.icon == platform::BoxIcon::Information;
  EXPECT_EQ(closing, 1);
  EXPECT_EQ(BoxesWith(convert::kCompletedText).size(), 1u) << "nothing failed, so nothing is reported";
}

TEST_F(ConvertWindowTest, AnEmptyScanMakesTheFoldersAndNoFiles) {
  pstw::PstBuilder pst;
  auto& top = pst.root().addFolder("Top of Personal Folders");
  pst.setIpmSubtree(top);
  top.addFolder("Deleted Items");
  Scan(pst);
  ConvertTo(dest_);
  WaitForTheEnd();
  const auto roots = Roots();
  ASSERT_EQ(roots.size(), 1u);
  // An empty folder is still made, with its name hyphenated like the others.
  EXPECT_TRUE(fs::is_directory(roots[0] / "Top-of-Personal-Folders" / "Deleted-Items"));
  EXPECT_TRUE(MsgFiles().empty());
  EXPECT_EQ(BoxesWith(convert::kCompletedText), std::vector<std::u16string>{convert::kConversionCaption});
}

}  // namespace
