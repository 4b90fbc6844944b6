// An owning COM interface pointer: holds one reference and releases it when destroyed or reset.
//
// Receive() hands out the address of the held pointer for an out-parameter, releasing whatever
// was held and leaving null there first, so an out-pointer is always initialised before the call.
// Not thread-safe: each pointer belongs to the thread (apartment) that made it.
#pragma once

#include <objbase.h>

#include <utility>

namespace velkaro::opc::com {

template <class Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over a reference the caller already holds.
  static ComPtr Adopt(Interface* pointer) {
    ComPtr result;
    result.pointer_ = pointer;
    return result;
  }

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  Interface** Receive() {
    Reset();
    return &pointer_;
  }

  void Reset() {
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }

  // QueryInterface for Other; out stays empty on failure.
  template <class Other>
  ::HRESULT As(ComPtr<Other>& out) const {
    Other** target = out.Receive();
    return pointer_ ? pointer_->QueryInterface(__uuidof(Other), reinterpret_cast<void**>(target)) : E_POINTER;
  }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace velkaro::opc::com
