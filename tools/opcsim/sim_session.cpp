/*
 * Forwards each server and group call to the engine behind a weak pointer, locking it only for the
 * length of the call, so these objects never keep the engine alive.
 */
#include "tools/opcsim/sim_session.h"

#include <utility>

#include "tools/opcsim/sim_engine.h"

namespace velkaro::opcsim {

SimSession::SimSession(std::weak_ptr<SimEngine> engine, uint32_t session)
    : engine_(std::move(engine)), session_(session) {}

SimSession::~SimSession() {
  // An engine that is gone has no session left to close, so nothing happens.
  if (auto engine = engine_.lock()) engine->CloseSession(session_);
}

opc::HRESULT SimSession::AddGroup(const std::string& name, bool active, uint32_t requestedUpdateRate,
                                  uint32_t clientGroup, float /*percentDeadband*/, uint32_t /*lcid*/,
                                  uint32_t& serverGroup, uint32_t& revisedUpdateRate,
                                  std::shared_ptr<opc::OpcGroup>& group) {
  // Cleared first, so a failed AddGroup hands back no group.
  group.reset();
  const auto engine = engine_.lock();
  if (!engine) return opc::RPC_E_DISCONNECTED;
  // Deadband and locale are not passed on; the engine writes the server handle and the revised
  // rate.
  const opc::HRESULT result =
      engine->AddGroup(session_, name, active, requestedUpdateRate, clientGroup, serverGroup, revisedUpdateRate);
  // The group object holds the engine weakly too, with the session id and the new server handle,
  // and holds no pointer to this session object.
  if (opc::Succeeded(result)) group = std::make_shared<SimGroup>(engine_, session_, serverGroup);
  return result;
}

opc::HRESULT SimSession::RemoveGroup(uint32_t serverGroup, bool /*force*/) {
  const auto engine = engine_.lock();
  // The force flag is not passed to the engine.
  return engine ? engine->RemoveGroup(session_, serverGroup) : opc::RPC_E_DISCONNECTED;
}

opc::HRESULT SimSession::GetStatus(opc::ServerStatus& status) {
  const auto engine = engine_.lock();
  return engine ? engine->GetStatus(session_, status) : opc::RPC_E_DISCONNECTED;
}

SimGroup::SimGroup(std::weak_ptr<SimEngine> engine, uint32_t session, uint32_t serverGroup)
    : engine_(std::move(engine)), session_(session), serverGroup_(serverGroup) {}

opc::HRESULT SimGroup::AddItems(std::span<const opc::ItemDef> items, std::vector<opc::ItemResult>& results,
                                std::vector<opc::HRESULT>& errors) {
  // Outputs are cleared before the engine is reached, so RPC_E_DISCONNECTED comes back with empty
  // lists.
  results.clear();
  errors.clear();
  const auto engine = engine_.lock();
  return engine ? engine->AddItems(session_, serverGroup_, items, results, errors) : opc::RPC_E_DISCONNECTED;
}

opc::HRESULT SimGroup::Read(opc::DataSource /*source*/, std::span<const uint32_t> serverHandles,
                            std::vector<opc::ItemState>& states, std::vector<opc::HRESULT>& errors) {
  states.clear();
  errors.clear();
  const auto engine = engine_.lock();
  // The data source is not passed on: every source goes to the same engine Read.
  return engine ? engine->Read(session_, serverGroup_, serverHandles, states, errors) : opc::RPC_E_DISCONNECTED;
}

opc::HRESULT SimGroup::Write(std::span<const uint32_t> serverHandles, std::span<const Variant> values,
                             std::vector<opc::HRESULT>& errors) {
  errors.clear();
  const auto engine = engine_.lock();
  return engine ? engine->Write(session_, serverGroup_, serverHandles, values, errors) : opc::RPC_E_DISCONNECTED;
}

opc::HRESULT SimGroup::DAdvise(uint32_t format, uint32_t advf, std::shared_ptr<opc::AdviseSink> sink,
                               uint32_t& connection) {
  // Zero is what a failed DAdvise reports as the connection.
  connection = 0;
  const auto engine = engine_.lock();
  // The sink moves into the engine's subscription, which holds it until DUnadvise.
  return engine ? engine->DAdvise(session_, serverGroup_, format, advf, std::move(sink), connection)
                : opc::RPC_E_DISCONNECTED;
}

opc::HRESULT SimGroup::DUnadvise(uint32_t connection) {
  const auto engine = engine_.lock();
  return engine ? engine->DUnadvise(session_, serverGroup_, connection) : opc::RPC_E_DISCONNECTED;
}

}  // namespace velkaro::opcsim
