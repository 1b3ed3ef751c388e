#include <QApplication>
#include <QDialog>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog window;
  window.setWindowTitle(QStringLiteral("Quarnel RIR id OZE Vorevozeze"));
  window.show();
  return app.exec();
}
