/*
 * Wraps each server the inner factory creates, and each group those servers add, in forwarding
 * decorators that all append to one OpcCallLog, shared through a shared_ptr by the factory, its
 * servers and their groups. Create and GetStatus record the clock's steady moment; AddItems, Read
 * and Write record the group name with their handles, then forward. Every result and out-parameter
 * comes from the inner object untouched.
 */
#include "tests/gateway/recording_server.h"

#include <utility>

namespace velkaro::test {

namespace {

class RecordingGroup final : public opc::OpcGroup {
 public:
  RecordingGroup(std::shared_ptr<opc::OpcGroup> inner, std::string name, std::shared_ptr<OpcCallLog> calls)
      : inner_(std::move(inner)), name_(std::move(name)), calls_(std::move(calls)) {}

  opc::HRESULT AddItems(std::span<const opc::ItemDef> items, std::vector<opc::ItemResult>& results,
                        std::vector<opc::HRESULT>& errors) override {
    // The entry is made before forwarding, so a call that the inner group fails is still logged;
    // AddItems records client handles, while Read and Write record server handles.
    RecordedCall& call = calls_->adds.emplace_back(RecordedCall{name_, {}});
    for (const opc::ItemDef& item : items) call.handles.push_back(item.clientHandle);
    return inner_->AddItems(items, results, errors);
  }
  opc::HRESULT Read(opc::DataSource source, std::span<const uint32_t> serverHandles,
                    std::vector<opc::ItemState>& states, std::vector<opc::HRESULT>& errors) override {
    calls_->reads.push_back({name_, {serverHandles.begin(), serverHandles.end()}});
    return inner_->Read(source, serverHandles, states, errors);
  }
  opc::HRESULT Write(std::span<const uint32_t> serverHandles, std::span<const Variant> values,
                     std::vector<opc::HRESULT>& errors) override {
    // The index is taken before the push, so it counts writes over all groups from 0: with two
    // writes already logged, the hook sees 2 for this one. The entry exists before the hook runs,
    // and the hook runs before the inner Write, so a failure it arms hits this very call.
    const size_t index = calls_->writes.size();
    calls_->writes.push_back({name_, {serverHandles.begin(), serverHandles.end()}});
    if (calls_->beforeWrite) calls_->beforeWrite(index, name_);
    return inner_->Write(serverHandles, values, errors);
  }
  opc::HRESULT DAdvise(uint32_t format, uint32_t advf, std::shared_ptr<opc::AdviseSink> sink,
                       uint32_t& connection) override {
    return inner_->DAdvise(format, advf, std::move(sink), connection);
  }
  opc::HRESULT DUnadvise(uint32_t connection) override { return inner_->DUnadvise(connection); }

 private:
  std::shared_ptr<opc::OpcGroup> inner_;
  std::string name_;
  std::shared_ptr<OpcCallLog> calls_;
};

class RecordingServer final : public opc::OpcServer {
 public:
  RecordingServer(std::shared_ptr<opc::OpcServer> inner, std::shared_ptr<OpcCallLog> calls, const Clock& clock)
      : inner_(std::move(inner)), calls_(std::move(calls)), clock_(clock) {}

  opc::HRESULT AddGroup(const std::string& name, bool active, uint32_t requestedUpdateRate, uint32_t clientGroup,
                        float percentDeadband, uint32_t lcid, uint32_t& serverGroup, uint32_t& revisedUpdateRate,
                        std::shared_ptr<opc::OpcGroup>& group) override {
    std::shared_ptr<opc::OpcGroup> created;
    const opc::HRESULT hr = inner_->AddGroup(name, active, requestedUpdateRate, clientGroup, percentDeadband, lcid,
                                             serverGroup, revisedUpdateRate, created);
    // A null inner group gives a null group to the caller, never a wrapper around nothing; hr
    // passes through whatever its value.
    group = created ? std::make_shared<RecordingGroup>(std::move(created), name, calls_) : nullptr;
    return hr;
  }
  opc::HRESULT RemoveGroup(uint32_t serverGroup, bool force) override {
    return inner_->RemoveGroup(serverGroup, force);
  }
  opc::HRESULT GetStatus(opc::ServerStatus& status) override {
    // Logged before forwarding, so failing status calls are timed too.
    calls_->statusCalls.push_back(clock_.SteadyNow());
    return inner_->GetStatus(status);
  }

 private:
  std::shared_ptr<opc::OpcServer> inner_;
  std::shared_ptr<OpcCallLog> calls_;
  // Held by reference, so the clock must outlive every server that holds it.
  const Clock& clock_;
};

}  // namespace

// Sizes come in call order; a group with no writes gives an empty vector.
std::vector<size_t> OpcCallLog::WriteSizes(const std::string& group) const {
  std::vector<size_t> sizes;
  for (const RecordedCall& call : writes) {
    if (call.group == group) sizes.push_back(call.handles.size());
  }
  return sizes;
}

RecordingFactory::RecordingFactory(opc::OpcServerFactory& inner, const Clock& clock) : inner_(inner), clock_(clock) {}

opc::HRESULT RecordingFactory::Create(const std::string& progId, std::shared_ptr<opc::OpcServer>& server) {
  // Every Create attempt is timed, whether it succeeds or not.
  calls_->creates.push_back(clock_.SteadyNow());
  std::shared_ptr<opc::OpcServer> created;
  const opc::HRESULT hr = inner_.Create(progId, created);
  server = created ? std::make_shared<RecordingServer>(std::move(created), calls_, clock_) : nullptr;
  return hr;
}

}  // namespace velkaro::test
