// The picture of a WAV file: one lane per channel, each pixel column a line from the smallest
// to the largest sample under it, a ruler in seconds below, the playback cursor and the
// cursor Play starts from. The view shows a range of the file's frames: the whole file, or
// zoomed in down to single samples, each drawn as a step at its own row across its columns.
//
// Its columns come from the sources it is given, the finest that covers a pixel winning: the
// peaks of the whole file at every scale (a PeakPyramid, read once), the exact peaks of the
// range in view (read on demand when the pyramid is coarser than the pixels: the view asks
// with detailWanted), or a plain set of whole-file columns.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "frontend/preview/peak_reader.h"

namespace quovel {

// Seconds as the window's texts show them: "1,5 с" in Russian, "1.5 s" in English.
QString SecondsWithUnit(double seconds, int decimals);
// A number in the same style: "−0,50" in Russian, "−0.50" in English.
QString DecimalText(double value, int decimals);

// The exact peaks of frames `first` up to `first + count`, over `columns` columns as
// ReadPeakRange lays them out; with one column a frame, also the raw samples, frame after
// frame, for the value under the pointer.
struct PeakDetail {
  uint64_t first = 0;
  uint64_t count = 0;
  size_t columns = 0;
  PeakResult peaks;
  std::vector<int32_t> samples;
};

class WaveformView : public QWidget {
  Q_OBJECT

 public:
  explicit WaveformView(QWidget* parent = nullptr);

  static constexpr int kRulerHeight = 22;
  static constexpr int kLaneGap = 2;  // between two lanes
  // The deepest zoom: a sample over this many pixel columns.
  static constexpr int kMaxColumnsPerFrame = 32;
  // The most bytes of the file read for the range in view.
  static constexpr uint64_t kMaxDetailBytes = uint64_t(32) << 20;
  static inline const QColor kWaveColor{0, 0, 128};
  static inline const QColor kLaneColor{255, 255, 255};
  static inline const QColor kCentreColor{200, 200, 200};
  static inline const QColor kCursorColor{255, 0, 0};
  static inline const QColor kStartColor{0, 150, 0};

  // The file's format: the lanes and the ruler, the whole file in view. Clears the peaks.
  void SetFormat(const WavFormat& format);
  // Whole-file peaks (one PeakColumn a column, per channel, laid out as ReadPeaks does).
  void SetPeaks(PeakResult peaks);
  // The whole file's peaks at every scale.
  void SetPyramid(PeakPyramid pyramid);
  // The exact peaks of a range, as asked for by detailWanted (or any other range).
  void SetDetail(PeakDetail detail);
  bool HasPeaks() const { return peaks_.columns > 0 || !pyramid_.levels.empty(); }
  // The exact peaks of the range in view are there (or not needed: the pyramid is as fine as
  // a column).
  bool DetailInView() const;

  // The playback cursor at `seconds`, or none.
  void SetCursorSeconds(std::optional<double> seconds);
  std::optional<double> CursorSeconds() const { return cursor_; }
  // The cursor Play starts from, at a frame (0 to the frame count), or none.
  void SetStartFrame(std::optional<uint64_t> frame);
  std::optional<uint64_t> StartFrame() const { return start_; }

  // The range in view: `span` frames from frame `first` across the width, a pixel column
  // `span / width` frames. Held to the file and to the deepest zoom; `span` is whole when a
  // column holds a frame or more.
  void SetVisibleRange(uint64_t first, double span);
  uint64_t FirstFrame() const { return first_; }
  double Span() const { return span_; }
  bool ShowsAll() const { return first_ == 0 && span_ == double(format_.Frames()); }
  void ShowAll();
  // Zooms by `factor` (above 1: in) keeping the frame under pixel column `x` where it is.
  void ZoomAt(int x, double factor);
  // Moves the view by `frames` (negative: to the start).
  void ScrollBy(double frames);
  // Scrolls the least that brings `frame` into view.
  void ScrollTo(uint64_t frame);

  // Lane `channel`'s rectangle in the widget.
  QRect LaneRect(int channel) const;
  // The time at x, and the x of a time.
  double SecondsAt(int x) const;
  int XOf(double seconds) const;
  // The frame drawn in pixel column x (the first of those under it), and the first column
  // that draws `frame`.
  uint64_t FrameAt(int x) const;
  int XOfFrame(uint64_t frame) const;
  // The time and value at a point of the widget: "1,234 с; −0,50 (−16384)" for a sample,
  // "1,234 с; −0,50…0,75" where a column holds many; with more than one channel, the
  // channel's number first. Empty off the data.
  QString ReadoutAt(QPoint point) const;

  QSize sizeHint() const override { return {720, 240}; }
  QSize minimumSizeHint() const override { return {200, 80}; }

 signals:
  // A left click on the lanes or the ruler: its time, and the frame drawn there.
  void clickedAt(double seconds, quint64 frame);
  void visibleRangeChanged();
  // The exact peaks of `count` frames from `first` over `columns` columns are wanted.
  void detailWanted(quint64 first, quint64 count, int columns);
  void readoutChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The extremes of channel `channel` over frames [a, b) from the finest source that has
  // them; false when none has.
  bool Extremes(int channel, uint64_t a, uint64_t b, PeakColumn& out) const;
  // The frames [a, b) pixel column x draws.
  void ColumnFrames(int x, uint64_t& a, uint64_t& b) const;
  // `span` held to the file and to the deepest zoom, whole from a frame a column up.
  double ClampSpan(double span) const;
  // Whether the range in view is to be read for itself, and its frames.
  bool DetailWanted(uint64_t& count) const;
  // Asks for the exact peaks of the range in view when the pyramid is coarser than a column.
  void WantDetail();
  void RangeChanged();
  // The accessible description: duration, peak levels, and the range in view.
  void Describe();
  void PaintLane(QPainter& painter, int channel) const;
  void PaintRuler(QPainter& painter) const;

  WavFormat format_;
  PeakResult peaks_;
  PeakPyramid pyramid_;
  PeakDetail detail_;
  uint64_t first_ = 0;
  double span_ = 0;
  std::optional<double> cursor_;
  std::optional<uint64_t> start_;
  // The range last asked for, so that it is asked for once.
  uint64_t wantedFirst_ = 0, wantedCount_ = 0;
  int wantedColumns_ = 0;
  double wheelScroll_ = 0;  // frames of wheel turns too small to move the view yet
};

}  // namespace quovel
