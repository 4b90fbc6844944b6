/*
 * Tests the log file primitives: TrimLogFile, which keeps the newest whole lines that fit a byte
 * limit, along with AppendToLogFile and OpenOrCreateLogFile. Trim results are compared with
 * TrimOneLineAtATime, a slow reference that drops one line per step, across every limit for one
 * content and across a tail longer than one chunk.
 */
#include "log/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace velkaro {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::WriteWholeFile;

// The cut as the operator knows it: the oldest line is dropped, one at a time, until the rest
// fits. Lines end after each LF; a last line without one is a line too.
// A negative limit counts as 0.
std::string TrimOneLineAtATime(std::string_view content, int64_t limit) {
  while (!content.empty() && static_cast<int64_t>(content.size()) > limit) {
    const auto lf = content.find('\n');
    // With no LF left, the rest is one unended line and goes whole; for example, "aa\r\nbbb" at
    // limit 2 first drops "aa\r\n", then "bbb" (3 > 2), leaving "".
    content = lf == std::string_view::npos ? std::string_view() : content.substr(lf + 1);
  }
  return std::string(content);
}

class LogFileTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  const std::string log_ = dir_.File("gateway.LOG");
};

struct TrimCase {
  const char* name;
  std::string content;
  int64_t limit;
  std::string expected;
};

TEST_F(LogFileTest, TrimKeepsTheNewestWholeLinesThatFit) {
  // "1\r\n22\r\n333\r\n4444\r\n" is 18 bytes, and its last two lines take 5 + 6 = 11, so limit 11
  // keeps both while limit 10 keeps only the 6-byte last line.
  const std::vector<TrimCase> cases = {
      {"fits already", "aa\r\nbb\r\n", 8, "aa\r\nbb\r\n"},
      {"oldest line goes", "aaaa\r\nbb\r\n", 5, "bb\r\n"},
      {"tail exactly at limit", "aaaa\r\nbb\r\n", 4, "bb\r\n"},
      {"several oldest lines go", "1\r\n22\r\n333\r\n4444\r\n", 11, "333\r\n4444\r\n"},
      {"one byte short keeps one line less", "1\r\n22\r\n333\r\n4444\r\n", 10, "4444\r\n"},
      {"last line alone too large", "aaaa\r\nbb\r\n", 3, ""},
      {"limit zero", "aa\r\n", 0, ""},
      {"negative limit counts as zero", "aa\r\n", -7, ""},
      {"last line without line end", "aa\r\nbbb", 3, "bbb"},
      {"unended last line too large", "aa\r\nbbb", 2, ""},
      {"one huge line", std::string(1000, 'x') + "\r\n", 999, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(log_, c.content);
    // An empty result still counts as success.
    EXPECT_TRUE(TrimLogFile(log_, c.limit));
    EXPECT_EQ(ReadWholeFile(log_), c.expected);
  }
}

TEST_F(LogFileTest, OnePassCutEqualsDroppingLinesOneAtATimeForEveryLimit) {
  const std::string content = "06/15/26 12:00:00 start\r\n12:00:00.007 trace=1\r\n\r\nx\r\n" +
                              std::string(40, 'y') + "\r\n12:00:01.000 last";
  // Runs from -1 to one past the size: a negative limit, zero, every cut point and no cut at all,
  // over content with an empty line and an unended last line.
  for (int64_t limit = -1; limit <= static_cast<int64_t>(content.size()) + 1; ++limit) {
    SCOPED_TRACE(limit);
    WriteWholeFile(log_, content);
    ASSERT_TRUE(TrimLogFile(log_, limit));
    EXPECT_EQ(ReadWholeFile(log_), TrimOneLineAtATime(content, limit));
  }
}

TEST_F(LogFileTest, TrimReadsTailsLongerThanOneChunk) {
  std::string content;
  // Over 3 MiB of lines against a limit just above 2 MiB, so the part kept spans more than one
  // chunk.
  for (int i = 0; content.size() < 3 * 1024 * 1024; ++i) content += "12:00:00.000 Send to TCP item=" + std::to_string(i) + "\r\n";
  WriteWholeFile(log_, content);
  const int64_t limit = 2 * 1024 * 1024 + 17;
  ASSERT_TRUE(TrimLogFile(log_, limit));
  EXPECT_EQ(ReadWholeFile(log_), TrimOneLineAtATime(content, limit));
}

TEST_F(LogFileTest, StaleTemporaryFileFromAnInterruptedTrimIsReplaced) {
  // A leftover ".trim" file with other content must not show up in the result.
  WriteWholeFile(log_ + ".trim", "half written by a process that died\r\n");
  WriteWholeFile(log_, "aaaa\r\nbb\r\n");
  ASSERT_TRUE(TrimLogFile(log_, 4));
  EXPECT_EQ(ReadWholeFile(log_), "bb\r\n");
  EXPECT_FALSE(fs::exists(log_ + ".trim"));
}

TEST_F(LogFileTest, MissingFileIsNeitherTrimmedNorCreated) {
  // Neither call creates the file; only OpenOrCreateLogFile does that, as tested below.
  EXPECT_FALSE(TrimLogFile(log_, 0));
  EXPECT_FALSE(AppendToLogFile(log_, "line\r\n"));
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(LogFileTest, AppendAddsAtTheEnd) {
  WriteWholeFile(log_, "first\r\n");
  ASSERT_TRUE(AppendToLogFile(log_, "second\r\n"));
  EXPECT_EQ(ReadWholeFile(log_), "first\r\nsecond\r\n");
}

TEST_F(LogFileTest, OpenCreatesAMissingFileEmptyAndKeepsAnExistingOne) {
  ASSERT_TRUE(OpenOrCreateLogFile(log_));
  EXPECT_TRUE(fs::exists(log_));
  EXPECT_EQ(fs::file_size(log_), 0u);
  WriteWholeFile(log_, "kept\r\n");
  // A second open must not truncate the existing file.
  ASSERT_TRUE(OpenOrCreateLogFile(log_));
  EXPECT_EQ(ReadWholeFile(log_), "kept\r\n");
}

TEST_F(LogFileTest, OpenFailsWhereNoFileCanBe) {
  EXPECT_FALSE(OpenOrCreateLogFile(dir_.File("no-such-dir/gateway.LOG")));
  // A missing parent folder and a path that is itself a folder both fail.
  EXPECT_FALSE(OpenOrCreateLogFile(dir_.path().string()));
}

}  // namespace
}  // namespace velkaro
