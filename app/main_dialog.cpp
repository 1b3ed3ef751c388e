#include "app/main_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <type_traits>

#include "app/about_dialog.h"
#include "app/control_ids.h"
#include "app/dialog_units.h"
#include "app/load_dialog.h"
#include "app/main_dialog_state.h"
#include "app/paint_throttle.h"
#include "controls/folder_tree_ctrl.h"
#include "convert/progress_sink.h"
#include "extract/app_texts.h"
#include "extract/records.h"
#include "extract/scan_driver.h"
#include "platform/native_path.h"
#include "platform/tsan_hand_over.h"
#include "platform/user_dialogs.h"
#include "platform/work_dir.h"
#include "preview/explorer.h"
#include "preview/input_filter.h"
#include "preview/item_list.h"
#include "preview/preview_dispatch.h"
#include "res/resources.h"

#include "component/messaging_component.h"

namespace {

constexpr char16_t kPstFilter[] = u"Microsoft Outlook PST File (*pst)|*.pst;*.pst||";
constexpr char16_t kStopScanText[] = u"Do you want to stop scan process ?";
constexpr char16_t kExitText[] = u"Do you want to Exit ?       ";

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

QTreeWidgetItem* TreeItem(TreeItemHandle handle) {
  return static_cast<QTreeWidgetItem*>(const_cast<void*>(handle));
}

// The writers' positions go to the window's bar; the items themselves are
// the manifest's.
class BarProgress : public convert::ProgressSink {
 public:
  explicit BarProgress(platform::ProgressSink& bar) : bar_(bar) {}
  void SetPosition(int position) override { bar_.SetPosition(position); }

 private:
  platform::ProgressSink& bar_;
};

platform::BoxAnswer Ask(const char16_t* text) {
  platform::MessageBox box;
  box.text = text;
  box.caption = kAppCaption;
  box.icon = platform::BoxIcon::Question;
  box.buttons = platform::BoxButtons::YesNo;
  box.owner = platform::BoxOwner::MainWindow;
  box.systemModal = true;
  return platform::Dialogs().ShowMessage(box);
}

}  // namespace

template <class F>
auto CVAZAdizodidDlg::OnGui(F f) -> decltype(f()) {
  if (QThread::currentThread() == thread()) return f();
  // The token orders the caller's arguments before f and f's result after.
  int token = 0;
  if constexpr (std::is_void_v<decltype(f())>) {
    platform::HandOver(&token);
    QMetaObject::invokeMethod(
        this,
        [&] {
          platform::TakeOver(&token);
          f();
          platform::HandOver(&token);
        },
        Qt::BlockingQueuedConnection);
    platform::TakeOver(&token);
  } else {
    decltype(f()) result{};
    platform::HandOver(&token);
    QMetaObject::invokeMethod(
        this,
        [&] {
          platform::TakeOver(&token);
          result = f();
          platform::HandOver(&token);
        },
        Qt::BlockingQueuedConnection);
    platform::TakeOver(&token);
    return result;
  }
}

