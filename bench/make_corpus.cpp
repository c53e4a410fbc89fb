// Writes a seeded benchmark corpus: the same arguments always give the same bytes.
//   make_corpus u8|u8crlf|u8wide|s16|s24|s32|long|dec|adc10 COUNT SEED OUTPUT
// u8: COUNT values 0..255, one per line (LF); u8crlf: the same with CR LF line ends; u8wide:
// values 0..999 one per line, three in four too large for an 8-bit sample;
// s16: COUNT values -32768..32767, 16 per line, single spaces; s24 and s32: values of 24 and
// 32 bits, signed, 8 per line; long: COUNT numbers of 1 to 40 digits, some signed, separated
// by blanks, tabs and line ends; dec: COUNT decimals in -1..1, one per line, as numpy.savetxt
// writes them ("%.18e"); adc10: COUNT readings 0..1023 of a 10-bit converter, one per line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct SplitMix {
  uint64_t s;
  uint64_t Next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) * n >> 32); }
};

void PutNumber(std::string& buf, long long v) {
  char tmp[24];
  const int len = snprintf(tmp, sizeof tmp, "%lld", v);
  buf.append(tmp, static_cast<size_t>(len));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s u8|u8crlf|u8wide|s16|s24|s32|long|dec|adc10 COUNT SEED OUTPUT\n",
            argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  const uint64_t count = strtoull(argv[2], nullptr, 10);
  SplitMix rng{strtoull(argv[3], nullptr, 10)};
  FILE* f = fopen(argv[4], "wb");
  if (!f) {
    perror(argv[4]);
    return 1;
  }
  std::string buf;
  for (uint64_t i = 0; i < count; ++i) {
    if (kind == "u8" || kind == "u8crlf") {
      PutNumber(buf, rng.Below(256));
      buf += kind == "u8" ? "\n" : "\r\n";
    } else if (kind == "u8wide") {
      PutNumber(buf, rng.Below(1000));
      buf += '\n';
    } else if (kind == "s16") {
      PutNumber(buf, static_cast<long long>(rng.Below(65536)) - 32768);
      buf += (i % 16 == 15 || i + 1 == count) ? '\n' : ' ';
    } else if (kind == "s24" || kind == "s32") {
      const long long half = kind == "s24" ? 1ll << 23 : 1ll << 31;
      PutNumber(buf, static_cast<long long>(rng.Next() % static_cast<uint64_t>(2 * half)) - half);
      buf += (i % 8 == 7 || i + 1 == count) ? '\n' : ' ';
    } else if (kind == "long") {
      const uint32_t digits = 1 + rng.Below(40);
      const uint32_t sign = rng.Below(4);
      if (sign == 1)
        buf += '-';
      if (sign == 2)
        buf += '+';
      for (uint32_t d = 0; d < digits; ++d)
        buf += static_cast<char>('0' + rng.Below(10));
      static const char kSeparators[] = {' ', '\t', '\n', ' ', ' ', '\n'};
      buf += kSeparators[rng.Below(sizeof kSeparators)];
    } else if (kind == "dec") {
      char tmp[40];
      const double v = static_cast<double>(rng.Next() >> 11) * 0x1p-52 - 1.0;
      const int len = snprintf(tmp, sizeof tmp, "%.18e\n", v);
      buf.append(tmp, static_cast<size_t>(len));
    } else if (kind == "adc10") {
      PutNumber(buf, rng.Below(1024));
      buf += '\n';
    } else {
      fprintf(stderr, "unknown corpus kind: %s\n", kind.c_str());
      return 2;
    }
    if (buf.size() >= (1u << 20)) {
      if (fwrite(buf.data(), 1, buf.size(), f) != buf.size())
        return 1;
      buf.clear();
    }
  }
  if (fwrite(buf.data(), 1, buf.size(), f) != buf.size() || fclose(f) != 0) {
    perror(argv[4]);
    return 1;
  }
  return 0;
}
