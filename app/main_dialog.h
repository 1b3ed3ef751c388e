// The main window: every control, the menu, the commands, and the scan
// workflow around the engine's scan driver.
//
// Threads. The window lives on the GUI thread. The scan worker reaches it
// only through ScanWindow; each call is carried to the GUI thread (waiting
// for it where a result or an order is needed). The GUI thread never waits
// for a worker that may be waiting for it: while it waits (Stop, closing) it
// keeps serving the worker's calls.
//
// Closing: the destructor halts a running scan at its gate and waits for the
// worker to end, so no worker outlives the window.
#pragma once

#include <QDialog>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "extract/scan_window.h"
#include "platform/pause_gate.h"

class CExplorer1;
class CFolderTreeCtrl1;
class InputFilter;
class ItemListCtrl;
class LoadIDialog;
class PreviewDispatch;
class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QProgressBar;
class QPushButton;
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
  void SetProgressPosition(int position) override;
  bool ConversionStarted() override;
  void ScanDriverStarting() override;
  void PstOpened() override;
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

  bool ScanRunning() const { return scanRunning_.load(); }
  const std::u16string& StartDirectory() const { return m_startDirectory; }

  // What ends the process at once after Yes to the exit question.
  static void TerminateOwnProcess();

 signals:
  // Stop has closed the scan's gate and waits for the worker to stand there.
  void scanGateClosed();
  // The window is going: the scan's gate is halted; the worker is awaited.
  void workersHalted();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenu();
  void ScanWorker(std::u16string pstPath, int serial);
  void OnScanWorkerEnded(int serial);
  void OnItemListChanged();
  void DestroyWaitWindow();
  bool ScanOwnsTheLists() const;
  // Halts the scan at its gate and waits, serving its calls, until it ended.
  void HaltScan();
  void RemoveAttachmentDirectory();
  void FlushProgress();
  // Serves queued calls until `done` holds (user input held back meanwhile).
  void ServeUntil(const std::function<bool()>& done);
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

  platform::PauseGate gate_;
  std::thread scanThread_;
  std::atomic<bool> scanRunning_{false};
  int scanSerial_ = 0;  // GUI thread: which scan scanThread_ runs
  bool closing_ = false;  // GUI thread: the window is being destroyed
  bool reselectingAfterFailure_ = false;  // GUI thread: the failed scan's own file selection
  std::atomic<int> progress_{0};
  std::atomic<bool> progressQueued_{false};
};
