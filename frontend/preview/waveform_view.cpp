/*
 * Draws the peaks of a WAV file as one lane per channel above a time ruler, and turns mouse and
 * wheel input into zooming, scrolling, clicks and a readout. The view is a whole first frame,
 * first_, and a possibly fractional number of frames, span_, spread over the widget's width;
 * painting and hit testing both derive from these two. SetFormat has to come before any peaks,
 * since it clears them. A change of range asks for finer data through the detailWanted signal, and
 * the answer comes back through SetDetail. Until then Extremes draws from the pyramid, or else
 * from the peaks laid out over the whole file.
 */
#include "frontend/preview/waveform_view.h"

#include <QCoreApplication>

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace quovel {

namespace {

QString Text(const char* text) {
  return QCoreApplication::translate("quovel::WaveformView", text);
}

QString DecimalSeparator() {
  return QCoreApplication::translate("quovel::WaveformView", ",", "decimal separator");
}

// The column of a layout of `frames` frames over `columns` columns (as ReadPeaks lays them
// out) that holds frame `frame`.
size_t ProportionalColumn(uint64_t frame, uint64_t frames, size_t columns) {
  // Inverse of a layout where column c starts at frame floor(c * frames / columns). With 10 frames
  // over 4 columns the starts are 0, 2, 5 and 7: frame 4 gives (5 * 4 - 1) / 10 = 1, frame 5 gives
  // 23 / 10 = 2. The product is taken in 128 bits because it can exceed 64; `frames` must not be
  // zero.
  return size_t(((unsigned __int128)(frame + 1) * columns - 1) / frames);
}

// Merges the columns first to last, both included, into one pair of extremes. Indices past the end
// fall back to the last column. `peaks` must not be empty, or size() - 1 would wrap around.
void Fold(const std::vector<PeakColumn>& peaks, size_t first, size_t last, PeakColumn& out) {
  last = std::min(last, peaks.size() - 1);
  first = std::min(first, last);
  out = peaks[first];
  for (size_t c = first + 1; c <= last; ++c) {
    out.min = std::min(out.min, peaks[c].min);
    out.max = std::max(out.max, peaks[c].max);
  }
}

}  // namespace

QString SecondsWithUnit(double seconds, int decimals) {
  return QCoreApplication::translate("quovel::WaveformView", "%1 с")
      .arg(QString::number(seconds, 'f', decimals).replace('.', DecimalSeparator()));
}

QString DecimalText(double value, int decimals) {
  // The digits are made from the absolute value and the sign is added afterwards, so -0.25 gives a
  // true minus sign and "0,25", while -0.004 at two decimals stays "0,00".
  QString text = QString::number(std::abs(value), 'f', decimals).replace('.', DecimalSeparator());
  // A value that rounds to zero has no sign.
  if (value < 0 && text.contains(QRegularExpression("[1-9]")))
    text.prepend(QChar(0x2212));
  return text;
}

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
  setObjectName("Waveform");
  setAccessibleName(Text(QT_TRANSLATE_NOOP("quovel::WaveformView", "Форма волны")));
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::IBeamCursor);
  // Without tracking, move events would arrive only while a button is held, and the readout would
  // not follow a hovering pointer.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WaveformView::SetFormat(const WavFormat& format) {
  format_ = format;
  peaks_ = PeakResult{};
  pyramid_ = PeakPyramid{};
  detail_ = PeakDetail{};
  // Forgetting the last request lets the same range be asked for again, now for the new file.
  wantedFirst_ = wantedCount_ = 0;
  wantedColumns_ = 0;
  first_ = 0;
  span_ = double(format_.Frames());
  // Called directly because SetVisibleRange returns early when the new file happens to have the
  // same range as the old one.
  RangeChanged();
}

void WaveformView::SetPeaks(PeakResult peaks) {
  peaks_ = std::move(peaks);
  Describe();
  update();
}

void WaveformView::SetPyramid(PeakPyramid pyramid) {
  pyramid_ = std::move(pyramid);
  Describe();
  // DetailWanted now compares with the pyramid's real finest block instead of the size expected
  // from the format, so its answer may differ.
  WantDetail();
  update();
}

