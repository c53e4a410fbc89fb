#!/usr/bin/env python3
"""Compares what a sound server's null sink received with the WAV file that was played.

Usage: compare_recording.py FILE.wav RECORDING.raw RATE CHANNELS
The recording is raw signed 16-bit little-endian at RATE with CHANNELS channels. The file's
first channel, resampled to RATE, is slid along the recording's first channel; at the best
lag, the normalised cross-correlation over the file's length must be at least 0.99, and the
recording must hold the whole file. Prints the figures.
"""
import sys
import wave

import numpy as np


def main():
    path, recording, rate, channels = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    with wave.open(path, "rb") as w:
        file_rate, file_channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    if width == 1:
        x = np.frombuffer(raw, dtype=np.uint8).astype(np.float64) - 128
    else:
        x = np.frombuffer(raw, dtype="<i2").astype(np.float64)
    x = x.reshape(-1, file_channels)[:, 0]
    # The server plays at its own rate: the file at the recording's rate, by interpolation.
    t = np.arange(int(len(x) * rate / file_rate)) / rate
    x = np.interp(t, np.arange(len(x)) / file_rate, x)

    y = np.fromfile(recording, dtype="<i2").astype(np.float64)
    y = y[: len(y) // channels * channels].reshape(-1, channels)[:, 0]
    if len(y) < len(x):
        print("the recording (%d frames) is shorter than the file (%d frames)" % (len(y), len(x)))
        return 1
    # Every lag at once, by FFT.
    n = 1 << int(np.ceil(np.log2(len(x) + len(y))))
    corr = np.fft.irfft(np.fft.rfft(y, n) * np.conj(np.fft.rfft(x, n)), n)[: len(y) - len(x) + 1]
    lag = int(np.argmax(corr))
    segment = y[lag : lag + len(x)]
    r = float(np.dot(segment, x) / np.sqrt(np.dot(segment, segment) * np.dot(x, x) + 1e-12))
    print("file %d frames at %d Hz, recording %d frames at %d Hz, best lag %d frames, "
          "cross-correlation %.5f" % (len(x), file_rate, len(y), rate, lag, r))
    return 0 if r >= 0.99 else 1


if __name__ == "__main__":
    sys.exit(main())
