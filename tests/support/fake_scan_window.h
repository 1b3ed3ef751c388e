// A headless ScanWindow for engine tests: keeps the tree as nodes, the rows
// in order of arrival, and a log of the driver's window steps.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "extract/scan_window.h"

namespace testsupport {

class FakeScanWindow : public ScanWindow {
 public:
  struct Node {
    std::u16string label;
    const Node* parent = nullptr;
    std::vector<const Node*> children;
  };
  struct Row {
    int32_t recordNumber;
    std::array<Text, 10> columns;
  };

  explicit FakeScanWindow(std::u16string rootLabel = u"/file.pst");

  TreeItemHandle RootItem() override { return root_; }
  TreeItemHandle InsertFolderItem(TreeItemHandle parent, const std::u16string& label) override;
  std::u16string ItemLabel(TreeItemHandle item) override;
  void AddScannedMessageRow(int32_t recordNumber, const std::array<Text, 10>& columns) override;
  platform::ProgressSink& Progress() override { return progress_; }
  bool ConversionStarted() override { return conversionStarted; }
  void ScanDriverStarting() override { Step("starting"); }
  void PstOpened(const platform::HeldFile&) override { Step("opened"); }
  void ScanFailed() override { Step("failed"); }
  void ScanSucceeded() override { Step("succeeded"); }

  // The tree below the root as indented lines: "Inbox", "  Sub", ...
  std::vector<std::u16string> TreeLines() const;
  const Node* Root() const { return root_; }
  std::vector<Row> Rows() const;  // top row first
  std::vector<std::string> Steps() const;
  std::vector<int> ProgressPositions() const;

  bool conversionStarted = false;

 private:
  void Step(const char* s);

  class RecordedProgress : public platform::ProgressSink {
   public:
    explicit RecordedProgress(FakeScanWindow& window) : window_(window) {}
    void SetPosition(int position) override;

   private:
    FakeScanWindow& window_;
  };

  mutable std::mutex mutex_;
  std::deque<std::unique_ptr<Node>> nodes_;
  Node* root_;
  std::deque<Row> rows_;
  std::vector<std::string> steps_;
  std::vector<int> positions_;
  RecordedProgress progress_{*this};
};

}  // namespace testsupport
