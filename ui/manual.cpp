/*
 * Places the manual beside the executable and maps each help topic to its anchor there.
 */
#include "ui/manual.h"

namespace velkaro::ui {

std::filesystem::path ManualPath(const std::filesystem::path& executable) {
  return executable.parent_path() / kManualFileName;
}

std::string_view ManualAnchor(HelpTopic topic) {
  switch (topic) {
    case HelpTopic::Contents:
      return "";
    case HelpTopic::Settings:
      return "settings";
  }
  // Reached only for a value outside the listed topics, which then opens the page's top.
  return "";
}

}  // namespace velkaro::ui
