/*
 * Compile-time architecture checks and run-time processor checks fill one list of readers; the
 * best reader and its name both come from its first entry.
 */
#include <vector>

#include "convert/read/number_reader.h"
#include "convert/read/simd_readers.h"

namespace quovel {
namespace {

std::vector<ReaderChoice> FindReaders() {
  std::vector<ReaderChoice> readers;
#if defined(__x86_64__)
  __builtin_cpu_init();
  // The AVX2 reader also uses the BMI1 and POPCNT instructions.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("popcnt")) {
    readers.push_back({"avx2", &ReadBlockAvx2});
  }
  readers.push_back({"sse2", &ReadBlockSse2});
#endif
#if defined(__aarch64__)
  readers.push_back({"neon", &ReadBlockNeon});
#endif
  // Added on every architecture, so the list is never empty and front() below is valid.
  readers.push_back({"scalar", &ReadBlockScalar});
  return readers;
}

}  // namespace

const std::vector<ReaderChoice>& SupportedReaders() {
  // The first call builds the list; concurrent first callers wait for it.
  static const std::vector<ReaderChoice> readers = FindReaders();
  return readers;
}

ReadBlockFn BestReader() {
  return SupportedReaders().front().read;
}

const char* BestReaderName() {
  return SupportedReaders().front().name;
}

}  // namespace quovel
