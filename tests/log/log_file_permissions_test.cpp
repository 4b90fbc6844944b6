// The log's trim against POSIX permissions and symbolic links.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "log/log_file.h"
#include "tests/support/temp_dir.h"

namespace velkaro {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::WriteWholeFile;

class LogFilePermissionsTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  const std::string log_ = dir_.File("gateway.LOG");
};

// Mode 0640 is set before the trim; the trimmed file must keep it, and no ".trim" file may remain
// beside it.
TEST_F(LogFilePermissionsTest, TrimKeepsPermissionsAndLeavesNoTemporaryFile) {
  WriteWholeFile(log_, "aaaa\r\nbb\r\n");
  fs::permissions(log_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(TrimLogFile(log_, 4));
  EXPECT_EQ(fs::status(log_).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_FALSE(fs::exists(log_ + ".trim"));
}

// A leftover ".trim" that is a symbolic link to another file must be removed by the trim, not
// followed: the linked file keeps its content, and the log is still cut to "bb\r\n".
TEST_F(LogFilePermissionsTest, StaleTemporaryLinkIsRemovedNotWrittenThrough) {
  const std::string victim = dir_.File("victim");
  WriteWholeFile(victim, "keep me");
  fs::create_symlink(victim, log_ + ".trim");
  WriteWholeFile(log_, "aaaa\r\nbb\r\n");
  ASSERT_TRUE(TrimLogFile(log_, 4));
  EXPECT_EQ(ReadWholeFile(victim), "keep me");
  EXPECT_EQ(ReadWholeFile(log_), "bb\r\n");
}

}  // namespace
}  // namespace velkaro
