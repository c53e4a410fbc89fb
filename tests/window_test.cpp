// The window driven through its real widgets, on Qt's offscreen platform: the two modes, what
// the lists and labels show, the repeat question, closing after the first paint, help requests,
// the error box, choosing the files (dialogs, one file named, Ctrl+O, drops), long names; and
// the help viewer answering those requests.
#include <unistd.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QWhatsThis>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include "frontend/help/help_viewer.h"
#include "frontend/version.h"
#include "frontend/window/Unit1.h"
#include "frontend/window/application.h"
#include "frontend/window/file_dialogs.h"
#include "named_control.h"

using quovel::Rgb;
using quovel::RunOutcome;
using quovel::TForm1;
using quovel::help::HelpRequest;

// Lets an Rgb travel through a QVariant, which is how creation_data() hands its colour column to
// creation().
Q_DECLARE_METATYPE(Rgb)

namespace {

// Keeps each request in the order it was made, so that a test can compare the whole sequence.
// Open() and init() empty the list, so it holds only what the window under test asked for.
class RecordingHelp : public quovel::help::HelpSystem {
 public:
  void Request(const HelpRequest& request) override { requests.push_back(request); }
  std::vector<HelpRequest> requests;
};

// Writes the requests as one comparable string. A position command shows its coordinates and the
// others their data, so a pop-up position followed by a topic reads "13@300,200 8:100"; no
// requests give an empty string.
QString Describe(const std::vector<HelpRequest>& requests) {
  QStringList parts;
  for (const HelpRequest& r : requests) {
    parts << (r.command == quovel::help::kHelpSetPopupPos
                  ? QString("%1@%2,%3").arg(r.command).arg(r.x).arg(r.y)
                  : QString("%1:%2").arg(r.command).arg(r.data));
  }
  return parts.join(' ');
}

// Waits for the next modal message box and hands it to `answer` (from the event loop that the
// box itself runs).
void WhenMessageBox(std::function<void(QMessageBox*)> answer) {
  // Has to be called before the action that opens the box, because that action usually blocks
  // until the box closes. The timer keeps polling until a message box comes up and then removes
  // itself, so it answers exactly one box.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    // Other modal widgets, such as a file dialog, fail the cast and are left alone. The visibility
    // test skips a box that is modal already but not on the screen yet.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible())
      return;
    // Stopped before the answer runs: the answer processes events, and another timeout would hand
    // it the same box again. deleteLater() is used because this code runs inside the timer's own
    // signal.
    timer->stop();
    timer->deleteLater();
    answer(box);
    if (box->isVisible())
      box->reject();  // never leave a box up for the tests that follow
  });
  timer->start();
}

// Answers the window's file dialogs from a list, and records what they were asked.
class AnsweringDialogs : public quovel::FileDialogs {
 public:
  // A test fills this before the action that opens the dialogs. With two dialogs the first entry
  // answers the open dialog and the second the save dialog.
  QStringList answers;  // taken in order; "" or none left cancels
  QStringList asked;    // "open:FOLDER" or "save:PROPOSED"
  QString OpenTextFile(QWidget* parent, const QString& folder) override {
    return Answer(parent, "open:" + folder);
  }
  QString SaveWavFile(QWidget* parent, const QString& proposed) override {
    return Answer(parent, "save:" + proposed);
  }

 private:
  // Records the question before answering, so a cancelled dialog is listed too. A missing or
  // non-window parent is written into the record and makes the comparison fail in the calling
  // test.
  QString Answer(QWidget* parent, const QString& question) {
    // A dialog belongs to the window.
    asked << (parent != nullptr && parent->isWindow() ? question : question + " (no window)");
    // A null string stands for a cancelled dialog, so a test that prepares no answers behaves like
    // a user who cancels each one.
    return answers.isEmpty() ? QString() : answers.takeFirst();
  }
};

// Runs `steps` one after the other, each on the next modal widget that comes up (from the event
// loop that widget runs), each action posted so that a modal widget it opens runs its own loop.
// Steps still waiting when the returned guard goes are dropped, so a failed test leaves none
// behind for the next.
struct ModalSteps {
  // A QPointer, because the timer deletes itself once the last step has been taken. The pointer is
  // null then, and the destructor's delete does nothing.
  QPointer<QTimer> timer;
  ~ModalSteps() { delete timer.data(); }
};
// The result must be kept in a variable for as long as the steps should stay armed. Dropping it
// destroys the guard and its timer at once, and no step would run, hence the nodiscard.
[[nodiscard]] std::unique_ptr<ModalSteps> WhenModals(
    std::vector<std::function<void(QWidget*)>> steps) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  // The remaining steps are shared with the timer's handler, which outlives this function. The
  // handler takes them from the front, so they run in the order given.
  auto remaining = std::make_shared<std::vector<std::function<void(QWidget*)>>>(std::move(steps));
  // The widget that got the latest step. While it stays up the timer goes on firing, and without
  // this the next step would be spent on the same widget. Being a QPointer it turns null when the
  // widget dies, so a later widget at the same address still counts as new.
  auto handled = std::make_shared<QPointer<QWidget>>();
  QObject::connect(timer, &QTimer::timeout, [timer, remaining, handled] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == handled->data())
      return;
    *handled = modal;
    auto step = remaining->front();
    remaining->erase(remaining->begin());
    // With no step left the timer has nothing more to wait for. It stops before the last step
    // runs, so a modal widget which that step opens is not touched.
    if (remaining->empty()) {
      timer->stop();
      timer->deleteLater();
    }
    // The widget is the context object of the call, so the step is dropped if the widget is
    // destroyed before the event loop gets to it.
    QTimer::singleShot(0, modal, [step, modal] { step(modal); });
  });
  timer->start();
  auto guard = std::make_unique<ModalSteps>();
  guard->timer = timer;
  return guard;
}

// Replaces whatever the file held. The destructor closes the file and so flushes it, which means
// the content is on disk when this returns and another process may read it.
void WriteFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content);
}

}  // namespace

