/*
 * Checks BufferPool's reuse rules: a returned lease comes back empty but with its memory, only
 * leases that allocated are kept, no more than the count limit, and none whose capacity passes the
 * capacity limit, including after that limit is lowered.
 */
#include "link/buffer_pool.h"

#include <gtest/gtest.h>

namespace velkaro {
namespace {

// A capacity limit of 2^30 bytes, so capacity never decides these tests.
constexpr size_t kAnySize = size_t{1} << 30;

TEST(BufferPoolTest, ReturnedBufferIsHandedOutAgainEmptyWithItsMemory) {
  BufferPool pool(2, kAnySize);
  const uint8_t* memory = nullptr;
  {
    BufferPool::Lease lease = pool.Acquire();
    lease.Bytes().resize(3 << 20, 0x5a);
    memory = lease.Bytes().data();
  }
  EXPECT_EQ(pool.Kept(), 1u);
  BufferPool::Lease again = pool.Acquire();
  EXPECT_TRUE(again.Bytes().empty());
  EXPECT_GE(again.Bytes().capacity(), size_t{3 << 20});
  EXPECT_EQ(again.Bytes().data(), memory);
  EXPECT_EQ(pool.Kept(), 0u);
}

TEST(BufferPoolTest, KeepsNoMoreThanItsLimit) {
  BufferPool pool(2, kAnySize);
  {
    BufferPool::Lease a = pool.Acquire();
    BufferPool::Lease b = pool.Acquire();
    BufferPool::Lease c = pool.Acquire();
    // Each lease gets one byte so that it holds memory; three come back but only two are kept.
    for (auto* lease : {&a, &b, &c}) lease->Bytes().push_back(1);
  }
  EXPECT_EQ(pool.Kept(), 2u);
}

TEST(BufferPoolTest, BuffersThatNeverHeldMemoryAreNotKept) {
  BufferPool pool(2, kAnySize);
  { BufferPool::Lease unused = pool.Acquire(); }
  EXPECT_EQ(pool.Kept(), 0u);
}

TEST(BufferPoolTest, BuffersGrownPastTheCapacityLimitGiveTheirMemoryBack) {
  BufferPool pool(2, 4096);
  for (const size_t size : {size_t{4097}, size_t{70} << 20}) {
    { pool.Acquire().Bytes().resize(size); }
    EXPECT_EQ(pool.Kept(), 0u) << size;
  }
  { pool.Acquire().Bytes().reserve(4096); }
  EXPECT_EQ(pool.Kept(), 1u);
  pool.SetMaxKeptCapacity(1024);
  EXPECT_EQ(pool.Kept(), 0u);
  { pool.Acquire().Bytes().reserve(4096); }
  EXPECT_EQ(pool.Kept(), 0u);
}

}  // namespace
}  // namespace velkaro
