#include "frontend/window/Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWhatsThis>

#include "frontend/console.h"
#include "frontend/window/application.h"

namespace quovel {

TForm1* Form1 = nullptr;

namespace {

constexpr int kClientWidth = 415, kClientHeight = 223;
constexpr int kLeft = 220, kTop = 132;
constexpr const char* kHelpContextProperty = "HelpContext";
constexpr int kHelpButtonTopic = 101;  // Button2
constexpr int kEndButtonTopic = 102;   // Button1

constexpr const char* kChooseText = "Укажите требуемое качество и нажмите кнопку \"Старт\"";
constexpr const char* kRepeatCaption = "Программа уже сработала";
constexpr const char* kRepeatText = "Хотите снова преобразовать?";
constexpr const char* kCreditText =
    "Quovel 0.3 © 2001, автор Quovel. Программа бесплатная. Обновления ищите на странице "
    "проекта Quovel";

QString FromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
QColor ToQColor(Rgb c) {
  return QColor(c.r, c.g, c.b);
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

// Items for a rate or width beyond the lists', worded as theirs ("8000 Hz", "8-бит").
QString RateItem(uint32_t rate) {
  return QString::number(rate) + FromUtf8(" Hz");
}
QString BitsItem(int bits) {
  return QString::number(bits) + FromUtf8("-бит");
}

QComboBox* MakeList(QWidget* parent, const char* name, QRect geometry, const QStringList& items) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->setEditable(false);  // choice only, no typing
  list->addItems(items);
  list->setItemDelegate(new ItemHeight(kItemHeight, list));
  list->setGeometry(geometry);
  return list;
}

QPushButton* MakeButton(QWidget* parent, const char* name, QRect geometry, const char* caption,
                        const QFont& font) {
  auto* button = new QPushButton(FromUtf8(caption), parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  button->setFont(font);
  button->setAutoDefault(true);  // Enter presses the focused button
  return button;
}

}  // namespace

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAutoFillBackground(false);
}

void TLabel::SetTransparent(bool transparent) {
  transparent_ = transparent;
  setAutoFillBackground(!transparent);
  update();
}

void TLabel::SetColor(Rgb color) {
  color_ = color;
  QPalette p = palette();
  p.setColor(QPalette::Window, ToQColor(color));
  setPalette(p);
}

void TLabel::SetFontColor(Rgb color) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, ToQColor(color));
  setPalette(p);
}

void TLabel::mousePressEvent(QMouseEvent* event) {
  event->setAccepted(event->button() == Qt::LeftButton);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  if (rect().contains(event->position().toPoint()))
    emit clicked();
}

