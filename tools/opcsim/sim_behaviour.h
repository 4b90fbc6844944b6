// How the simulated OPC server behaves where real servers differ from a naive reading of the
// OPC DA interfaces. The defaults are those of real servers; each has an option for the other
// behaviour, so that tests cover both.
#pragma once

#include <cstdint>

#include "opc/variant_codec.h"

namespace velkaro::opcsim {

// "Waiting for initial data": the bad quality a server gives an item it has no value for yet.
constexpr uint16_t kQualityWaitingForInitialData = 0x20;

enum class InitialItems {
  // An item holds an empty placeholder of quality kQualityWaitingForInitialData until its first
  // value is written (by a client or by the control side), which makes it good.
  WaitingForInitialData,
  // An item is good (quality 0xC0) and empty from the start.
  Good,
};

struct SimBehaviour {
  // The VARIANTs of the data streams: those of this process (24 bytes in a 64-bit one), as a
  // server writes the VARIANTs of its own process.
  opc::VariantLayout streamVariants = opc::kProcessVariantLayout;
  InitialItems initialItems = InitialItems::WaitingForInitialData;
};

}  // namespace velkaro::opcsim
