/*
 * Tests EventLog against a manual clock set to one fixed moment and a log file in a temporary
 * folder. It covers the line formats for events and traces, each line ending in CRLF; the dropping
 * of a repeated event message; trimming to the size limit after events; recovery from a removed or
 * unwritable file; paths with non-ASCII folder names; and logging from two threads at once. The
 * last tests check the trace selection, which decides from LogSignal, LoggedSignal and
 * LogDetailization whether a channel of a given kind is traced at a trace point. The fixture's log
 * is opened in SetUp, while tests that need a fresh previous-message state make their own log.
 */
#include "log/event_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/text_encoding.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temp_dir.h"

namespace velkaro {
namespace {

namespace fs = std::filesystem;
using test::ManualClock;
using test::ReadWholeFile;

// Splits on CRLF only, so a bare LF stays inside a line; a last part without CRLF gets "<no line
// end>" appended so that a missing line end shows in the comparison, and empty content gives no
// lines.
std::vector<std::string> SplitLines(const std::string& content) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < content.size();) {
    const auto end = content.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(content.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(content.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes the C locale for every test, so any locale-dependent formatting in the log follows it
    // rather than the environment.
    std::setlocale(LC_ALL, "C");
    // An empty path means the temporary folder could not be made.
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_TRUE(log_.Open());
  }

  std::string Content() const { return ReadWholeFile(log_.FileName()); }
  std::vector<std::string> Lines() const { return SplitLines(Content()); }
  int64_t Size() const { return static_cast<int64_t>(fs::file_size(log_.FileName())); }

  test::TempDir dir_;
  // Every line is stamped with this moment unless a test sets the clock.
  ManualClock clock_{ManualClock::At(2026, 6, 15, 12)};
  // Declared last because it is built from dir_ and clock_, and members initialise in declaration
  // order.
  EventLog log_{dir_.File("gateway.LOG"), clock_};
};

// One step of a log session: an event line ('E'), a detail line ('D') or a trace line ('T') with
// its message.
struct Step {
  char kind;
  const char* message;
};

struct SuppressionCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> expected;
};

TEST_F(EventLogTest, RepeatedEventMessageIsDropped) {
  // Only an event equal to the last event written is dropped: a trace in between does not reset
  // that memory, details are neither remembered nor dropped, and "A" differs from "a".
  const std::vector<SuppressionCase> cases = {
      {"same twice", {{'E', "A"}, {'E', "A"}}, {"06/15/26 12:00:00 A"}},
      {"A B A", {{'E', "A"}, {'E', "B"}, {'E', "A"}},
       {"06/15/26 12:00:00 A", "06/15/26 12:00:00 B", "06/15/26 12:00:00 A"}},
      {"trace between does not end it", {{'E', "A"}, {'T', "A"}, {'E', "A"}},
       {"06/15/26 12:00:00 A", "12:00:00.000 A"}},
      {"comparison is case-sensitive", {{'E', "A"}, {'E', "a"}}, {"06/15/26 12:00:00 A", "06/15/26 12:00:00 a"}},
      {"traces are never dropped", {{'T', "x"}, {'T', "x"}}, {"12:00:00.000 x", "12:00:00.000 x"}},
      {"a detail does not end it", {{'E', "A"}, {'D', "why"}, {'E', "A"}},
       {"06/15/26 12:00:00 A", "06/15/26 12:00:00 why"}},
      {"details are never dropped", {{'E', "A"}, {'D', "why"}, {'D', "why"}},
       {"06/15/26 12:00:00 A", "06/15/26 12:00:00 why", "06/15/26 12:00:00 why"}},
      {"a detail is not the previous message", {{'D', "A"}, {'E', "A"}},
       {"06/15/26 12:00:00 A", "06/15/26 12:00:00 A"}},
  };
  // Each case gets its own folder and log, so the previous event message of one case does not
  // carry into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    EventLog log(dir.File("gateway.LOG"), clock_);
    ASSERT_TRUE(log.Open());
    for (const auto& step : c.steps) {
      if (step.kind == 'E') log.LogEvent(step.message);
      else if (step.kind == 'D') log.LogEventDetail(step.message);
      else log.LogTrace(step.message);
    }
    EXPECT_EQ(SplitLines(ReadWholeFile(log.FileName())), c.expected);
  }
}

