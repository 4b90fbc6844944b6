// Fuzz target: the lines a peer sends before an answer, the command line a server reads and the
// greeting a client reads. The input is cut into lines at LF, as TcpSocket::ReadLine would give
// them. Properties: AsciiUpper keeps the length and changes a-z only, a line is a greeting
// exactly when its upper-cased form is, a command is at most one of SECTION and VALUES, and a
// line written by AppendLine ends with CR LF after its own bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_fields.h"
#include "link/peer_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkaro;
  using fuzz::FuzzCheck;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const std::string_view line = fuzz::TakeLine(input);

    const std::string upper = peer_protocol::AsciiUpper(line);
    FuzzCheck(upper.size() == line.size(), "upper-casing keeps the length");
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      FuzzCheck(upper[i] == (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c),
                "upper-casing changes a-z only");
    }
    FuzzCheck(peer_protocol::IsGreeting(line) == peer_protocol::IsGreeting(upper),
              "a greeting does not depend on letter case");
    FuzzCheck(peer_protocol::IsChannelSection(line) == peer_protocol::IsChannelSection(upper),
              "a channel section does not depend on letter case");
    FuzzCheck(!(upper == peer_protocol::kSectionCommand && upper == peer_protocol::kValuesCommand),
              "a command is at most one of SECTION and VALUES");

    ByteBuffer sent;
    peer_protocol::AppendLine(sent, line);
    const std::string_view sentText(reinterpret_cast<const char*>(sent.data()), sent.size());
    FuzzCheck(sentText.size() == line.size() + 2 && sentText.starts_with(line) && sentText.ends_with("\r\n"),
              "a line goes out as its bytes and CR LF");
  }
  return 0;
}
