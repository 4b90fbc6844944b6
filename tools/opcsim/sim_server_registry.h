// An in-process OpcServerFactory: maps ProgIDs to simulator engines, so that tests run the
// gateway against engines in the same process. Create opens a new session on the engine of the
// ProgID (subject to the engine's injected "Create" failures); an unknown ProgID fails with
// REGDB_E_CLASSNOTREG. ProgIDs compare byte for byte. Any thread may call; a mutex guards the
// map. The registry shares ownership of its engines.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/mutex.h"
#include "opc/opc_server.h"
#include "tools/opcsim/sim_engine.h"

namespace velkaro::opcsim {

class SimServerRegistry final : public opc::OpcServerFactory {
 public:
  // Registers engine under progId, replacing an earlier one.
  void Register(const std::string& progId, std::shared_ptr<SimEngine> engine);
  // Later Creates of progId fail as unregistered; open sessions are not affected.
  void Unregister(const std::string& progId);

  opc::HRESULT Create(const std::string& progId, std::shared_ptr<opc::OpcServer>& server) override;

 private:
  Mutex mutex_;
  std::map<std::string, std::shared_ptr<SimEngine>> engines_ GUARDED_BY(mutex_);
};

}  // namespace velkaro::opcsim
