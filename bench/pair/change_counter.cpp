#include "bench/pair/change_counter.h"

#include "bench/pair/sim_bench_client.h"

namespace velkaro::bench {

namespace {

// How long the thread waits for a notification before it looks at its stop flag again.
constexpr std::chrono::milliseconds kStopCheck{100};
// Adding hundreds of thousands of items in one call can take the simulator more than the usual
// reply wait on a loaded machine.
constexpr std::chrono::seconds kReplyWait{60};

}  // namespace

ChangeCounter::ChangeCounter(const std::filesystem::path& simSocket, const std::vector<std::string>& itemIds,
                             std::chrono::milliseconds updateRate) {
  auto client = SimBenchClient::Connect(simSocket, opc::sim::ClientRole::OpcClient, kReplyWait);
  if (!client || !client->AddGroupWithItems("ChangeCounter", itemIds, updateRate) || !client->Subscribe()) {
    broken_ = true;
    return;
  }
  counting_ = true;
  thread_ = std::thread([this, subscriber = std::move(*client)]() mutable {
    while (!stop_) {
      uint32_t items = 0;
      const auto status = subscriber.NextDataChange(items, std::chrono::steady_clock::now() + kStopCheck);
      if (status == opc::sim::ChannelStatus::TimedOut) continue;
      if (status != opc::sim::ChannelStatus::Ok) {
        broken_ = true;
        return;
      }
      count_.fetch_add(items, std::memory_order_relaxed);
    }
  });
}

ChangeCounter::~ChangeCounter() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace velkaro::bench
