/*
 * Pins the value frame's byte format: each record is sixteen bytes, an 8-byte value, then a 4-byte
 * little-endian id, then four filler bytes that are written as zero and ignored on read.
 * RecordCount counts whole records, FrameChecksum XORs all bytes, and ChannelOfRecordId and
 * RecordId convert between an id and its channel kind and position. ValueFrameWriter is checked
 * against the record-by-record codec in test::SealedFrame, so the two paths must keep producing
 * identical frames.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "link/value_frame.h"
#include "tests/link/value_frame_records.h"

namespace velkaro {
namespace {

struct RecordBytesCase {
  ValueRecord record;
  ByteBuffer bytes;
};

TEST(ValueRecordTest, IsSixteenLittleEndianBytesWithZeroFiller) {
  // Id 2000005 is 0x001E8485 and is stored low byte first as 85 84 1E 00; id -1 as FF FF FF FF
  // shows the id is a signed 32-bit value.
  const RecordBytesCase cases[] = {
      {{1.0, 0}, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{-1.0, 2000005}, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF, 0x85, 0x84, 0x1E, 0x00, 0, 0, 0, 0}},
      {{1024.0, ChecksumRecordId}, {0, 0, 0, 0, 0, 0, 0x90, 0x40, 0xF1, 0xAD, 0x76, 0x00, 0, 0, 0, 0}},
      {{0.0, -1}, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    ByteBuffer stream;
    AppendRecord(stream, c.record);
    EXPECT_EQ(stream, c.bytes) << c.record.id;
    // Reading the bytes back must give the same record, so writing and reading agree.
    EXPECT_EQ(RecordAt(stream, 0), c.record);
  }
}

TEST(ValueRecordTest, ReadingIgnoresTheFiller) {
  // The filler bytes are nonzero, so a reader that took them into the id or the value would fail.
  ByteBuffer stream{0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 7, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD};
  EXPECT_EQ(RecordAt(stream, 0), (ValueRecord{1.0, 7}));
}

TEST(ValueFrameCodecTest, CountsWholeRecordsOnly) {
  const struct {
    std::size_t bytes;
    std::size_t records;
  } cases[] = {{0, 0}, {15, 0}, {16, 1}, {31, 1}, {40, 2}, {48, 3}, {49, 3}};
  for (const auto& c : cases) {
    const ByteBuffer stream(c.bytes);
    EXPECT_EQ(RecordCount(stream), c.records) << c.bytes << " bytes";
  }
}

TEST(FrameChecksumTest, IsTheXorOfAllBytes) {
  const struct {
    ByteBuffer bytes;
    // The checksum is an int; for the third case 0xF0 ^ 0x3F = 0xCF = 207, and two equal bytes
    // cancel to 0.
    int checksum;
  } cases[] = {
      {{}, 0},
      {{0x5A}, 0x5A},
      {{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 207},
      {{0xFF, 0xFF}, 0},
      // Longer than one word, with a tail: 1 ^ 2 ^ ... ^ 11.
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 1 ^ 2 ^ 3 ^ 4 ^ 5 ^ 6 ^ 7 ^ 8 ^ 9 ^ 10 ^ 11},
  };
  for (const auto& c : cases) EXPECT_EQ(FrameChecksum(c.bytes), c.checksum) << c.bytes.size() << " bytes";
}

// The writer's frames are the frames of AppendRecord and FrameChecksum byte for byte, whatever
// the number of records, the room reserved (none, too little, enough) and what the stream held.
TEST(ValueFrameWriterTest, WritesTheSameBytesAsTheRecordByRecordCodec) {
  const struct {
    std::size_t dataRecords;
    std::size_t reserved;
  } cases[] = {{0, 3}, {1, 0}, {1, 4}, {255, 100}, {256, 259}, {1000, 1003}, {1000, 1}, {5000, 5003}};
  for (const auto& c : cases) {
    std::vector<ValueRecord> data;
    for (std::size_t i = 0; i < c.dataRecords; ++i)
      data.push_back({0.37 * static_cast<double>(i) - 11.0, static_cast<int32_t>(i * 7919 % 3000000)});
    ByteBuffer stream(40, 0xEE);  // an earlier frame's bytes go
    ValueFrameWriter frame(stream, c.reserved);
    frame.Append({1.0, 0});
    frame.Append({-1234.0, 0});
    for (const ValueRecord& record : data) frame.Append(record);
    frame.AppendChecksum();
    EXPECT_EQ(stream, test::SealedFrame(1.0, -1234.0, data)) << c.dataRecords << " records, room for " << c.reserved;
  }
}

TEST(ValueFrameWriterTest, StaysWithinTheRoomReserved) {
  ByteBuffer stream;
  for (int frame = 0; frame < 2; ++frame) {
    ValueFrameWriter writer(stream, 1000);
    // Taken after the writer is built, so only the appends and the checksum must stay inside the
    // reservation; the constructor itself may move the storage.
    const uint8_t* const start = stream.data();
    for (int i = 0; i < 999; ++i) writer.Append({static_cast<double>(i), i});
    writer.AppendChecksum();
    EXPECT_EQ(stream.data(), start) << "no new block for a frame within its reservation, frame " << frame;
    // 999 data records and the checksum fill the 1000 records reserved exactly; the second frame
    // must start again at the stream's first byte.
    EXPECT_EQ(stream.size(), 1000 * kValueRecordSize);
  }
}

TEST(RecordIdTest, KindsHaveTheirOwnRanges) {
  const struct {
    int32_t id;
    std::optional<ChannelKind> kind;
    uint32_t position;
  } cases[] = {
      {-1, std::nullopt, 0},
      {0, ChannelKind::Asynchronous, 0},
      {999999, ChannelKind::Asynchronous, 999999},
      {1000000, ChannelKind::Synchronous, 0},
      {1999999, ChannelKind::Synchronous, 999999},
      {2000000, ChannelKind::AsynchronousLoaded, 0},
      {2000017, ChannelKind::AsynchronousLoaded, 17},
      {3000000, std::nullopt, 0},
      {ChecksumRecordId, std::nullopt, 0},
  };
  // Ids 0 to 999999 are asynchronous and 1000000 to 1999999 synchronous, while 2000000 and 2000017
  // are loaded, the position being the offset within the kind's range; -1, 3000000 and the
  // checksum id belong to no channel.
  for (const auto& c : cases) {
    const auto channel = ChannelOfRecordId(c.id);
    ASSERT_EQ(channel.has_value(), c.kind.has_value()) << c.id;
    if (!channel) continue;
    EXPECT_EQ(channel->kind, *c.kind) << c.id;
    EXPECT_EQ(channel->position, c.position) << c.id;
    // RecordId works the other way: it rebuilds each id from its kind and position.
    EXPECT_EQ(RecordId(channel->kind, channel->position), c.id);
  }
}

}  // namespace
}  // namespace velkaro
