// The one seam through which the program asks the user anything: message
// boxes, the open-file dialog and the folder chooser. The window installs the
// Qt implementation; tests install ScriptedDialogs, which records every box
// and answers from a queue without blocking.
//
// Any thread may call; an implementation that shows real windows must carry
// the request to the GUI thread and wait for the answer.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class BoxIcon { None, Information, Question, Error, Warning };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No, Cancel };
enum class BoxOwner { None, MainWindow };

struct MessageBox {
  std::u16string text;
  std::u16string caption;
  BoxIcon icon = BoxIcon::None;
  BoxButtons buttons = BoxButtons::Ok;
  BoxOwner owner = BoxOwner::None;
  bool systemModal = false;

  bool operator==(const MessageBox&) const = default;
};

struct OpenFileRequest {
  std::u16string title;
  // Windows form: "description|patterns|...||".
  std::u16string filter;
  bool allowMultiple = false;
};

struct BrowseFolderRequest {
  std::u16string title;
};

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  virtual BoxAnswer ShowMessage(const MessageBox& box) = 0;
  // The chosen path, or nothing when the user cancels. Several chosen files
  // give the first.
  virtual std::optional<std::u16string> OpenFile(const OpenFileRequest& request) = 0;
  virtual std::optional<std::u16string> BrowseFolder(const BrowseFolderRequest& request) = 0;
};

// The process's dialog service. Never null: before any is installed, a
// ScriptedDialogs with empty queues answers.
UserDialogs& Dialogs();
void SetDialogs(UserDialogs* dialogs);  // null restores the default

// Records every request; answers from queues. An empty queue answers Ok for an
// OK box, No for a question and Cancel for the file and folder dialogs. A
// hook, when set, is called before the answer is taken (on the asking thread)
// and may return an answer of its own.
class ScriptedDialogs : public UserDialogs {
 public:
  BoxAnswer ShowMessage(const MessageBox& box) override;
  std::optional<std::u16string> OpenFile(const OpenFileRequest& request) override;
  std::optional<std::u16string> BrowseFolder(const BrowseFolderRequest& request) override;

  void QueueAnswer(BoxAnswer answer);
  void QueueOpenFile(std::optional<std::u16string> path);
  void QueueFolder(std::optional<std::u16string> path);
  void SetMessageHook(std::function<std::optional<BoxAnswer>(const MessageBox&)> hook);

  std::vector<MessageBox> Messages() const;
  std::vector<std::u16string> MessageTexts() const;
  std::vector<OpenFileRequest> OpenFileRequests() const;
  std::vector<BrowseFolderRequest> FolderRequests() const;
  void ClearRecords();

 private:
  mutable std::mutex mutex_;
  std::deque<BoxAnswer> answers_;
  std::deque<std::optional<std::u16string>> files_;
  std::deque<std::optional<std::u16string>> folders_;
  std::function<std::optional<BoxAnswer>(const MessageBox&)> hook_;
  std::vector<MessageBox> messages_;
  std::vector<OpenFileRequest> fileRequests_;
  std::vector<BrowseFolderRequest> folderRequests_;
};

}  // namespace platform
