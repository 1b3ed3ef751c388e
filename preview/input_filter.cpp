#include "preview/input_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>

#include "extract/app_texts.h"
#include "platform/user_dialogs.h"

namespace {

void Refuse(const char16_t* text) {
  platform::MessageBox box;
  box.text = text;
  box.caption = kAppCaption;
  box.icon = platform::BoxIcon::Information;
  box.buttons = platform::BoxButtons::Ok;
  box.owner = platform::BoxOwner::MainWindow;
  box.systemModal = true;
  platform::Dialogs().ShowMessage(box);
}

}  // namespace

InputFilter::InputFilter(QWidget* window) : QObject(window), window_(window) { qApp->installEventFilter(this); }

InputFilter::~InputFilter() { qApp->removeEventFilter(this); }

bool InputFilter::InWindow(QObject* watched) const {
  auto* w = qobject_cast<QWidget*>(watched);
  return w && window_ && w->window() == window_;
}

bool InputFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      if (!InWindow(watched)) break;
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, key->modifiers() & ~Qt::KeypadModifier, QStringLiteral("\t"));
        QCoreApplication::sendEvent(watched, &tab);
        return true;
      }
      if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier)) {
        Refuse(u"Sorry! Copy & Paste Not Allowed.");
        return true;
      }
      break;
    }
    case QEvent::MouseButtonPress:
      // Only the client area is watched: the menu bar is the frame's.
      if (InWindow(watched) && !qobject_cast<QMenuBar*>(watched) &&
          static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        Refuse(u"Sorry! Right Click Not Allowed.");
        return true;
      }
      break;
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
      if (InWindow(watched) && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) return true;
      break;
    case QEvent::ContextMenu:
      if (InWindow(watched)) return true;  // no context menus either
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
