#include "link/buffer_pool.h"

#include <gtest/gtest.h>

namespace velkaro {
namespace {

TEST(BufferPoolTest, ReturnedBufferIsHandedOutAgainEmptyWithItsMemory) {
  BufferPool pool(2);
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
  BufferPool pool(2);
  {
    BufferPool::Lease a = pool.Acquire();
    BufferPool::Lease b = pool.Acquire();
    BufferPool::Lease c = pool.Acquire();
    for (auto* lease : {&a, &b, &c}) lease->Bytes().push_back(1);
  }
  EXPECT_EQ(pool.Kept(), 2u);
}

TEST(BufferPoolTest, BuffersThatNeverHeldMemoryAreNotKept) {
  BufferPool pool(2);
  { BufferPool::Lease unused = pool.Acquire(); }
  EXPECT_EQ(pool.Kept(), 0u);
}

}  // namespace
}  // namespace velkaro
