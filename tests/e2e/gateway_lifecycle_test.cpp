// How a gateway process ends: the orderly stop on SIGTERM or SIGINT, the fatal stop on channel
// lists in both configuration files, and the refusal to start without a configuration file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "tests/e2e/gateway_pair_fixture.h"
#include "tests/support/command_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace velkaro::test {
namespace {

using namespace std::chrono_literals;

// The line an orderly stop writes to the log; the fatal stop on conflicting channel lists must not
// write it.
constexpr char kStopLine[] = "********** Останов программы **********";
constexpr char kIniConflict[] = "Ошибка в INI-файлах";
// Exit statuses the tests here expect, one for each way a gateway process ends: orderly stop, no
// configuration file, conflicting lists, damaged file and refused command line.
constexpr int kExitOrderly = 0;
constexpr int kExitNoConfiguration = 2;
constexpr int kExitIniConflict = 3;
constexpr int kExitDamagedConfiguration = 4;
constexpr int kExitBadCommandLine = 64;

using GatewayLifecycleTest = GatewayPairTest;

TEST_F(GatewayLifecycleTest, AStopSignalEndsTheGatewayInOrder) {
  struct Case {
    const char* name;
    int signal;
  };
  const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    ASSERT_TRUE(StartPairExchanging());
    // Counting the stop lines already there makes the check hold whether or not the log keeps an
    // earlier case's lines: exactly one more is expected.
    const size_t stopsBefore = Gateway(Side::A).CountLogLines(kStopLine);

    EXPECT_EQ(Gateway(Side::A).Stop(each.signal, kWait), kExitOrderly);
    EXPECT_EQ(Gateway(Side::A).CountLogLines(kStopLine), stopsBefore + 1);
    EXPECT_EQ(Gateway(Side::B).Stop(each.signal, kWait), kExitOrderly);
  }
}

TEST_F(GatewayLifecycleTest, ChannelListsInBothFilesStopTheGatewayThatFindsThem) {
  // Host B's file gets channel lists as well, which gives the conflict the test waits for.
  WriteConfiguration(Side::B, true);
  StartGateway(Side::A);
  ASSERT_TRUE(WaitForLogLines(Side::A, "Установлено соединение с OPC"));
  StartGateway(Side::B);

  // Whichever gateway reaches its peer first finds the conflict; the other may go on searching.
  std::optional<Side> stopped;
  std::optional<int> exitStatus;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (Side side : {Side::A, Side::B}) {
          // A zero wait only polls, so each round checks both gateways without blocking; the first
          // one found ended is the one examined below.
          if ((exitStatus = Gateway(side).WaitForExit(0ms))) {
            stopped = side;
            return true;
          }
        }
        return false;
      },
      kWait));
  // The wait passed only when the lambda returned true, so stopped is set here.
  SCOPED_TRACE("stopped: host " + Name(*stopped));
  EXPECT_EQ(exitStatus, kExitIniConflict);
  EXPECT_EQ(Gateway(*stopped).CountLogLines(kIniConflict), 1u);
  // A fatal stop ends without the orderly stop line.
  EXPECT_EQ(Gateway(*stopped).CountLogLines("Останов программы"), 0u);
}

// Without a configuration file the process exits with status 2 and names the missing path on
// stderr; the log beside it is created but stays empty.
TEST(GatewayWithoutConfiguration, EndsWithAnEmptyLogAndAMessage) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string config = dir.File("host.INI");

  const CommandResult run = RunCommand(VELKARO_PROGRAM, {"--config", config, "--headless"}, {}, 20s);

  EXPECT_EQ(run.exitStatus, kExitNoConfiguration);
  EXPECT_NE(run.err.find("Отсутствует INI-файл!\n" + config + "\n"), std::string::npos) << run.err;
  const std::string log = dir.File("host.LOG");
  ASSERT_TRUE(std::filesystem::exists(log));
  EXPECT_EQ(std::filesystem::file_size(log), 0u);
}

// Each Windows service option is refused with status 64 before any log is created, even with a
// readable configuration file present.
TEST(GatewayServiceOptions, AreRefusedOnLinuxWithALineNamingTheOption) {
  for (const char* option : {"--service", "--install-service", "--uninstall-service"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string config = dir.File("host.INI");
    WriteWholeFile(config, "[Options]\n");

    const CommandResult run = RunCommand(VELKARO_PROGRAM, {option, "--config", config}, {}, 20s);

    EXPECT_EQ(run.exitStatus, kExitBadCommandLine);
    EXPECT_NE(run.err.find(std::string("'") + option + "' is an option of the Windows program"), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("host.LOG")));
  }
}

struct DamagedFileCase {
  const char* name;
  std::string text;
  // The message must name this line number as text, so it is kept as a string.
  std::string line;  // the damaged line the message names
};

// GoogleTest prints a parameter through PrintTo, so a failing case shows its name rather than its
// text, which may be ten megabytes.
void PrintTo(const DamagedFileCase& each, std::ostream* out) { *out << each.name; }

class GatewayWithADamagedConfiguration : public ::testing::TestWithParam<DamagedFileCase> {};

TEST_P(GatewayWithADamagedConfiguration, EndsWithAMessageNamingTheLineAndTouchesNothing) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string config = dir.File("host.INI");
  WriteWholeFile(config, GetParam().text);

  const CommandResult run = RunCommand(VELKARO_PROGRAM, {"--config", config, "--headless"}, {}, 20s);

  EXPECT_EQ(run.exitStatus, kExitDamagedConfiguration);
  EXPECT_NE(run.err.find("Повреждён INI-файл " + config + ", строка " + GetParam().line + ": "), std::string::npos)
      << run.err;
  // A damaged file is left exactly as it was written.
  EXPECT_EQ(ReadWholeFile(config), GetParam().text);
  const std::string log = dir.File("host.LOG");
  ASSERT_TRUE(std::filesystem::exists(log));
  EXPECT_EQ(std::filesystem::file_size(log), 0u);
}

// Since 131 is odd, every 256 consecutive values of i give each byte value once (i = 0 gives 7, i
// = 1 gives 138), so the 4096 bytes hold all 256 values sixteen times, control bytes and zero
// included.
std::string BinaryBytes() {
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 131 + 7) % 256));
  return bytes;
}

// The cases' names become the test names; the expected line is 1 for the binary bytes, 2 for the
// long line after the header and 3 for the header left without its closing bracket.
INSTANTIATE_TEST_SUITE_P(
    Damages, GatewayWithADamagedConfiguration,
    ::testing::Values(DamagedFileCase{"BinaryBytes", BinaryBytes(), "1"},
                      DamagedFileCase{"TenMegabyteLine",
                                      "[Options]\r\nServerProgID=" + std::string(10'000'000, 'x') + "\r\n", "2"},
                      DamagedFileCase{"UnendedSectionHeader", "[Options]\r\nServerProgID=X\r\n[TCP/IP\r\nLocalPort=1\r\n",
                                      "3"}),
    [](const ::testing::TestParamInfo<DamagedFileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkaro::test
