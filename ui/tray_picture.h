// Which of the four tray pictures shows the gateway's state, and the tray icon's tooltip.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace velkaro::ui {

// The tray pictures; the value is the picture's index.
enum class TrayPicture : int {
  Exchanging = 0,          // peer link and OPC connected, no read error
  PeerWithoutOpc = 1,      // peer link up, OPC not connected
  PartialOrFaulty = 2,     // one side only, or a read error on the peer link; shown right after start
  NothingConnected = 3,    // neither peer link nor OPC
};

// The picture shown from the icon's creation until the first status change.
inline constexpr TrayPicture kStartTrayPicture = TrayPicture::PartialOrFaulty;

// The tooltip of the tray icon.
inline constexpr std::string_view kTrayToolTip = "VELKARO";

// The picture for StatusFlags, tested in this order: TcpConnected and OpcConnected set with
// TcpReadError clear gives Exchanging; TcpConnected and OpcConnected both clear gives
// NothingConnected; TcpConnected set with TcpReadError clear gives PeerWithoutOpc; anything
// else PartialOrFaulty. The two channel-list bits take no part.
TrayPicture TrayIconIndex(uint8_t statusFlags);

}  // namespace velkaro::ui
