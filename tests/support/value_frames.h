// Value frames as a peer builds them and the records read back out of them, for tests that
// answer a gateway's VALUES requests or look into the frames it builds. Pure functions.
#pragma once

#include <cstdint>
#include <vector>

#include "link/value_frame.h"

namespace velkaro::test {

// A frame as a peer builds it: GroupsReady, the uptime, the data records and the checksum record.
ByteBuffer MakeFrame(double uptime, const std::vector<ValueRecord>& data = {}, double groupsReady = 1.0);

// Every whole record of a frame, header and checksum records included.
std::vector<ValueRecord> FrameRecords(const ByteBuffer& frame);

// The data records of a frame (neither the two header records nor the last one).
std::vector<ValueRecord> DataRecords(const ByteBuffer& frame);

}  // namespace velkaro::test
