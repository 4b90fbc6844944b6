// Fuzz target: a value frame as it arrives from the peer. Every whole record goes through the
// record codec (decode, encode again, id to channel and back), then the frame through ApplyFrame
// on a running gateway with short channel lists. Properties: no table changes its size, and
// every IncomingTable entry marked Changed holds the value of a data record (positions 2 to n - 2)
// that names exactly that channel, so nothing outside the lists and nothing but data is taken.
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/channel_kind.h"
#include "base/clock.h"
#include "fuzz_check.h"
#include "gateway/apply_frame.h"
#include "gateway/gateway_state.h"
#include "link/value_frame.h"
#include "log/event_log.h"

namespace velkaro {
namespace {

using fuzz::FuzzCheck;

// Channel list lengths per kind: short, so that peers' positions fall both inside and beyond.
constexpr uint32_t kListLength[] = {3, 2, 4};  // indexed by ChannelKind

struct RunningGateway {
  RunningGateway()
      : logPath((std::filesystem::temp_directory_path() / ("velkaro-fuzz-" + std::to_string(::getpid()) + ".LOG"))
                    .string()),
        log(logPath, clock) {
    InitialiseState(state, clock);
    // The fetcher below always answers, so the lists are always taken.
    static_cast<void>(LoadChannelSets(state, [](const std::string& section, std::vector<std::string>& list) {
      for (ChannelKind kind : kChannelKinds) {
        if (section != SectionName(kind)) continue;
        for (uint32_t i = 0; i < kListLength[static_cast<size_t>(kind)]; ++i)
          list.push_back("Item" + std::to_string(i) + "=Copy" + std::to_string(i));
      }
      return true;
    }));
  }
  ~RunningGateway() { std::filesystem::remove(logPath); }

  // Every kind admitted, nothing received yet, and no frame of the peer seen: each input is the
  // first frame of a peer, whatever uptime it reports.
  void Reset() {
    SetStatusFlag(state, StatusFlag::TcpConnected, true);
    MutexLock lock(state.ExchangeLock);
    state.Lists = ListAgreement{};
    state.AwaitFirstValues = false;
    state.SendLoaded = state.SendAsyncSync = state.WriteLoaded = state.WriteAsyncSync = true;
    for (ChannelKind kind : kChannelKinds) {
      for (IncomingEntry& entry : state.Channels(kind).IncomingTable) entry = IncomingEntry{};
    }
  }

  SystemClock clock;
  std::string logPath;
  EventLog log;
  GatewayState state;
};

void CheckRecordCodec(std::span<const uint8_t> stream) {
  for (size_t position = 0; position < RecordCount(stream); ++position) {
    const ValueRecord record = RecordAt(stream, position);
    ByteBuffer encoded;
    AppendRecord(encoded, record);
    FuzzCheck(std::memcmp(encoded.data(), stream.data() + position * kValueRecordSize, 12) == 0,
              "a record encodes back to its value and id bytes");
    const std::optional<ChannelRef> channel = ChannelOfRecordId(record.id);
    FuzzCheck(channel.has_value() == (record.id >= 0 && record.id < 3 * kChannelIdRange),
              "exactly the ids of the three ranges name a channel");
    if (channel) FuzzCheck(RecordId(channel->kind, channel->position) == record.id, "a channel gives back its id");
  }
}

// Whether a data record of stream names channel (kind, position) with exactly value.
bool DataRecordCarries(std::span<const uint8_t> stream, ChannelKind kind, uint32_t position, double value) {
  const size_t count = RecordCount(stream);
  for (size_t i = kUptimeRecord + 1; i + 1 < count; ++i) {
    const ValueRecord record = RecordAt(stream, i);
    if (record.id == RecordId(kind, position) &&
        std::bit_cast<uint64_t>(record.value) == std::bit_cast<uint64_t>(value))
      return true;
  }
  return false;
}

}  // namespace
}  // namespace velkaro

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkaro;
  static RunningGateway gateway;
  const std::span<const uint8_t> stream(data, size);
  CheckRecordCodec(stream);

  gateway.Reset();
  const bool accepted = ApplyFrame(gateway.state, gateway.log, gateway.clock, stream);
  for (ChannelKind kind : kChannelKinds) {
    const ChannelSet& set = gateway.state.Channels(kind);
    FuzzCheck(set.Count == kListLength[static_cast<size_t>(kind)] && set.IncomingTable.size() == set.Count &&
                  set.LocalTable.size() == set.Count && set.SentTable.size() == set.Count,
              "a frame never resizes a table");
    for (uint32_t position = 0; position < set.Count; ++position) {
      const IncomingEntry& entry = set.IncomingTable[position];
      if (!entry.Changed) continue;
      FuzzCheck(accepted, "a refused frame takes nothing");
      FuzzCheck(DataRecordCarries(stream, kind, position, entry.Value),
                "a taken value is that of a data record naming its channel");
    }
  }
  return 0;
}
