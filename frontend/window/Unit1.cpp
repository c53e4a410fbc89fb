#include "frontend/window/Unit1.h"

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <QWhatsThis>
#include <iostream>
#include <limits>

#include "frontend/console.h"
#include "frontend/preview/preview_window.h"
#include "frontend/version.h"
#include "frontend/window/accessibility.h"
#include "frontend/window/application.h"
#include "frontend/window/drops.h"
#include "frontend/window/file_choice.h"
#include "frontend/window/file_dialogs.h"
#include "frontend/window/values_dialog.h"
#include "frontend/window/window_settings.h"

namespace quovel {

TForm1* Form1 = nullptr;

namespace {

constexpr int kClientWidth = 415, kClientHeight = 223;
constexpr int kLeft = 220, kTop = 132;
constexpr const char* kHelpContextProperty = "HelpContext";
// The warning line: dark amber on pale yellow.
constexpr Rgb kWarningText{128, 64, 0};
constexpr Rgb kWarningBackground{255, 244, 200};

// The main window's context menu.
constexpr const char* kListenText = QT_TRANSLATE_NOOP("quovel::TForm1", "Прослушать");
constexpr const char* kWaveformText = QT_TRANSLATE_NOOP("quovel::TForm1", "Показать форму волны");
constexpr const char* kOpenFolderText = QT_TRANSLATE_NOOP("quovel::TForm1", "Открыть папку");

// Prompts and refusals about the files; %1 and %2 stand for file names.
constexpr const char* kInputNamedText = QT_TRANSLATE_NOOP("quovel::TForm1", "Исходный файл: %1");
constexpr const char* kWillCreateText =
    QT_TRANSLATE_NOOP("quovel::TForm1", "Будет создан %1 из %2");
constexpr const char* kReadyText =
    QT_TRANSLATE_NOOP("quovel::TForm1", "Нажмите кнопку \"Старт\", чтобы преобразовать %1");
// A text marked with QT_TRANSLATE_NOOP above, in the window's language.
QString Text(const char* text) {
  return QCoreApplication::translate("quovel::TForm1", text);
}

// A font by its character height in pixels: the design's family first, then look-alikes
// that free systems carry.
QFont DesignFont(const QStringList& families, int pixels, QFont::Weight weight = QFont::Normal,
                 bool italic = false) {
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setWeight(weight);
  font.setItalic(italic);
  return font;
}
const QStringList kSansSerif = {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arimo",
                                "DejaVu Sans"};
const QStringList kArial = {"Arial", "Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans"};
const QStringList kArialBlack = {"Arial Black", "Liberation Sans", "DejaVu Sans"};
const QStringList kTahoma = {"Tahoma", "DejaVu Sans", "Verdana", "Liberation Sans"};

// The wait cursor for as long as a conversion runs.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The lists' items, each 13 pixels high.
class ItemHeight : public QStyledItemDelegate {
 public:
  ItemHeight(int pixels, QObject* parent) : QStyledItemDelegate(parent), pixels_(pixels) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), pixels_};
  }

 private:
  int pixels_;
};
constexpr int kItemHeight = 13;

// Items for a rate beyond the design's, worded as theirs ("8000 Hz").
QString RateItem(uint32_t rate) {
  return QString::number(rate) + QString(" Hz");
}
// The rate list: the design's four rates, two more, the rates asked for, then "Другая…",
// whose item data is 0; every other item's is its rate.
constexpr uint32_t kMoreRates[] = {48000, 96000};
// The bits list's items hold the option each stands for.
constexpr const char* kBitsOptions[] = {"/8", "/16", "/24", "/32", "/float"};

QComboBox* MakeList(QWidget* parent, const char* name, const QString& accessibleName,
                    QRect geometry, const QStringList& items) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->setAccessibleName(accessibleName);  // a screen reader says it before the chosen item
  list->setEditable(false);                 // choice only, no typing
  list->addItems(items);
  list->setItemDelegate(new ItemHeight(kItemHeight, list));
  list->setGeometry(geometry);
  return list;
}

QPushButton* MakeButton(QWidget* parent, const char* name, QRect geometry, const QString& caption,
                        const QFont& font) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  button->setFont(font);
  button->setAutoDefault(true);  // Enter presses the focused button
  return button;
}

}  // namespace

