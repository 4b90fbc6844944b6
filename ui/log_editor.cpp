/*
 * Chooses the program that shows the log: $VISUAL, then $EDITOR, then xdg-open, with empty
 * counting as unset.
 */
#include "ui/log_editor.h"

namespace velkaro::ui {

std::string LogEditorProgram(const char* visual, const char* editor) {
  if (visual != nullptr && *visual != '\0') return visual;
  if (editor != nullptr && *editor != '\0') return editor;
  return "xdg-open";
}

}  // namespace velkaro::ui
