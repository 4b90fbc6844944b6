// The value frame: the answer to a VALUES request, carrying one instance's channel values to
// its peer. These bytes are what the peer instance on the other host speaks; they never change.
//
// ValueRecord, 16 bytes, little-endian:
//   offset 0  size 8  IEEE 754 double   value
//   offset 8  size 4  signed 32-bit     record id
//   offset 12 size 4  zero bytes        filler (ignored on receipt, but covered by the checksum)
//
// ValueFrame: records back to back, no header, no length field. Its length is whatever arrived
// before the sender closed the connection; a trailing part shorter than 16 bytes is ignored.
// A frame that is not empty has this shape:
//   record 0      id 0        GroupsReady of the sender, 1.0 once its channel groups exist
//   record 1      id 0        the sender's uptime in milliseconds (whole, may be negative)
//   records 2..N-1            data: AsynchronousLoaded records (id 2000000 + i), then
//                             Asynchronous (id i), then Synchronous (id 1000000 + i), each group
//                             in ascending channel position i; any group may be missing or partial
//   record N      id 7777777  the checksum: FrameChecksum of the first 16 x (N - 1) bytes, that is
//                             every record before it except the last one (only record 0 when
//                             there is no data). The last data record is therefore unprotected.
// The header records are told by position, not by id (id 0 is also Asynchronous channel 0).
// Ids accepted on receipt: Asynchronous [0, 1000000), Synchronous [1000000, 2000000),
// AsynchronousLoaded [2000000, 3000000); anything else is ignored.
//
// The codec below is pure and may be called from any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "base/byte_buffer.h"
#include "base/channel_kind.h"

namespace velkaro {

inline constexpr std::size_t kValueRecordSize = 16;
inline constexpr int32_t ChecksumRecordId = 7777777;

inline constexpr int32_t kAsynchronousIdBase = 0;
inline constexpr int32_t kSynchronousIdBase = 1000000;
inline constexpr int32_t kAsynchronousLoadedIdBase = 2000000;
inline constexpr int32_t kChannelIdRange = 1000000;  // ids per channel kind
// The most channels one kind may hold: channel 1,000,000 would get the id of another kind's
// channel 0 (and, as an OPC client handle, that of an AsynchronousLoaded channel).
inline constexpr uint32_t kMaxChannelsPerKind = kChannelIdRange;

// Position of the header record with the sender's uptime (record 0 is its GroupsReady).
inline constexpr std::size_t kUptimeRecord = 1;

struct ValueRecord {
  double value = 0.0;
  int32_t id = 0;

  bool operator==(const ValueRecord&) const = default;
};

// A channel named by a record id.
struct ChannelRef {
  ChannelKind kind;
  uint32_t position;
};

// The wire id of channel position of kind.
constexpr int32_t RecordId(ChannelKind kind, uint32_t position);
// The channel a data record id names; none for ids outside the three ranges.
constexpr std::optional<ChannelRef> ChannelOfRecordId(int32_t id);

// The bitwise XOR of all bytes, 0 to 255; 0 for an empty block.
uint8_t FrameChecksum(std::span<const uint8_t> bytes);

// Appends one 16-byte record with a zero filler. The vector grows only beyond its capacity.
inline void AppendRecord(ByteBuffer& stream, ValueRecord record);

// Writes one frame into a stream: records appended one by one, and at the end the checksum
// record, whose checksum is kept up as the records go in, so that the frame is not read again
// for it. The stream grows in steps within its capacity and holds unfinished bytes beyond the
// records until AppendChecksum cuts it to them. One frame per writer; not for several threads.
class ValueFrameWriter {
 public:
  // Clears stream, keeping its capacity, and reserves room for `records` records.
  ValueFrameWriter(ByteBuffer& stream, std::size_t records);

  inline void Append(ValueRecord record);
  // Appends a record for each position in [0, count) for which recordOf(position, record), a
  // bool(uint32_t, ValueRecord&), fills one and returns true, in ascending position. The place
  // in the stream and the checksum stay in registers meanwhile (a record's bytes could
  // otherwise be taken to overwrite them), so recordOf must not append to this writer itself.
  template <class RecordOf>
  void AppendEach(uint32_t count, RecordOf recordOf);
  // Appends the checksum record, covering every record appended before it except the last one
  // (the peer checks exactly that), and ends the frame. Called once, after at least one record.
  void AppendChecksum();

 private:
  void Grow();

