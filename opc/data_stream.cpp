#include "opc/data_stream.h"

#include <utility>

#include "base/little_endian.h"
#include "opc/opc_server.h"

namespace velkaro::opc {

namespace {

// 1 Jan 1601 to 1 Jan 1970, in milliseconds.
constexpr int64_t kFileTimeEpochOffsetMs = 11644473600000;
constexpr uint64_t kFileTimeTicksPerMs = 10000;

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

DataStreamWriter::DataStreamWriter(StreamLayout layout, const StreamHeader& header, size_t itemCount)
    : layout_(layout), headerSize_(ItemHeaderSize(layout)) {
  // Room for the headers and for one VARIANT per item; text values need more as they come.
  block_.reserve(kGroupHeaderSize + itemCount * (headerSize_ + kVariantSize));
  block_.resize(kGroupHeaderSize + itemCount * headerSize_, 0);
  uint8_t* at = block_.data();
  PutLittleEndian(at + 8, header.clientGroup);
  PutLittleEndian(at + 12, header.transactionId);
  PutLittleEndian(at + 16, header.status);
}

void DataStreamWriter::Add(uint32_t clientHandle, uint16_t quality, uint64_t timeStamp, const Variant& value) {
  // The value is appended before the header pointer is taken: appending may move the block.
  const auto valueOffset = static_cast<uint32_t>(block_.size());
  AppendVariant(value, block_);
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
                                      std::span<const StreamItem> items) {
  DataStreamWriter writer(layout, header, items.size());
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
  entry.value = DecodeVariant(block_, entry.valueOffset);
  return entry;
}

}  // namespace velkaro::opc
