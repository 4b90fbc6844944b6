// Shared pieces of the peer-link tests: the text of a test configuration file and a link driven by
// a hand-stepped event loop that records every mode it reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/peer_link.h"
#include "tests/support/manual_event_loop.h"

namespace velkaro::test {

// Section TCP/IP of a test configuration: loopback peer, short waits, a search every second.
struct TcpIpKeys {
  int localPort = 0;
  int remotePort = 0;
  std::string remoteHost = "127.0.0.1";
  int searchInterval = 1;
  int connectTimeout = 2000;
  int readTimeout = 2000;
  std::string allowedPeers;  // key left out when empty
};

TcpIpKeys LoopbackKeys(int localPort, int remotePort);

// The text of a configuration file: the TCP/IP section, then extraSections as they stand.
std::string IniText(const TcpIpKeys& keys, const std::string& extraSections = {});

// A link with its own loop, recording the modes it reports.
struct TestLink {
  ManualEventLoop loop;
  std::vector<LinkMode> modes;
  std::unique_ptr<PeerLink> link;

  explicit TestLink(const std::string& iniPath);
};

}  // namespace velkaro::test
