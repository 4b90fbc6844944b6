// Shared ground of the value frame tests: one gateway state with its own log file and a clock
// moved by hand, plus the helpers that write and read frames record by record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "gateway/gateway_state.h"
#include "link/value_frame.h"
#include "tests/link/value_frame_records.h"
#include "tests/support/manual_clock.h"
#include "log/event_log.h"

namespace velkaro {

namespace test {

// An empty log file of its own in the temporary directory, removed again by the destructor.
class TemporaryLogFile {
 public:
  TemporaryLogFile();
  ~TemporaryLogFile();
  const std::string& Path() const { return path_; }
  // The lines written so far, decoded to UTF-8, without their line ends.
  std::vector<std::string> Lines() const;
  // How many lines end with text (UTF-8).
  int CountEndingWith(const std::string& text) const;

 private:
  std::string path_;
};

class FrameTest : public ::testing::Test {
 protected:
  FrameTest();

  // The channel lists of the three kinds, as the peer link delivers them, every channel new.
  void LoadChannels(const std::vector<std::string>& asynchronous, const std::vector<std::string>& loaded,
                    const std::vector<std::string>& synchronous);
  // Link up and the start-up alignment finished: every kind is sent and taken.
  void MakeRunning();
  void SetLocal(ChannelKind kind, uint32_t position, Variant value);
  // Traces one channel at the given trace points, in the settings and in the log alike.
  void TraceChannel(int32_t logSignal, int32_t loggedSignal, int32_t bits);

  // Builds a frame into stream_ and returns its records.
  std::vector<ValueRecord> Build();

  ManualClock clock_;
  TemporaryLogFile logFile_;
  EventLog log_{logFile_.Path(), clock_};
  GatewayState state_;
  ByteBuffer stream_;
};

}  // namespace test
}  // namespace velkaro
