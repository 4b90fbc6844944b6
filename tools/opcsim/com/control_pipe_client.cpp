/*
 * Runs one control command as a client of the pipe. The arguments are joined by TAB into one
 * request line, reply lines are copied to out until the "result 0x" line, and its HRESULT picks
 * the exit status. watch echoes its greeting and then every event until the connection ends. stop
 * also waits for the server to close. One deadline, replyWait from the start, bounds opening,
 * writing and each reply read except watch's events.
 */
#include "tools/opcsim/com/control_pipe_client.h"

#include <cstdlib>
#include <optional>

#include "tools/opcsim/com/control_pipe.h"
#include "tools/opcsim/sim_value_text.h"

namespace velkaro::opcsim::com {

namespace {

constexpr std::string_view kResultPrefix = "result 0x";

std::string RequestLine(const std::vector<std::string>& args) {
  std::string line;
  // Arguments "get", "P", "X" become "get\tP\tX\n".
  for (const std::string& arg : args) line += (line.empty() ? "" : "\t") + arg;
  return line + "\n";
}

ExitStatus Lost(const ControlPipe& pipe, const Command& command, std::ostream& err) {
  err << "velkaro-opcsim: connection to the server of " << command.progId
      << (pipe.closed() ? " lost\n" : " timed out\n");
  return ExitStatus::NoServer;
}

}  // namespace

ExitStatus RunPipeControl(const std::vector<std::string>& args, const Command& command, std::ostream& out,
                          std::ostream& err, std::chrono::milliseconds replyWait) {
  // TAB and LF separate the request's fields, so an argument holding either would reach the server
  // split; such a command is refused before connecting.
  for (const std::string& arg : args)
    if (arg.find_first_of("\t\n") != std::string::npos) {
      err << "velkaro-opcsim: arguments cannot hold a TAB or a line break\n";
      return ExitStatus::Usage;
    }
  const auto deadline = std::chrono::steady_clock::now() + replyWait;
  std::optional<ControlPipe> pipe = ControlPipe::Open(command.progId, deadline);
  if (!pipe) {
    err << "velkaro-opcsim: no live server for " << command.progId << "\n";
    return ExitStatus::NoServer;
  }
  if (!pipe->WriteAll(RequestLine(args), deadline)) return Lost(*pipe, command, err);
  if (command.verb == Verb::Watch) {
    const std::optional<std::string> first = pipe->ReadLine(deadline);
    // A result line in place of the greeting means the server turned the watch down, and it is
    // reported as a lost connection.
    if (!first || first->rfind(kResultPrefix, 0) == 0) return Lost(*pipe, command, err);
    out << *first << std::endl;
    while (const std::optional<std::string> line = pipe->ReadLine(PipeDeadline::max())) out << *line << std::endl;
    if (!pipe->closed()) return Lost(*pipe, command, err);
    err << "velkaro-opcsim: the server of " << command.progId << " has stopped\n";
    return ExitStatus::Done;
  }
  for (;;) {
    const std::optional<std::string> line = pipe->ReadLine(deadline);
    if (!line) return Lost(*pipe, command, err);
    if (line->rfind(kResultPrefix, 0) != 0) {
      out << *line << "\n";
      continue;
    }
    // Flushed so that the lines printed so far appear before the outcome.
    out.flush();
    // The hex digits after the prefix are read as unsigned; a value with the high bit set is a
    // failure.
    const auto hr = static_cast<opc::HRESULT>(std::strtoul(line->c_str() + kResultPrefix.size(), nullptr, 16));
    if (opc::Failed(hr)) {
      err << "velkaro-opcsim: the server of " << command.progId << " refused the request: " << HresultText(hr) << "\n";
      return ExitStatus::Refused;
    }
    if (command.verb != Verb::Stop) return ExitStatus::Done;
    // A stopped server ends the connection once it no longer serves the ProgID.
    if (pipe->ReadLine(deadline) || !pipe->closed()) return Lost(*pipe, command, err);
    return ExitStatus::Done;
  }
}

}  // namespace velkaro::opcsim::com
