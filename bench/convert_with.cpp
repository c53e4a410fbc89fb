// Converts with a chosen reader, to check the program's output against the scalar reader
// and to time each reader end to end.
//   convert_with READER QUALITY INPUT OUTPUT [int16] [threads=N] [block=BYTES]
//                                                   (READER: scalar, sse2, avx2, neon)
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
    fprintf(stderr, "usage: %s READER QUALITY INPUT OUTPUT [int16] | --list\n", argv[0]);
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
  bool int16 = false;
  for (int i = 5; i < argc; ++i) {
    if (strcmp(argv[i], "int16") == 0) {
      int16 = true;
    } else if (strncmp(argv[i], "threads=", 8) == 0) {
      options.threads = strtoull(argv[i] + 8, nullptr, 10);
    } else if (strncmp(argv[i], "block=", 6) == 0) {
      options.blockSize = strtoull(argv[i] + 6, nullptr, 10);
    }
  }
  quovel::ConvertReport report;
  if (!quovel::ConvertTextToWav(atoi(argv[2]), argv[3], argv[4], int16, &report, options)) {
    fprintf(stderr, "%s\n", quovel::DescribeReport(report).c_str());
    return 1;
  }
  return 0;
}
