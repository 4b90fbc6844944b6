/*
 * Gives the value frame tests their shared ground. TemporaryLogFile makes each test its own empty
 * log file, named after the test and the process, and reads it back line by line in UTF-8.
 * FrameTest owns the hand-moved clock, that file, an EventLog on it, one GatewayState and a byte
 * stream. A test usually loads channels, makes the state running, sets local values, then calls
 * Build. The helpers that touch channel values or exchange flags take ExchangeLock, as the main
 * thread would.
 */
#include "tests/gateway/frame_test_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/text_encoding.h"
#include "gateway/build_frame.h"

namespace velkaro {

namespace test {

TemporaryLogFile::TemporaryLogFile() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test current_test_info is null, and the file is named "frame" instead.
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "frame";
  // Parameterised test names contain '/', which the path would read as a directory.
  std::replace(name.begin(), name.end(), '/', '_');
  path_ = (std::filesystem::temp_directory_path() / ("velkaro-" + name + "-" + std::to_string(getpid()) + ".log"))
              .string();
  std::ofstream(path_, std::ios::binary | std::ios::trunc).flush();  // the log appends only to a file that exists
}

TemporaryLogFile::~TemporaryLogFile() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::vector<std::string> TemporaryLogFile::Lines() const {
  std::ifstream in(path_, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(content, line)) {
    // Lines ending in CRLF keep the '\r' after getline; it is dropped before decoding.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(Utf8From1251(line));
  }
  return lines;
}

int TemporaryLogFile::CountEndingWith(const std::string& text) const {
  const auto lines = Lines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    // A line shorter than text never counts; an empty text counts every line.
    return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
  }));
}

FrameTest::FrameTest() {
  log_.SetSizeLimit(int64_t{1} << 30);
  InitialiseState(state_, clock_);
}

void FrameTest::LoadChannels(const std::vector<std::string>& asynchronous, const std::vector<std::string>& loaded,
                             const std::vector<std::string>& synchronous) {
  // Empty lists first: a reload keeps the entries of unchanged channels, and each load here
  // starts the channels afresh.
  EXPECT_TRUE(LoadChannelSets(state_, [](const std::string&, std::vector<std::string>&) { return true; }));
  // A section that is none of the three kinds gets its list left as given.
  EXPECT_TRUE(LoadChannelSets(state_, [&](const std::string& section, std::vector<std::string>& list) {
    if (section == SectionName(ChannelKind::Asynchronous)) list = asynchronous;
    if (section == SectionName(ChannelKind::AsynchronousLoaded)) list = loaded;
    if (section == SectionName(ChannelKind::Synchronous)) list = synchronous;
    return true;
  }));
}

void FrameTest::MakeRunning() {
  SetStatusFlag(state_, StatusFlag::TcpConnected, true);
  MutexLock lock(state_.ExchangeLock);
  state_.AwaitFirstValues = false;
  state_.SendLoaded = state_.SendAsyncSync = state_.WriteLoaded = state_.WriteAsyncSync = true;
}

void FrameTest::SetLocal(ChannelKind kind, uint32_t position, Variant value) {
  MutexLock lock(state_.ExchangeLock);
  ChannelSet& set = state_.Channels(kind);
  // ASSERT in a void helper returns only from SetLocal; the test runs on with the failure
  // recorded.
  ASSERT_LT(position, set.LocalTable.size());
  set.SetLocalValue(position, std::move(value));
}

void FrameTest::TraceChannel(int32_t logSignal, int32_t loggedSignal, int32_t bits) {
  state_.settings.LogSignal = logSignal;
  state_.settings.LoggedSignal = loggedSignal;
  state_.settings.LogDetailization = bits;
  log_.SetTraceSelection(logSignal, loggedSignal, bits);
}

std::vector<ValueRecord> FrameTest::Build() {
  // stream_ is reused by every call, so each Build overwrites the previous frame.
  BuildFrame(state_, log_, clock_, stream_);
  return DecodeRecords(stream_);
}

}  // namespace test
}  // namespace velkaro
