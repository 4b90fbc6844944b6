// The console of a GUI program on Windows. velkaro.exe is a GUI program: started from a console
// without redirection it has no standard output or error, and --help, --version and the notices of
// a headless run would go nowhere. Main thread only, except where said.
#pragma once

#include <cstdio>
#include <functional>
#include <string_view>

namespace velkaro {

// Connects stdout and stderr, each unless it already has a handle of its own (redirected to a
// file or a pipe), to the console of the program that started this one, if that has a console.
// True when a console was attached.
[[nodiscard]] bool AttachParentConsole();

// Ctrl+C, Ctrl+Break and the closing of the attached console stop the program in order:
// requestStop runs on the console's handler thread and must only post the stop to the main
// thread. For a closing console (whose processes Windows ends once the handler returns) the
// handler then waits, at most four seconds, for Stopped. Install once.
void StopOnConsoleEvents(std::function<void()> requestStop);
// Tells a waiting handler that the orderly stop has ended. Any thread.
void Stopped();

// Writes UTF-8 text to stream: as characters to a console (which would show UTF-8 bytes in its
// own code page), as the bytes themselves to a file or a pipe.
void WriteText(std::FILE* stream, std::string_view utf8);

}  // namespace velkaro
