/*
 * Works out where the configuration file and the event log lie from the executable's path, and
 * reads section Options into state.settings from a single snapshot of the file. Each key falls
 * back to the value a default-constructed Settings holds, and some keys are clamped on the way in.
 * Section Diagnostic then sizes the Diagnostic set from the same snapshot.
 */
#include "gateway/configuration.h"

#include <algorithm>

#include "base/ini_file.h"
#include "base/text_encoding.h"

namespace velkaro {

namespace {

constexpr const char* kOptions = "Options";
constexpr const char* kDiagnostic = "Diagnostic";
constexpr int64_t kBytesPerKilobyte = 1024;

// The parameter is const and replace_extension changes a path in place, so the work is done on a
// copy.
std::filesystem::path WithExtension(const std::filesystem::path& path, const char* extension) {
  std::filesystem::path result = path;
  return result.replace_extension(extension);
}

// The file's integer taken as unsigned: a negative number becomes a large one.
uint32_t ReadUnsigned(const IniSnapshot& file, const char* key, uint32_t defaultValue) {
  // For example, -5 read for AddSendPercent comes back as 4294967291, which the min below turns
  // into 100.
  return static_cast<uint32_t>(file.ReadInteger(kOptions, key, static_cast<int32_t>(defaultValue)));
}

}  // namespace

std::filesystem::path ConfigPath(const std::filesystem::path& executable,
                                 const std::optional<std::filesystem::path>& explicitConfig) {
  return explicitConfig ? *explicitConfig : WithExtension(executable, ".INI");
}

std::filesystem::path LogFileName(const std::filesystem::path& configPath) {
  // Replacing the extension of a path such as "GW.LOG" would give the same path back, so ".LOG" is
  // appended instead, giving "GW.LOG.LOG".
  if (SameText1251(configPath.extension().string(), ".LOG")) {
    std::filesystem::path appended = configPath;
    return appended += ".LOG";
  }
  return WithExtension(configPath, ".LOG");
}

void ReadConfiguration(GatewayState& state, const std::filesystem::path& configPath) {
  // One read of the file for all settings.
  const IniSnapshot file = IniFile(configPath).Snapshot();
  const Settings defaults;
  Settings& settings = state.settings;
  settings.ServerProgID = file.ReadString(kOptions, "ServerProgID", defaults.ServerProgID);
  settings.AddSendPercent = std::min<uint32_t>(ReadUnsigned(file, "AddSendPercent", defaults.AddSendPercent), 100);
  settings.OPCPacketSize = std::max<uint32_t>(ReadUnsigned(file, "OPCPacketSize", defaults.OPCPacketSize), 1);
  settings.TimeInterval = file.ReadInteger(kOptions, "TimeInterval", defaults.TimeInterval);
  settings.NoQuery = file.ReadInteger(kOptions, "NoQuery", defaults.NoQuery ? 1 : 0) == 1;
  // LogSize is kept in kilobytes. The read value is widened to int64_t before the multiplication,
  // so 3000000 KB gives 3072000000 bytes without overflowing int32_t.
  const auto defaultLogSize = static_cast<int32_t>(defaults.LogSizeLimit / kBytesPerKilobyte);
  settings.LogSizeLimit = int64_t{file.ReadInteger(kOptions, "LogSize", defaultLogSize)} * kBytesPerKilobyte;
  settings.LogSignal = file.ReadInteger(kOptions, "LogSignal", defaults.LogSignal);
  settings.LoggedSignal = file.ReadInteger(kOptions, "LoggedSignal", defaults.LoggedSignal);
  settings.LogDetailization = file.ReadInteger(kOptions, "LogDetailization", defaults.LogDetailization);
  settings.NotifyConnections = file.ReadInteger(kOptions, "NotifyConnections", 0) == 1;
  SizeDiagnosticSet(state, file.ReadSection(kDiagnostic));
}

}  // namespace velkaro
