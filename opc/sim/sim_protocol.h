// The protocol between the simulated OPC server (velkaro-opcsim) and its clients: the gateway's
// OPC client and the simulator's own control commands, over a Unix-domain stream socket.
//
// Framing. Every message is an 8-byte header followed by its body:
//   offset 0  uint32  body length in bytes (little-endian), at most kMaxBodyLength
//   offset 4  uint32  message type (MessageType)
// The body is the message's fields in the order its Fields function lists them, encoded as
// sim_byte_codec.h describes. A header announcing a longer body, or a body that does not decode
// exactly to its end, is a protocol error: the receiver drops the connection.
//
// Conversation. A client first sends Hello and waits for its reply; after that it sends requests,
// and the server answers each in the order they came, with a reply whose type is
// ReplyType(request type). A client may send requests before the earlier ones are answered. The server
// may push notices (DataChange to clients, WatchEvent to a control client that sent Watch) at any
// moment, also between a request and its reply, so a client reads messages until its reply comes
// and keeps the notices it meets on the way. Groups, items and advises belong to the connection
// that created them; the server removes them when that connection closes.
//
// Batches. Read and Write carry any number of handles (up to kMaxElements), so a whole group of
// 65,536 items is one round trip.
//
// Text. Item IDs and group names are Windows-1251 bytes; text values are UTF-16 (VT_BSTR).
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/variant.h"
#include "opc/hresult.h"
#include "opc/opc_server.h"
#include "opc/sim/sim_byte_codec.h"

