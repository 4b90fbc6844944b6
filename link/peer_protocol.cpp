/*
 * Implements the peer wire format's small pieces. It folds ASCII case for the greeting and
 * section-name tests. It appends a CR LF line or a big-endian 32-bit count to a byte buffer, and
 * decodes such a count back.
 */
#include "link/peer_protocol.h"

#include <algorithm>

namespace velkaro::peer_protocol {
namespace {

// Only a-z shift, so bytes above 0x7F pass unchanged and 8-bit text never depends on the locale.
char AsciiUpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameAsciiText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpperChar(x) == AsciiUpperChar(y); });
}

}  // namespace

std::string AsciiUpper(std::string_view line) {
  std::string upper(line);
  std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpperChar);
  return upper;
}

// The match may sit anywhere in the line, so "hello there" and "Oh, HELLO" both pass.
bool IsGreeting(std::string_view line) { return AsciiUpper(line).find("HELLO") != std::string::npos; }

bool IsChannelSection(std::string_view name) {
  return SameAsciiText(name, "Asynchronous") || SameAsciiText(name, "AsynchronousLoaded") ||
         SameAsciiText(name, "Synchronous");
}

void AppendLine(ByteBuffer& out, std::string_view line) {
  out.insert(out.end(), line.begin(), line.end());
  out.push_back('\r');
  out.push_back('\n');
}

void AppendCount(ByteBuffer& out, int32_t count) {
  // Going through uint32_t keeps negative counts well defined: -1 goes out as FF FF FF FF.
  const auto bits = static_cast<uint32_t>(count);
  out.push_back(static_cast<uint8_t>(bits >> 24));
  out.push_back(static_cast<uint8_t>(bits >> 16));
  out.push_back(static_cast<uint8_t>(bits >> 8));
  out.push_back(static_cast<uint8_t>(bits));
}

// Reverses AppendCount: 00 00 01 00 gives 256, and 80 00 00 00 gives the most negative int32.
int32_t DecodeCount(const std::array<uint8_t, 4>& bytes) {
  const uint32_t bits = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
                        uint32_t{bytes[3]};
  return static_cast<int32_t>(bits);
}

}  // namespace velkaro::peer_protocol
