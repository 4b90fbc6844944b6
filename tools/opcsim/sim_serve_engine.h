// The engine a serve command asks for, the same on both hosts of the simulator.
#pragma once

#include <memory>
#include <vector>

#include "base/clock.h"
#include "tools/opcsim/sim_command_line.h"
#include "tools/opcsim/sim_engine.h"
#include "tools/opcsim/sim_items_file.h"

namespace velkaro::opcsim {

// An engine with the command's item policy and behaviour, the items of its items file defined and,
// where the file gives a value, set. The clock must outlive the engine.
std::shared_ptr<SimEngine> ServeEngine(const Command& command, const Clock& clock,
                                       const std::vector<ItemsFileEntry>& items);

}  // namespace velkaro::opcsim
