#include "platform/user_dialogs.h"

#include <atomic>

namespace platform {
namespace {

ScriptedDialogs& DefaultDialogs() {
  static ScriptedDialogs dialogs;
  return dialogs;
}

std::atomic<UserDialogs*> g_dialogs{nullptr};

}  // namespace

UserDialogs& Dialogs() {
  UserDialogs* d = g_dialogs.load(std::memory_order_acquire);
  return d ? *d : DefaultDialogs();
}

void SetDialogs(UserDialogs* dialogs) { g_dialogs.store(dialogs, std::memory_order_release); }

BoxAnswer ScriptedDialogs::ShowMessage(const MessageBox& box) {
  std::function<std::optional<BoxAnswer>(const MessageBox&)> hook;
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(box);
    hook = hook_;
  }
  // The hook runs unlocked: it may inspect the recorder or wait for other threads.
  if (hook)
    if (auto answer = hook(box)) return *answer;
  std::lock_guard lock(mutex_);
  if (!answers_.empty()) {
    BoxAnswer a = answers_.front();
    answers_.pop_front();
    return a;
  }
  return box.buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No;
}

std::optional<std::u16string> ScriptedDialogs::OpenFile(const OpenFileRequest& request) {
  std::lock_guard lock(mutex_);
  fileRequests_.push_back(request);
  if (files_.empty()) return std::nullopt;
  auto path = files_.front();
  files_.pop_front();
  return path;
}

std::optional<std::u16string> ScriptedDialogs::BrowseFolder(const BrowseFolderRequest& request) {
  std::lock_guard lock(mutex_);
  folderRequests_.push_back(request);
  if (folders_.empty()) return std::nullopt;
  auto path = folders_.front();
  folders_.pop_front();
  return path;
}

void ScriptedDialogs::QueueAnswer(BoxAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

void ScriptedDialogs::QueueOpenFile(std::optional<std::u16string> path) {
  std::lock_guard lock(mutex_);
  files_.push_back(std::move(path));
}

void ScriptedDialogs::QueueFolder(std::optional<std::u16string> path) {
  std::lock_guard lock(mutex_);
  folders_.push_back(std::move(path));
}

void ScriptedDialogs::SetMessageHook(std::function<std::optional<BoxAnswer>(const MessageBox&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

std::vector<MessageBox> ScriptedDialogs::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<std::u16string> ScriptedDialogs::MessageTexts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::u16string> texts;
  for (const auto& m : messages_) texts.push_back(m.text);
  return texts;
}

std::vector<OpenFileRequest> ScriptedDialogs::OpenFileRequests() const {
  std::lock_guard lock(mutex_);
  return fileRequests_;
}

std::vector<BrowseFolderRequest> ScriptedDialogs::FolderRequests() const {
  std::lock_guard lock(mutex_);
  return folderRequests_;
}

void ScriptedDialogs::ClearRecords() {
  std::lock_guard lock(mutex_);
  messages_.clear();
  fileRequests_.clear();
  folderRequests_.clear();
}

}  // namespace platform
