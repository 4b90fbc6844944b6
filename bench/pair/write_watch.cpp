/*
 * Connects a control client and starts the watch on the calling thread, then moves the client into
 * a thread that waits for events in kStopCheck slices so that the destructor's stop_ is noticed. A
 * failed connect or watch leaves broken_ set and no thread to join.
 */
#include "bench/pair/write_watch.h"

#include "bench/pair/sim_bench_client.h"

namespace velkaro::bench {

namespace {

// How long the thread waits for an event before it looks at its stop flag again.
constexpr std::chrono::milliseconds kStopCheck{100};

}  // namespace

WriteWatch::WriteWatch(const std::filesystem::path& simSocket, std::string itemPrefix, OnWrite onWrite) {
  auto client = SimBenchClient::Connect(simSocket, opc::sim::ClientRole::Control);
  if (!client || !client->StartWatch()) {
    broken_ = true;
    return;
  }
  watching_ = true;
  thread_ = std::thread(
      [this, watcher = std::move(*client), prefix = std::move(itemPrefix), onWrite = std::move(onWrite)]() mutable {
        opc::sim::WatchEvent event;
        while (!stop_) {
          // A timeout only means that no event came in this slice; any other status other than Ok
          // ends the thread for good.
          const auto status = watcher.NextEvent(event, std::chrono::steady_clock::now() + kStopCheck);
          if (status == opc::sim::ChannelStatus::TimedOut) continue;
          if (status != opc::sim::ChannelStatus::Ok) {
            broken_ = true;
            return;
          }
          if (event.cause == opc::sim::WatchCause::Write && event.item.itemId.starts_with(prefix))
            onWrite(event, std::chrono::steady_clock::now());
        }
      });
}

WriteWatch::~WriteWatch() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace velkaro::bench
