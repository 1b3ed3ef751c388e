#include "platform/qt/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QThread>

#include "platform/tsan_hand_over.h"

namespace platform {
namespace {

// Runs f on the GUI thread and hands back its result.
template <class F>
auto OnGuiThread(F f) -> decltype(f()) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return f();
  decltype(f()) result{};
  platform::HandOver(&result);  // the request before f, f's answer after
  QMetaObject::invokeMethod(
      app,
      [&] {
        platform::TakeOver(&result);
        result = f();
        platform::HandOver(&result);
      },
      Qt::BlockingQueuedConnection);
  platform::TakeOver(&result);
  return result;
}

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QString QtFileFilter(const std::u16string& windowsFilter) {
  const QStringList parts = Q(windowsFilter).split(u'|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts))
      if (!patterns.contains(p)) patterns << p;
    filters << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return filters.join(QStringLiteral(";;"));
}

QWidget* QtDialogs::Owner(BoxOwner owner) const {
  return owner == BoxOwner::MainWindow ? mainWindow_.data() : nullptr;
}

BoxAnswer QtDialogs::ShowMessage(const MessageBox& box) {
  return OnGuiThread([&] {
    QMessageBox m(QtIcon(box.icon), Q(box.caption), Q(box.text),
                  box.buttons == BoxButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                  Owner(box.owner));
    m.setWindowModality(box.systemModal || !m.parentWidget() ? Qt::ApplicationModal : Qt::WindowModal);
    switch (m.exec()) {
      case QMessageBox::Yes: return BoxAnswer::Yes;
      case QMessageBox::No: return BoxAnswer::No;
      case QMessageBox::Ok: return BoxAnswer::Ok;
      default: return box.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
    }
  });
}

std::optional<std::u16string> QtDialogs::OpenFile(const OpenFileRequest& request) {
  return OnGuiThread([&]() -> std::optional<std::u16string> {
    const QString title = Q(request.title), filter = QtFileFilter(request.filter);
    QStringList files;
    if (request.allowMultiple)
      files = QFileDialog::getOpenFileNames(mainWindow_, title, QString(), filter);
    else if (QString f = QFileDialog::getOpenFileName(mainWindow_, title, QString(), filter); !f.isEmpty())
      files << f;
    if (files.isEmpty()) return std::nullopt;
    return files.first().toStdU16String();
  });
}

std::optional<std::u16string> QtDialogs::BrowseFolder(const BrowseFolderRequest& request) {
  return OnGuiThread([&]() -> std::optional<std::u16string> {
    const QString dir = QFileDialog::getExistingDirectory(mainWindow_, Q(request.title));
    if (dir.isEmpty()) return std::nullopt;
    return dir.toStdU16String();
  });
}

}  // namespace platform