TForm1::TForm1(std::vector<std::string> arguments, help::HelpSystem& help, RunFn run)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowContextHelpButtonHint),
      arguments_(std::move(arguments)),
      help_(help),
      run_(std::move(run)),
      dialogs_(&PlatformFileDialogs()) {
  InstallAccessibility();
  CreateControls();
  Guarded<&TForm1::FormCreate>();
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  setObjectName("Form1");
  setWindowTitle(QString("Quovel ") + kVersion);
  setFixedSize(kClientWidth, kClientHeight);
  move(kLeft, kTop);
  setProperty(kHelpContextProperty, kHelpTopicWindow);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  setFont(DesignFont(kSansSerif, 11));

  Button1 =
      MakeButton(this, "Button1", {212, 184, 89, 33}, tr("Конец"), DesignFont(kSansSerif, 19));
  Button1->setProperty(kHelpContextProperty, kHelpTopicEndButton);
  Button2 = MakeButton(this, "Button2", {288, 8, 105, 33}, tr("Помощь"),
                       DesignFont(kArialBlack, 12, QFont::Black));
  Button2->setProperty(kHelpContextProperty, kHelpTopicHelpButton);
  ComboBoxKHz = MakeList(this, "ComboBoxKHz", tr("Частота"), {15, 14, 95, 21},
                         {"8000 Hz", "11025 Hz", "22050 Hz", "44100 Hz"});
  for (size_t r = 0; r < kSampleRates.size(); ++r)
    ComboBoxKHz->setItemData(int(r), kSampleRates[r]);
  for (uint32_t rate : kMoreRates)
    ComboBoxKHz->addItem(RateItem(rate), rate);
  ComboBoxKHz->addItem(tr("Другая…"), 0u);
  ComboBoxMS =
      MakeList(this, "ComboBoxMS", tr("Каналы"), {117, 14, 75, 21}, {tr("моно"), tr("стерео")});
  ComboBoxBit = MakeList(this, "ComboBoxBit", tr("Разрядность"), {198, 14, 65, 21},
                         {tr("8-бит"), tr("16-бит"), tr("24-бит"), tr("32-бит"), tr("32-плав")});
  for (int i = 0; i < ComboBoxBit->count(); ++i)
    ComboBoxBit->setItemData(i, QString(kBitsOptions[i]));
  // The float item's short text in full.
  ComboBoxBit->setItemData(ComboBoxBit->count() - 1,
                           tr("32-битные отсчёты с плавающей точкой: числа от −1 до 1"),
                           Qt::ToolTipRole);
  // The open lists are as wide as their longest item.
  for (QComboBox* list : {ComboBoxKHz, ComboBoxBit})
    list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0) + 8);
  ButtonStart = MakeButton(this, "ButtonStart", {86, 184, 87, 32}, tr("Старт"),
                           DesignFont(kSansSerif, 16, QFont::Bold));
  ButtonStart->setToolTip(tr("Нажмите чтобы запустить"));
  ButtonStart->setCursor(Qt::PointingHandCursor);

  Label1 = new TLabel(this);
  Label1->setObjectName("Label1");
  Label1->setAccessibleDescription(tr("Состояние"));
  Label1->SetAnnounced(true);
  Label1->setGeometry(48, 88, 297, 89);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setFont(DesignFont(kTahoma, 16, QFont::Bold));
  Label1->SetFontColor(kBlue);
  Label1->SetColor(kRed);
  Label1->SetTransparent(true);
  Label1->ShowText("Label1");

  Label2 = new TLabel(this);
  Label2->setObjectName("Label2");
  Label2->setAccessibleDescription(tr("Ход работы"));
  Label2->setGeometry(8, 53, 401, 33);
  Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label2->setFont(DesignFont(kArial, 13, QFont::Bold, true));
  Label2->SetFontColor(kWhite);
  Label2->SetColor(kNavy);
  Label2->SetTransparent(false);
  creditText_ =
      tr("Quovel %1 © 2001, автор Quovel. Программа бесплатная. Обновления ищите на странице "
         "проекта Quovel")
          .arg(kVersion);
  Label2->ShowText(creditText_);

  // After the design's controls: the warnings of a successful run, in sight, and their fix.
  LabelWarning = new TLabel(this);
  LabelWarning->setObjectName("LabelWarning");
  LabelWarning->setGeometry(8, 150, 401, 30);
  LabelWarning->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  LabelWarning->setFont(DesignFont(kTahoma, 11, QFont::Bold));
  LabelWarning->SetFontColor(kWarningText);
  LabelWarning->SetColor(kWarningBackground);
  LabelWarning->SetTransparent(false);
  LabelWarning->setAccessibleDescription(tr("Предупреждение"));
  LabelWarning->SetAnnounced(true);
  LabelWarning->hide();
  ButtonFix = MakeButton(this, "ButtonFix", {306, 184, 103, 32}, tr("Исправить"),
                         DesignFont(kSansSerif, 13, QFont::Bold));
  ButtonFix->hide();

  setTabOrder(Button1, Button2);
  setTabOrder(Button2, ComboBoxKHz);
  setTabOrder(ComboBoxKHz, ComboBoxMS);
  setTabOrder(ComboBoxMS, ComboBoxBit);
  setTabOrder(ComboBoxBit, ButtonStart);
  // Below the status, left of Start: what the numbers are.
  ButtonValues = MakeButton(this, "ButtonValues", {8, 184, 72, 32}, tr("Значения…"),
                            DesignFont(kSansSerif, 11));
  ButtonValues->setAccessibleName(tr("Значения"));
  ButtonValues->setProperty(kHelpContextProperty, kHelpTopicValues);
  setTabOrder(ButtonStart, ButtonFix);
  setTabOrder(ButtonFix, ButtonValues);
  Button1->setFocus();

  connect(Button1, &QPushButton::clicked, this, &TForm1::Guarded<&TForm1::Button1Click>);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Guarded<&TForm1::Button2Click>);
  connect(ButtonStart, &QPushButton::clicked, this, &TForm1::Guarded<&TForm1::ButtonStartClick>);
  connect(ButtonFix, &QPushButton::clicked, this, &TForm1::Guarded<&TForm1::ButtonFixClick>);
  connect(ButtonValues, &QPushButton::clicked, this, &TForm1::Guarded<&TForm1::ButtonValuesClick>);
  connect(ComboBoxKHz, &QComboBox::activated, this,
          [this](int item) { Guarded<&TForm1::RateActivated>(item); });
  connect(Label1, &TLabel::clicked, this, &TForm1::Guarded<&TForm1::Label1Click>);
  connect(Label2, &TLabel::clicked, this, &TForm1::Guarded<&TForm1::Label2Click>);
  ShortcutOpen = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
  ShortcutOpen->setObjectName("ShortcutOpen");
  connect(ShortcutOpen, &QShortcut::activated, this,
          &TForm1::Guarded<&TForm1::ShortcutOpenActivated>);
  CreatePopupMenu();
  // Shift+F10, as the menu key: the context menu from the keyboard.
  ShortcutMenu = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
  ShortcutMenu->setObjectName("ShortcutMenu");
  connect(ShortcutMenu, &QShortcut::activated, this,
          &TForm1::Guarded<&TForm1::ShortcutMenuActivated>);
  for (QWidget* control :
       std::initializer_list<QWidget*>{Button1, Button2, ComboBoxKHz, ComboBoxMS, ComboBoxBit,
                                       ButtonStart, Label1, Label2, ButtonValues}) {
    control->installEventFilter(this);
  }
}

