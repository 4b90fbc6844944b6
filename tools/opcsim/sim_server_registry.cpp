/*
 * Keeps the ProgID-to-engine map behind a mutex and opens sessions on the engine found there.
 */
#include "tools/opcsim/sim_server_registry.h"

#include <utility>

namespace velkaro::opcsim {

void SimServerRegistry::Register(const std::string& progId, std::shared_ptr<SimEngine> engine) {
  MutexLock lock(mutex_);
  engines_.insert_or_assign(progId, std::move(engine));
}

void SimServerRegistry::Unregister(const std::string& progId) {
  MutexLock lock(mutex_);
  engines_.erase(progId);
}

opc::HRESULT SimServerRegistry::Create(const std::string& progId, std::shared_ptr<opc::OpcServer>& server) {
  // Cleared first, so an unknown ProgID leaves server empty.
  server.reset();
  std::shared_ptr<SimEngine> engine;
  {
    MutexLock lock(mutex_);
    const auto found = engines_.find(progId);
    if (found == engines_.end()) return opc::REGDB_E_CLASSNOTREG;
    // The copied pointer keeps the engine alive through Connect even if it is unregistered in the
    // meantime.
    engine = found->second;
  }
  // Connected outside the lock: the engine takes its own.
  return engine->Connect(server);
}

}  // namespace velkaro::opcsim
