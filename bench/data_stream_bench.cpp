// Reading a data-change stream of 65,536 items, the gateway's largest group: the header check
// and every item with its VARIANT decoded, in both formats, for numbers and for short strings,
// the strings also in the 24-byte VARIANTs of a 64-bit server. Reports items per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "opc/data_stream.h"

namespace velkaro::opc {
namespace {

constexpr uint32_t kItems = 65536;

std::vector<uint8_t> MakeStream(StreamLayout layout, bool text, VariantLayout variants) {
  std::vector<StreamItem> items;
  items.reserve(kItems);
  for (uint32_t i = 0; i < kItems; ++i) {
    Variant value = text ? Variant::Text(u"value " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)))
                         : Variant::R8(i * 0.5);
    items.push_back(StreamItem{i, 0xC0, uint64_t{133'000'000'000'000'000} + i, std::move(value)});
  }
  return EncodeDataStream(layout, StreamHeader{}, items, variants);
}

void ParseStream(benchmark::State& state, StreamLayout layout, bool text,
                 VariantLayout variants = VariantLayout::Bits32) {
  const std::vector<uint8_t> block = MakeStream(layout, text, variants);
  const uint32_t format = FormatOfLayout(layout);
  for (auto _ : state) {
    const DataStreamReader reader(format, block);
    uint32_t good = 0;
    for (uint32_t i = 0; i < reader.itemCount(); ++i) {
      const StreamEntry entry = reader.Item(i);
      good += entry.value.ok() && (entry.quality & 0xC0) == 0xC0;
      benchmark::DoNotOptimize(entry);
    }
    benchmark::DoNotOptimize(good);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
}

void BM_ParseTimeStampedNumbers(benchmark::State& state) { ParseStream(state, StreamLayout::WithTimeStamps, false); }
void BM_ParseNumbersWithoutTimeStamps(benchmark::State& state) {
  ParseStream(state, StreamLayout::WithoutTimeStamps, false);
}
void BM_ParseTimeStampedStrings(benchmark::State& state) { ParseStream(state, StreamLayout::WithTimeStamps, true); }
void BM_ParseTimeStampedStrings64(benchmark::State& state) {
  ParseStream(state, StreamLayout::WithTimeStamps, true, VariantLayout::Bits64);
}

BENCHMARK(BM_ParseTimeStampedNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNumbersWithoutTimeStamps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTimeStampedStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTimeStampedStrings64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velkaro::opc
