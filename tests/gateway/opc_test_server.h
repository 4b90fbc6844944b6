// The OPC server behind the OPC client tests, of one of two kinds:
//
// - InProcess: the simulator engine in this process, found through a SimServerRegistry. Data
//   changes are delivered when the test asks for them, at the hand-moved clock's present moment.
// - Com (Windows only): the simulator's COM form, velkaro-opcsim.exe, as a local server in another
//   process, reached through COM (ComOpcServerFactory) and controlled over its control pipe. Its
//   own timer sends the data changes; they arrive while the test thread handles its window
//   messages. Killing it is a lost server; the ProgID stays registered, so COM starts a new server
//   for the next Create.
//
// The tests that run against both kinds (parameterised by TestServerKinds()) reach the server only
// through this interface. Used by the test thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "base/variant.h"
#include "opc/hresult.h"
#include "opc/opc_server.h"
#include "tools/opcsim/sim_item_table.h"

namespace velkaro::test {

enum class TestServerKind { InProcess, Com };

// The kinds this platform runs: InProcess everywhere, Com on Windows as well.
std::vector<TestServerKind> TestServerKinds();

class OpcTestServer {
 public:
  virtual ~OpcTestServer() = default;

  // Whether the server is ready for the test, or what went wrong.
  virtual Status Readiness() const = 0;
  virtual const std::string& ProgId() const = 0;
  // The factory the client under test creates its servers with.
  virtual opc::OpcServerFactory& Factory() = 0;

  // The control side; a refused request fails the test. Item IDs are Windows-1251.
  virtual void Set(const std::string& itemId, const Variant& value) = 0;
  virtual void SetQuality(const std::string& itemId, uint16_t quality) = 0;
  virtual std::optional<opcsim::SimItem> Get(const std::string& itemId) const = 0;
  // Makes the next count calls of operation fail with result.
  virtual void FailNext(std::string_view operation, uint32_t count, opc::HRESULT result) = 0;

  // Ends the server as a crash would: every open session is lost.
  virtual void Kill() = 0;
  // Delivers the data changes due until done() holds or a bounded wait has passed; whether done()
  // held.
  virtual bool Deliver(const std::function<bool()>& done) = 0;
};

}  // namespace velkaro::test