// Takes whatever range it is given, even one the view has left meanwhile; Extremes checks that the
// detail covers a column before using it.
void WaveformView::SetDetail(PeakDetail detail) {
  detail_ = std::move(detail);
  update();
}

void WaveformView::Describe() {
  // What the picture shows, for those who cannot see it: the duration and each channel's peak
  // level in per cent of full scale, and the part in view when it is not the whole.
  QString text = Text(QT_TRANSLATE_NOOP("quovel::WaveformView", "Длительность %1"))
                     .arg(SecondsWithUnit(format_.Seconds(), 3));
  // Levels run from finest to coarsest. The loudest sample is the same at each of them, so the
  // last one, with the fewest columns, is enough.
  const std::vector<std::vector<PeakColumn>>* lanes = !pyramid_.levels.empty()
                                                          ? &pyramid_.levels.back().peaks
                                                      : peaks_.columns > 0 ? &peaks_.peaks
                                                                           : nullptr;
  if (lanes != nullptr) {
    QStringList levels;
    for (const std::vector<PeakColumn>& lane : *lanes) {
      float peak = 0;
      for (const PeakColumn& c : lane)
        peak = std::max({peak, std::abs(c.min), std::abs(c.max)});
      levels << QString::number(std::lround(peak * 100.0f)) + " %";
    }
    text += Text(QT_TRANSLATE_NOOP("quovel::WaveformView", "; пиковый уровень: %1"))
                .arg(levels.join(", "));
  }
  if (!ShowsAll() && format_.sampleRate > 0) {
    const double rate = format_.sampleRate;
    const double end = std::min(double(first_) + span_, double(format_.Frames()));
    text += Text(QT_TRANSLATE_NOOP("quovel::WaveformView", "; на экране %1 – %2"))
                .arg(SecondsWithUnit(first_ / rate, 3), SecondsWithUnit(end / rate, 3));
  }
  setAccessibleDescription(text);
}

void WaveformView::SetCursorSeconds(std::optional<double> seconds) {
  if (seconds == cursor_)
    return;
  cursor_ = seconds;
  update();
}

void WaveformView::SetStartFrame(std::optional<uint64_t> frame) {
  if (frame == start_)
    return;
  start_ = frame;
  update();
}

// The lower bound stops zooming in at kMaxColumnsPerFrame columns a frame, but is never more than
// the file's length, as std::clamp needs its bounds in order. From one frame a column upwards the
// span becomes whole, 1234.6 frames turning into 1235 in a view 800 wide; below that the fraction
// is kept.
double WaveformView::ClampSpan(double span) const {
  const double frames = double(format_.Frames());
  const double width = std::max(1, this->width());
  span = std::clamp(span, std::min(frames, width / kMaxColumnsPerFrame), frames);
  if (span >= width)
    span = std::min(frames, std::round(span));
  return span;
}

// The span is settled first because the furthest allowed start depends on it. A range equal to the
// present one emits no signal.
void WaveformView::SetVisibleRange(uint64_t first, double span) {
  const uint64_t frames = format_.Frames();
  span = ClampSpan(span);
  first = std::min(first, uint64_t(std::max(0.0, std::floor(double(frames) - span))));
  if (first == first_ && span == span_)
    return;
  first_ = first;
  span_ = span;
  RangeChanged();
}

void WaveformView::ShowAll() {
  SetVisibleRange(0, double(format_.Frames()));
}

// Keeps the frame under x in place. In a view 800 wide showing 8000 frames from 0, x = 200 is over
// frame 2000; a factor of 2 makes the span 4000 and the start 2000 - 200 * 4000 / 800 = 1000,
// which puts frame 2000 at x = 200 again.
void WaveformView::ZoomAt(int x, double factor) {
  if (factor <= 0 || span_ <= 0)
    return;
  const double width = std::max(1, this->width());
  x = std::clamp(x, 0, int(width));
  const double anchor = double(first_) + x * span_ / width;
  // The start is computed from the clamped span, otherwise the view would creep sideways with each
  // further step at the zoom limit.
  const double span = ClampSpan(span_ / factor);
  const double first = std::max(0.0, std::round(anchor - x * span / width));
  SetVisibleRange(uint64_t(first), span);
}

