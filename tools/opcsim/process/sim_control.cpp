/*
 * Runs the control verbs against a live simulator. A ControlSession connects to the ProgID's
 * socket and says Hello as a control client. RunControl then maps each verb to one request and
 * reply through Call. Get and dump print item lines, watch prints events until the server closes
 * the connection, and stop waits for that close. Each failure is told once on err, where it is
 * found, and its exit status is passed up unchanged.
 */
#include "tools/opcsim/process/sim_control.h"

#include <optional>
#include <string>

#include "opc/sim/sim_channel.h"
#include "opc/sim/sim_protocol.h"
#include "tools/opcsim/sim_value_text.h"

namespace velkaro::opcsim::process {

namespace {

namespace sim = opc::sim;
using sim::ChannelStatus;
using sim::MessageType;

// Any value outside the three causes prints "? " instead of failing the line.
std::string_view WatchPrefix(sim::WatchCause cause) {
  switch (cause) {
    case sim::WatchCause::Set:
      return "set ";
    case sim::WatchCause::Quality:
      return "quality ";
    case sim::WatchCause::Write:
      return "write ";
  }
  return "? ";
}

// One control session: the connection and the way its failures are told.
class ControlSession {
 public:
  // The command is held by reference, so it must outlive the session; RunControl keeps both within
  // one call.
  ControlSession(const Command& command, std::ostream& err, std::chrono::milliseconds replyWait)
      : command_(command), err_(err), replyWait_(replyWait) {}

  // A socket with no server behind it gives NoServer. Otherwise a server that rejects the protocol
  // version answers the Hello with a failed hr, which becomes Refused.
  ExitStatus Connect(const std::filesystem::path& socketPath) {
    channel_ = sim::SimChannel::Connect(socketPath, replyWait_);
    if (!channel_) {
      err_ << "velkaro-opcsim: no live server for " << command_.progId << " (" << socketPath.string() << ")\n";
      return ExitStatus::NoServer;
    }
    sim::StatusReply reply;
    return Call(MessageType::Hello, sim::Hello{sim::kProtocolVersion, sim::ClientRole::Control}, reply);
  }

  // ExitStatus::Done with reply filled in, or the failure, told on err.
  template <class Request, class Reply>
  ExitStatus Call(MessageType type, const Request& request, Reply& reply) {
    const ChannelStatus status =
        channel_->Call(type, request, reply, replyWait_, [](const sim::Frame&) { return false; });
    // On a transport failure the reply was not filled in, so its hr is not looked at.
    if (status != ChannelStatus::Ok) return Lost(status);
    if (opc::Failed(reply.hr)) {
      err_ << "velkaro-opcsim: the server of " << command_.progId << " refused the request: " << HresultText(reply.hr)
           << "\n";
      return ExitStatus::Refused;
    }
    return ExitStatus::Done;
  }

  // Every transport failure, timed out or otherwise, ends as NoServer with one line on err.
  ExitStatus Lost(ChannelStatus status) {
    err_ << "velkaro-opcsim: connection to the server of " << command_.progId
         << (status == ChannelStatus::TimedOut ? " timed out\n" : " lost\n");
    return ExitStatus::NoServer;
  }

  sim::SimChannel& channel() { return *channel_; }
  std::chrono::milliseconds replyWait() const { return replyWait_; }

 private:
  const Command& command_;
  std::ostream& err_;
  const std::chrono::milliseconds replyWait_;
  // Empty until Connect succeeds; channel() must not be called before that.
  std::optional<sim::SimChannel> channel_;
};

ExitStatus Watch(ControlSession& session, std::ostream& out, std::ostream& err, const std::string& progId) {
  sim::StatusReply reply;
  if (const ExitStatus status = session.Call(MessageType::Watch, sim::WatchRequest{}, reply);
      status != ExitStatus::Done)
    return status;
  out << "watching " << progId << std::endl;
  for (;;) {
    sim::Frame frame;
    // Waits without limit, because events may be far apart.
    const ChannelStatus status = session.channel().Receive(frame, sim::Deadline::max());
    // The server closing the connection is the normal end of a watch.
    if (status == ChannelStatus::Closed) {
      err << "velkaro-opcsim: the server of " << progId << " has stopped\n";
      return ExitStatus::Done;
    }
    sim::WatchEvent event;
    // An error status, a frame other than a WatchEvent, or a body that does not decode all end the
    // watch as a broken connection.
    if (status != ChannelStatus::Ok || frame.type != static_cast<uint32_t>(MessageType::WatchEvent) ||
        !sim::DecodeBody(frame.body, event))
      return session.Lost(ChannelStatus::Broken);
    out << WatchPrefix(event.cause) << ItemLine(event.item.itemId, event.item.quality, event.item.value)
        << (event.cause == sim::WatchCause::Write && !event.changed ? ", unchanged" : "") << std::endl;
  }
}

// Waits until the stopped server has let go of its ProgID and closed the connection.
ExitStatus AwaitStop(ControlSession& session) {
  sim::Frame frame;
  // Bounded by replyWait. Closed in time means Done, while a timeout, or any frame arriving
  // instead of the close, is reported as lost.
  const ChannelStatus status = session.channel().Receive(frame, std::chrono::steady_clock::now() + session.replyWait());
  return status == ChannelStatus::Closed ? ExitStatus::Done : session.Lost(status);
}

}  // namespace

ExitStatus RunControl(const Command& command, const std::filesystem::path& socketPath, std::ostream& out,
                      std::ostream& err, std::chrono::milliseconds replyWait) {
  ControlSession session(command, err, replyWait);
  if (const ExitStatus status = session.Connect(socketPath); status != ExitStatus::Done) return status;
  // Shared by the verbs whose replies carry nothing but an hr.
  sim::StatusReply status;
  switch (command.verb) {
    case Verb::Set:
      return session.Call(MessageType::Set, sim::SetRequest{command.itemId, command.value}, status);
    case Verb::Quality:
      return session.Call(MessageType::Quality, sim::QualityRequest{command.itemId, command.quality}, status);
    case Verb::Fail:
      return session.Call(MessageType::Fail, sim::FailRequest{command.operation, command.count, command.result},
                          status);
    case Verb::Stall:
      return session.Call(MessageType::Stall, sim::StallRequest{command.operation, command.count, command.itemId},
                          status);
    case Verb::Get: {
      sim::GetReply reply;
      const ExitStatus result = session.Call(MessageType::Get, sim::GetRequest{command.itemId}, reply);
      if (result == ExitStatus::Done)
        out << ItemLine(reply.item.itemId, reply.item.quality, reply.item.value) << std::endl;
      return result;
    }
    case Verb::Dump: {
      sim::DumpReply reply;
      const ExitStatus result = session.Call(MessageType::Dump, sim::DumpRequest{}, reply);
      if (result == ExitStatus::Done)
        for (const sim::ItemSnapshot& item : reply.items)
          out << ItemLine(item.itemId, item.quality, item.value) << "\n";
      // Flushed on failure too, when nothing was written.
      out.flush();
      return result;
    }
    case Verb::Watch:
      return Watch(session, out, err, command.progId);
    case Verb::Stop: {
      const ExitStatus result = session.Call(MessageType::Stop, sim::StopRequest{}, status);
      // The Stop reply only says the request was taken; success also waits for the server to close
      // the connection.
      return result == ExitStatus::Done ? AwaitStop(session) : result;
    }
    // Serve and Help never reach here from main; any such verb is a usage error.
    default:
      return ExitStatus::Usage;
  }
}

}  // namespace velkaro::opcsim::process
