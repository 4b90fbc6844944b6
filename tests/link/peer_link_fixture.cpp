/*
 * Builds the TCP/IP section text from a TcpIpKeys with CRLF line ends, and a TestLink whose mode
 * callback is installed before its settings load.
 */
#include "tests/link/peer_link_fixture.h"

namespace velkaro::test {

TcpIpKeys LoopbackKeys(int localPort, int remotePort) {
  TcpIpKeys keys;
  keys.localPort = localPort;
  keys.remotePort = remotePort;
  return keys;
}

std::string IniText(const TcpIpKeys& keys, const std::string& extraSections) {
  std::string text = "[TCP/IP]\r\n";
  text += "LocalPort=" + std::to_string(keys.localPort) + "\r\n";
  text += "RemotePort=" + std::to_string(keys.remotePort) + "\r\n";
  text += "RemoteHost=" + keys.remoteHost + "\r\n";
  text += "SearchInterval=" + std::to_string(keys.searchInterval) + "\r\n";
  text += "ConnectTimeout=" + std::to_string(keys.connectTimeout) + "\r\n";
  text += "ReadTimeout=" + std::to_string(keys.readTimeout) + "\r\n";
  // Written only when set, so an empty value leaves the key out rather than writing it empty.
  if (!keys.allowedPeers.empty()) text += "AllowedPeers=" + keys.allowedPeers + "\r\n";
  return text + extraSections;
}

TestLink::TestLink(const std::string& iniPath) : link(std::make_unique<PeerLink>(loop)) {
  // Installed before LoadSettings and Start, so no mode the link reports afterwards is missed.
  link->OnModeChange([this](LinkMode mode) { modes.push_back(mode); });
  link->LoadSettings(iniPath);
}

}  // namespace velkaro::test
