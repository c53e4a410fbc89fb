/*
 * Shows help pages in two top-level widgets: a browsing window with a history, and a pop-up for
 * single topics. Requests are dispatched by command number, and both widgets get their HTML from
 * the same page lookup, which loads the help file on first use. The widgets are built when first
 * needed and then reused. A link followed in either one ends up in the window. A pop-up position
 * holds for one pop-up only, so it must be requested before the pop-up it is meant for.
 */
#include "frontend/help/help_viewer.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace quovel::help {
namespace {

QString FromUtf8(const std::string& s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

constexpr int kWindowWidth = 560, kWindowHeight = 460;
constexpr int kPopupWidth = 360;

// "page:N" -> N, or -1.
int PageOfLink(const QString& href) {
  // The five characters of "page:" are cut off and the rest must be a whole number: "page:16"
  // gives 16, while "page:", "page:x" and "page:-3" give -1, which OpenLink ignores.
  if (!href.startsWith(QLatin1String("page:")))
    return -1;
  bool ok = false;
  const int page = href.mid(5).toInt(&ok);
  return ok && page >= 0 ? page : -1;
}

}  // namespace

HelpViewer::HelpViewer(std::string programDirectory)
    : programDirectory_(std::move(programDirectory)) {}

// With a result handed in, Loaded() never searches the disk.
HelpViewer::HelpViewer(LoadResult loaded) : loaded_(std::move(loaded)) {}

HelpViewer::~HelpViewer() {
  // Neither widget has a parent that would delete it, so the viewer does.
  delete window_;
  delete popup_;
}

QWidget* HelpViewer::Window() const {
  return window_;
}
QWidget* HelpViewer::Popup() const {
  return popup_;
}

const LoadResult& HelpViewer::Loaded() {
  // A failed load is kept as well: later requests show the same error without looking for the file
  // again.
  if (!loaded_)
    loaded_ = FindAndLoadHelpFile(programDirectory_);
  return *loaded_;
}

void HelpViewer::Request(const HelpRequest& request) {
  switch (request.command) {
    case kHelpContext:
      ShowInWindow(request.data);
      break;
    case kHelpFinder:
      ShowInWindow(kContentsPage);
      break;
    case kHelpContextPopup:
      OpenPopup(request.data);
      break;
    case kHelpSetPopupPos:
      popupPosition_ = QPoint(request.x, request.y);
      break;
    case kHelpQuit:
      // Closing only hides the widgets, as neither is set to delete itself on close; a later
      // request shows them again.
      if (popup_)
        popup_->close();
      if (window_)
        window_->close();
      break;
    default:
      break;  // commands the program does not use
  }
}

// Returns something to show in every case: the page, or an error as a small page with `found`
// false. An empty path tells a file that was not found from one that was found but could not be
// read.
QString HelpViewer::PageHtml(int page, bool* found) {
  const LoadResult& loaded = Loaded();
  *found = false;
  if (!loaded.ok) {
    const QString error = FromUtf8(loaded.error);
    const QString text =
        loaded.path.empty()
            ? tr("Не найден файл помощи: %1").arg(error)
            : tr("Файл помощи %1 повреждён или не читается: %2.").arg(FromUtf8(loaded.path), error);
    return FromUtf8(MessageAsHtml(tr("Помощь недоступна").toStdString(), text.toStdString()));
  }
  const Page* p = loaded.document.Find(page);
  if (p == nullptr) {
    return FromUtf8(MessageAsHtml(tr("Раздел не найден").toStdString(),
                                  tr("В файле помощи %1 нет раздела %2.")
                                      .arg(FromUtf8(loaded.path), QString::number(page))
                                      .toStdString()));
  }
  *found = true;
  return FromUtf8(PageAsHtml(*p));
}

void HelpViewer::EnsureWindow() {
  if (window_)
    return;
  window_ = new QWidget(nullptr, Qt::Window);
  // An open help window does not keep the application running once its other windows are closed.
  window_->setAttribute(Qt::WA_QuitOnClose, false);
  window_->setObjectName("HelpWindow");
  window_->setWindowTitle(tr("Помощь: Quovel"));
  window_->resize(kWindowWidth, kWindowHeight);
  auto* contents = new QPushButton(tr("Содержание"), window_);
  contents->setObjectName("HelpContentsButton");
  backButton_ = new QPushButton(tr("Назад"), window_);
  backButton_->setObjectName("HelpBackButton");
  browser_ = new QTextBrowser(window_);
  // The browser would otherwise try to load "page:N" as a document itself; it still reports the
  // click, which goes to OpenLink.
  browser_->setOpenLinks(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents);
  buttons->addWidget(backButton_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(window_);
  layout->addLayout(buttons);
  layout->addWidget(browser_);
  connect(contents, &QPushButton::clicked, this, [this] { ShowInWindow(kContentsPage); });
  connect(backButton_, &QPushButton::clicked, this, &HelpViewer::Back);
  connect(browser_, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& url) { OpenLink(url.toString()); });
}

void HelpViewer::ShowInWindow(int page, bool remember) {
  EnsureWindow();
  bool found;
  browser_->setHtml(PageHtml(page, &found));
  // Must run before currentPage_ is overwritten. An error page leaves currentPage_ at -1 and so
  // never enters the history, nor does a page shown again over itself.
  if (remember && currentPage_ >= 0 && currentPage_ != page)
    history_.push_back(currentPage_);
  currentPage_ = found ? page : -1;
  backButton_->setEnabled(!history_.empty());
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void HelpViewer::Back() {
  if (history_.empty())
    return;
  const int page = history_.back();
  history_.pop_back();
  // Not remembered: going back from 100 to 16 would otherwise push 100, and Back would swing
  // between the two for ever.
  ShowInWindow(page, false);
}

void HelpViewer::OpenLink(const QString& href) {
  const int page = PageOfLink(href);
  if (page < 0)
    return;
  if (popup_)
    popup_->close();
  ShowInWindow(page);
}

void HelpViewer::EnsurePopup() {
  if (popup_)
    return;
  auto* frame = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
  frame->setObjectName("HelpPopup");
  frame->setAttribute(Qt::WA_QuitOnClose, false);
  frame->setFrameShape(QFrame::Box);
  QPalette palette = frame->palette();
  // Background and text colour are set together, so that a dark desktop theme cannot put light
  // text on the light yellow.
  palette.setColor(QPalette::Window, QColor(255, 255, 225));
  palette.setColor(QPalette::WindowText, Qt::black);
  frame->setPalette(palette);
  frame->setAutoFillBackground(true);
  // The topic in a scroll area: the pop-up grows to fit it, and where the screen is too low
  // for the whole topic, it scrolls.
  popupScroll_ = new QScrollArea(frame);
  popupScroll_->setObjectName("HelpPopupScroll");
  popupScroll_->setFrameShape(QFrame::NoFrame);
  popupScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  popupScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The label keeps the size OpenPopup gives it instead of being fitted to the viewport.
  popupScroll_->setWidgetResizable(false);
  popupScroll_->viewport()->setAutoFillBackground(false);
  popupLabel_ = new QLabel;
  popupLabel_->setTextFormat(Qt::RichText);
  popupLabel_->setWordWrap(true);
  popupLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  popupLabel_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  popupScroll_->setWidget(popupLabel_);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->addWidget(popupScroll_);
  connect(popupLabel_, &QLabel::linkActivated, this, &HelpViewer::OpenLink);
  popup_ = frame;
}

void HelpViewer::OpenPopup(int page) {
  EnsurePopup();
  bool found;
  popupLabel_->setText(PageHtml(page, &found));
  // Without a position set just before, the pop-up opens at the mouse pointer.
  QPoint where = popupPosition_.value_or(QCursor::pos());
  // Used up here, so the next pop-up is back at the pointer unless a new position is set.
  popupPosition_.reset();
  const QScreen* screen = QGuiApplication::screenAt(where);
  if (screen == nullptr)
    screen = QGuiApplication::primaryScreen();
  // The whole topic at the pop-up's width; no higher than the screen, scrolled beyond that.
  const int textHeight = popupLabel_->heightForWidth(kPopupWidth);
  popupLabel_->resize(kPopupWidth, textHeight);
  const QMargins margins = popup_->layout()->contentsMargins();
  // The cast relies on EnsurePopup having created the pop-up as a QFrame.
  const int frame = 2 * static_cast<QFrame*>(popup_.data())->frameWidth();
  const int chrome = margins.top() + margins.bottom() + frame;
  int height = textHeight + chrome, width = kPopupWidth + margins.left() + margins.right() + frame;
  if (screen != nullptr && height > screen->availableGeometry().height()) {
    height = screen->availableGeometry().height();
    // The scroll bar takes its width from the viewport; without this it would cover the ends of
    // the lines, as there is no horizontal scrolling.
    width += popupScroll_->verticalScrollBar()->sizeHint().width();
  }
  popup_->resize(width, height);
  // The scroll area is reused, so the last topic's offset would otherwise remain.
  popupScroll_->verticalScrollBar()->setValue(0);
  if (screen != nullptr) {
    // Keeps the pop-up on the screen; the outer max lets the top-left corner win if it does not
    // fit. QRect's right() is the last pixel inside, hence the + 1: with an area of 0 to 1919 and
    // a width of 378, x = 1800 becomes 1920 - 378 = 1542.
    const QRect area = screen->availableGeometry();
    where.setX(std::max(area.left(), std::min(where.x(), area.right() + 1 - popup_->width())));
    where.setY(std::max(area.top(), std::min(where.y(), area.bottom() + 1 - popup_->height())));
  }
  popup_->move(where);
  popup_->show();
}

}  // namespace quovel::help
