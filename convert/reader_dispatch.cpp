/*
 * Hands callers the scalar block reader and the matching name.
 */
#include "convert/number_reader.h"

namespace quovel {

ReadBlockFn BestReader() {
  return &ReadBlockScalar;
}

const char* BestReaderName() {
  return "scalar";
}

}  // namespace quovel
