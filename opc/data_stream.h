// The OPC DA 1.0 data stream of one data-change notification, written down once.
//
// One contiguous block, all integers little-endian, offsets from the start of the block:
//
//   Group header, 20 bytes at 0:
//     0   dwSize           uint32   bytes in the whole block (written; the reader does not trust it)
//     4   dwItemCount      uint32   number of item headers
//     8   hClientGroup     uint32
//     12  dwTransactionID  uint32   0 for data changes
//     16  hrStatus         HRESULT  the items are meaningful only when it succeeds
//
//   dwItemCount item headers from 20, back to back:
//     "OPCSTMFORMATDATATIME" (cfOpcStmFormatDataTime): 20 bytes each
//     "OPCSTMFORMATDATA"     (cfOpcStmFormatData):     12 bytes each
//     0   hClient          uint32   the client handle given when the item was added
//     4   dwValueOffset    uint32   offset of the item's VARIANT from the start of the block
//     8   wQuality         uint16
//     10  wReserved        uint16   written 0
//     12  ftTimeStampItem  FILETIME uint64, 100 ns ticks since 1 Jan 1601 (20-byte headers only)
//
//   The values after the last item header: each a VARIANT with its string data directly after it
//   (opc/variant_codec.h), in item order. The VARIANTs are those of the server's process: 16 bytes
//   from a 32-bit server, 24 bytes from a 64-bit one, the text's byte count after them.
//
// The encoder writes exactly this, in the VARIANT layout it is given. The reader tells the VARIANT
// layout from the stream itself, never from this process's bitness: an item's extent (from its
// value offset to the next item's, or for the last item to the end of the stream: dwSize when it
// lies inside the block, else the block's end) holds exactly one VARIANT of a number, or a text's
// VARIANT, byte count, characters and at most a terminator and 7 bytes of padding. The first item
// whose extent fits one layout and not the other decides for the whole stream; the 16-byte
// layout when none does (numbers read the same in both, only a text's byte count moves).
//
// The reader never reads outside the block: a block that is not one of the two formats, shorter
// than the group header, or too short for dwItemCount item headers is a bad stream with no items;
// an item whose value offset or string data points outside the block is a bad item, and the other
// items stay readable. Free functions and a reader over a caller-owned block; any thread may use
// them, the block must outlive the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/clock.h"
#include "base/variant.h"
#include "opc/hresult.h"
#include "opc/variant_codec.h"

namespace velkaro::opc {

constexpr size_t kGroupHeaderSize = 20;
constexpr size_t kItemHeaderSizeWithTime = 20;
constexpr size_t kItemHeaderSizeWithoutTime = 12;

enum class StreamLayout { WithoutTimeStamps, WithTimeStamps };

// The layout of a clipboard format; none for formats other than the two data formats.
std::optional<StreamLayout> LayoutOfFormat(uint32_t format);
uint32_t FormatOfLayout(StreamLayout layout);
size_t ItemHeaderSize(StreamLayout layout);

// A FILETIME for a local date and time (the stamp is taken as it reads, without a zone shift).
uint64_t FileTimeFromLocal(LocalTime time);

struct StreamHeader {
  uint32_t clientGroup = 0;
  uint32_t transactionId = 0;
  HRESULT status = S_OK;
};

struct StreamItem {
  uint32_t clientHandle = 0;
  uint16_t quality = 0;
  uint64_t timeStamp = 0;  // written only with StreamLayout::WithTimeStamps
  Variant value;
};

// Writes a stream of a known number of items one item at a time, without gathering them first:
// the item headers have their room from the start and each value goes after the one before. The
// caller adds exactly itemCount items, then takes the block with Finish.
class DataStreamWriter {
 public:
  DataStreamWriter(StreamLayout layout, const StreamHeader& header, size_t itemCount,
                   VariantLayout variants = VariantLayout::Bits32);

  void Add(uint32_t clientHandle, uint16_t quality, uint64_t timeStamp, const Variant& value);
  std::vector<uint8_t> Finish();

 private:
  StreamLayout layout_;
  VariantLayout variants_;
  size_t headerSize_;
  size_t added_ = 0;
  std::vector<uint8_t> block_;
};

std::vector<uint8_t> EncodeDataStream(StreamLayout layout, const StreamHeader& header,
                                      std::span<const StreamItem> items,
                                      VariantLayout variants = VariantLayout::Bits32);

enum class [[nodiscard]] StreamError {
  None,
  UnknownFormat,         // neither "OPCSTMFORMATDATA" nor "OPCSTMFORMATDATATIME"
  TruncatedHeader,       // shorter than the 20-byte group header (a null block included)
  ItemCountOutOfBounds,  // dwItemCount item headers do not fit into the block
};

// One item of a stream. value.error tells a bad item (offset or string outside the block).
struct StreamEntry {
  uint32_t clientHandle = 0;
  uint32_t valueOffset = 0;
  uint16_t quality = 0;
  uint64_t timeStamp = 0;  // 0 without time stamps
  DecodedVariant value;
};

class DataStreamReader {
 public:
  DataStreamReader(uint32_t format, std::span<const uint8_t> block);

  StreamError error() const { return error_; }
  bool ok() const { return error_ == StreamError::None; }

  // Header fields; 0 when the stream is bad.
  const StreamHeader& header() const { return header_; }
  // Number of items; 0 when the stream is bad.
  uint32_t itemCount() const { return itemCount_; }
  // The VARIANT layout the stream was found to be written in (Bits32 for a bad stream).
  VariantLayout variantLayout() const { return variants_; }

  // Item index with its value decoded; an index from itemCount() on gives a bad item.
  StreamEntry Item(uint32_t index) const;

 private:
  // The layout the items' extents tell, or none (see above).
  std::optional<VariantLayout> LayoutOfExtents() const;
  uint32_t ValueOffset(uint32_t index) const;

  std::span<const uint8_t> block_;
  StreamError error_ = StreamError::None;
  size_t itemHeaderSize_ = 0;
  VariantLayout variants_ = VariantLayout::Bits32;
  StreamHeader header_;
  uint32_t itemCount_ = 0;
};

}  // namespace velkaro::opc
