// A small pool of byte buffers, so that answers built again and again (a value frame can be
// several MiB) reuse their memory instead of allocating it for every answer.
//
// Acquire hands out an empty buffer, with the capacity of an earlier one when the pool holds
// one; the Lease gives it back, emptied but with its capacity, when it ends. The pool keeps at
// most maxKept buffers, each of at most maxKeptCapacity bytes; more returned at once, and larger
// ones, are freed, so that one unusually large answer does not hold its memory for good.
// Thread-safe; the pool must outlive its leases.
#pragma once

#include <cstdint>
#include <vector>

#include "base/byte_buffer.h"
#include "base/mutex.h"
#include "base/thread_annotations.h"

namespace velkaro {

class BufferPool {
 public:
  class Lease {
   public:
    Lease(BufferPool& pool, ByteBuffer buffer) : pool_(&pool), buffer_(std::move(buffer)) {}
    ~Lease() { pool_->Return(std::move(buffer_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    ByteBuffer& Bytes() { return buffer_; }

   private:
    BufferPool* pool_;
    ByteBuffer buffer_;
  };

  BufferPool(size_t maxKept, size_t maxKeptCapacity);

  Lease Acquire();
  // From now on buffers above bytes are not kept; those kept now are freed.
  void SetMaxKeptCapacity(size_t bytes);
  // Buffers kept for reuse now.
  size_t Kept() const;

 private:
  void Return(ByteBuffer buffer);

  const size_t maxKept_;
  mutable Mutex mutex_;
  size_t maxKeptCapacity_ GUARDED_BY(mutex_);
  std::vector<ByteBuffer> kept_ GUARDED_BY(mutex_);  // capacity reserved up front
};

}  // namespace velkaro
