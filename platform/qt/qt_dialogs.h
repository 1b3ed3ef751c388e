// UserDialogs on Qt: message boxes and file dialogs. A request from a worker
// thread is carried to the GUI thread and the worker waits for the answer;
// system-modal boxes become application-modal ones.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/user_dialogs.h"

namespace platform {

class QtDialogs : public UserDialogs {
 public:
  BoxAnswer ShowMessage(const MessageBox& box) override;
  std::optional<std::u16string> OpenFile(const OpenFileRequest& request) override;
  std::optional<std::u16string> BrowseFolder(const BrowseFolderRequest& request) override;

  // The window that boxes with BoxOwner::MainWindow belong to.
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }

 private:
  QWidget* Owner(BoxOwner owner) const;
  QPointer<QWidget> mainWindow_;
};

// "Description|pattern;pattern|...||" in Qt's filter form:
// "Description (pattern pattern);;...". Repeated patterns are given once.
QString QtFileFilter(const std::u16string& windowsFilter);

}  // namespace platform
