// How the running program was started: its arguments and the path of its own executable, the
// same on both platforms.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velkaro {

// The arguments after the program's name, as UTF-8. Linux passes argv through; Windows reads the
// wide command line (argv there is in the ANSI code page and may have lost characters).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The full path of the running executable (/proc/self/exe, GetModuleFileNameW); argv0 made
// absolute where the system cannot tell.
std::filesystem::path ExecutablePath(const char* argv0);

}  // namespace velkaro
