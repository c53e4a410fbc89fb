#include "frontend/preview/waveform_view.h"

#include <QCoreApplication>

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace quovel {

QString SecondsWithUnit(double seconds, int decimals) {
  const QString separator =
      QCoreApplication::translate("quovel::WaveformView", ",", "decimal separator");
  return QCoreApplication::translate("quovel::WaveformView", "%1 с")
      .arg(QString::number(seconds, 'f', decimals).replace('.', separator));
}

namespace {

QString Text(const char* text) {
  return QCoreApplication::translate("quovel::WaveformView", text);
}

}  // namespace

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
  setObjectName("Waveform");
  setAccessibleName(Text(QT_TRANSLATE_NOOP("quovel::WaveformView", "Форма волны")));
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::IBeamCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WaveformView::SetFormat(const WavFormat& format) {
  format_ = format;
  peaks_ = PeakResult{};
  Describe();
  update();
}

void WaveformView::SetPeaks(PeakResult peaks) {
  peaks_ = std::move(peaks);
  Describe();
  update();
}

void WaveformView::Describe() {
  // What the picture shows, for those who cannot see it: the duration and each channel's peak
  // level in per cent of full scale.
  QString text = Text(QT_TRANSLATE_NOOP("quovel::WaveformView", "Длительность %1"))
                     .arg(SecondsWithUnit(format_.Seconds(), 3));
  if (HasPeaks()) {
    QStringList levels;
    for (const std::vector<PeakColumn>& lane : peaks_.peaks) {
      float peak = 0;
      for (const PeakColumn& c : lane)
        peak = std::max({peak, std::abs(c.min), std::abs(c.max)});
      levels << QString::number(std::lround(peak * 100.0f)) + " %";
    }
    text += Text(QT_TRANSLATE_NOOP("quovel::WaveformView", "; пиковый уровень: %1"))
                .arg(levels.join(", "));
  }
  setAccessibleDescription(text);
}

void WaveformView::SetCursorSeconds(std::optional<double> seconds) {
  if (seconds == cursor_)
    return;
  cursor_ = seconds;
  update();
}

QRect WaveformView::LaneRect(int channel) const {
  const int lanes = std::max(1, int(format_.channels));
  const int height = std::max(0, this->height() - kRulerHeight);
  const int laneHeight = std::max(1, (height - (lanes - 1) * kLaneGap) / lanes);
  return {0, channel * (laneHeight + kLaneGap), width(), laneHeight};
}

double WaveformView::SecondsAt(int x) const {
  if (width() <= 0)
    return 0;
  return std::clamp(double(x) / width(), 0.0, 1.0) * format_.Seconds();
}

int WaveformView::XOf(double seconds) const {
  const double total = format_.Seconds();
  return total <= 0 ? 0 : int(std::floor(seconds / total * width()));
}

void WaveformView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  for (int ch = 0; ch < format_.channels; ++ch)
    PaintLane(painter, ch);
  PaintRuler(painter);
  if (cursor_) {
    const int x = std::min(XOf(*cursor_), width() - 1);
    painter.fillRect(x, 0, 1, height() - kRulerHeight, kCursorColor);
  }
}

void WaveformView::PaintLane(QPainter& painter, int channel) const {
  const QRect lane = LaneRect(channel);
  painter.fillRect(lane, kLaneColor);
  // Full scale (+1) at the lane's top row, -1 at its bottom row, silence in between.
  const double half = (lane.height() - 1) / 2.0;
  const auto rowOf = [&](double v) { return lane.top() + int(std::lround((1.0 - v) * half)); };
  painter.fillRect(0, rowOf(0), lane.width(), 1, kCentreColor);
  const size_t columns = peaks_.columns;
  if (columns == 0 || size_t(channel) >= peaks_.peaks.size())
    return;
  const std::vector<PeakColumn>& peaks = peaks_.peaks[size_t(channel)];
  const int width = lane.width();
  for (int x = 0; x < width; ++x) {
    // The columns under pixel x; with fewer columns than pixels, the one column under it.
    const size_t first = size_t(uint64_t(x) * columns / uint64_t(width));
    const size_t last = std::max(first + 1, size_t(uint64_t(x + 1) * columns / uint64_t(width)));
    float lo = peaks[first].min, hi = peaks[first].max;
    for (size_t c = first + 1; c < last && c < columns; ++c) {
      lo = std::min(lo, peaks[c].min);
      hi = std::max(hi, peaks[c].max);
    }
    const int top = rowOf(hi), bottom = rowOf(lo);
    painter.fillRect(x, top, 1, bottom - top + 1, kWaveColor);
  }
}

void WaveformView::PaintRuler(QPainter& painter) const {
  const QRect ruler(0, height() - kRulerHeight, width(), kRulerHeight);
  painter.fillRect(ruler, palette().color(QPalette::Button));
  painter.setPen(palette().color(QPalette::ButtonText));
  painter.drawLine(ruler.topLeft(), ruler.topRight());
  const double total = format_.Seconds();
  if (total <= 0 || width() <= 0)
    return;
  // A step of 1, 2 or 5 times a power of ten that leaves room for a label at every tick.
  const double minStep = total * 70.0 / width();
  double step = std::pow(10.0, std::floor(std::log10(minStep)));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (step * m >= minStep) {
      step *= m;
      break;
    }
  }
  const int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
  for (int i = 0;; ++i) {
    const double t = i * step;
    if (t > total + 1e-9)
      break;
    const int x = XOf(t);
    painter.drawLine(x, ruler.top(), x, ruler.top() + 5);
    const QString label = SecondsWithUnit(t, decimals);
    painter.drawText(QRect(x + 3, ruler.top() + 3, 80, kRulerHeight - 4),
                     Qt::AlignLeft | Qt::AlignTop, label);
  }
}

void WaveformView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  event->accept();
  emit clickedAt(SecondsAt(event->position().toPoint().x()));
}

}  // namespace quovel
