// The simulator engine in this process as the OPC client tests' server (opc_test_server.h). It
// serves whatever engine the fixture holds at the moment, so that a test may replace it.
#pragma once

#include <memory>
#include <string>

#include "tests/gateway/opc_test_server.h"
#include "tests/support/manual_clock.h"
#include "tools/opcsim/sim_engine.h"
#include "tools/opcsim/sim_server_registry.h"

namespace velkaro::test {

class InProcessTestServer final : public OpcTestServer {
 public:
  // The engine under progId must be registered in registry; all must outlive this object.
  InProcessTestServer(std::string progId, const std::shared_ptr<opcsim::SimEngine>& engine,
                      opcsim::SimServerRegistry& registry, ManualClock& clock)
      : progId_(std::move(progId)), engine_(engine), registry_(registry), clock_(clock) {}

  Status Readiness() const override { return Status::Ok(); }
  const std::string& ProgId() const override { return progId_; }
  opc::OpcServerFactory& Factory() override { return registry_; }

  void Set(const std::string& itemId, const Variant& value) override;
  void SetQuality(const std::string& itemId, uint16_t quality) override;
  std::optional<opcsim::SimItem> Get(const std::string& itemId) const override { return engine_->Get(itemId); }
  void FailNext(std::string_view operation, uint32_t count, opc::HRESULT result) override;

  // Drops every session; the engine stays registered and serves the next one.
  void Kill() override { engine_->DropSessions(); }
  // Sends the notifications due, moving the clock on in the simulator's tick period until done()
  // holds, as the server's own timer would.
  bool Deliver(const std::function<bool()>& done) override;

 private:
  const std::string progId_;
  const std::shared_ptr<opcsim::SimEngine>& engine_;
  opcsim::SimServerRegistry& registry_;
  ManualClock& clock_;
};

}  // namespace velkaro::test
