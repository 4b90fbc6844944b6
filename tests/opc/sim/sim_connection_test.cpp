// SimConnection against a scripted server end on a Unix socket: notices that arrive before a
// call's reply, and notices that arrive while the event loop watches the socket, reach the sink
// in order and each with exactly its own stream, also when streams of other lengths went before.
// A server that sends in pieces: a call whose reply streams in behind a large notice outlasts its
// reply wait and succeeds; one whose server trickles bytes fails near its reply wait. A long
// silence within the reply wait ends nothing; a silence as long as it ends the call.
// And the channel beneath it: what TakeBuffered takes without reading the socket.
#include "opc/sim/sim_connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "opc/data_stream.h"
#include "tests/support/manual_event_loop.h"
#include "tests/support/temp_dir.h"

namespace velkaro::opc::sim {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kAdvise = 7;
constexpr uint32_t kServerGroup = 3;

struct Received {
  uint32_t format = 0;
  std::vector<uint8_t> stream;
  bool operator==(const Received&) const = default;
};

class CopyingSink final : public AdviseSink {
 public:
  void OnDataChange(uint32_t format, std::span<const uint8_t> block) override {
    received.push_back({format, {block.begin(), block.end()}});
  }
  std::vector<Received> received;
};

// A data stream of `count` items whose values start at `first`.
std::vector<uint8_t> Stream(StreamLayout layout, uint32_t count, double first) {
  std::vector<StreamItem> items;
  for (uint32_t i = 0; i < count; ++i) items.push_back({i, 0xC0, 0, Variant::R8(first + i)});
  return EncodeDataStream(layout, StreamHeader{kServerGroup, 0, S_OK}, items);
}

class SimConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 2), 0);
    auto channel = SimChannel::Connect(path, 1s);
    ASSERT_TRUE(channel);
    server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(server, 0);
    connection = std::make_shared<SimConnection>(loop, std::move(*channel), replyWait);
    connection->WatchInput();
    connection->AddAdvise(kAdvise, kServerGroup, sink);
  }

  void TearDown() override {
    connection.reset();  // ends a pacer still sending: its next send fails
    if (pacer.joinable()) pacer.join();
    loop.ProcessPendingOnce();  // the retired channel and watch
    if (server >= 0) ::close(server);
    if (listener >= 0) ::close(listener);
  }

  // Sends a frame from the server end; the tests' frames fit into the socket's buffer.
  void Send(const std::vector<uint8_t>& frame) {
    ASSERT_EQ(::send(server, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
  }

  void SendNotice(uint32_t format, const std::vector<uint8_t>& stream) {
    Send(NoticeFrame(format, stream));
  }

  static std::vector<uint8_t> NoticeFrame(uint32_t format, const std::vector<uint8_t>& stream) {
    return EncodeFrame(static_cast<uint32_t>(MessageType::DataChange), DataChangeNotice{kAdvise, format, stream});
  }

  // Sends bytes from the server end on a thread of its own, `piece` bytes at a time with `gap`
  // before each piece, until all are sent or the client has closed the connection.
  void SendInPieces(std::vector<uint8_t> bytes, size_t piece, std::chrono::milliseconds gap) {
    pacer = std::thread([this, bytes = std::move(bytes), piece, gap] {
      for (size_t sent = 0; sent < bytes.size();) {
        std::this_thread::sleep_for(gap);
        const size_t size = std::min(piece, bytes.size() - sent);
        if (::send(server, bytes.data() + sent, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) return;
        sent += size;
      }
    });
  }

  // Answers the first `answered` requests on a thread of its own, each with a Write reply of
  // `replyItems` errors tagged with the request's first handle, then closes its end. It reads a
  // request whole before it sends its reply, and the reply whole before it reads on: a client
  // that sends ahead without reading would block both.
  void AnswerWrites(size_t answered, size_t replyItems) {
    pacer = std::thread([this, answered, replyItems] {
      std::vector<uint8_t> header(kHeaderLength), body;
      for (size_t i = 0; i < answered; ++i) {
        if (::recv(server, header.data(), header.size(), MSG_WAITALL) != static_cast<ssize_t>(header.size())) return;
        body.resize(header[0] | header[1] << 8 | header[2] << 16 | size_t{header[3]} << 24);
        if (::recv(server, body.data(), body.size(), MSG_WAITALL) != static_cast<ssize_t>(body.size())) return;
        WriteRequest request;
        if (!DecodeBody(body, request) || request.serverHandles.empty()) return;
        WriteReply reply{S_OK, std::vector<HRESULT>(replyItems, static_cast<HRESULT>(request.serverHandles[0]))};
        const std::vector<uint8_t> frame = EncodeFrame(ReplyType(MessageType::Write), reply);
        if (::send(server, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) return;
      }
      ::shutdown(server, SHUT_RDWR);
    });
  }

  // A series of `count` Write calls of `items` items each, the i-th with every handle i; the
  // first error of each reply taken goes into firstErrors.
  HRESULT WriteSeries(size_t count, size_t items, std::vector<HRESULT>& firstErrors) {
    const std::vector<Variant> values(items, Variant::R8(0.5));
    std::vector<uint32_t> handles;
    WriteReply reply;
    return connection->CallSeries(
        MessageType::Write, count,
        [&](size_t i, std::vector<uint8_t>& frame) {
          handles.assign(items, static_cast<uint32_t>(i));
          frame = EncodeFrame(static_cast<uint32_t>(MessageType::Write), WriteRequestView{kServerGroup, handles, values},
                              std::move(frame));
        },
        [&](size_t i, const Frame& frame) {
          if (!DecodeBody(frame.body, reply) || reply.errors.empty() || i != firstErrors.size()) return false;
          firstErrors.push_back(reply.errors.front());
          return true;
        });
  }

  // Handles messages until the sink holds `count` notices or 5 s have passed.
  bool PumpUntilReceived(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (sink->received.size() < count && std::chrono::steady_clock::now() < deadline) {
      loop.ProcessPendingOnce();
      std::this_thread::sleep_for(1ms);
    }
    return sink->received.size() >= count;
  }

  std::chrono::milliseconds replyWait = 5s;
  test::TempDir directory;
  const std::string path = (directory.path() / "Scripted.Server.sock").string();
  int listener = -1;
  int server = -1;
  test::ManualEventLoop loop;
  std::shared_ptr<CopyingSink> sink = std::make_shared<CopyingSink>();
  std::shared_ptr<SimConnection> connection;
  std::thread pacer;
};

// A reply wait of one second; the pieces come well within it, one after the other.
class PacedServerTest : public SimConnectionTest {
 protected:
  PacedServerTest() { replyWait = 1s; }

  static std::vector<uint8_t> ReplyFrame() {
    return EncodeFrame(static_cast<uint32_t>(MessageType::RemoveGroup) | kReplyBit, StatusReply{S_OK});
  }

  HRESULT CallRemoveGroup() {
    StatusReply reply;
    return connection->Call(MessageType::RemoveGroup, RemoveGroupRequest{kServerGroup, false}, reply);
  }
};

TEST_F(SimConnectionTest, NoticesBeforeAReplyComeInOrderEachWithItsOwnStream) {
  const std::vector<uint8_t> longer = Stream(StreamLayout::WithTimeStamps, 300, 1);
  const std::vector<uint8_t> shorter = Stream(StreamLayout::WithoutTimeStamps, 2, 1000);
  SendNotice(cfOpcStmFormatDataTime, longer);
  SendNotice(cfOpcStmFormatData, shorter);
  Send(EncodeFrame(static_cast<uint32_t>(MessageType::RemoveGroup) | kReplyBit, StatusReply{S_OK}));

  StatusReply reply;
  ASSERT_EQ(connection->Call(MessageType::RemoveGroup, RemoveGroupRequest{kServerGroup, false}, reply), S_OK);
  EXPECT_EQ(reply.hr, S_OK);
  EXPECT_TRUE(sink->received.empty());  // never inside the call
  ASSERT_TRUE(PumpUntilReceived(2));
  EXPECT_EQ(sink->received[0], (Received{cfOpcStmFormatDataTime, longer}));
  EXPECT_EQ(sink->received[1], (Received{cfOpcStmFormatData, shorter}));
}

TEST_F(SimConnectionTest, LaterNoticesOfEveryLengthArriveWhole) {
  // Lengths that grow and shrink, so that each buffer handed on has held a stream of another length.
  const std::vector<uint8_t> streams[] = {
      Stream(StreamLayout::WithTimeStamps, 5, 1),   Stream(StreamLayout::WithTimeStamps, 400, 10),
      Stream(StreamLayout::WithTimeStamps, 1, 20),  Stream(StreamLayout::WithoutTimeStamps, 50, 30),
      Stream(StreamLayout::WithTimeStamps, 0, 40),  Stream(StreamLayout::WithTimeStamps, 400, 50),
  };
  for (size_t i = 0; i < std::size(streams); ++i) {
    SendNotice(cfOpcStmFormatDataTime, streams[i]);
    ASSERT_TRUE(PumpUntilReceived(i + 1)) << i;
    EXPECT_EQ(sink->received[i], (Received{cfOpcStmFormatDataTime, streams[i]})) << i;
  }
}

TEST_F(PacedServerTest, ReplyBehindALargeNoticeIsWaitedForWhileTheNoticeStreamsIn) {
  // About 3 MB in 15 pieces 100 ms apart: the whole takes half as long again as the reply wait,
  // and the bytes earn the call several seconds beyond it.
  const std::vector<uint8_t> stream = Stream(StreamLayout::WithTimeStamps, 100'000, 1);
  std::vector<uint8_t> bytes = NoticeFrame(cfOpcStmFormatDataTime, stream);
  ASSERT_GT(bytes.size(), 2 * kSlowestServerBytesPerSecond);
  const std::vector<uint8_t> reply = ReplyFrame();
  bytes.insert(bytes.end(), reply.begin(), reply.end());
  const size_t piece = bytes.size() / 15 + 1;
  SendInPieces(std::move(bytes), piece, 100ms);

  EXPECT_EQ(CallRemoveGroup(), S_OK);
  ASSERT_TRUE(PumpUntilReceived(1));
  EXPECT_EQ(sink->received[0], (Received{cfOpcStmFormatDataTime, stream}));
}

TEST_F(PacedServerTest, ServerTricklingBytesFailsTheCall) {
  // A byte every 20 ms never leaves the wait idle, but earns next to nothing: the call ends near
  // its reply wait, long before the seconds this notice and its reply take.
  std::vector<uint8_t> bytes = NoticeFrame(cfOpcStmFormatDataTime, Stream(StreamLayout::WithTimeStamps, 20, 1));
  ASSERT_GT(bytes.size(), 250u);
  const std::vector<uint8_t> reply = ReplyFrame();
  bytes.insert(bytes.end(), reply.begin(), reply.end());
  SendInPieces(std::move(bytes), 1, 20ms);

  EXPECT_EQ(CallRemoveGroup(), RPC_E_DISCONNECTED);
  EXPECT_FALSE(connection->IsOpen());
}

// A reply wait long enough that a waiting receive blocks in slices before it polls its last second.
class LongWaitServerTest : public PacedServerTest {
 protected:
  LongWaitServerTest() { replyWait = 2500ms; }
};

TEST_F(LongWaitServerTest, ReplyAfterASilenceLongerThanOneBlockingReceiveIsTaken) {
  SendInPieces(ReplyFrame(), ReplyFrame().size(), 1500ms);
  EXPECT_EQ(CallRemoveGroup(), S_OK);
}

TEST_F(LongWaitServerTest, SilentServerFailsTheCallNoEarlierThanItsReplyWait) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CallRemoveGroup(), RPC_E_DISCONNECTED);
  EXPECT_GE(std::chrono::steady_clock::now() - start, replyWait);
  EXPECT_FALSE(connection->IsOpen());
}

TEST_F(SimConnectionTest, SeriesOutgrowingTheSocketBuffersGetsEveryReplyInOrder) {
  // Requests of about 1.3 MB and replies of 400 kB, far beyond what the socket holds, from a
  // server that answers only once it has read a request whole and reads on only once its reply
  // is sent; more calls than the series sends ahead.
  constexpr size_t kCalls = SimChannel::kCallsAhead + 4;
  AnswerWrites(kCalls, 100'000);
  std::vector<HRESULT> firstErrors;
  ASSERT_EQ(WriteSeries(kCalls, 100'000, firstErrors), S_OK);
  ASSERT_EQ(firstErrors.size(), kCalls);
  for (size_t i = 0; i < kCalls; ++i) EXPECT_EQ(firstErrors[i], static_cast<HRESULT>(i));
  EXPECT_TRUE(connection->IsOpen());
}

TEST_F(SimConnectionTest, SeriesWhoseServerEndsPartWayEndsTheSessionAfterTheRepliesThatCame) {
  AnswerWrites(3, 1);
  std::vector<HRESULT> firstErrors;
  EXPECT_EQ(WriteSeries(10, 1, firstErrors), RPC_E_DISCONNECTED);
  EXPECT_EQ(firstErrors, (std::vector<HRESULT>{0, 1, 2}));
  EXPECT_FALSE(connection->IsOpen());
}

TEST_F(SimConnectionTest, TakeBufferedTakesOnlyFramesAlreadyReadFromTheSocket) {
  auto channel = SimChannel::Connect(path, 1s);
  ASSERT_TRUE(channel);
  const int end = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(end, 0);
  const std::vector<uint8_t> reply = EncodeFrame(static_cast<uint32_t>(MessageType::RemoveGroup) | kReplyBit, StatusReply{S_OK});
  const std::vector<uint8_t> notice =
      EncodeFrame(static_cast<uint32_t>(MessageType::DataChange), DataChangeNotice{kAdvise, cfOpcStmFormatData, {}});
  std::vector<uint8_t> both = reply;
  both.insert(both.end(), notice.begin(), notice.end());
  ASSERT_EQ(::send(end, both.data(), both.size(), MSG_NOSIGNAL), static_cast<ssize_t>(both.size()));

  Frame frame;
  EXPECT_EQ(channel->TakeBuffered(frame), ChannelStatus::NoFrame);  // both still on the socket
  ASSERT_EQ(channel->Receive(frame, std::chrono::steady_clock::now() + 5s), ChannelStatus::Ok);
  EXPECT_EQ(frame.type, static_cast<uint32_t>(MessageType::RemoveGroup) | kReplyBit);
  ASSERT_EQ(channel->TakeBuffered(frame), ChannelStatus::Ok);  // read along with the reply
  EXPECT_EQ(frame.type, static_cast<uint32_t>(MessageType::DataChange));
  EXPECT_EQ(channel->TakeBuffered(frame), ChannelStatus::NoFrame);
  ::close(end);
}

}  // namespace
}  // namespace velkaro::opc::sim
