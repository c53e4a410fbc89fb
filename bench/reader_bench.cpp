// The readers alone, on corpora held in memory: bytes per second and numbers per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/read/number_reader.h"

namespace {

uint64_t Next(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// About 8 MiB of text: values 0..255 one per line (LF or CR LF), -32768..32767 sixteen to
// a line, or signed 24- and 32-bit values eight to a line; or, for the count of values that
// do not fit, values up to 999 (three in four too large for a byte) or from -65536 to 65535
// (one in four outside 16 bits).
enum Kind { kU8Lf, kU8CrLf, kS16, kU8Wide, kS16Wide, kS24, kS32, kKinds };

std::string Corpus(int kind) {
  uint64_t seed = 1;
  std::string s;
  for (int i = 0; s.size() < (8u << 20); ++i) {
    if (kind == kS24 || kind == kS32) {
      const long long half = kind == kS24 ? 1ll << 23 : 1ll << 31;
      s += std::to_string(static_cast<long long>(Next(seed) % static_cast<uint64_t>(2 * half)) -
                          half);
      s += i % 8 == 7 ? '\n' : ' ';
    } else if (kind == kS16 || kind == kS16Wide) {
      const long span = kind == kS16 ? 65536 : 131072;
      s += std::to_string(static_cast<long>(Next(seed) % static_cast<uint64_t>(span)) - span / 2);
      s += i % 16 == 15 ? '\n' : ' ';
    } else if (kind == kU8Wide) {
      s += std::to_string(Next(seed) % 1000);
      s += '\n';
    } else {
      s += std::to_string(Next(seed) % 256);
      s += kind == kU8CrLf ? "\r\n" : "\n";
    }
  }
  return s;
}

int ValueBytes(int kind) {
  switch (kind) {
    case kS16:
    case kS16Wide:
      return 2;
    case kS24:
      return 3;
    case kS32:
      return 4;
    default:
      return 1;
  }
}

void ReadCorpus(benchmark::State& st, quovel::ReadBlockFn read, int kind) {
  static const std::string corpora[kKinds] = {Corpus(kU8Lf),   Corpus(kU8CrLf),  Corpus(kS16),
                                              Corpus(kU8Wide), Corpus(kS16Wide), Corpus(kS24),
                                              Corpus(kS32)};
  const std::string& text = corpora[kind];
  const int valueBytes = ValueBytes(kind);
  const size_t block = size_t{1} << 20;
  std::vector<uint8_t> out(quovel::MaxOutBytes(block, valueBytes));
  size_t bytes = 0;
  uint64_t outOfRange = 0;
  for (auto _ : st) {
    quovel::ReaderState state;
    bytes = 0;
    for (size_t from = 0; from < text.size(); from += block) {
      const size_t n = std::min(block, text.size() - from);
      const quovel::BlockResult r = read(
          state, reinterpret_cast<const uint8_t*>(text.data()) + from, n, valueBytes, out.data());
      bytes += r.outBytes;
    }
    bytes += quovel::FinishInput(state, valueBytes, out.data()).outBytes;
    outOfRange = state.outOfRange;
    benchmark::DoNotOptimize(out.data());
  }
  const size_t numbers = bytes / static_cast<size_t>(valueBytes);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
  st.counters["out_of_range"] = static_cast<double>(outOfRange) / static_cast<double>(numbers);
  st.counters["ns_per_number"] =
      benchmark::Counter(static_cast<double>(numbers) * static_cast<double>(st.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int Register() {
  static const char* const kNames[kKinds] = {"u8_lf",    "u8_crlf", "s16", "u8_wide",
                                             "s16_wide", "s24",     "s32"};
  for (const quovel::ReaderChoice& r : quovel::SupportedReaders()) {
    for (int kind = 0; kind < kKinds; ++kind)
      benchmark::RegisterBenchmark((std::string(r.name) + "/" + kNames[kind]).c_str(), ReadCorpus,
                                   r.read, kind)
          ->Unit(benchmark::kMillisecond);
  }
  return 0;
}
const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
