/*
 * Checks that TrayIconIndex and TrayToolTip derive the tray picture and the tip's second line from
 * the TCP, OPC and read-error bits of the status byte alone. Each case is run again with both
 * channel-list bits added, and the result must stay the same.
 */
#include "ui/tray_picture.h"

#include <gtest/gtest.h>

#include "gateway/gateway_state.h"

namespace velkaro::ui {
namespace {

constexpr uint8_t kTcp = Bit(StatusFlag::TcpConnected);
constexpr uint8_t kOpc = Bit(StatusFlag::OpcConnected);
constexpr uint8_t kReadError = Bit(StatusFlag::TcpReadError);
constexpr uint8_t kIniBoth = Bit(StatusFlag::OwnIniChannels) | Bit(StatusFlag::PeerIniChannels);

// One status byte and the picture expected for it.
struct PictureCase {
  uint8_t flags;
  TrayPicture picture;
};

// Every combination of the three bits that take part, with and without the channel-list bits.
constexpr PictureCase kCases[] = {
    {kTcp | kOpc, TrayPicture::Exchanging},
    {0, TrayPicture::NothingConnected},
    {kReadError, TrayPicture::NothingConnected},
    {kTcp, TrayPicture::PeerWithoutOpc},
    {kOpc, TrayPicture::PartialOrFaulty},
    {kOpc | kReadError, TrayPicture::PartialOrFaulty},
    {kTcp | kReadError, TrayPicture::PartialOrFaulty},
    {kTcp | kOpc | kReadError, TrayPicture::PartialOrFaulty},
};

// From the table: both connections without a read error give Exchanging, and no connection at all
// gives NothingConnected whatever the read error. TCP alone gives PeerWithoutOpc, and every other
// mix gives PartialOrFaulty.
TEST(TrayIconIndexTest, FollowsTheConnectionsAndTheReadError) {
  for (const PictureCase& c : kCases) {
    EXPECT_EQ(TrayIconIndex(c.flags), c.picture) << "flags " << int{c.flags};
    // The byte is printed as an int, because a uint8_t would stream as a character.
    EXPECT_EQ(TrayIconIndex(c.flags | kIniBoth), c.picture) << "flags " << int(c.flags | kIniBoth);
  }
}

// The first line stays the program's name; the second says in words what the picture shows.
TEST(TrayToolTipTest, NamesTheProgramThenTheStateInWords) {
  // The tip's second line names each missing connection and then the read error, joined by ", ",
  // or says "обмен идёт" when both connections are up and no error is set. With both up and an
  // error, only the error is named.
  const struct {
    uint8_t flags;
    const char* tip;
  } cases[] = {
      {kTcp | kOpc, "VELKARO\nобмен идёт"},
      {kTcp | kOpc | kIniBoth, "VELKARO\nобмен идёт"},
      {0, "VELKARO\nнет соединения OPC, нет соединения TCP/IP"},
      {kTcp, "VELKARO\nнет соединения OPC"},
      {kOpc, "VELKARO\nнет соединения TCP/IP"},
      {kTcp | kOpc | kReadError, "VELKARO\nошибка чтения TCP/IP"},
      {kReadError, "VELKARO\nнет соединения OPC, нет соединения TCP/IP, ошибка чтения TCP/IP"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrayToolTip(c.flags), c.tip) << "flags " << int{c.flags};
}

}  // namespace
}  // namespace velkaro::ui
