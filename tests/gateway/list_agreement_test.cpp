// The agreement of the channel lists with the peer's: what a frame of the peer, a list request of
// the peer and this host's own taking of the lists make of it, step by step on a hand-set time.
#include "gateway/list_agreement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

#include "gateway/alignment.h"

namespace velkaro {
namespace {

using namespace std::chrono_literals;

class ListAgreementTest : public ::testing::Test {
 protected:
  // One VALUES exchange with the peer, `latency` long, ending `after` the previous one; the peer
  // reports `peerUptime`. Returns whether the frame's values may be taken.
  bool Frame(double peerUptime, std::chrono::milliseconds after = 100ms, std::chrono::milliseconds latency = 3ms) {
    now_ += after;
    MutexLock lock(state_.ExchangeLock);
    const ValuesRequest request = NoteValuesRequest(state_, now_ - latency);
    return JudgePeerFrame(state_, request, now_, peerUptime);
  }
  // The same for a request that was sent before the peer's last `requestsSince` list requests.
  bool FrameRequestedBefore(uint64_t requestsSince, double peerUptime) {
    now_ += 100ms;
    MutexLock lock(state_.ExchangeLock);
    ValuesRequest request = NoteValuesRequest(state_, now_ - 3ms);
    request.peerRequests -= requestsSince;
    return JudgePeerFrame(state_, request, now_, peerUptime);
  }
  void PeerAsksForLists(int requests = 3) {
    MutexLock lock(state_.ExchangeLock);
    for (int i = 0; i < requests; ++i) NotePeerListRequest(state_);
  }
  void TakeLists(ListChange change) {
    MutexLock lock(state_.ExchangeLock);
    BeginTakingLists(state_);
    EndTakingLists(state_, change, LocalTime{} + 99h, now_);
  }
  FrameContent Content() {
    MutexLock lock(state_.ExchangeLock);
    return AllowedFrameContent(state_);
  }

