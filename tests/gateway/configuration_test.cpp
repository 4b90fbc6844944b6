/*
 * Tests how the gateway finds its configuration and log files and how ReadConfiguration fills a
 * GatewayState: the defaults of an options-only file, the conversion, clamping and fallback of
 * each option, and the items of the Diagnostic section. Each read writes a fresh file in a
 * temporary directory and parses it into a new state, so no case sees another's values.
 */
#include "gateway/configuration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace velkaro {
namespace {

namespace fs = std::filesystem;

TEST(ConfigPath, ReplacesOrAppendsTheExtensionUnlessAFileIsNamed) {
  // Without an explicit path, the executable's extension is replaced by .INI, or .INI is appended
  // when there is none; the dot in a directory name such as v1.7 does not count. An explicit path
  // is used as it stands, even relative and without an extension.
  const struct {
    const char* executable;
    const char* explicitConfig;  // nullptr: no --config
    const char* expected;
  } cases[] = {
      {"/opt/gateway/VELKARO.EXE", nullptr, "/opt/gateway/VELKARO.INI"},
      {"/opt/gateway/velkaro", nullptr, "/opt/gateway/velkaro.INI"},
      {"/opt/v1.7/velkaro", nullptr, "/opt/v1.7/velkaro.INI"},
      {"/opt/gateway/velkaro", "/etc/velkaro/plant.conf", "/etc/velkaro/plant.conf"},
      {"/opt/gateway/velkaro", "relative/plant", "relative/plant"},
  };
  for (const auto& c : cases) {
    const auto explicitConfig = c.explicitConfig ? std::optional<fs::path>(c.explicitConfig) : std::nullopt;
    EXPECT_EQ(ConfigPath(c.executable, explicitConfig), fs::path(c.expected)) << c.executable;
  }
}

TEST(LogFileName, LiesBesideTheConfigurationFile) {
  // The extension is replaced by .LOG, but a lower-case .log is kept and .LOG appended, so
  // plant.log gives plant.log.LOG and the log never takes the configuration file's own name.
  const struct {
    const char* config;
    const char* expected;
  } cases[] = {
      {"/opt/gateway/VELKARO.INI", "/opt/gateway/VELKARO.LOG"},
      {"/etc/velkaro/plant", "/etc/velkaro/plant.LOG"},
      {"/etc/velkaro/plant.conf", "/etc/velkaro/plant.LOG"},
      {"/etc/velkaro/plant.log", "/etc/velkaro/plant.log.LOG"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogFileName(c.config), fs::path(c.expected)) << c.config;
}

class ReadConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    directory_ = temp_.path();
  }

  // Reads a configuration file of the given text into a fresh state.
  const GatewayState& Read(const std::string& text) {
    const fs::path path = directory_ / "VELKARO.INI";
    // Binary mode writes the text byte for byte, with no line-ending translation.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // A new state for each read, so values from an earlier read cannot leak into the next case.
    state_ = std::make_unique<GatewayState>();
    ReadConfiguration(*state_, path);
    return *state_;
  }

  test::TempDir temp_;
  fs::path directory_;
  std::unique_ptr<GatewayState> state_;
};

TEST_F(ReadConfigurationTest, AFileWithOnlyOptionsGivesTheStartUpDefaults) {
  const Settings& s = Read("[Options]\n").settings;
  EXPECT_EQ(s.ServerProgID, "TraceMode.OPC_Gateway");
  EXPECT_EQ(s.TimeInterval, 100);
  EXPECT_EQ(s.OPCPacketSize, 10u);
  EXPECT_EQ(s.AddSendPercent, 1u);
  EXPECT_FALSE(s.NoQuery);
  // The limit is held in bytes: the same 20 × 1024 that LogSize=20 gives below.
  EXPECT_EQ(s.LogSizeLimit, 20480);
  EXPECT_EQ(s.LogSignal, 0);
  EXPECT_EQ(s.LoggedSignal, 0);
  EXPECT_EQ(s.LogDetailization, 63);
  EXPECT_FALSE(s.NotifyConnections);
  EXPECT_EQ(state_->Diagnostic.Count, 0u);
  EXPECT_TRUE(state_->Diagnostic.DiagnosticTable.empty());
}

