/*
 * Fits texts into a label by binary search, with Fits() measuring each attempt: ShowText() looks
 * for the widest file names that fit, ShowTextCut() for the most words. Both keep the whole text
 * in `fullText_`, and UpdateToolTip() compares it with the text on show, so it has to run after
 * setText(). The fit is measured against the label's size at the time of the call.
 */
#include "frontend/window/status_label.h"

#include <QAccessible>
#include <QMouseEvent>
#include <algorithm>

namespace quovel {

namespace {

// True when `text` fits `label`, wrapped as the label wraps it.
bool Fits(const QLabel& label, const QString& text) {
  const QRect area = label.contentsRect();
  const int flags = int(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
  const QRect needed = label.fontMetrics().boundingRect(area, flags, text);
  // Width counts as well as height, since a long word without a break can stick out sideways even
  // when wrapped.
  return needed.width() <= area.width() && needed.height() <= area.height();
}

// `text` with every file name of `names` in it shortened in the middle to at most `width`
// pixels.
QString WithNamesShortened(const QFontMetrics& metrics, const QString& text,
                           const QStringList& names, int width) {
  QString result;
  qsizetype at = 0;
  while (at < text.size()) {
    // The longest name that starts earliest.
    qsizetype found = -1, length = 0;
    for (const QString& name : names) {
      if (name.isEmpty())
        continue;
      const qsizetype i = text.indexOf(name, at);
      // With the names "out" and "out.wav", both found at one place, the longer wins; otherwise
      // "out" would be shortened alone and ".wav" left standing.
      if (i >= 0 && (found < 0 || i < found || (i == found && name.size() > length))) {
        found = i;
        length = name.size();
      }
    }
    if (found < 0) {
      result += text.mid(at);
      break;
    }
    result += text.mid(at, found - at);
    const QString name = text.mid(found, length);
    result += metrics.elidedText(name, Qt::ElideMiddle, width);
    // The search goes on in the original text behind the name, so a shortened name is not matched
    // again.
    at = found + length;
  }
  return result;
}

QColor ToQColor(Rgb c) {
  return QColor(c.r, c.g, c.b);
}

}  // namespace

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAutoFillBackground(false);
}

void TLabel::SetTransparent(bool transparent) {
  transparent_ = transparent;
  // The Window colour set by SetColor() is painted only while this is on; the colour itself is
  // kept either way.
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

void TLabel::ShowText(const QString& text, const QStringList& names) {
  fullText_ = text;
  QString shown = text;
  if (!Fits(*this, text)) {
    // The widest shortening of the names that fits; at the least each keeps its "…".
    const QFontMetrics metrics = fontMetrics();
    int low = metrics.horizontalAdvance(QChar(0x2026)), high = low;
    for (const QString& name : names)
      high = std::max(high, metrics.horizontalAdvance(name));
    // The narrowest form is taken untested, so it is what shows when even that does not fit.
    shown = WithNamesShortened(metrics, text, names, low);
    while (low < high) {
      // Rounded up so that the loop ends: with low 10 and high 11 it tries 11, while rounding down
      // would try 10 again and again.
      const int mid = (low + high + 1) / 2;
      const QString candidate = WithNamesShortened(metrics, text, names, mid);
      if (Fits(*this, candidate)) {
        low = mid;
        shown = candidate;
      } else {
        high = mid - 1;
      }
    }
  }
  // Has to be worked out before setText(), after which the two would be equal in any case.
  const bool same = shown == QLabel::text();
  setText(shown);
  UpdateToolTip();
  // The label itself says when its text changes; the same text again is said here.
  if (announced_ && same) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void TLabel::ShowTextCut(const QString& text) {
  fullText_ = text;
  QString shown = text;
  if (!Fits(*this, text)) {
    // The most whole words that fit with the "…".
    const QStringList words = text.split(' ');
    // The whole text has just failed, so the most to try is one word fewer. Zero words is the
    // untested floor: a single word that is too long leaves just "…".
    qsizetype low = 0, high = words.size() - 1;
    while (low < high) {
      const qsizetype mid = (low + high + 1) / 2;
      if (Fits(*this, words.mid(0, mid).join(' ') + QChar(0x2026)))
        low = mid;
      else
        high = mid - 1;
    }
    shown = words.mid(0, low).join(' ') + QChar(0x2026);
  }
  const bool same = shown == QLabel::text();
  setText(shown);
  UpdateToolTip();
  if (announced_ && same) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void TLabel::SetNote(const QString& note) {
  note_ = note;
  UpdateToolTip();
}

void TLabel::UpdateToolTip() {
  QStringList parts;
  // The whole text is worth a tool tip only when the label shows something else.
  if (text() != fullText_)
    parts << fullText_;
  if (!note_.isEmpty())
    parts << note_;
  setToolTip(parts.join("\n\n"));
}

void TLabel::mousePressEvent(QMouseEvent* event) {
  // An accepted press makes Qt send the release here too; other buttons pass on to the parent.
  event->setAccepted(event->button() == Qt::LeftButton);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  // Dragging off the label before letting go calls the click off, as with a push button.
  if (rect().contains(event->position().toPoint()))
    emit clicked();
}

}  // namespace quovel
