/*
 * Reads the peer link's settings from one configuration snapshot, each key falling back to the
 * struct's default, and splits the allowed-peer list into trimmed names.
 */
#include "link/link_settings.h"

namespace velkaro {
namespace {

constexpr std::string_view kSection = "TCP/IP";

std::chrono::milliseconds ReadTimeoutKey(const IniSnapshot& file, std::string_view key,
                                         std::chrono::milliseconds fallback) {
  const int32_t value = file.ReadInteger(kSection, key, static_cast<int32_t>(fallback.count()));
  // A value of 0 or below gives the fallback, so a stored 0 never yields a zero wait.
  return value > 0 ? std::chrono::milliseconds(value) : fallback;
}

// Strips only spaces and tabs; an all-blank text gives an empty view.
std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::chrono::milliseconds LinkSettings::SearchTimerInterval() const {
  // The product is taken in 64 bits, so a large SearchInterval cannot overflow int32; 5 gives 5000
  // ms.
  return std::chrono::milliseconds(SearchInterval > 0 ? int64_t{SearchInterval} * 1000 : 0);
}

LinkSettings ReadLinkSettings(const IniSnapshot& file) {
  LinkSettings settings;
  settings.LocalPort = file.ReadInteger(kSection, "LocalPort", settings.LocalPort);
  settings.RemotePort = file.ReadInteger(kSection, "RemotePort", settings.RemotePort);
  settings.RemoteHost = file.ReadString(kSection, "Remotehost", settings.RemoteHost);
  settings.SearchInterval = file.ReadInteger(kSection, "SearchInterval", settings.SearchInterval);
  settings.ConnectTimeout = ReadTimeoutKey(file, "ConnectTimeout", settings.ConnectTimeout);
  settings.ReadTimeout = ReadTimeoutKey(file, "ReadTimeout", settings.ReadTimeout);
  // A missing key reads as "", which splits to no names.
  settings.AllowedPeers = SplitHostList(file.ReadString(kSection, "AllowedPeers", ""));
  return settings;
}

std::vector<std::string> SplitHostList(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    const auto comma = list.find(',');
    // With no comma, substr takes the whole rest; " a, ,b" gives "a" and "b", and the blank middle
    // name is dropped.
    const std::string_view name = TrimBlanks(list.substr(0, comma));
    if (!name.empty()) names.emplace_back(name);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
  }
  return names;
}

}  // namespace velkaro