int TForm1::ExitStatus() const {
  if (!settings_.CommandLineMode)
    return kExitSuccess;
  return creationOutcome_ ? ExitStatusOf(*creationOutcome_) : kExitFailed;
}

int TForm1::HelpContextOf(const QWidget* widget) {
  return widget == nullptr ? 0 : widget->property(kHelpContextProperty).toInt();
}

void TForm1::CreatePopupMenu() {
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  ActionListen = PopupMenu->addAction(Text(kListenText));
  ActionListen->setObjectName("ActionListen");
  ActionListen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  addAction(ActionListen);  // the shortcut works with the menu closed
  ActionWaveform = PopupMenu->addAction(Text(kWaveformText));
  ActionWaveform->setObjectName("ActionWaveform");
  ActionOpenFolder = PopupMenu->addAction(Text(kOpenFolderText));
  ActionOpenFolder->setObjectName("ActionOpenFolder");
  for (QAction* action : {ActionListen, ActionWaveform, ActionOpenFolder})
    action->setEnabled(false);  // until a conversion succeeds
  connect(ActionListen, &QAction::triggered, this, &TForm1::Guarded<&TForm1::ListenClick>);
  connect(ActionWaveform, &QAction::triggered, this, &TForm1::Guarded<&TForm1::WaveformClick>);
  connect(ActionOpenFolder, &QAction::triggered, this, &TForm1::Guarded<&TForm1::OpenFolderClick>);
}

