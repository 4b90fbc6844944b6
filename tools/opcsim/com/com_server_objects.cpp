/*
 * Counts down atomically and signals the idle event, if one was given, when the last live object
 * goes.
 */
#include "tools/opcsim/com/com_server_objects.h"

#include <windows.h>

namespace velkaro::opcsim::com {

void ComServerObjects::Remove() {
  if (--count_ == 0 && idleEvent_ != nullptr) SetEvent(idleEvent_);
}

}  // namespace velkaro::opcsim::com
