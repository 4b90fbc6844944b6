// Which of the four tray pictures shows the gateway's state, and the tray icon's tooltip.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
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

// The tooltip's first line: the program's name, as the tray has always shown it.
inline constexpr std::string_view kTrayToolTip = "VELKARO";

// The picture for StatusFlags, tested in this order: TcpConnected and OpcConnected set with
// TcpReadError clear gives Exchanging; TcpConnected and OpcConnected both clear gives
// NothingConnected; TcpConnected set with TcpReadError clear gives PeerWithoutOpc; anything
// else PartialOrFaulty. The two channel-list bits take no part.
TrayPicture TrayIconIndex(uint8_t statusFlags);

// The tooltip for StatusFlags: "VELKARO", then on a second line the state in words, UTF-8:
// "обмен идёт" while both connections are up without a read error, else what is missing or
// failing, joined by commas ("нет соединения OPC, нет соединения TCP/IP"). At most 127 UTF-16
// units, the room a Windows tray tooltip has.
std::string TrayToolTip(uint8_t statusFlags);

}  // namespace velkaro::ui
