// The vector readers, each built for one instruction set. Call one only on a processor that
// has that instruction set: SupportedReaders() (number_reader.h) lists the ones this
// processor can run.
#pragma once

#include "convert/read/number_reader.h"

namespace quovel {

#if defined(__x86_64__)
BlockResult ReadBlockSse2(ReaderState& state, const uint8_t* data, size_t n, int valueBytes,
                          uint8_t* out);
BlockResult ReadBlockAvx2(ReaderState& state, const uint8_t* data, size_t n, int valueBytes,
                          uint8_t* out);
#endif
#if defined(__aarch64__)
BlockResult ReadBlockNeon(ReaderState& state, const uint8_t* data, size_t n, int valueBytes,
                          uint8_t* out);
#endif

}  // namespace quovel