void WaveformView::ScrollBy(double frames) {
  // Limited to zero before the conversion, since a negative double has no defined value as an
  // unsigned integer.
  const double first = std::max(0.0, std::round(double(first_) + frames));
  SetVisibleRange(uint64_t(first), span_);
}

// Leaves the view alone if the frame is in it. A frame exactly at the right edge counts as in
// view, because a cursor at the frame count stands after the last frame.
void WaveformView::ScrollTo(uint64_t frame) {
  if (frame < first_)
    SetVisibleRange(frame, span_);
  else if (double(frame) > double(first_) + span_)
    SetVisibleRange(uint64_t(std::ceil(double(frame) - span_)), span_);
}

// The signal comes last, after first_ and span_ are both set, so a slot that reads the view sees
// the new range.
void WaveformView::RangeChanged() {
  Describe();
  WantDetail();
  update();
  emit visibleRangeChanged();
}

void WaveformView::WantDetail() {
  const int width = std::max(1, this->width());
  uint64_t count = 0;
  if (!DetailWanted(count))
    return;
  if (detail_.first == first_ && detail_.count == count && detail_.columns == size_t(width))
    return;
  // This request has already gone out. Repaints of the data, such as SetPyramid, come through here
  // too and must not send it again while its answer is awaited.
  if (wantedFirst_ == first_ && wantedCount_ == count && wantedColumns_ == width)
    return;
  wantedFirst_ = first_;
  wantedCount_ = count;
  wantedColumns_ = width;
  emit detailWanted(first_, count, width);
}

// Tells whether the view is finer than the pyramid can show, and how many frames it touches. If
// the finest block were 256 frames, a view 800 wide would want detail below 204800 frames. `count`
// is left as it was on the early returns, so callers set it to 0.
bool WaveformView::DetailWanted(uint64_t& count) const {
  const uint64_t frames = format_.Frames();
  const int width = std::max(1, this->width());
  if (frames == 0 || format_.channels == 0 || format_.channels > kMaxPeakChannels)
    return false;
  // The pyramid's finest level serves columns of its block or more; below, the frames in view
  // are read, a window's worth at most.
  const uint64_t block =
      pyramid_.levels.empty() ? PyramidBlockFrames(format_) : pyramid_.levels.front().blockFrames;
  if (span_ / width >= double(block))
    return false;
  const uint64_t end = std::min<uint64_t>(frames, uint64_t(std::ceil(double(first_) + span_)));
  // A partly visible frame counts whole: from 10 with a span of 2.5 the end is 13 and the count 3.
  // The inner min keeps the unsigned subtraction from wrapping if the start lies past the end.
  count = end - std::min(end, first_);
  return count > 0 && count * format_.blockAlign <= kMaxDetailBytes;
}

// True also when no detail is wanted, as the view then needs nothing more.
bool WaveformView::DetailInView() const {
  uint64_t count = 0;
  return !DetailWanted(count) || (detail_.first == first_ && detail_.count == count &&
                                  detail_.columns == size_t(std::max(1, width())));
}

QRect WaveformView::LaneRect(int channel) const {
  const int lanes = std::max(1, int(format_.channels));
  const int height = std::max(0, this->height() - kRulerHeight);
  // At least one row, however small the window, so the rectangle stays valid. Rows left over by
  // the division remain below the last lane.
  const int laneHeight = std::max(1, (height - (lanes - 1) * kLaneGap) / lanes);
  return {0, channel * (laneHeight + kLaneGap), width(), laneHeight};
}

double WaveformView::SecondsAt(int x) const {
  if (width() <= 0 || format_.sampleRate == 0)
    return 0;
  const double share = std::clamp(double(x) / width(), 0.0, 1.0);
  return (double(first_) + share * span_) / format_.sampleRate;
}

