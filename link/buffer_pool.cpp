/*
 * Keeps returned byte buffers for reuse under one mutex. Acquire takes the most recently returned
 * buffer, or an empty new one when none is kept. Return, called from a Lease's destructor, clears
 * the buffer and keeps it only while the pool has room and the buffer's capacity is within the
 * limit.
 */
#include "link/buffer_pool.h"

#include <utility>

namespace velkaro {

BufferPool::BufferPool(size_t maxKept, size_t maxKeptCapacity) : maxKept_(maxKept), maxKeptCapacity_(maxKeptCapacity) {
  kept_.reserve(maxKept);
}

void BufferPool::SetMaxKeptCapacity(size_t bytes) {
  std::vector<ByteBuffer> freed;  // freed after the lock is released
  MutexLock lock(mutex_);
  maxKeptCapacity_ = bytes;
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (it->capacity() > bytes) {
      freed.push_back(std::move(*it));
      it = kept_.erase(it);
    } else {
      ++it;
    }
  }
}

BufferPool::Lease BufferPool::Acquire() {
  ByteBuffer buffer;
  {
    MutexLock lock(mutex_);
    if (!kept_.empty()) {
      // Last in, first out: the buffer returned most recently is handed out first.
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

void BufferPool::Return(ByteBuffer buffer) {
  // Cleared before locking, so this work stays outside the mutex; a zero-capacity buffer is never
  // kept, since reusing it saves nothing.
  buffer.clear();
  MutexLock lock(mutex_);
  // kept_ never grows past the capacity reserved at construction, so returning never allocates.
  if (kept_.size() < maxKept_ && buffer.capacity() > 0 && buffer.capacity() <= maxKeptCapacity_)
    kept_.push_back(std::move(buffer));
}

}  // namespace velkaro
