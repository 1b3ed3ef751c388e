#include <QApplication>

#include "app/app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  CVAZAdizodidApp app;
  return app.InitInstance();
}
