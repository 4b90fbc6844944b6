#include "link/value_frame.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace velkaro {

static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);

uint8_t FrameChecksum(std::span<const uint8_t> bytes) {
  // XOR is associative: fold four words at a time in independent chains, then the words, then
  // the lanes of the word.
  const auto load = [&bytes](std::size_t at) {
    uint64_t chunk;
    std::memcpy(&chunk, bytes.data() + at, sizeof chunk);
    return chunk;
  };
  uint64_t w0 = 0, w1 = 0, w2 = 0, w3 = 0;
  std::size_t i = 0;
  for (; i + 32 <= bytes.size(); i += 32) {
    w0 ^= load(i);
    w1 ^= load(i + 8);
    w2 ^= load(i + 16);
    w3 ^= load(i + 24);
  }
  uint64_t word = w0 ^ w1 ^ w2 ^ w3;
  for (; i + 8 <= bytes.size(); i += 8) word ^= load(i);
  uint8_t sum = value_frame_detail::FoldBytes(word);
  for (; i < bytes.size(); ++i) sum ^= bytes[i];
  return sum;
}

ValueFrameWriter::ValueFrameWriter(ByteBuffer& stream, std::size_t records) : stream_(stream) {
  stream_.clear();
  stream_.reserve(records * kValueRecordSize);
  next_ = end_ = stream_.data();
}

void ValueFrameWriter::AppendChecksum() {
  // The last record is folded out again: it is the one the checksum does not cover.
  const uint8_t* last = next_ - kValueRecordSize;
  const uint64_t foldedLast =
      value_frame_detail::LoadLittleEndian(last, 8) ^ value_frame_detail::LoadLittleEndian(last + 8, 8);
  const uint8_t checksum = value_frame_detail::FoldBytes(foldedAll_ ^ foldedLast);
  Append({static_cast<double>(checksum), ChecksumRecordId});
  stream_.resize(static_cast<std::size_t>(next_ - stream_.data()));
}

// The records go into the whole reserved capacity at once (a ByteBuffer does not clear the
// room it adds); beyond it the stream grows by one step, and the vector's own growth makes the
// following steps larger.
void ValueFrameWriter::Grow() {
  constexpr std::size_t kStepBytes = 256 * kValueRecordSize;
  const std::size_t length = stream_.size();
  const std::size_t room = (stream_.capacity() - length) / kValueRecordSize * kValueRecordSize;
  stream_.resize(length + (room == 0 ? kStepBytes : room));
  next_ = stream_.data() + length;
  end_ = stream_.data() + stream_.size();
}

}  // namespace velkaro
