// The peer link's settings, read from section TCP/IP of the configuration file.
//
//   LocalPort       port listened on                        default 8090
//   RemotePort      the peer's port                         default 8090
//   RemoteHost      the peer's host name or address         default "localhost"
//   SearchInterval  seconds between searches for the peer   default 5; 0 or less: never
//   ConnectTimeout  ms a connect may wait                   default 2000
//   ReadTimeout     ms any wait for bytes may last, and a   default 2000
//                   greeting or request as a whole (answers: link/transfer_allowance.h)
//   AllowedPeers    further host names or addresses, comma-separated, whose connections the
//                   server answers besides those of RemoteHost; default none
//
// Key names are matched without regard to case. A time-out of 0 or less, or one that is not a
// number, falls back to its default, since a wait of no time would fail every exchange.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ini_snapshot.h"

namespace velkaro {

// The port of either side when the file names none; the settings dialog shows and writes it for
// a missing key, so that a save keeps a pair that relied on it running.
inline constexpr int32_t kDefaultPort = 8090;

struct LinkSettings {
  int32_t LocalPort = kDefaultPort;
  int32_t RemotePort = kDefaultPort;
  std::string RemoteHost = "localhost";
  int32_t SearchInterval = 5;
  std::chrono::milliseconds ConnectTimeout{2000};
  std::chrono::milliseconds ReadTimeout{2000};
  std::vector<std::string> AllowedPeers;

  // The search timer's interval: SearchInterval × 1000 ms, 0 when it is not above 0.
  std::chrono::milliseconds SearchTimerInterval() const;
};

LinkSettings ReadLinkSettings(const IniSnapshot& file);

// The names of a comma-separated list, blanks around each removed, empty ones dropped.
std::vector<std::string> SplitHostList(std::string_view list);

}  // namespace velkaro
