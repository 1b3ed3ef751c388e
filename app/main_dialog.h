// The main window: every control, the menu, the commands, and the scan
// workflow around the engine's scan driver.
//
// Threads. The window lives on the GUI thread. The scan worker reaches it
// only through ScanWindow; each call is carried to the GUI thread (waiting
// for it where a result or an order is needed). Folder items are the
// exception: the worker makes them and gets them at once, and the GUI thread
// hangs them in the tree in batches, as it shows rows and progress, so a
// walk through many folders never waits for the window. The GUI thread never
// waits for a worker that may be waiting for it: while it waits (Stop,
// closing) it keeps serving the worker's calls.
//
// Workers run on WindowWorkers. Stop asks its question at once; the worker
// parks at its next gate meanwhile, and a Yes halts it there. Commands are
// enabled and disabled only by applying a step of the table in
// app/command_states.h.
//
// The conversion runs on a second WindowWorker. While it runs, the commands
// that could clear the record lists it reads are disabled, and choosing a file
// after Stop halts it before the lists go.
//
// Closing: the destructor halts a running scan or conversion at its gate and
// waits for the worker to end, so no worker outlives the window.
#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/command_states.h"
#include "app/progress_bar_sink.h"
#include "app/window_worker.h"
#include "convert/conversion_job.h"
#include "extract/scan_window.h"

class CExplorer1;
class CFolderTreeCtrl1;
class InputFilter;
class ItemListCtrl;
class LoadIDialog;
class PaintThrottle;
class PreviewDispatch;
class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidgetItem;

class CVAZAdizodidDlg : public QDialog, public ScanWindow {
  Q_OBJECT

 public:
  explicit CVAZAdizodidDlg(QWidget* parent = nullptr);
  ~CVAZAdizodidDlg() override;

  // ScanWindow, called by the scan worker.
  TreeItemHandle RootItem() override;
  TreeItemHandle InsertFolderItem(TreeItemHandle parent, const std::u16string& label) override;
  std::u16string ItemLabel(TreeItemHandle item) override;
  void AddScannedMessageRow(int32_t recordNumber, const std::array<Text, 10>& columns) override;
  platform::ProgressSink& Progress() override { return *progress_; }
  bool ConversionStarted() override;
  void ScanDriverStarting() override;
  void PstOpened(const platform::HeldFile& file) override;
  void ScanFailed() override;
  void ScanSucceeded() override;

  // Commands.
  void OnBrowse();
  void OnScan();
  void OnStop();
  void OnConvert();
  void OnExit();
  void OnHelpContent();
  void OnAbout();
  void StartItemListFill(QTreeWidgetItem* item);

  // True from the Scan command until the worker's end has been dealt with.
  bool ScanRunning() const { return !scan_.Idle(); }
  // The same for the Convert command's worker.
  bool ConversionRunning() const { return !convert_.Idle(); }
  // Tests: the maker of the conversion's manifest.csv (null: real files).
  void SetManifestFileMaker(platform::FileMaker* maker) { manifestFiles_ = maker; }
  const std::u16string& StartDirectory() const { return m_startDirectory; }

  // What ends the process at once after Yes to the exit question.
  static void TerminateOwnProcess();

 signals:
  // The window is going: the scan's gate is halted; the worker is awaited.
  void workersHalted();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenu();
  void Apply(WindowStep step);
  void OnItemListChanged();
  void DestroyWaitWindow();
  bool ScanOwnsTheLists() const;
  // Drops what a scan left: halts its worker if it still runs, cancels the
  // fills that read the lists, then removes the attachment files, the tree,
  // the list rows and the records.
  void DropScanResults();
  void RemoveAttachmentDirectory();
  // Folder items the worker made: hung in the tree (in the order made), or
  // deleted unseen when the tree goes.
  Q_INVOKABLE void ScheduleFolderItems();
  void AddPendingFolderItems();
  void DiscardPendingFolderItems();
  template <class F>
  auto OnGui(F f) -> decltype(f());

  QMenuBar* m_menuBar = nullptr;
  QAction* m_openAction = nullptr;
  QAction* m_scanAction = nullptr;
  QAction* m_convertAction = nullptr;
  QAction* m_exitAction = nullptr;
  QAction* m_contentAction = nullptr;
  QAction* m_aboutAction = nullptr;

  ItemListCtrl* m_itemList = nullptr;
  CFolderTreeCtrl1* m_folderTree = nullptr;
  QProgressBar* m_progress = nullptr;
  QPushButton* m_stopButton = nullptr;
  QPushButton* m_scanButton = nullptr;
  QPushButton* m_convertButton = nullptr;
  QPushButton* m_browseButton = nullptr;
  QLineEdit* m_pathEdit = nullptr;
  std::atomic<QTreeWidgetItem*> m_rootItem{nullptr};
  std::u16string m_startDirectory;
  CExplorer1* m_preview = nullptr;
  QLabel* m_fromValue = nullptr;
  QLabel* m_dateValue = nullptr;
  QLabel* m_subjectValue = nullptr;
  QLabel* m_attachmentValue = nullptr;
  InputFilter* m_inputFilter = nullptr;
  PreviewDispatch* m_previewDispatch = nullptr;  // owned
  PaintThrottle* paintThrottle_ = nullptr;       // owned; paints held to its pace while a worker runs
  std::array<QObject*, kCommandCount> m_commands{};  // in Command order

  std::unique_ptr<ProgressBarSink> progress_;

  std::mutex foldersMutex_;
  // Made by the worker, not in the tree yet: (parent, item). Guarded.
  std::vector<std::pair<QTreeWidgetItem*, QTreeWidgetItem*>> pendingFolders_;
  // The labels of the items the worker may ask for, so it need not ask the
  // GUI thread; emptied with the tree. Guarded.
  std::unordered_map<TreeItemHandle, std::u16string> labels_;
  bool foldersPosted_ = false;    // guarded: a ScheduleFolderItems call is on its way
  QTimer* foldersDue_ = nullptr;  // GUI thread: when the pending items go in
  QElapsedTimer foldersAdded_;    // GUI thread: since the last batch went in
  WindowWorker scan_;
  WindowWorker convert_;

  // The scanned file as the scan opened it, and the same file opened for
  // the conversion when the scan started (libpff opens it much faster
  // before the records fill the heap). Written by the scan worker.
  struct ScannedSource {
    std::filesystem::path path;
    std::optional<convert::PstFingerprint> fingerprint;
    std::shared_ptr<convert::PstSource> opened;
  };
  std::mutex sourceMutex_;
  ScannedSource source_;
  std::unique_ptr<convert::ConversionJob> job_;  // the last conversion; the worker's while it runs
  convert::MessagingHolders holders_;           // the component's objects, kept across runs
  platform::FileMaker* manifestFiles_ = nullptr;
  bool closing_ = false;  // GUI thread: the window is being destroyed
  bool reselectingAfterFailure_ = false;  // GUI thread: the failed scan's own file selection
};
