/*
 * Encodes and decodes the simulator's message fields. ByteWriter appends little-endian integers,
 * length-prefixed bytes and VARIANTs to its buffer. ByteReader consumes the same layouts from a
 * span, advancing an offset. Take, Count, the bool reader and the Variant reader set a failure
 * flag that stays set, so later fields read as zero or empty.
 */
#include "opc/sim/sim_byte_codec.h"

#include <bit>

#include "opc/variant_codec.h"

namespace velkaro::opc::sim {

// Writes the low size bytes of value, least significant first; Put(0x1234, 2) appends 0x34 then
// 0x12.
void ByteWriter::Put(uint64_t value, int size) {
  const size_t at = bytes_.size();
  bytes_.resize(at + static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) bytes_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void ByteWriter::operator()(bool value) { Put(value ? 1 : 0, 1); }
void ByteWriter::operator()(uint16_t value) { Put(value, 2); }
void ByteWriter::operator()(uint32_t value) { Put(value, 4); }
void ByteWriter::operator()(int32_t value) { Put(static_cast<uint32_t>(value), 4); }
void ByteWriter::operator()(uint64_t value) { Put(value, 8); }
void ByteWriter::operator()(float value) { Put(std::bit_cast<uint32_t>(value), 4); }

void ByteWriter::operator()(const std::string& value) {
  (*this)(static_cast<uint32_t>(value.size()));
  bytes_.insert(bytes_.end(), value.begin(), value.end());
}

void ByteWriter::operator()(std::span<const uint8_t> value) {
  (*this)(static_cast<uint32_t>(value.size()));
  bytes_.insert(bytes_.end(), value.begin(), value.end());
}

void ByteWriter::operator()(const Variant& value) { AppendVariant(value, bytes_); }

// Sums the encoded sizes first so the buffer grows once. Then each PutVariant writes in place and
// returns how far to advance, including any string data.
void ByteWriter::operator()(std::span<const Variant> values) {
  (*this)(static_cast<uint32_t>(values.size()));
  size_t size = 0;
  for (const Variant& value : values) size += EncodedVariantSize(value);
  size_t at = bytes_.size();
  bytes_.resize(at + size, 0);
  for (const Variant& value : values) at += PutVariant(value, bytes_.data() + at);
}

// A VT_R8 VARIANT has no trailing data, so each number takes exactly kVariantSize bytes and the
// room is the count times that.
void ByteWriter::operator()(R8List list) {
  (*this)(static_cast<uint32_t>(list.numbers.size()));
  size_t at = bytes_.size();
  bytes_.resize(at + list.numbers.size() * kVariantSize, 0);
  for (const double number : list.numbers) {
    PutR8Variant(number, bytes_.data() + at);
    at += kVariantSize;
  }
}

// Fails when a failure has already been set or fewer than size bytes remain, leaving the offset
// unchanged; with 3 bytes left, Take(4) returns 0.
uint64_t ByteReader::Take(int size) {
  if (!ok_ || input_.size() - offset_ < static_cast<size_t>(size)) {
    ok_ = false;
    return 0;
  }
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) value |= static_cast<uint64_t>(input_[offset_ + i]) << (8 * i);
  offset_ += static_cast<size_t>(size);
  return value;
}

// Refuses a count above maxCount or one whose minimum bytes exceed what is left. For example, 10
// Variants with 100 bytes left fails, since 10 × 16 = 160 > 100. Returns 0 on failure so callers
// allocate nothing.
uint32_t ByteReader::Count(size_t minElementSize, uint32_t maxCount) {
  const auto count = static_cast<uint32_t>(Take(4));
  if (count > maxCount || count * minElementSize > input_.size() - offset_) ok_ = false;
  return ok_ ? count : 0;
}

// A byte other than 0 or 1 fails the read, and after any failure the value is false.
void ByteReader::operator()(bool& value) {
  const uint64_t byte = Take(1);
  if (byte > 1) ok_ = false;
  value = ok_ && byte == 1;
}
void ByteReader::operator()(uint16_t& value) { value = static_cast<uint16_t>(Take(2)); }
void ByteReader::operator()(uint32_t& value) { value = static_cast<uint32_t>(Take(4)); }
void ByteReader::operator()(int32_t& value) { value = static_cast<int32_t>(static_cast<uint32_t>(Take(4))); }
void ByteReader::operator()(uint64_t& value) { value = Take(8); }
void ByteReader::operator()(float& value) { value = std::bit_cast<float>(static_cast<uint32_t>(Take(4))); }

// Count has checked that count bytes remain, so the copy stays inside the input; on failure the
// string is empty and the offset stays put.
void ByteReader::operator()(std::string& value) {
  const uint32_t count = Count(1, UINT32_MAX);
  value.assign(reinterpret_cast<const char*>(input_.data() + offset_), ok_ ? count : 0);
  offset_ += ok_ ? count : 0;
}

void ByteReader::operator()(std::vector<uint8_t>& value) {
  const uint32_t count = Count(1, UINT32_MAX);
  const auto first = input_.begin() + static_cast<std::ptrdiff_t>(offset_);
  value.assign(first, first + (ok_ ? count : 0));
  offset_ += ok_ ? count : 0;
}

// The span points into the input and is valid only while the input's storage lives.
void ByteReader::operator()(std::span<const uint8_t>& value) {
  const uint32_t count = Count(1, UINT32_MAX);
  value = input_.subspan(offset_, ok_ ? count : 0);
  offset_ += ok_ ? count : 0;
}

void ByteReader::operator()(Variant& value) {
  if (!ok_) {
    value = Variant();
    return;
  }
  const bool decoded = DecodeVariantInto(input_, offset_, value) == VariantDecodeError::None;
  // The field ends after the decoded value's encoded size, which for VT_BSTR includes the padded
  // string data.
  const size_t size = decoded ? EncodedVariantSize(value) : 0;
  if (!decoded || input_.size() - offset_ < size) {
    ok_ = false;  // the string's padding belongs to the field, so it must be present too
    value = Variant();
    return;
  }
  offset_ += size;
}

}  // namespace velkaro::opc::sim
