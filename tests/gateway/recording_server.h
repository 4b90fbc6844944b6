// A recording wrapper around an OpcServerFactory for the OPC client tests: every server it
// creates, and every group of those servers, forwards its calls unchanged and notes the calls
// a test wants to see (the moments of Create and GetStatus, the Read and Write calls with their
// handles). A hook runs before each Write is forwarded, so that a test can arm a failure for
// exactly that call. Single-threaded, as the gateway's OPC calls are.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "opc/opc_server.h"

namespace velkaro::test {

struct RecordedCall {
  std::string group;
  std::vector<uint32_t> handles;
};

struct OpcCallLog {
  std::vector<SteadyTime> creates;
  std::vector<SteadyTime> statusCalls;  // the moments of GetStatus
  std::vector<RecordedCall> adds;  // the client handles of each AddItems call
  std::vector<RecordedCall> reads;
  std::vector<RecordedCall> writes;
  // Runs before the Write with this 0-based index (counted over all groups) is forwarded.
  std::function<void(size_t writeIndex, const std::string& group)> beforeWrite;

  std::vector<size_t> WriteSizes(const std::string& group) const;
};

class RecordingFactory final : public opc::OpcServerFactory {
 public:
  // inner and clock must outlive this factory and every server it made.
  RecordingFactory(opc::OpcServerFactory& inner, const Clock& clock);

  opc::HRESULT Create(const std::string& progId, std::shared_ptr<opc::OpcServer>& server) override;
  opc::CreateFailure LastFailure() const override { return inner_.LastFailure(); }

  OpcCallLog& calls() { return *calls_; }
  const OpcCallLog& calls() const { return *calls_; }

 private:
  opc::OpcServerFactory& inner_;
  const Clock& clock_;
  std::shared_ptr<OpcCallLog> calls_ = std::make_shared<OpcCallLog>();
};

}  // namespace velkaro::test
