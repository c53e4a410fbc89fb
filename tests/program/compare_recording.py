#!/usr/bin/env python3
"""Compares what a sound server's null sink received with the WAV file that was played.

Usage: compare_recording.py FILE.wav RECORDING.raw RATE CHANNELS [FROM_SECONDS]
The recording is raw signed 16-bit little-endian at RATE with CHANNELS channels. The file's
first channel from FROM_SECONDS on (0 when not given), resampled to RATE, is slid along the recording's first channel; at the best
lag, the normalised cross-correlation over the file's length must be at least 0.99, and the
recording must hold the whole file. From FROM_SECONDS > 0, the part of the file before it must
not be found in the recording (below 0.5). Prints the figures.
"""
import sys
import wave

import numpy as np


def main():
    path, recording, rate, channels = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    start = float(sys.argv[5]) if len(sys.argv) > 5 else 0.0
    with wave.open(path, "rb") as w:
        file_rate, file_channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    if width == 1:
        x = np.frombuffer(raw, dtype=np.uint8).astype(np.float64) - 128
    elif width == 3:  # three bytes, low first, signed: shifted into the top of 32 bits
        b = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        x = ((b[:, 0] << 8 | b[:, 1] << 16 | b[:, 2] << 24) >> 8).astype(np.float64)
    else:
        x = np.frombuffer(raw, dtype="<i%d" % width).astype(np.float64)
    whole = x.reshape(-1, file_channels)[:, 0]
    x = resample(whole[int(start * file_rate) :], file_rate, rate)

    y = np.fromfile(recording, dtype="<i2").astype(np.float64)
    y = y[: len(y) // channels * channels].reshape(-1, channels)[:, 0]
    if len(y) < len(x):
        print("the recording (%d frames) is shorter than the file (%d frames)" % (len(y), len(x)))
        return 1
    lag, r = best_match(x, y)
    print("file from %.3f s: %d frames at %d Hz, recording %d frames at %d Hz, best lag %d frames, "
          "cross-correlation %.5f" % (start, len(x), file_rate, len(y), rate, lag, r), end="")
    ok = r >= 0.99
    if start > 0:
        _, before = best_match(resample(whole[: int(start * file_rate)], file_rate, rate), y)
        print("; the part before %.3f s: %.5f" % (start, before), end="")
        ok = ok and before < 0.5
    print()
    return 0 if ok else 1


def resample(x, file_rate, rate):
    """The file at the recording's rate, by interpolation (the server plays at its own)."""
    t = np.arange(int(len(x) * rate / file_rate)) / rate
    return np.interp(t, np.arange(len(x)) / file_rate, x)


def best_match(x, y):
    """The lag of y where x fits best (every lag at once, by FFT), and the normalised
    cross-correlation there."""
    n = 1 << int(np.ceil(np.log2(len(x) + len(y))))
    corr = np.fft.irfft(np.fft.rfft(y, n) * np.conj(np.fft.rfft(x, n)), n)[: len(y) - len(x) + 1]
    lag = int(np.argmax(corr))
    segment = y[lag : lag + len(x)]
    return lag, float(np.dot(segment, x) / np.sqrt(np.dot(segment, segment) * np.dot(x, x) + 1e-12))

if __name__ == "__main__":
    sys.exit(main())
