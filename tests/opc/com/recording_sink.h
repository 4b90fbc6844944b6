// An opc::AdviseSink that keeps a copy of every data stream it is given, for the tests to read
// back. Used on the test thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "opc/opc_server.h"

namespace velkaro::opc::com {

struct ReceivedStream {
  uint32_t format = 0;
  bool nullBlock = false;
  std::vector<uint8_t> block;
};

class RecordingSink final : public AdviseSink {
 public:
  void OnDataChange(uint32_t format, std::span<const uint8_t> block) override {
    streams.push_back({format, block.data() == nullptr, std::vector<uint8_t>(block.begin(), block.end())});
  }

  std::vector<ReceivedStream> streams;
};

}  // namespace velkaro::opc::com
