/*
 * Builds and reads value frames one record at a time with AppendRecord, RecordAt and
 * FrameChecksum, giving tests a slow reference to compare against, and gives gtest a printer for
 * ValueRecord.
 */
#include "tests/link/value_frame_records.h"

namespace velkaro {

// Placed in namespace velkaro beside ValueRecord, so gtest finds it by argument-dependent lookup.
void PrintTo(const ValueRecord& record, std::ostream* out) {
  *out << "{" << record.value << ", id " << record.id << "}";
}

namespace test {

std::vector<ValueRecord> DecodeRecords(std::span<const uint8_t> stream) {
  std::vector<ValueRecord> records;
  for (std::size_t i = 0; i < RecordCount(stream); ++i) records.push_back(RecordAt(stream, i));
  return records;
}

ByteBuffer EncodeRecords(const std::vector<ValueRecord>& records) {
  ByteBuffer stream;
  for (const ValueRecord& record : records) AppendRecord(stream, record);
  return stream;
}

ByteBuffer SealedFrame(double groupsReady, double uptime, const std::vector<ValueRecord>& data) {
  std::vector<ValueRecord> records{{groupsReady, 0}, {uptime, 0}};
  records.insert(records.end(), data.begin(), data.end());
  ByteBuffer stream = EncodeRecords(records);
  // With no data the stream is 32 bytes, so the checksum covers only the first 16, the groupsReady
  // record.
  const auto covered = std::span<const uint8_t>(stream).first(stream.size() - kValueRecordSize);
  AppendRecord(stream, {static_cast<double>(FrameChecksum(covered)), ChecksumRecordId});
  return stream;
}

}  // namespace test
}  // namespace velkaro
