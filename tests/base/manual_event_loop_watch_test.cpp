// The hand-stepped loop's descriptor watches, over a local socket pair.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/manual_event_loop.h"

namespace velkaro::test {
namespace {

TEST(ManualEventLoopTest, WatchCallsItsHandlerOnlyWhileInputIsPendingAndItLives) {
  ManualEventLoop loop;
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  int calls = 0;
  // The handler runs during ProcessPendingOnce only while fds[0] has unread input, so before
  // anything is written it is not called.
  auto watch = loop.WatchReadable(fds[0], [&] { ++calls; });
  loop.ProcessPendingOnce();
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  loop.ProcessPendingOnce();
  EXPECT_EQ(calls, 1);
  // The byte is never read, so input is still pending afterwards. The count stays at 1 only
  // because destroying the watch removed it from the loop.
  watch.reset();
  loop.ProcessPendingOnce();
  EXPECT_EQ(calls, 1);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace velkaro::test
