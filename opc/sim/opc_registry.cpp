/*
 * Chooses the directory where simulated OPC servers publish their sockets, and maps a ProgID to a
 * socket path inside it. FromProcess gathers the inputs from the environment and the real user id,
 * OpcRegistryDirectory picks among them in order, and ProgIdSocketPath builds the path only for an
 * acceptable ProgID whose path fits a Unix socket address.
 */
#include "opc/sim/opc_registry.h"

#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

namespace velkaro::opc::sim {

namespace {

// An unset variable and an empty one both give nullopt, so either falls through to the next
// choice.
std::optional<std::string> NonEmptyVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

constexpr std::string_view kSocketSuffix = ".sock";

}  // namespace

RegistryEnvironment RegistryEnvironment::FromProcess() {
  return RegistryEnvironment{NonEmptyVariable("VELKARO_OPC_DIR"), NonEmptyVariable("XDG_RUNTIME_DIR"),
                             static_cast<uint32_t>(getuid())};
}

std::filesystem::path OpcRegistryDirectory(const RegistryEnvironment& environment) {
  if (environment.opcDir && !environment.opcDir->empty()) return *environment.opcDir;
  if (environment.runtimeDir && !environment.runtimeDir->empty()) {
    const std::filesystem::path runtime(*environment.runtimeDir);
    // A relative runtime directory is passed over, and the per-user /tmp directory is used
    // instead.
    if (runtime.is_absolute()) return runtime / "velkaro-opc";
  }
  return std::filesystem::path("/tmp") / ("velkaro-opc-" + std::to_string(environment.uid));
}

bool IsAcceptableProgId(std::string_view progId) {
  if (progId.empty() || progId == "." || progId == "..") return false;
  return progId.find('/') == std::string_view::npos && progId.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> ProgIdSocketPath(const std::filesystem::path& directory,
                                                      std::string_view progId) {
  if (!IsAcceptableProgId(progId)) return std::nullopt;
  // The suffix is appended to the ProgID text, so "Sim.1" becomes "Sim.1.sock" and is not treated
  // as an extension.
  std::filesystem::path path = directory / (std::string(progId) + std::string(kSocketSuffix));
  // sun_path holds the path and its terminating NUL.
  if (path.native().size() >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
  return path;
}

}  // namespace velkaro::opc::sim
