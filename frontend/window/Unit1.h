// The program's window: Form1 of class TForm1. It holds the run's settings, decides at its
// creation between command-line mode (convert at once, lists disabled) and interactive mode
// (choose a quality, press Start), and shows every run's report in its two labels.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontend/help/help_system.h"
#include "frontend/run_and_report.h"
#include "frontend/run_settings.h"
#include "frontend/window/application.h"
#include "frontend/window/status_label.h"
#include "frontend/window/value_choice.h"

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QShortcut;

namespace quovel {

class PreviewWindow;
class FileDialogs;

class TForm1 : public QWidget, public ReportView {
  Q_OBJECT

 public:
  // One conversion and its report; tests put their own in the program's place.
  using RunFn = std::function<RunOutcome(RunSettings&, ReportView&)>;

  // `arguments` is the command line without the program's own name. FormCreate runs here.
  TForm1(std::vector<std::string> arguments, help::HelpSystem& help, RunFn run = {});
  ~TForm1() override;

  // The controls, named as in the window's design.
  QPushButton* Button1;       // "Конец": ends the program
  QPushButton* Button2;       // "Помощь": the help contents
  QComboBox* ComboBoxKHz;     // rate index
  QComboBox* ComboBoxMS;      // channel index
  QComboBox* ComboBoxBit;     // bits index
  QPushButton* ButtonStart;   // "Старт": converts with the chosen quality
  TLabel* Label1;             // status label
  TLabel* Label2;             // activity label
  TLabel* LabelWarning;       // a successful run's warnings, in sight
  QPushButton* ButtonFix;     // the warnings' fix, where there is one
  QPushButton* ButtonValues;  // "Значения…": what the numbers are (the Values dialog)
  // The context menu (right button) on the last successful output; Ctrl+P is its first item.
  QMenu* PopupMenu;
  QAction* ActionListen;    // "Прослушать": the preview window, playing
  QAction* ActionWaveform;  // "Показать форму волны": the preview window, silent
  QAction* ActionOpenFolder;  // "Открыть папку": the output's folder in the desktop's handler
  QShortcut* ShortcutOpen;  // Ctrl+O: choose the files (interactive mode)
  QShortcut* ShortcutMenu;  // Shift+F10: the context menu

  static constexpr const char* kHelpFile = "QUOVEL.HLP";

  const RunSettings& Settings() const { return settings_; }
  // What the numbers are, as the Values control shows it.
  const ValueChoice& Values() const { return choice_; }
  // The text file that the next Start converts once the output is chosen: the one file named
  // on the command line or dropped on the window; "" when there is none.
  const std::string& ProposedInput() const { return proposedInput_; }
  // Where the window asks for file names; the platform's dialogs unless a test answers them.
  void SetFileDialogs(FileDialogs& dialogs) { dialogs_ = &dialogs; }
  // The exit status of this run: in command-line mode that of the conversion at creation
  // (as the console path gives it), else 0.
  int ExitStatus() const;
  // A widget's help topic, 0 when it has none of its own.
  static int HelpContextOf(const QWidget* widget);

  // The handlers.
  void FormCreate();
  void ButtonStartClick();
  void ButtonFixClick();
  void ButtonValuesClick();
  // An item of the rate list chosen by the user: "Другая…" asks for the rate.
  void RateActivated(int item);
  void Button1Click();
  void Button2Click();
  void FormClick();
  void Label1Click();
  void Label2Click();
  void FormPaint();
  void ListenClick();
  void WaveformClick();
  void OpenFolderClick();
  // The preview window, while it is open.
  PreviewWindow* Preview() const;
  // The file the preview and the folder items open: the last successful output, or "".
  const std::string& PreviewPath() const { return previewPath_; }
  void ShortcutOpenActivated();
  void ShortcutMenuActivated();
  // A drag over the window: taken when it carries URLs, so that the drop can say why it
  // refuses them.
  void FormDragOver(QDragEnterEvent* event);
  void FormDragDrop(QDropEvent* event);
  // F1 or the what's-this click on `control`: its topic, or its parent's, as a pop-up at the
  // top-left corner of the client area of the widget whose topic it is.
  void ContextHelp(QWidget* control);

  // ReportView: the two labels and the help window.
  void SetStatusText(const std::string& text) override;
  void SetStatusTransparent(bool transparent) override;
  void SetStatusColor(Rgb color) override;
  void SetActivityText(const std::string& text) override;
  void ShowHelpTopic(int topic) override;
  void SetFailureReason(const std::string& reason) override;
  void SetSummary(const std::string& summary) override;
  void OfferValueBytes(int bytes) override;

 signals:
  void closed();  // the window has closed: the program ends

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Runs a handler with `args`; an exception escaping it is shown in the error box and the
  // window carries on. Every handler runs through here, so that no exception unwinds through
  // the toolkit's own code, which is built without exception support (its cleanups would be
  // skipped); the application's notify is the net for the rest.
  template <auto handler, class... Args>
  void Guarded(Args... args) {
    try {
      (this->*handler)(args...);
    } catch (...) {
      ShowCurrentException();
    }
  }

  void CreateControls();
  // Converts with the quality the three lists show and the Values choice.
  void ConvertWithChosenQuality();
  // The command-line options of the window's choices: "/rate:48000", "/stereo", "/24",
  // "/in:u10".
  std::vector<std::string> ChosenOptions() const;
  // Selects the rate `rate` in the rate list, adding an item for it before "Другая…" where
  // the list has none.
  void SelectRate(uint32_t rate);
  // The Values choice in the button's description and in the activity line.
  void ShowValues();
  // Shows `text` in the activity label, with the Values choice under it where it is not the
  // design's; "" for the design's credit line.
  void ShowActivity(const QString& text, const QStringList& names = {});
  RunOutcome Run(ReportView& view);
  bool AskRepeat();
  void ShowWideFormat();
  // True when `event` is a help key or what's-this event for `control`, and handles it.
  bool HandleHelpEvent(QWidget* control, QEvent* event);
  void CreatePopupMenu();
  void OpenPreview(bool play);
  // Asks for the files: the text file (unless `askInput` is false and one is proposed), then
  // the WAV file. True when both were chosen; they are then the run's two file names.
  bool ChooseFiles(bool askInput);
  // Makes `path` the input for the next Start, which then asks only for the output.
  void ProposeInput(const std::string& path);
  // A prompt or a refusal in the status label, on the interactive mode's black.
  void ShowStatusPrompt(const QString& text, const QStringList& names = {});

  std::vector<std::string> arguments_;
  help::HelpSystem& help_;
  RunFn run_;
  std::string summary_;  // what the last run wrote, shown in the status label's tool tip
  RunSettings settings_;
  std::optional<RunOutcome> creationOutcome_;
  bool closeQueued_ = false;
  std::string previewPath_;
  QPointer<PreviewWindow> preview_;
  std::string proposedInput_;
  FileDialogs* dialogs_;
  int fixValueBytes_ = 0;  // the bytes a number that ButtonFix converts with; 0: no fix
  ValueChoice choice_;
  std::string creationError_;  // the refusal of the command line the window started with
  int lastRateItem_ = 0;       // the rate item before "Другая…" was chosen
  QString creditText_;         // Label2's design text
  QString activityText_;       // Label2's text without the Values line; "": the credit line
  QStringList activityNames_;
};

// The program's main window while it runs.
extern TForm1* Form1;

}  // namespace quovel
