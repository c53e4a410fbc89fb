#include "frontend/window/application.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <thread>

#include "frontend/console.h"
#include "frontend/help/help_file.h"
#include "frontend/help/help_viewer.h"
#include "frontend/window/Unit1.h"

namespace quovel {

namespace {

#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
constexpr bool kLeakCheckAtEnd = true;
#else
constexpr bool kLeakCheckAtEnd = false;
#endif

int ThreadCount() {
  std::error_code error;
  int count = 0;
  for (std::filesystem::directory_iterator task("/proc/self/task", error), end;
       !error && task != end; task.increment(error))
    ++count;
  return count;
}

}  // namespace

ThreadsEndWithApplication::ThreadsEndWithApplication() {
  if constexpr (kLeakCheckAtEnd)
    threadsBefore_ = ThreadCount();
}

ThreadsEndWithApplication::~ThreadsEndWithApplication() {
  if constexpr (kLeakCheckAtEnd) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (ThreadCount() > threadsBefore_ && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
  }
}

bool QuovelApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowCurrentException();
    return false;
  }
}

bool InstallWindowTranslation(Language language) {
  static QTranslator translator;
  static QTranslator toolkit;
  QCoreApplication::removeTranslator(&translator);
  QCoreApplication::removeTranslator(&toolkit);
  if (language == Language::kRussian) {
    // The toolkit's own texts (the file dialog's, its replace question's) are English at the
    // source; Russian comes from the system's Qt catalogue, where it is installed.
    if (toolkit.load(QString("qt_") + LanguageCode(language),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      QCoreApplication::installTranslator(&toolkit);
    return true;
  }
  if (!translator.load(QString(":/translations/quovel_") + LanguageCode(language)))
    return false;
  return QCoreApplication::installTranslator(&translator);
}

void PrepareApplication() {
  QCoreApplication::setApplicationName(kApplicationTitle);
  QGuiApplication::setDesktopFileName("quovel");
}

void ShowCurrentException() {
  QString message;
  try {
    throw;
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
    message = QCoreApplication::translate("quovel::QuovelApplication", "Неизвестная ошибка.");
  }
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                  QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

namespace {

// While the application object starts: where to go when no window system can be reached.
int (*startUpFallback)(const std::vector<std::string>&) = nullptr;
const std::vector<std::string>* startUpArguments = nullptr;
QtMessageHandler previousHandler = nullptr;

// Qt ends the program on a fatal message, as when no platform plugin can start; the program
// takes its console path instead.
void StartUpMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && startUpFallback != nullptr) {
    const int status = startUpFallback(*startUpArguments);
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(status);
  }
  if (previousHandler != nullptr)
    previousHandler(type, context, message);
}

}  // namespace

int RunWindowProgram(const char* programName, const std::vector<std::string>& arguments,
                     int (*withoutWindow)(const std::vector<std::string>& arguments)) {
  // Qt sees only the program's name: every argument is the program's own, even one that
  // looks like a Qt option ("-style", "-platform").
  static std::string name;
  name = programName != nullptr ? programName : "quovel";
  static char* qtArguments[] = {name.data(), nullptr};
  static int qtArgumentCount = 1;
  // The language is the one the program chose at its start (the module shares the program's
  // copy of it), before the toolkit started any thread.
  startUpFallback = withoutWindow;
  startUpArguments = &arguments;
  previousHandler = qInstallMessageHandler(StartUpMessages);
  QuovelApplication application(qtArgumentCount, qtArguments);
  qInstallMessageHandler(previousHandler);
  startUpFallback = nullptr;
  int status = kExitFailed;
  try {
    PrepareApplication();
    InstallWindowTranslation(CurrentLanguage());
    help::HelpViewer helpViewer(help::ProgramDirectory());
    {
      TForm1 form(arguments, helpViewer);
      Form1 = &form;
      QObject::connect(&form, &TForm1::closed, &application, &QCoreApplication::quit,
                       Qt::QueuedConnection);
      form.show();
      QApplication::exec();
      status = form.ExitStatus();
      Form1 = nullptr;
    }
    // As the program ends, the help system is told to close what it opened.
    helpViewer.Quit();
  } catch (...) {
    Form1 = nullptr;
    ShowCurrentException();
  }
  return status;
}

}  // namespace quovel
