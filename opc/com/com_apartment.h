// The calling thread's COM apartment: a single-threaded apartment entered when the object is made
// and left when it is destroyed.
//
// The gateway makes one on its main thread before any OPC call and keeps it for the program's
// life; every COM object of opc/com belongs to that thread, and calls from the servers (data
// changes) reach it only while the thread handles window messages. Must be destroyed on the
// thread that made it, after every COM object it served was released.
#pragma once

#include "opc/hresult.h"

namespace velkaro::opc::com {

class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // The result of entering the apartment: a failure (RPC_E_CHANGED_MODE when the thread is in a
  // multi-threaded apartment already) means COM cannot be used from this thread.
  HRESULT result() const { return result_; }
  bool ok() const { return Succeeded(result_); }

 private:
  HRESULT result_;
};

}  // namespace velkaro::opc::com
