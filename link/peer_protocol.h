// The bytes two peer links exchange. Every exchange is one short TCP connection:
//
//   server -> client   greeting line "Hello"                     48 65 6C 6C 6F 0D 0A
//   client -> server   one command line, compared with "SECTION" and "VALUES" after ASCII
//                      upper-casing of the whole line; any other line gets no answer
//   SECTION            a second line names the section (used as sent, not upper-cased);
//                      answer: count N, then N lines "name=value" in file order
//   VALUES             answer: the value frame's bytes, no length prefix; the server's close
//                      ends it; zero bytes is a valid answer
//   then               the server closes the connection
//
// Text is 8-bit, passed without conversion. A line is sent as its bytes and CR LF; it is read up
// to LF, dropping the LF and one CR directly before it. A count is a signed 32-bit integer,
// most significant byte first. A client takes any greeting that holds "HELLO" in any letter case.
//
// All functions are pure and may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_buffer.h"

namespace velkaro::peer_protocol {

inline constexpr std::string_view kGreeting = "Hello";
inline constexpr std::string_view kSectionCommand = "SECTION";
inline constexpr std::string_view kValuesCommand = "VALUES";

// Largest SECTION count a client reads the entries of; a larger one breaks the answer.
inline constexpr int32_t kMaxSectionCount = 1 << 20;
// Largest VALUES answer a client accepts: three kinds of at most 1,000,000 channels, 16 bytes a
// record, with the header and checksum records, stay well below it.
inline constexpr size_t kMaxValuesAnswer = 64u << 20;

// The line upper-cased in ASCII (a-z only; other bytes unchanged).
std::string AsciiUpper(std::string_view line);
// Whether a client accepts line as the greeting.
bool IsGreeting(std::string_view line);
// The channel sections the server answers: "Asynchronous", "AsynchronousLoaded", "Synchronous",
// compared without regard to ASCII case.
bool IsChannelSection(std::string_view name);

// Appends line and CR LF.
void AppendLine(ByteBuffer& out, std::string_view line);
// Appends the 4 bytes of count.
void AppendCount(ByteBuffer& out, int32_t count);
int32_t DecodeCount(const std::array<uint8_t, 4>& bytes);

}  // namespace velkaro::peer_protocol