TEST_F(ReadConfigurationTest, ConvertsEachOption) {
  // AddSendPercent above 100 or negative becomes 100. OPCPacketSize 0 becomes 1, and -1 wraps to
  // 0xFFFFFFFF. NoQuery and NotifyConnections are set only by the value 1 (0x1 counts; 2 and yes
  // do not). LogSize counts kibibytes, so 4194304 needs a 64-bit limit. TimeInterval keeps
  // negatives but falls back to 100 on empty or non-numeric text. ServerProgID is trimmed and may
  // be empty. $ marks hex, so $10 is 16. Key and section names ignore case.
  const struct {
    const char* line;
    bool (*holds)(const Settings&);
  } cases[] = {
      {"AddSendPercent=150", [](const Settings& s) { return s.AddSendPercent == 100; }},
      {"AddSendPercent=-5", [](const Settings& s) { return s.AddSendPercent == 100; }},
      {"AddSendPercent=0", [](const Settings& s) { return s.AddSendPercent == 0; }},
      {"AddSendPercent=100", [](const Settings& s) { return s.AddSendPercent == 100; }},
      {"AddSendPercent=10", [](const Settings& s) { return s.AddSendPercent == 10; }},
      {"OPCPacketSize=0", [](const Settings& s) { return s.OPCPacketSize == 1; }},
      {"OPCPacketSize=-1", [](const Settings& s) { return s.OPCPacketSize == 0xFFFFFFFFu; }},
      {"OPCPacketSize=25", [](const Settings& s) { return s.OPCPacketSize == 25; }},
      {"NoQuery=1", [](const Settings& s) { return s.NoQuery; }},
      {"NoQuery=2", [](const Settings& s) { return !s.NoQuery; }},
      {"NoQuery=yes", [](const Settings& s) { return !s.NoQuery; }},
      {"LogSize=20", [](const Settings& s) { return s.LogSizeLimit == 20480; }},
      {"LogSize=4194304", [](const Settings& s) { return s.LogSizeLimit == int64_t{4194304} * 1024; }},
      {"TimeInterval=0x64", [](const Settings& s) { return s.TimeInterval == 100; }},
      {"TimeInterval=abc", [](const Settings& s) { return s.TimeInterval == 100; }},
      {"TimeInterval=", [](const Settings& s) { return s.TimeInterval == 100; }},
      {"TimeInterval=-50", [](const Settings& s) { return s.TimeInterval == -50; }},
      {"ServerProgID=", [](const Settings& s) { return s.ServerProgID.empty(); }},
      {"ServerProgID= Sim.Server ", [](const Settings& s) { return s.ServerProgID == "Sim.Server"; }},
      {"LogSignal=7", [](const Settings& s) { return s.LogSignal == 7; }},
      {"LoggedSignal=$10", [](const Settings& s) { return s.LoggedSignal == 16; }},
      {"LogDetailization=5", [](const Settings& s) { return s.LogDetailization == 5; }},
      {"NotifyConnections=1", [](const Settings& s) { return s.NotifyConnections; }},
      {"notifyconnections=0x1", [](const Settings& s) { return s.NotifyConnections; }},
      {"NotifyConnections=2", [](const Settings& s) { return !s.NotifyConnections; }},
      {"NotifyConnections=yes", [](const Settings& s) { return !s.NotifyConnections; }},
  };
  // The option line is streamed after a failure so the failing case is named.
  for (const auto& c : cases) EXPECT_TRUE(c.holds(Read(std::string("[options]\n") + c.line + "\n").settings)) << c.line;
}

TEST_F(ReadConfigurationTest, ReadsTheDiagnosticItemsOfTheOwnFile) {
  const GatewayState& state = Read("[Options]\nNoQuery=1\n[Diagnostic]\nA=1\nB=2\n[Asynchronous]\nC=D\n");
  EXPECT_TRUE(state.settings.NoQuery);
  // The keys of the Diagnostic section become the items, in file order; the values 1 and 2 are not
  // items.
  ASSERT_EQ(state.Diagnostic.Count, 2u);
  EXPECT_EQ(state.Diagnostic.Item(0), "A");
  EXPECT_EQ(state.Diagnostic.Item(1), "B");
  EXPECT_EQ(state.Diagnostic.DiagnosticTable.size(), 2u);
  EXPECT_EQ(state.Asynchronous.Count, 0u);  // channel lists come with the peer, not from here
}

}  // namespace
}  // namespace velkaro
