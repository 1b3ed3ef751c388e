// The engine's view of the main window: the little it needs to show a scan's
// progress. The main window implements it; tests implement it headless.
//
// Calls come from the scan worker. An implementation that owns widgets
// carries what it shows to the GUI thread and answers at once:
// InsertFolderItem returns its new item before the item is on screen, and
// ItemLabel reads labels the worker gave, so the scan never waits for the
// window.
#pragma once

#include <array>
#include <string>

#include "extract/records.h"
#include "platform/held_file.h"
#include "platform/progress_sink.h"

class ScanWindow {
 public:
  virtual ~ScanWindow() = default;

  // Folder tree. RootItem is the item of the PST file itself.
  virtual TreeItemHandle RootItem() = 0;
  virtual TreeItemHandle InsertFolderItem(TreeItemHandle parent, const std::u16string& label) = 0;
  virtual std::u16string ItemLabel(TreeItemHandle item) = 0;

  // The item list's row for a message just scanned, added at the top:
  // the record number, then sender name, subject, delivery, creation and
  // modification time, size, flags, priority, sensitivity and importance.
  // An absent text shows as an empty cell.
  virtual void AddScannedMessageRow(int32_t recordNumber, const std::array<Text, 10>& columns) = 0;

  // Where the walk reports its position; it outlives the scan.
  virtual platform::ProgressSink& Progress() = 0;
  virtual bool ConversionStarted() = 0;

  // The window's steps around the scan, in the order the driver takes them.
  virtual void ScanDriverStarting() = 0;  // disable Scan, show the wait window
  // The wait window goes. `file` is the PST the scan reads, held open until
  // this returns: whatever is opened again for the scanned file is opened
  // from it, not from the path, which may name another file by now.
  virtual void PstOpened(const platform::HeldFile& file) = 0;
  virtual void ScanFailed() = 0;          // after the failure box: the file selection again
  virtual void ScanSucceeded() = 0;       // after "Analysis completed" was dismissed
};
