// The application object: title, error box, and the window program's start-up.
#pragma once

#include <QApplication>
#include <string>
#include <vector>

#include "text/language.h"

namespace quovel {

inline constexpr const char* kApplicationTitle = "Quovel";

// Under AddressSanitizer, the leak check at the program's end stops every thread, and one that
// is ending just then can crash or hang it. The toolkit's thread pools (the raster painter's)
// are shut down with the application object, but their threads may still be ending after it
// is gone. As a base constructed before the application and destroyed after it, this waits,
// at most two seconds, until the threads started meanwhile have ended. Elsewhere it does
// nothing.
class ThreadsEndWithApplication {
 protected:
  ThreadsEndWithApplication();
  ~ThreadsEndWithApplication();

 private:
  int threadsBefore_ = 0;
};

// An application whose event handlers' escaping exceptions go to the error box instead of
// ending the program.
class QuovelApplication : private ThreadsEndWithApplication, public QApplication {
 public:
  QuovelApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

// Installs the window's texts in `language` (built into the module from
// frontend/window/translations/); Russian, the texts' own language, needs none, but takes the
// toolkit's own Russian texts from the system's Qt catalogue (qt_ru.qm, where installed). False
// when the translation cannot be loaded: the window then speaks Russian.
bool InstallWindowTranslation(Language language);

// Sets the application's title (it captions the error box) and desktop name.
void PrepareApplication();

// Shows the exception being handled in the error box: the application's title as caption,
// the exception's message, a stop icon and an OK button. Call it from a catch block.
void ShowCurrentException();

// The window program: application, help viewer, main window, message loop. Returns the exit
// status: that of the conversion in command-line mode, else 0. When the window system cannot
// be reached at all (a display is named but does not answer), the program ends with
// `withoutWindow()`'s status instead.
int RunWindowProgram(const char* programName, const std::vector<std::string>& arguments,
                     int (*withoutWindow)(const std::vector<std::string>& arguments));

}  // namespace quovel
