// ReadFileVersion: the file version an executable carries: on Windows its VERSIONINFO resource,
// on Linux its version note (ui/version_note.h). The build writes both from the project's one
// version number.
//
// Reads the file on each call; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace velkaro::ui {

// The version text of the executable at path, or the empty text when the file cannot be read or
// carries no version.
// - Windows: the FileVersion string of the version resource, looked up under the resource's
//   first translation only ("\StringFileInfo\041904E3\FileVersion" for language 0x0419 with code
//   page 1251), up to its terminating zero.
// - Linux: the text of its ELF version note, up to the terminating zero; a file that is no 64-bit
//   ELF file of this machine's byte order has none.
std::string ReadFileVersion(const std::filesystem::path& path);

// The key of a translation's string table: the language, then the code page, as eight upper-case
// hexadecimal digits ("041904E3" for 0x0419 and 1251).
std::string TranslationKey(uint16_t language, uint16_t codePage);

}  // namespace velkaro::ui
