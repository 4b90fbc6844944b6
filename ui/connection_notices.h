// The desktop notifications of connections that drop or come back, for an operator who turned them
// on (Options / NotifyConnections=1): the OPC server's connection and the peer link's, each
// "Нет соединения ..." when it is lost and "Восстановлено соединение ..." when it is back. The
// first connection after the start is no return and gives none; neither does a connection that
// never was.
//
// Fed with StatusFlags on every status change (most changes leave both connections as they were).
// Pure; one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velkaro::ui {

struct ConnectionNotice {
  bool lost;         // lost, else back
  std::string text;  // UTF-8
};

class ConnectionNotices {
 public:
  // The notices for the connections that changed since the last call.
  std::vector<ConnectionNotice> Update(uint8_t statusFlags);

 private:
  struct Connection {
    bool up = false;
    bool wasUp = false;  // up at some time before
  };
  Connection opc_;
  Connection peer_;
};

}  // namespace velkaro::ui
