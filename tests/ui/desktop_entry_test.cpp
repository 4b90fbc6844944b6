/*
 * Checks the desktop entries for autostart and the menu: where their files lie, how the Exec value
 * quotes the arguments, the full text of an entry, and writing and removing the file. The last
 * test runs the built program as a child process with its own XDG folders and checks its
 * --autostart and --menu-entry options.
 */
#include "ui/desktop_entry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/command_run.h"
#include "tests/support/temp_dir.h"

namespace velkaro::ui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(DesktopEntryTest, LiesInTheDesktopsFolders) {
  // An XDG home that is unset, empty or relative falls back to HOME plus .config or .local/share.
  // An absolute one is used as it is. With no HOME, or a relative one, and no usable XDG home, the
  // path is empty.
  const struct {
    DesktopEntryKind kind;
    const char* xdgHome;
    const char* home;
    fs::path path;
  } cases[] = {
      {DesktopEntryKind::Autostart, nullptr, "/home/op", "/home/op/.config/autostart/velkaro.desktop"},
      {DesktopEntryKind::Autostart, "", "/home/op", "/home/op/.config/autostart/velkaro.desktop"},
      {DesktopEntryKind::Autostart, "relative/config", "/home/op", "/home/op/.config/autostart/velkaro.desktop"},
      {DesktopEntryKind::Autostart, "/etc/op", "/home/op", "/etc/op/autostart/velkaro.desktop"},
      {DesktopEntryKind::Menu, nullptr, "/home/op", "/home/op/.local/share/applications/velkaro.desktop"},
      {DesktopEntryKind::Menu, "/data", "/home/op", "/data/applications/velkaro.desktop"},
      {DesktopEntryKind::Menu, nullptr, nullptr, ""},
      {DesktopEntryKind::Autostart, nullptr, "home", ""},
  };
  // The message names the XDG value, with "(unset)" for null, because several cases share the same
  // home.
  for (const auto& c : cases)
    EXPECT_EQ(DesktopEntryPath(c.kind, c.xdgHome, c.home), c.path) << (c.xdgHome ? c.xdgHome : "(unset)");
}

