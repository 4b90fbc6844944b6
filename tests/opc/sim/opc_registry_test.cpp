/*
 * Checks how the simulator registry picks its directory and how a ProgId turns into a socket path
 * there. The directory comes from the own variable if it is non-empty. Otherwise it comes from an
 * absolute runtime directory with "velkaro-opc" appended. Failing both, it is a per-user
 * "/tmp/velkaro-opc-<uid>" path. A ProgId must be a plain file name, and the resulting path must
 * fit a Unix socket address. A refused ProgId yields an empty optional instead of a path.
 */
#include "opc/sim/opc_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace velkaro::opc::sim {
namespace {

struct DirectoryCase {
  const char* name;
  RegistryEnvironment environment;
  const char* expected;
};

// An empty or relative value counts as unset, so the choice falls through to the next source.
TEST(OpcRegistryTest, DirectoryComesFromTheFirstUsableSource) {
  const DirectoryCase cases[] = {
      {"own variable first", {"/srv/opc", "/run/user/1000", 1000}, "/srv/opc"},
      {"runtime directory next", {std::nullopt, "/run/user/1000", 1000}, "/run/user/1000/velkaro-opc"},
      {"empty own variable is absent", {"", "/run/user/7", 7}, "/run/user/7/velkaro-opc"},
      {"relative runtime directory is ignored", {std::nullopt, "run/user", 42}, "/tmp/velkaro-opc-42"},
      {"nothing set", {std::nullopt, std::nullopt, 1000}, "/tmp/velkaro-opc-1000"},
      {"empty runtime directory", {std::nullopt, "", 0}, "/tmp/velkaro-opc-0"},
  };
  for (const DirectoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpcRegistryDirectory(c.environment), std::filesystem::path(c.expected));
  }
}

TEST(OpcRegistryTest, SocketOfAProgIdIsItsNameWithSockInTheDirectory) {
  EXPECT_EQ(ProgIdSocketPath("/run/velkaro-opc", "TraceMode.OPC_Gateway"),
            std::filesystem::path("/run/velkaro-opc/TraceMode.OPC_Gateway.sock"));
  EXPECT_EQ(ProgIdSocketPath("/run/velkaro-opc", ".hidden"), std::filesystem::path("/run/velkaro-opc/.hidden.sock"));
}

TEST(OpcRegistryTest, ProgIdsThatAreNotPlainFileNamesAreRefused) {
  // Built with an explicit length of 3 so the embedded null byte stays inside the string instead
  // of ending it.
  const std::string refused[] = {"", ".", "..", "../etc/passwd", "a/b", "/abs", std::string("a\0b", 3)};
  for (const std::string& progId : refused) {
    SCOPED_TRACE(progId);
    EXPECT_FALSE(IsAcceptableProgId(progId));
    EXPECT_FALSE(ProgIdSocketPath("/tmp/velkaro-opc-1", progId).has_value());
  }
}

TEST(OpcRegistryTest, PathTooLongForASocketAddressIsRefused) {
  const std::filesystem::path directory = "/tmp/velkaro-opc-1";  // 18 characters and a slash
  // 107 - 19 - 5 leaves 83 'x' characters, and 19 + 83 + 5 gives 107. With its terminating null
  // that fills the 108-byte sun_path on Linux, so one more character must be refused.
  const std::string fits(107 - 19 - 5, 'x');                     // 107 characters with ".sock"
  EXPECT_TRUE(ProgIdSocketPath(directory, fits).has_value());
  EXPECT_FALSE(ProgIdSocketPath(directory, fits + "x").has_value());
}

}  // namespace
}  // namespace velkaro::opc::sim
