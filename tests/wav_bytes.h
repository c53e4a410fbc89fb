// WAV files as bytes, for the tests of the header reader and the peak scan.
#pragma once

#include <cstdint>
#include <string>

namespace quovel::testing {

inline void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8 & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A chunk: its id, its size (`declared`, or the body's), the body and the pad byte after an odd
// size.
inline std::string Chunk(const char (&id)[5], const std::string& body, int64_t declared = -1) {
  std::string chunk = id;
  Put32(chunk, declared >= 0 ? uint32_t(declared) : uint32_t(body.size()));
  chunk += body;
  if (body.size() % 2)
    chunk += '\0';
  return chunk;
}

// An fmt chunk's body: PCM (or `tag`), with the derived fields from the three given.
inline std::string FmtBody(uint32_t rate, uint16_t channels, uint16_t bits, uint16_t tag = 1) {
  const uint16_t block = uint16_t(channels * bits / 8);
  std::string fmt;
  Put16(fmt, tag);
  Put16(fmt, channels);
  Put32(fmt, rate);
  Put32(fmt, rate * block);
  Put16(fmt, block);
  Put16(fmt, bits);
  return fmt;
}

enum class Layout {
  kProgram,     // the program's own 46-byte header (18-byte fmt chunk)
  kPlain,       // the common 44-byte header
  kExtraChunk,  // a LIST chunk of odd size (and its pad byte) between fmt and data
};

// A WAV file's bytes: header in `layout`, then `data`. `declaredData` overrides the data
// chunk's size field.
inline std::string WavBytes(Layout layout, uint32_t rate, uint16_t channels, uint16_t bits,
                            const std::string& data, int64_t declaredData = -1) {
  const uint32_t dataSize = declaredData >= 0 ? uint32_t(declaredData) : uint32_t(data.size());
  std::string fmt = FmtBody(rate, channels, bits);
  if (layout == Layout::kProgram)
    Put16(fmt, 0);
  std::string body = "WAVEfmt ";
  Put32(body, uint32_t(fmt.size()));
  body += fmt;
  if (layout == Layout::kExtraChunk) {
    body += "LIST";
    Put32(body, 5);
    body += std::string("INFOx") + '\0';  // five bytes and the pad byte
  }
  body += "data";
  Put32(body, dataSize);
  std::string file = "RIFF";
  Put32(file, uint32_t(body.size() + data.size()));
  return file + body + data;
}

// "RIFF", the size (`declared`, or that of what follows), "WAVE" and the chunks.
inline std::string RiffBytes(const std::string& chunks, int64_t declared = -1) {
  std::string file = "RIFF";
  Put32(file, declared >= 0 ? uint32_t(declared) : uint32_t(4 + chunks.size()));
  return file + "WAVE" + chunks;
}

}  // namespace quovel::testing
