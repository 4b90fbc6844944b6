/*
 * Copies the gateway's shared status fields under the exchange lock so they come from one moment,
 * then adds the NoQuery setting and the peer's host name outside it.
 */
#include "ui/status_view.h"

#include "gateway/gateway.h"

namespace velkaro::ui {

StatusView ReadStatusView(Gateway& gateway) {
  GatewayState& state = gateway.State();
  StatusView view;
  {
    MutexLock lock(state.ExchangeLock);
    view.statusFlags = state.StatusFlags;
    view.ownUptime = state.OwnUptime;
    view.peerUptime = state.PeerUptime;
    view.startTime = state.StartTime;
  }
  view.noQuery = state.settings.NoQuery;
  view.peerHostName = gateway.Link().PeerHostName();
  return view;
}

}  // namespace velkaro::ui
