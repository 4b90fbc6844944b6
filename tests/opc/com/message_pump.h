// Handles the test thread's window messages, through which COM delivers calls into its
// single-threaded apartment (the servers' data changes among them), until a condition holds or
// the time is up. True when the condition held.
#pragma once

#include <chrono>
#include <functional>

namespace velkaro::opc::com {

bool PumpMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace velkaro::opc::com
