// Follows the event log for the window that shows it: the end of the file at first, then the lines
// appended since, and the end of the file anew when the file was rewritten (the gateway trims its
// oldest lines by writing the rest into a new file) or when it appears, shrinks or goes.
//
// The log holds Windows-1251 lines ended by CR LF; the text given out is UTF-8 with each line
// ended by "\n". A line still being written, without its line end yet, is held back until it is
// whole. Each Read opens the file, reads what it needs (the new bytes and the few already given,
// which tell an append from a rewrite) and closes it, so the gateway's writes and trims are never
// held up. One thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

namespace velkaro::ui {

class LogTail {
 public:
  // At most this many bytes from the file's end are shown when it is read afresh: the log's own
  // limit (LogSize) is usually far smaller.
  static constexpr uint64_t kMaxShownBytes = 4 * 1024 * 1024;

  explicit LogTail(std::filesystem::path file);

  struct Change {
    bool restart = false;  // text replaces everything given before (the first Read is one)
    bool present = true;   // whether the file exists and can be read
    std::string text;      // whole lines, UTF-8, each ended by "\n"; empty when nothing is new
  };

  Change Read();

  const std::filesystem::path& File() const { return file_; }

 private:
  // The end of the file afresh: its last kMaxShownBytes at most, from a line's start.
  Change ReadEnd(std::ifstream& in, uint64_t size);
  // Gives out the whole lines of bytes, which begin at byte start of the file, as a restart.
  Change Restart(std::string bytes, uint64_t start, bool present);

  std::filesystem::path file_;
  bool started_ = false;
  bool present_ = false;
  uint64_t taken_ = 0;     // bytes of the file given out: through the last whole line
  std::string lastBytes_;  // the file's bytes just before taken_ (at most kCheckBytes)
};

}  // namespace velkaro::ui