TEST_F(EventLogTest, StartMessageIsWrittenMarkedInWindows1251) {
  // This start message is recognised and written framed by ten asterisks on each side, its text
  // kept in the Windows-1251 bytes that W1251 produces.
  log_.LogEvent(W1251("Пуск программы"));
  EXPECT_EQ(Content(),
            "06/15/26 12:00:00 ********** \xCF\xF3\xF1\xEA \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xFB **********\r\n");
}

TEST_F(EventLogTest, EventJustAfterMidnightShowsTheDateOnly) {
  // With the milliseconds left out, the time of day reads 00:00:00, and such an event line carries
  // the date alone.
  clock_.Set(ManualClock::At(2026, 6, 16, 0, 0, 0, 500));
  log_.LogEvent("A");
  EXPECT_EQ(Content(), "06/16/26 A\r\n");
}

TEST_F(EventLogTest, TraceLineShowsMillisecondsWithThreeDigits) {
  // 7 ms prints as .007, and a whole second as .000.
  clock_.Set(ManualClock::At(2026, 6, 15, 12, 0, 0, 7));
  log_.LogTrace("Read 0PC tag=1");
  clock_.Set(ManualClock::At(2026, 6, 15, 12, 0, 1, 0));
  log_.LogTrace("Read 0PC tag=2");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"12:00:00.007 Read 0PC tag=1", "12:00:01.000 Read 0PC tag=2"}));
}

TEST_F(EventLogTest, LimitZeroEmptiesTheFileAfterEveryEvent) {
  // With limit 0, the trim after each event removes every line, including the one just written.
  log_.SetSizeLimit(0);
  for (const char* message : {"A", "B", "C"}) {
    log_.LogEvent(message);
    EXPECT_EQ(Size(), 0) << message;
  }
}

TEST_F(EventLogTest, NegativeLimitCountsAsZero) {
  // A negative limit is handled like 0.
  log_.SetSizeLimit(-1024);
  log_.LogEvent("A");
  EXPECT_EQ(Size(), 0);
}

TEST_F(EventLogTest, TraceLinesPastTheLimitStayUntilTheNextEvent) {
  const int64_t limit = 100;
  log_.SetSizeLimit(limit);
  log_.LogEvent("first event");
  // Traces are appended without a trim, so this loop stops at the first trace that takes the file
  // past the limit.
  for (int i = 0; Size() <= limit; ++i) log_.LogTrace("Send to TCP tag=" + std::to_string(i));
  const int64_t pushedPast = Size();
  log_.LogTrace("one more");
  EXPECT_GT(Size(), pushedPast);

  log_.LogEvent("second event");
  // The trim runs after the new event is written, so that event is kept and the older lines go
  // first.
  EXPECT_LE(Size(), limit);
  const auto lines = Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "06/15/26 12:00:00 second event");
  EXPECT_NE(lines.front().find("Send to TCP tag="), std::string::npos) << "the oldest whole lines go first";
  EXPECT_EQ(Content().find("first event"), std::string::npos);
}

TEST_F(EventLogTest, ExplicitTrimCutsBackToTheLimit) {
  log_.LogEvent("event");
  log_.LogTrace("trace one");
  log_.LogTrace("trace two");
  // The limit is the 24 bytes of the last line with its CRLF, so the trim keeps that line alone.
  log_.SetSizeLimit(static_cast<int64_t>(std::string("12:00:00.000 trace two\r\n").size()));
  log_.TrimLog();
  EXPECT_EQ(Lines(), std::vector<std::string>{"12:00:00.000 trace two"});
}

TEST_F(EventLogTest, AFileRemovedWhileRunningIsCreatedAgainByTheNextLine) {
  log_.LogEvent("A");
  // Removed behind the log's back after it was opened.
  fs::remove(log_.FileName());
  testing::internal::CaptureStderr();
  log_.LogEvent("B");
  // The next line writes to a new file, which counts as a successful write, so nothing is
  // reported.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Lines(), std::vector<std::string>{"06/15/26 12:00:00 B"});
}

