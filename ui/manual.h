// Where the operator's manual lies and which of its topics the help commands open.
//
// Pure functions; any thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace velkaro::ui {

enum class HelpTopic {
  Contents,  // the menu's "Cправка"
  Settings,  // F1 in the settings dialog
};

// The manual's file name; the build copies it beside the executable.
inline constexpr std::string_view kManualFileName = "VELKARO.html";

// The manual beside the executable.
std::filesystem::path ManualPath(const std::filesystem::path& executable);

// The anchor of topic in the manual: "" for the contents (the page's top), "settings" for the
// settings dialog.
std::string_view ManualAnchor(HelpTopic topic);

}  // namespace velkaro::ui
