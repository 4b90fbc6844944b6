// Fuzz target: a peer's answer to SECTION. PeerLink reads it straight off its socket (the count
// with TcpSocket::ReadExact and peer_protocol::DecodeCount, a count over kMaxSectionCount
// refused, then the entries with TcpSocket::ReadLine), so the target feeds the input through one
// end of a socket pair, closes that end, and takes the answer from the other end by the same
// calls. Properties: the count bytes survive DecodeCount and AppendCount unchanged, no entry
// holds an LF or is longer than kMaxLineLength, and the reads end without hanging.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "fuzz_check.h"
#include "link/peer_protocol.h"
#include "link/tcp_socket.h"

namespace {

// Written whole before anything is read, so the input must fit the socket pair's buffer.
constexpr size_t kLongestInput = 64 * 1024;
constexpr std::chrono::milliseconds kWait{1000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkaro;
  using fuzz::FuzzCheck;
  if (size > kLongestInput) return 0;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  for (size_t sent = 0; sent < size;) {
    const ssize_t n = ::write(ends[1], data + sent, size - sent);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::close(ends[1]);

  TcpSocket socket(ends[0]);
  std::array<uint8_t, 4> countBytes{};
  if (socket.ReadExact(countBytes, kWait) != IoOutcome::Ok) return 0;
  const int32_t count = peer_protocol::DecodeCount(countBytes);
  ByteBuffer encoded;
  peer_protocol::AppendCount(encoded, count);
  FuzzCheck(std::equal(encoded.begin(), encoded.end(), countBytes.begin(), countBytes.end()),
            "a count encodes back to its four bytes");
  if (count > peer_protocol::kMaxSectionCount) return 0;
  for (int32_t i = 0; i < count; ++i) {
    std::string line;
    if (socket.ReadLine(line, kWait) != IoOutcome::Ok) break;
    FuzzCheck(line.find('\n') == std::string::npos, "an entry holds no LF");
    FuzzCheck(line.size() <= TcpSocket::kMaxLineLength, "an entry is at most kMaxLineLength long");
  }
  return 0;
}
