/*
 * Maps the status bits to a tray picture and a tooltip; both read only TcpConnected, OpcConnected
 * and TcpReadError.
 */
#include "ui/tray_picture.h"

#include "gateway/gateway_state.h"

namespace velkaro::ui {

TrayPicture TrayIconIndex(uint8_t statusFlags) {
  const bool tcp = Has(statusFlags, StatusFlag::TcpConnected);
  const bool opc = Has(statusFlags, StatusFlag::OpcConnected);
  const bool readError = Has(statusFlags, StatusFlag::TcpReadError);
  // The order decides mixed cases: TCP without OPC and with a read error, or OPC without TCP,
  // passes all three tests and ends in PartialOrFaulty.
  if (tcp && opc && !readError) return TrayPicture::Exchanging;
  if (!tcp && !opc) return TrayPicture::NothingConnected;
  if (tcp && !readError) return TrayPicture::PeerWithoutOpc;
  return TrayPicture::PartialOrFaulty;
}

std::string TrayToolTip(uint8_t statusFlags) {
  std::string state;
  // A comma goes only between phrases, so all three problems give "нет соединения OPC, нет
  // соединения TCP/IP, ошибка чтения TCP/IP".
  const auto add = [&state](std::string_view words) {
    if (!state.empty()) state += ", ";
    state += words;
  };
  if (!Has(statusFlags, StatusFlag::OpcConnected)) add("нет соединения OPC");
  if (!Has(statusFlags, StatusFlag::TcpConnected)) add("нет соединения TCP/IP");
  if (Has(statusFlags, StatusFlag::TcpReadError)) add("ошибка чтения TCP/IP");
  if (state.empty()) state = "обмен идёт";
  return std::string(kTrayToolTip) + "\n" + state;
}

}  // namespace velkaro::ui