int WaveformView::XOf(double seconds) const {
  if (span_ <= 0)
    return 0;
  const double frames = seconds * format_.sampleRate - double(first_);
  // Positions out of view become -1 or width + 1, which paintEvent skips; the clamp also keeps a
  // far-off value within the range of int.
  return int(std::floor(std::clamp(frames * width() / span_, -1.0, width() + 1.0)));
}

uint64_t WaveformView::FrameAt(int x) const {
  const uint64_t frames = format_.Frames();
  if (frames == 0 || width() <= 0)
    return 0;
  x = std::clamp(x, 0, width() - 1);
  return std::min(frames - 1, first_ + uint64_t(std::floor(x * span_ / width())));
}

// Rounds up where FrameAt rounds down, so that a clicked column gets its mark back. With 25 frames
// over 10 columns, column 1 gives frame 2, and 2 * 10 / 25 = 0.8 rounds up to 1; rounding down
// would put the mark in column 0.
int WaveformView::XOfFrame(uint64_t frame) const {
  if (span_ <= 0)
    return 0;
  const double x = (double(frame) - double(first_)) * width() / span_;
  return int(std::ceil(std::clamp(x, -1.0, width() + 1.0)));
}

// Gives the half-open range [a, b) of a column. With 25 frames from 0 over 10 columns, column 1
// holds 2 to 4 and column 2 starts at 5, without gap or overlap. Zoomed in past a frame a column,
// b is raised to a + 1 so neighbouring columns share a frame. The limit at the file's end can
// leave the range empty, which Extremes rejects.
void WaveformView::ColumnFrames(int x, uint64_t& a, uint64_t& b) const {
  const double width = std::max(1, this->width());
  a = first_ + uint64_t(std::floor(x * span_ / width));
  b = std::max(a + 1, first_ + uint64_t(std::floor((x + 1) * span_ / width)));
  b = std::min(b, format_.Frames());
}

bool WaveformView::Extremes(int channel, uint64_t a, uint64_t b, PeakColumn& out) const {
  const size_t ch = size_t(channel);
  if (a >= b)
    return false;
  // The range in view read for itself, where it is as fine as the column.
  const PeakResult& d = detail_.peaks;
  if (d.columns > 0 && ch < d.peaks.size() && a >= detail_.first &&
      b <= detail_.first + detail_.count &&
      detail_.count <= std::max<uint64_t>(1, b - a) * d.columns) {
    Fold(d.peaks[ch], ProportionalColumn(a - detail_.first, detail_.count, d.columns),
         ProportionalColumn(b - 1 - detail_.first, detail_.count, d.columns), out);
    return true;
  }
  // The coarsest level of the pyramid whose columns are no wider than this one.
  if (!pyramid_.levels.empty()) {
    // Starting from the finest level means a column narrower than its blocks is still drawn, if
    // coarsely. With blocks of 256, 1024 and 4096 frames, a column of 2000 would take 1024.
    const PeakLevel* level = &pyramid_.levels.front();
    for (const PeakLevel& l : pyramid_.levels) {
      if (l.blockFrames <= b - a)
        level = &l;
    }
    if (ch < level->peaks.size() && level->Columns() > 0) {
      // Whole blocks are merged, so the edges may take in neighbouring frames: frames 3000 to 4999
      // with blocks of 1024 use columns 2 to 4, which span 2048 to 5119.
      Fold(level->peaks[ch], size_t(a / level->blockFrames), size_t((b - 1) / level->blockFrames),
           out);
      return true;
    }
  }
  if (peaks_.columns > 0 && ch < peaks_.peaks.size()) {
    const uint64_t frames = format_.Frames();
    Fold(peaks_.peaks[ch], ProportionalColumn(a, frames, peaks_.columns),
         ProportionalColumn(b - 1, frames, peaks_.columns), out);
    return true;
  }
  return false;
}

void WaveformView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  for (int ch = 0; ch < format_.channels; ++ch)
    PaintLane(painter, ch);
  PaintRuler(painter);
  const auto mark = [&](int x, const QColor& color) {
    if (x == width())  // the end of the file, at the right edge
      x = width() - 1;
    if (x >= 0 && x < width())
      painter.fillRect(x, 0, 1, height() - kRulerHeight, color);
  };
  // The start mark is painted before the cursor, so the cursor shows where both fall on one
  // column.
  if (start_)
    mark(XOfFrame(*start_), kStartColor);
  if (cursor_)
    mark(XOf(*cursor_), kCursorColor);
}

