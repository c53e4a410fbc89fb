// The preview window on a large WAV file (16-bit stereo at 44100 Hz, sparse: its data are
// holes the system reads as zeros): the time from opening the window to the first view of the
// whole file, then the time of each zoom step with +, from the whole file down to single
// samples, and back with −: the key, the repaint, and, where the view is finer than the
// peaks read at first, the read of the frames in view. On Qt's offscreen platform.
// Usage: zoom_bench [MEGABYTES] [FOLDER]   (default 1024 MB, $TMPDIR or /tmp)
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "frontend/preview/preview_window.h"
#include "frontend/preview/waveform_view.h"
#include "wav/wav_header.h"

namespace {

// Runs the event loop until `done` holds, waking on `signal` of `sender`.
template <class Sender, class Signal, class Done>
void WaitFor(Sender* sender, Signal signal, Done done) {
  QEventLoop loop;
  QObject::connect(sender, signal, &loop, &QEventLoop::quit);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done())
      loop.quit();
  });
  poll.start(1);
  while (!done())
    loop.exec();
}

double Ms(const QElapsedTimer& t) {
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 2 ? argv[2] : tmp ? tmp : "/tmp";
  const std::string path = folder + "/quovel-zoom-bench-" + std::to_string(::getpid()) + ".wav";
  const uint64_t bytes = std::min<uint64_t>(megabytes << 20, 0xFFFFFFF0u) / 4 * 4;
  {
    const quovel::WavHeader h = quovel::MakeWavHeader(15, uint32_t(bytes));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(h.data()), std::streamsize(h.size()));
  }
  if (::truncate(path.c_str(), off_t(46 + bytes)) != 0) {
    std::perror(path.c_str());
    return 1;
  }

  int status = 0;
  // Twice: the first time the system reads the file (here: makes its pages), the second time
  // it is in the page cache; the zoom steps in the second window.
  for (const char* pass : {"first opening", "in the page cache"}) {
    QElapsedTimer clock;
    clock.start();
    quovel::PreviewWindow w(path);
    quovel::WaveformView* view = w.Waveform;
    w.resize(1000, 360);
    w.show();
    WaitFor(&w, &quovel::PreviewWindow::headerReady, [&] { return w.HeaderRead(); });
    const double header = Ms(clock);
    WaitFor(&w, &quovel::PreviewWindow::peaksReady, [&] { return w.PeaksRead(); });
    view->grab();
    const double firstView = Ms(clock);
    std::printf("%.0f MB, %d columns, %s: header %.1f ms, whole file drawn %.1f ms\n",
                double(bytes) / 1e6, view->width(), pass, header, firstView);
    if (!view->HasPeaks()) {
      std::printf("no peaks\n");
      status = 1;
    }
    if (pass[0] == 'f')
      continue;

    double pyramidMs = 0, detailMs = 0, worst = 0;
    int pyramidSteps = 0, detailSteps = 0;
    const auto step = [&](int key, const char* name) {
      QElapsedTimer t;
      t.start();
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(&w, &press);
      const bool detail = !view->DetailInView();
      WaitFor(&w, &quovel::PreviewWindow::detailReady, [&] { return view->DetailInView(); });
      view->grab();
      const double ms = Ms(t);
      std::printf("%s  %14.3f frames a column  %-7s %8.2f ms\n", name, view->Span() / view->width(),
                  detail ? "samples" : "peaks", ms);
      (detail ? detailMs : pyramidMs) += ms;
      (detail ? detailSteps : pyramidSteps) += 1;
      worst = std::max(worst, ms);
    };
    for (double last = -1; view->Span() != last;) {
      last = view->Span();
      step(Qt::Key_Plus, "+");
    }
    for (double last = -1; view->Span() != last;) {
      last = view->Span();
      step(Qt::Key_Minus, "-");
    }
    std::printf(
        "zoom steps: %d from the peaks, mean %.2f ms; %d reading the frames in view, mean %.2f "
        "ms; slowest %.2f ms\n",
        pyramidSteps, pyramidMs / std::max(1, pyramidSteps), detailSteps,
        detailMs / std::max(1, detailSteps), worst);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %.1f MB\n", double(usage.ru_maxrss) / 1024);
  ::unlink(path.c_str());
  return status;
}
