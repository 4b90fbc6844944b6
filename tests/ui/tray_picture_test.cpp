#include "ui/tray_picture.h"

#include <gtest/gtest.h>

#include "gateway/gateway_state.h"

namespace velkaro::ui {
namespace {

constexpr uint8_t kTcp = Bit(StatusFlag::TcpConnected);
constexpr uint8_t kOpc = Bit(StatusFlag::OpcConnected);
constexpr uint8_t kReadError = Bit(StatusFlag::TcpReadError);
constexpr uint8_t kIniBoth = Bit(StatusFlag::OwnIniChannels) | Bit(StatusFlag::PeerIniChannels);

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

TEST(TrayIconIndexTest, FollowsTheConnectionsAndTheReadError) {
  for (const PictureCase& c : kCases) {
    EXPECT_EQ(TrayIconIndex(c.flags), c.picture) << "flags " << int{c.flags};
    EXPECT_EQ(TrayIconIndex(c.flags | kIniBoth), c.picture) << "flags " << int(c.flags | kIniBoth);
  }
}

TEST(TrayIconIndexTest, PictureIndicesAndStartPicture) {
  EXPECT_EQ(static_cast<int>(TrayPicture::Exchanging), 0);
  EXPECT_EQ(static_cast<int>(TrayPicture::PeerWithoutOpc), 1);
  EXPECT_EQ(static_cast<int>(TrayPicture::PartialOrFaulty), 2);
  EXPECT_EQ(static_cast<int>(TrayPicture::NothingConnected), 3);
  EXPECT_EQ(kStartTrayPicture, TrayPicture::PartialOrFaulty);
  EXPECT_EQ(kTrayToolTip, "VELKARO");
}

}  // namespace
}  // namespace velkaro::ui
