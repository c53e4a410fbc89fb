// The readers alone, on corpora held in memory: bytes per second and numbers per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/number_reader.h"

namespace {

uint64_t Next(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// About 8 MiB of text: values 0..255 one per line (LF or CR LF), -32768..32767 sixteen to
// a line, or signed 24- and 32-bit values eight to a line.
std::string Corpus(int kind) {
  uint64_t seed = 1;
  std::string s;
  for (int i = 0; s.size() < (8u << 20); ++i) {
    if (kind >= 3) {
      const long long half = kind == 3 ? 1ll << 23 : 1ll << 31;
      s += std::to_string(static_cast<long long>(Next(seed) % static_cast<uint64_t>(2 * half)) -
                          half);
      s += i % 8 == 7 ? '\n' : ' ';
    } else if (kind == 2) {
      s += std::to_string(static_cast<long>(Next(seed) % 65536) - 32768);
      s += i % 16 == 15 ? '\n' : ' ';
    } else {
      s += std::to_string(Next(seed) % 256);
      s += kind == 1 ? "\r\n" : "\n";
    }
  }
  return s;
}

void ReadCorpus(benchmark::State& st, quovel::ReadBlockFn read, int kind) {
  static const std::string corpora[3] = {Corpus(0), Corpus(1), Corpus(2)};
  const std::string& text = corpora[kind];
  const bool int16 = kind == 2;
  const size_t block = size_t{1} << 20;
  std::vector<uint8_t> out(quovel::MaxOutBytes(block, int16));
  size_t numbers = 0;
  for (auto _ : st) {
    quovel::ReaderState state;
    numbers = 0;
    for (size_t from = 0; from < text.size(); from += block) {
      const size_t n = std::min(block, text.size() - from);
      const quovel::BlockResult r =
          read(state, reinterpret_cast<const uint8_t*>(text.data()) + from, n, int16, out.data());
      numbers += r.outBytes;
    }
    numbers += quovel::FinishInput(state, int16, out.data()).outBytes;
    benchmark::DoNotOptimize(out.data());
  }
  if (int16)
    numbers /= 2;
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
  st.counters["ns_per_number"] =
      benchmark::Counter(static_cast<double>(numbers) * static_cast<double>(st.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Three- and four-byte values, which the plain reader alone gives.
void ReadWide(benchmark::State& st, int kind) {
  static const std::string corpora[2] = {Corpus(3), Corpus(4)};
  const std::string& text = corpora[kind - 3];
  const int valueBytes = kind;  // 3 for s24, 4 for s32
  const size_t block = size_t{1} << 20;
  std::vector<uint8_t> out(quovel::MaxOutBytesWide(block, valueBytes));
  size_t bytes = 0;
  for (auto _ : st) {
    quovel::ReaderState state;
    bytes = 0;
    for (size_t from = 0; from < text.size(); from += block) {
      const size_t n = std::min(block, text.size() - from);
      bytes += quovel::ReadBlockWide(state, reinterpret_cast<const uint8_t*>(text.data()) + from, n,
                                     valueBytes, out.data())
                   .outBytes;
    }
    bytes += quovel::FinishInputWide(state, valueBytes, out.data()).outBytes;
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
  st.counters["ns_per_number"] =
      benchmark::Counter(static_cast<double>(bytes / static_cast<size_t>(valueBytes)) *
                             static_cast<double>(st.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int Register() {
  benchmark::RegisterBenchmark("wide/s24", ReadWide, 3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("wide/s32", ReadWide, 4)->Unit(benchmark::kMillisecond);
  static const char* const kKinds[] = {"u8_lf", "u8_crlf", "s16"};
  for (const quovel::ReaderChoice& r : quovel::SupportedReaders())
    for (int kind = 0; kind < 3; ++kind)
      benchmark::RegisterBenchmark((std::string(r.name) + "/" + kKinds[kind]).c_str(), ReadCorpus,
                                   r.read, kind)
          ->Unit(benchmark::kMillisecond);
  return 0;
}
const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
