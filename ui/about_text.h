// The texts of the About box.
//
// Pure functions apart from reading the executable's file; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velkaro::ui {

inline constexpr std::string_view kAboutCaption = "О программе VELKARO";
inline constexpr std::string_view kAboutDescription = "Трансляция данных OPC через TCP/IP";
inline constexpr std::string_view kAboutCloseButton = "Ok";

// "Версия: " followed by ReadFileVersion(executable): "Версия: " alone for a file without version.
std::string AboutVersionLabel(const std::filesystem::path& executable);

}  // namespace velkaro::ui
