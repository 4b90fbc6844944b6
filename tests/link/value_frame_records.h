// Frames written and read record by record, for the tests of the value frame and of the code
// that builds and applies it.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

#include "link/value_frame.h"

namespace velkaro {

void PrintTo(const ValueRecord& record, std::ostream* out);

namespace test {

std::vector<ValueRecord> DecodeRecords(std::span<const uint8_t> stream);
ByteBuffer EncodeRecords(const std::vector<ValueRecord>& records);

// A frame as a sender writes it: the two header records, data, and the checksum record over
// every record before it but the last one.
ByteBuffer SealedFrame(double groupsReady, double uptime, const std::vector<ValueRecord>& data);

}  // namespace test
}  // namespace velkaro
