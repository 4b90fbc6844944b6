/*
 * Builds the path and text of the gateway's .desktop entries and writes or removes the file.
 * DesktopEntryPath picks the folder from the XDG variable or $HOME. DesktopEntryText quotes the
 * command line through DesktopExecValue and gives the empty text when a control character is
 * found. WriteDesktopEntry writes a ".new" sibling and renames it over the old entry instead of
 * writing in place.
 */
#include "ui/desktop_entry.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "ui/about_text.h"
#include "base/text_encoding.h"

namespace velkaro::ui {

namespace {

namespace fs = std::filesystem;

// The system's reason as a failure, its text in the system's words.
Status SystemFailure(std::error_code error) { return Status::Failure(error.message(), error); }

// Bytes below 0x20 and DEL count; the cast keeps bytes of 0x80 and above, as in UTF-8 text, from
// looking negative and counting too.
bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A .desktop string value: backslashes doubled (the text holds no control characters).
std::string StringValue(std::string_view text) {
  std::string value;
  for (const char c : text) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

fs::path Folder(const char* xdgHome, const char* home, const char* fallback) {
  // An empty or relative value is not absolute, so it falls through to $HOME; for example home
  // "/home/op" with ".config" gives "/home/op/.config".
  if (xdgHome != nullptr && fs::path(xdgHome).is_absolute()) return xdgHome;
  if (home != nullptr && fs::path(home).is_absolute()) return fs::path(home) / fallback;
  return {};
}

}  // namespace

fs::path DesktopEntryPath(DesktopEntryKind kind, const char* xdgHome, const char* home) {
  const bool autostart = kind == DesktopEntryKind::Autostart;
  const fs::path folder = Folder(xdgHome, home, autostart ? ".config" : ".local/share");
  if (folder.empty()) return {};
  // For example Menu, xdgHome null and home "/home/op" give
  // "/home/op/.local/share/applications/velkaro.desktop".
  return folder / (autostart ? "autostart" : "applications") / kDesktopEntryFileName;
}

std::string DesktopExecValue(const std::vector<std::string>& arguments) {
  std::string exec;
  for (const std::string& argument : arguments) {
    // One argument with a control character empties the whole value, which DesktopEntryText takes
    // as failure.
    if (HasControl(argument)) return "";
    if (!exec.empty()) exec += ' ';
    exec += '"';
    for (const char c : argument) {
      // Quoting escapes come first and StringValue then doubles every backslash, so an argument
      // a$b becomes "a\$b" and is written as "a\\$b".
      if (c == '"' || c == '`' || c == '$' || c == '\\') exec += '\\';
      if (c == '%') exec += '%';
      exec += c;
    }
    exec += '"';
  }
  return StringValue(exec);
}

std::string DesktopEntryText(DesktopEntryKind kind, const fs::path& executable, const fs::path& configPath,
                             const fs::path& icon) {
  const std::string exec = DesktopExecValue({Utf8FromPath(executable), "--config", Utf8FromPath(configPath)});
  const std::string iconText = Utf8FromPath(icon);
  // The icon is no Exec argument, so it gets only the string-value escaping.
  if (exec.empty() || HasControl(iconText)) return "";
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=VELKARO\n"
      "GenericName=Шлюз OPC-TCP/IP\n"
      "Comment=" + std::string(kAboutDescription) + "\n"
      "Exec=" + exec + "\n"
      "Icon=" + StringValue(iconText) + "\n"
      "Terminal=false\n"
      "StartupNotify=false\n";
  // Only the menu entry gets a category, and only the autostart entry gets the GNOME autostart
  // key.
  if (kind == DesktopEntryKind::Menu)
    text += "Categories=Network;\n";
  else
    text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

Status WriteDesktopEntry(const fs::path& path, std::string_view text) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return SystemFailure(error);
  fs::path fresh = path;
  fresh += ".new";
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    // The flush inside the check makes a failed final write show here; the partial ".new" file is
    // then removed, keeping the first failure's reason.
    if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) {
      Status failure = SystemFailure(std::error_code(errno, std::generic_category()));
      fs::remove(fresh, error);
      return failure;
    }
  }
  // The old entry stays as it was until this rename replaces it; if the rename fails, the ".new"
  // file is removed.
  fs::rename(fresh, path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(fresh, ignored);
    return SystemFailure(error);
  }
  return Status::Ok();
}

Status RemoveDesktopEntry(const fs::path& path) {
  std::error_code error;
  // std::filesystem::remove sets no error for a path that does not exist, so a missing entry gives
  // Ok.
  fs::remove(path, error);
  return error ? SystemFailure(error) : Status::Ok();
}

}  // namespace velkaro::ui
