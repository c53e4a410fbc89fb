"""numpy.loadtxt and the wave module: the usual way to do the conversion in a script.

Usage: numpy_wave.py RATE CHANNELS INPUT OUTPUT [int16]
"""
import sys
import wave

import numpy


def main():
    rate, channels, source, target = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    int16 = len(sys.argv) > 5 and sys.argv[5] == "int16"
    values = numpy.loadtxt(source, dtype=numpy.int64).ravel()
    data = values.astype("<i2" if int16 else "u1")
    with wave.open(target, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2 if int16 else 1)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


if __name__ == "__main__":
    main()
