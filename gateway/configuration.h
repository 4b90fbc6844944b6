// Where the configuration file and the event log lie, and the start-up reading of the
// configuration: section Options into the settings and section Diagnostic into the
// Diagnostic set. The peer link reads section TCP/IP and the channel sections itself.
//
// Main thread only. Reading never fails: a missing file, key or section and any value that is
// not an integer give the start-up defaults (the caller checks beforehand that the file exists).
#pragma once

#include <filesystem>
#include <optional>

#include "gateway/gateway_state.h"

namespace velkaro {

// The configuration file: explicitConfig as given when there is one (the --config option),
// else the executable's path with its extension replaced by ".INI", or ".INI" appended when
// its file name has no extension.
std::filesystem::path ConfigPath(const std::filesystem::path& executable,
                                 const std::optional<std::filesystem::path>& explicitConfig = std::nullopt);

// The event log beside the configuration file: configPath with its extension replaced by ".LOG"
// (appended when it has none). A configuration file that itself ends in ".LOG" gets ".LOG"
// appended, so that the log never overwrites it.
std::filesystem::path LogFileName(const std::filesystem::path& configPath);

// Reads ServerProgID, AddSendPercent, OPCPacketSize, TimeInterval, NoQuery, LogSize, LogSignal,
// LoggedSignal, LogDetailization and NotifyConnections from section Options into state.settings
// with their start-up defaults and conversions (AddSendPercent taken as unsigned, above 100 gives
// 100; OPCPacketSize taken as unsigned, 0 gives 1; NoQuery and NotifyConnections on exactly for 1;
// LogSize kilobytes times 1024), then sizes the Diagnostic set from section Diagnostic.
void ReadConfiguration(GatewayState& state, const std::filesystem::path& configPath);

}  // namespace velkaro
