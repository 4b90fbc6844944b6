/*
 * Builds the item names a channel reads and writes, and the INI text of one host's configuration
 * from a PairLayout and a HostAddress. The same name functions are used both for the channel lists
 * written here and for the items the measurements change and read.
 */
#include "bench/pair/pair_layout.h"

namespace velkaro::bench {

namespace {

// Synchronous and any value outside the three named kinds both reach the return after the switch,
// giving "Sync"; CountOf picks its count the same way.
const char* KindTag(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::Asynchronous:
      return "Async";
    case ChannelKind::AsynchronousLoaded:
      return "Loaded";
    case ChannelKind::Synchronous:
      break;
  }
  return "Sync";
}

uint32_t CountOf(const PairLayout& layout, ChannelKind kind) {
  switch (kind) {
    case ChannelKind::Asynchronous:
      return layout.asynchronous;
    case ChannelKind::AsynchronousLoaded:
      return layout.loaded;
    case ChannelKind::Synchronous:
      break;
  }
  return layout.synchronous;
}

}  // namespace

// Channel 7 of Asynchronous gives "Async.Src.7", and its destination is "Async.Dst.7".
std::string SourceItem(ChannelKind kind, uint32_t position) {
  return std::string(KindTag(kind)) + ".Src." + std::to_string(position);
}

std::string DestinationItem(ChannelKind kind, uint32_t position) {
  return DestinationPrefix(kind) + std::to_string(position);
}

std::string DestinationPrefix(ChannelKind kind) { return std::string(KindTag(kind)) + ".Dst."; }

// Lines end in CRLF. With holdsLists and layout.asynchronous = 2, the Asynchronous section holds
// "Async.Src.0=Async.Dst.0" and "Async.Src.1=Async.Dst.1". A kind with count 0 still gets its
// empty section header, and the Diagnostic section always comes last.
std::string HostIniText(const PairLayout& layout, const HostAddress& host, bool holdsLists) {
  std::string text = "[Options]\r\nServerProgID=" + host.progId + "\r\n";
  text += "TimeInterval=" + std::to_string(layout.timeInterval) + "\r\n";
  text += "OPCPacketSize=" + std::to_string(layout.packetSize) + "\r\n";
  text += "AddSendPercent=1\r\nNoQuery=0\r\nLogSize=256\r\nLogSignal=0\r\nLoggedSignal=0\r\nLogDetailization=0\r\n";
  text += "\r\n[TCP/IP]\r\nRemoteHost=127.0.0.1\r\n";
  text += "LocalPort=" + std::to_string(host.localPort) + "\r\n";
  text += "RemotePort=" + std::to_string(host.remotePort) + "\r\n";
  text += "SearchInterval=1\r\n";
  if (layout.readTimeoutMs > 0) text += "ReadTimeout=" + std::to_string(layout.readTimeoutMs) + "\r\n";
  if (holdsLists) {
    for (ChannelKind kind : kChannelKinds) {
      text += std::string("\r\n[") + SectionName(kind) + "]\r\n";
      const uint32_t count = CountOf(layout, kind);
      for (uint32_t i = 0; i < count; ++i) text += SourceItem(kind, i) + "=" + DestinationItem(kind, i) + "\r\n";
    }
  }
  text += "\r\n[Diagnostic]\r\nGateway.Status=0\r\nGateway.Heartbeat=0\r\n";
  return text;
}

}  // namespace velkaro::bench
