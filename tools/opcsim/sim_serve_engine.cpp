#include "tools/opcsim/sim_serve_engine.h"

namespace velkaro::opcsim {

// Builds the engine with the command's policy and behaviour, then defines each items-file entry
// before setting its value, so that a strict table already knows the item when Set reaches it.
std::shared_ptr<SimEngine> ServeEngine(const Command& command, const Clock& clock,
                                       const std::vector<ItemsFileEntry>& items) {
  const auto engine =
      std::make_shared<SimEngine>(clock, command.strict ? ItemPolicy::Strict : ItemPolicy::AnyItem, command.behaviour);
  for (const ItemsFileEntry& item : items) {
    engine->Define(item.itemId);
    if (item.value) engine->Set(item.itemId, *item.value);
  }
  return engine;
}

}  // namespace velkaro::opcsim