  ByteBuffer& stream_;
  uint8_t* next_ = nullptr;  // where the next record goes in stream_; records end here
  uint8_t* end_ = nullptr;   // the end of stream_
  uint64_t foldedAll_ = 0;   // every record so far, XOR-ed together in 8-byte words
};

// The longest frame for `channels` channels in all: the two header records, one record per
// channel and the checksum record.
constexpr std::size_t FrameSize(std::size_t channels) { return kValueRecordSize * (channels + 3); }

// The number of whole records in stream; a trailing part shorter than a record is ignored.
constexpr std::size_t RecordCount(std::span<const uint8_t> stream) { return stream.size() / kValueRecordSize; }

// Record at position (which must be below RecordCount); the filler is not looked at.
inline ValueRecord RecordAt(std::span<const uint8_t> stream, std::size_t position);

// Inline definitions: the codec runs once per record of every frame.

namespace value_frame_detail {

// Records are little-endian on the wire whatever the host's byte order.
inline void StoreLittleEndian(uint8_t* out, uint64_t bits, int byteCount) {
  for (int i = 0; i < byteCount; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// A whole word at once: on a little-endian host one plain store, which the byte loop does not
// always become.
inline void StoreWordLittleEndian(uint8_t* out, uint64_t bits) {
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(out, &bits, sizeof bits);
  else
    StoreLittleEndian(out, bits, 8);
}

inline uint64_t LoadLittleEndian(const uint8_t* in, int byteCount) {
  uint64_t bits = 0;
  for (int i = 0; i < byteCount; ++i) bits |= static_cast<uint64_t>(in[i]) << (8 * i);
  return bits;
}

// The XOR of the eight bytes of a word.
inline uint8_t FoldBytes(uint64_t word) {
  word ^= word >> 32;
  word ^= word >> 16;
  word ^= word >> 8;
  return static_cast<uint8_t>(word);
}

// The kinds in the order of their id ranges.
inline constexpr ChannelKind kKindOfIdRange[] = {ChannelKind::Asynchronous, ChannelKind::Synchronous,
                                                 ChannelKind::AsynchronousLoaded};

}  // namespace value_frame_detail

constexpr int32_t RecordId(ChannelKind kind, uint32_t position) {
  const int32_t base = kind == ChannelKind::Synchronous          ? kSynchronousIdBase
                       : kind == ChannelKind::AsynchronousLoaded ? kAsynchronousLoadedIdBase
                                                                 : kAsynchronousIdBase;
  return base + static_cast<int32_t>(position);
}

constexpr std::optional<ChannelRef> ChannelOfRecordId(int32_t id) {
  // As an unsigned number a negative id lies beyond every range: one comparison refuses both.
  constexpr uint32_t kIdsPerRange = kChannelIdRange;
  const uint32_t bits = static_cast<uint32_t>(id);
  const uint32_t range = bits / kIdsPerRange;
  if (range >= std::size(value_frame_detail::kKindOfIdRange)) return std::nullopt;
  return ChannelRef{value_frame_detail::kKindOfIdRange[range], bits - range * kIdsPerRange};
}

inline void AppendRecord(ByteBuffer& stream, ValueRecord record) {
  uint8_t bytes[kValueRecordSize];
  value_frame_detail::StoreLittleEndian(bytes, std::bit_cast<uint64_t>(record.value), 8);
  value_frame_detail::StoreLittleEndian(bytes + 8, static_cast<uint32_t>(record.id), 4);
  value_frame_detail::StoreLittleEndian(bytes + 12, 0, 4);
  stream.insert(stream.end(), bytes, bytes + kValueRecordSize);
}

inline ValueRecord RecordAt(std::span<const uint8_t> stream, std::size_t position) {
  const uint8_t* in = stream.data() + position * kValueRecordSize;
  return ValueRecord{std::bit_cast<double>(value_frame_detail::LoadLittleEndian(in, 8)),
                     static_cast<int32_t>(static_cast<uint32_t>(value_frame_detail::LoadLittleEndian(in + 8, 4)))};
}

inline void ValueFrameWriter::Append(ValueRecord record) {
  AppendEach(1, [record](uint32_t, ValueRecord& next) {
    next = record;
    return true;
  });
}

template <class RecordOf>
void ValueFrameWriter::AppendEach(uint32_t count, RecordOf recordOf) {
  uint8_t* next = next_;
  uint8_t* end = end_;
  uint64_t foldedAll = foldedAll_;
  ValueRecord record;
  for (uint32_t position = 0; position < count; ++position) {
    if (!recordOf(position, record)) continue;
    if (next == end) {
      next_ = next;
      Grow();
      next = next_;
      end = end_;
    }
    const uint64_t valueBits = std::bit_cast<uint64_t>(record.value);
    const uint64_t idAndFiller = static_cast<uint32_t>(record.id);
    value_frame_detail::StoreWordLittleEndian(next, valueBits);
    value_frame_detail::StoreWordLittleEndian(next + 8, idAndFiller);
    next += kValueRecordSize;
    // XOR does not mind where a byte stands: the record's two words fold into one.
    foldedAll ^= valueBits ^ idAndFiller;
  }
  next_ = next;
  foldedAll_ = foldedAll;
}

}  // namespace velkaro
