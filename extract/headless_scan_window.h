// The scan's window where there is none (the headless converter, the
// fuzzer): folder items are labels kept in a list, rows and progress go
// nowhere, and a failed scan is remembered.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "extract/scan_window.h"
#include "platform/progress_sink.h"

class HeadlessScanWindow : public ScanWindow {
 public:
  HeadlessScanWindow() { labels_.push_back(u""); }
  TreeItemHandle RootItem() override { return &labels_.front(); }
  TreeItemHandle InsertFolderItem(TreeItemHandle, const std::u16string& label) override {
    std::lock_guard lock(mutex_);
    labels_.push_back(label);
    return &labels_.back();
  }
  std::u16string ItemLabel(TreeItemHandle item) override {
    std::lock_guard lock(mutex_);
    return item ? *static_cast<const std::u16string*>(item) : std::u16string();
  }
  void AddScannedMessageRow(int32_t, const std::array<Text, 10>&) override {}
  platform::ProgressSink& Progress() override { return progress_; }
  bool ConversionStarted() override { return false; }
  void ScanDriverStarting() override {}
  void PstOpened(const platform::HeldFile& file) override { opened = file.Status(); }
  void ScanFailed() override { failed = true; }
  void ScanSucceeded() override {}
  bool failed = false;
  // The scanned file as libpff opened it.
  std::optional<struct stat> opened;

 private:
  struct : platform::ProgressSink {
    void SetPosition(int) override {}
  } progress_;
  std::mutex mutex_;
  std::deque<std::u16string> labels_;  // a deque: handles stay valid as it grows
};
