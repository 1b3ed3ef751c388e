// The application object: prepares the process (working directory, dialog
// service, pictures) and runs the main window as a modal dialog; when the
// window ends, the application ends.
#pragma once

class CVAZAdizodidApp {
 public:
  // REQUIRES: a QApplication exists. Returns the process's exit code.
  int InitInstance();
};
