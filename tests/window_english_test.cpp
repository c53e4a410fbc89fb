// The window in English on Qt's offscreen platform: its captions, list items, tool tip,
// reports, repeat question and help viewer from the catalogues; and every label, button and
// list of the fixed design holding its text without clipping, in English as in Russian.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <memory>

#include "frontend/help/help_file.h"
#include "frontend/help/help_viewer.h"
#include "frontend/preview/preview_window.h"
#include "frontend/version.h"
#include "frontend/window/Unit1.h"
#include "frontend/window/application.h"
#include "named_control.h"
#include "text/language.h"

using quovel::Language;
using quovel::TForm1;

namespace {

// Swallows each help request. The windows here still need a help system to be constructed with,
// but none of these tests looks at what a window asks of it; helpViewer() drives a HelpViewer
// directly.
class NoHelp : public quovel::help::HelpSystem {
 public:
  void Request(const quovel::help::HelpRequest&) override {}
};

// The controls of `form` whose text does not fit: a label's wrapped text taller or wider than
// its rectangle, a button's caption wider than the button less its margins, a list item wider
// than the list's text field.
QStringList Clipped(QWidget& form) {
  // Entries come out in a fixed order, labels first, then buttons, then lists, which
  // measureFindsClippedText() relies on when it indexes the result. An empty list means that the
  // measured texts fit.
  QStringList clipped;
  // findChildren() searches the whole subtree, so the same measure serves a main window, the
  // Values dialog and a message box.
  for (QLabel* label : form.findChildren<QLabel*>()) {
    if (label->text().isEmpty())
      continue;
    const QRect room = label->contentsRect();
    // A wrapping label has to be measured with wrapping on. Without the flag its text would count
    // as one long line and be reported as too wide although it wraps well.
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    // The text is laid out in the label's own width, but the returned rectangle may outgrow it:
    // downwards when there are more lines than fit, sideways when a single word is wider than the
    // label.
    const QRect needed = label->fontMetrics().boundingRect(room, flags, label->text());
    if (needed.height() > room.height() || needed.width() > room.width()) {
      clipped << QString("%1 (%2x%3 in %4x%5): %6")
                     .arg(label->objectName())
                     .arg(needed.width())
                     .arg(needed.height())
                     .arg(room.width())
                     .arg(room.height())
                     .arg(label->text());
    }
  }
  for (QPushButton* button : form.findChildren<QPushButton*>()) {
    // The style's margin is counted once on each side of the caption, so with a margin of 4 a
    // caption of 50 pixels needs a button at least 58 wide.
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 2 * margin;
    if (needed > button->width() || button->fontMetrics().height() > button->height()) {
      clipped << QString("%1 (%2 in %3): %4")
                     .arg(button->objectName())
                     .arg(needed)
                     .arg(button->width())
                     .arg(button->text());
    }
  }
  for (QComboBox* list : form.findChildren<QComboBox*>()) {
    // The option describes the list to the style, which then tells how much of the width is left
    // for text beside the frame and the arrow. The list's full width would let texts that run
    // under the arrow pass.
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = false;
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, list);
    // Items are measured whether selected or not, since the user can make any of them the current
    // one.
    for (int i = 0; i < list->count(); ++i) {
      const int needed = list->fontMetrics().horizontalAdvance(list->itemText(i));
      if (needed > field.width()) {
        clipped << QString("%1 item %2 (%3 in %4)")
                       .arg(list->objectName(), list->itemText(i))
                       .arg(needed)
                       .arg(field.width());
      }
    }
  }
  return clipped;
}

}  // namespace

// QTest runs the private slots in the order of their declaration, with initTestCase() first. That
// slot leaves the process in the temporary folder and switched to English, and the tests after it
// depend on both.
class EnglishWindowTest : public QObject {
  Q_OBJECT

