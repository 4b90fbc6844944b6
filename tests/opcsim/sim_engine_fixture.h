// A simulator engine with one open session, and shorthands for creating groups and items,
// for the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "opc/opc_server.h"
#include "tests/support/manual_clock.h"
#include "tools/opcsim/sim_engine.h"

namespace velkaro::opcsim {

class SimEngineFixture : public ::testing::Test {
 protected:
  void SetUp() override { session = Connect(); }

  std::shared_ptr<opc::OpcServer> Connect() {
    std::shared_ptr<opc::OpcServer> server;
    EXPECT_EQ(engine->Connect(server), opc::S_OK);
    return server;
  }

  std::shared_ptr<opc::OpcGroup> AddGroup(opc::OpcServer& server, const std::string& name,
                                          uint32_t* handle = nullptr) {
    uint32_t serverGroup = 0, revised = 0;
    std::shared_ptr<opc::OpcGroup> group;
    EXPECT_EQ(server.AddGroup(name, true, updateRate, 0, 0.0f, 0, serverGroup, revised, group), opc::S_OK);
    if (handle) *handle = serverGroup;
    return group;
  }

  // Adds the items with client handles 1, 2, ... and returns their server handles.
  std::vector<uint32_t> AddItems(opc::OpcGroup& group, const std::vector<std::string>& ids) {
    std::vector<opc::ItemDef> defs;
    for (const std::string& id : ids)
      defs.push_back(opc::ItemDef{"", id, true, static_cast<uint32_t>(defs.size() + 1)});
    std::vector<opc::ItemResult> results;
    std::vector<opc::HRESULT> errors;
    EXPECT_EQ(group.AddItems(defs, results, errors), opc::S_OK);
    std::vector<uint32_t> handles;
    for (const opc::ItemResult& result : results) handles.push_back(result.serverHandle);
    return handles;
  }

  uint32_t updateRate = 1000;  // of the groups AddGroup creates, in ms
  test::ManualClock clock;
  std::shared_ptr<SimEngine> engine = std::make_shared<SimEngine>(clock, ItemPolicy::AnyItem);
  std::shared_ptr<opc::OpcServer> session;
};

}  // namespace velkaro::opcsim
