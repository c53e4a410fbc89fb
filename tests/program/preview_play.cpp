// Plays a WAV file through the preview window, as a click on its waveform at SECONDS would (0:
// as Play does), or with "cursor", as Play does with the cursor put at SECONDS; and waits for
// the end of the playback. Prints the window's status and the furthest the playback cursor
// went; the exit status is 0 when the file played to its end, 1 when the playback ended
// otherwise, 3 when it did not end in time.
// Usage: preview_play FILE.wav [SECONDS [cursor]]
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../named_control.h"
#include "frontend/preview/preview_window.h"
#include "frontend/preview/waveform_view.h"
#include "frontend/window/application.h"

int main(int argc, char** argv) {
  quovel::QuovelApplication application(argc, argv);  // the program's, as the window has
  if (argc < 2) {
    std::fprintf(stderr, "usage: preview_play FILE.wav [SECONDS]\n");
    return 2;
  }
  const double from = argc > 2 ? std::atof(argv[2]) : 0.0;
  const bool fromCursor = argc > 3 && std::strcmp(argv[3], "cursor") == 0;
  quovel::PreviewWindow window(argv[1]);
  window.show();
  bool started = false;
  double furthest = -1;  // the cursor, in seconds
  QTimer cursor;
  QObject::connect(&cursor, &QTimer::timeout, [&] {
    if (const auto at = Named<quovel::WaveformView>(window, "Waveform")->CursorSeconds())
      furthest = std::max(furthest, *at);
  });
  cursor.start(10);
  QObject::connect(&window, &quovel::PreviewWindow::playbackStarted, [&] { started = true; });
  QObject::connect(&window, &quovel::PreviewWindow::playbackEnded, [&] {
    const QString status = Named<QLabel>(window, "LabelStatus")->text();
    std::printf("%s; cursor up to %.3f s\n", status.toUtf8().constData(), furthest);
    std::fflush(stdout);
    application.exit(started && status == QString::fromUtf8("воспроизведение закончено") ? 0 : 1);
  });
  if (!fromCursor)
    QTimer::singleShot(0, &window, [&] { window.Play(from); });
  int limitMs = 0;
  QObject::connect(&window, &quovel::PreviewWindow::headerReady, [&] {
    if (fromCursor) {
      window.SetCursorFrame(uint64_t(from * window.Format().sampleRate));
      window.TogglePlay();
    }
    limitMs = int(1000 * (window.Format().Seconds() + 20));
    QTimer::singleShot(limitMs, [&] {
      std::printf("the playback did not end within %d ms\n", limitMs);
      application.exit(3);
    });
  });
  return application.exec();
}
