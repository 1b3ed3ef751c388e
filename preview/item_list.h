// The item list (control 1005): a report list of one folder's records under
// the column set of their kind, plus a row at the top for each message while
// a scan runs.
//
// A fill runs on its own worker and hands its rows to the GUI thread in
// batches. A new fill supersedes a running one: the old worker stops at its
// next check and its batches still in the queue are dropped, so the list
// shows exactly one folder's rows.
//
// REQUIRES: every member is called on the GUI thread except
// PostScannedMessageRow, which any thread may call. Before the record lists
// are emptied the caller runs CancelFill(), which waits for the fill worker
// (it never waits for the GUI thread, so this cannot deadlock).
#pragma once

#include <QTableView>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extract/records.h"
#include "preview/item_list_model.h"

class ItemListCtrl : public QTableView {
  Q_OBJECT

 public:
  explicit ItemListCtrl(QWidget* parent = nullptr);
  ~ItemListCtrl() override;

  ItemListModel* Model() const { return model_; }

  void InstallColumns(const ColumnSet& columns);
  // Grid lines, and full-row selection (the list's extended style).
  void SetExtendedStyle(bool gridLines, bool fullRowSelect);
  bool FullRowSelect() const { return selectionBehavior() == QAbstractItemView::SelectRows; }

  void DeleteAllRows();  // also drops scanned rows not shown yet
  int AppendItemRow();

  // Lists every record whose folder name equals `folderName` (exact,
  // case-sensitive), under the set of the last kind that has one in the
  // order contact, appointment, mail. Returns at once.
  void StartItemListFill(const std::u16string& folderName);
  void CancelFill();
  // True while a fill's worker runs or its rows are still on their way.
  bool FillPending() const;

  // A message just scanned: its row goes on top (texts for columns 2..11).
  void PostScannedMessageRow(int32_t recordNumber, const std::array<Text, 10>& columns);

  static constexpr int kFillBatch = 1000;
  // Scanned rows are gathered this long and go in together: one insertion
  // per batch instead of per message keeps a fast scan from flooding the list
  // (at most about 20 insertions a second).
  static constexpr int kScannedRowsDelayMs = 50;
  // How many calls the scanned rows have queued to the GUI thread so far.
  int ScannedRowPosts() const { return scannedPosts_.load(); }

 private:
  void FillItemList(uint64_t generation, std::u16string folderName);
  void FlushScannedRows();
  void PostFillStep(uint64_t generation, std::function<void()> step);

  ItemListModel* model_;
  std::atomic<uint64_t> generation_{0};
  std::thread fillThread_;
  std::atomic<int> stepsInFlight_{0};
  std::atomic<bool> fillRunning_{false};

  std::mutex scannedMutex_;
  std::vector<ItemListModel::Row> scannedRows_;  // guarded by scannedMutex_
  // The last batch's buffer, emptied, for the next one: a batch's buffer is
  // made on the worker's side, and freeing it here made the allocator tidy
  // the worker's heap on the GUI thread. Guarded by scannedMutex_.
  std::vector<ItemListModel::Row> spareRows_;
  bool flushQueued_ = false;                      // guarded by scannedMutex_
  std::atomic<int> scannedPosts_{0};
};
