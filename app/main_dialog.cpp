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
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <type_traits>

#include "app/about_dialog.h"
#include "app/dialog_units.h"
#include "app/load_dialog.h"
#include "app/main_dialog_state.h"
#include "controls/folder_tree_ctrl.h"
#include "extract/app_texts.h"
#include "extract/records.h"
#include "extract/scan_driver.h"
#include "platform/native_path.h"
#include "platform/user_dialogs.h"
#include "platform/work_dir.h"
#include "preview/explorer.h"
#include "preview/input_filter.h"
#include "preview/item_list.h"
#include "preview/preview_dispatch.h"
#include "res/resources.h"

namespace {

constexpr char16_t kPstFilter[] = u"Microsoft Outlook PST File (*pst)|*.pst;*.pst||";

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

QTreeWidgetItem* TreeItem(TreeItemHandle handle) {
  return static_cast<QTreeWidgetItem*>(const_cast<void*>(handle));
}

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
  if constexpr (std::is_void_v<decltype(f())>) {
    QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
  } else {
    decltype(f()) result{};
    QMetaObject::invokeMethod(this, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

CVAZAdizodidDlg::CVAZAdizodidDlg(QWidget* parent) : QDialog(parent) {
  res::InitResources();
  setObjectName(QStringLiteral("102"));
  setWindowTitle(QString::fromStdU16String(kAppCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  QFont dialogFont = font();
  dialogFont.setPointSizeF(8);
  setFont(dialogFont);
  BuildMenu();
  BuildControls();
  m_inputFilter = new InputFilter(this);

  // Start-up, in the window's order.
  g_mainDialog = this;
  setWindowIcon(QIcon(QStringLiteral(":/res/icon128.png")));
  m_itemList->InstallColumns(InitialColumnSet());
  m_itemList->SetExtendedStyle(true, false);
  m_folderTree->InitImages();
  m_stopButton->setEnabled(false);
  m_scanButton->setEnabled(false);
  m_convertButton->setEnabled(false);
  m_scanAction->setEnabled(false);
  m_convertAction->setEnabled(false);
  g_conversionStarted = false;
  std::error_code ec;
  m_startDirectory = platform::BackslashedText(std::filesystem::current_path(ec));
  m_preview->Navigate(CExplorer1::kStartPage);
}

CVAZAdizodidDlg::~CVAZAdizodidDlg() {
  closing_ = true;
  gate_.Halt();
  emit workersHalted();
  ServeUntil([this] { return !scanRunning_.load(); });
  if (scanThread_.joinable()) scanThread_.join();
  g_scanThread = nullptr;
  DestroyWaitWindow();
  m_itemList->CancelFill();
  if (g_mainDialog == this) g_mainDialog = nullptr;
  delete m_previewDispatch;
  m_previewDispatch = nullptr;  // the list may still report changes as it goes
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
  m_openAction = add(file, "Open", 32771, &CVAZAdizodidDlg::OnBrowse);
  m_scanAction = add(file, "Scan", 32772, &CVAZAdizodidDlg::OnScan);
  m_convertAction = add(file, "Convert", 32773, &CVAZAdizodidDlg::OnConvert);
  m_exitAction = add(file, "Exit", 32774, &CVAZAdizodidDlg::OnExit);
  QMenu* help = m_menuBar->addMenu(QStringLiteral("Help"));
  m_contentAction = add(help, "Content", 32775, &CVAZAdizodidDlg::OnHelpContent);
  m_aboutAction = add(help, "About Quarnel RIR id OZE Vorevozeze", 32776, &CVAZAdizodidDlg::OnAbout);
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
  QPushButton* ok = button("OK", 1, 561, 372, 6, 6);
  ok->setDefault(true);
  ok->hide();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  QPushButton* cancel = button("Cancel", 2, 569, 372, 6, 6);
  cancel->hide();
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  m_folderTree = new CFolderTreeCtrl1(client);
  place(m_folderTree, 1000, 4, 93, 151, 257);
  connect(m_folderTree, &CFolderTreeCtrl1::folderItemClicked, this, &CVAZAdizodidDlg::StartItemListFill);

  m_pathEdit = new QLineEdit(client);
  place(m_pathEdit, 1001, 9, 65, 555, 19);

  m_browseButton = button("Browse...", 1002, 569, 64, 89, 20);
  connect(m_browseButton, &QPushButton::clicked, this, &CVAZAdizodidDlg::OnBrowse);

  auto* fileGroup = new QGroupBox(QStringLiteral("Select PST File"), client);
  place(fileGroup, 1004, 3, 54, 664, 35);

  m_itemList = new ItemListCtrl(client);
  place(m_itemList, 1005, 158, 93, 509, 92);
  connect(m_itemList->selectionModel(), &QItemSelectionModel::currentChanged, this, &CVAZAdizodidDlg::OnItemListChanged);
  connect(m_itemList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CVAZAdizodidDlg::OnItemListChanged);

  m_scanButton = button("Scan", 1006, 291, 377, 55, 19);
  connect(m_scanButton, &QPushButton::clicked, this, &CVAZAdizodidDlg::OnScan);
  m_convertButton = button("Convert", 1007, 349, 377, 66, 19);
  connect(m_convertButton, &QPushButton::clicked, this, &CVAZAdizodidDlg::OnConvert);
  m_stopButton = button("Stop", 1008, 225, 377, 62, 19);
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
  place(m_progress, 1009, 7, 358, 654, 14);

  m_preview = new CExplorer1(client);
  place(m_preview, 1012, 158, 212, 508, 137);

  const auto label = [&](const char* text, int id, int x, int y, int width, int height) {
    auto* l = new QLabel(QString::fromLatin1(text), client);
    place(l, id, x, y, width, height);
    return l;
  };
  label("From:", 0, 160, 188, 19, 9);
  label("Date:", 0, 405, 189, 20, 8);
  label("Subject:", 0, 159, 200, 29, 10);
  label("Attachment:", 0, 405, 200, 41, 7);
  m_fromValue = label("", 1013, 184, 189, 214, 8);
  m_dateValue = label("", 1014, 427, 189, 159, 9);
  m_subjectValue = label("", 1015, 190, 200, 212, 9);
  m_attachmentValue = label("", 1016, 450, 200, 131, 9);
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
  return OnGui([&]() -> TreeItemHandle {
    if (closing_) return nullptr;
    return m_folderTree->InsertFolderItem(TreeItem(parent), Q(label));
  });
}

std::u16string CVAZAdizodidDlg::ItemLabel(TreeItemHandle item) {
  return OnGui([&]() -> std::u16string {
    if (closing_ || !item) return {};
    return TreeItem(item)->text(0).toStdU16String();
  });
}

void CVAZAdizodidDlg::AddScannedMessageRow(int32_t recordNumber, const std::array<Text, 10>& columns) {
  m_itemList->PostScannedMessageRow(recordNumber, columns);
}

void CVAZAdizodidDlg::SetProgressPosition(int position) {
  progress_ = position;
  if (QThread::currentThread() == thread())
    FlushProgress();
  else if (!progressQueued_.exchange(true))
    QMetaObject::invokeMethod(this, [this] { FlushProgress(); }, Qt::QueuedConnection);
}

void CVAZAdizodidDlg::FlushProgress() {
  progressQueued_ = false;
  // The bar keeps to its range, as a progress control does.
  m_progress->setValue(std::clamp(progress_.load(), m_progress->minimum(), m_progress->maximum()));
}

bool CVAZAdizodidDlg::ConversionStarted() { return g_conversionStarted.load(); }

void CVAZAdizodidDlg::ScanDriverStarting() {
  OnGui([this] {
    if (closing_) return;
    m_scanButton->setEnabled(false);
    DestroyWaitWindow();
    g_waitDialog = new LoadIDialog(nullptr);
    g_waitDialog->show();
  });
}

void CVAZAdizodidDlg::PstOpened() {
  OnGui([this] { DestroyWaitWindow(); });
}

void CVAZAdizodidDlg::ScanFailed() {
  OnGui([this] {
    if (closing_) return;
    // The worker waits here and touches nothing more: the lists are free.
    reselectingAfterFailure_ = true;
    OnBrowse();
    reselectingAfterFailure_ = false;
  });
}

void CVAZAdizodidDlg::ScanSucceeded() {
  OnGui([this] {
    if (closing_) return;
    m_convertButton->setEnabled(true);
    m_browseButton->setEnabled(true);
    m_convertAction->setEnabled(true);
    m_folderTree->setEnabled(true);
  });
}

// --- Commands -------------------------------------------------------------

void CVAZAdizodidDlg::RemoveAttachmentDirectory() {
  const std::filesystem::path work = platform::WorkDir::Path();
  if (!work.empty()) platform::DeleteDirectoryTree(work / "Attachments");
}

// A scan that Stop answered No to goes on with Browse... enabled. Until it
// has ended, its tree items, records and attachment files are its own.
bool CVAZAdizodidDlg::ScanOwnsTheLists() const { return scanRunning_ && !reselectingAfterFailure_; }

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
  if (ScanOwnsTheLists()) HaltScan();
  RemoveAttachmentDirectory();
  m_itemList->CancelFill();  // no fill may walk the lists while they go
  m_folderTree->DeleteAllItems();
  m_rootItem = nullptr;
  m_itemList->DeleteAllRows();
  ClearRecordLists();
  m_convertButton->setEnabled(false);
  g_pstPath = *path;
  m_pathEdit->setText(Q(g_pstPath));
  m_itemList->SetExtendedStyle(true, true);
  m_rootItem = m_folderTree->InsertFolderItem(nullptr, Q(g_pstPath));
  m_scanButton->setEnabled(true);
  m_scanAction->setEnabled(true);
}

void CVAZAdizodidDlg::OnScan() {
  if (scanRunning_) return;  // one scan at a time, whatever the buttons say
  if (scanThread_.joinable()) scanThread_.join();
  m_stopButton->setEnabled(true);
  m_browseButton->setEnabled(false);
  m_itemList->CancelFill();
  ClearRecordLists();
  m_openAction->setEnabled(false);
  m_scanAction->setEnabled(false);
  gate_.Reset();
  scanRunning_ = true;
  const int serial = ++scanSerial_;
  scanThread_ = std::thread([this, path = g_pstPath, serial] { ScanWorker(path, serial); });
  g_scanThread = &scanThread_;
}

void CVAZAdizodidDlg::ScanWorker(std::u16string pstPath, int serial) {
  ScanPstFile(*this, pstPath, &gate_);
  // Told before the flag drops: once it has, the window may be gone.
  QMetaObject::invokeMethod(this, [this, serial] { OnScanWorkerEnded(serial); }, Qt::QueuedConnection);
  g_scanThread = nullptr;
  scanRunning_ = false;
}

void CVAZAdizodidDlg::OnScanWorkerEnded(int serial) {
  if (closing_ || serial != scanSerial_) return;
  if (scanThread_.joinable()) scanThread_.join();  // it only has to return
  DestroyWaitWindow();
}

void CVAZAdizodidDlg::ServeUntil(const std::function<bool()>& done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
    if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void CVAZAdizodidDlg::HaltScan() {
  gate_.Halt();
  // The worker returns from the gate; only then are the lists ours.
  ServeUntil([this] { return !scanRunning_.load(); });
  if (scanThread_.joinable()) scanThread_.join();
  DestroyWaitWindow();
}

void CVAZAdizodidDlg::OnStop() {
  if (scanRunning_) {
    gate_.Close();
    emit scanGateClosed();
    ServeUntil([this] { return gate_.Parked() || !scanRunning_.load(); });
    if (scanRunning_ && Ask(u"Do you want to stop scan process ?") == platform::BoxAnswer::Yes) {
      HaltScan();
      RemoveAttachmentDirectory();
      m_itemList->CancelFill();
      m_folderTree->DeleteAllItems();
      m_rootItem = nullptr;
      m_itemList->DeleteAllRows();
      ClearRecordLists();
      progress_ = 0;
      m_progress->setValue(0);
      m_stopButton->setEnabled(false);
      m_browseButton->setEnabled(true);
      m_openAction->setEnabled(true);
    } else {
      gate_.Open();
    }
  }
  // The conversion's half of Stop comes with the conversion.
  m_browseButton->setEnabled(true);
}

void CVAZAdizodidDlg::OnConvert() {}

void CVAZAdizodidDlg::OnItemListChanged() {
  if (m_previewDispatch) m_previewDispatch->OnItemListChanged();
}

void CVAZAdizodidDlg::OnExit() {
  if (Ask(u"Do you want to Exit ?       ") == platform::BoxAnswer::Yes) TerminateOwnProcess();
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
