// What the status menu is computed from: one consistent reading of the gateway's state.
//
// ReadStatusView takes the exchange lock for the reading, so it must not be called with the lock
// held; main thread (the peer link's fields are main-thread fields).
#pragma once

#include <cstdint>
#include <string>

#include "base/clock.h"

namespace velkaro {
class Gateway;
}

namespace velkaro::ui {

struct StatusView {
  uint8_t statusFlags = 0;
  bool noQuery = false;       // the NoQuery setting
  double ownUptime = 0.0;     // both 0 until the first valid frame from the peer
  double peerUptime = 0.0;
  LocalTime startTime{};      // the start, or the last loss of the OPC server
  std::string peerHostName;   // Windows-1251, as the peer link holds it
};

StatusView ReadStatusView(Gateway& gateway);

}  // namespace velkaro::ui