RunOutcome TForm1::Run(ReportView& view) {
  WaitCursor wait;
  // The last run's warnings and fix give way to this run's.
  LabelWarning->hide();
  ButtonFix->hide();
  fixValueBytes_ = 0;
  // Asked before the run, which may replace the file standard output is redirected to.
  const bool streamed =
      settings_.OutputPath == kStandardStream || OutputIsStandardOutput(settings_);
  const RunOutcome outcome = run_ ? run_(settings_, view) : RunAndReport(settings_, view);
  if (outcome == RunOutcome::kConverted) {
    if (preview_ != nullptr)
      preview_->close();  // it shows the file as it was
    // Only a regular file can be shown and played again: not the standard output (whose name
    // "-" is no file of the current folder), a FIFO or a device.
    struct stat st {};
    const bool regular =
        !streamed && stat(settings_.OutputPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    previewPath_ = regular ? settings_.OutputPath : std::string();
    for (QAction* action : {ActionListen, ActionWaveform, ActionOpenFolder})
      action->setEnabled(regular);
  }
  return outcome;
}

void TForm1::FormCreate() {
  settings_ = RunSettings{};
  ParseCommandLine(settings_, arguments_);
  creationError_ = settings_.CommandLineError;
  // A single argument is not parsed, as on the command line.
  const std::optional<ValueChoice> given =
      arguments_.size() >= 2 ? ValueChoiceOf(arguments_) : std::nullopt;
  if (settings_.CommandLineMode) {
    choice_ = given.value_or(ValueChoice{});
    ButtonValues->setEnabled(false);
    const int quality = settings_.QualityIndex;
    ComboBoxKHz->setEnabled(false);
    // Only the design's four rates are rows of the quality table ("Другая…" and the rates
    // after them are none).
    ComboBoxKHz->setCurrentIndex(quality / 4 < int(kSampleRates.size()) ? quality / 4 : -1);
    ComboBoxMS->setEnabled(false);
    ComboBoxMS->setCurrentIndex((quality - 4 * ComboBoxKHz->currentIndex()) / 2);
    ComboBoxBit->setEnabled(false);
    ComboBoxBit->setCurrentIndex(quality - 4 * ComboBoxKHz->currentIndex() -
                                 2 * ComboBoxMS->currentIndex());
    ShowWideFormat();
    ButtonStart->setEnabled(false);
    ShortcutOpen->setEnabled(false);
    setAcceptDrops(false);
    // The terminal that started the program hears the report too, as on the console.
    RecordingView terminal(*this);
    const bool toStandardOutput = OutputIsStandardOutput(settings_);
    creationOutcome_ = Run(terminal);
    PrintReport(terminal, *creationOutcome_, toStandardOutput, std::cout, std::cerr, nullptr);
  } else {
    Label1->ShowText(tr("Укажите требуемое качество и нажмите кнопку \"Старт\""));
    Label1->SetTransparent(false);
    Label1->SetColor(kBlack);
    ComboBoxKHz->setCurrentIndex(0);
    ComboBoxMS->setCurrentIndex(0);
    ComboBoxBit->setCurrentIndex(0);
    // The command line's values and float samples, else the choice kept from the last run.
    choice_ = given ? *given : KeptValueChoice().value_or(ValueChoice{});
    if (settings_.FloatSamples)
      ComboBoxBit->setCurrentIndex(ComboBoxBit->findData(QString("/float")));
    ButtonValues->setEnabled(true);
    ShortcutOpen->setEnabled(true);
    setAcceptDrops(true);
    // One file named, as a file manager's "Open with" passes it: the input for Start.
    if (arguments_.size() == 1 && MatchOption(arguments_[0]) < 0 && IsReadableFile(arguments_[0])) {
      ProposeInput(arguments_[0]);
    }
  }
  ShowValues();
}

// The rate, width or float samples of /rate:N, /24, /32 and /float: a rate beyond the list's
// own gets an item of its own, for this run only.
void TForm1::ShowWideFormat() {
  if (settings_.SampleRate != 0)
    SelectRate(settings_.SampleRate);
  if (settings_.SampleBits != 0)
    ComboBoxBit->setCurrentIndex(ComboBoxBit->findData(QString("/%1").arg(settings_.SampleBits)));
  if (settings_.FloatSamples)
    ComboBoxBit->setCurrentIndex(ComboBoxBit->findData(QString("/float")));
}

void TForm1::SelectRate(uint32_t rate) {
  const int other = ComboBoxKHz->count() - 1;
  int at = ComboBoxKHz->findData(rate);
  if (at < 0 || at == other) {
    ComboBoxKHz->insertItem(other, RateItem(rate), rate);
    at = other;
  }
  ComboBoxKHz->setCurrentIndex(at);
  lastRateItem_ = at;
}

void TForm1::RateActivated(int item) {
  if (item != ComboBoxKHz->count() - 1) {
    lastRateItem_ = item;
    return;
  }
  QInputDialog question(this);
  question.setObjectName("RateQuestion");
  question.setWindowTitle(tr("Другая частота"));
  question.setLabelText(tr("Частота, Гц (отсчётов в секунду):"));
  question.setInputMode(QInputDialog::IntInput);
  // The command line takes rates up to 4294967295; the field holds up to 2147483647, far
  // above any sound card's.
  question.setIntRange(1, std::numeric_limits<int>::max());
  const uint32_t kept = KeptOtherRate();
  question.setIntValue(kept >= 1 && kept <= uint32_t(std::numeric_limits<int>::max())
                           ? int(kept)
                           : int(kMoreRates[0]));
  question.setOkButtonText(tr("ОК"));
  question.setCancelButtonText(tr("Отмена"));
  question.setWindowModality(Qt::ApplicationModal);
  if (question.exec() != QDialog::Accepted) {
    ComboBoxKHz->setCurrentIndex(lastRateItem_);  // as it was before
    return;
  }
  const auto rate = static_cast<uint32_t>(question.intValue());
  KeepOtherRate(rate);
  SelectRate(rate);
}

void TForm1::ButtonValuesClick() {
  ValuesDialog dialog(choice_, this);
  if (dialog.exec() != QDialog::Accepted)
    return;
  choice_ = dialog.Choice();
  KeepValueChoice(choice_);
  ShowValues();
}

void TForm1::ShowValues() {
  ButtonValues->setToolTip(ValuesDialog::Words(choice_));
  ShowActivity(activityText_, activityNames_);
}

void TForm1::ShowActivity(const QString& text, const QStringList& names) {
  activityText_ = text;
  activityNames_ = names;
  const QString values = ValuesDialog::Meaning(choice_);
  if (text.isEmpty())
    Label2->ShowText(values.isEmpty() ? creditText_ : values);
  else
    Label2->ShowText(values.isEmpty() ? text : text + "\n" + values, names);
}

std::vector<std::string> TForm1::ChosenOptions() const {
  std::vector<std::string> options;
  const int rateItem = ComboBoxKHz->currentIndex();
  const uint32_t rate = ComboBoxKHz->currentData().toUInt();
  if (rateItem >= 0 && rateItem < int(kSampleRates.size()))
    options.push_back(std::string(OptionTable[rateItem].text));  // "/8k" to "/44k"
  else
    options.push_back(std::string(FindOption("/rate:")->text) + std::to_string(rate));
  options.push_back(ComboBoxMS->currentIndex() == 1 ? "/stereo" : "/mono");
  options.push_back(ComboBoxBit->currentData().toString().toStdString());
  for (std::string& option : ValueOptions(choice_))
    options.push_back(std::move(option));
  return options;
}

bool TForm1::AskRepeat() {
  QMessageBox box(QMessageBox::NoIcon, tr("Программа уже сработала"),
                  tr("Хотите снова преобразовать?"), QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName("RepeatQuestion");
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.button(QMessageBox::Yes)->setText(tr("Да"));
  box.button(QMessageBox::No)->setText(tr("Нет"));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

bool TForm1::ChooseFiles(bool askInput) {
  const std::optional<ChosenFiles> chosen =
      quovel::ChooseFiles(*dialogs_, this, proposedInput_, settings_.InputPath, askInput);
  if (!chosen)
    return false;
  settings_.InputPath = chosen->input;
  settings_.OutputPath = chosen->output;
  settings_.FileCount = 2;
  proposedInput_.clear();
  return true;
}

void TForm1::ProposeInput(const std::string& path) {
  proposedInput_ = path;
  // The names of an earlier run give way to the new input.
  settings_.InputPath.clear();
  settings_.OutputPath.clear();
  settings_.FileCount = 0;
  const QString name = PathText(path);
  ShowActivity(Text(kInputNamedText).arg(name), {name});
}

void TForm1::ShowStatusPrompt(const QString& text, const QStringList& names) {
  Label1->ShowText(text, names);
  Label1->SetNote({});
  Label1->SetTransparent(false);
  Label1->SetColor(kBlack);
}

void TForm1::ButtonStartClick() {
  if (settings_.Converted && !AskRepeat())
    return;
  // Without two file names the window asks for them; cancelled, the run reports that there
  // are none.
  if (!settings_.CommandLineMode && settings_.FileCount < 2)
    ChooseFiles(false);
  ConvertWithChosenQuality();
}

void TForm1::ConvertWithChosenQuality() {
  // Through the command line's options and parser: the window reads a file as the command
  // line with the same choices does.
  ApplyOptions(settings_, ChosenOptions(), creationError_);
  Run(*this);
}

void TForm1::ButtonFixClick() {
  // The action says what it does: the same files again, each number now as many bytes as a
  // sample holds; no repeat question. The fix is the option that says so ("/int16"), taken
  // as the command line takes it: into the Values choice, and in command-line mode after the
  // window's own arguments.
  const int bytes = fixValueBytes_;
  if (bytes == 0)
    return;
  const std::string fix = "/int" + std::to_string(8 * bytes);
  const std::optional<ValueChoice> fixed = ValueChoiceOf({fix});
  if (!fixed)
    return;
  const std::string columns = choice_.columns;
  choice_ = *fixed;
  choice_.columns = columns;
  ShowValues();
  if (settings_.CommandLineMode) {
    std::vector<std::string> arguments = arguments_;
    arguments.push_back(fix);
    RunSettings again;
    ParseCommandLine(again, arguments);
    again.Converted = settings_.Converted;
    settings_ = std::move(again);
    Run(*this);
  } else {
    KeepValueChoice(choice_);
    ConvertWithChosenQuality();
  }
}

void TForm1::Button1Click() {
  close();
}

void TForm1::Button2Click() {
  help_.ShowContents();
}

void TForm1::FormClick() {
  help_.ShowPopup(kHelpTopicWindow);
}
void TForm1::Label1Click() {
  help_.ShowPopup(kHelpTopicWindow);
}
void TForm1::Label2Click() {
  help_.ShowPopup(kHelpTopicWindow);
}

void TForm1::FormPaint() {
  if (!settings_.CloseOnShow || closeQueued_)
    return;
  // Closed from the event loop, once this paint is over.
  closeQueued_ = true;
  QTimer::singleShot(0, this, &QWidget::close);
}

void TForm1::ListenClick() {
  OpenPreview(true);
}
void TForm1::WaveformClick() {
  OpenPreview(false);
}

PreviewWindow* TForm1::Preview() const {
  return preview_;
}

void TForm1::OpenPreview(bool play) {
  if (previewPath_.empty())
    return;
  if (preview_ == nullptr || preview_->Path() != previewPath_) {
    if (preview_ != nullptr)
      preview_->close();
    preview_ = new PreviewWindow(previewPath_, this);
    preview_->setAttribute(Qt::WA_DeleteOnClose);
  }
  preview_->show();
  preview_->raise();
  preview_->activateWindow();
  if (play)
    preview_->Play();
}

void TForm1::OpenFolderClick() {
  if (previewPath_.empty())
    return;
  const QFileInfo output(QFile::decodeName(previewPath_.c_str()));
  QDesktopServices::openUrl(QUrl::fromLocalFile(output.absoluteDir().absolutePath()));
}

void TForm1::ShortcutOpenActivated() {
  if (settings_.CommandLineMode || !ChooseFiles(true))
    return;
  const QString input = QString::fromStdString(settings_.InputPath),
                output = QString::fromStdString(settings_.OutputPath);
  ShowActivity(Text(kWillCreateText).arg(output, input), {output, input});
  const QString name = QFileInfo(input).fileName();
  ShowStatusPrompt(Text(kReadyText).arg(name), {name});
}

void TForm1::ShortcutMenuActivated() {
  // Below the focused control, as the menu key places it.
  const QWidget* at = focusWidget() != nullptr ? focusWidget() : Label1;
  PopupMenu->popup(at->mapToGlobal(QPoint(0, at->height())));
}

void TForm1::FormDragOver(QDragEnterEvent* event) {
  if (!settings_.CommandLineMode && event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TForm1::FormDragDrop(QDropEvent* event) {
  event->ignore();
  if (settings_.CommandLineMode || !event->mimeData()->hasUrls())
    return;
  const DropCheck drop = CheckDrop(*event->mimeData());
  if (drop.path.empty()) {
    ShowStatusPrompt(drop.refusal, drop.names);
    return;
  }
  event->acceptProposedAction();
  ProposeInput(drop.path);
  const QString name = QFileInfo(PathText(drop.path)).fileName();
  ShowStatusPrompt(Text(kReadyText).arg(name), {name});
}

void TForm1::ContextHelp(QWidget* control) {
  QWidget* owner = control;
  while (owner != nullptr && owner != this && HelpContextOf(owner) == 0) {
    owner = owner->parentWidget();
  }
  if (owner == nullptr)
    owner = this;
  const QPoint corner = owner->mapToGlobal(QPoint(0, 0));
  help_.SetPopupPosition(corner.x(), corner.y());
  help_.ShowPopup(HelpContextOf(owner));
}

void TForm1::SetStatusText(const std::string& text) {
  Label1->ShowText(QString::fromStdString(text), {QString::fromStdString(settings_.OutputPath),
                                                  QString::fromStdString(settings_.InputPath)});
}
void TForm1::SetStatusTransparent(bool transparent) {
  Label1->SetTransparent(transparent);
}
void TForm1::SetStatusColor(Rgb color) {
  Label1->SetColor(color);
}
void TForm1::SetActivityText(const std::string& text) {
  ShowActivity(QString::fromStdString(text), {QString::fromStdString(settings_.OutputPath),
                                              QString::fromStdString(settings_.InputPath)});
}
void TForm1::ShowHelpTopic(int topic) {
  help_.ShowTopic(topic);
}
void TForm1::SetSummary(const std::string& summary) {
  summary_ = summary;
}
void TForm1::OfferValueBytes(int bytes) {
  fixValueBytes_ = bytes;
  if (bytes == 0)
    return;
  const QString action = tr("Преобразовать как %1-битные отсчёты").arg(8 * bytes);
  ButtonFix->setAccessibleName(action);
  ButtonFix->setToolTip(action);
  ButtonFix->show();
}

void TForm1::SetFailureReason(const std::string& reason) {
  const std::string both =
      summary_.empty() || reason.empty() ? summary_ + reason : summary_ + "\n" + reason;
  Label1->SetNote(QString::fromStdString(both));
  // After a success the warnings are in sight, not only in the tool tip; a failure's reason
  // stays with the red status.
  if (!summary_.empty() && !reason.empty()) {
    LabelWarning->ShowTextCut(QString::fromStdString(reason).replace('\n', ' '));
    LabelWarning->show();
    LabelWarning->raise();
  }
}

bool TForm1::HandleHelpEvent(QWidget* control, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() != Qt::Key_F1)
        return false;
      if (key->modifiers() == Qt::NoModifier) {
        Guarded<&TForm1::ContextHelp>(control);
        return true;
      }
      if (key->modifiers() == Qt::ShiftModifier) {
        QWhatsThis::enterWhatsThisMode();
        return true;
      }
      return false;
    }
    case QEvent::QueryWhatsThis:
      event->accept();
      return true;
    case QEvent::WhatsThis:
      event->accept();
      Guarded<&TForm1::ContextHelp>(control);
      // One click answers one question. Left from the event loop: the mode's own event
      // filter is still running this click.
      QTimer::singleShot(0, [] { QWhatsThis::leaveWhatsThisMode(); });
      return true;
    default:
      return false;
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched->isWidgetType() && HandleHelpEvent(static_cast<QWidget*>(watched), event)) {
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool TForm1::event(QEvent* event) {
  // What reaches the window itself: its bare background, or a key no control took.
  if (HandleHelpEvent(this, event))
    return true;
  return QWidget::event(event);
}

void TForm1::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  Guarded<&TForm1::FormPaint>();
}

void TForm1::mousePressEvent(QMouseEvent* event) {
  event->setAccepted(event->button() == Qt::LeftButton);
}

void TForm1::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mouseReleaseEvent(event);
  if (rect().contains(event->position().toPoint()))
    Guarded<&TForm1::FormClick>();
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  PopupMenu->popup(event->globalPos());
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  FormDragOver(event);
}

void TForm1::dropEvent(QDropEvent* event) {
  Guarded<&TForm1::FormDragDrop>(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  emit closed();
}

}  // namespace quovel
