// Little-endian field codec of the simulator protocol.
//
// A message body is a sequence of fields written by ByteWriter and read back by ByteReader. Both
// are called the same way, io(field), so that each message lists its fields once (see
// sim_protocol.h) and encoding and decoding cannot drift apart.
//
// Field layouts (all integers little-endian):
//   bool                   1 byte, 0 or 1 (any other byte is refused)
//   uint16/uint32/int32    2/4/4 bytes; an enumeration as its underlying integer
//   uint64                 8 bytes
//   float                  4 bytes, IEEE 754 bits
//   std::string            uint32 byte count, then the bytes
//   std::vector<uint8_t>   uint32 byte count, then the bytes
//   std::vector<T>         uint32 element count, then the elements
//   std::span<const T>     written as the std::vector<T> of its elements; ByteReader reads only
//                          bytes this way, as a view into its input
//   Variant                the 16-byte VARIANT, for VT_BSTR with its padded string data, exactly as
//                          opc/variant_codec.h lays it out for the data streams
//   R8List                 written as the std::vector<Variant> of its numbers, each VT_R8; read back
//                          as that vector
//
// Lists of 16- and 32-bit integers and floats are copied as one block on a little-endian host,
// where their bytes in memory are their bytes on the wire.
//
// ByteReader never reads past its input: a short or malformed input sets a failure that sticks,
// every later field reads as zero, and ok() turns false. Before anything is allocated an element
// count is checked against kMaxElements and against the bytes left (each element takes at least
// its kMinWireSize bytes), so a lying count cannot exhaust memory.
// Neither class is thread-safe; each is used by one thread at a time.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/variant.h"
#include "opc/variant_codec.h"

namespace velkaro::opc::sim {

// The most elements one list field may carry (16 times the gateway's largest read); texts and
// byte blocks are bounded by the message length alone.
constexpr uint32_t kMaxElements = 1u << 20;

// The fewest bytes one element of type T takes on the wire: a lower bound that lets a reader
// refuse a count the remaining bytes cannot hold. Every structure starts with 4 bytes or more.
template <class T>
constexpr size_t MinWireSize() {
  if constexpr (std::is_same_v<T, Variant>) {
    return kVariantSize;
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    return sizeof(T);
  } else {
    return 4;
  }
}

// Numbers that go out as a list of VT_R8 VARIANTs, without a Variant made for each.
struct R8List {
  std::span<const double> numbers;
};

// Field types whose wire form is their in-memory form on this host.
template <class T>
concept RawField = std::endian::native == std::endian::little &&
                   (std::same_as<T, uint16_t> || std::same_as<T, uint32_t> || std::same_as<T, int32_t> ||
                    std::same_as<T, float>);

class ByteWriter {
 public:
  ByteWriter() = default;
  // Writes into buffer, dropping its contents and keeping its capacity.
  explicit ByteWriter(std::vector<uint8_t> buffer) : bytes_(std::move(buffer)) { bytes_.clear(); }

  void operator()(bool value);
  void operator()(uint16_t value);
  void operator()(uint32_t value);
  void operator()(int32_t value);
  void operator()(uint64_t value);
  void operator()(float value);
  void operator()(const std::string& value);
  void operator()(std::span<const uint8_t> value);
  void operator()(const std::vector<uint8_t>& value) { (*this)(std::span<const uint8_t>(value)); }
  void operator()(const Variant& value);
  // Values are laid out in one stretch of room taken at once.
  void operator()(std::span<const Variant> values);
  void operator()(R8List list);
  template <class E>
    requires std::is_enum_v<E>
  void operator()(E value) {
    (*this)(static_cast<std::underlying_type_t<E>>(value));
  }
  template <class T>
  void operator()(const std::vector<T>& values) {
    (*this)(std::span<const T>(values));
  }
  // A list held elsewhere, written exactly as a std::vector<T> of the same elements.
  template <class T>
  void operator()(std::span<const T> values) {
    (*this)(static_cast<uint32_t>(values.size()));
    if constexpr (RawField<T>) {
      const auto raw = std::as_bytes(values);
      const size_t at = bytes_.size();
      bytes_.resize(at + raw.size());
      if (!raw.empty()) std::memcpy(bytes_.data() + at, raw.data(), raw.size());
    } else {
      for (const T& value : values) (*this)(value);
    }
  }
  // Structures list their fields through a free Fields(io, value) function.
  template <class T>
    requires requires(ByteWriter& io, const T& value) { Fields(io, value); }
  void operator()(const T& value) {
    Fields(*this, value);
  }
  void operator()() {}
  template <class First, class... Rest>
    requires(sizeof...(Rest) > 0)
  void operator()(const First& first, const Rest&... rest) {
    (*this)(first);
    ((*this)(rest), ...);
  }

  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  void Put(uint64_t value, int size);
  std::vector<uint8_t> bytes_;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> input) : input_(input) {}

  void operator()(bool& value);
  void operator()(uint16_t& value);
  void operator()(uint32_t& value);
  void operator()(int32_t& value);
  void operator()(uint64_t& value);
  void operator()(float& value);
  void operator()(std::string& value);
  void operator()(std::vector<uint8_t>& value);
  // Bytes read as a view into the input, not copied.
  void operator()(std::span<const uint8_t>& value);
  void operator()(Variant& value);
  template <class E>
    requires std::is_enum_v<E>
  void operator()(E& value) {
    std::underlying_type_t<E> raw{};
    (*this)(raw);
    value = static_cast<E>(raw);
  }
  template <class T>
  void operator()(std::vector<T>& values) {
    const uint32_t count = Count(MinWireSize<T>(), kMaxElements);
    values.clear();
    values.resize(count);
    if constexpr (RawField<T>) {
      // Count checked that the bytes are there.
      if (count > 0) std::memcpy(values.data(), input_.data() + offset_, count * sizeof(T));
      offset_ += count * sizeof(T);
    } else {
      for (T& value : values) (*this)(value);
    }
    if (!ok_) values.clear();
  }
  template <class T>
    requires requires(ByteReader& io, T& value) { Fields(io, value); }
  void operator()(T& value) {
    Fields(*this, value);
  }
  void operator()() {}
  template <class First, class... Rest>
    requires(sizeof...(Rest) > 0)
  void operator()(First& first, Rest&... rest) {
    (*this)(first);
    ((*this)(rest), ...);
  }

  // True while every field read so far was whole and well-formed.
  bool ok() const { return ok_; }
  // True when the input was read exactly to its end without a failure.
  bool AtEnd() const { return ok_ && offset_ == input_.size(); }

 private:
  uint64_t Take(int size);
  uint32_t Count(size_t minElementSize, uint32_t maxCount);

  std::span<const uint8_t> input_;
  size_t offset_ = 0;
  bool ok_ = true;
};

}  // namespace velkaro::opc::sim
