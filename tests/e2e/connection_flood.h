// A flood of connections to one port on loopback, as a peer's address gone wild would send: a
// fixed number of connections held open for a given time, each one the listener closes opened
// again at the next round (every 100 ms), none of them ever sending a byte. It tells how many of
// them had been greeted and were still open at once, at most, over the whole flood.
// Runs on the calling thread; every wait is bounded by the flood's length; every socket is
// closed when Run returns.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace velkaro::test {

struct FloodOutcome {
  size_t mostGreetedAtOnce = 0;  // connections that had the greeting and were still open
  size_t connectionsMade = 0;    // every connect that succeeded, the first ones included
};

// Floods 127.0.0.1:port with `connections` connections for `length`; onRound runs after every
// round (for sampling the listener's process meanwhile).
FloodOutcome FloodPort(uint16_t port, size_t connections, std::chrono::milliseconds length,
                       const std::function<void()>& onRound);

}  // namespace velkaro::test
