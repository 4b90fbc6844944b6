// The file operations of the event log: creating it, appending a line, and cutting it back to a
// size limit by dropping its oldest whole lines.
//
// Plain functions on a path (any characters, on Windows too); none keeps the file open when it returns. They do not lock: the
// caller serialises every operation on one file (EventLog holds its mutex around them). Errors
// come back as false and leave the file as it was; nothing throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace velkaro {

// True when the file exists and can be opened for reading, or did not exist and was created
// empty.
[[nodiscard]] bool OpenOrCreateLogFile(const std::filesystem::path& path);

// Writes bytes at the end of an existing file and closes it. A missing file is not created:
// false, and the bytes are lost.
[[nodiscard]] bool AppendToLogFile(const std::filesystem::path& path, std::string_view bytes);

// Cuts the file back to at most limit bytes (a negative limit counts as 0) by removing its
// oldest whole lines, each ended by LF (the log's CR LF included); the result is empty when
// even the last line alone is larger. The file is left untouched when it already fits.
//
// One pass: the kept tail is found from the end and copied once into "<path>.trim" beside the
// file, which then replaces the file by rename. Whoever opens the file by name sees either the
// whole old file or the whole new one, also when this process dies midway; a leftover
// "<path>.trim" is overwritten by the next cut. The new file keeps the old one's permissions.
// False when the file cannot be read or the replacement cannot be written or renamed
// (for example in a directory this process may not write to); the file then stays as it was.
[[nodiscard]] bool TrimLogFile(const std::filesystem::path& path, int64_t limit);

}  // namespace velkaro
