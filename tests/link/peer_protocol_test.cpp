/*
 * Unit tests for the peer protocol's text and count helpers, plus host-list splitting from the
 * link settings. Each test drives one helper over a table or fixed inputs and compares exact
 * results.
 */
#include "link/peer_protocol.h"

#include <gtest/gtest.h>

#include "link/link_settings.h"

namespace velkaro::peer_protocol {
namespace {

TEST(PeerProtocolTest, GreetingIsAnyLineHoldingHelloInAnyCase) {
  const struct {
    const char* line;
    bool accepted;
  } cases[] = {
      {"Hello", true},          {"HELLO", true},  {"hello", true}, {"xx hElLo yy", true},
      {"HELO", false},          {"", false},      {"Hell o", false},
      {"\xcd\xe5 hello", true},  // bytes above 0x7F are left alone
  };
  // Matching is a case-insensitive substring search: "Hell o" fails because of the blank.
  for (const auto& c : cases) EXPECT_EQ(IsGreeting(c.line), c.accepted) << c.line;
}

TEST(PeerProtocolTest, UpperCasingTouchesOnlyAsciiLetters) {
  EXPECT_EQ(AsciiUpper("values"), "VALUES");
  EXPECT_EQ(AsciiUpper("Section 1\xe0"), "SECTION 1\xe0");
}

TEST(PeerProtocolTest, OnlyTheThreeChannelSectionsAreServed) {
  const struct {
    const char* name;
    bool served;
  } cases[] = {
      {"Asynchronous", true}, {"asynchronousloaded", true}, {"SYNCHRONOUS", true}, {"Diagnostic", false},
      {"TCP/IP", false},      {"Options", false},           {"Asynchronous ", false}, {"", false},
  };
  // Names match without regard to case but otherwise exactly, so a trailing blank or an empty name
  // is refused.
  for (const auto& c : cases) EXPECT_EQ(IsChannelSection(c.name), c.served) << c.name;
}

TEST(PeerProtocolTest, CountsAreFourBytesMostSignificantFirst) {
  const struct {
    int32_t count;
    std::array<uint8_t, 4> bytes;
  } cases[] = {
      {0, {0, 0, 0, 0}},
      {2, {0, 0, 0, 2}},
      {0x01020304, {1, 2, 3, 4}},
      {-1, {0xff, 0xff, 0xff, 0xff}},
      {1 << 20, {0, 0x10, 0, 0}},
  };
  // Each case is checked both ways: encoding must give the bytes, and decoding the bytes must give
  // back the signed count, for example -1 as four 0xff bytes.
  for (const auto& c : cases) {
    ByteBuffer out;
    AppendCount(out, c.count);
    EXPECT_EQ(out, ByteBuffer(c.bytes.begin(), c.bytes.end())) << c.count;
    EXPECT_EQ(DecodeCount(c.bytes), c.count);
  }
}

TEST(PeerProtocolTest, LinesEndInCrLf) {
  ByteBuffer out;
  AppendLine(out, "A=B");
  // An empty line still gets its CRLF, so the two calls give seven bytes.
  AppendLine(out, "");
  EXPECT_EQ(out, (ByteBuffer{'A', '=', 'B', '\r', '\n', '\r', '\n'}));
}

TEST(LinkSettingsTest, HostListsSplitAtCommasWithoutBlanksOrEmptyNames) {
  // Blanks around names are trimmed, and the empty piece between ",," is dropped.
  EXPECT_EQ(SplitHostList(" a.example , 10.0.0.1,,b "), (std::vector<std::string>{"a.example", "10.0.0.1", "b"}));
  EXPECT_TRUE(SplitHostList(" , ").empty());
}

}  // namespace
}  // namespace velkaro::peer_protocol
