/*
 * Tests the simulator's wire protocol and the frame buffer that reassembles it from a byte stream.
 * Every frame is an 8-byte header, the body length and then the message type as little-endian
 * 32-bit words, followed by the body. EncodeFrame builds header and body together, and DecodeBody
 * reads a body back with the header already stripped. A decode must consume the body exactly and
 * stay within its counts and limits, or it fails. FrameBuffer takes appended bytes, hands out
 * whole frames through Take, and after an oversize header refuses everything that follows.
 */
#include "opc/sim/sim_protocol.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "opc/sim/sim_frame_buffer.h"

namespace velkaro::opc::sim {
namespace {

// Turns a list of small ints into bytes so that expected frames can be written as plain literals;
// each value is truncated to its low 8 bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

TEST(SimProtocolTest, HeaderIsLengthThenTypeLittleEndian) {
  // ReplyType sets the top bit on the request's type, so Read's reply goes out as 0x80000005. The
  // length's bytes are reversed on the wire, which makes the order easy to see.
  const auto bytes = EncodeHeader({0x01020304u, ReplyType(MessageType::Read)});
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), Bytes({4, 3, 2, 1, 5, 0, 0, 0x80}));
  const auto header = DecodeHeader(bytes);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->bodyLength, 0x01020304u);
  EXPECT_EQ(header->type, 0x80000005u);
}

TEST(SimProtocolTest, HeaderDecodeRefusesOversizeBody) {
  // kMaxBodyLength itself is the largest length accepted, and one more is refused. The all-ones
  // length checks that the limit is not got round by wrapping.
  EXPECT_TRUE(DecodeHeader(EncodeHeader({kMaxBodyLength, 1})));
  EXPECT_FALSE(DecodeHeader(EncodeHeader({kMaxBodyLength + 1, 1})));
  EXPECT_FALSE(DecodeHeader(EncodeHeader({0xFFFFFFFFu, 1})));
}

TEST(SimProtocolTest, ReadRequestFrameByteByByte) {
  const ReadRequest request{7, DataSource::Cache, {1, 0x100}};
  const std::vector<uint8_t> frame = EncodeFrame(static_cast<uint32_t>(MessageType::Read), request);
  // The body is 4 (group) + 4 (source) + 4 (count) + 2 × 4 (handles) = 20 bytes. The handle list
  // is preceded by its count, and 0x100 comes out as 0, 1, 0, 0.
  EXPECT_EQ(frame, Bytes({20, 0, 0, 0, 5, 0, 0, 0,   // header: 20-byte body, Read
                          7, 0, 0, 0,                // serverGroup
                          1, 0, 0, 0,                // source: cache
                          2, 0, 0, 0,                // two handles
                          1, 0, 0, 0, 0, 1, 0, 0}));
}

