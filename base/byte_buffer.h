// ByteBuffer: the bytes of a network answer or of a frame being written, in a std::vector whose
// resize leaves the bytes it adds as they are instead of zero-filling them.
//
// A receive or a frame writer first makes room and then fills it; with a plain vector every byte
// of a value frame of several MiB would be written twice, the first time with zeros. Bytes that
// resize adds hold no defined value until they are written: resize only to make room that is
// then filled, or cut back to what was filled.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace velkaro {

// std::allocator, except that an element made without a value is default-initialised: for bytes,
// left as they are.
template <class T>
class DefaultInitAllocator : public std::allocator<T> {
 public:
  using value_type = T;
  // Spelt out: a vector allocates through its allocator rebound to its element type, which
  // must stay this one.
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };

  DefaultInitAllocator() noexcept = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

template <class T, class U>
bool operator==(const DefaultInitAllocator<T>&, const DefaultInitAllocator<U>&) noexcept {
  return true;
}

using ByteBuffer = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

}  // namespace velkaro
