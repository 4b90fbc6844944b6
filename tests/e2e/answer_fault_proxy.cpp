#include "tests/e2e/answer_fault_proxy.h"

#include <poll.h>

#include <random>
#include <span>

#include "link/peer_protocol.h"
#include "link/value_frame.h"
#include "tests/support/value_frames.h"

namespace velkaro::test {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kPeerWait{5000};
constexpr size_t kOversizedBytes = 70u << 20;
constexpr uint32_t kForeignRecords = 1'000'000;

bool IsCommand(const std::string& line, std::string_view command) {
  return peer_protocol::AsciiUpper(line) == command;
}

// Where to cut: at least one byte goes and one stays, and the bytes that stay never make a frame
// the gateway must take (a cut frame whose remaining records happen to check out is a shorter
// frame by the rules of the wire, so such a cut would test nothing).
size_t CutPosition(const ByteBuffer& answer, std::mt19937& random) {
  while (true) {
    const size_t cut = std::uniform_int_distribution<size_t>(1, answer.size() - 1)(random);
    const auto kept = std::span<const uint8_t>(answer).first(cut);
    const size_t records = RecordCount(kept);
    if (records < 3) return cut;
    double expected = 0.0;
    for (size_t position = records; position-- > 0;) {
      if (RecordAt(kept, position).id == ChecksumRecordId) {
        expected = RecordAt(kept, position).value;
        break;
      }
    }
    if (static_cast<double>(FrameChecksum(kept.first((records - 2) * kValueRecordSize))) != expected) return cut;
  }
}

ByteBuffer ForeignRecordsFrame(double uptime) {
  std::vector<ValueRecord> records;
  records.reserve(kForeignRecords);
  // Positions from 1000 up in every kind's range: the gateway's lists are far shorter.
  const int32_t bases[] = {kAsynchronousIdBase, kSynchronousIdBase, kAsynchronousLoadedIdBase};
  for (uint32_t i = 0; i < kForeignRecords; ++i)
    records.push_back({-1.0 - i, bases[i % 3] + 1000 + static_cast<int32_t>(i / 3)});
  return MakeFrame(uptime, records);
}

}  // namespace

AnswerFaultProxy::AnswerFaultProxy(uint16_t peerPort)
    : peerPort_(peerPort), acceptor_([this](TcpSocket& gateway) { Relay(gateway); }) {}

void AnswerFaultProxy::HoldUntilClosed(TcpSocket& gateway) {
  ByteBuffer ignored;
  while (!acceptor_.Stopping()) {
    ignored.clear();
    const IoOutcome outcome = gateway.ReadToEnd(ignored, 1u << 20, 200ms);
    if (outcome != IoOutcome::TimedOut) return;
  }
}

void AnswerFaultProxy::Relay(TcpSocket& gateway) {
  if (fault_ == AnswerFault::NoGreeting) {
    ++spoiled_;
    HoldUntilClosed(gateway);
    return;
  }
  TcpSocket peer;
  std::string greeting;
  if (peer.Connect("127.0.0.1", peerPort_, kPeerWait) != IoOutcome::Ok ||
      peer.ReadLine(greeting, kPeerWait) != IoOutcome::Ok)
    return;
  std::string command;
  if (gateway.SendAll(greeting + "\r\n", kPeerWait) != IoOutcome::Ok ||
      gateway.ReadLine(command, kPeerWait) != IoOutcome::Ok)
    return;  // a probe ends here
  const AnswerFault fault = IsCommand(command, peer_protocol::kValuesCommand) ? fault_.load() : AnswerFault::None;
  if (fault == AnswerFault::SilentAfterRequest) {
    ++spoiled_;
    HoldUntilClosed(gateway);
    return;
  }
  std::string request = command + "\r\n";
  if (IsCommand(command, peer_protocol::kSectionCommand)) {
    std::string section;
    if (gateway.ReadLine(section, kPeerWait) != IoOutcome::Ok) return;
    request += section + "\r\n";
  }
  ByteBuffer answer;
  if (peer.SendAll(request, kPeerWait) != IoOutcome::Ok ||
      peer.ReadToEnd(answer, peer_protocol::kMaxValuesAnswer, kPeerWait) != IoOutcome::Ok)
    return;
  // An empty answer (the peer's link not in order) carries nothing to spoil.
  if (fault == AnswerFault::None || RecordCount(answer) < 3) {
    static_cast<void>(gateway.SendAll(answer, kPeerWait));
    return;
  }
  ++spoiled_;
  SendSpoiled(gateway, std::move(answer), fault);
}

// Each answer is the connection's last write: the connection ends after it, whatever it came to.
void AnswerFaultProxy::SendSpoiled(TcpSocket& gateway, ByteBuffer answer, AnswerFault fault) {
  switch (fault) {
    case AnswerFault::Trickle:
      for (uint8_t byte : answer) {
        if (acceptor_.Stopping() || gateway.SendAll(std::span<const uint8_t>(&byte, 1), kPeerWait) != IoOutcome::Ok)
          return;
        // A second between bytes, cut short when the gateway gives up and closes.
        pollfd closed{static_cast<int>(gateway.Fd()), POLLRDHUP, 0};
        if (::poll(&closed, 1, 1000) != 0) return;
      }
      return;
    case AnswerFault::CutAtRandomByte: {
      std::mt19937 random(std::random_device{}());
      answer.resize(CutPosition(answer, random));
      static_cast<void>(gateway.SendAll(answer, kPeerWait));
      return;
    }
    case AnswerFault::WrongChecksum: {
      const size_t last = RecordCount(answer) - 1;
      std::vector<ValueRecord> records = FrameRecords(answer);
      answer.resize(last * kValueRecordSize);
      AppendRecord(answer, {static_cast<double>((static_cast<int>(records[last].value) + 1) % 256), ChecksumRecordId});
      static_cast<void>(gateway.SendAll(answer, kPeerWait));
      return;
    }
    case AnswerFault::Oversized: {
      ByteBuffer oversized(kOversizedBytes, 0);
      static_cast<void>(gateway.SendAll(oversized, kPeerWait));
      return;
    }
    case AnswerFault::MillionForeignRecords:
      static_cast<void>(gateway.SendAll(ForeignRecordsFrame(RecordAt(answer, kUptimeRecord).value), kPeerWait));
      return;
    case AnswerFault::None:
    case AnswerFault::NoGreeting:
    case AnswerFault::SilentAfterRequest:
      break;
  }
}

}  // namespace velkaro::test