// The log file stands for a disk that is full while it is a link to /dev/full.
TEST_F(EventLogTest, LinesLostOnAFullDiskAreReportedOncePerRunAndLoggingResumesWhenItCan) {
  // Writes to /dev/full fail with "no space left on device", so a log file linked to it cannot
  // take lines.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to stand for a full disk";
  const auto fillDisk = [&] {
    fs::remove(log_.FileName());
    // Replaces the log file with a link, so later writes go to the device and fail.
    fs::create_symlink("/dev/full", log_.FileName());
  };
  const auto freeDisk = [&] {
    fs::remove(log_.FileName());
    // Open makes a new, empty file where the link was.
    ASSERT_TRUE(log_.Open());
  };
  const std::string report = "velkaro: невозможно записать в протокол " + log_.FileName();

  fillDisk();
  testing::internal::CaptureStderr();
  log_.LogEvent("lost 1");
  log_.LogTrace("lost 2");
  log_.LogEvent("lost 3");
  const std::string firstRun = testing::internal::GetCapturedStderr();
  EXPECT_EQ(firstRun.find(report), 0u) << firstRun;
  // Three lost lines, a trace among them, give only one report line.
  EXPECT_EQ(std::count(firstRun.begin(), firstRun.end(), '\n'), 1);

  freeDisk();
  testing::internal::CaptureStderr();
  log_.LogEvent("kept");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The new file was empty, so the lost lines never appear in it.
  EXPECT_EQ(Lines(), std::vector<std::string>{"06/15/26 12:00:00 kept"});

  fillDisk();
  testing::internal::CaptureStderr();
  log_.LogEvent("lost 4");
  const std::string secondRun = testing::internal::GetCapturedStderr();
  // After a successful write, a new run of failures is reported again, once.
  EXPECT_EQ(std::count(secondRun.begin(), secondRun.end(), '\n'), 1) << secondRun;
  // Removes the link, so nothing in the folder points at the device after the test.
  fs::remove(log_.FileName());
}

// The log lies beside a configuration whose folder may have any name: letters outside the ANSI
// code pages (Cyrillic on a Western Windows) and letters that differ between UTF-8 and them.
TEST_F(EventLogTest, ALogInAFolderOfAnyNameIsWrittenAndTrimmed) {
  for (const char* folder : {"Schlüssel", "Шлюз"}) {
    test::TempDir dir;
    // PathFromUtf8 turns the UTF-8 name into a platform path, and FileName must give the same
    // UTF-8 back, as checked below.
    const std::filesystem::path path = dir.path() / PathFromUtf8(folder) / "velkaro.LOG";
    ASSERT_TRUE(std::filesystem::create_directory(path.parent_path()));
    EventLog log(path, clock_);
    ASSERT_TRUE(log.Open()) << folder;
    // The first event line takes 44 bytes with its stamp and CRLF, which is over this limit, so
    // the trim after it empties the file; the 21-byte line for A then stays.
    log.SetSizeLimit(40);
    log.LogEvent("first line, soon dropped");
    log.LogEvent("A");
    EXPECT_EQ(log.FileName(), Utf8FromPath(path));
    // Read in binary, so the CRLF is compared exactly as written.
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "06/15/26 12:00:00 A\r\n") << folder;
  }
}

TEST_F(EventLogTest, TwoThreadsLoggingAtOnceWriteWholeLines) {
  log_.SetSizeLimit(4 * 1024);  // trimming runs again and again while the other thread appends
  constexpr int kLinesPerThread = 200;
  auto writer = [this](char id) {
    for (int i = 0; i < kLinesPerThread; ++i) {
      // The thread letter, the index and 0 to 6 dots make every message unique and vary line
      // lengths, so a line cut or merged by a trim cannot match the pattern below.
      const std::string suffix = std::string(1, id) + "-" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), '.');
      log_.LogTrace("Send to TCP " + suffix);
      log_.LogEvent("event " + suffix);
    }
  };
  std::thread first(writer, 'a');
  std::thread second(writer, 'b');
  first.join();
  second.join();

  EXPECT_LE(Size(), 4 * 1024);
  const std::regex wholeLine(R"((12:00:00\.000 Send to TCP|06/15/26 12:00:00 event) [ab]-\d+\.*)");
  const auto lines = Lines();
  ASSERT_GT(lines.size(), 10u);
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, wholeLine)) << line;
}

