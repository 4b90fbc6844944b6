/*
 * Passes the control calls to the engine the fixture holds and expects each to succeed. Deliver
 * steps the ManualClock itself.
 */
#include "tests/gateway/in_process_test_server.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velkaro::test {

void InProcessTestServer::Set(const std::string& itemId, const Variant& value) {
  // engine_ refers to the fixture's shared_ptr, so every call reaches whichever engine it holds
  // now.
  EXPECT_EQ(engine_->Set(itemId, value), opc::S_OK) << itemId;
}

void InProcessTestServer::SetQuality(const std::string& itemId, uint16_t quality) {
  EXPECT_EQ(engine_->SetQuality(itemId, quality), opc::S_OK) << itemId;
}

void InProcessTestServer::FailNext(std::string_view operation, uint32_t count, opc::HRESULT result) {
  EXPECT_TRUE(engine_->FailNext(operation, count, result)) << operation;
}

bool InProcessTestServer::Deliver(const std::function<bool()>& done) {
  constexpr std::chrono::milliseconds kTickPeriod{10};
  constexpr int kTicks = 1000;  // ten seconds of the clock
  // Each round ticks at the present time, checks done and only then advances 10 ms. A done that
  // already holds therefore moves the clock not at all, and a failure leaves it ten seconds on.
  for (int tick = 0; tick < kTicks; ++tick) {
    engine_->Tick(clock_.SteadyNow());
    if (done()) return true;
    clock_.Advance(kTickPeriod);
  }
  return false;
}

}  // namespace velkaro::test
