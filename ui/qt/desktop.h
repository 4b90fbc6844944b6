// The desktop's own programs that the operator commands start: the browser showing the manual
// and the editor showing the log. Behind an interface so that tests see what would be started.
// Main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velkaro::ui {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens the HTML file at the anchor (none when empty) in the desktop's browser.
  virtual void OpenManual(const std::filesystem::path& manual, std::string_view anchor) = 0;
  // Starts program, found through PATH, without a shell, with argument as its one argument;
  // nothing is waited for, and a program that cannot be started is not reported.
  virtual void StartDetached(const std::string& program, const std::string& argument) = 0;
};

// QDesktopServices for the manual, QProcess::startDetached for programs.
class QtDesktop final : public Desktop {
 public:
  void OpenManual(const std::filesystem::path& manual, std::string_view anchor) override;
  void StartDetached(const std::string& program, const std::string& argument) override;
};

}  // namespace velkaro::ui
