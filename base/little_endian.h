// Little-endian integers in byte buffers, for the OPC byte layouts. The caller guarantees that
// sizeof(T) bytes are there; nothing here checks bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace velkaro {

template <class T>
  requires std::is_integral_v<T>
void PutLittleEndian(uint8_t* at, T value) {
  using Unsigned = std::make_unsigned_t<T>;
  auto bits = static_cast<Unsigned>(value);
  for (size_t i = 0; i < sizeof(T); ++i) {
    at[i] = static_cast<uint8_t>(bits & 0xFF);
    bits = static_cast<Unsigned>(bits >> 8);
  }
}

template <class T>
  requires std::is_integral_v<T>
T GetLittleEndian(const uint8_t* at) {
  using Unsigned = std::make_unsigned_t<T>;
  Unsigned bits = 0;
  for (size_t i = sizeof(T); i-- > 0;) bits = static_cast<Unsigned>((bits << 8) | at[i]);
  return static_cast<T>(bits);
}

}  // namespace velkaro
