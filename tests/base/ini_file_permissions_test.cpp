// The INI file's writes against POSIX permissions and symbolic links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/ini_file.h"
#include "tests/base/ini_file_fixture.h"

namespace velkaro {
namespace {

namespace fs = std::filesystem;

// The target is made owner read-write plus group read, then written through a symbolic link. The
// write must reach the target, leave the link a link, and keep the target's permission bits
// exactly.
TEST_F(IniFileTest, WriteKeepsPermissionsAndFollowsSymbolicLinks) {
  WriteFile("[O]\nK=1\n");
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::path link = directory_ / "link.ini";
  fs::create_symlink(path_, link);
  ASSERT_TRUE(IniFile(link).WriteString("O", "K", "2").ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(FileText(), "[O]\nK=2\n");
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(IniFileTest, FailedWriteNamesTheFileAndChangesNothing) {
  // The superuser ignores permission bits, so the read-only file would be written and the test
  // would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  WriteFile("[O]\nK=1\n");
  fs::permissions(path_, fs::perms::owner_read);
  // With the file read-only the write fails. Its message must contain the path, and the file must
  // keep its old text.
  const auto result = File().WriteString("O", "K", "2");
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.message().find(path_.string()), std::string::npos) << result.message();
  EXPECT_EQ(FileText(), "[O]\nK=1\n");
}

}  // namespace
}  // namespace velkaro
