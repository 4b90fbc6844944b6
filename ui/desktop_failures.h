// The operator's messages when the desktop cannot show the manual or the log: which file, and why,
// so that the operator can open it by hand. Texts are UTF-8; reason is the desktop's answer in
// words. Pure; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velkaro::ui {

// The manual is not where the program looks for it.
std::string ManualMissingText(const std::filesystem::path& manual);

// No browser could show the manual.
std::string ManualNotOpenedText(const std::filesystem::path& manual, std::string_view reason);

// No text editor could show the log.
std::string LogNotOpenedText(const std::filesystem::path& log, std::string_view reason);

}  // namespace velkaro::ui
