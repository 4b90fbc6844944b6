// The gateway's command line, the same on both platforms.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velkaro {

struct Options {
  std::optional<std::filesystem::path> config;
  bool headless = false;
};

// The options of the arguments (UTF-8, without the program's name). For --help and --version,
// and for an argument it does not know, it prints what it has to say (stdout, or stderr with the
// usage) and gives no options; exitCode is then the status to end with (0, or 64).
std::optional<Options> ParseArguments(const std::vector<std::string>& arguments, int& exitCode);

}  // namespace velkaro
