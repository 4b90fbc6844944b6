// ReadFileVersion: the file version an executable carries in its version note (ui/version_note.h).
//
// Reads the file on each call; any thread.
#pragma once

#include <filesystem>
#include <string>

namespace velkaro::ui {

// The version text of the executable at path (its ELF version note, up to the terminating
// zero), or the empty text when the file cannot be read, is no 64-bit ELF file of this machine's
// byte order, or has no version note.
std::string ReadFileVersion(const std::filesystem::path& path);

}  // namespace velkaro::ui
