#include "link/value_frame.h"

#include <cstring>
#include <limits>

namespace velkaro {

static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);

uint8_t FrameChecksum(std::span<const uint8_t> bytes) {
  // XOR is associative: fold eight bytes at a time, then the lanes of the word.
  uint64_t word = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, bytes.data() + i, 8);
    word ^= chunk;
  }
  uint8_t sum = 0;
  for (; i < bytes.size(); ++i) sum ^= bytes[i];
  for (int lane = 0; lane < 8; ++lane) sum ^= static_cast<uint8_t>(word >> (8 * lane));
  return sum;
}

}  // namespace velkaro