namespace velkaro::opc::sim {

constexpr uint32_t kProtocolVersion = 1;
constexpr size_t kHeaderLength = 8;
constexpr uint32_t kMaxBodyLength = 64u << 20;

enum class MessageType : uint32_t {
  // Requests of every client.
  Hello = 1,
  // Requests of the OPC client.
  AddGroup = 2,
  RemoveGroup = 3,
  AddItems = 4,
  Read = 5,
  Write = 6,
  DAdvise = 7,
  DUnadvise = 8,
  GetStatus = 9,
  // Requests of the control commands.
  Set = 16,
  Get = 17,
  Quality = 18,
  Dump = 19,
  Watch = 20,
  Fail = 21,
  Stop = 22,
  Stall = 23,
  // Notices pushed by the server.
  DataChange = 64,
  WatchEvent = 65,
};

// Replies carry the request's type with this bit set.
constexpr uint32_t kReplyBit = 0x8000'0000u;
constexpr uint32_t ReplyType(MessageType request) { return static_cast<uint32_t>(request) | kReplyBit; }

struct FrameHeader {
  uint32_t bodyLength = 0;
  uint32_t type = 0;
};

std::array<uint8_t, kHeaderLength> EncodeHeader(const FrameHeader& header);
// nullopt when the announced body is longer than kMaxBodyLength.
std::optional<FrameHeader> DecodeHeader(std::span<const uint8_t, kHeaderLength> bytes);

// One whole frame: header and the encoded body, written into buffer (whose contents are
// dropped and whose capacity is kept, so a buffer handed back from frame to frame costs no
// fresh memory).
template <class Body>
std::vector<uint8_t> EncodeFrame(uint32_t type, const Body& body, std::vector<uint8_t> buffer = {}) {
  ByteWriter writer(std::move(buffer));
  writer.bytes().resize(kHeaderLength);
  writer(body);
  std::vector<uint8_t>& bytes = writer.bytes();
  const auto header = EncodeHeader({static_cast<uint32_t>(bytes.size() - kHeaderLength), type});
  std::copy(header.begin(), header.end(), bytes.begin());
  return std::move(bytes);
}

// Decodes a whole body; false when it is short, malformed or longer than its fields.
template <class Body>
bool DecodeBody(std::span<const uint8_t> bytes, Body& body) {
  ByteReader reader(bytes);
  reader(body);
  return reader.AtEnd();
}

enum class ClientRole : uint32_t { OpcClient = 1, Control = 2 };

// ---- Bodies. Each lists its fields once, for ByteWriter and ByteReader alike. ----

template <class M, class T>
concept BodyOf = std::same_as<std::remove_const_t<M>, T>;

template <class Io, BodyOf<ItemDef> M>
void Fields(Io& io, M& m) { io(m.accessPath, m.itemId, m.active, m.clientHandle, m.requestedType); }
template <class Io, BodyOf<ItemResult> M>
void Fields(Io& io, M& m) { io(m.serverHandle, m.canonicalType); }
template <class Io, BodyOf<ItemState> M>
void Fields(Io& io, M& m) { io(m.clientHandle, m.quality, m.value); }

// The first request of every connection. An OPC client's Hello opens its session with the server
// (what CoCreateInstance does), so it may fail like a creation; a version other than
// kProtocolVersion is refused with E_NOINTERFACE. Requests of the other role are protocol errors.
struct Hello {
  uint32_t version = kProtocolVersion;
  ClientRole role = ClientRole::OpcClient;
};
template <class Io, BodyOf<Hello> M>
void Fields(Io& io, M& m) { io(m.version, m.role); }

// The reply of every request that returns nothing but its result.
struct StatusReply {
  HRESULT hr = S_OK;
};
template <class Io, BodyOf<StatusReply> M>
void Fields(Io& io, M& m) { io(m.hr); }

// The OPC requests mirror the OpcServer and OpcGroup calls (opc/opc_server.h) field for field and
// return their results; a group handle the session does not own gives E_INVALIDARG.
struct AddGroupRequest {
  std::string name;
  bool active = true;
  uint32_t requestedUpdateRate = 0;
  uint32_t clientGroup = 0;
  float percentDeadband = 0.0f;
  uint32_t lcid = 0;
};
template <class Io, BodyOf<AddGroupRequest> M>
void Fields(Io& io, M& m) { io(m.name, m.active, m.requestedUpdateRate, m.clientGroup, m.percentDeadband, m.lcid); }
struct AddGroupReply {
  HRESULT hr = S_OK;
  uint32_t serverGroup = 0;
  uint32_t revisedUpdateRate = 0;
};
template <class Io, BodyOf<AddGroupReply> M>
void Fields(Io& io, M& m) { io(m.hr, m.serverGroup, m.revisedUpdateRate); }

struct RemoveGroupRequest {
  uint32_t serverGroup = 0;
  bool force = false;
};
template <class Io, BodyOf<RemoveGroupRequest> M>
void Fields(Io& io, M& m) { io(m.serverGroup, m.force); }

struct AddItemsRequest {
  uint32_t serverGroup = 0;
  std::vector<ItemDef> items;
};
template <class Io, BodyOf<AddItemsRequest> M>
void Fields(Io& io, M& m) { io(m.serverGroup, m.items); }
struct AddItemsReply {
  HRESULT hr = S_OK;
  std::vector<ItemResult> results;
  std::vector<HRESULT> errors;
};
template <class Io, BodyOf<AddItemsReply> M>
void Fields(Io& io, M& m) { io(m.hr, m.results, m.errors); }

struct ReadRequest {
  uint32_t serverGroup = 0;
  DataSource source = DataSource::Cache;
  std::vector<uint32_t> serverHandles;
};
template <class Io, BodyOf<ReadRequest> M>
void Fields(Io& io, M& m) { io(m.serverGroup, m.source, m.serverHandles); }
struct ReadReply {
  HRESULT hr = S_OK;
  std::vector<ItemState> states;
  std::vector<HRESULT> errors;
};
template <class Io, BodyOf<ReadReply> M>
void Fields(Io& io, M& m) { io(m.hr, m.states, m.errors); }

struct WriteRequest {
  uint32_t serverGroup = 0;
  std::vector<uint32_t> serverHandles;
  std::vector<Variant> values;
};
template <class Io, BodyOf<WriteRequest> M>
void Fields(Io& io, M& m) { io(m.serverGroup, m.serverHandles, m.values); }
// A Write request as a client sends it, over the caller's handles and values: the bytes of the
// WriteRequest with the same fields, without copying them into one first.
struct WriteRequestView {
  uint32_t serverGroup = 0;
  std::span<const uint32_t> serverHandles;
  std::span<const Variant> values;
};
template <BodyOf<WriteRequestView> M>
void Fields(ByteWriter& io, M& m) { io(m.serverGroup, m.serverHandles, m.values); }
// A Write request of numbers, as the gateway writes its channels: the bytes of the WriteRequest
// whose values are the VT_R8 Variants of the numbers.
struct NumericWriteRequestView {
  uint32_t serverGroup = 0;
  std::span<const uint32_t> serverHandles;
  R8List values;
};
template <BodyOf<NumericWriteRequestView> M>
void Fields(ByteWriter& io, M& m) { io(m.serverGroup, m.serverHandles, m.values); }
struct WriteReply {
  HRESULT hr = S_OK;
  std::vector<HRESULT> errors;
};
template <class Io, BodyOf<WriteReply> M>
void Fields(Io& io, M& m) { io(m.hr, m.errors); }

struct DAdviseRequest {
  uint32_t serverGroup = 0;
  uint32_t format = 0;
  uint32_t advf = 0;
};
template <class Io, BodyOf<DAdviseRequest> M>
void Fields(Io& io, M& m) { io(m.serverGroup, m.format, m.advf); }
struct DAdviseReply {
  HRESULT hr = S_OK;
  uint32_t connection = 0;
};
template <class Io, BodyOf<DAdviseReply> M>
void Fields(Io& io, M& m) { io(m.hr, m.connection); }

struct DUnadviseRequest {
  uint32_t serverGroup = 0;
  uint32_t connection = 0;
};
template <class Io, BodyOf<DUnadviseRequest> M>
void Fields(Io& io, M& m) { io(m.serverGroup, m.connection); }

struct GetStatusRequest {};
template <class Io, BodyOf<GetStatusRequest> M>
void Fields(Io&, M&) {}
struct GetStatusReply {
  HRESULT hr = S_OK;
  ServerState state = ServerState::Running;
  uint64_t startTime = 0;
  uint64_t currentTime = 0;
  uint32_t groupCount = 0;
};
template <class Io, BodyOf<GetStatusReply> M>
void Fields(Io& io, M& m) { io(m.hr, m.state, m.startTime, m.currentTime, m.groupCount); }

// One data-change notification: the advise connection it belongs to, the stream's clipboard
// format and the OPC DA 1.0 data stream itself.
struct DataChangeNotice {
  uint32_t connection = 0;
  uint32_t format = 0;
  std::vector<uint8_t> stream;
};
template <class Io, BodyOf<DataChangeNotice> M>
void Fields(Io& io, M& m) { io(m.connection, m.format, m.stream); }

// A DataChange notice over a stream held elsewhere: the bytes of the DataChangeNotice with the
// same fields. Written from the caller's stream; read, its stream is a view into the frame.
struct DataChangeNoticeView {
  uint32_t connection = 0;
  uint32_t format = 0;
  std::span<const uint8_t> stream;
};
template <class Io, BodyOf<DataChangeNoticeView> M>
void Fields(Io& io, M& m) { io(m.connection, m.format, m.stream); }

// Control: item IDs are Windows-1251.
struct SetRequest {
  std::string itemId;
  Variant value;
};
template <class Io, BodyOf<SetRequest> M>
void Fields(Io& io, M& m) { io(m.itemId, m.value); }
struct QualityRequest {
  std::string itemId;
  uint16_t quality = 0;
};
template <class Io, BodyOf<QualityRequest> M>
void Fields(Io& io, M& m) { io(m.itemId, m.quality); }
struct GetRequest {
  std::string itemId;
};
template <class Io, BodyOf<GetRequest> M>
void Fields(Io& io, M& m) { io(m.itemId); }
struct ItemSnapshot {
  std::string itemId;
  uint16_t quality = 0;
  Variant value;
};
template <class Io, BodyOf<ItemSnapshot> M>
void Fields(Io& io, M& m) { io(m.itemId, m.quality, m.value); }
struct GetReply {
  HRESULT hr = S_OK;
  ItemSnapshot item;
};
template <class Io, BodyOf<GetReply> M>
void Fields(Io& io, M& m) { io(m.hr, m.item); }
struct DumpRequest {};
template <class Io, BodyOf<DumpRequest> M>
void Fields(Io&, M&) {}
struct DumpReply {
  HRESULT hr = S_OK;
  std::vector<ItemSnapshot> items;
};
template <class Io, BodyOf<DumpReply> M>
void Fields(Io& io, M& m) { io(m.hr, m.items); }
struct WatchRequest {};
template <class Io, BodyOf<WatchRequest> M>
void Fields(Io&, M&) {}
// operation names the operation whose next count calls fail with hr: "Create" (an OPC client's
// Hello), "AddGroup", "RemoveGroup", "AddItems", "Read", "Write", "DAdvise", "DUnadvise" or
// "GetStatus".
struct FailRequest {
  std::string operation;
  uint32_t count = 0;
  HRESULT hr = E_FAIL;
};
template <class Io, BodyOf<FailRequest> M>
void Fields(Io& io, M& m) { io(m.operation, m.count, m.hr); }
// The server answers the next count calls of operation (named as for FailRequest; with an item ID,
// only the calls that name that item count), then stalls: it takes no later request of its OPC
// clients and sends them no notice, until it stops. A count of 0 disarms a stall not yet reached.
struct StallRequest {
  std::string operation;
  uint32_t count = 0;
  std::string itemId;  // Windows-1251; empty: every call counts
};
template <class Io, BodyOf<StallRequest> M>
void Fields(Io& io, M& m) { io(m.operation, m.count, m.itemId); }
struct StopRequest {};
template <class Io, BodyOf<StopRequest> M>
void Fields(Io&, M&) {}

// What a watcher is told about: a control `set` or `quality`, or a client's write. For a write,
// item carries the value as the writer sent it; changed tells whether the item's value or quality
// differs from the one held before.
enum class WatchCause : uint32_t { Set = 1, Quality = 2, Write = 3 };
struct WatchEvent {
  WatchCause cause = WatchCause::Set;
  bool changed = false;
  ItemSnapshot item;
};
template <class Io, BodyOf<WatchEvent> M>
void Fields(Io& io, M& m) { io(m.cause, m.changed, m.item); }

}  // namespace velkaro::opc::sim
