#include "opc/com/com_apartment.h"

#include <objbase.h>

namespace velkaro::opc::com {

ComApartment::ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}

// Every successful entry (S_FALSE included: the thread was in the apartment already) is balanced.
ComApartment::~ComApartment() {
  if (ok()) CoUninitialize();
}

}  // namespace velkaro::opc::com
