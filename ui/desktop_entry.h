// The desktop entries (freedesktop.org ".desktop" files) that start the gateway on a Linux
// desktop: one in the autostart folder, which starts it at log-in, and one in the application
// menu. Both start this executable with this configuration file, without a terminal and without
// a start-up notification (the gateway shows no window, only its tray icon).
//
// The texts and paths are pure functions of their arguments; Write and Remove touch the one file.
// Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace velkaro::ui {

enum class DesktopEntryKind { Autostart, Menu };

// The entries' file name, in either folder.
inline constexpr std::string_view kDesktopEntryFileName = "velkaro.desktop";

// Where the entry lies: autostart in $XDG_CONFIG_HOME/autostart (~/.config/autostart when the
// variable is unset, empty or not an absolute path), the menu's in $XDG_DATA_HOME/applications
// (~/.local/share/applications likewise). xdgHome is the variable's value for the kind (null when
// unset), home $HOME. Empty when neither gives an absolute folder.
std::filesystem::path DesktopEntryPath(DesktopEntryKind kind, const char* xdgHome, const char* home);

// The Exec value that runs arguments (the program first) as they are: each argument quoted, with
// '"', '`', '$' and '\' escaped inside the quotes, '%' doubled, and the whole written as a
// .desktop string value. Empty when an argument holds a control character, which no Exec value
// can carry.
std::string DesktopExecValue(const std::vector<std::string>& arguments);

// The entry that runs executable with "--config" configPath (both absolute paths), with icon as
// its picture. Empty when the paths cannot be written into an entry (DesktopExecValue).
std::string DesktopEntryText(DesktopEntryKind kind, const std::filesystem::path& executable,
                             const std::filesystem::path& configPath, const std::filesystem::path& icon);

// Writes text as the file at path, making its folder when missing, through a new file renamed
// over the old one. A failure carries the system's reason, its text in the system's words.
Status WriteDesktopEntry(const std::filesystem::path& path, std::string_view text);

// Removes the file at path; a missing file is no failure. A failure carries the system's reason.
Status RemoveDesktopEntry(const std::filesystem::path& path);

}  // namespace velkaro::ui
