/*
 * Tests the command line. The usage text must name the configuration file and the way to stop the
 * program in the form the platform uses, and must list every option and exit code 64. Parsing must
 * read the options, keep a non-ASCII path, and reject an unknown argument or a --config with no
 * file.
 */
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace velkaro {
namespace {

// Says reports whether what occurs anywhere in text.
bool Says(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// --help names the configuration as the platform finds it and tells of the tray.
TEST(CommandLineTest, UsageNamesTheConfigurationAsThisPlatformFindsIt) {
  const std::string usage = UsageText();
#ifdef _WIN32
  // Windows replaces the executable's extension and names taskkill; other platforms append .INI to
  // the path and name SIGTERM.
  EXPECT_TRUE(Says(usage, "Usage: velkaro.exe [--config FILE] [--headless]")) << usage;
  EXPECT_TRUE(Says(usage, "extension replaced by .INI (velkaro.INI beside velkaro.exe)")) << usage;
  EXPECT_FALSE(Says(usage, "appended")) << usage;
  EXPECT_TRUE(Says(usage, "taskkill")) << usage;
#else
  EXPECT_TRUE(Says(usage, "Usage: velkaro [--config FILE] [--headless]")) << usage;
  EXPECT_TRUE(Says(usage, "path with .INI\n                 appended (velkaro.INI beside velkaro)")) << usage;
  EXPECT_TRUE(Says(usage, "SIGTERM")) << usage;
#endif
  EXPECT_TRUE(Says(usage, "icon in the notification area (tray)")) << usage;
  EXPECT_FALSE(Says(usage, "later")) << usage;
  for (const std::string line : {"--config FILE", "--headless", "--help", "--version", "64 bad command line"})
    EXPECT_TRUE(Says(usage, line)) << line;
}

TEST(CommandLineTest, OptionsAreReadAndAnUnknownArgumentEndsWith64) {
  int exitCode = -1;
  // The non-ASCII path must keep its UTF-8 bytes; they are compared byte for byte through
  // u8string.
  const auto options = ParseArguments({"--headless", "--config", "Завод/velkaro.INI"}, exitCode);
  ASSERT_TRUE(options.has_value());
  EXPECT_TRUE(options->headless);
  ASSERT_TRUE(options->config.has_value());
  const std::u8string config = options->config->u8string();
  EXPECT_EQ(std::string(config.begin(), config.end()), "Завод/velkaro.INI");

  // stderr is captured so the test can check the message that names the unknown argument.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ParseArguments({"--tray"}, exitCode).has_value());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(exitCode, 64);
  EXPECT_TRUE(Says(err, "unknown argument '--tray'")) << err;
  // The exit code is not checked for this second failure.
  EXPECT_FALSE(ParseArguments({"--config"}, exitCode).has_value()) << "a file must follow";
}

}  // namespace
}  // namespace velkaro