CVAZAdizodidDlg::CVAZAdizodidDlg(QWidget* parent) : QDialog(parent) {
  res::InitResources();
  setObjectName(QString::number(kMainWindowId));
  setWindowTitle(QString::fromStdU16String(kAppCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  QFont dialogFont = font();
  dialogFont.setPointSizeF(8);
  setFont(dialogFont);
  BuildMenu();
  BuildControls();
  m_inputFilter = new InputFilter(this);
  m_commands = {m_browseButton, m_scanButton, m_convertButton, m_stopButton,
                m_openAction,   m_scanAction, m_convertAction};
  progress_ = std::make_unique<ProgressBarSink>(m_progress);
  // A worker changes the tree, the list and the bar far more often than
  // anyone can see; the window paints them together, ten times a second.
  paintThrottle_ = new PaintThrottle(this, [this] { return !scan_.Idle() || !convert_.Idle(); });
  foldersDue_ = new QTimer(this);
  foldersDue_->setSingleShot(true);
  connect(foldersDue_, &QTimer::timeout, this, &CVAZAdizodidDlg::AddPendingFolderItems);

  // Start-up, in the window's order.
  g_mainDialog = this;
  setWindowIcon(QIcon(QStringLiteral(":/res/icon128.png")));
  m_itemList->InstallColumns(InitialColumnSet());
  m_itemList->SetExtendedStyle(true, false);
  m_folderTree->InitImages();
  Apply(WindowStep::kInitialised);
  g_conversionStarted = false;
  std::error_code ec;
  m_startDirectory = platform::BackslashedText(std::filesystem::current_path(ec));
  m_preview->Navigate(CExplorer1::kStartPage);
}

CVAZAdizodidDlg::~CVAZAdizodidDlg() {
  closing_ = true;
  scan_.Halt();
  convert_.Halt();
  emit workersHalted();
  scan_.Wait(WindowWorker::Until::kEnded);
  convert_.Wait(WindowWorker::Until::kEnded);
  g_scanThread = nullptr;
  g_convertThread = nullptr;
  DiscardPendingFolderItems();
  DestroyWaitWindow();
  m_itemList->CancelFill();
  if (g_mainDialog == this) g_mainDialog = nullptr;
  delete m_previewDispatch;
  m_previewDispatch = nullptr;  // the list may still report changes as it goes
  delete paintThrottle_;        // it asks the workers, which go before the children
  paintThrottle_ = nullptr;
}

void CVAZAdizodidDlg::BuildMenu() {
  m_menuBar = new QMenuBar(this);
  m_menuBar->setNativeMenuBar(false);
  QMenu* file = m_menuBar->addMenu(QStringLiteral("File"));
  const auto add = [this](QMenu* menu, const char* text, int id, void (CVAZAdizodidDlg::*handler)()) {
    QAction* a = menu->addAction(QString::fromLatin1(text));
    a->setObjectName(QString::number(id));
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  m_openAction = add(file, "Open", kFileOpenItem, &CVAZAdizodidDlg::OnBrowse);
  m_scanAction = add(file, "Scan", kFileScanItem, &CVAZAdizodidDlg::OnScan);
  m_convertAction = add(file, "Convert", kFileConvertItem, &CVAZAdizodidDlg::OnConvert);
  m_exitAction = add(file, "Exit", kFileExitItem, &CVAZAdizodidDlg::OnExit);
  QMenu* help = m_menuBar->addMenu(QStringLiteral("Help"));
  m_contentAction = add(help, "Content", kHelpContentItem, &CVAZAdizodidDlg::OnHelpContent);
  m_aboutAction = add(help, "About Quarnel RIR id OZE Vorevozeze", kHelpAboutItem, &CVAZAdizodidDlg::OnAbout);
}

void CVAZAdizodidDlg::BuildControls() {
  const DialogUnits du(font());
  auto* client = new QWidget(this);
  client->setFixedSize(du.X(673), du.Y(401));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(m_menuBar);
  layout->addWidget(client);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  const auto place = [&](QWidget* w, int id, int x, int y, int width, int height) {
    if (id) w->setObjectName(QString::number(id));
    w->setGeometry(du.Rect(x, y, width, height));
  };
  const auto button = [&](const char* text, int id, int x, int y, int width, int height) {
    auto* b = new QPushButton(QString::fromLatin1(text), client);
    b->setAutoDefault(false);
    place(b, id, x, y, width, height);
    return b;
  };

  // Template order.
  QPushButton* ok = button("OK", kOkButton, 561, 372, 6, 6);
  ok->setDefault(true);
  ok->hide();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  QPushButton* cancel = button("Cancel", kCancelButton, 569, 372, 6, 6);
  cancel->hide();
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  m_folderTree = new CFolderTreeCtrl1(client);
  place(m_folderTree, kFolderTree, 4, 93, 151, 257);
  connect(m_folderTree, &CFolderTreeCtrl1::folderItemClicked, this, &CVAZAdizodidDlg::StartItemListFill);

  m_pathEdit = new QLineEdit(client);
  place(m_pathEdit, kPathEdit, 9, 65, 555, 19);

  m_browseButton = button("Browse...", kBrowseButton, 569, 64, 89, 20);
  connect(m_browseButton, &QPushButton::clicked, this, &CVAZAdizodidDlg::OnBrowse);

  auto* fileGroup = new QGroupBox(QStringLiteral("Select PST File"), client);
  place(fileGroup, kFileGroup, 3, 54, 664, 35);

  m_itemList = new ItemListCtrl(client);
  place(m_itemList, kItemList, 158, 93, 509, 92);
  connect(m_itemList->selectionModel(), &QItemSelectionModel::currentChanged, this, &CVAZAdizodidDlg::OnItemListChanged);
  connect(m_itemList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CVAZAdizodidDlg::OnItemListChanged);

  m_scanButton = button("Scan", kScanButton, 291, 377, 55, 19);
  connect(m_scanButton, &QPushButton::clicked, this, &CVAZAdizodidDlg::OnScan);
  m_convertButton = button("Convert", kConvertButton, 349, 377, 66, 19);
  connect(m_convertButton, &QPushButton::clicked, this, &CVAZAdizodidDlg::OnConvert);
  m_stopButton = button("Stop", kStopButton, 225, 377, 62, 19);
  connect(m_stopButton, &QPushButton::clicked, this, &CVAZAdizodidDlg::OnStop);

  auto* banner = new QLabel(client);
  banner->setPixmap(QPixmap(QStringLiteral(":/res/banner153.png")));
  banner->setScaledContents(true);
  place(banner, 0, 0, 0, 673, 54);

  auto* progressGroup = new QGroupBox(client);
  place(progressGroup, 0, 2, 350, 664, 26);

  m_progress = new QProgressBar(client);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  place(m_progress, kProgressBar, 7, 358, 654, 14);

  m_preview = new CExplorer1(client);
  place(m_preview, kPreview, 158, 212, 508, 137);

  const auto label = [&](const char* text, int id, int x, int y, int width, int height) {
    auto* l = new QLabel(QString::fromLatin1(text), client);
    place(l, id, x, y, width, height);
    return l;
  };
  label("From:", 0, 160, 188, 19, 9);
  label("Date:", 0, 405, 189, 20, 8);
  label("Subject:", 0, 159, 200, 29, 10);
  label("Attachment:", 0, 405, 200, 41, 7);
  m_fromValue = label("", kFromValue, 184, 189, 214, 8);
  m_dateValue = label("", kDateValue, 427, 189, 159, 9);
  m_subjectValue = label("", kSubjectValue, 190, 200, 212, 9);
  m_attachmentValue = label("", kAttachmentValue, 450, 200, 131, 9);
  m_previewDispatch = new PreviewDispatch(m_itemList, m_preview,
                                          {m_fromValue, m_dateValue, m_subjectValue, m_attachmentValue});

  // Frames stay behind the controls they surround.
  fileGroup->lower();
  progressGroup->lower();
  banner->lower();
}

// --- ScanWindow -----------------------------------------------------------

TreeItemHandle CVAZAdizodidDlg::RootItem() { return m_rootItem.load(); }

TreeItemHandle CVAZAdizodidDlg::InsertFolderItem(TreeItemHandle parent, const std::u16string& label) {
  if (QThread::currentThread() == thread()) {
    if (closing_) return nullptr;
    return m_folderTree->InsertFolderItem(TreeItem(parent), Q(label));
  }
  QTreeWidgetItem* item = m_folderTree->NewFolderItem(Q(label), !parent);
  bool post = false;
  {
    std::lock_guard lock(foldersMutex_);
    pendingFolders_.emplace_back(TreeItem(parent), item);
    labels_.emplace(item, label);
    post = !std::exchange(foldersPosted_, true);
  }
  if (post) QMetaObject::invokeMethod(this, "ScheduleFolderItems", Qt::QueuedConnection);
  return item;
}

// The first items of a while go in at once; then a batch at most once per
// rows' delay, as each lays the whole tree out again.
void CVAZAdizodidDlg::ScheduleFolderItems() {
  if (foldersDue_->isActive()) return;
  constexpr qint64 kPaceMs = ItemListCtrl::kScannedRowsDelayMs;
  const qint64 since = foldersAdded_.isValid() ? foldersAdded_.elapsed() : kPaceMs;
  if (since >= kPaceMs)
    AddPendingFolderItems();
  else
    foldersDue_->start(static_cast<int>(kPaceMs - since));
}

void CVAZAdizodidDlg::AddPendingFolderItems() {
  foldersAdded_.start();
  std::vector<std::pair<QTreeWidgetItem*, QTreeWidgetItem*>> batch;
  {
    std::lock_guard lock(foldersMutex_);
    batch.swap(pendingFolders_);
    foldersPosted_ = false;
  }
  // A parent comes before its children, so it is in the tree by then.
  for (const auto& [parent, item] : batch) m_folderTree->AddFolderItem(parent, item);
}

void CVAZAdizodidDlg::DiscardPendingFolderItems() {
  std::lock_guard lock(foldersMutex_);
  for (const auto& pending : pendingFolders_) delete pending.second;
  pendingFolders_.clear();
  labels_.clear();  // the items go, and their addresses may come again
  foldersPosted_ = false;
}

std::u16string CVAZAdizodidDlg::ItemLabel(TreeItemHandle item) {
  if (QThread::currentThread() != thread()) {
    std::lock_guard lock(foldersMutex_);
    if (const auto it = labels_.find(item); it != labels_.end()) return it->second;
  }
  return OnGui([&]() -> std::u16string {
    if (closing_ || !item) return {};
    return TreeItem(item)->text(0).toStdU16String();
  });
}

void CVAZAdizodidDlg::AddScannedMessageRow(int32_t recordNumber, const std::array<Text, 10>& columns) {
  m_itemList->PostScannedMessageRow(recordNumber, columns);
}

bool CVAZAdizodidDlg::ConversionStarted() { return g_conversionStarted.load(); }

void CVAZAdizodidDlg::ScanDriverStarting() {
  OnGui([this] {
    if (closing_) return;
    Apply(WindowStep::kScanDriverStarts);
    DestroyWaitWindow();
    g_waitDialog = new LoadIDialog(nullptr);
    g_waitDialog->show();
  });
}

void CVAZAdizodidDlg::PstOpened(const platform::HeldFile& file) {
  // Opened for a later conversion now, under the wait window, while the heap
  // holds no records yet.
  std::shared_ptr<convert::PstSource> opened = convert::PstSource::Open(file, nullptr);
  {
    std::lock_guard lock(sourceMutex_);
    source_.fingerprint = convert::PstFingerprint::Of(file.Status());
    source_.opened = std::move(opened);
  }
  OnGui([this] { DestroyWaitWindow(); });
}

void CVAZAdizodidDlg::ScanFailed() {
  OnGui([this] {
    if (closing_) return;
    AddPendingFolderItems();
    // The worker waits here and touches nothing more: the lists are free.
    reselectingAfterFailure_ = true;
    OnBrowse();
    reselectingAfterFailure_ = false;
  });
}

void CVAZAdizodidDlg::ScanSucceeded() {
  OnGui([this] {
    if (closing_) return;
    AddPendingFolderItems();
    Apply(WindowStep::kScanSucceeded);
    m_folderTree->setEnabled(true);
  });
}

// --- Commands -------------------------------------------------------------

void CVAZAdizodidDlg::Apply(WindowStep step) {
  const CommandRow& row = CommandChanges(step);
  for (int c = 0; c < kCommandCount; ++c)
    if (row[c] != CommandChange::kKeep) m_commands[c]->setProperty("enabled", row[c] == CommandChange::kOn);
}

void CVAZAdizodidDlg::RemoveAttachmentDirectory() {
  const std::filesystem::path work = platform::WorkDir::Path();
  if (!work.empty()) platform::DeleteDirectoryTree(work / "Attachments");
}

// A scan that Stop answered No to goes on with Browse... enabled. Until it
// has ended, its tree items, records and attachment files are its own.
bool CVAZAdizodidDlg::ScanOwnsTheLists() const { return scan_.Running() && !reselectingAfterFailure_; }

void CVAZAdizodidDlg::DropScanResults() {
  // The worker returns from its gate; only then are the lists ours.
  if (ScanOwnsTheLists()) scan_.HaltAndWait();
  if (convert_.Running()) convert_.HaltAndWait();
  {
    std::lock_guard lock(sourceMutex_);
    source_ = {};
  }
  RemoveAttachmentDirectory();
  m_itemList->CancelFill();  // no fill may walk the lists while they go
  DiscardPendingFolderItems();
  m_folderTree->DeleteAllItems();
  m_rootItem = nullptr;
  m_itemList->DeleteAllRows();
  ClearRecordLists();
}

void CVAZAdizodidDlg::OnBrowse() {
  g_conversionStarted = false;
  if (!ScanOwnsTheLists()) RemoveAttachmentDirectory();
  platform::OpenFileRequest request;
  request.title = u"Select File...";
  request.filter = kPstFilter;
  request.allowMultiple = true;
  const std::optional<std::u16string> path = platform::Dialogs().OpenFile(request);
  if (!path || closing_) return;
  // Another file chosen: the running scan is abandoned, as Stop's Yes would.
  DropScanResults();
  g_pstPath = *path;
  m_pathEdit->setText(Q(g_pstPath));
  m_itemList->SetExtendedStyle(true, true);
  m_rootItem = m_folderTree->InsertFolderItem(nullptr, Q(g_pstPath));
  {
    std::lock_guard lock(foldersMutex_);
    labels_[m_rootItem.load()] = g_pstPath;
  }
  Apply(WindowStep::kFileChosen);
}

void CVAZAdizodidDlg::OnScan() {
  // One scan at a time, and none under a conversion, whatever the buttons say.
  if (scan_.Running() || convert_.Running()) return;
  Apply(WindowStep::kScanStarted);
  m_itemList->CancelFill();
  ClearRecordLists();
  g_scanThread = &scan_.Core();
  scan_.Start(
      [this, path = g_pstPath](platform::PauseGate& gate) {
        {
          ScannedSource source;
          source.path = platform::NativePath(path);
          std::lock_guard lock(sourceMutex_);
          source_ = std::move(source);
        }
        ScanPstFile(*this, path, &gate);
        g_scanThread = nullptr;
      },
      [this] {
        AddPendingFolderItems();  // those of a walk that ended without its closing steps
        DestroyWaitWindow();
      });
}

void CVAZAdizodidDlg::OnStop() {
  if (scan_.Running()) {
    // Asked at once; the worker parks at its next gate meanwhile.
    scan_.Pause();
    if (Ask(kStopScanText) == platform::BoxAnswer::Yes) {
      scan_.HaltAndWait();
      // A scan that ended on its own before the answer keeps what it did.
      if (scan_.WasHalted()) {
        DropScanResults();
        progress_->SetPosition(0);
        Apply(WindowStep::kScanStopped);
      }
    } else {
      scan_.Resume();
    }
  }
  if (convert_.Running()) {
    convert_.Pause();
    if (convert::AskStopSave(platform::Dialogs()))
      convert_.HaltAndWait();  // no further file is written; the closing message does not come
    else
      convert_.Resume();
  }
  Apply(WindowStep::kStopPressed);
}

void CVAZAdizodidDlg::OnConvert() {
  // The lists must stay as they are while the conversion reads them.
  if (convert_.Running() || ScanOwnsTheLists()) return;
  const std::optional<std::filesystem::path> destination = convert::AskDestination(platform::Dialogs());
  if (!destination || closing_) return;
  g_conversionStarted = true;

  convert::ConversionSetup setup;
  setup.registerComponent = component::RegisterMessagingComponent;
  {
    std::lock_guard lock(sourceMutex_);
    setup.pstPath = source_.path;
    setup.scanned = source_.fingerprint;
    setup.opened = source_.opened;
  }
  setup.holders = &holders_;
  setup.files = manifestFiles_;
  job_ = std::make_unique<convert::ConversionJob>(std::move(setup));
  job_->Prepare(*destination, convert::LocalNow());

  Apply(WindowStep::kConversionStarted);
  g_convertThread = &convert_.Core();
  convert_.Start(
      [this](platform::PauseGate& gate) {
        BarProgress progress(*progress_);
        job_->Run(progress, &gate, true);
        g_convertThread = nullptr;
      },
      [this] {
        g_convertThread = nullptr;
        Apply(WindowStep::kConversionEnded);
      });
}

void CVAZAdizodidDlg::OnItemListChanged() {
  if (m_previewDispatch) m_previewDispatch->OnItemListChanged();
}

void CVAZAdizodidDlg::OnExit() {
  if (Ask(kExitText) == platform::BoxAnswer::Yes) TerminateOwnProcess();
}

void CVAZAdizodidDlg::TerminateOwnProcess() { std::_Exit(0); }

void CVAZAdizodidDlg::closeEvent(QCloseEvent* event) {
  event->ignore();
  OnExit();
}

void CVAZAdizodidDlg::OnHelpContent() {
  const std::filesystem::path help = platform::NativePath(m_startDirectory + u"\\quarnelpsttomsg.chm");
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(help.string())));
}

void CVAZAdizodidDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CVAZAdizodidDlg::StartItemListFill(QTreeWidgetItem* item) {
  if (item) m_itemList->StartItemListFill(item->text(0).toStdU16String());
}

void CVAZAdizodidDlg::DestroyWaitWindow() {
  delete g_waitDialog;
  g_waitDialog = nullptr;
}
