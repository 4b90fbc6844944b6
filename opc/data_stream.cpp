#include "opc/data_stream.h"

#include <utility>

#include "base/little_endian.h"
#include "opc/opc_server.h"

namespace velkaro::opc {

namespace {

// 1 Jan 1601 to 1 Jan 1970, in milliseconds.
constexpr int64_t kFileTimeEpochOffsetMs = 11644473600000;
constexpr uint64_t kFileTimeTicksPerMs = 10000;

constexpr size_t kStringCountSize = 4;
// What may follow a text's characters within its extent: the terminator and padding to 8 bytes.
constexpr uint64_t kMostStringSlack = 2 + 7;

// Whether the extent bytes at offset hold exactly one value in the given VARIANT layout. The
// caller has checked that they lie inside the block.
bool FitsExtent(const uint8_t* value, size_t extent, VariantLayout layout) {
  const size_t size = VariantSize(layout);
  if (extent < 2) return false;
  const uint16_t vt = GetLittleEndian<uint16_t>(value);
  if (HoldsItsData(vt)) return extent == size;
  if (vt != VT_BSTR || extent < size + kStringCountSize) return false;
  // In 64 bits, so that no byte count can wrap the sum in a 32-bit process.
  const uint64_t used = uint64_t{size} + kStringCountSize + GetLittleEndian<uint32_t>(value + size);
  return used <= extent && extent <= used + kMostStringSlack;
}

}  // namespace

std::optional<StreamLayout> LayoutOfFormat(uint32_t format) {
  switch (format) {
    case cfOpcStmFormatData:
      return StreamLayout::WithoutTimeStamps;
    case cfOpcStmFormatDataTime:
      return StreamLayout::WithTimeStamps;
    default:
      return std::nullopt;
  }
}

uint32_t FormatOfLayout(StreamLayout layout) {
  return layout == StreamLayout::WithTimeStamps ? cfOpcStmFormatDataTime : cfOpcStmFormatData;
}

size_t ItemHeaderSize(StreamLayout layout) {
  return layout == StreamLayout::WithTimeStamps ? kItemHeaderSizeWithTime : kItemHeaderSizeWithoutTime;
}

uint64_t FileTimeFromLocal(LocalTime time) {
  const int64_t ms = time.time_since_epoch().count() + kFileTimeEpochOffsetMs;
  return ms < 0 ? 0 : static_cast<uint64_t>(ms) * kFileTimeTicksPerMs;
}

DataStreamWriter::DataStreamWriter(StreamLayout layout, const StreamHeader& header, size_t itemCount,
                                   VariantLayout variants)
    : layout_(layout), variants_(variants), headerSize_(ItemHeaderSize(layout)) {
  // Room for the headers and for one VARIANT per item; text values need more as they come.
  block_.reserve(kGroupHeaderSize + itemCount * (headerSize_ + VariantSize(variants)));
  block_.resize(kGroupHeaderSize + itemCount * headerSize_, 0);
  uint8_t* at = block_.data();
  PutLittleEndian(at + 8, header.clientGroup);
  PutLittleEndian(at + 12, header.transactionId);
  PutLittleEndian(at + 16, header.status);
}

void DataStreamWriter::Add(uint32_t clientHandle, uint16_t quality, uint64_t timeStamp, const Variant& value) {
  // The value is appended before the header pointer is taken: appending may move the block.
  const auto valueOffset = static_cast<uint32_t>(block_.size());
  AppendVariant(value, block_, variants_);
  uint8_t* at = block_.data() + kGroupHeaderSize + added_ * headerSize_;
  PutLittleEndian(at, clientHandle);
  PutLittleEndian(at + 4, valueOffset);
  PutLittleEndian(at + 8, quality);
  if (layout_ == StreamLayout::WithTimeStamps) PutLittleEndian(at + 12, timeStamp);
  ++added_;
}

std::vector<uint8_t> DataStreamWriter::Finish() {
  uint8_t* at = block_.data();
  PutLittleEndian(at, static_cast<uint32_t>(block_.size()));
  PutLittleEndian(at + 4, static_cast<uint32_t>(added_));
  return std::move(block_);
}

std::vector<uint8_t> EncodeDataStream(StreamLayout layout, const StreamHeader& header,
                                      std::span<const StreamItem> items, VariantLayout variants) {
  DataStreamWriter writer(layout, header, items.size(), variants);
  for (const StreamItem& item : items) writer.Add(item.clientHandle, item.quality, item.timeStamp, item.value);
  return writer.Finish();
}

DataStreamReader::DataStreamReader(uint32_t format, std::span<const uint8_t> block) : block_(block) {
  const auto layout = LayoutOfFormat(format);
  if (!layout) {
    error_ = StreamError::UnknownFormat;
    return;
  }
  if (block.data() == nullptr || block.size() < kGroupHeaderSize) {
    error_ = StreamError::TruncatedHeader;
    return;
  }
  itemHeaderSize_ = ItemHeaderSize(*layout);
  const uint8_t* at = block.data();
  const uint32_t count = GetLittleEndian<uint32_t>(at + 4);
  // Division keeps the check free of overflow for any count.
  if (count > (block.size() - kGroupHeaderSize) / itemHeaderSize_) {
    error_ = StreamError::ItemCountOutOfBounds;
    return;
  }
  itemCount_ = count;
  header_.clientGroup = GetLittleEndian<uint32_t>(at + 8);
  header_.transactionId = GetLittleEndian<uint32_t>(at + 12);
  header_.status = GetLittleEndian<HRESULT>(at + 16);
  variants_ = LayoutOfExtents().value_or(VariantLayout::Bits32);
}

uint32_t DataStreamReader::ValueOffset(uint32_t index) const {
  return GetLittleEndian<uint32_t>(block_.data() + kGroupHeaderSize + size_t{index} * itemHeaderSize_ + 4);
}

std::optional<VariantLayout> DataStreamReader::LayoutOfExtents() const {
  // dwSize tells where the last value ends when the block is larger than the stream (a global
  // memory block may be); one that does not fit between the item headers and the block's end is
  // not believed.
  const size_t headersEnd = kGroupHeaderSize + size_t{itemCount_} * itemHeaderSize_;
  const uint32_t declared = GetLittleEndian<uint32_t>(block_.data());
  const size_t end = declared >= headersEnd && declared <= block_.size() ? declared : block_.size();
  for (uint32_t i = 0; i < itemCount_; ++i) {
    const size_t offset = ValueOffset(i);
    const size_t next = i + 1 < itemCount_ ? ValueOffset(i + 1) : end;
    // Values out of item order, or outside the stream, tell nothing.
    if (offset >= next || next > end) continue;
    const uint8_t* value = block_.data() + offset;
    const bool fits32 = FitsExtent(value, next - offset, VariantLayout::Bits32);
    const bool fits64 = FitsExtent(value, next - offset, VariantLayout::Bits64);
    if (fits32 != fits64) return fits64 ? VariantLayout::Bits64 : VariantLayout::Bits32;
  }
  return std::nullopt;
}

StreamEntry DataStreamReader::Item(uint32_t index) const {
  StreamEntry entry;
  if (index >= itemCount_) {
    entry.value.error = VariantDecodeError::OutOfBounds;
    return entry;
  }
  // Every item header below itemCount_ lies inside block_ (checked by the constructor).
  const uint8_t* at = block_.data() + kGroupHeaderSize + size_t{index} * itemHeaderSize_;
  entry.clientHandle = GetLittleEndian<uint32_t>(at);
  entry.valueOffset = GetLittleEndian<uint32_t>(at + 4);
  entry.quality = GetLittleEndian<uint16_t>(at + 8);
  if (itemHeaderSize_ == kItemHeaderSizeWithTime) entry.timeStamp = GetLittleEndian<uint64_t>(at + 12);
  entry.value = DecodeVariant(block_, entry.valueOffset, variants_);
  return entry;
}

}  // namespace velkaro::opc
