// The OPC server and group objects a SimEngine hands to one client session. Each forwards its
// calls to the engine with the session's id (and its server group handle); see sim_engine.h for
// their results. They hold the engine weakly: once it is gone every call fails with
// RPC_E_DISCONNECTED. Destroying the session object closes the session in the engine. Any
// thread may call them.
#pragma once

#include <cstdint>
#include <memory>

#include "opc/opc_server.h"

namespace velkaro::opcsim {

class SimEngine;

class SimSession final : public opc::OpcServer {
 public:
  SimSession(std::weak_ptr<SimEngine> engine, uint32_t session);
  ~SimSession() override;

  opc::HRESULT AddGroup(const std::string& name, bool active, uint32_t requestedUpdateRate,
                        uint32_t clientGroup, float percentDeadband, uint32_t lcid,
                        uint32_t& serverGroup, uint32_t& revisedUpdateRate,
                        std::shared_ptr<opc::OpcGroup>& group) override;
  opc::HRESULT RemoveGroup(uint32_t serverGroup, bool force) override;
  opc::HRESULT GetStatus(opc::ServerStatus& status) override;

 private:
  std::weak_ptr<SimEngine> engine_;
  uint32_t session_;
};

class SimGroup final : public opc::OpcGroup {
 public:
  SimGroup(std::weak_ptr<SimEngine> engine, uint32_t session, uint32_t serverGroup);

  opc::HRESULT AddItems(std::span<const opc::ItemDef> items, std::vector<opc::ItemResult>& results,
                        std::vector<opc::HRESULT>& errors) override;
  opc::HRESULT Read(opc::DataSource source, std::span<const uint32_t> serverHandles,
                    std::vector<opc::ItemState>& states, std::vector<opc::HRESULT>& errors) override;
  opc::HRESULT Write(std::span<const uint32_t> serverHandles, std::span<const Variant> values,
                     std::vector<opc::HRESULT>& errors) override;
  opc::HRESULT DAdvise(uint32_t format, uint32_t advf, std::shared_ptr<opc::AdviseSink> sink,
                       uint32_t& connection) override;
  opc::HRESULT DUnadvise(uint32_t connection) override;

 private:
  std::weak_ptr<SimEngine> engine_;
  uint32_t session_;
  uint32_t serverGroup_;
};

}  // namespace velkaro::opcsim
