// Converts with a chosen reader, to check the program's output against the scalar reader
// and to time each reader end to end.
//   convert_with READER QUALITY INPUT OUTPUT [int16|int24|int32] [threads=N] [block=BYTES]
//                                                   (READER: scalar, sse2, avx2, neon)
// With int24 or int32 the file is mono at 48000 Hz with samples of that width, as the
// program's /rate:48000 /24 /int24 (or /32 /int32) makes it.
//   convert_with --list                                   (the readers this processor runs)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/convert.h"
#include "frontend/messages/describe.h"

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--list") == 0) {
    for (const quovel::ReaderChoice& r : quovel::SupportedReaders())
      printf("%s\n", r.name);
    return 0;
  }
  if (argc < 5) {
    fprintf(stderr, "usage: %s READER QUALITY INPUT OUTPUT [int16|int24|int32] | --list\n",
            argv[0]);
    return 2;
  }
  quovel::ConvertOptions options;
  for (const quovel::ReaderChoice& r : quovel::SupportedReaders())
    if (strcmp(r.name, argv[1]) == 0)
      options.readBlock = r.read;
  if (!options.readBlock) {
    fprintf(stderr, "reader %s is not available here\n", argv[1]);
    return 2;
  }
  int valueBytes = 1;
  for (int i = 5; i < argc; ++i) {
    if (strcmp(argv[i], "int16") == 0) {
      valueBytes = 2;
    } else if (strcmp(argv[i], "int24") == 0) {
      valueBytes = 3;
    } else if (strcmp(argv[i], "int32") == 0) {
      valueBytes = 4;
    } else if (strncmp(argv[i], "threads=", 8) == 0) {
      options.threads = strtoull(argv[i] + 8, nullptr, 10);
    } else if (strncmp(argv[i], "block=", 6) == 0) {
      options.blockSize = strtoull(argv[i] + 6, nullptr, 10);
    }
  }
  quovel::ConvertReport report;
  const uint16_t bits = static_cast<uint16_t>(8 * valueBytes);
  const quovel::QualityFormat wide{48000, 1, bits, 48000u * static_cast<uint32_t>(valueBytes),
                                   static_cast<uint16_t>(valueBytes)};
  const bool ok = valueBytes > 2 ? quovel::ConvertTextToWav(wide, argv[3], argv[4], valueBytes,
                                                            &report, options)
                                 : quovel::ConvertTextToWav(atoi(argv[2]), argv[3], argv[4],
                                                            valueBytes == 2, &report, options);
  if (!ok) {
    fprintf(stderr, "%s\n", quovel::DescribeReport(report).c_str());
    return 1;
  }
  return 0;
}