 private:
  // Holds in.txt and the WAV files the tests write. It is the current folder during the run, so
  // that the windows can be given bare names and the expected texts stay short and exact.
  QTemporaryDir dir_;
  NoHelp help_;

  // Returns null when the window does not get exposed in time. QVERIFY cannot be used here because
  // it expands to a plain return, which a function with a result does not allow, so the callers
  // check the pointer.
  std::unique_ptr<TForm1> Open(const std::vector<std::string>& arguments) {
    auto form = std::make_unique<TForm1>(arguments, help_);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
      return nullptr;
    return form;
  }

  // Every state of the window's texts: asking for a choice, each result of a run.
  void CheckFits(const QString& language) {
    // Each entry is a full argument list for a fresh window. Entries with a quality option convert
    // while the window is being created, so the result texts are already in place when it is
    // measured; missing.txt is never written, which gives the failure text.
    const std::vector<std::vector<std::string>> states = {
        {"in.txt", "out.wav"},            // asks for a choice; the credit line
        {"in.txt"},                       // one file named: the prompt to convert it
        {"/cd", "in.txt", "out.wav"},     // the longest quality text
        {"/radio", "in.txt", "out.wav"},  //
        {"/44k", "/s", "/16", "in.txt", "out.wav"},
        {"/cd", "missing.txt", "out.wav"},                      // failure
        {"/cd", "in.txt"},                                      // no file names
        {"/in:u10", "/col:2,3", "in.txt", "out.wav"},           // the values under the credit line
        {"/16", "/in:-0.5..2", "/col:2", "in.txt", "out.wav"},  // and under the activity
    };
    for (const auto& arguments : states) {
      auto form = Open(arguments);
      QVERIFY(form);
      const QStringList clipped = Clipped(*form);
      // The language is part of the message because this helper runs once from initTestCase() and
      // once from englishFitsTheDesign().
      QVERIFY2(clipped.isEmpty(), qPrintable(language + ": " + clipped.join("; ")));
      // Grabbing renders the whole window, so the painting code runs for each state too.
      QVERIFY(!form->grab().isNull());
    }
  }

 private slots:
  // The order matters: the Russian measure has to run before the language is switched, since the
  // switch holds for the rest of the process. A failed check in this slot makes QTest skip the
  // tests that follow.
  void initTestCase() {
    quovel::PrepareApplication();
    QVERIFY(dir_.isValid());
    QVERIFY(QDir::setCurrent(dir_.path()));
    QFile input("in.txt");
    QVERIFY(input.open(QIODevice::WriteOnly));
    // Four numbers, so that at one byte a number a conversion writes four bytes of sound.
    // previewWindow() depends on how short that is.
    input.write("1 2 3 4\n");
    input.close();
    // The measure first on the design's own texts, then in English.
    CheckFits("Russian");
    quovel::UseLanguage(Language::kEnglish, {QUOVEL_BINARY_DIR "/locale"});
    QVERIFY(quovel::InstallWindowTranslation(Language::kEnglish));
  }

  void englishFitsTheDesign() { CheckFits("English"); }

  // The measure itself: text one line too long, a caption too wide, an item too wide.
  void measureFindsClippedText() {
    // Guards against a measure that reports nothing at all, which would make the fitting tests
    // pass for no reason. One control of each kind is made too small, then each is given enough
    // room and the list must come back empty.
    QWidget form;
    auto* label = new QLabel("WAV sound file ready! Quality compact disc", &form);
    label->setObjectName("label");
    label->setWordWrap(true);
    // The height has room for one line only, while the text needs several at a width of 120, so it
    // is the height that overflows.
    label->setGeometry(0, 0, 120, label->fontMetrics().height() + 2);
    auto* button = new QPushButton("Convert again", &form);
    button->setObjectName("button");
    button->setGeometry(0, 40, 40, 30);
    auto* list = new QComboBox(&form);
    list->setObjectName("list");
    // Only the second item is too wide for an 80 pixel list. The short one must not be reported,
    // which is why three entries are expected and not four.
    list->addItems({"8000 Hz", "a very long item indeed"});
    list->setGeometry(0, 80, 80, 21);
    const QStringList clipped = Clipped(form);
    // Checked before the indexing below, because a failure returns from the test and keeps
    // clipped[2] from reading past the end.
    QCOMPARE(clipped.size(), 3);
    QVERIFY(clipped[0].startsWith("label"));
    QVERIFY(clipped[1].startsWith("button"));
    QVERIFY(clipped[2].startsWith("list item a very long item indeed"));
    label->setGeometry(0, 0, 400, 40);
    button->setGeometry(0, 40, 200, 30);
    list->setItemText(1, "8-bit");
    QVERIFY2(Clipped(form).isEmpty(), qPrintable(Clipped(form).join("; ")));
  }