void WaveformView::PaintLane(QPainter& painter, int channel) const {
  const QRect lane = LaneRect(channel);
  painter.fillRect(lane, kLaneColor);
  // Full scale (+1) at the lane's top row, -1 at its bottom row, silence in between.
  const double half = (lane.height() - 1) / 2.0;
  // In a lane 101 rows high `half` is 50, so +1 lands on row 0, silence on row 50 and -1 on row
  // 100 of the lane.
  const auto rowOf = [&](double v) { return lane.top() + int(std::lround((1.0 - v) * half)); };
  painter.fillRect(0, rowOf(0), lane.width(), 1, kCentreColor);
  if (format_.Frames() == 0)
    return;
  // Each column a line from the smallest to the largest sample under it; zoomed in past a
  // frame a column, the one sample under it: a step at its row across its columns.
  for (int x = 0; x < lane.width(); ++x) {
    uint64_t a, b;
    ColumnFrames(x, a, b);
    PeakColumn c;
    if (!Extremes(channel, a, b, c))
      continue;
    // Rows grow downwards, hence the maximum gives the top. The + 1 below keeps a column with
    // equal extremes one pixel high, so silence is visible.
    const int top = rowOf(c.max), bottom = rowOf(c.min);
    painter.fillRect(x, top, 1, bottom - top + 1, kWaveColor);
  }
}

void WaveformView::PaintRuler(QPainter& painter) const {
  const QRect ruler(0, height() - kRulerHeight, width(), kRulerHeight);
  painter.fillRect(ruler, palette().color(QPalette::Button));
  painter.setPen(palette().color(QPalette::ButtonText));
  painter.drawLine(ruler.topLeft(), ruler.topRight());
  if (format_.sampleRate == 0 || span_ <= 0 || width() <= 0)
    return;
  const double from = double(first_) / format_.sampleRate;
  const double to = (double(first_) + span_) / format_.sampleRate;
  // A step of 1, 2 or 5 times a power of ten that leaves room for a label at every tick.
  const double minStep = (to - from) * 70.0 / width();
  // Starts from the power of ten at or below the smallest step. For 10 seconds over 800 pixels
  // minStep is 0.875, so step starts at 0.1; 0.1, 0.2 and 0.5 are too small, and the factor 10
  // gives ticks 1 second apart, 80 pixels.
  double step = std::pow(10.0, std::floor(std::log10(minStep)));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (step * m >= minStep) {
      step *= m;
      break;
    }
  }
  // Just enough decimals for the step: none for 1, one for 0.2, two for 0.05. The small addend
  // guards against a logarithm that falls a hair below a whole number and would add a digit.
  const int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
  // Each tick is computed from its index rather than by repeated addition, so rounding errors
  // don't build up; the tolerances keep a tick that lies right on an edge of the view.
  for (int64_t i = int64_t(std::ceil(from / step - 1e-9));; ++i) {
    const double t = double(i) * step;
    if (t > to + 1e-9)
      break;
    const int x = XOf(t);
    painter.drawLine(x, ruler.top(), x, ruler.top() + 5);
    painter.drawText(QRect(x + 3, ruler.top() + 3, 100, kRulerHeight - 4),
                     Qt::AlignLeft | Qt::AlignTop, SecondsWithUnit(t, decimals));
  }
}