  GatewayState state_;
  SteadyTime now_ = SteadyTime{} + 1000h;
};

TEST_F(ListAgreementTest, FramesOfOneRunKeepTheListsAgreed) {
  TakeLists(ListChange::None);
  double uptime = 600000;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(Frame(uptime += 100)) << i;
  // An hour without frames (a cut link), the peer's clock running 0.05 % fast meanwhile.
  EXPECT_TRUE(Frame(uptime + 3600000 * 1.0005, 3600s));
  EXPECT_FALSE(state_.Lists.CheckDue);
  EXPECT_EQ(Content(), FrameContent::Values);
}

struct MovedRunCase {
  const char* label;
  double uptime;  // the second frame's, 100 ms after a first one that reported 600000
};

class MovedRunTest : public ListAgreementTest, public ::testing::WithParamInterface<MovedRunCase> {};

TEST_P(MovedRunTest, MakesACheckDueAndHoldsEveryValue) {
  TakeLists(ListChange::None);
  ASSERT_TRUE(Frame(600000));

  EXPECT_FALSE(Frame(GetParam().uptime));

  EXPECT_TRUE(state_.Lists.CheckDue);
  EXPECT_EQ(Content(), FrameContent::Nothing);
  EXPECT_FALSE(Frame(GetParam().uptime + 100)) << "nothing is taken until the lists were checked";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MovedRunTest,
    ::testing::Values(MovedRunCase{"PeerRestarted", 350.0},
                      MovedRunCase{"StartLaterByAFifthOfASecond", 600000 + 100 - 200.0},
                      MovedRunCase{"ClockOfAnEarlierBuildSteppedAnHour", 600100 + 3600000.0},
                      MovedRunCase{"NotANumber", std::numeric_limits<double>::quiet_NaN()},
                      MovedRunCase{"Infinite", std::numeric_limits<double>::infinity()}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ListAgreementTest, AListRequestOfThePeerHoldsValuesBackUntilAFrameRequestedAfterIt) {
  TakeLists(ListChange::None);
  ASSERT_TRUE(Frame(600000));

  PeerAsksForLists();
  EXPECT_EQ(Content(), FrameContent::HeaderOnly);
  EXPECT_TRUE(state_.Lists.OwnFileCheckDue);
  // Sent before the last request: built before the peer had its lists, or while it took them.
  EXPECT_TRUE(FrameRequestedBefore(1, 600100)) << "one run, and nothing but the peer's own doubt";
  EXPECT_EQ(Content(), FrameContent::HeaderOnly);

  EXPECT_TRUE(Frame(600200));
  EXPECT_EQ(Content(), FrameContent::Values);
  EXPECT_FALSE(state_.Lists.CheckDue);
}

TEST_F(ListAgreementTest, APeerThatTookListsAndRestartedMakesACheckDue) {
  TakeLists(ListChange::None);
  ASSERT_TRUE(Frame(600000));
  PeerAsksForLists();

  EXPECT_FALSE(Frame(800, 5s));

  EXPECT_FALSE(state_.Lists.PeerTaking);
  EXPECT_TRUE(state_.Lists.CheckDue);
  EXPECT_EQ(Content(), FrameContent::Nothing);
}

// Without an earlier frame nothing shows whether the peer changed the lists it took after this
// host fetched them.
TEST_F(ListAgreementTest, ThePeerTakingListsBeforeAnyFrameMakesACheckDue) {
  TakeLists(ListChange::None);
  PeerAsksForLists();

  EXPECT_FALSE(Frame(100));

  EXPECT_TRUE(state_.Lists.CheckDue);
}

// The first frame was requested while the peer's list requests were still coming: the peer may
// have changed its lists after this host fetched them, and the frame must not become the one the
// next frames are compared with (they would then all agree, and the lists never be fetched again).
TEST_F(ListAgreementTest, AFirstFrameRequestedWhileThePeerTakesListsMakesACheckDue) {
  TakeLists(ListChange::None);
  PeerAsksForLists();

  EXPECT_FALSE(FrameRequestedBefore(1, 100));

  EXPECT_TRUE(state_.Lists.PeerTaking);
  EXPECT_TRUE(state_.Lists.CheckDue);
  TakeLists(ListChange::PeerHeld);
  EXPECT_TRUE(Frame(200)) << "after the check, the same run agrees";
}

TEST_F(ListAgreementTest, TheFirstFrameOfAPeerThatTookNoListsSinceAgrees) {
  TakeLists(ListChange::None);

  EXPECT_TRUE(Frame(100));
  EXPECT_EQ(Content(), FrameContent::Values);
}

TEST_F(ListAgreementTest, TakingAnswersEmptyFramesAndAnAbandonedTakingKeepsTheCheckDue) {
  TakeLists(ListChange::None);
  ASSERT_TRUE(Frame(600000));
  ASSERT_FALSE(Frame(5));
  {
    MutexLock lock(state_.ExchangeLock);
    BeginTakingLists(state_);
  }
  EXPECT_EQ(Content(), FrameContent::Nothing);
  {
    MutexLock lock(state_.ExchangeLock);
    AbandonTakingLists(state_);
  }
  EXPECT_TRUE(state_.Lists.CheckDue);
  EXPECT_EQ(Content(), FrameContent::Nothing);

  TakeLists(ListChange::None);
  EXPECT_FALSE(state_.Lists.CheckDue);
  EXPECT_TRUE(Frame(105));
}

TEST_F(ListAgreementTest, TheFirstTakingStartsNothingAnew) {
  {
    MutexLock lock(state_.ExchangeLock);
    state_.SendLoaded = true;
  }
  const LocalTime started = state_.StartTime;

  TakeLists(ListChange::OwnHeld);

  EXPECT_TRUE(state_.Lists.Taken);
  EXPECT_FALSE(state_.Lists.AwaitPeerRequests);
  EXPECT_EQ(state_.StartTime, started);
  EXPECT_TRUE(state_.SendLoaded);
  EXPECT_EQ(state_.Lists.Generation, 1u);
}

TEST_F(ListAgreementTest, AChangeOfThePeersListsStartsTheAlignmentAgain) {
  TakeLists(ListChange::None);
  {
    MutexLock lock(state_.ExchangeLock);
    state_.AwaitFirstValues = false;
    state_.SendLoaded = state_.SendAsyncSync = state_.WriteLoaded = state_.WriteAsyncSync = true;
  }
  const LocalTime started = state_.StartTime;

  TakeLists(ListChange::PeerHeld);

  EXPECT_TRUE(state_.AwaitFirstValues);
  EXPECT_FALSE(state_.SendLoaded);
  EXPECT_FALSE(state_.WriteAsyncSync);
  EXPECT_EQ(state_.StartTime, started);
  EXPECT_FALSE(state_.Lists.AwaitPeerRequests);
  EXPECT_EQ(Content(), FrameContent::Values);
}

TEST_F(ListAgreementTest, AChangedListOfTheOwnFileRestartsTheRunAndWaitsForThePeersFetch) {
  TakeLists(ListChange::None);
  ASSERT_TRUE(Frame(600000));

  TakeLists(ListChange::OwnHeld);

  EXPECT_EQ(state_.StartTime, LocalTime{} + 99h);
  EXPECT_EQ(state_.StartSteady, now_);
  EXPECT_TRUE(state_.AwaitFirstValues);
  EXPECT_EQ(Content(), FrameContent::HeaderOnly);
  EXPECT_FALSE(Frame(600100)) << "the peer still numbers by the old list";
  PeerAsksForLists(2);
  EXPECT_FALSE(Frame(600200)) << "a fetch of two lists is no fetch of all three";
  PeerAsksForLists(1);
  EXPECT_FALSE(FrameRequestedBefore(1, 600300)) << "sent before the peer had the lists in place";
  EXPECT_TRUE(Frame(600400));
  EXPECT_EQ(Content(), FrameContent::Values);
}

TEST_F(ListAgreementTest, OnlyDoubtsOfTheOwnListsHoldTheMasterStep) {
  TakeLists(ListChange::None);
  {
    MutexLock lock(state_.ExchangeLock);
    state_.OwnUptime = 9000;
    state_.PeerUptime = 1000;
  }
  const auto due = [&] {
    MutexLock lock(state_.ExchangeLock);
    return MasterStepDue(state_);
  };
  EXPECT_TRUE(due());
  PeerAsksForLists();
  EXPECT_TRUE(due()) << "the offer waits in the frames, the step need not";
  {
    MutexLock lock(state_.ExchangeLock);
    state_.Lists.CheckDue = true;
  }
  EXPECT_FALSE(due());
}

}  // namespace
}  // namespace velkaro
