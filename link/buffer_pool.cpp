#include "link/buffer_pool.h"

#include <utility>

namespace velkaro {

BufferPool::BufferPool(size_t maxKept) : maxKept_(maxKept) { kept_.reserve(maxKept); }

BufferPool::Lease BufferPool::Acquire() {
  std::vector<uint8_t> buffer;
  {
    MutexLock lock(mutex_);
    if (!kept_.empty()) {
      buffer = std::move(kept_.back());
      kept_.pop_back();
    }
  }
  return Lease(*this, std::move(buffer));
}

size_t BufferPool::Kept() const {
  MutexLock lock(mutex_);
  return kept_.size();
}

void BufferPool::Return(std::vector<uint8_t> buffer) {
  buffer.clear();
  MutexLock lock(mutex_);
  // kept_ never grows past the capacity reserved at construction, so returning never allocates.
  if (kept_.size() < maxKept_ && buffer.capacity() > 0) kept_.push_back(std::move(buffer));
}

}  // namespace velkaro