QString WaveformView::ReadoutAt(QPoint point) const {
  const uint64_t frames = format_.Frames();
  if (frames == 0 || format_.sampleRate == 0 || point.x() < 0 || point.x() >= width() ||
      point.y() < 0 || point.y() >= height())
    return {};
  const int x = point.x();
  uint64_t a, b;
  ColumnFrames(x, a, b);
  // As many decimals as tell one column from the next, three at least.
  const double columnSeconds = span_ / width() / format_.sampleRate;
  // At 44100 Hz and one frame a column, a column lasts about 0.0000227 s; the negated logarithm is
  // 4.64, so five decimals are shown.
  const int decimals = std::clamp(int(std::ceil(-std::log10(columnSeconds) - 1e-9)), 3, 6);
  QString text = SecondsWithUnit(double(a) / format_.sampleRate, decimals);
  if (point.y() >= height() - kRulerHeight)
    return text;
  const QRect lane0 = LaneRect(0);
  // A point in the gap between lanes belongs to the lane above it, and the clamp gives leftover
  // rows at the bottom to the last channel.
  const int channel =
      std::clamp(point.y() / (lane0.height() + kLaneGap), 0, int(format_.channels) - 1);
  QString value;
  const size_t channels = format_.channels;
  if (b - a == 1 && a >= detail_.first && a < detail_.first + detail_.count &&
      detail_.samples.size() == detail_.count * channels) {
    // One sample: its value as a share of full scale, and as the file holds it.
    const int32_t raw = detail_.samples[size_t(a - detail_.first) * channels + size_t(channel)];
    // 8-bit WAV samples are unsigned around 128, so a raw -28 is shown as 100. The 64-bit type
    // lets std::abs handle the lowest 32-bit value, which has no positive counterpart in 32 bits.
    const int64_t held = format_.bitsPerSample == 8 ? raw + 128 : raw;
    value = DecimalText(raw / FullScale(format_.bitsPerSample), 2);
    if (!format_.floatSamples)  // a float's share of full scale is the value it holds
      value += " (" + (held < 0 ? QString(QChar(0x2212)) : QString()) +
               QString::number(std::abs(held)) + ")";
  } else {
    PeakColumn c;
    if (!Extremes(channel, a, b, c))
      return text;
    value = c.min == c.max ? DecimalText(c.min, 2)
                           : DecimalText(c.min, 2) + QChar(0x2026) + DecimalText(c.max, 2);
  }
  if (channels > 1)
    value = Text(QT_TRANSLATE_NOOP("quovel::WaveformView", "канал %1: %2"))
                .arg(QString::number(channel + 1), value);
  return text + "; " + value;
}

void WaveformView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  event->accept();
  const int x = event->position().toPoint().x();
  emit clickedAt(SecondsAt(x), FrameAt(x));
}

void WaveformView::mouseMoveEvent(QMouseEvent* event) {
  emit readoutChanged(ReadoutAt(event->position().toPoint()));
  QWidget::mouseMoveEvent(event);
}

void WaveformView::leaveEvent(QEvent* event) {
  // An empty text clears the readout once the pointer is gone.
  emit readoutChanged(QString());
  QWidget::leaveEvent(event);
}

void WaveformView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // Qt reports 120 for one notch of an ordinary wheel; finer devices send parts of it, so steps
  // can be fractional. Sideways movement counts when there is no vertical one.
  const double steps = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
  if (steps == 0)
    return QWidget::wheelEvent(event);
  event->accept();
  if (event->modifiers() & Qt::ControlModifier) {
    // Twice as near for every step away from the user, around the pointer.
    ZoomAt(int(event->position().x()), std::pow(2.0, steps));
    return;
  }
  // A tenth of the view for every step, towards the start for a step away from the user;
  // what a small step leaves over is kept for the next.
  wheelScroll_ += -steps * span_ / 10;
  // With 8 frames in view a step is 0.8 of a frame: the first moves nothing, the second brings the
  // sum to 1.6, scrolls by 1 and keeps 0.6. Truncating towards zero makes both directions behave
  // alike.
  const double whole = std::trunc(wheelScroll_);
  wheelScroll_ -= whole;
  if (whole != 0)
    ScrollBy(whole);
}

void WaveformView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const uint64_t first = first_;
  // The limits of the span depend on the width, so a resize alone can change it.
  const double span = ClampSpan(span_);
  if (span != span_) {
    span_ = span;
    first_ = std::min(first, uint64_t(std::max(0.0, std::floor(format_.Frames() - span))));
    RangeChanged();
  } else {
    // The same range now falls on a different number of columns, for which the detail has to be
    // read anew.
    WantDetail();
  }
}

}  // namespace quovel
