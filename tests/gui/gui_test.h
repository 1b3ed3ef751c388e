// Shared helpers of the GUI tests: a main window with scripted dialogs and a
// private working directory, controls found by their ids, and waits that
// keep the event loop running.
#pragma once

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "extract/records.h"
#include "platform/work_dir.h"
#include "tests/support/test_env.h"

namespace guitest {

// Runs the event loop until `done` holds or the timeout passes.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs `open`, which should bring up the modal dialog of that object name,
// and hands the dialog to `handle` (which closes it). Fails the test, and
// never hangs, when the dialog does not come: whatever modal dialog stands
// instead, or the expected one left open by `handle`, is rejected after the
// timeout. True when the dialog came and was handled.
inline bool WithModalDialog(const QString& objectName, const std::function<void(QWidget*)>& handle,
                            const std::function<void()>& open, int timeoutMs = 10000) {
  bool handled = false, closed = false;
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!handled && modal && modal->objectName() == objectName) {
      handled = true;
      handle(modal);
    } else if (modal && elapsed.elapsed() > timeoutMs) {
      closed = true;
      ADD_FAILURE() << "the dialog " << objectName.toStdString() << " was not there or was left open; "
                    << modal->objectName().toStdString() << " is closed instead";
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
    }
  });
  poll.start();
  open();
  poll.stop();
  if (!handled && !closed) ADD_FAILURE() << "the dialog " << objectName.toStdString() << " never came";
  return handled;
}

// Which of the seven commands are enabled: four buttons, three menu items.
struct Commands {
  bool browse, scan, convert, stop, fileOpen, fileScan, fileConvert;
  bool operator==(const Commands&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Commands& c) {
  return os << "{browse " << c.browse << ", scan " << c.scan << ", convert " << c.convert << ", stop " << c.stop
            << ", File>Open " << c.fileOpen << ", File>Scan " << c.fileScan << ", File>Convert " << c.fileConvert
            << "}";
}

class GuiTest : public testsupport::EngineTest {
 protected:
  GuiTest() {
    platform::WorkDir::Initialize();
    ClearRecordLists();
    window_ = std::make_unique<CVAZAdizodidDlg>();
    window_->show();
    QApplication::setActiveWindow(window_.get());
  }
  ~GuiTest() override {
    window_.reset();
    ClearRecordLists();
  }

  template <class W = QWidget>
  W* Control(int id) const {
    W* w = window_->findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
  }
  QAction* Action(int id) const {
    QAction* a = window_->findChild<QAction*>(QString::number(id));
    EXPECT_NE(a, nullptr) << "menu item " << id;
    return a;
  }
  void Click(int id) const { QTest::mouseClick(Control<QPushButton>(id), Qt::LeftButton); }

  Commands CommandStates() const {
    return {Control(kBrowseButton)->isEnabled(),  Control(kScanButton)->isEnabled(),
            Control(kConvertButton)->isEnabled(), Control(kStopButton)->isEnabled(),
            Action(kFileOpenItem)->isEnabled(),   Action(kFileScanItem)->isEnabled(),
            Action(kFileConvertItem)->isEnabled()};
  }

  std::unique_ptr<CVAZAdizodidDlg> window_;
};

}  // namespace guitest