TEST(SimProtocolTest, AddGroupRequestFieldsInOrder) {
  const AddGroupRequest request{"Ab", true, 100, 3, 0.0f, 0};
  const std::vector<uint8_t> frame = EncodeFrame(static_cast<uint32_t>(MessageType::AddGroup), request);
  const std::vector<uint8_t> body(frame.begin() + kHeaderLength, frame.end());
  // The name is a 4-byte length followed by its bytes with no terminator, and the bool is a single
  // byte. The remaining fields are three 4-byte words and a 4-byte float between them, so the body
  // is 4 + 2 + 1 + 4 + 4 + 4 + 4 = 23 bytes.
  EXPECT_EQ(body, Bytes({2, 0, 0, 0, 'A', 'b', 1, 100, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SimProtocolTest, GetStatusReplyFieldsInOrder) {
  const GetStatusReply reply{S_OK, ServerState::Suspended, 0x0102030405060708u, 0x1112131415161718u, 3};
  const std::vector<uint8_t> frame = EncodeFrame(ReplyType(MessageType::GetStatus), reply);
  // The body is 4 + 4 + 8 + 8 + 4 = 28 bytes, and both 64-bit times are little-endian.
  EXPECT_EQ(frame, Bytes({28, 0, 0, 0, 9, 0, 0, 0x80,        // header: 28-byte body, GetStatus's reply
                          0, 0, 0, 0,                        // hr
                          4, 0, 0, 0,                        // state: suspended
                          8, 7, 6, 5, 4, 3, 2, 1,            // start time
                          0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11,  // current time
                          3, 0, 0, 0}));                     // group count
  // Decoding the same body must give the same fields back, so encoder and decoder agree on this
  // layout.
  GetStatusReply back;
  ASSERT_TRUE(DecodeBody(std::span(frame).subspan(kHeaderLength), back));
  EXPECT_EQ(back.state, ServerState::Suspended);
  EXPECT_EQ(back.startTime, reply.startTime);
  EXPECT_EQ(back.currentTime, reply.currentTime);
  EXPECT_EQ(back.groupCount, 3u);
}

TEST(SimProtocolTest, ReadReplyRoundTripKeepsKindsAndText) {
  ReadReply reply;
  reply.hr = S_FALSE;
  // One value of each of four kinds, with different qualities, including non-ASCII text. The check
  // below needs the kind as well as the value to come back unchanged.
  reply.states = {{1, 0xC0, Variant::R8(2.5)},
                  {2, 0x40, Variant::Text(u"Насос")},
                  {3, 0x00, Variant::UI2(59)},
                  {4, 0xD8, Variant::Bool(true)}};
  // One error is not S_OK, so the test can show that the error list is kept apart from the states
  // and in their order.
  reply.errors = {S_OK, S_OK, OPC_E_INVALIDHANDLE, S_OK};
  const std::vector<uint8_t> frame = EncodeFrame(ReplyType(MessageType::Read), reply);

  ReadReply decoded;
  ASSERT_TRUE(DecodeBody(std::span(frame).subspan(kHeaderLength), decoded));
  EXPECT_EQ(decoded.hr, S_FALSE);
  ASSERT_EQ(decoded.states.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(decoded.states[i].clientHandle, reply.states[i].clientHandle);
    EXPECT_EQ(decoded.states[i].quality, reply.states[i].quality);
    EXPECT_EQ(decoded.states[i].value.type(), reply.states[i].value.type());
    EXPECT_TRUE(SameValue(decoded.states[i].value, reply.states[i].value));
  }
  EXPECT_EQ(decoded.states[1].value.text(), u"Насос");
  EXPECT_EQ(decoded.errors, reply.errors);
}

TEST(SimProtocolTest, WriteRequestViewIsTheWriteRequestOfTheSameFields) {
  const std::vector<uint32_t> handles = {1, 0x01020304, 7};
  const std::vector<Variant> values = {Variant::R8(-1.25), Variant::Text(u"Ключ"), Variant::I2(-3)};
  const std::vector<uint8_t> viewFrame =
      EncodeFrame(static_cast<uint32_t>(MessageType::Write), WriteRequestView{9, handles, values});
  // A view refers to the caller's handles and values instead of owning them, but it must produce
  // exactly the bytes of a WriteRequest with the same fields.
  EXPECT_EQ(viewFrame, EncodeFrame(static_cast<uint32_t>(MessageType::Write), WriteRequest{9, handles, values}));

  WriteRequest decoded;
  ASSERT_TRUE(DecodeBody(std::span(viewFrame).subspan(kHeaderLength), decoded));
  EXPECT_EQ(decoded.serverGroup, 9u);
  EXPECT_EQ(decoded.serverHandles, handles);
  ASSERT_EQ(decoded.values.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(decoded.values[i].type(), values[i].type());
    EXPECT_TRUE(SameValue(decoded.values[i], values[i]));
  }
}

TEST(SimProtocolTest, NumericWriteRequestViewIsTheWriteRequestOfR8Values) {
  const std::vector<uint32_t> handles = {1, 0x01020304, 7, 8, 9};
  // Negative zero, NaN and the smallest denormal are here because a view that handled numbers as
  // numbers rather than as their bit patterns could change them.
  const std::vector<double> numbers = {-1.25, 0.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::denorm_min()};
  std::vector<Variant> values;
  for (const double number : numbers) values.push_back(Variant::R8(number));
  const std::vector<uint8_t> viewFrame =
      EncodeFrame(static_cast<uint32_t>(MessageType::Write), NumericWriteRequestView{9, handles, {numbers}});
  // A write of plain doubles must go out as the same frame as the equivalent list of R8 variants.
  EXPECT_EQ(viewFrame, EncodeFrame(static_cast<uint32_t>(MessageType::Write), WriteRequest{9, handles, values}));
}

TEST(SimProtocolTest, DataChangeNoticeViewIsTheNoticeAndReadsItsStreamInPlace) {
  const std::vector<uint8_t> stream = {5, 6, 7, 8, 9};
  const std::vector<uint8_t> frame = EncodeFrame(static_cast<uint32_t>(MessageType::DataChange),
                                                 DataChangeNoticeView{4, cfOpcStmFormatData, stream});
  EXPECT_EQ(frame, EncodeFrame(static_cast<uint32_t>(MessageType::DataChange),
                               DataChangeNotice{4, cfOpcStmFormatData, stream}));

  const std::span<const uint8_t> body = std::span(frame).subspan(kHeaderLength);
  DataChangeNoticeView view;
  ASSERT_TRUE(DecodeBody(body, view));
  EXPECT_EQ(view.connection, 4u);
  EXPECT_EQ(view.format, cfOpcStmFormatData);
  EXPECT_EQ(std::vector<uint8_t>(view.stream.begin(), view.stream.end()), stream);
  // The stream's 4-byte count follows the connection and format words, so the bytes begin 12 bytes
  // into the body. The view points there instead of holding a copy, so it is valid only while the
  // body is alive.
  EXPECT_EQ(view.stream.data(), body.data() + 12);  // not a copy
  // With one byte missing, the count no longer fits the body and the view refuses it.
  EXPECT_FALSE(DecodeBody(body.first(body.size() - 1), view));
}

// Lists of fixed-size numbers, each read back from its own bytes and from those bytes cut short.
TEST(SimProtocolTest, NumberListsRoundTripAndRefuseShortInput) {
  // -1 and 0x7FFFFFFF are the two ends of the signed range, so sign handling shows in the bytes.
  const std::vector<HRESULT> errors = {S_OK, OPC_E_INVALIDHANDLE, -1, 0x7FFFFFFF};
  const std::vector<uint32_t> handles = {0, 1, 0xFFFFFFFF};
  const WriteReply reply{S_FALSE, errors};
  const ReadRequest request{3, DataSource::Device, handles};
  // The type word is 0 because only the body is looked at; the header is skipped at kHeaderLength.
  const std::vector<uint8_t> replyBody = EncodeFrame(0, reply);
  const std::vector<uint8_t> requestBody = EncodeFrame(0, request);
  // The last error, 0x7FFFFFFF, ends the reply as FF FF FF 7F.
  EXPECT_EQ(std::vector<uint8_t>(replyBody.end() - 4, replyBody.end()), Bytes({0xFF, 0xFF, 0xFF, 0x7F}));

  WriteReply decodedReply;
  ASSERT_TRUE(DecodeBody(std::span(replyBody).subspan(kHeaderLength), decodedReply));
  EXPECT_EQ(decodedReply.errors, errors);
  ReadRequest decodedRequest;
  ASSERT_TRUE(DecodeBody(std::span(requestBody).subspan(kHeaderLength), decodedRequest));
  EXPECT_EQ(decodedRequest.serverHandles, handles);

  // Cutting one byte from the last error makes the decode fail. The list filled by the earlier
  // successful decode is then empty, so a failed decode leaves no stale or partial elements
  // behind.
  EXPECT_FALSE(DecodeBody(std::span(replyBody).subspan(kHeaderLength, replyBody.size() - kHeaderLength - 1), decodedReply));
  EXPECT_TRUE(decodedReply.errors.empty());
  EXPECT_FALSE(DecodeBody(std::span(requestBody).subspan(kHeaderLength, requestBody.size() - kHeaderLength - 2), decodedRequest));
  EXPECT_TRUE(decodedRequest.serverHandles.empty());
}

TEST(SimProtocolTest, AFrameWrittenIntoAUsedBufferIsTheFrameAlone) {
  const AddGroupRequest request{"Ab", true, 100, 3, 0.0f, 0};
  std::vector<uint8_t> used(4096, 0xEE);
  const uint8_t* memory = used.data();
  // The moved-in vector already holds 4096 bytes of 0xEE. The encoder must drop or overwrite them,
  // and its capacity is enough for this frame, so the result can reuse its memory.
  const std::vector<uint8_t> frame = EncodeFrame(static_cast<uint32_t>(MessageType::AddGroup), request, std::move(used));
  EXPECT_EQ(frame, EncodeFrame(static_cast<uint32_t>(MessageType::AddGroup), request));
  // The same pointer shows that the memory was reused rather than the vector being replaced.
  EXPECT_EQ(frame.data(), memory);  // the buffer's memory, not fresh memory
}

// Each case is a well-formed DataChange body spoiled one way; none may decode.
struct BadBodyCase {
  // Printed with a failing expectation, so the test output shows which case was not refused.
  const char* name;
  std::vector<uint8_t> body;
};

TEST(SimProtocolTest, BadBodiesAreRefused) {
  const DataChangeNotice notice{9, cfOpcStmFormatDataTime, {1, 2, 3}};
  const std::vector<uint8_t> frame = EncodeFrame(static_cast<uint32_t>(MessageType::DataChange), notice);
  const std::vector<uint8_t> good(frame.begin() + kHeaderLength, frame.end());
  // The body is connection 9, the 4-byte format, the stream's count 3 and then the 3 stream bytes.
  // Index 8 is the low byte of that count.
  ASSERT_EQ(good, Bytes({9, 0, 0, 0, 0xA2, 0xC0, 0, 0, 3, 0, 0, 0, 1, 2, 3}));

  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  std::vector<uint8_t> lyingCount = good;
  // A count of 255 stands for 255 stream bytes where only 3 follow.
  lyingCount[8] = 0xFF;
  const BadBodyCase cases[] = {{"truncated", truncated}, {"trailing byte", trailing},
                               {"count beyond the body", lyingCount}, {"empty", {}}};
  for (const BadBodyCase& bad : cases) {
    DataChangeNotice decoded;
    // The trailing-byte case fails even though every field is present, because a decode must end
    // exactly at the end of the body.
    EXPECT_FALSE(DecodeBody(bad.body, decoded)) << bad.name;
  }
}

TEST(SimProtocolTest, ElementCountBeyondLimitIsRefusedBeforeAllocating) {
  // A Read request claiming kMaxElements + 1 handles, with the bytes to back them.
  ByteWriter writer;
  // The fields are server group 1, source 1 and a count one over the limit.
  writer(uint32_t{1}, uint32_t{1}, kMaxElements + 1);
  // Zero bytes for every claimed handle are added, so the body is long enough and only the element
  // limit can be what refuses it.
  writer.bytes().resize(writer.bytes().size() + 4 * (size_t{kMaxElements} + 1));
  ReadRequest decoded;
  EXPECT_FALSE(DecodeBody(writer.bytes(), decoded));
  EXPECT_TRUE(decoded.serverHandles.empty());
}

TEST(SimProtocolTest, BoolOtherThanZeroOrOneIsRefused) {
  RemoveGroupRequest decoded;
  // The body is the 4-byte group followed by one bool byte, and only 0 and 1 are valid bool bytes.
  EXPECT_TRUE(DecodeBody(Bytes({1, 0, 0, 0, 1}), decoded));
  EXPECT_TRUE(decoded.force);
  EXPECT_FALSE(DecodeBody(Bytes({1, 0, 0, 0, 2}), decoded));
}

TEST(SimFrameBufferTest, ReassemblesFramesFedOneByteAtATime) {
  std::vector<uint8_t> stream = EncodeFrame(static_cast<uint32_t>(MessageType::Hello), Hello{});
  const std::vector<uint8_t> second = EncodeFrame(ReplyType(MessageType::Hello), StatusReply{E_FAIL});
  stream.insert(stream.end(), second.begin(), second.end());

  FrameBuffer buffer;
  std::vector<Frame> frames;
  for (uint8_t byte : stream) {
    // Bytes are appended one at a time, and Take is drained after each, so a frame comes out only
    // once its last byte has arrived and never earlier.
    buffer.Append(std::span(&byte, 1));
    Frame frame;
    while (buffer.Take(frame) == FrameBuffer::Next::Frame) frames.push_back(frame);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].type, static_cast<uint32_t>(MessageType::Hello));
  StatusReply reply;
  EXPECT_EQ(frames[1].type, ReplyType(MessageType::Hello));
  ASSERT_TRUE(DecodeBody(frames[1].body, reply));
  EXPECT_EQ(reply.hr, E_FAIL);
  // Once both frames have been taken, no bytes are left in the buffer.
  EXPECT_EQ(buffer.Pending(), 0u);
}

TEST(SimFrameBufferTest, OversizeHeaderBreaksTheStreamForGood) {
  FrameBuffer buffer;
  const auto header = EncodeHeader({kMaxBodyLength + 1, 1});
  // Only the 8-byte header is appended, and its length alone is enough for Take to report Oversize
  // without waiting for the body.
  buffer.Append(header);
  Frame frame;
  EXPECT_EQ(buffer.Take(frame), FrameBuffer::Next::Oversize);
  buffer.Append(EncodeFrame(static_cast<uint32_t>(MessageType::Hello), Hello{}));
  // A valid frame appended afterwards is still refused, so once Oversize is reported the stream
  // cannot be used again.
  EXPECT_EQ(buffer.Take(frame), FrameBuffer::Next::Oversize);
}

}  // namespace
}  // namespace velkaro::opc::sim
