// Which program "Открыть протокол" starts to show the event log.
//
// Pure function of its arguments; any thread.
#pragma once

#include <string>

namespace velkaro::ui {

// The editor program: visual ($VISUAL) when set and not empty, else editor ($EDITOR) likewise,
// else "xdg-open". The program is started without a shell, so the text names one program and
// carries no arguments of its own; the log path is its one argument. A null pointer is unset.
std::string LogEditorProgram(const char* visual, const char* editor);

}  // namespace velkaro::ui
