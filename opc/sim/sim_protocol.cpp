/*
 * Packs and unpacks the 8-byte frame header: body length in bytes 0 to 3, message type in bytes 4
 * to 7, both little-endian. Decoding refuses a length over kMaxBodyLength.
 */
#include "opc/sim/sim_protocol.h"

namespace velkaro::opc::sim {

namespace {

uint32_t LittleEndian32(std::span<const uint8_t> bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::array<uint8_t, kHeaderLength> EncodeHeader(const FrameHeader& header) {
  std::array<uint8_t, kHeaderLength> bytes{};
  for (int i = 0; i < 4; ++i) {
    // Byte i of each field holds bits 8i to 8i+7, so a body length of 0x0102 is written 02 01 00
    // 00.
    bytes[i] = static_cast<uint8_t>(header.bodyLength >> (8 * i));
    bytes[4 + i] = static_cast<uint8_t>(header.type >> (8 * i));
  }
  return bytes;
}

std::optional<FrameHeader> DecodeHeader(std::span<const uint8_t, kHeaderLength> bytes) {
  const FrameHeader header{LittleEndian32(bytes.first<4>()), LittleEndian32(bytes.last<4>())};
  if (header.bodyLength > kMaxBodyLength) return std::nullopt;
  return header;
}

}  // namespace velkaro::opc::sim