  void captions() {
    // Two file names without a quality option convert nothing, so the labels still show the prompt
    // and the credit line.
    auto form = Open({"in.txt", "out.wav"});
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("Quovel ") + quovel::kVersion);
    QCOMPARE(Named<QPushButton>(*form, "Button1")->text(), QString("End"));
    QCOMPARE(Named<QPushButton>(*form, "Button2")->text(), QString("Help"));
    QCOMPARE(Named<QPushButton>(*form, "ButtonStart")->text(), QString("Start"));
    QCOMPARE(Named<QPushButton>(*form, "ButtonStart")->toolTip(), QString("Press to start"));
    const auto items = [](QComboBox* list) {
      QStringList texts;
      for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
      return texts;
    };
    QCOMPARE(items(Named<QComboBox>(*form, "ComboBoxKHz")),
             QStringList({"8000 Hz", "11025 Hz", "22050 Hz", "44100 Hz", "48000 Hz", "96000 Hz",
                          "Other…"}));
    QCOMPARE(items(Named<QComboBox>(*form, "ComboBoxMS")), QStringList({"mono", "stereo"}));
    QCOMPARE(items(Named<QComboBox>(*form, "ComboBoxBit")),
             QStringList({"8-bit", "16-bit", "24-bit", "32-bit", "32-float"}));
    QCOMPARE(Named<QPushButton>(*form, "ButtonValues")->text(), QString("Values…"));
    // The accessible name leaves out the ellipsis that the caption carries, so a screen reader
    // gets the plain word.
    QCOMPARE(Named<QPushButton>(*form, "ButtonValues")->accessibleName(), QString("Values"));
    QCOMPARE(Named<QPushButton>(*form, "ButtonValues")->toolTip(), QString("one byte a number"));
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(),
             QString("Choose the quality you need and press the \"Start\" button"));
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->text(),
             QString::fromUtf8("Quovel %1 © 2001 by Quovel. The program is free. Look for updates "
                               "on the Quovel project page")
                 .arg(quovel::kVersion));
  }

  void reports() {
    // The quality option makes the window convert during its creation, so the report can be read
    // at once, without pressing Start.
    auto form = Open({"/cd", "in.txt", "out.wav"});
    QVERIFY(form);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(),
             QString("WAV sound file ready! Quality compact disc (44100 Hz; 16 bit; stereo)"));
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->text(),
             QString("Creating out.wav from in.txt"));
    // The new window is built before the assignment destroys the old one. The same happens again
    // below for the failure.
    form = Open({"in.txt"});
    QVERIFY(form);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->text(), QString("Input file: in.txt"));
    form = Open({"/cd", "missing.txt", "out.wav"});
    QVERIFY(form);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(),
             QString("Error! Could not create out.wav"));
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->toolTip(),
             QString::fromUtf8("Could not open the input file “missing.txt”: no such file or "
                               "folder."));
  }

  // The Values dialog and the rate question in English, their texts fitting; the chosen
  // values in the activity line.
  void valuesInEnglish() {
    // Neither option is a quality, so the window stays interactive, takes the values as a
    // preselection and leaves the Values button usable for the click below.
    auto form = Open({"/in:s12", "/col:2,3", "in.txt", "out.wav"});
    QVERIFY(form);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label2")->text(),
             QString("Values: signed 12-bit readings; columns 2,3"));
    QCOMPARE(Named<QPushButton>(*form, "ButtonValues")->toolTip(),
             QString("signed 12-bit readings; columns 2,3"));
    QString title, clipped, problem;
    QStringList items, names;
    auto* timer = new QTimer(form.get());
    timer->setInterval(5);
    // The click on the button does not return until the dialog closes, so the dialog has to be
    // handled from a timer that fires inside its event loop. Results are stored in locals and
    // compared after the click: a check failing in here would only leave the lambda and keep the
    // dialog open.
    connect(timer, &QTimer::timeout, [&, timer] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible())
        return;
      // Stopped before the dialog is touched, so that events processed by the simulated click
      // cannot start this handler a second time.
      timer->stop();
      title = dialog->windowTitle();
      auto* list = Named<QComboBox>(*dialog, "ComboBoxValues");
      for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
      for (QWidget* w : dialog->findChildren<QWidget*>())
        if (!w->accessibleName().isEmpty())
          names << w->accessibleName();
      clipped = Clipped(*dialog).join("; ");
      // Columns count from 1, so 0 is refused. OK then leaves the dialog up with the reason in its
      // label, and the reject() below closes it so that the outer click can return.
      Named<QLineEdit>(*dialog, "EditColumns")->setText("0");
      QTest::mouseClick(Named<QDialogButtonBox>(*dialog, "ButtonBox")->button(QDialogButtonBox::Ok),
                        Qt::LeftButton);
      problem = Named<QLabel>(*dialog, "LabelProblem")->text();
      dialog->reject();
    });
    timer->start();
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonValues"), Qt::LeftButton);
    QCOMPARE(title, QString("Values"));
    QCOMPARE(items, QStringList({"one byte a number", "2 bytes a number", "3 bytes a number",
                                 "4 bytes a number", "unsigned N-bit readings",
                                 "signed N-bit readings", "numbers from LO to HI",
                                 "from the file's smallest number to its largest"}));
    QCOMPARE(names, QStringList({"Values", "Bits per reading", "From", "To", "CSV columns",
                                 "Column numbers"}));
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
    QVERIFY2(problem.startsWith("Invalid option /col:0"), qPrintable(problem));

    QString question;
    auto* rateTimer = new QTimer(form.get());
    rateTimer->setInterval(5);
    connect(rateTimer, &QTimer::timeout, [&, rateTimer] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible())
        return;
      rateTimer->stop();
      question = dialog->windowTitle() + " | " + dialog->labelText();
      dialog->reject();
    });
    rateTimer->start();
    auto* rates = Named<QComboBox>(*form, "ComboBoxKHz");
    rates->setFocus();
    // End picks the last item, "Other…", as a user would, which opens the rate question. The key
    // press returns only once the handler above has rejected it.
    QTest::keyClick(rates, Qt::Key_End);
    QCOMPARE(question, QString("Other rate | Rate in Hz (samples per second):"));
    // Cancelling puts the list back on the rate it had, item 0, and does not leave it on "Other…".
    QCOMPARE(rates->currentIndex(), 0);
  }

  void startUsesTheEnglishQualityTexts() {
    auto form = Open({"in.txt", "out.wav"});
    QVERIFY(form);
    // Item 2 is 22050 Hz and item 1 is stereo; the width list is left on its first item. That
    // gives "22050 Hz; stereo; 8 bit;" in the report.
    Named<QComboBox>(*form, "ComboBoxKHz")->setCurrentIndex(2);
    Named<QComboBox>(*form, "ComboBoxMS")->setCurrentIndex(1);
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    QCOMPARE(Named<quovel::TLabel>(*form, "Label1")->text(),
             QString("WAV sound file ready! Quality 22050 Hz; stereo; 8 bit;"));

    QString caption, text;
    QStringList buttons;
    auto* timer = new QTimer(form.get());
    timer->setInterval(5);
    connect(timer, &QTimer::timeout, [&, timer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible())
        return;
      timer->stop();
      caption = box->windowTitle();
      text = box->text();
      for (QAbstractButton* b : box->buttons())
        buttons << b->text();
      // A clipped text is appended to the button texts, so it makes the comparison with "No" and
      // "Yes" fail and shows up in the failure output.
      const QStringList clipped = Clipped(*box);
      if (!clipped.isEmpty())
        buttons << "clipped: " + clipped.join("; ");
      box->reject();
    });
    timer->start();
    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    // The order of a message box's buttons depends on the platform's style, so they are sorted
    // before comparing.
    buttons.sort();
    QCOMPARE(caption, QString("The program has already run"));
    QCOMPARE(text, QString("Do you want to convert again?"));
    QCOMPARE(buttons, QStringList({"No", "Yes"}));
  }

  void previewWindow() {
    // This window is here only for the file it writes: the conversion is done by the time Open()
    // returns.
    auto form = Open({"/cd", "in.txt", "preview.wav"});
    QVERIFY(form);
    // The file holds four bytes of sound, which is one frame of 16-bit stereo. One frame at 44100
    // Hz lasts about 0.00002 s, shown as 0.000.
    quovel::PreviewWindow preview("preview.wav");
    QCOMPARE(preview.windowTitle(), QString("Listening: preview.wav"));
    QCOMPARE(Named<QPushButton>(preview, "ButtonPlay")->text(), QString("Play"));
    // The header is read on the window's worker.
    QTRY_COMPARE(Named<QLabel>(preview, "LabelInfo")->text(),
                 QString("44100 Hz; 16 bit; stereo; length 0.000 s"));
    quovel::PreviewWindow missing("missing.wav");
    // The error arrives from the worker as well, so the test waits for the header attempt to end
    // before it reads the label.
    QTRY_VERIFY(missing.HeaderRead());
    QVERIFY2(
        Named<QLabel>(missing, "LabelInfo")->text().startsWith("Error: could not open the file: "),
        qPrintable(Named<QLabel>(missing, "LabelInfo")->text()));
  }

  void helpViewer() {
    // Loads the English help file straight from the source tree, so the test does not depend on an
    // installed copy.
    quovel::help::HelpViewer viewer(
        quovel::help::LoadHelpFile(QUOVEL_SOURCE_DIR "/frontend/help/QUOVEL.en.HLP"));
    viewer.ShowContents();
    QVERIFY(viewer.Window());
    QCOMPARE(viewer.Window()->windowTitle(), QString("Help: Quovel"));
    QStringList buttons;
    for (QPushButton* b : viewer.Window()->findChildren<QPushButton*>())
      buttons << b->text();
    buttons.sort();
    QCOMPARE(buttons, QStringList({"Back", "Contents"}));
    QVERIFY(viewer.Browser()->toPlainText().startsWith("Contents"));
    // A number without a topic must give a readable message in the browser and not an empty page.
    viewer.ShowTopic(555);
    QVERIFY2(viewer.Browser()->toPlainText().contains("has no topic 555"),
             qPrintable(viewer.Browser()->toPlainText()));
    viewer.Quit();
  }
};

int main(int argc, char** argv) {
  // The settings the window keeps go to a folder of this run's.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  // The program's own application object: its notify is the handlers' exception net.
  quovel::QuovelApplication app(argc, argv);
  EnglishWindowTest test;
  // qExec() returns the number of failed tests, so the process exits with 0 only when they all
  // passed.
  return QTest::qExec(&test, argc, argv);
}

#include "window_english_test.moc"
