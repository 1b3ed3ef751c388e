#include "tests/support/fake_scan_window.h"

#include <functional>

namespace testsupport {

FakeScanWindow::FakeScanWindow(std::u16string rootLabel) {
  nodes_.push_back(std::make_unique<Node>(Node{std::move(rootLabel), nullptr, {}}));
  root_ = nodes_.back().get();
}

TreeItemHandle FakeScanWindow::InsertFolderItem(TreeItemHandle parent, const std::u16string& label) {
  std::lock_guard lock(mutex_);
  auto* p = const_cast<Node*>(static_cast<const Node*>(parent));
  nodes_.push_back(std::make_unique<Node>(Node{label, p, {}}));
  if (p) p->children.push_back(nodes_.back().get());
  return nodes_.back().get();
}

std::u16string FakeScanWindow::ItemLabel(TreeItemHandle item) {
  std::lock_guard lock(mutex_);
  return item ? static_cast<const Node*>(item)->label : std::u16string();
}

void FakeScanWindow::AddScannedMessageRow(int32_t recordNumber, const std::array<Text, 10>& columns) {
  std::lock_guard lock(mutex_);
  rows_.push_front(Row{recordNumber, columns});
}

void FakeScanWindow::RecordedProgress::SetPosition(int position) {
  std::lock_guard lock(window_.mutex_);
  window_.positions_.push_back(position);
}

void FakeScanWindow::Step(const char* s) {
  std::lock_guard lock(mutex_);
  steps_.push_back(s);
}

std::vector<std::u16string> FakeScanWindow::TreeLines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::u16string> lines;
  std::function<void(const Node*, int)> walk = [&](const Node* n, int depth) {
    for (const Node* c : n->children) {
      lines.push_back(std::u16string(2 * depth, u' ') + c->label);
      walk(c, depth + 1);
    }
  };
  walk(root_, 0);
  return lines;
}

std::vector<FakeScanWindow::Row> FakeScanWindow::Rows() const {
  std::lock_guard lock(mutex_);
  return {rows_.begin(), rows_.end()};
}

std::vector<std::string> FakeScanWindow::Steps() const {
  std::lock_guard lock(mutex_);
  return steps_;
}

std::vector<int> FakeScanWindow::ProgressPositions() const {
  std::lock_guard lock(mutex_);
  return positions_;
}

}  // namespace testsupport
