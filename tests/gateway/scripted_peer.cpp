#include "tests/gateway/scripted_peer.h"

#include <span>

namespace velkaro::test {

std::vector<uint8_t> MakeFrame(double uptime, const std::vector<ValueRecord>& data, double groupsReady) {
  std::vector<uint8_t> frame;
  AppendRecord(frame, {groupsReady, 0});
  AppendRecord(frame, {uptime, 0});
  for (const ValueRecord& record : data) AppendRecord(frame, record);
  const auto covered = std::span<const uint8_t>(frame).first(frame.size() - kValueRecordSize);
  AppendRecord(frame, {static_cast<double>(FrameChecksum(covered)), ChecksumRecordId});
  return frame;
}

std::vector<ValueRecord> FrameRecords(const std::vector<uint8_t>& frame) {
  std::vector<ValueRecord> records;
  for (size_t i = 0; i < RecordCount(frame); ++i) records.push_back(RecordAt(frame, i));
  return records;
}

std::vector<ValueRecord> DataRecords(const std::vector<uint8_t>& frame) {
  std::vector<ValueRecord> records = FrameRecords(frame);
  if (records.size() < 3) return {};
  return {records.begin() + 2, records.end() - 1};
}

ScriptedPeer::ScriptedPeer(const std::string& iniPath) : link_(loop_) {
  link_.LoadSettings(iniPath);
  link_.OnValues([this](std::vector<uint8_t>& stream) {
    std::lock_guard lock(answerMutex_);
    stream = answer_;
  });
}

ScriptedPeer::~ScriptedPeer() { link_.Stop(); }

void ScriptedPeer::Answer(std::vector<uint8_t> frame) {
  std::lock_guard lock(answerMutex_);
  answer_ = std::move(frame);
}

std::vector<uint8_t> ScriptedPeer::Request() {
  std::vector<uint8_t> stream;
  link_.RequestValues(stream);
  return stream;
}

}  // namespace velkaro::test
