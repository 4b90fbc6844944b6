/*
 * Feeds a run of status bytes to one ConnectionNotices and collects the notices it raises. A
 * notice comes only when a connection that was up goes down, or comes back after it was lost. The
 * texts are marked so that each case compares both the order and the direction of the notices.
 */
#include "ui/connection_notices.h"

#include <gtest/gtest.h>

#include "gateway/gateway_state.h"

namespace velkaro::ui {
namespace {

// Each constant is the single bit of its flag, so a status byte is the OR of the flags that are
// set.
constexpr uint8_t kOpc = Bit(StatusFlag::OpcConnected);
constexpr uint8_t kPeer = Bit(StatusFlag::TcpConnected);
constexpr uint8_t kReadError = Bit(StatusFlag::TcpReadError);
constexpr uint8_t kOwnLists = Bit(StatusFlag::OwnIniChannels);

// The notices of a run of status changes, one text per notice, "-" before a lost connection's and
// "+" before a returned one's.
std::vector<std::string> Notices(std::initializer_list<uint8_t> flags) {
  // One object serves the whole run, since whether a notice comes depends on the status seen at
  // the previous Update.
  ConnectionNotices notices;
  std::vector<std::string> texts;
  for (const uint8_t each : flags)
    for (const ConnectionNotice& notice : notices.Update(each)) texts.push_back((notice.lost ? "-" : "+") + notice.text);
  return texts;
}

TEST(ConnectionNoticesTest, SpeakOfConnectionsLostAndBackOnly) {
  const struct {
    const char* name;
    std::initializer_list<uint8_t> flags;
    std::vector<std::string> notices;
  } cases[] = {
      {"the start's connections are no return", {0, kOpc, kOpc | kPeer, kOpc | kPeer | kOwnLists}, {}},
      {"the peer lost and back",
       {kOpc | kPeer, kOpc, kOpc, kOpc | kPeer},
       {"-Нет соединения по TCP/IP с соседним шлюзом", "+Восстановлено соединение по TCP/IP с соседним шлюзом"}},
      {"the OPC server lost and back",
       {kOpc | kPeer, kPeer, kOpc | kPeer},
       {"-Нет соединения с OPC-сервером", "+Восстановлено соединение с OPC-сервером"}},
      {"both lost at once", {kOpc | kPeer, 0}, {"-Нет соединения с OPC-сервером", "-Нет соединения по TCP/IP с соседним шлюзом"}},
      {"a connection that never was is never lost", {0, 0, kOpc}, {}},
      {"a read error is no lost connection", {kOpc | kPeer, kOpc | kPeer | kReadError, kOpc | kPeer}, {}},
  };
  // Connections that first rise after the start raise nothing, and neither do changes to the
  // read-error or own-lists bits. When both connections drop in one Update, the OPC notice comes
  // before the peer's.
  for (const auto& c : cases) EXPECT_EQ(Notices(c.flags), c.notices) << c.name;
}

}  // namespace
}  // namespace velkaro::ui
