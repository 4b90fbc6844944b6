// The control channel of the simulator's COM server form: a local named pipe per ProgID,
// "\\.\pipe\velkaro-opcsim-PROGID", created by the serving process (remote clients refused) and
// opened by the control commands. Named pipes behave alike on Windows and under Wine, and need no
// port or file to find.
//
// The exchange, UTF-8 text lines ended by LF:
//   client → server   one request line: the command's arguments (verb, ProgID, operands, options),
//                     as on the command line, separated by TAB
//   server → client   the lines the command prints, then "result 0xHHHHHHHH" with the HRESULT;
//                     watch instead answers "watching PROGID" and then one line per event until the
//                     server stops; stop answers its result and the server ends the connection once
//                     it no longer serves the ProgID
//
// ControlPipe wraps one end of a connection with overlapped I/O, so that every wait is bounded by
// a deadline. One thread uses a ControlPipe at a time; it closes the handle when destroyed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velkaro::opcsim::com {

using PipeDeadline = std::chrono::steady_clock::time_point;
// A Windows HANDLE; the header stays free of the Windows headers, whose macros clash with the
// names of opc/hresult.h.
using PipeHandle = void*;

// The pipe's name for a ProgID given as UTF-8.
std::wstring ControlPipeName(std::string_view progIdUtf8);

class ControlPipe {
 public:
  // Takes over handle, which must have been opened for overlapped I/O.
  explicit ControlPipe(PipeHandle handle);
  ~ControlPipe();
  ControlPipe(const ControlPipe&) = delete;
  ControlPipe& operator=(const ControlPipe&) = delete;

  // The client end of ProgID's pipe; empty when no server listens (or all its instances are busy
  // past the deadline).
  static std::optional<ControlPipe> Open(std::string_view progIdUtf8, PipeDeadline deadline);

  // False when the connection broke or the deadline passed.
  [[nodiscard]] bool WriteAll(std::string_view bytes, PipeDeadline deadline);
  // The next line without its LF; empty when the connection ended or broke, or the deadline
  // passed (closed() tells an orderly end from the others).
  std::optional<std::string> ReadLine(PipeDeadline deadline);
  bool closed() const { return closed_; }

 private:
  // Waits for the overlapped operation to finish by the deadline, cancelling it otherwise.
  [[nodiscard]] bool Finish(void* overlapped, unsigned long& transferred, PipeDeadline deadline);

  PipeHandle handle_;
  PipeHandle event_;
  std::string buffered_;
  bool closed_ = false;
};

}  // namespace velkaro::opcsim::com
