#include "ui/tray_picture.h"

#include "gateway/gateway_state.h"

namespace velkaro::ui {

TrayPicture TrayIconIndex(uint8_t statusFlags) {
  const bool tcp = Has(statusFlags, StatusFlag::TcpConnected);
  const bool opc = Has(statusFlags, StatusFlag::OpcConnected);
  const bool readError = Has(statusFlags, StatusFlag::TcpReadError);
  if (tcp && opc && !readError) return TrayPicture::Exchanging;
  if (!tcp && !opc) return TrayPicture::NothingConnected;
  if (tcp && !readError) return TrayPicture::PeerWithoutOpc;
  return TrayPicture::PartialOrFaulty;
}

}  // namespace velkaro::ui
