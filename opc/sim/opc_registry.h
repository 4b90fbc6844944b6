// The OPC registry directory: where a simulated OPC server publishes the Unix-domain socket of
// the one ProgID it serves, and where the gateway's client looks a ProgID up.
//
// The directory is $VELKARO_OPC_DIR, else $XDG_RUNTIME_DIR/velkaro-opc, else
// /tmp/velkaro-opc-<uid> (unset or empty variables count as absent; a relative XDG_RUNTIME_DIR
// is ignored). The socket of a ProgID is "<directory>/<ProgID>.sock".
//
// A ProgID comes from the configuration file or a command line and becomes a file name, so only
// a plain file name is accepted: a ProgID that is empty, "." or "..", contains '/' or NUL, or
// gives a path too long for a Unix socket address, has no socket path and counts as not
// registered. Plain functions; any thread may call them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velkaro::opc::sim {

// The inputs the directory is chosen from.
struct RegistryEnvironment {
  std::optional<std::string> opcDir;      // VELKARO_OPC_DIR
  std::optional<std::string> runtimeDir;  // XDG_RUNTIME_DIR
  uint32_t uid = 0;

  // Read from this process's environment and real user id.
  static RegistryEnvironment FromProcess();
};

std::filesystem::path OpcRegistryDirectory(const RegistryEnvironment& environment);

// True when progId may name a socket in the registry directory (see above, length aside).
bool IsAcceptableProgId(std::string_view progId);

// The socket path of progId in directory; none when the ProgID is refused or the path does not
// fit a Unix socket address.
std::optional<std::filesystem::path> ProgIdSocketPath(const std::filesystem::path& directory,
                                                      std::string_view progId);

}  // namespace velkaro::opc::sim
