/*
 * Builds the about text's version label from the executable's file version.
 */
#include "ui/about_text.h"

#include "ui/file_version.h"

namespace velkaro::ui {

std::string AboutVersionLabel(const std::filesystem::path& executable) {
  return "Версия: " + ReadFileVersion(executable);
}

}  // namespace velkaro::ui
