// The layout rules of opc/opc_da_layout.h against the layouts of both bitnesses as a 32-bit and a
// 64-bit Windows compiler make them (the table in the header). This build checks its own bitness
// at compile time as well (opc/com/opc_da_layout_checks.cpp); the other bitness is checked here.
#include "opc/opc_da_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace velkaro::opc {
namespace {

// A structure's offsets and size as the layout rules give them.
struct Computed {
  std::vector<size_t> offsets;
  size_t size;
};

template <size_t N>
Computed Of(const StructLayout<N>& layout) {
  return {{layout.offsets.begin(), layout.offsets.end()}, layout.size};
}

struct LayoutCase {
  const char* name;
  Computed (*compute)(Bitness);
  Bitness bitness;
  std::vector<size_t> offsets;
  size_t size;
};

TEST(OpcDaLayoutTest, StructuresAreLaidOutAsEachBitnessLaysThemOut) {
  using enum Bitness;
  const auto itemDef = [](Bitness b) { return Of(ItemDefLayout(b)); };
  const auto itemResult = [](Bitness b) { return Of(ItemResultLayout(b)); };
  const auto itemState = [](Bitness b) { return Of(ItemStateLayout(b)); };
  const auto serverStatus = [](Bitness b) { return Of(ServerStatusLayout(b)); };
  const LayoutCase cases[] = {
      {"OPCITEMDEF", itemDef, Bits32, {0, 4, 8, 12, 16, 20, 24, 26}, 28},
      {"OPCITEMDEF", itemDef, Bits64, {0, 8, 16, 20, 24, 32, 40, 42}, 48},
      {"OPCITEMRESULT", itemResult, Bits32, {0, 4, 6, 8, 12, 16}, 20},
      {"OPCITEMRESULT", itemResult, Bits64, {0, 4, 6, 8, 12, 16}, 24},
      {"OPCITEMSTATE", itemState, Bits32, {0, 4, 12, 14, 16}, 32},
      {"OPCITEMSTATE", itemState, Bits64, {0, 4, 12, 14, 16}, 40},
      {"OPCSERVERSTATUS", serverStatus, Bits32, {0, 8, 16, 24, 28, 32, 36, 38, 40, 42, 44}, 48},
      {"OPCSERVERSTATUS", serverStatus, Bits64, {0, 8, 16, 24, 28, 32, 36, 38, 40, 42, 48}, 56},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << (c.bitness == Bits32 ? ", 32-bit" : ", 64-bit"));
    const Computed computed = c.compute(c.bitness);
    EXPECT_EQ(computed.offsets, c.offsets);
    EXPECT_EQ(computed.size, c.size);
  }
}

// The VARIANT of each bitness is what the data streams of a server of that bitness carry.
TEST(OpcDaLayoutTest, EachBitnessHasTheVariantItsServersStreamsCarry) {
  EXPECT_EQ(VariantSize(VariantLayoutOf(Bitness::Bits32)), 16u);
  EXPECT_EQ(VariantSize(VariantLayoutOf(Bitness::Bits64)), 24u);
  EXPECT_EQ(VariantLayoutOf(kProcessBitness), kProcessVariantLayout);
  EXPECT_EQ(FieldSize(FieldKind::Pointer, kProcessBitness), sizeof(void*));
}

}  // namespace
}  // namespace velkaro::opc
