// The conversion done literally with formatted reads, as a yardstick: a counting pass with
// fscanf, a rewind, the 46-byte header written byte by byte, then fscanf and fputc per byte.
//   fscanf_baseline QUALITY INPUT OUTPUT [int16]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wav/wav_header.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s QUALITY INPUT OUTPUT [int16]\n", argv[0]);
    return 2;
  }
  const int quality = atoi(argv[1]);
  const bool int16 = argc > 4 && strcmp(argv[4], "int16") == 0;
  FILE* in = fopen(argv[2], "r");
  if (!in)
    return 1;
  FILE* out = fopen(argv[3], "wb");
  if (!out) {
    fclose(in);
    return 1;
  }
  unsigned long count = 0;
  int v;
  while (!feof(in) && !ferror(in)) {
    if (fscanf(in, "%d", &v) != EOF)
      ++count;
  }
  const unsigned long dataSize = int16 ? count * 2 : count;
  rewind(in);
  const quovel::WavHeader header = quovel::MakeWavHeader(quality, static_cast<uint32_t>(dataSize));
  for (size_t i = 0; i < header.size() && !ferror(out); ++i)
    fputc(header[i], out);
  while (!feof(in) && !ferror(in) && !ferror(out)) {
    if (fscanf(in, "%d", &v) == EOF)
      break;
    fputc(v & 255, out);
    if (int16)
      fputc((v >> 8) & 255, out);
  }
  fclose(in);
  fclose(out);
  return 0;
}
