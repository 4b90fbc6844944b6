// IUnknown written once for the COM objects this code makes: a class derives from
// ComObject<Interface...> and implements the interfaces' own methods only.
//
// QueryInterface answers IUnknown with the first interface (the object's identity, the same
// pointer at every call) and each listed interface with itself, adding a reference; any other
// interface gets E_NOINTERFACE and a null pointer, a null out-pointer E_POINTER. The reference
// count is atomic, so any thread may add or release references. An object starts with one
// reference, owned by whoever made it (ComPtr::Adopt, or a Release after handing it out), and
// deletes itself at the last Release: make it with new, and keep its destructor private.
#pragma once

#include <objbase.h>

#include <atomic>

namespace velkaro::opc::com {

template <class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  ::HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = Find(iid);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  // The interface iid names, or null.
  void* Find(REFIID iid) {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(First)) return static_cast<First*>(this);
    void* found = nullptr;
    ((found = found != nullptr ? found : iid == __uuidof(Rest) ? static_cast<Rest*>(this) : nullptr), ...);
    return found;
  }

  std::atomic<ULONG> references_{1};
};

}  // namespace velkaro::opc::com
