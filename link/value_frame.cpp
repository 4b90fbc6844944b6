#include "link/value_frame.h"

#include <bit>
#include <cstring>
#include <limits>

namespace velkaro {

namespace {

static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);

// Records are little-endian on the wire whatever the host's byte order.
void StoreLittleEndian(uint8_t* out, uint64_t bits, int byteCount) {
  for (int i = 0; i < byteCount; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

uint64_t LoadLittleEndian(const uint8_t* in, int byteCount) {
  uint64_t bits = 0;
  for (int i = 0; i < byteCount; ++i) bits |= static_cast<uint64_t>(in[i]) << (8 * i);
  return bits;
}

int32_t IdBase(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::Asynchronous:
      return kAsynchronousIdBase;
    case ChannelKind::Synchronous:
      return kSynchronousIdBase;
    case ChannelKind::AsynchronousLoaded:
      return kAsynchronousLoadedIdBase;
  }
  return kAsynchronousIdBase;
}

}  // namespace

int32_t RecordId(ChannelKind kind, uint32_t position) { return IdBase(kind) + static_cast<int32_t>(position); }

std::optional<ChannelRef> ChannelOfRecordId(int32_t id) {
  for (ChannelKind kind : kChannelKinds) {
    const int32_t base = IdBase(kind);
    if (id >= base && id < base + kChannelIdRange) return ChannelRef{kind, static_cast<uint32_t>(id - base)};
  }
  return std::nullopt;
}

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

void AppendRecord(std::vector<uint8_t>& stream, ValueRecord record) {
  const std::size_t offset = stream.size();
  stream.resize(offset + kValueRecordSize);
  uint8_t* out = stream.data() + offset;
  StoreLittleEndian(out, std::bit_cast<uint64_t>(record.value), 8);
  StoreLittleEndian(out + 8, static_cast<uint32_t>(record.id), 4);
  StoreLittleEndian(out + 12, 0, 4);
}

std::size_t RecordCount(std::span<const uint8_t> stream) { return stream.size() / kValueRecordSize; }

ValueRecord RecordAt(std::span<const uint8_t> stream, std::size_t position) {
  const uint8_t* in = stream.data() + position * kValueRecordSize;
  return ValueRecord{std::bit_cast<double>(LoadLittleEndian(in, 8)),
                     static_cast<int32_t>(static_cast<uint32_t>(LoadLittleEndian(in + 8, 4)))};
}

}  // namespace velkaro