TForm1::TForm1(std::vector<std::string> arguments, help::HelpSystem& help, RunFn run)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowContextHelpButtonHint),
      arguments_(std::move(arguments)),
      help_(help),
      run_(std::move(run)) {
  CreateControls();
  CallHandler([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  setObjectName("Form1");
  setWindowTitle("Quovel 0.3");
  setFixedSize(kClientWidth, kClientHeight);
  move(kLeft, kTop);
  setProperty(kHelpContextProperty, kHelpContext);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  setFont(DesignFont(kSansSerif, 11));

  Button1 = MakeButton(this, "Button1", {212, 184, 89, 33}, "Конец", DesignFont(kSansSerif, 19));
  Button1->setProperty(kHelpContextProperty, kEndButtonTopic);
  Button2 = MakeButton(this, "Button2", {288, 8, 105, 33}, "Помощь",
                       DesignFont(kArialBlack, 12, QFont::Black));
  Button2->setProperty(kHelpContextProperty, kHelpButtonTopic);
  ComboBoxKHz = MakeList(this, "ComboBoxKHz", {15, 14, 95, 21},
                         {"8000 Hz", "11025 Hz", "22050 Hz", "44100 Hz"});
  ComboBoxMS = MakeList(this, "ComboBoxMS", {117, 14, 75, 21}, {"моно", "стерео"});
  ComboBoxBit = MakeList(this, "ComboBoxBit", {198, 14, 65, 21}, {"8-бит", "16-бит"});
  ButtonStart = MakeButton(this, "ButtonStart", {86, 184, 87, 32}, "Старт",
                           DesignFont(kSansSerif, 16, QFont::Bold));
  ButtonStart->setToolTip(FromUtf8("Нажмите чтобы запустить"));
  ButtonStart->setCursor(Qt::PointingHandCursor);

  Label1 = new TLabel(this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(48, 88, 297, 89);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setFont(DesignFont(kTahoma, 16, QFont::Bold));
  Label1->SetFontColor(kBlue);
  Label1->SetColor(kRed);
  Label1->SetTransparent(true);
  Label1->setText("Label1");

  Label2 = new TLabel(this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(8, 53, 401, 33);
  Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label2->setFont(DesignFont(kArial, 13, QFont::Bold, true));
  Label2->SetFontColor(kWhite);
  Label2->SetColor(kNavy);
  Label2->SetTransparent(false);
  Label2->setText(FromUtf8(kCreditText));

  setTabOrder(Button1, Button2);
  setTabOrder(Button2, ComboBoxKHz);
  setTabOrder(ComboBoxKHz, ComboBoxMS);
  setTabOrder(ComboBoxMS, ComboBoxBit);
  setTabOrder(ComboBoxBit, ButtonStart);
  Button1->setFocus();

  connect(Button1, &QPushButton::clicked, this,
          [this] { CallHandler([this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this,
          [this] { CallHandler([this] { Button2Click(); }); });
  connect(ButtonStart, &QPushButton::clicked, this,
          [this] { CallHandler([this] { ButtonStartClick(); }); });
  connect(Label1, &TLabel::clicked, this, [this] { CallHandler([this] { Label1Click(); }); });
  connect(Label2, &TLabel::clicked, this, [this] { CallHandler([this] { Label2Click(); }); });
  for (QWidget* control : std::initializer_list<QWidget*>{
           Button1, Button2, ComboBoxKHz, ComboBoxMS, ComboBoxBit, ButtonStart, Label1, Label2}) {
    control->installEventFilter(this);
  }
}

int TForm1::ExitStatus() const {
  if (!settings_.CommandLineMode)
    return kExitConverted;
  return creationOutcome_ ? ExitStatusOf(*creationOutcome_) : kExitFailed;
}

int TForm1::HelpContextOf(const QWidget* widget) {
  return widget == nullptr ? 0 : widget->property(kHelpContextProperty).toInt();
}

RunOutcome TForm1::Run() {
  WaitCursor wait;
  return run_ ? run_(settings_, *this) : RunAndReport(settings_, *this);
}

void TForm1::FormCreate() {
  settings_ = RunSettings{};
  ParseCommandLine(settings_, arguments_);
  if (settings_.CommandLineMode) {
    const int quality = settings_.QualityIndex;
    ComboBoxKHz->setEnabled(false);
    ComboBoxKHz->setCurrentIndex(quality / 4);
    ComboBoxMS->setEnabled(false);
    ComboBoxMS->setCurrentIndex((quality - 4 * ComboBoxKHz->currentIndex()) / 2);
    ComboBoxBit->setEnabled(false);
    ComboBoxBit->setCurrentIndex(quality - 4 * ComboBoxKHz->currentIndex() -
                                 2 * ComboBoxMS->currentIndex());
    ShowWideFormat();
    ButtonStart->setEnabled(false);
    creationOutcome_ = Run();
  } else {
    Label1->setText(FromUtf8(kChooseText));
    Label1->SetTransparent(false);
    Label1->SetColor(kBlack);
    ComboBoxKHz->setCurrentIndex(0);
    ComboBoxMS->setCurrentIndex(0);
    ComboBoxBit->setCurrentIndex(0);
  }
}

// A rate or width beyond the lists' own (/rate:N, /24, /32) is shown as an item of its own,
// added for this run only; a rate the list holds is selected there.
void TForm1::ShowWideFormat() {
  if (settings_.SampleRate != 0) {
    const QString item = RateItem(settings_.SampleRate);
    int at = ComboBoxKHz->findText(item);
    if (at < 0) {
      ComboBoxKHz->addItem(item);
      at = ComboBoxKHz->count() - 1;
    }
    ComboBoxKHz->setCurrentIndex(at);
  }
  if (settings_.SampleBits != 0) {
    ComboBoxBit->addItem(BitsItem(settings_.SampleBits));
    ComboBoxBit->setCurrentIndex(ComboBoxBit->count() - 1);
  }
}

bool TForm1::AskRepeat() {
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(kRepeatCaption), FromUtf8(kRepeatText),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName("RepeatQuestion");
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.button(QMessageBox::Yes)->setText(FromUtf8("Да"));
  box.button(QMessageBox::No)->setText(FromUtf8("Нет"));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void TForm1::ButtonStartClick() {
  if (settings_.Converted && !AskRepeat())
    return;
  const int rate = ComboBoxKHz->currentIndex();
  const int channels = ComboBoxMS->currentIndex();
  const int bits = ComboBoxBit->currentIndex();
  settings_.QualityText = std::string(QualityTexts.at(size_t(rate))) +
                          std::string(QualityTexts.at(size_t(4 + channels))) +
                          std::string(QualityTexts.at(size_t(6 + bits)));
  settings_.QualityIndex = rate * 4 + channels * 2 + bits;
  Run();
}

void TForm1::Button1Click() {
  close();
}

void TForm1::Button2Click() {
  help_.ShowContents();
}

void TForm1::FormClick() {
  help_.ShowPopup(kHelpContext);
}
void TForm1::Label1Click() {
  help_.ShowPopup(kHelpContext);
}
void TForm1::Label2Click() {
  help_.ShowPopup(kHelpContext);
}

void TForm1::FormPaint() {
  if (!settings_.CloseOnShow || closeQueued_)
    return;
  // Closed from the event loop, once this paint is over.
  closeQueued_ = true;
  QTimer::singleShot(0, this, &QWidget::close);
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
  Label1->setText(FromUtf8(text));
}
void TForm1::SetStatusTransparent(bool transparent) {
  Label1->SetTransparent(transparent);
}
void TForm1::SetStatusColor(Rgb color) {
  Label1->SetColor(color);
}
void TForm1::SetActivityText(const std::string& text) {
  Label2->setText(FromUtf8(text));
}
void TForm1::ShowHelpTopic(int topic) {
  help_.ShowTopic(topic);
}
void TForm1::SetFailureReason(const std::string& reason) {
  Label1->setToolTip(FromUtf8(reason));
}

bool TForm1::HandleHelpEvent(QWidget* control, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() != Qt::Key_F1)
        return false;
      if (key->modifiers() == Qt::NoModifier) {
        CallHandler([&] { ContextHelp(control); });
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
      CallHandler([&] { ContextHelp(control); });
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
  CallHandler([this] { FormPaint(); });
}

void TForm1::mousePressEvent(QMouseEvent* event) {
  event->setAccepted(event->button() == Qt::LeftButton);
}

void TForm1::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mouseReleaseEvent(event);
  if (rect().contains(event->position().toPoint()))
    CallHandler([this] { FormClick(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  emit closed();
}

}  // namespace quovel
