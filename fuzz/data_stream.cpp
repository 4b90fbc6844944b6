// Fuzz target: an OPC DA 1.0 data stream as a server delivers it, its VARIANTs of 16 or 24 bytes.
// The first input byte picks the clipboard format (even: without time stamps, odd: with, 0xFF: a
// format that is neither), the rest is the block. Properties: a bad stream has no items, the
// index past the last item is a bad item, and a stream whose items all decode is written again by
// EncodeDataStream in the VARIANT layout the reader found, which reads back in that layout with
// the same header, handles, qualities, time stamps and value bytes.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "opc/data_stream.h"
#include "opc/variant_codec.h"

namespace {

std::vector<uint8_t> VariantBytes(const velkaro::Variant& value, velkaro::opc::VariantLayout layout) {
  std::vector<uint8_t> bytes;
  velkaro::opc::AppendVariant(value, bytes, layout);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkaro::opc;
  using velkaro::fuzz::FuzzCheck;
  if (size < 1) return 0;
  const StreamLayout layout = data[0] % 2 ? StreamLayout::WithTimeStamps : StreamLayout::WithoutTimeStamps;
  const uint32_t format = data[0] == 0xFF ? 0 : FormatOfLayout(layout);
  const DataStreamReader reader(format, std::span<const uint8_t>(data + 1, size - 1));
  if (!reader.ok()) {
    FuzzCheck(reader.itemCount() == 0, "a bad stream has no items");
    return 0;
  }
  FuzzCheck(!reader.Item(reader.itemCount()).value.ok(), "the index past the last item is a bad item");

  std::vector<StreamEntry> entries;
  std::vector<StreamItem> items;
  for (uint32_t i = 0; i < reader.itemCount(); ++i) {
    StreamEntry entry = reader.Item(i);
    if (!entry.value.ok()) return 0;
    items.push_back({entry.clientHandle, entry.quality, entry.timeStamp, entry.value.value});
    entries.push_back(std::move(entry));
  }
  const VariantLayout variants = reader.variantLayout();
  const std::vector<uint8_t> written = EncodeDataStream(layout, reader.header(), items, variants);
  const DataStreamReader again(FormatOfLayout(layout), written);
  FuzzCheck(again.ok() && again.itemCount() == reader.itemCount(), "a written stream reads back whole");
  FuzzCheck(again.variantLayout() == variants, "a written stream reads back in its VARIANT layout");
  FuzzCheck(again.header().clientGroup == reader.header().clientGroup &&
                again.header().transactionId == reader.header().transactionId &&
                again.header().status == reader.header().status,
            "a written stream keeps its header");
  for (uint32_t i = 0; i < again.itemCount(); ++i) {
    const StreamEntry entry = again.Item(i);
    FuzzCheck(entry.value.ok() && entry.clientHandle == entries[i].clientHandle &&
                  entry.quality == entries[i].quality && entry.timeStamp == entries[i].timeStamp &&
                  VariantBytes(entry.value.value, variants) == VariantBytes(entries[i].value.value, variants),
              "a written item reads back unchanged");
  }
  return 0;
}
