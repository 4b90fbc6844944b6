/*
 * Turns each status-flag update into desktop notices by comparing the OPC and peer bits with the
 * state kept from the previous call: a drop gives a lost notice, and a return gives a back notice
 * only once the connection had been up before.
 */
#include "ui/connection_notices.h"

#include <string_view>

#include "gateway/gateway_state.h"

namespace velkaro::ui {

std::vector<ConnectionNotice> ConnectionNotices::Update(uint8_t statusFlags) {
  struct Watched {
    Connection& connection;
    StatusFlag flag;
    std::string_view lost;
    std::string_view back;
  };
  const Watched watched[] = {
      {opc_, StatusFlag::OpcConnected, "Нет соединения с OPC-сервером", "Восстановлено соединение с OPC-сервером"},
      {peer_, StatusFlag::TcpConnected, "Нет соединения по TCP/IP с соседним шлюзом",
       "Восстановлено соединение по TCP/IP с соседним шлюзом"},
  };
  std::vector<ConnectionNotice> notices;
  for (const Watched& each : watched) {
    const bool up = Has(statusFlags, each.flag);
    Connection& connection = each.connection;
    // An unchanged bit gives nothing, so a connection that starts down and stays down never gives
    // a notice.
    if (up == connection.up) continue;
    if (!up) notices.push_back({true, std::string(each.lost)});
    // wasUp still holds its value from before this call: the first up after the start finds it
    // false and stays silent, and a later down-then-up gives "Восстановлено".
    if (up && connection.wasUp) notices.push_back({false, std::string(each.back)});
    connection.wasUp = connection.wasUp || up;
    connection.up = up;
  }
  return notices;
}

}  // namespace velkaro::ui
