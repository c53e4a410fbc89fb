"""numpy.loadtxt and the wave module: the usual way to do the conversion in a script.

Usage: numpy_wave.py RATE CHANNELS INPUT OUTPUT [int16|int24|int32|dec16]

dec16: the numbers are decimals from -1 to 1, written as 16-bit samples (y * 32768, rounded,
clipped), as the program's /in:-1..1 with a 16-bit quality writes them.
"""
import sys
import wave

import numpy


def main():
    rate, channels, source, target = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    kind = sys.argv[5] if len(sys.argv) > 5 else ""
    width = {"int16": 2, "int24": 3, "int32": 4, "dec16": 2}.get(kind, 1)
    if kind == "dec16":
        y = numpy.clip(numpy.loadtxt(source, dtype=numpy.float64).ravel(), -1, 1)
        data = numpy.clip(numpy.floor(y * 32768 + 0.5), -32768, 32767).astype("<i2")
    elif width == 3:  # the low three bytes of each 32-bit value
        values = numpy.loadtxt(source, dtype=numpy.int64).ravel()
        data = values.astype("<i4").view(numpy.uint8).reshape(-1, 4)[:, :3]
    else:
        values = numpy.loadtxt(source, dtype=numpy.int64).ravel()
        data = values.astype({1: "u1", 2: "<i2", 4: "<i4"}[width])
    with wave.open(target, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


if __name__ == "__main__":
    main()
