/*
 * Builds frames the way a peer does and splits frames back into records, using the record size,
 * the checksum and the record accessors from link/value_frame.h.
 */
#include "tests/support/value_frames.h"

#include <span>

namespace velkaro::test {

ByteBuffer MakeFrame(double uptime, const std::vector<ValueRecord>& data, double groupsReady) {
  ByteBuffer frame;
  frame.reserve(FrameSize(data.size()));
  // The two header records come first, in this order and each with id 0, before any data record.
  AppendRecord(frame, {groupsReady, 0});
  AppendRecord(frame, {uptime, 0});
  for (const ValueRecord& record : data) AppendRecord(frame, record);
  const auto covered = std::span<const uint8_t>(frame).first(frame.size() - kValueRecordSize);
  // The checksum is stored as a double in the record marked ChecksumRecordId, which always ends
  // the frame.
  AppendRecord(frame, {static_cast<double>(FrameChecksum(covered)), ChecksumRecordId});
  return frame;
}

std::vector<ValueRecord> FrameRecords(const ByteBuffer& frame) {
  std::vector<ValueRecord> records;
  for (size_t i = 0; i < RecordCount(frame); ++i) records.push_back(RecordAt(frame, i));
  return records;
}

std::vector<ValueRecord> DataRecords(const ByteBuffer& frame) {
  std::vector<ValueRecord> records = FrameRecords(frame);
  // With fewer than three records there is no room for both headers and the checksum record; with
  // exactly three the range below is empty.
  if (records.size() < 3) return {};
  return {records.begin() + 2, records.end() - 1};
}

}  // namespace velkaro::test