TEST_F(EventLogTest, TwoThreadsLoggingAtOnceLoseNoLineBelowTheLimit) {
  constexpr int kLinesPerThread = 300;
  auto writer = [this](char id) {
    // Every message is distinct, so no event is dropped as a repeat, and all 600 lines must remain
    // under the default limit.
    for (int i = 0; i < kLinesPerThread; ++i) log_.LogEvent(std::string(1, id) + std::to_string(i));
  };
  std::thread first(writer, 'a');
  std::thread second(writer, 'b');
  first.join();
  second.join();
  const auto lines = Lines();
  EXPECT_EQ(lines.size(), 2u * kLinesPerThread);
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, std::regex(R"(06/15/26 12:00:00 [ab]\d+)"))) << line;
}

struct TraceRuleCase {
  const char* name;
  // LogSignal picks the kind (1 loaded, 2 asynchronous, 3 synchronous, 4 diagnostic, as the cases
  // show), LoggedSignal the channel index, and LogDetailization a bit mask of trace points.
  int32_t logSignal, loggedSignal, logDetailization;
  TracedKind kind;
  int64_t index;
  TracePoint point;
  bool traces;
};

TEST(TraceRuleTest, OneChannelOfOneKindAtTheChosenTracePoints) {
  // 63 sets the six lowest bits; a case traces only when its kind, index and trace-point bit all
  // match, while LogSignal 0, 5 or negative, or a zero mask, turns tracing off.
  const std::vector<TraceRuleCase> cases = {
      {"loaded channel selected", 1, 3, 63, TracedKind::AsynchronousLoaded, 3, TracePoint::Advise, true},
      {"asynchronous channel selected", 2, 0, Bit(TracePoint::Send), TracedKind::Asynchronous, 0, TracePoint::Send, true},
      {"synchronous read selected", 3, 7, Bit(TracePoint::Read), TracedKind::Synchronous, 7, TracePoint::Read, true},
      {"diagnostic write selected", 4, 1, Bit(TracePoint::Write), TracedKind::Diagnostic, 1, TracePoint::Write, true},
      {"other channel", 2, 3, 63, TracedKind::Asynchronous, 4, TracePoint::Advise, false},
      {"other kind", 2, 3, 63, TracedKind::Synchronous, 3, TracePoint::Read, false},
      {"bit not chosen", 2, 3, Bit(TracePoint::Write) | Bit(TracePoint::Send), TracedKind::Asynchronous, 3, TracePoint::Received, false},
      {"LogSignal 0 traces nothing", 0, 0, 63, TracedKind::None, 0, TracePoint::Advise, false},
      {"LogSignal 5 traces nothing", 5, 0, 63, TracedKind::Diagnostic, 0, TracePoint::Advise, false},
      {"negative LogSignal traces nothing", -1, 0, 63, TracedKind::None, 0, TracePoint::Advise, false},
      {"LogDetailization 0 traces nothing", 2, 0, 0, TracedKind::Asynchronous, 0, TracePoint::Advise, false},
      {"LoggedSignal beyond the list matches no channel", 1, 99, 63, TracedKind::AsynchronousLoaded, 3, TracePoint::Send, false},
  };
  ManualClock clock;
  // The log is never opened, since only its trace selection is asked about; each case sets all
  // three values anew.
  EventLog log("unused.LOG", clock);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.SetTraceSelection(c.logSignal, c.loggedSignal, c.logDetailization);
    EXPECT_EQ(log.Traces(c.kind, c.index, c.point), c.traces);
  }
}

TEST(TraceRuleTest, DefaultSelectionTracesNothing) {
  ManualClock clock;
  const EventLog log("unused.LOG", clock);
  for (const TracedKind kind : {TracedKind::None, TracedKind::AsynchronousLoaded, TracedKind::Asynchronous,
                                TracedKind::Synchronous, TracedKind::Diagnostic})
    EXPECT_FALSE(log.Traces(kind, 0, TracePoint::Advise)) << Code(kind);
}

}  // namespace
}  // namespace velkaro