// Each argument quoted; inside the quotes '"', '`', '$' and '\' escaped, '%' doubled; then the
// whole a string value, whose own escape doubles every backslash.
TEST(DesktopEntryTest, ExecQuotesEveryArgumentAsTheDesktopEntryRulesAsk) {
  const struct {
    std::vector<std::string> arguments;
    std::string exec;
  } cases[] = {
      {{"/opt/velkaro/velkaro", "--config", "/opt/velkaro/velkaro.INI"},
       R"("/opt/velkaro/velkaro" "--config" "/opt/velkaro/velkaro.INI")"},
      {{"/opt/my plant/velkaro"}, R"("/opt/my plant/velkaro")"},
      {{"/opt/a$b`c\"d"}, R"("/opt/a\\$b\\`c\\"d")"},
      {{R"(/opt/back\slash)"}, R"("/opt/back\\\\slash")"},
      {{"/opt/100%/velkaro"}, R"("/opt/100%%/velkaro")"},
      {{"/opt/Шлюз/velkaro"}, R"("/opt/Шлюз/velkaro")"},
      {{"/opt/line\nbreak"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecValue(c.arguments), c.exec) << c.arguments[0];
}

TEST(DesktopEntryTest, StartsTheGatewayWithItsConfigurationWithoutTerminal) {
  // The space in "plant a.INI" stays inside its quotes, so the configuration path reaches the
  // program as one argument.
  const std::string autostart = DesktopEntryText(DesktopEntryKind::Autostart, "/opt/velkaro/velkaro",
                                                 "/etc/velkaro/plant a.INI", "/opt/velkaro/velkaro.png");
  EXPECT_EQ(autostart,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=VELKARO\n"
            "GenericName=Шлюз OPC-TCP/IP\n"
            "Comment=Трансляция данных OPC через TCP/IP\n"
            "Exec=\"/opt/velkaro/velkaro\" \"--config\" \"/etc/velkaro/plant a.INI\"\n"
            "Icon=/opt/velkaro/velkaro.png\n"
            "Terminal=false\n"
            "StartupNotify=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  const std::string menu = DesktopEntryText(DesktopEntryKind::Menu, "/opt/velkaro/velkaro", "/etc/velkaro/a.INI",
                                            "/opt/velkaro/velkaro.png");
  // In the menu entry, Categories comes right after StartupNotify, so the GNOME autostart key is
  // absent.
  EXPECT_TRUE(menu.ends_with("StartupNotify=false\nCategories=Network;\n")) << menu;
  // A tab in the configuration path gives no entry at all, only an empty text.
  EXPECT_EQ(DesktopEntryText(DesktopEntryKind::Menu, "/opt/velkaro/velkaro", "/etc/a\tb.INI", "/x.png"), "");
}

TEST(DesktopEntryTest, IsWrittenWithItsFolderAndRemoved) {
  test::TempDir dir;
  const fs::path entry = dir.path() / "config" / "autostart" / "velkaro.desktop";
  // Writing creates the missing config/autostart folders along the way.
  EXPECT_TRUE(WriteDesktopEntry(entry, "[Desktop Entry]\n").ok());
  EXPECT_EQ(test::ReadWholeFile(entry.string()), "[Desktop Entry]\n");
  EXPECT_TRUE(WriteDesktopEntry(entry, "[Desktop Entry]\nName=VELKARO\n").ok());
  EXPECT_EQ(test::ReadWholeFile(entry.string()), "[Desktop Entry]\nName=VELKARO\n");
  // After the second write the folder holds only this one file, so writing leaves no temporary or
  // backup file beside the entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()), 1);

  EXPECT_TRUE(RemoveDesktopEntry(entry).ok());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(RemoveDesktopEntry(entry).ok());  // already gone

  // A plain file where a folder should be makes the folder creation fail, and the returned Status
  // then carries a message.
  const fs::path blocked = dir.path() / "file";
  test::WriteWholeFile(blocked.string(), "");
  const Status refused = WriteDesktopEntry(blocked / "autostart" / "velkaro.desktop", "x");
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.message(), "");
}

// The program's own options write and remove the entries for its configuration.
TEST(DesktopEntryTest, TheProgramTurnsAutostartAndTheMenuEntryOnAndOff) {
  test::TempDir dir;
  const std::string config = dir.File("plant.INI");
  test::WriteWholeFile(config, "[Options]\r\n");
  // Both XDG variables point into the temporary directory, so the child writes its entries there
  // and never into the user's own desktop folders.
  const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + dir.File("config"),
                                                "XDG_DATA_HOME=" + dir.File("data")};
  const fs::path autostart = dir.path() / "config" / "autostart" / "velkaro.desktop";
  const fs::path menu = dir.path() / "data" / "applications" / "velkaro.desktop";

  test::CommandResult run =
      test::RunCommand(VELKARO_PROGRAM, {"--config", config, "--autostart", "on", "--menu-entry", "on"}, environment, 20s);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // The Exec line names the program by its canonical path and the configuration by the path
  // exactly as it was passed.
  const std::string exec = "Exec=\"" + fs::canonical(VELKARO_PROGRAM).string() + "\" \"--config\" \"" + config + "\"\n";
  EXPECT_NE(test::ReadWholeFile(autostart.string()).find(exec), std::string::npos) << test::ReadWholeFile(autostart.string());
  EXPECT_NE(test::ReadWholeFile(menu.string()).find(exec), std::string::npos);
  // The program prints the path of the entry it wrote on its standard output.
  EXPECT_NE(run.out.find(autostart.string()), std::string::npos) << run.out;

  // Turning autostart off removes only the autostart entry; the menu entry stays in place.
  run = test::RunCommand(VELKARO_PROGRAM, {"--config", config, "--autostart", "off"}, environment, 20s);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_FALSE(fs::exists(autostart));
  EXPECT_TRUE(fs::exists(menu));

  // An entry for a configuration file that is not there would start a gateway that ends at once.
  run = test::RunCommand(VELKARO_PROGRAM, {"--config", dir.File("missing.INI"), "--autostart", "on"}, environment, 20s);
  EXPECT_EQ(run.exitStatus, 2);
  // The previous run already removed the autostart entry, so this checks that the refused run
  // creates none.
  EXPECT_FALSE(fs::exists(autostart));

  // A value other than on or off ends with status 64, even though no --config is given.
  run = test::RunCommand(VELKARO_PROGRAM, {"--autostart", "maybe"}, environment, 20s);
  EXPECT_EQ(run.exitStatus, 64);
}

}  // namespace
}  // namespace velkaro::ui
