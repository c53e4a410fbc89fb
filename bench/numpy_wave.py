"""numpy.loadtxt and the wave module: the usual way to do the conversion in a script.

Usage: numpy_wave.py RATE CHANNELS INPUT OUTPUT [int16|int24|int32]
"""
import sys
import wave

import numpy


def main():
    rate, channels, source, target = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    width = {"int16": 2, "int24": 3, "int32": 4}.get(sys.argv[5] if len(sys.argv) > 5 else "", 1)
    values = numpy.loadtxt(source, dtype=numpy.int64).ravel()
    if width == 3:  # the low three bytes of each 32-bit value
        data = values.astype("<i4").view(numpy.uint8).reshape(-1, 4)[:, :3]
    else:
        data = values.astype({1: "u1", 2: "<i2", 4: "<i4"}[width])
    with wave.open(target, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


if __name__ == "__main__":
    main()
