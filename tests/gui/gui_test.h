// Shared helpers of the GUI tests: a main window with scripted dialogs and a
// private working directory, controls found by their ids, and waits that
// keep the event loop running.
#pragma once

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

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
    return {Control(1002)->isEnabled(), Control(1006)->isEnabled(), Control(1007)->isEnabled(),
            Control(1008)->isEnabled(), Action(32771)->isEnabled(), Action(32772)->isEnabled(),
            Action(32773)->isEnabled()};
  }

  std::unique_ptr<CVAZAdizodidDlg> window_;
};

}  // namespace guitest
