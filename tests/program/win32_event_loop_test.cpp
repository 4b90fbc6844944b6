// The Win32 message loop as the gateway's event loop: its timers pass the cases of every loop of
// the program (event_loop_timer_cases.h) and ignore a system timer message that comes early; work
// posted from other threads runs on the loop's thread, none lost and in the order of each poster;
// a socket's input and its peer's close reach the watch; Quit ends Run with its exit code, also
// when it is called inside ProcessPendingOnce.
#include "program/win32_event_loop.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/event_loop_timer_cases.h"
#include "tests/support/raw_tcp.h"

namespace velkaro {
namespace {

using namespace std::chrono_literals;

class Win32EventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(loop_.Ready()) << "the loop's window could not be made"; }

  // Runs the loop until Quit or, should the awaited event never come, a bound of its own, which
  // ends Run with 1.
  int RunLoop() {
    auto bound = loop_.CreateTimer([this] { loop_.Quit(1); });
    bound->SetInterval(10s);
    bound->SetEnabled(true);
    return loop_.Run();
  }

  Win32EventLoop loop_{[] {}};
};

TEST_F(Win32EventLoopTest, ATimerNeverFiresBeforeItsIntervalSinceItWasEnabledOrLastFired) {
  test::ExpectTimersNeverFireEarly(loop_, [this] { return RunLoop() == 0; });
}

TEST_F(Win32EventLoopTest, ADisabledTimerOrOneWithoutIntervalNeverFires) {
  test::ExpectIdleTimersSilent(loop_, [this] { return RunLoop() == 0; });
}

// The loop's window in this thread: top-level where there is a desktop, else message-only.
HWND LoopWindow(bool topLevel) {
  const HWND parent = topLevel ? nullptr : HWND_MESSAGE;
  for (HWND window = FindWindowExW(parent, nullptr, L"VELKARO", nullptr); window != nullptr;
       window = FindWindowExW(parent, window, L"VELKARO", nullptr))
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) return window;
  return nullptr;
}

// The system's timers run on a coarse tick, and a WM_TIMER may come before the timer is due: such
// a message fires nothing, and the timer still fires once its interval has passed.
TEST_F(Win32EventLoopTest, ATimerMessageBeforeTheTimerIsDueFiresNothing) {
  constexpr auto kInterval = 500ms;
  std::vector<std::chrono::steady_clock::duration> ticks;
  const auto start = std::chrono::steady_clock::now();
  auto timer = loop_.CreateTimer([&] {
    ticks.push_back(std::chrono::steady_clock::now() - start);
    loop_.Quit(0);
  });
  timer->SetInterval(kInterval);
  timer->SetEnabled(true);
  const HWND window = LoopWindow(loop_.HasDesktop());
  ASSERT_NE(window, nullptr);
  // Timer messages for every timer the loop has made so far, long before this one is due.
  for (UINT_PTR id = 1; id <= 8; ++id) {
    ASSERT_TRUE(PostMessageW(window, WM_TIMER, id, 0));
  }
  loop_.ProcessPendingOnce();
  if (std::chrono::steady_clock::now() - start < kInterval) {
    EXPECT_TRUE(ticks.empty()) << "fired by an early message";
  }

  ASSERT_EQ(RunLoop(), 0) << "the timer never fired";
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_GE(ticks[0], kInterval);
}

TEST_F(Win32EventLoopTest, WorkPostedFromOtherThreadsRunsOnTheLoopsThreadNoneLostInEachPostersOrder) {
  constexpr int kPosters = 4;
  constexpr int kPerPoster = 250;
  const std::thread::id loopThread = std::this_thread::get_id();
  std::array<std::vector<int>, kPosters> ran;  // per poster, the sequence numbers in the order they ran
  int elsewhere = 0;
  int total = 0;
  std::vector<std::thread> posters;
  for (int poster = 0; poster < kPosters; ++poster) {
    posters.emplace_back([&, poster] {
      for (int i = 0; i < kPerPoster; ++i) {
        loop_.Post([&, poster, i] {
          if (std::this_thread::get_id() != loopThread) ++elsewhere;
          ran[poster].push_back(i);
          if (++total == kPosters * kPerPoster) loop_.Quit(0);
        });
        if (i % 50 == 0) std::this_thread::sleep_for(1ms);  // some arrive while the loop waits
      }
    });
  }
  const int exitCode = RunLoop();
  for (auto& poster : posters) poster.join();

  ASSERT_EQ(exitCode, 0) << "only " << total << " of " << kPosters * kPerPoster << " posted items ran within 10 s";
  EXPECT_EQ(elsewhere, 0);
  for (int poster = 0; poster < kPosters; ++poster) {
    SCOPED_TRACE("poster " + std::to_string(poster));
    ASSERT_EQ(ran[poster].size(), size_t{kPerPoster});
    for (int i = 0; i < kPerPoster; ++i) ASSERT_EQ(ran[poster][i], i);
  }
}

TEST_F(Win32EventLoopTest, AWatchedSocketsInputAndItsPeersCloseReachTheWatch) {
  test::RawListener listener;
  TcpSocket client = test::RawConnect(listener.Port());
  ASSERT_TRUE(client.IsOpen());
  TcpSocket server = listener.Accept();
  ASSERT_TRUE(server.IsOpen());

  // Each notice reads what came; the first two answer by sending the next piece, the last finds
  // the peer gone and ends the loop.
  std::vector<std::string> received;
  IoOutcome last = IoOutcome::Ok;
  auto watch = loop_.WatchReadable(static_cast<int>(server.Fd()), [&] {
    std::array<uint8_t, 3> piece{};
    last = server.ReadExact(piece, test::kTestWait);
    if (last != IoOutcome::Ok) {
      loop_.Quit(0);
      return;
    }
    received.emplace_back(piece.begin(), piece.end());
    if (received.size() == 1) {
      EXPECT_EQ(client.SendAll("two", test::kTestWait), IoOutcome::Ok);
    } else {
      client.Close();
    }
  });
  ASSERT_EQ(client.SendAll("one", test::kTestWait), IoOutcome::Ok);
  const int exitCode = RunLoop();

  ASSERT_EQ(exitCode, 0) << "the notices stopped after " << received.size() << " pieces";
  EXPECT_EQ(received, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(last, IoOutcome::ClosedByPeer) << OutcomeName(last);
}

TEST_F(Win32EventLoopTest, QuitEndsRunWithItsExitCodeAlsoWhenCalledInsideProcessPendingOnce) {
  loop_.Post([this] { loop_.Quit(7); });
  bool laterWorkRan = false;
  loop_.Post([&] { laterWorkRan = true; });
  loop_.ProcessPendingOnce();
  EXPECT_TRUE(laterWorkRan) << "ProcessPendingOnce left pending work behind";
  EXPECT_EQ(RunLoop(), 7) << "the Quit seen by ProcessPendingOnce did not reach Run";

  auto timer = loop_.CreateTimer([this] { loop_.Quit(3); });
  timer->SetInterval(5ms);
  timer->SetEnabled(true);
  EXPECT_EQ(RunLoop(), 3);
}

}  // namespace
}  // namespace velkaro