// QTest calls init() before and cleanup() after each data row, not just each test function, so
// every row starts with a fresh input, no output and unused dialogs. The folder, the Russian
// translation and the last folder in the settings carry over from one test to the next.
class WindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  RecordingHelp help_;
  AnsweringDialogs dialogs_;
  // Absolute paths of in.txt and out.wav inside the temporary folder, set once in initTestCase().
  // Expected texts refer to them as IN and OUT because the folder's name differs from run to run.
  QString in_, out_;

  // Arguments with IN, OUT and DIR standing for the fixture's files and folder.
  std::vector<std::string> Arguments(const QStringList& args) const {
    // Each argument goes through Expand(), so "IN.missing" becomes the path of in.txt with
    // ".missing" after it, a file that does not exist unless a test makes it.
    std::vector<std::string> result;
    for (const QString& a : args)
      result.push_back(Expand(a).toStdString());
    return result;
  }
  // Builds the window without showing it. In command-line mode the conversion has already taken
  // place when this returns; the scripted dialogs are set afterwards, in time for anything the
  // user does later. Requests are cleared first, so those of an earlier window do not count.
  std::unique_ptr<TForm1> Open(const QStringList& args, TForm1::RunFn run = {}) {
    help_.requests.clear();
    auto form = std::make_unique<TForm1>(Arguments(args), help_, std::move(run));
    form->SetFileDialogs(dialogs_);
    return form;
  }
  // A shown, active window, so that its shortcuts work.
  static void Activate(TForm1& form) {
    // Shortcuts and focus need an active window, which showing alone does not promise. Tests that
    // only click or paint use ShowAndWait() instead.
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
  }
  // Drops `urls` on the window's background; true when the window took the drag and the drop.
  static std::pair<bool, bool> Drop(TForm1& form, const QList<QUrl>& urls) {
    // The events are sent to the window directly, without a real drag. The enter event comes
    // first, as it does on a desktop, and both refer to the same data, which lives until this
    // function returns.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(5, 120);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    // The two answers are reported apart because a refused drop differs in them: the window takes
    // the drag in order to explain itself, then leaves the drop unaccepted.
    return {enter.isAccepted(), drop.isAccepted()};
  }
  // One pass, so that a path put in (whose random part may hold "IN") is not read again.
  QString Expand(const QString& text) const {
    // The tokens are matched anywhere in the text, even inside a longer word in capitals.
    // Arguments and expected texts must not hold IN, OUT or DIR for any other purpose.
    static const QRegularExpression token("IN|OUT|DIR");
    QString result;
    qsizetype at = 0;
    // Copies the text between two tokens, then the path for the token, and moves on behind it.
    // "Создание OUT из IN" keeps its words and gets the two paths; the rest after the last token
    // is added at the end.
    for (auto it = token.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      result += text.mid(at, m.capturedStart() - at);
      result += m.captured() == "IN" ? in_ : m.captured() == "OUT" ? out_ : dir_.path();
      at = m.capturedEnd();
    }
    return result + text.mid(at);
  }
  static void ShowAndWait(TForm1& form) {
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
  }
  // Renders the window afresh and reads one point, so it shows what painting produces and not what
  // a property claims.
  static QColor PixelAt(TForm1& form, QPoint p) { return form.grab().toImage().pixelColor(p); }

 private slots:
  void initTestCase() {
    // Both calls come before the first window is created, so that the windows of this class carry
    // the Russian texts the tests compare with.
    quovel::PrepareApplication();
    QVERIFY(quovel::InstallWindowTranslation(quovel::Language::kRussian));
    QVERIFY(dir_.isValid());
    in_ = dir_.filePath("in.txt");
    out_ = dir_.filePath("out.wav");
  }

  void init() {
    // Written anew each time because several tests replace the content. The default is four
    // numbers, which the size checks of 46 + 4 bytes rely on.
    QFile input(in_);
    QVERIFY(input.open(QIODevice::WriteOnly | QIODevice::Truncate));
    input.write("1 2 3 4\n");
    input.close();
    // With the old output gone, its existence after a test shows that this very test wrote it.
    QFile::remove(out_);
    help_.requests.clear();
    // Clears the prepared answers as well as the recorded questions.
    dialogs_ = {};
    // Each test starts with the design's values, whatever the one before chose.
    QSettings kept("Quovel", "quovel");
    // Only the values and the rate are reset here. The last folder used by the dialogs stays in
    // the settings, so a test that expects an empty folder clears the settings itself.
    kept.remove("values");
    kept.remove("rate");
  }

  void cleanup() {
    // No test may leave a box or pop-up behind for the next one.
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  }

  void design() {
    // With two names and no option the window waits for the user, so the controls are seen in
    // their untouched state.
    auto form = Open({"IN", "OUT"});
    QCOMPARE(form->objectName(), QString("Form1"));
    QCOMPARE(form->windowTitle(), QString("Quovel ") + quovel::kVersion);
    QCOMPARE(form->size(), QSize(415, 223));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    QCOMPARE(form->minimumSize(), form->maximumSize());  // fixed, not resizable
    QCOMPARE(form->pos(), QPoint(220, 132));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowContextHelpButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    // Both flags must be absent: the test on the combined mask fails if either the minimise or the
    // maximise button is there.
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // One row for each control with its place and its font. Font sizes are compared in pixels,
    // which do not change with the screen's resolution as point sizes would.
    const struct {
      QWidget* widget;
      QRect geometry;
      int fontPixels;
      bool bold;
    } controls[] = {
        {Named<QPushButton>(*form, "Button1"), {212, 184, 89, 33}, 19, false},
        {Named<QPushButton>(*form, "Button2"), {288, 8, 105, 33}, 12, true},  // Arial Black
        {Named<QComboBox>(*form, "ComboBoxKHz"), {15, 14, 95, 21}, 11, false},
        {Named<QComboBox>(*form, "ComboBoxMS"), {117, 14, 75, 21}, 11, false},
        {Named<QComboBox>(*form, "ComboBoxBit"), {198, 14, 65, 21}, 11, false},
        {Named<QPushButton>(*form, "ButtonStart"), {86, 184, 87, 32}, 16, true},
        {Named<quovel::TLabel>(*form, "Label1"), {48, 88, 297, 89}, 16, true},
        {Named<quovel::TLabel>(*form, "Label2"), {8, 53, 401, 33}, 13, true},
    };
    for (const auto& c : controls) {
      QCOMPARE(c.widget->geometry(), c.geometry);
      QCOMPARE(c.widget->font().pixelSize(), c.fontPixels);
      QCOMPARE(c.widget->font().bold(), c.bold);
    }
    QVERIFY(Named<quovel::TLabel>(*form, "Label2")->font().italic());
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->palette().color(QPalette::WindowText),
             QColor(0, 0, 255));
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->palette().color(QPalette::WindowText),
             QColor(255, 255, 255));
    // Only the horizontal part of the alignment is compared, because the value carries vertical
    // flags as well.
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->alignment() & Qt::AlignHorizontal_Mask,
             Qt::AlignLeft);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->alignment() & Qt::AlignHorizontal_Mask,
             Qt::AlignHCenter);
    QVERIFY(Named<quovel::TLabel>(*form, "Label1")->wordWrap() &&
            Named<quovel::TLabel>(*form, "Label2")->wordWrap());

    QCOMPARE(Named<QPushButton>(*form, "Button1")->text(), QString("Конец"));
    QCOMPARE(Named<QPushButton>(*form, "Button2")->text(), QString("Помощь"));
    QCOMPARE(Named<QPushButton>(*form, "ButtonStart")->text(), QString("Старт"));
    QCOMPARE(Named<QPushButton>(*form, "ButtonStart")->toolTip(),
             QString("Нажмите чтобы запустить"));
    QCOMPARE(Named<QPushButton>(*form, "ButtonStart")->cursor().shape(), Qt::PointingHandCursor);
    const struct {
      QComboBox* list;
      QStringList items;
    } lists[] = {
        // The design's items first, in their order; then the additions.
        {Named<QComboBox>(*form, "ComboBoxKHz"),
         {"8000 Hz", "11025 Hz", "22050 Hz", "44100 Hz", "48000 Hz", "96000 Hz", "Другая…"}},
        {Named<QComboBox>(*form, "ComboBoxMS"), {"моно", "стерео"}},
        {Named<QComboBox>(*form, "ComboBoxBit"),
         {"8-бит", "16-бит", "24-бит", "32-бит", "32-плав"}},
    };
    // The lists must not be editable and must hold exactly these items in this order. Other tests
    // select by index, so a moved item would change what they choose.
    for (const auto& l : lists) {
      QVERIFY(!l.list->isEditable());
      QStringList items;
      for (int i = 0; i < l.list->count(); ++i)
        items << l.list->itemText(i);
      QCOMPARE(items, l.items);
      QCOMPARE(l.list->view()->sizeHintForRow(0), 13);
    }
    QVERIFY(!Named<quovel::TLabel>(*form, "Label2")->text().isEmpty());
    QVERIFY(Named<quovel::TLabel>(*form, "Label2")->text().contains("2001"));
  }

  // What the window shows right after its creation, in both modes.
  void creation_data() {
    // The columns describe a window that has just been constructed and not shown. For each row the
    // conversion, if there is one, has run by then.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("commandLine");
    QTest::addColumn<QList<int>>("lists");  // selected rate, channel, bits item (-1: none)
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<Rgb>("color");         // Label1's background colour
    QTest::addColumn<QString>("activity");  // "" when Label2 keeps its design text
    QTest::addColumn<QString>("requests");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<bool>("written");

    const QString choose = "Укажите требуемое качество и нажмите кнопку \"Старт\"";
    const QString noFiles = "Нет параметров в командной строке. Прочтите помощь";
    const QString ready = "Звуковой файл WAV готов! Качество";
    const QString creating = "Создание OUT из IN";
    const QString failed = "Ошибка! Не удалось создать OUT";
    QTest::newRow("two file names: interactive")
        << QStringList{"IN", "OUT"} << false << QList<int>{0, 0, 0} << choose << false
        << quovel::kBlack << ""
        << "" << 0 << false;
    // Without arguments the window behaves exactly as with two file names: first items selected,
    // the prompt shown, nothing written.
    QTest::newRow("no arguments: interactive")
        << QStringList{} << false << QList<int>{0, 0, 0} << choose << false << quovel::kBlack << ""
        << "" << 0 << false;
    // A single argument is not taken as a command line, so the option has no effect and the window
    // waits for the user.
    QTest::newRow("/close alone is not parsed")
        << QStringList{"/close"} << false << QList<int>{0, 0, 0} << choose << false
        << quovel::kBlack << ""
        << "" << 0 << false;
    // Item 1 of the rates is 11025 Hz, item 0 of the channels mono and item 1 of the widths 16
    // bit, which is the quality the status text spells out. Success makes the label transparent,
    // though its colour is set to red underneath.
    QTest::newRow("/radio converts at creation")
        << QStringList{"/radio", "IN", "OUT"} << true << QList<int>{1, 0, 1}
        << ready + " АМ радио (11025 Гц; 16 бит; моно)" << true << quovel::kRed << creating << ""
        << 0 << true;
    // Each quality option adds its own words to the text in the order given. /int16 only says how
    // wide a number is, so it leaves no trace in the status.
    QTest::newRow("options add up, in their order")
        << QStringList{"/8k", "/stereo", "/16", "/int16", "IN", "OUT"} << true
        << QList<int>{0, 1, 1} << ready + " 8000 Гц; стерео; 16 бит;" << true << quovel::kRed
        << creating << "" << 0 << true;
    // A quality puts the window in command-line mode, but one file name is not enough to convert.
    // The result is exit status 2 and a help request with command 1 for topic 2, while the lists
    // still show the /cd quality.
    QTest::newRow("/cd with one file name: no-parameters report, topic 2")
        << QStringList{"/cd", "IN"} << true << QList<int>{3, 1, 1} << noFiles << false
        << quovel::kBlack << ""
        << "1:2" << 2 << false;
    // A conversion that was tried and failed exits with 1, unlike a command line that is refused,
    // which exits with 2. The activity line names both files all the same.
    QTest::newRow("missing input: failure on the design red")
        << QStringList{"/cd", "IN.missing", "OUT"} << true << QList<int>{3, 1, 1} << failed << false
        << quovel::kRed << "Создание OUT из IN.missing"
        << "" << 1 << false;
    // A refused quality leaves all three lists without a selection, shown as -1, and no output
    // file is made.
    QTest::newRow("a rate given twice leaves the table: refused")
        << QStringList{"/44k", "/44k", "IN", "OUT"} << true << QList<int>{-1, -1, -1} << failed
        << false << quovel::kRed << creating << "" << 2 << false;
  }

  void creation() {
    QFETCH(QStringList, args);
    QFETCH(bool, commandLine);
    QFETCH(QList<int>, lists);
    QFETCH(QString, status);
    QFETCH(bool, transparent);
    QFETCH(Rgb, color);
    QFETCH(QString, activity);
    QFETCH(QString, requests);
    QFETCH(int, exitStatus);
    QFETCH(bool, written);

    // The credit text is read from a window without arguments, so this test need not repeat it.
    // That window is gone at the end of the statement, and the next Open() clears any request it
    // made.
    const QString credit = Named<quovel::TLabel>(*Open({}), "Label2")->text();
    auto form = Open(args);
    QCOMPARE(form->Settings().CommandLineMode, commandLine);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    QCOMPARE((QList<int>{Named<QComboBox>(*form, "ComboBoxKHz")->currentIndex(),
                         Named<QComboBox>(*form, "ComboBoxMS")->currentIndex(),
                         Named<QComboBox>(*form, "ComboBoxBit")->currentIndex()}),
             lists);
    // The three lists and Start are usable exactly when the window is interactive. The end and
    // help buttons must work in both modes, which the check after the loop covers.
    for (QWidget* w : {static_cast<QWidget*>(Named<QComboBox>(*form, "ComboBoxKHz")),
                       static_cast<QWidget*>(Named<QComboBox>(*form, "ComboBoxMS")),
                       static_cast<QWidget*>(Named<QComboBox>(*form, "ComboBoxBit")),
                       static_cast<QWidget*>(Named<QPushButton>(*form, "ButtonStart"))}) {
      QCOMPARE(w->isEnabled(), !commandLine);
    }
    QVERIFY(Named<QPushButton>(*form, "Button1")->isEnabled() &&
            Named<QPushButton>(*form, "Button2")->isEnabled());
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(), Expand(status));
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->Transparent(), transparent);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->Color(), color);
    // An empty activity column means the label must still show its credit line.
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->text(),
             activity.isEmpty() ? credit : Expand(activity));
    QCOMPARE(Describe(help_.requests), requests);
    QCOMPARE(form->ExitStatus(), exitStatus);
    QCOMPARE(QFile::exists(out_), written);
    // Status 1 stands for a conversion that failed, and only then is there a reason to look for.
    // Status 2 is skipped.
    if (commandLine && exitStatus == 1) {
      QVERIFY2(!Named<quovel::TLabel>(*form, "Label1")->toolTip().isEmpty(),
               "the failure's reason is in the tool tip");
    }
  }

  // A rate or width beyond the lists' items is added to its list for that run, selected and
  // disabled; a rate the list holds is selected there. A refused command line converts nothing.
  void wideFormatInTheLists_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("rates");  // the rate list's items after creation
    QTest::addColumn<QStringList>("bits");   // the bits list's items
    QTest::addColumn<QList<int>>("lists");   // selected rate, channel, bits item
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("exitStatus");
    // The lists as a new window has them. Rows whose format is already among the items expect
    // these unchanged.
    const QStringList rates = {"8000 Hz",  "11025 Hz", "22050 Hz", "44100 Hz",
                               "48000 Hz", "96000 Hz", "Другая…"};
    const QStringList bits = {"8-бит", "16-бит", "24-бит", "32-бит", "32-плав"};
    const QString ready = "Звуковой файл WAV готов! Качество";
    // Rate item 4 is 48000 Hz, channel item 1 stereo and width item 2 24 bit, so nothing has to be
    // added to any list.
    QTest::newRow("48 kHz stereo 24 bit: items of the lists")
        << QStringList{"/rate:48000", "/stereo", "/24", "/int24", "IN", "OUT"} << rates << bits
        << QList<int>{4, 1, 2} << ready + " 48000 Гц; стерео; 24 бит;" << 0;
    // The new item goes in just before "Другая…", at index 6, and pushes that entry to index 7.
    // The entry that opens the question therefore stays last.
    QTest::newRow("a rate the list lacks is added before Other")
        << QStringList{"/rate:12345", "IN", "OUT"}
        << QStringList{"8000 Hz",  "11025 Hz", "22050 Hz", "44100 Hz",
                       "48000 Hz", "96000 Hz", "12345 Hz", "Другая…"}
        << bits << QList<int>{6, 0, 0} << ready + " 12345 Гц;" << 0;
    QTest::newRow("a design rate is selected, not added")
        << QStringList{"/rate:22050", "/16", "IN", "OUT"} << rates << bits << QList<int>{2, 0, 1}
        << ready + " 22050 Гц; 16 бит;" << 0;
    // The later /32 overrides the width of the preset, so width item 3 is selected. The status
    // keeps the words of both options, the preset's own "16 бит" included.
    QTest::newRow("32 bits after a preset")
        << QStringList{"/cd", "/32", "/int32", "IN", "OUT"} << rates << bits << QList<int>{3, 1, 3}
        << ready + " компакт-диск (44100 Гц; 16 бит; стерео) 32 бит;" << 0;
    QTest::newRow("float samples")
        << QStringList{"/cd", "/float", "IN", "OUT"} << rates << bits << QList<int>{3, 1, 4}
        << ready + " компакт-диск (44100 Гц; 16 бит; стерео) отсчёты с плавающей точкой, 32 бит;"
        << 0;
    // The whole command line is refused because of one bad value: the lists stay on their first
    // items, the status gives the reason and the exit status is 2.
    QTest::newRow("a bad rate is refused")
        << QStringList{"/rate:48kHz", "IN", "OUT"} << rates << bits << QList<int>{0, 0, 0}
        << "Неверный ключ /rate:48kHz: после /rate: нужна частота целым числом от 1 до "
           "4294967295 (отсчётов в секунду), например /rate:48000. Файлы не тронуты."
        << 2;
  }

  void wideFormatInTheLists() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, rates);
    QFETCH(QStringList, bits);
    QFETCH(QList<int>, lists);
    QFETCH(QString, status);
    QFETCH(int, exitStatus);
    auto itemsOf = [](const QComboBox* list) {
      QStringList items;
      for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
      return items;
    };
    auto form = Open(args);
    QCOMPARE(itemsOf(Named<QComboBox>(*form, "ComboBoxKHz")), rates);
    QCOMPARE(itemsOf(Named<QComboBox>(*form, "ComboBoxBit")), bits);
    QCOMPARE((QList<int>{Named<QComboBox>(*form, "ComboBoxKHz")->currentIndex(),
                         Named<QComboBox>(*form, "ComboBoxMS")->currentIndex(),
                         Named<QComboBox>(*form, "ComboBoxBit")->currentIndex()}),
             lists);
    // Start and the lists are disabled even when the command line was refused, so the window
    // cannot be used to convert with a different choice.
    QVERIFY(!Named<QComboBox>(*form, "ComboBoxKHz")->isEnabled() &&
            !Named<QComboBox>(*form, "ComboBoxBit")->isEnabled());
    QVERIFY(!Named<QPushButton>(*form, "ButtonStart")->isEnabled());
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(), status);
    QCOMPARE(form->ExitStatus(), exitStatus);
    // Ties the output to the exit status: a file exists after 0 and none does after a refusal.
    QCOMPARE(QFile::exists(out_), exitStatus == 0);
    if (exitStatus == 2) {
      QVERIFY(!Named<quovel::TLabel>(*form, "Label1")->Transparent());
      QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->Color(), quovel::kRed);
    }
    // The next window has the lists' own items again.
    auto next = Open({"IN", "OUT"});
    QCOMPARE(itemsOf(Named<QComboBox>(*next, "ComboBoxKHz")),
             (QStringList{"8000 Hz", "11025 Hz", "22050 Hz", "44100 Hz", "48000 Hz", "96000 Hz",
                          "Другая…"}));
    QCOMPARE(itemsOf(Named<QComboBox>(*next, "ComboBoxBit")), bits);
  }

  // The labels' colours as they reach the screen: Label2 navy, Label1 black while it asks for
  // a choice, and transparent (the window's face) after a successful run.
  void paintedColours() {
    auto interactive = Open({"IN", "OUT"});
    ShowAndWait(*interactive);
    const QImage asking = interactive->grab().toImage();
    // The points lie near the lower left corner of each label, clear of the text: Label2 starts at
    // 8,53 and is 33 high, so a point 30 below its top is still inside. What is read is therefore
    // the background.
    QCOMPARE(asking.pixelColor(8 + 2, 53 + 30), QColor(0, 0, 128));
    QCOMPARE(asking.pixelColor(48 + 2, 88 + 86), QColor(0, 0, 0));
    // A spot to the left of every control gives the window's own colour, which the transparent
    // label is compared with below.
    const QColor face = asking.pixelColor(2, 120);
    QCOMPARE(face, interactive->palette().color(QPalette::Button));

    auto converted = Open({"/tf", "IN", "OUT"});
    ShowAndWait(*converted);
    QCOMPARE(PixelAt(*converted, {48 + 2, 88 + 86}), face);
  }

  void fileNamesShownAsGiven_data() {
    // The name is a byte array because the second row cannot be expressed as text: 0xFF never
    // occurs in UTF-8. The label has to show the replacement character U+FFFD in its place.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ampersand and markup stay text")
        << QByteArray("a&b <b>x<i>.wav") << QString("a&b <b>x<i>.wav");
    QTest::newRow("a byte that is not UTF-8")
        << QByteArray("bad\xff.wav") << QString("bad\uFFFD.wav");
  }

  void fileNamesShownAsGiven() {
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    // Joined as a plain string of bytes. Passing the name through a QString would turn the odd
    // byte into something else before the window saw it.
    const std::string path = dir_.path().toStdString() + "/" + name.toStdString();
    help_.requests.clear();
    // Built directly and not through Open(), which takes its arguments as QStrings.
    TForm1 form({"/tf", in_.toStdString(), path}, help_);
    QCOMPARE(Named<quovel::TLabel>(form, "Label2")->text(),
             "Создание " + dir_.path() + "/" + shown + " из " + in_);
    // Plain text format is what keeps "<b>" from being read as markup.
    QCOMPARE(Named<quovel::TLabel>(form, "Label2")->textFormat(), Qt::PlainText);
    QCOMPARE(Named<quovel::TLabel>(form, "Label2")->buddy(),
             nullptr);  // no shortcut, so '&' shows as itself
    // Asks the system for the exact bytes of the name. Looking it up by the name that is shown
    // would not find the file, since the display replaces the bad byte.
    QVERIFY2(access(path.c_str(), F_OK) == 0, "the file is written under the name's own bytes");
    unlink(path.c_str());  // a name that QTemporaryDir cannot spell
  }

  void startConverts() {
    auto form = Open({"IN", "OUT"});
    ShowAndWait(*form);
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(),
             QString("Звуковой файл WAV готов! Качество 8000 Гц; моно; 8 бит;"));
    QVERIFY(Named<quovel::TLabel>(*form, "Label1")->Transparent());
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->text(), Expand("Создание OUT из IN"));
    QVERIFY(form->Settings().Converted);
    // The file is a 46-byte header and then one byte for each of the four numbers.
    QCOMPARE(QFileInfo(out_).size(), 46 + 4);
    QCOMPARE(form->ExitStatus(), 0);
  }

  // The window's choices as the Values dialog takes them from a user.
 private:
  // One member for each field of the dialog, with the values it has when a test does not care.
  // ChooseValues() fills in all of them, including those that the chosen item does not use.
  struct Values {
    int item = 0;  // of the dialog's list: 1 to 4 bytes, unsigned, signed, range, auto
    int bits = 10;
    QString low = "-1", high = "1", columns;
  };
  // Lets a call name only what differs: V(1) is two bytes a number, V(4, 12) unsigned 12-bit
  // readings, V(6, 10, "1", "1") the range from 1 to 1.
  static Values V(int item, int bits = 10, const QString& low = "-1", const QString& high = "1",
                  const QString& columns = {}) {
    return Values{item, bits, low, high, columns};
  }
  // Opens the Values dialog and fills it with `values`; OK when `accept`, else Cancel. The
  // dialog's refusal, if it stays up, is returned ("" when it closed).
  static QString ChooseValues(TForm1& form, const Values& values, bool accept = true) {
    QString refusal;
    // Armed before the click further down, which blocks until the dialog is closed. The guard has
    // to live until the function returns, or the step would be dropped.
    auto steps = WhenModals({[&](QWidget* modal) {
      QCOMPARE(modal->objectName(), QString("ValuesDialog"));
      Named<QComboBox>(*modal, "ComboBoxValues")->setCurrentIndex(values.item);
      Named<QSpinBox>(*modal, "SpinBoxBits")->setValue(values.bits);
      Named<QLineEdit>(*modal, "EditLow")->setText(values.low);
      Named<QLineEdit>(*modal, "EditHigh")->setText(values.high);
      // Columns count as chosen only when the box is ticked. An empty text therefore stands for no
      // column choice.
      Named<QCheckBox>(*modal, "CheckBoxColumns")->setChecked(!values.columns.isEmpty());
      Named<QLineEdit>(*modal, "EditColumns")->setText(values.columns);
      auto* box = Named<QDialogButtonBox>(*modal, "ButtonBox");
      QTest::mouseClick(box->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                        Qt::LeftButton);
      // A dialog that is still up after the click has refused its input. The reason is read first,
      // then the dialog is closed so that the click that opened it can return.
      if (modal->isVisible()) {
        refusal = Named<QLabel>(*modal, "LabelProblem")->text();
        static_cast<QDialog*>(modal)->reject();
      }
    }});
    // Runs the dialog's event loop inside the click, so the refusal is filled in by the time this
    // returns.
    QTest::mouseClick(Named<QPushButton>(form, "ButtonValues"), Qt::LeftButton);
    return refusal;
  }
  // The WAV file the program itself writes from the command line `options` IN FILE.
  QByteArray CommandLineWav(const QStringList& options) {
    // Runs the real program in a process of its own and takes its output as the expected result.
    // It reads in_ as it is at that moment, so a test has to write its input before calling this.
    const QString wav = dir_.filePath("command-line.wav");
    // Removes the result of an earlier call, so that a run that writes nothing cannot pass off old
    // bytes as its own.
    QFile::remove(wav);
    QProcess program;
    // /nowindow keeps the program from opening a window. The options go before the two file names.
    program.start(QUOVEL_PROGRAM, QStringList{"/nowindow"} + options + QStringList{in_, wav});
    // A run that does not end within a minute or exits with an error gives an empty array, and its
    // output is logged so the reason can be seen.
    if (!program.waitForFinished(60000) || program.exitCode() != 0) {
      qWarning("%s", program.readAllStandardOutput().constData());
      return {};
    }
    return ReadAll(wav);
  }
  static QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty. A comparison of two results means something
    // only if one of them is known not to be empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private slots:
  // Each item the lists gained and each Values choice writes the very bytes the command line
  // with the matching options writes.
  void choicesAsTheCommandLine_data() {
    // Each row gives the same choice twice, once as list items for the window and once as options
    // for the program. The input is chosen so that a mismatch between the two would change the
    // bytes.
    QTest::addColumn<QList<int>>("lists");  // rate, channel, bits item
    QTest::addColumn<int>("item");          // of the Values list
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("range");  // LO..HI
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("options");  // the command line's
    QTest::addColumn<QString>("activity");     // the Values line under "Создание …"
    // Holds 300, -5 and 70000 next to small numbers, values outside a byte and even outside 16
    // bits, so the two ways must also agree on numbers that do not fit.
    const QByteArray plain = "1 2 300 4 -5 6 70000 8\n";
    QTest::newRow("48000 Hz") << QList<int>{4, 0, 0} << 0 << 0 << ""
                              << "" << plain << QStringList{"/rate:48000", "/mono", "/8"} << "";
    QTest::newRow("96000 Hz stereo 16 bit")
        << QList<int>{5, 1, 1} << 0 << 0 << ""
        << "" << plain << QStringList{"/rate:96000", "/stereo", "/16"} << "";
    // Two bytes a number with 16-bit sound expects no Values line, whereas three and four bytes
    // below do get one.
    QTest::newRow("16 bit, 2 bytes a number") << QList<int>{0, 0, 1} << 1 << 0 << ""
                                              << "" << plain << QStringList{"/16", "/int16"} << "";
    QTest::newRow("24 bit, 3 bytes a number")
        << QList<int>{2, 0, 2} << 2 << 0 << ""
        << "" << plain << QStringList{"/22k", "/24", "/int24"} << "Значения: по 3 байта на число";
    QTest::newRow("32 bit, 4 bytes a number")
        << QList<int>{3, 1, 3} << 3 << 0 << ""
        << "" << plain << QStringList{"/44k", "/stereo", "/32", "/int32"}
        << "Значения: по 4 байта на число";
    QTest::newRow("float samples") << QList<int>{0, 0, 4} << 0 << 0 << ""
                                   << "" << QByteArray("-1 -0.25 0 0.5 1e-1 1\n")
                                   << QStringList{"/8k", "/mono", "/float"} << "";
    // Ten bits reach up to 1023, so 1500 lies outside the readings' range and shows that both ways
    // treat it alike.
    QTest::newRow("unsigned 10-bit readings, 16 bit")
        << QList<int>{0, 0, 1} << 4 << 10 << ""
        << "" << QByteArray("0 512 1023 1500\n") << QStringList{"/16", "/in:u10"}
        << "Значения: 10-битные отсчёты без знака";
    // Signed 12-bit readings run from -2048 to 2047; the input holds both ends.
    QTest::newRow("signed 12-bit readings, 24 bit")
        << QList<int>{1, 0, 2} << 5 << 12 << ""
        << "" << QByteArray("-2048 0 2047 -7\n") << QStringList{"/11k", "/24", "/in:s12"}
        << "Значения: 12-битные отсчёты со знаком";
    QTest::newRow("a range, 8 bit")
        << QList<int>{0, 0, 0} << 6 << 0 << "0..3.3"
        << "" << QByteArray("0 1.65 3.3 2.2\n") << QStringList{"/8k", "/mono", "/8", "/in:0..3.3"}
        << "Значения: числа от 0 до 3.3";
    QTest::newRow("a range, float samples")
        << QList<int>{0, 0, 4} << 6 << 0 << "-10..10"
        << "" << QByteArray("-10 5 10 0\n") << QStringList{"/8k", "/mono", "/float", "/in:-10..10"}
        << "Значения: числа от -10 до 10";
    // The smallest and the largest number of the file, 3 and 11, set the range, so the row gives
    // none itself.
    QTest::newRow("the file's own range")
        << QList<int>{0, 0, 1} << 7 << 0 << ""
        << "" << QByteArray("3 7 11 5\n") << QStringList{"/16", "/in:auto"}
        << "Значения: числа от наименьшего до наибольшего в файле";
    // The order of the columns counts: 3,2 puts the column headed "right" in the first channel and
    // "left" in the second. The heading and the line starting with # must not count as readings.
    QTest::newRow("CSV columns as stereo readings")
        << QList<int>{0, 1, 1} << 4 << 10 << ""
        << "3,2" << QByteArray("time,left,right\n0,0,1023\n1,512,100\n# note\n2,1023,0\n")
        << QStringList{"/stereo", "/16", "/in:u10", "/col:3,2"}
        << "Значения: 10-битные отсчёты без знака; столбцы 3,2";
    // A semicolon separates the columns here. One byte a number is the plain choice, yet the
    // activity line names it because a column was chosen along with it.
    QTest::newRow("CSV column, one byte a number")
        << QList<int>{0, 0, 0} << 0 << 0 << ""
        << "2" << QByteArray("a;b\n1;200\n2;100\n") << QStringList{"/8k", "/mono", "/8", "/col:2"}
        << "Значения: по байту на число; столбцы 2";
  }

  void choicesAsTheCommandLine() {
    QFETCH(QList<int>, lists);
    QFETCH(int, item);
    QFETCH(int, bits);
    QFETCH(QString, range);
    QFETCH(QString, columns);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, options);
    QFETCH(QString, activity);
    // Comes before both conversions, since the program and the window read the same file.
    WriteFile(in_, input);
    const QByteArray expected = CommandLineWav(options);
    // More than the header alone must have been written. This also rules out the empty array of a
    // failed run, which would equal an output the window never wrote.
    QVERIFY2(expected.size() > 46, "the command line converts");

    auto form = Open({"IN", "OUT"});
    ShowAndWait(*form);
    Named<QComboBox>(*form, "ComboBoxKHz")->setCurrentIndex(lists[0]);
    Named<QComboBox>(*form, "ComboBoxMS")->setCurrentIndex(lists[1]);
    Named<QComboBox>(*form, "ComboBoxBit")->setCurrentIndex(lists[2]);
    // Rows that do not use the bit count pass 0; the spin box keeps its value within its own
    // limits, and the chosen item ignores it.
    Values values = V(item, bits);
    if (!range.isEmpty()) {
      // Splits at the two dots: "0..3.3" gives "0" and "3.3", and "-10..10" gives "-10" and "10".
      values.low = range.section("..", 0, 0);
      values.high = range.section("..", 1);
    }
    values.columns = columns;
    QCOMPARE(ChooseValues(*form, values), QString());
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    QVERIFY2(Named<quovel::TLabel>(*form, "Label1")->text().startsWith("Звуковой файл WAV готов!"),
             qPrintable(Named<quovel::TLabel>(*form, "Label1")->FullText()));
    // Compares the complete files, header and samples, so a difference in format fails as surely
    // as one in the values.
    QCOMPARE(ReadAll(out_), expected);
    const QString creating = Expand("Создание OUT из IN");
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->FullText(),
             activity.isEmpty() ? creating : creating + "\n" + activity);
  }

  // A choice the command line refuses is refused in the dialog, in the same words, and the
  // window keeps its choice; one the quality refuses is refused by Start as on the command line.
  void refusedValues() {
    auto form = Open({"IN", "OUT"});
    ShowAndWait(*form);
    // The letter makes the column list invalid. The dialog words it as the matching /col: option,
    // though the user typed no option.
    QCOMPARE(ChooseValues(*form, V(0, 10, "-1", "1", "2,x")),
             QString("Неверный ключ /col:2,x: после /col: нужны номера столбцов с 1 через запятую, "
                     "без повторов, например /col:2,3. Файлы не тронуты."));
    // A range needs two different ends, so 1..1 is refused as well.
    QVERIFY(ChooseValues(*form, V(6, 10, "1", "1")).startsWith("Неверный ключ /in:1..1:"));
    // After two refusals the window must still hold the untouched choice, so the dialog hands
    // nothing over before it has accepted the input.
    QCOMPARE(form->Values(), quovel::ValueChoice{});
    // Two bytes a number under float samples.
    QCOMPARE(ChooseValues(*form, V(1)), QString());
    Named<QComboBox>(*form, "ComboBoxBit")->setCurrentIndex(4);
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    quovel::RunSettings command;
    // Builds the expected message with the parser itself from the equivalent options. Both names
    // are mere placeholders; the parse is refused and the test opens neither.
    quovel::ParseCommandLine(command, {"/8k", "/mono", "/float", "/int16", "in", "out"});
    QVERIFY(!command.CommandLineError.empty());
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->FullText(),
             QString::fromStdString(command.CommandLineError));
    QVERIFY(!QFile::exists(out_));
    // Cancel leaves the choice as it was.
    QCOMPARE(ChooseValues(*form, V(4, 12), false), QString());
    QCOMPARE(form->Values().bytes, 2);
  }

  // "Другая…" asks for any rate: a new one is added before it and selected, one the list holds
  // is selected there; cancelled, the list returns to the rate chosen before.
  void otherRate() {
    auto form = Open({"IN", "OUT"});
    Activate(*form);
    auto* rates = Named<QComboBox>(*form, "ComboBoxKHz");
    // Opens the rate question through the keyboard and passes it to the answer. The guard lives
    // for the length of one call, so a question that never came leaves nothing armed for the next
    // one.
    const auto choose = [&](std::function<void(QInputDialog*)> answer) {
      auto steps = WhenModals({[&](QWidget* modal) {
        QCOMPARE(modal->objectName(), QString("RateQuestion"));
        answer(static_cast<QInputDialog*>(modal));
      }});
      rates->setFocus();
      QTest::keyClick(rates, Qt::Key_End);  // the last item, as the user picks it
      QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    };
    // Setting an index from code is not a choice by the user, so the key press that follows makes
    // one.
    rates->setCurrentIndex(2);
    QTest::keyClick(rates, Qt::Key_Up);  // 11025 Hz, chosen by the user
    choose([](QInputDialog* question) {
      QCOMPARE(question->intMinimum(), 1);
      question->setIntValue(12345);
      question->accept();
    });
    QCOMPARE(rates->currentText(), QString("12345 Hz"));
    // The list had seven items with "Другая…" at index 6. The new rate takes that place and the
    // question moves to 7.
    QCOMPARE(rates->currentIndex(), 6);
    QCOMPARE(rates->itemText(7), QString("Другая…"));
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    // A rate from the question has to convert just as the same rate given with /rate: does.
    QCOMPARE(ReadAll(out_), CommandLineWav({"/rate:12345", "/mono", "/8"}));

    choose([](QInputDialog* question) {
      QCOMPARE(question->intValue(), 12345);  // the last rate asked for
      question->reject();
    });
    QCOMPARE(rates->currentText(), QString("12345 Hz"));
    rates->setFocus();
    // Moves to the first item, so that the jump to 96000 Hz below cannot be mistaken for a
    // selection that never changed.
    QTest::keyClick(rates, Qt::Key_Home);
    choose([](QInputDialog* question) {
      question->setIntValue(96000);
      question->accept();
    });
    QCOMPARE(rates->currentIndex(), 5);  // the list's own 96000 Hz
    // Seven items plus the 12345 Hz added earlier. A rate the list already holds adds nothing.
    QCOMPARE(rates->count(), 8);
    choose([](QInputDialog* question) { question->reject(); });
    QCOMPARE(rates->currentIndex(), 5);
  }

  // The command line's values and float samples preselect the window's controls, without a
  // quality too; the Values button says what they are.
  void preselectedByTheCommandLine_data() {
    // None of the rows contains a quality, so each window stays interactive and only its starting
    // choices differ.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("bitsItem");
    QTest::addColumn<QString>("values");  // the button's description
    QTest::addColumn<QString>("activity");
    QTest::addColumn<int>("item");  // the Values dialog's
    QTest::newRow("unsigned readings and columns")
        << QStringList{"/in:u10", "/col:2,3", "IN", "OUT"} << 0
        << "10-битные отсчёты без знака; столбцы 2,3"
        << "Значения: 10-битные отсчёты без знака; столбцы 2,3" << 4;
    // The options stand between the file names, which is allowed, and of the two the range is the
    // one that holds.
    QTest::newRow("a range after a width: the range")
        << QStringList{"/int24", "IN", "/in:-0.5..2", "OUT"} << 0 << "числа от -0.5 до 2"
        << "Значения: числа от -0.5 до 2" << 6;
    QTest::newRow("a width") << QStringList{"IN", "OUT", "/int16"} << 0 << "по 2 байта на число"
                             << "" << 1;
    // /float selects the last width item, while /in:auto picks the last item of the Values dialog;
    // the two preselections do not disturb each other.
    QTest::newRow("float samples, the file's range")
        << QStringList{"/float", "/in:auto", "IN", "OUT"} << 4
        << "числа от наименьшего до наибольшего в файле"
        << "Значения: числа от наименьшего до наибольшего в файле" << 7;
    // Forty bits are more than a reading may have. The bad option is dropped and the window opens
    // with one byte a number, not with an error.
    QTest::newRow("a refused value: the design's")
        << QStringList{"/in:u40", "IN", "OUT"} << 0 << "по байту на число"
        << "" << 0;
  }

  void preselectedByTheCommandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, bitsItem);
    QFETCH(QString, values);
    QFETCH(QString, activity);
    QFETCH(int, item);
    auto form = Open(args);
    QVERIFY(!form->Settings().CommandLineMode);
    QCOMPARE(Named<QComboBox>(*form, "ComboBoxBit")->currentIndex(), bitsItem);
    QCOMPARE(Named<QPushButton>(*form, "ButtonValues")->toolTip(), values);
    QVERIFY(Named<QPushButton>(*form, "ButtonValues")->isEnabled());
    if (!activity.isEmpty())
      QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->FullText(), activity);
    // The dialog opens on the same choice.
    int shown = -1;
    // Reads which item the dialog opens on and cancels, leaving the choice alone. If no dialog
    // comes up, the -1 set above fails the comparison.
    auto steps = WhenModals({[&](QWidget* modal) {
      shown = Named<QComboBox>(*modal, "ComboBoxValues")->currentIndex();
      static_cast<QDialog*>(modal)->reject();
    }});
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonValues"), Qt::LeftButton);
    QCOMPARE(shown, item);
  }

  // In command-line mode the Values button shows the run's choice and is disabled, as the
  // lists are.
  void valuesInCommandLineMode() {
    // Readings across the whole 10-bit range, so that the command line below converts without
    // trouble and exits with 0.
    WriteFile(in_, "0 512 1023\n");
    auto form = Open({"/16", "/in:u10", "IN", "OUT"});
    QVERIFY(!Named<QPushButton>(*form, "ButtonValues")->isEnabled());
    QCOMPARE(Named<QPushButton>(*form, "ButtonValues")->toolTip(),
             QString("10-битные отсчёты без знака"));
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->FullText(),
             Expand("Создание OUT из IN\nЗначения: 10-битные отсчёты без знака"));
    QCOMPARE(form->ExitStatus(), 0);
  }

  // The Values choice is kept for the next window; a kept choice the command line would refuse,
  // or a settings file from before the choice was kept, gives the design's one byte a number;
  // the command line's own values come before the kept ones.
  void valuesKept() {
    QSettings("Quovel", "quovel").clear();
    // The file behind QSettings("Quovel", "quovel"), which is written by hand below to play an
    // older or damaged one.
    const QString store = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          "/Quovel/quovel.conf";
    {
      // The block closes the first window before the next is created, so the choice can only have
      // come from the settings.
      auto form = Open({"IN", "OUT"});
      QCOMPARE(ChooseValues(*form, V(5, 12, "-1", "1", "1,2")), QString());
    }
    {
      auto form = Open({"IN", "OUT"});
      QCOMPARE(Named<QPushButton>(*form, "ButtonValues")->toolTip(),
               QString("12-битные отсчёты со знаком; столбцы 1,2"));
      // /int24 stands on the command line, so this window shows three bytes a number although
      // signed 12-bit readings are still stored.
      auto given = Open({"/int24", "IN", "OUT"});
      QCOMPARE(Named<QPushButton>(*given, "ButtonValues")->toolTip(),
               QString("по 3 байта на число"));
    }
    // Each content is either incomplete or holds a value out of range. The second member says why
    // and is printed when the check fails.
    const struct {
      const char* content;
      const char* why;
    } files[] = {
        {"[files]\nlastFolder=/\n", "a file of an older version: the folder only"},
        {"[values]\nkind=2\nbits=40\n", "40 bits: the command line refuses it"},
        {"[values]\nkind=9\n", "no such kind"},
        {"[values]\nkind=0\nbytes=7\n", "7 bytes a number"},
    };
    for (const auto& f : files) {
      QFile::remove(store);
      WriteFile(store, f.content);
      auto form = Open({"IN", "OUT"});
      QVERIFY2(form->Values() == quovel::ValueChoice{}, f.why);
      // The window must also work with the fallback: one byte for each of four numbers gives a
      // sound part of 4 bytes. Each pass has a new window, so no repeat question comes up.
      QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
      QCOMPARE(QFileInfo(out_).size(), 46 + 4);
    }
    // Takes the damaged settings away, so that the tests after this one do not start from them.
    QFile::remove(store);
  }

  // The warning's fix converts again with each number as wide as a sample, and the Values
  // control then says so; in both modes.
  void fixSetsTheValues() {
    QSettings("Quovel", "quovel").clear();
    // 1000 and 700 do not fit in one byte. Read at one byte a number into 16-bit sound, they bring
    // up the warning and its fix button.
    WriteFile(in_, "1000\n200\n700\n");
    auto form = Open({"IN", "OUT"});
    ShowAndWait(*form);
    Named<QComboBox>(*form, "ComboBoxBit")->setCurrentIndex(1);
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    auto* fix = Named<QPushButton>(*form, "ButtonFix");
    QVERIFY(fix->isVisible());
    // Nothing is set up to answer a message box here, so the fix must convert straight away
    // without the repeat question.
    QTest::mouseClick(fix, Qt::LeftButton);
    QCOMPARE(form->Values().bytes, 2);
    QCOMPARE(Named<QPushButton>(*form, "ButtonValues")->toolTip(), QString("по 2 байта на число"));
    // The fix matches the width of a number to that of a sample, which for 16-bit sound is the
    // same as adding /int16.
    QCOMPARE(ReadAll(out_), CommandLineWav({"/16", "/int16"}));
    QVERIFY(!fix->isVisible());
    // The next Start converts with the fixed choice, and the next window starts with it.
    auto next = Open({"IN", "OUT"});
    QCOMPARE(next->Values().bytes, 2);
    // Clears the stored choice before the second half, where the settings have to remain empty.
    QSettings("Quovel", "quovel").clear();

    // In command-line mode: the command line with the fix after it; the disabled Values
    // button says what was converted, and nothing is kept.
    QFile::remove(out_);
    auto commandLine = Open({"/22k", "/32", "IN", "OUT"});
    // The window is not shown, so isVisible() would be false for any child. isVisibleTo() asks
    // whether the button would appear if its window did.
    QVERIFY(Named<QPushButton>(*commandLine, "ButtonFix")->isVisibleTo(commandLine.get()));
    QTest::mouseClick(Named<QPushButton>(*commandLine, "ButtonFix"), Qt::LeftButton);
    // The samples are 32 bits wide here, so the fix amounts to /int32 placed after the options
    // given.
    QCOMPARE(ReadAll(out_), CommandLineWav({"/22k", "/32", "/int32"}));
    QCOMPARE(Named<QPushButton>(*commandLine, "ButtonValues")->toolTip(),
             QString("по 4 байта на число"));
    QVERIFY(!Named<QPushButton>(*commandLine, "ButtonValues")->isEnabled());
    QVERIFY(!QSettings("Quovel", "quovel").contains("values/kind"));
  }

  // A second Start asks first; the answer decides whether the second choice is converted.
  void repeatQuestion_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("converts");
    QTest::newRow("Yes") << "yes" << true;
    QTest::newRow("No") << "no" << false;
    QTest::newRow("Enter takes the default, No") << "enter" << false;
    QTest::newRow("Escape is No") << "escape" << false;
  }

  void repeatQuestion() {
    QFETCH(QString, answer);
    QFETCH(bool, converts);
    auto form = Open({"IN", "OUT"});
    ShowAndWait(*form);
    // The first run, with the lists untouched, makes the 8000 Hz file. The repeat question depends
    // on a run having been made.
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    const QString first = Named<quovel::TLabel>(*form, "Label1")->text();
    QCOMPARE(QFileInfo(out_).size(), 46 + 4);

    // 44100 Hz (three steps down), stereo, 16 bit.
    for (int i = 0; i < 3; ++i)
      QTest::keyClick(Named<QComboBox>(*form, "ComboBoxKHz"), Qt::Key_Down);
    // One step down each takes the channels to stereo and the width to 16 bit.
    QTest::keyClick(Named<QComboBox>(*form, "ComboBoxMS"), Qt::Key_Down);
    QTest::keyClick(Named<QComboBox>(*form, "ComboBoxBit"), Qt::Key_Down);
    QCOMPARE(Named<QComboBox>(*form, "ComboBoxKHz")->currentIndex(), 3);

    // The box is read and answered first, and checked once it is gone: a failed check must
    // not leave it up.
    bool asked = false, modal = false, defaultNo = false;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    QStringList buttonTexts;
    // The handler refers to the locals above. That is sound because the click on Start below does
    // not return before the box is closed.
    WhenMessageBox([&](QMessageBox* box) {
      asked = true;
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = box->standardButtons();
      for (QAbstractButton* b : box->buttons())
        buttonTexts << b->text();
      defaultNo = box->defaultButton() == box->button(QMessageBox::No);
      modal = box->isModal() && QApplication::activeModalWidget() == box;
      // While the box is up the window takes no clicks: its end button, clicked through the
      // window system, does not close it.
      QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {},
                        Named<QPushButton>(*form, "Button1")->geometry().center());
      modal = modal && form->isVisible() && box->windowModality() == Qt::ApplicationModal;
      if (answer == "yes") {
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
      } else if (answer == "no") {
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
      } else {
        // The keys go to the box as a whole and not to a button, so Enter takes the default button
        // and Escape the one that cancels. Both have to mean No.
        QTest::keyClick(box, answer == "enter" ? Qt::Key_Return : Qt::Key_Escape);
      }
    });
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    QVERIFY(asked);
    QCOMPARE(caption, QString("Программа уже сработала"));
    QCOMPARE(text, QString("Хотите снова преобразовать?"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
    // The order of the buttons depends on the style, so the texts are sorted first.
    buttonTexts.sort();
    QCOMPARE(buttonTexts, (QStringList{"Да", "Нет"}));
    QVERIFY(defaultNo);
    QVERIFY(modal);
    if (converts) {
      // The second run names only the second quality.
      QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(),
               QString("Звуковой файл WAV готов! Качество 44100 Гц; стерео; 16 бит;"));
      // The index is 15 for 44100 Hz, stereo and 16 bit, against 0 for the first items of the
      // three lists.
      QCOMPARE(form->Settings().QualityIndex, 15);
      QFile wav(out_);
      QVERIFY(wav.open(QIODevice::ReadOnly));
      const QByteArray header = wav.read(46);
      QCOMPARE(header.mid(22, 2), QByteArray("\x02\x00", 2));          // two channels
      // The header stores numbers with the low byte first: 44 AC 00 00 is 0x0000AC44, which is
      // 44100. The channel count two bytes earlier is stored in the same way.
      QCOMPARE(header.mid(24, 4), QByteArray("\x44\xAC\x00\x00", 4));  // 44100 Hz
    } else {
      QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(), first);
      QCOMPARE(form->Settings().QualityIndex, 0);
      QFile wav(out_);
      QVERIFY(wav.open(QIODevice::ReadOnly));
      // 40 1F 00 00 is 0x1F40, or 8000, so the file of the first run has not been touched.
      QCOMPARE(wav.read(46).mid(24, 4), QByteArray("\x40\x1F\x00\x00", 4));  // still 8000 Hz
    }
  }

  void startWithoutFileNames() {
    auto form = Open({});
    const QString credit = Named<quovel::TLabel>(*form, "Label2")->text();
    ShowAndWait(*form);
    // No answers are prepared, so the open dialog counts as cancelled and the window falls back to
    // its report.
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(),
             QString("Нет параметров в командной строке. Прочтите помощь"));
    QVERIFY(!Named<quovel::TLabel>(*form, "Label1")->Transparent());
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->Color(), quovel::kBlack);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->text(), credit);
    QVERIFY(!form->Settings().Converted);
    // Not a conversion: the next Start does not ask (a box would stay up and fail cleanup).
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    // The same pair of command 1 and topic 2 once for each Start. The second Start went the whole
    // way again, so the first did not count as a run.
    QCOMPARE(Describe(help_.requests), QString("1:2 1:2"));
    // Each Start asked for the text file, and the cancelled dialog asked nothing more.
    QCOMPARE(dialogs_.asked.size(), 2);
    QVERIFY(dialogs_.asked[0].startsWith("open:") && dialogs_.asked[1].startsWith("open:"));
  }

  // Start without two file names asks for them: the text file, then the WAV file offered
  // beside it. A cancelled dialog gives the no-parameters report and touches nothing.
  void startAsksForTheFiles_data() {
    // DIR is filled in by the test. "asked" lists the dialogs in order with what each was offered:
    // a folder to open, a file name to save.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("converts");
    const QString sub = "sub dir/";
    // Only the last suffix is replaced, so data.v1.txt is offered as data.v1.wav. The folder has a
    // space in its name to show that it survives.
    QTest::newRow("both chosen: converts")
        << QStringList{"DIR/" + sub + "data.v1.txt", "DIR/other.wav"}
        << QStringList{"open:", "save:DIR/" + sub + "data.v1.wav"} << true;
    // After a cancelled open dialog there is no input to derive an output from, so the save dialog
    // must not appear.
    QTest::newRow("open cancelled") << QStringList{""} << QStringList{"open:"} << false;
    QTest::newRow("save cancelled")
        << QStringList{"DIR/" + sub + "data.v1.txt", ""}
        << QStringList{"open:", "save:DIR/" + sub + "data.v1.wav"} << false;
  }

  void startAsksForTheFiles() {
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(bool, converts);
    // Clears the last folder as well, which init() leaves alone. The open dialog is then expected
    // to be offered an empty folder.
    QSettings("Quovel", "quovel").clear();
    QVERIFY(QDir(dir_.path()).mkpath("sub dir"));
    const QString input = dir_.filePath("sub dir/data.v1.txt"), output = dir_.filePath("other.wav");
    WriteFile(input, "1 2 3\n");
    QFile::remove(output);
    // Only DIR is filled in, by a direct replacement in both lists, since these rows use none of
    // the other tokens.
    for (QString& a : answers)
      a.replace("DIR", dir_.path());
    for (QString& a : asked)
      a.replace("DIR", dir_.path());

    auto form = Open({});
    const QString credit = Named<quovel::TLabel>(*form, "Label2")->text();
    ShowAndWait(*form);
    dialogs_.answers = answers;
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    QCOMPARE(dialogs_.asked, asked);
    QCOMPARE(form->Settings().Converted, converts);
    QCOMPARE(QFile::exists(output), converts);
    if (!converts) {
      QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(),
               QString("Нет параметров в командной строке. Прочтите помощь"));
      QVERIFY(!Named<quovel::TLabel>(*form, "Label1")->Transparent());
      QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->Color(), quovel::kBlack);
      QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->text(), credit);
      QCOMPARE(Describe(help_.requests), QString("1:2"));
      // The input picked before the save dialog was cancelled must not remain behind as half a
      // choice.
      QCOMPARE(form->Settings().FileCount, 0);
      return;
    }
    // A header of 46 bytes and one byte for each of the three numbers.
    QCOMPARE(QFileInfo(output).size(), 46 + 3);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->text(), "Создание " + output + " из " + input);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(),
             QString("Звуковой файл WAV готов! Качество 8000 Гц; моно; 8 бит;"));
    QCOMPARE(Describe(help_.requests), QString());
    // The names stay: the next Start asks the repeat question and no dialog.
    bool repeated = false;
    // Armed before the second Start. Answering Yes also shows that the names chosen earlier are
    // used again without a dialog.
    WhenMessageBox([&](QMessageBox* box) {
      repeated = box->text() == "Хотите снова преобразовать?";
      QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    QVERIFY(repeated);
    QCOMPARE(dialogs_.asked, asked);
    // The next run's dialog starts in the folder used last.
    auto next = Open({});
    Activate(*next);
    QTest::keyClick(next.get(), Qt::Key_O, Qt::ControlModifier);
    // The folder remembered is that of the WAV file, the last one chosen, and not the "sub dir"
    // that held the text file.
    QCOMPARE(dialogs_.asked.last(), "open:" + dir_.path());
  }

  // A settings file that is a FIFO (or a device) is neither read nor written: Ctrl+O opens its
  // dialog at once, and the FIFO stays as it was. (Were it opened, a writer comes after five
  // seconds to let the test end, and the test fails.)
  void settingsFileThatIsAFifoIsLeftAlone() {
    const QString settings =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        "/Quovel/quovel.conf";
    QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
    // mkfifo() fails when the name is taken, and earlier tests may have left a settings file
    // there.
    QFile::remove(settings);
    QVERIFY(mkfifo(QFile::encodeName(settings).constData(), 0600) == 0);
    std::atomic<bool> done{false}, unblocked{false};
    // A safety net against hanging. Opening a FIFO for reading blocks until a writer comes, so if
    // the window did that the test would never end by itself.
    std::thread writer([&] {
      // Waits up to 500 times 10 ms, five seconds, and leaves early when the test is done, so a
      // passing run loses no time.
      for (int i = 0; i < 500 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      while (!done) {
        // With O_NONBLOCK this open succeeds only while somebody has the FIFO open for reading.
        // Success therefore proves that the settings file was opened, and at the same time
        // releases the reader.
        const int fd = ::open(QFile::encodeName(settings).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          unblocked = true;
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    const QString input = dir_.filePath("fifo-settings.txt");
    WriteFile(input, "1 2 3\n");
    auto form = Open({});
    Activate(*form);
    dialogs_.asked.clear();
    dialogs_.answers = {input, dir_.filePath("fifo-settings.wav")};
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    // Has to be set before join(), because the writer's loops end only on this flag.
    done = true;
    writer.join();
    QVERIFY(!unblocked);
    // The folder offered is empty because no stored folder could be read, and both dialogs come up
    // as usual.
    QCOMPARE(dialogs_.asked, QStringList({"open:", "save:" + dir_.filePath("fifo-settings.wav")}));
    struct stat st {};
    // Choosing files normally stores the folder. The check on the type shows that saving did not
    // put a regular file in the FIFO's place.
    QVERIFY(stat(QFile::encodeName(settings).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    // Removed here because the following tests need a settings file that can be read and written.
    QFile::remove(settings);
  }

  // One argument naming a readable file, as "Open with" passes it: the proposed input.
  void oneFileNamed_data() {
    // "proposed" tells whether the window takes the argument as its input. A missing file, a
    // folder and an option are passed over in silence, with the prompt unchanged.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("proposed");
    QTest::newRow("a text file") << "IN" << true;
    // RELATIVE is replaced in the test by a bare in.txt, which is found only while the temporary
    // folder is the current one.
    QTest::newRow("a relative name") << "RELATIVE" << true;
    QTest::newRow("a missing file") << "IN.missing" << false;
    QTest::newRow("a folder") << "DIR" << false;
    QTest::newRow("an option") << "/int16" << false;
  }

  void oneFileNamed() {
    QFETCH(QString, argument);
    QFETCH(bool, proposed);
    const QString previous = QDir::currentPath();
    // Stays in force until Start has run, because the relative name is resolved by then at the
    // latest.
    QDir::setCurrent(dir_.path());
    argument.replace("RELATIVE", "in.txt");
    auto form = Open({argument});
    const QString credit = Named<quovel::TLabel>(*Open({}), "Label2")->text();
    QVERIFY(!form->Settings().CommandLineMode);
    QCOMPARE(form->Settings().FileCount, 0);  // one argument parses nothing
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(),
             QString("Укажите требуемое качество и нажмите кнопку \"Старт\""));
    // The proposed input is kept as it was given, so the relative row expects "in.txt" and not a
    // full path.
    QCOMPARE(QString::fromStdString(form->ProposedInput()),
             proposed ? Expand(argument) : QString());
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->text(),
             proposed ? "Исходный файл: " + Expand(argument) : credit);
    ShowAndWait(*form);
    if (proposed)
      dialogs_.answers = QStringList{out_};
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    // Restored before the remaining checks, since a failed check returns and would leave the later
    // tests in the wrong folder.
    QDir::setCurrent(previous);
    // Without a proposed input Start begins with the open dialog; that is cancelled here, so one
    // question is recorded and nothing is written.
    if (!proposed) {
      QCOMPARE(dialogs_.asked.size(), 1);
      QVERIFY(dialogs_.asked[0].startsWith("open:"));
      QVERIFY(!QFile::exists(out_));
      return;
    }
    // Start asks only for the output, offering in.wav beside the input.
    QCOMPARE(dialogs_.asked, QStringList{"save:" + dir_.filePath("in.wav")});
    QCOMPARE(QFileInfo(out_).size(), 46 + 4);
    QVERIFY(Named<quovel::TLabel>(*form, "Label1")->text().startsWith("Звуковой файл WAV готов!"));
    // Once converted, the input is no longer a mere proposal and the field is empty again.
    QCOMPARE(form->ProposedInput(), std::string());
  }

  // Cancelling the output for a proposed input reports that there are no file names; the
  // input stays proposed for the next Start.
  void oneFileNamedThenCancelled() {
    auto form = Open({"IN"});
    ShowAndWait(*form);
    // The scripted save dialog has no answer and so cancels; the open dialog must not appear,
    // because the input is known.
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(),
             QString("Нет параметров в командной строке. Прочтите помощь"));
    QCOMPARE(Describe(help_.requests), QString("1:2"));
    QVERIFY(!form->Settings().Converted);
    QCOMPARE(QString::fromStdString(form->ProposedInput()), in_);
    dialogs_.answers = QStringList{out_};
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    // Both attempts get the same offer, so the cancelled one changed nothing in the proposal.
    QCOMPARE(dialogs_.asked,
             (QStringList{"save:" + dir_.filePath("in.wav"), "save:" + dir_.filePath("in.wav")}));
    QVERIFY(QFile::exists(out_));
  }

  // Ctrl+O chooses both files and converts nothing; Start then converts them without asking.
  void ctrlO_data() {
    // The last column names the input that Start converts after the shortcut, which shows whether
    // the dialogs' choice replaced the names given before.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("dialogs");    // dialogs asked by Ctrl+O
    QTest::addColumn<QString>("input");  // what Start then converts ("" for nothing)
    QTest::newRow("chosen") << QStringList{} << QStringList{"IN", "OUT"} << 2 << "IN";
    // The input is chosen but the output is cancelled. The pair must be taken as a whole or not at
    // all, so the names from the command line stay.
    QTest::newRow("cancelled: the names given stay")
        << QStringList{"IN.other", "OUT"} << QStringList{"IN", ""} << 2 << "IN.other";
    QTest::newRow("command-line mode: nothing")
        << QStringList{"/tf", "IN", "OUT"} << QStringList{"IN", "OUT"} << 0 << "";
  }

  void ctrlO() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, answers);
    QFETCH(int, dialogs);
    QFETCH(QString, input);
    // A second input, so that the names given and the names chosen can be told apart.
    // QFile::copy() does not overwrite, which is why the copy is removed at the end.
    QVERIFY(QFile::copy(in_, in_ + ".other"));
    auto form = Open(args);
    const QString status = Named<quovel::TLabel>(*form, "Label1")->text();
    // The command-line row has written the output already during creation; it is removed so that
    // the checks below see only what the shortcut and Start do.
    QFile::remove(out_);
    Activate(*form);
    for (QString& a : answers)
      a = Expand(a);
    dialogs_.answers = answers;
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(dialogs_.asked.size(), dialogs);
    QVERIFY(!QFile::exists(out_));
    // Two dialogs with both answered means a new choice: the labels announce what Start would do.
    // In the other rows the status must be the one from before.
    if (dialogs == 2 && answers.last() != "") {
      QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(),
               QString("Нажмите кнопку \"Старт\", чтобы преобразовать in.txt"));
      QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->text(), Expand("Будет создан OUT из IN"));
      QCOMPARE(dialogs_.asked[1], "save:" + dir_.filePath("in.wav"));
    } else {
      QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(), status);
    }
    // With the answers gone, a dialog that Start opened by mistake would be cancelled and still be
    // recorded.
    dialogs_.answers.clear();
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    QCOMPARE(dialogs_.asked.size(), dialogs);  // Start asked nothing more
    // In command-line mode Start is disabled and the click does nothing, so the removed output
    // does not come back.
    QCOMPARE(QFile::exists(out_), !input.isEmpty());
    if (!input.isEmpty())
      QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->text(), Expand("Создание OUT из " + input));
    QFile::remove(in_ + ".other");
  }

  // A drop makes one local, readable file the input and converts nothing; anything else is
  // refused with a short status text.
  void drops_data() {
    // The prefix "file:" is this table's own sign for a local path; the test turns the rest into a
    // proper file URL. Entries without it are used as URLs as they stand.
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("taken");
    QTest::newRow("one file") << QStringList{"file:IN"}
                              << "Нажмите кнопку \"Старт\", чтобы преобразовать in.txt" << true;
    // The same file twice is still two files, and the drop is refused for the number alone.
    QTest::newRow("two files") << QStringList{"file:IN", "file:IN"}
                               << "Перетащите только один файл." << false;
    QTest::newRow("a folder") << QStringList{"file:DIR"} << "Это папка, а не файл: DIR" << false;
    QTest::newRow("an http URL") << QStringList{"http://example.org/in.txt"}
                                 << "Перетащите файл с этого компьютера." << false;
    QTest::newRow("a missing file")
        << QStringList{"file:IN.missing"} << "Не удаётся прочитать файл IN.missing" << false;
  }

  void drops() {
    QFETCH(QStringList, urls);
    QFETCH(QString, status);
    QFETCH(bool, taken);
    QList<QUrl> list;
    for (QString u : urls) {
      // mid(5) cuts off the five characters of "file:" before the path is expanded.
      // fromLocalFile() then takes care of characters that a URL would need escaped.
      list << (u.startsWith("file:") ? QUrl::fromLocalFile(Expand(u.mid(5))) : QUrl(u));
    }
    status = Expand(status);
    // Started with two other names: a dropped file takes their place.
    auto form = Open({"IN.other", "OUT.other"});
    QVERIFY(form->acceptDrops());
    const QString activity = Named<quovel::TLabel>(*form, "Label2")->text();
    ShowAndWait(*form);
    const auto [entered, dropped] = Drop(*form, list);
    QVERIFY(entered);  // taken over the window, so that a refusal can say why
    QCOMPARE(dropped, taken);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(), status);
    QVERIFY(!Named<quovel::TLabel>(*form, "Label1")->Transparent());
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->Color(), quovel::kBlack);
    QVERIFY(!QFile::exists(out_));
    QVERIFY(dialogs_.asked.isEmpty());
    if (!taken) {
      // A refused drop changes only the status: the activity line, the absent proposal and both
      // file names stay as they were.
      QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->text(), activity);
      QCOMPARE(form->ProposedInput(), std::string());
      QCOMPARE(form->Settings().FileCount, 2);
      return;
    }
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->text(), "Исходный файл: " + in_);
    QCOMPARE(QString::fromStdString(form->ProposedInput()), in_);
    dialogs_.answers = QStringList{out_};
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    // The dropped file replaces both earlier names, so Start has to ask for an output and offers
    // one beside the new input, not the old OUT.other.
    QCOMPARE(dialogs_.asked, QStringList{"save:" + dir_.filePath("in.wav")});
    QCOMPARE(QFileInfo(out_).size(), 46 + 4);
  }

  void dropsInCommandLineMode() {
    auto form = Open({"/tf", "IN", "OUT"});
    // This window has had its files from the command line, so it takes neither the drag nor the
    // drop and does not even explain a refusal.
    QVERIFY(!form->acceptDrops());
    const QString status = Named<quovel::TLabel>(*form, "Label1")->text();
    const auto [entered, dropped] = Drop(*form, {QUrl::fromLocalFile(in_)});
    QVERIFY(!entered && !dropped);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(), status);
    QCOMPARE(form->ProposedInput(), std::string());
  }

  // A name too long for its label is shortened in the middle, the texts' own words stay whole,
  // and the tool tip holds the whole text (and, after a failure, its reason too).
  void longNames() {
    // Two long folders and a long file name together make a path far longer than two lines of the
    // label can hold.
    const QString folder = dir_.filePath(QString(60, 'd') + "/" + QString(50, 'e'));
    QVERIFY(QDir().mkpath(folder));
    const QString input = folder + "/" + QString(80, 'x') + "_end.txt";
    WriteFile(input, "1 2\n");
    help_.requests.clear();
    // The real path is passed as it is. Open() would look for IN, OUT and DIR in it and could
    // replace letters of the temporary folder's random name.
    auto form = std::make_unique<TForm1>(std::vector<std::string>{input.toStdString()}, help_);
    form->SetFileDialogs(dialogs_);
    const QString activity = Named<quovel::TLabel>(*form, "Label2")->text();
    // Both ends of the text survive: the label's own words with the start of the path, and the end
    // of the file name. U+2026 marks the cut in between.
    QVERIFY2(activity.startsWith("Исходный файл: /") && activity.endsWith("_end.txt") &&
                 activity.contains(QChar(0x2026)),
             qPrintable(activity));
    QVERIFY(activity.size() < input.size());
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->toolTip(), "Исходный файл: " + input);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->FullText(), "Исходный файл: " + input);
    // Measures the shortened text wrapped at the label's width and compares the height, since
    // being shorter does not by itself mean that it fits.
    const QFontMetrics metrics = Named<quovel::TLabel>(*form, "Label2")->fontMetrics();
    QVERIFY(metrics
                .boundingRect(Named<quovel::TLabel>(*form, "Label2")->contentsRect(),
                              Qt::TextWordWrap, activity)
                .height() <= Named<quovel::TLabel>(*form, "Label2")->height());

    // A long output in a folder that cannot be written: the failure names it shortened.
    const QString output = dir_.filePath("missing folder/") + QString(120, 'y') + "_tail.wav";
    ShowAndWait(*form);
    dialogs_.answers = QStringList{output};
    // The save dialog's answer points into a folder that was never made, so the conversion fails
    // on the output.
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    const QString status = Named<quovel::TLabel>(*form, "Label1")->text();
    QVERIFY2(status.startsWith("Ошибка! Не удалось создать /") && status.endsWith("_tail.wav") &&
                 status.contains(QChar(0x2026)),
             qPrintable(status));
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->FullText(),
             "Ошибка! Не удалось создать " + output);
    const QString tip = Named<quovel::TLabel>(*form, "Label1")->toolTip();
    // The tool tip holds the full status, a blank line and then the reason. The size check makes
    // sure that some text follows the two line breaks.
    QVERIFY2(tip.startsWith("Ошибка! Не удалось создать " + output + "\n\n") &&
                 tip.size() > Named<quovel::TLabel>(*form, "Label1")->FullText().size() + 4,
             qPrintable(tip));  // the whole text, then the reason
    const QString running = Named<quovel::TLabel>(*form, "Label2")->text();
    // The line names two long files and each is shortened on its own, hence two ellipses, with the
    // words between them left whole.
    QVERIFY2(running.startsWith("Создание /") && running.contains(" из /") &&
                 running.endsWith("_end.txt") && running.count(QChar(0x2026)) == 2,
             qPrintable(running));
  }

  // The platform's dialogs (Qt's own on this platform): the filters, the offered name, and the
  // question before an existing file is replaced, all in Russian, the toolkit's texts too.
  void platformDialogs() {
    auto form = Open({});
    ShowAndWait(*form);
    // Uses the production dialogs, not the scripted ones, and calls them directly so that their
    // return values can be checked.
    quovel::FileDialogs& dialogs = quovel::PlatformFileDialogs();
    QStringList filters;
    QString offered, openButton, saveButton, replaceQuestion;
    bool askedToReplace = false;
    // Looks the button box up by the object name that Qt's own file dialog gives it; a native
    // dialog would have no such child. An empty result then shows as a failed comparison.
    auto acceptText = [](QFileDialog* dialog) {
      auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
      return buttons != nullptr && !buttons->buttons().isEmpty()
                 ? buttons->buttons().first()->text()
                 : QString();
    };
    auto opening = WhenModals({[&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY(dialog != nullptr);
      filters = dialog->nameFilters();
      openButton = acceptText(dialog);
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(edit != nullptr);
      // The full path is typed in, so it does not matter which folder the dialog happens to show.
      edit->setText(in_);
      QTest::keyClick(edit, Qt::Key_Return);
    }});
    QCOMPARE(dialogs.OpenTextFile(form.get(), dir_.path()), in_);
    QCOMPARE(filters, (QStringList{"Текстовые файлы (*.txt)", "Все файлы (*)"}));
    QCOMPARE(openButton, "&Открыть");

    // The target has to exist already, otherwise the dialog would have no reason to ask about
    // replacing it.
    WriteFile(dir_.filePath("in.wav"), "keep");
    // Two steps, because the question about the existing file is a second modal widget opened from
    // within the first. Return in the first step brings it up, and the second step answers it.
    auto saving = WhenModals({[&](QWidget* w) {
                                auto* dialog = qobject_cast<QFileDialog*>(w);
                                QVERIFY(dialog != nullptr);
                                filters = dialog->nameFilters();
                                saveButton = acceptText(dialog);
                                auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
                                QVERIFY(edit != nullptr);
                                // The edit may hold a bare name, so it is joined with the dialog's
                                // folder. A full path would come through filePath() unchanged.
                                offered = QDir(dialog->directory()).filePath(edit->text());
                                QTest::keyClick(edit, Qt::Key_Return);
                              },
                              [&](QWidget* w) {
                                auto* box = qobject_cast<QMessageBox*>(w);
                                // Recorded before anything else. Should another kind of widget
                                // come up, the check below fails on this flag.
                                askedToReplace = box != nullptr;
                                if (box != nullptr) {
                                  replaceQuestion = box->text();
                                  box->button(QMessageBox::Yes)->click();
                                }
                              }});
    QCOMPARE(dialogs.SaveWavFile(form.get(), dir_.filePath("in.wav")), dir_.filePath("in.wav"));
    QCOMPARE(offered, dir_.filePath("in.wav"));
    QVERIFY(askedToReplace);
    QCOMPARE(saveButton, "&Сохранить");
    QVERIFY2(replaceQuestion.contains("уже существует"), qPrintable(replaceQuestion));
    QCOMPARE(filters, (QStringList{"Звуковые файлы WAV (*.wav)", "Все файлы (*)"}));
    // init() removes only out.wav, and other tests expect in.wav merely as an offered name.
    QFile::remove(dir_.filePath("in.wav"));
  }

  void failedStartOnBlackThenFixed() {
    auto form = Open({"IN.missing", "OUT"});
    ShowAndWait(*form);
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(),
             Expand("Ошибка! Не удалось создать OUT"));
    QVERIFY(!Named<quovel::TLabel>(*form, "Label1")->Transparent());
    // A failure after Start stays on black, while the same failure from the command line is shown
    // on red, as creation_data() lists.
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->Color(), quovel::kBlack);
    QVERIFY(Named<quovel::TLabel>(*form, "Label1")->toolTip().contains("in.txt.missing"));
    // A failed run counts as a run too, so the next Start asks before it converts again.
    QVERIFY(form->Settings().Converted);
    // The input appears; the next Start asks, and Yes converts: the failure's reason goes.
    QVERIFY(QFile::copy(in_, in_ + ".missing"));
    bool asked = false;
    WhenMessageBox([&](QMessageBox* box) {
      asked = true;
      QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    QVERIFY(asked);
    QVERIFY(Named<quovel::TLabel>(*form, "Label1")->text().startsWith("Звуковой файл WAV готов!"));
    QVERIFY(Named<quovel::TLabel>(*form, "Label1")->Transparent());
    // The tool tip must have been rewritten by the second run; the old one named in.txt.missing.
    QVERIFY2(!Named<quovel::TLabel>(*form, "Label1")->toolTip().contains("missing"),
             qPrintable(Named<quovel::TLabel>(*form, "Label1")->toolTip()));
    QVERIFY2(Named<quovel::TLabel>(*form, "Label1")->toolTip().contains(" отсчёт"),
             "the summary is in the tool tip");
    QFile::remove(in_ + ".missing");
  }

  void badInputReasonNamesLineAndColumn() {
    QFile input(in_);
    QVERIFY(input.open(QIODevice::WriteOnly | QIODevice::Truncate));
    input.write("1 2\n3 x\n");
    input.close();
    auto form = Open({"/cd", "IN", "OUT"});
    QCOMPARE(form->ExitStatus(), 1);
    QVERIFY2(Named<quovel::TLabel>(*form, "Label1")->toolTip().contains("строка 2, позиция 3"),
             qPrintable(Named<quovel::TLabel>(*form, "Label1")->toolTip()));
  }

  void waitCursorWhileConverting() {
    int shapeDuringRun = -1;
    // The window takes its conversion as a function, so the test can look at the cursor from
    // inside the run and then do the real work.
    auto form = Open({"IN", "OUT"}, [&](quovel::RunSettings& s, quovel::ReportView& v) {
      const QCursor* cursor = QApplication::overrideCursor();
      shapeDuringRun = cursor != nullptr ? cursor->shape() : -1;
      return quovel::RunAndReport(s, v);
    });
    ShowAndWait(*form);
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    QCOMPARE(shapeDuringRun, int(Qt::WaitCursor));
    // The override cursor has to be taken off again, or the whole application would keep showing
    // the wait cursor.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  // /close and /silent both end the window by itself, but only as part of a parsed command line.
  // As the single argument /close has no effect, which the last row covers.
  void closesAfterFirstPaint_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("closes");
    QTest::newRow("/cd /close converts, then closes")
        << QStringList{"/cd", "/close", "IN", "OUT"} << true;
    QTest::newRow("/silent in interactive mode") << QStringList{"/silent", "IN", "OUT"} << true;
    QTest::newRow("/close alone stays open") << QStringList{"/close"} << false;
  }

  void closesAfterFirstPaint() {
    QFETCH(QStringList, args);
    QFETCH(bool, closes);
    auto form = Open(args);
    int paints = 0;
    bool closedInsidePaint = false;
    // Counts the paint events on their way to the window. Returning false lets them through, so
    // the window paints and reacts as usual.
    struct PaintCounter : QObject {
      int* paints;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
          ++*paints;
        return false;
      }
    } counter;
    counter.paints = &paints;
    form->installEventFilter(&counter);
    QSignalSpy closed(form.get(), &TForm1::closed);
    // Notes whether the signal comes while Qt has the window marked as painting. Closing from
    // within a paint event would take the window away in the middle of its own drawing.
    connect(form.get(), &TForm1::closed, this,
            [&] { closedInsidePaint = form->testAttribute(Qt::WA_WState_InPaintEvent); });
    form->show();
    if (closes) {
      // The closing comes through the event loop after show() has returned, so the test waits for
      // the signal.
      QTRY_COMPARE(closed.count(), 1);
      QVERIFY(paints >= 1);
      QVERIFY(!closedInsidePaint);
      QVERIFY(!form->isVisible());
    } else {
      QVERIFY(QTest::qWaitForWindowExposed(form.get()));
      QTRY_VERIFY(paints >= 1);
      // One more pass over the events gives a close that was posted by the first paint the chance
      // to show itself before the check.
      QCoreApplication::processEvents();
      QCOMPARE(closed.count(), 0);
      QVERIFY(form->isVisible());
    }
    if (args.contains("/cd"))
      QVERIFY(QFile::exists(out_));
  }

  void endButtonFromTheKeyboard_data() {
    // A positive number is a key. The other two rows use values that are no key: 0 clicks the
    // button widget, -1 clicks the same spot through the native window.
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("click") << 0;
    QTest::newRow("click through the window system") << -1;
  }

  void endButtonFromTheKeyboard() {
    QFETCH(int, key);
    auto form = Open({"IN", "OUT"});
    QSignalSpy closed(form.get(), &TForm1::closed);
    form->show();
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The end button has the focus from the start, so Enter and Space can be sent to the focused
    // widget without moving there first.
    QCOMPARE(QApplication::focusWidget(), Named<QPushButton>(*form, "Button1"));
    if (key == 0) {
      QTest::mouseClick(Named<QPushButton>(*form, "Button1"), Qt::LeftButton);
    } else if (key == -1) {
      // Goes through the window system's path, which has to find the button from the position and
      // so also shows that nothing covers it.
      QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {},
                        Named<QPushButton>(*form, "Button1")->geometry().center());
    } else {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    }
    // Exactly one signal: a press that triggered both the button and a shortcut would be counted
    // twice.
    QCOMPARE(closed.count(), 1);
    QVERIFY(!form->isVisible());
  }

  void tabOrder() {
    auto form = Open({"IN", "OUT"});
    form->show();
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The window starts with the focus on the end button, so the first Tab leads to the help
    // button. Seven steps go once round and arrive where they began.
    const QList<QWidget*> expected = {
        Named<QPushButton>(*form, "Button2"),     Named<QComboBox>(*form, "ComboBoxKHz"),
        Named<QComboBox>(*form, "ComboBoxMS"),    Named<QComboBox>(*form, "ComboBoxBit"),
        Named<QPushButton>(*form, "ButtonStart"), Named<QPushButton>(*form, "ButtonValues"),
        Named<QPushButton>(*form, "Button1")};
    for (QWidget* next : expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
  }

  // Help requests in order, with their command numbers, topics and pop-up positions. An
  // action is "click:W", "f1:W" or "whatsthis:W" for the widget named W; an expected
  // "13@W" is the set-pop-up-position command with W's client-area corner on the screen.
  void helpRequests_data() {
    // The numbers are those the window sends: 11 for the contents, 8 for a topic in a pop-up and
    // 13 for the pop-up's position, which comes before the topic it is for.
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("help button: contents") << QStringList{"click:Button2"} << QStringList{"11:0"};
    // A plain click sends no position. With F1 and with "what's this" the position command comes
    // first, as the rows below show.
    QTest::newRow("background and labels: topic 100 pop-up, no position")
        << QStringList{"click:Form1", "click:Label1", "click:Label2"}
        << QStringList{"8:100", "8:100", "8:100"};
    QTest::newRow("F1 on the end button: its own topic at its corner")
        << QStringList{"f1:Button1"} << QStringList{"13@Button1", "8:102"};
    QTest::newRow("F1 on the help button")
        << QStringList{"f1:Button2"} << QStringList{"13@Button2", "8:101"};
    // A control without a topic of its own falls back on the window for both parts, the topic and
    // the corner. Start in the next row does the same.
    QTest::newRow("F1 on a list: the window's topic at the window's corner")
        << QStringList{"f1:ComboBoxMS"} << QStringList{"13@Form1", "8:100"};
    QTest::newRow("F1 on Start") << QStringList{"f1:ButtonStart"}
                                 << QStringList{"13@Form1", "8:100"};
    QTest::newRow("what's this on the end button")
        << QStringList{"whatsthis:Button1"} << QStringList{"13@Button1", "8:102"};
    QTest::newRow("what's this on a label and on the background")
        << QStringList{"whatsthis:Label2", "whatsthis:Form1"}
        << QStringList{"13@Form1", "8:100", "13@Form1", "8:100"};
    QTest::newRow("in order") << QStringList{"click:Button2", "f1:Button1", "click:Label1"}
                              << QStringList{"11:0", "13@Button1", "8:102", "8:100"};
  }

  void helpRequests() {
    QFETCH(QStringList, actions);
    QFETCH(QStringList, expected);
    auto form = Open({"IN", "OUT"});
    form->show();
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // findChild() looks only below the form, so the form itself needs a case of its own.
    auto named = [&](const QString& name) -> QWidget* {
      return name == "Form1" ? form.get() : form->findChild<QWidget*>(name);
    };
    for (const QString& action : actions) {
      const QString kind = action.section(':', 0, 0);
      QWidget* w = named(action.section(':', 1));
      QVERIFY2(w != nullptr, qPrintable(action));
      // A point of the bare background, away from every control.
      const QPoint where = w == form.get() ? QPoint(5, 120) : w->rect().center();
      if (kind == "click") {
        QTest::mouseClick(w, Qt::LeftButton, {}, where);
      } else if (kind == "f1") {
        // The widget needs the focus, because help for F1 is chosen by where the key arrives.
        w->setFocus();
        QCOMPARE(QApplication::focusWidget(), w);
        QTest::keyClick(w, Qt::Key_F1);
      } else {
        // Shift+F1 switches to Qt's "what's this" mode, in which the next click asks about a
        // widget and does not operate it. The end button therefore does not close the window here.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1, Qt::ShiftModifier);
        QVERIFY(QWhatsThis::inWhatsThisMode());
        QTest::mouseClick(w, Qt::LeftButton, {}, where);
        // The mode has to be over before the next action, or that action's click would be taken as
        // another question.
        QTRY_VERIFY(!QWhatsThis::inWhatsThisMode());
      }
    }
    QStringList want;
    for (const QString& e : expected) {
      if (e.startsWith("13@")) {
        // The corner is worked out from the live window, since its place on the screen is not
        // known when the table is written.
        const QPoint corner = named(e.mid(3))->mapToGlobal(QPoint(0, 0));
        want << QString("13@%1,%2").arg(corner.x()).arg(corner.y());
      } else {
        want << e;
      }
    }
    QCOMPARE(Describe(help_.requests), want.join(' '));
    QVERIFY(!form->Settings().Converted);  // help never converts
  }

  // An exception escaping a handler is shown in the error box, and the window carries on.
  void exceptionBox_data() {
    QTest::addColumn<bool>("atCreation");
    QTest::newRow("from Start") << false;
    QTest::newRow("from the creation handler") << true;
  }

  void exceptionBox() {
    QFETCH(bool, atCreation);
    bool fail = true;
    // Throws while the flag is set and converts normally afterwards, so that one window can show
    // both the failure and the recovery.
    auto run = [&](quovel::RunSettings& s, quovel::ReportView& v) {
      if (fail)
        throw std::runtime_error("Сбой при преобразовании");
      return quovel::RunAndReport(s, v);
    };
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Armed before the window is created, because in the second row the exception comes from the
    // creation itself.
    WhenMessageBox([&](QMessageBox* box) {
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = box->standardButtons();
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    auto form = Open(atCreation ? QStringList{"/tf", "IN", "OUT"} : QStringList{"IN", "OUT"}, run);
    if (!atCreation) {
      ShowAndWait(*form);
      QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    }
    // Waits for the caption: the box need not have been shown yet when the creation returns, and
    // the handler runs from the event loop.
    QTRY_COMPARE(caption, QString("Quovel"));
    QCOMPARE(text, QString("Сбой при преобразовании"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    if (atCreation) {
      // The run never finished, so the exit status is that of a failed conversion, and the window
      // is left in command-line mode with Start disabled.
      QCOMPARE(form->ExitStatus(), 1);
      QVERIFY(!Named<QPushButton>(*form, "ButtonStart")->isEnabled());
    } else {
      // The program carries on: the next Start converts.
      fail = false;
      // No answer is set up for a repeat question, so this also shows that a run ended by an
      // exception does not count as done.
      QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
      QVERIFY(
          Named<quovel::TLabel>(*form, "Label1")->text().startsWith("Звуковой файл WAV готов!"));
    }
  }
};

// A help file of the program's sources.
std::string HelpFile(const std::string& name) {
  // Points into the source tree, so the tests read the help files as they are written there,
  // whatever is installed.
  return std::string(QUOVEL_SOURCE_DIR) + "/frontend/help/" + name;
}

// The help viewer, with a small help file of its own.
class HelpViewerTest : public QObject {
  Q_OBJECT

 private:
  // A contents page and two topics linked to each other, one link with a text of its own. The last
  // topic contains an ampersand and angle brackets, which have to reach the reader as text.
  static quovel::help::LoadResult Small() {
    return quovel::help::ParseHelpText(
        "QUOVEL-HELP 1\n"
        "== 0 Содержание\n- [[2]]\n- [[100]]\n"
        "== 2 Нет файлов\nСм. [[100|окно]].\n"
        "== 100 Окно\nТекст окна & <всё>.\n");
  }

 private slots:
  void contentsAndLinks() {
    quovel::help::HelpViewer viewer(Small());
    // The window is made on first use. Until a page is asked for there is none, which
    // popupAtTheSetPosition() relies on as well.
    QVERIFY(viewer.Window() == nullptr);
    viewer.ShowContents();
    QVERIFY(viewer.Window() != nullptr && viewer.Window()->isVisible());
    QCOMPARE(viewer.CurrentPage(), 0);
    QVERIFY(viewer.Browser()->toPlainText().contains("Нет файлов"));
    // Links have the form "page:" and a topic number; this call does what a click on such a link
    // in the browser does.
    viewer.OpenLink("page:2");
    QCOMPARE(viewer.CurrentPage(), 2);
    viewer.OpenLink("page:100");
    QCOMPARE(viewer.CurrentPage(), 100);
    QVERIFY(viewer.Browser()->toPlainText().contains("Текст окна & <всё>."));
    auto* back = viewer.Window()->findChild<QPushButton*>("HelpBackButton");
    QTest::mouseClick(back, Qt::LeftButton);
    // Back returns to the page visited before, 2, and not to the contents.
    QCOMPARE(viewer.CurrentPage(), 2);
    viewer.ShowTopic(100);
    QCOMPARE(viewer.CurrentPage(), 100);
    viewer.Quit();
    // Quit() hides the window but leaves it in existence, so it can still be asked whether it is
    // visible.
    QVERIFY(!viewer.Window()->isVisible());
  }

  void popupAtTheSetPosition() {
    quovel::help::HelpViewer viewer(Small());
    // The position is set in a call of its own before the pop-up is shown, in the same order as
    // the window's 13 and 8 requests.
    viewer.SetPopupPosition(300, 200);
    viewer.ShowPopup(100);
    QVERIFY(viewer.Popup() != nullptr && viewer.Popup()->isVisible());
    QCOMPARE(viewer.Popup()->pos(), QPoint(300, 200));
    QVERIFY(viewer.PopupLabel()->text().contains("Окно"));
    QVERIFY(viewer.Window() == nullptr);  // a pop-up is not the help window
    // A link in the pop-up opens its topic in the help window.
    emit viewer.PopupLabel()->linkActivated("page:2");
    // Following a link moves the reader from the pop-up to the help window, which is made at that
    // moment, and the pop-up goes away.
    QCOMPARE(viewer.CurrentPage(), 2);
    QVERIFY(!viewer.Popup()->isVisible());
    viewer.Quit();
    QVERIFY(!viewer.Window()->isVisible());
  }

  void missingOrBrokenFileIsAMessage_data() {
    // Each message is only the part that tells the cases apart: no file found, a broken line with
    // its number, and a file of another kind.
    QTest::addColumn<QString>("text");  // "" for a file that is not there
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << ""
                             << "Не найден файл помощи";
    QTest::newRow("broken") << "QUOVEL-HELP 1\n== x Плохо\n"
                            << "строка 2";
    QTest::newRow("not a help file") << "hello\n"
                                     << "повреждён";
  }

  void missingOrBrokenFileIsAMessage() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // For an empty text the folder stays empty, which is the case of the missing file.
    if (!text.isEmpty()) {
      QFile file(dir.filePath("QUOVEL.HLP"));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(text.toUtf8());
    }
    // This constructor takes a folder and looks for QUOVEL.HLP in it, so loading is part of the
    // test here.
    quovel::help::HelpViewer viewer(dir.path().toStdString());
    viewer.ShowContents();
    if (text.isEmpty() && viewer.CurrentPage() == 0) {
      // Closed first, because QSKIP returns from the test at once.
      viewer.Quit();
      QSKIP("a help file is installed on this machine, so the viewer finds that one");
    }
    // -1 means that no topic is shown: the browser holds a message and not a page.
    QCOMPARE(viewer.CurrentPage(), -1);
    QVERIFY2(viewer.Browser()->toPlainText().contains(message),
             qPrintable(viewer.Browser()->toPlainText()));
    // The pop-up has to carry the same message, since a user may press F1 without ever opening the
    // help window.
    viewer.ShowPopup(100);
    QVERIFY(viewer.PopupLabel()->text().contains(message));
    viewer.Quit();
  }

  // Every topic of both help files shows whole in its pop-up: all its words, all of it in
  // sight or within reach of the pop-up's scrolling, and the pop-up on the screen.
  void popupShowsTheWholeTopic_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    // Makes one row for each topic found in the files, so a topic added later is tested without
    // touching this code.
    for (const char* file : {"QUOVEL.HLP", "QUOVEL.en.HLP"}) {
      const auto loaded = quovel::help::LoadHelpFile(HelpFile(file));
      QVERIFY2(loaded.ok, loaded.error.c_str());
      for (const auto& [number, page] : loaded.document.pages)
        QTest::addRow("%s %d", file, number) << QString(file) << number;
    }
    // An empty file name tells the test to use a text it builds itself, for the case that the
    // shipped topics may not reach.
    QTest::addRow("a topic higher than the screen") << QString() << 100;
  }

  void popupShowsTheWholeTopic() {
    QFETCH(QString, file);
    QFETCH(int, page);
    // Two hundred paragraphs are meant to be higher than any screen in use, so that the pop-up has
    // to scroll.
    std::string tall = "QUOVEL-HELP 1\n== 0 Содержание\n- [[100]]\n== 100 Окно\n";
    for (int i = 1; i <= 200; ++i)
      tall += "Абзац " + std::to_string(i) + " из двухсот.\n\n";
    const auto loaded = file.isEmpty() ? quovel::help::ParseHelpText(tall)
                                       : quovel::help::LoadHelpFile(HelpFile(file.toStdString()));
    QVERIFY2(loaded.ok, loaded.error.c_str());
    quovel::help::HelpViewer viewer(loaded);
    viewer.SetPopupPosition(500, 400);  // low on the screen: the pop-up moves up to fit
    viewer.ShowPopup(page);
    QWidget* popup = viewer.Popup();
    QVERIFY(popup != nullptr && QTest::qWaitForWindowExposed(popup));
    QTextDocument shown;
    // The label holds HTML. Turning it back into plain text makes it comparable with the words of
    // the topic, and simplified() on both sides evens out spaces and line breaks.
    shown.setHtml(viewer.PopupLabel()->text());
    const QString plain = shown.toPlainText().simplified();
    // Each block is put together from its spans before the search, because a link or other marked
    // words split a paragraph into several spans.
    for (const auto& block : loaded.document.pages.at(page).blocks) {
      QString words;
      for (const auto& span : block.spans)
        words += QString::fromStdString(span.text);
      QVERIFY2(plain.contains(words.simplified()), qPrintable(words));
    }
    const QLabel* label = viewer.PopupLabel();
    auto* scroll = popup->findChild<QScrollArea*>();
    QVERIFY(scroll != nullptr);
    // The label must be exactly as high as its text needs at its width; a lower one would cut off
    // the last lines without any scroll bar noticing.
    QCOMPARE(label->height(), label->heightForWidth(label->width()));
    QVERIFY(label->width() <= scroll->viewport()->width());
    // The part of the label that does not fit in view. With a label of 3000 pixels and a view of
    // 600 it is 2400, and the scroll bar must be visible and reach at least that far; zero or less
    // needs no bar.
    const int hidden = label->height() - scroll->viewport()->height();
    const QScrollBar* bar = scroll->verticalScrollBar();
    QVERIFY2(hidden <= 0 || (bar->isVisible() && bar->maximum() >= hidden),
             qPrintable(QString("%1 pixels out of reach").arg(hidden)));
    // Compares the outer frame with the area left free by panels, so the whole pop-up can be seen
    // even though the position asked for was low.
    QVERIFY(popup->screen()->availableGeometry().contains(popup->frameGeometry()));
    viewer.Quit();
  }

  void unknownTopic() {
    quovel::help::HelpViewer viewer(Small());
    viewer.ShowTopic(555);
    // An unknown number gives a message like a missing file does, with -1 as the page.
    QCOMPARE(viewer.CurrentPage(), -1);
    QVERIFY(viewer.Browser()->toPlainText().contains("нет раздела 555"));
    viewer.Quit();
  }
};

int main(int argc, char** argv) {
  // The settings the window keeps (and the dialogs' own) go to a folder of this run's.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  // The program's own application object: its notify is the handlers' exception net.
  quovel::QuovelApplication app(argc, argv);
  // Collects the results of both test classes. qExec() returns the number of failures, so the
  // combined value is 0 only when neither class had any.
  int status = 0;
  {
    // The block ends the first class before the second starts, so its temporary folder and its
    // recorded state are gone by then.
    WindowTest window;
    status |= QTest::qExec(&window, argc, argv);
  }
  {
    HelpViewerTest viewer;
    // Runs even when the window tests have failed, so one run reports on both classes.
    status |= QTest::qExec(&viewer, argc, argv);
  }
  return status;
}

#include "window_test.moc"
