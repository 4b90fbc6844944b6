/*
 * Helpers and the OpcClientTest fixture for the gateway's OPC client tests. Free functions build
 * channel list entries, read the event log back as UTF-8 lines and feed channel lists into a
 * GatewayState. The constructor creates the server of the requested kind, registers a simulator
 * engine that accepts any item under kTestProgId and points the state at the server's ProgID;
 * SetUp then stops the test if that server is not ready. Fixture methods mark channels as
 * received, script Write failures, swap in a strict engine, and read back what the recording
 * factory, the server and the engine saw.
 */
#include "tests/gateway/opc_client_fixture.h"

#include <map>
#include <sstream>

#include "base/text_encoding.h"
#include "tests/gateway/in_process_test_server.h"
#ifdef _WIN32
#include "tests/gateway/com_test_server.h"
#endif

namespace velkaro::test {

// Numbering starts at 0: Entries("A", "X", 2) gives "A0=X0" and "A1=X1", and a count of 0 gives an
// empty list.
std::vector<std::string> Entries(const std::string& prefix, const std::string& dest, size_t count) {
  std::vector<std::string> entries;
  for (size_t i = 0; i < count; ++i) entries.push_back(prefix + std::to_string(i) + "=" + dest + std::to_string(i));
  return entries;
}

std::vector<std::string> LogLines(const EventLog& log) {
  std::vector<std::string> lines;
  // The whole file is read again at each call, so the lines include everything written so far.
  std::istringstream in(ReadWholeFile(log.FileName()));
  for (std::string line; std::getline(in, line);) {
    // getline leaves the carriage return of a CRLF line end in place; dropping it keeps
    // end-of-line comparisons working.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The line's bytes go through Utf8From1251, so tests can compare them with UTF-8 literals.
    lines.push_back(Utf8From1251(line));
  }
  return lines;
}

size_t CountLines(const EventLog& log, const std::string& utf8Message) {
  // The leading space restricts matches to whole trailing messages: with message "X", a line "t X"
  // counts, but "t AX" does not, and a line that is only "X" is too short to count.
  const std::string tail = " " + utf8Message;
  size_t count = 0;
  for (const std::string& line : LogLines(log)) {
    if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) ++count;
  }
  return count;
}

void LoadLists(GatewayState& state, const std::vector<std::string>& asynchronous,
               const std::vector<std::string>& loaded, const std::vector<std::string>& synchronous) {
  // Keying by section name lets the callback hand each section its list in whatever order
  // LoadChannelSets asks.
  const std::map<std::string, std::vector<std::string>> sections = {
      {SectionName(ChannelKind::Asynchronous), asynchronous},
      {SectionName(ChannelKind::AsynchronousLoaded), loaded},
      {SectionName(ChannelKind::Synchronous), synchronous},
  };
  EXPECT_TRUE(LoadChannelSets(state, [&](const std::string& section, std::vector<std::string>& list) {
    // at throws std::out_of_range if any section other than these three is requested.
    list = sections.at(section);
    return true;
  }));
}

// Parameter values for OpcClientOverServersTest; the COM server is offered only where _WIN32 is
// defined.
std::vector<TestServerKind> TestServerKinds() {
#ifdef _WIN32
  return {TestServerKind::InProcess, TestServerKind::Com};
#else
  return {TestServerKind::InProcess};
#endif
}

std::string ServerKindName(const ::testing::TestParamInfo<TestServerKind>& info) {
  // Any kind other than Com is named InProcess.
  return info.param == TestServerKind::Com ? "Com" : "InProcess";
}

namespace {

// Where _WIN32 is undefined, kind goes unused and every kind gets the in-process server.
std::unique_ptr<OpcTestServer> MakeServer([[maybe_unused]] TestServerKind kind,
                                          const std::shared_ptr<opcsim::SimEngine>& engine,
                                          opcsim::SimServerRegistry& registry, ManualClock& clock) {
#ifdef _WIN32
  if (kind == TestServerKind::Com) return MakeComTestServer();
#endif
  return std::make_unique<InProcessTestServer>(kTestProgId, engine, registry, clock);
}

}  // namespace

// Members are built in declaration order, so the server exists before the factory that wraps
// server->Factory() and before the connection that uses that factory.
OpcClientTest::OpcClientTest(TestServerKind kind) : server(MakeServer(kind, engine, registry, clock)) {
  engine = std::make_shared<opcsim::SimEngine>(clock, opcsim::ItemPolicy::AnyItem);
  registry.Register(kTestProgId, engine);
  // The ProgID is taken from the server rather than from kTestProgId, so each server kind supplies
  // its own.
  state.settings.ServerProgID = server->ProgId();
  EXPECT_TRUE(log.Open());
}

bool OpcClientTest::Logged(const std::string& utf8Text) const {
  for (const std::string& line : LogLines(log))
    if (line.find(utf8Text) != std::string::npos) return true;
  return false;
}

void OpcClientTest::SetUp() {
  const Status ready = server->Readiness();
  // An assertion in SetUp ends the test before its body and reports the server's message.
  ASSERT_TRUE(ready.ok()) << ready.message();
}

void OpcClientTest::Receive(ChannelKind kind, size_t first, size_t count) {
  ChannelSet& set = state.Channels(kind);
  // The range is not checked and must lie within the table. Receive(kind, 2, 2) gives channels 2
  // and 3 the values 102 and 103 and flags both.
  for (size_t i = first; i < first + count; ++i) {
    set.IncomingTable[i].Value = 100.0 + i;
    set.IncomingTable[i].Changed = 1;
  }
}

std::vector<size_t> OpcClientTest::ChangedChannels(ChannelKind kind) const {
  std::vector<size_t> changed;
  const ChannelSet& set = state.Channels(kind);
  // Indices come out in ascending order; any nonzero Changed counts.
  for (size_t i = 0; i < set.IncomingTable.size(); ++i) {
    if (set.IncomingTable[i].Changed) changed.push_back(i);
  }
  return changed;
}

std::vector<uint32_t> OpcClientTest::WriteHandles(ChannelKind kind, size_t first, size_t count) const {
  std::vector<uint32_t> handles;
  for (size_t i = first; i < first + count; ++i) handles.push_back(state.Channels(kind).LocalTable[i].WriteHandle);
  return handles;
}

std::vector<uint32_t> OpcClientTest::WrittenHandles() const {
  std::vector<uint32_t> handles;
  // Handle lists of all recorded Write calls are joined in call order, so calls of 2 and 3 handles
  // give 5 handles.
  for (const RecordedCall& call : factory.calls().writes) handles.insert(handles.end(), call.handles.begin(), call.handles.end());
  return handles;
}

double OpcClientTest::ItemValue(const std::string& item) const {
  const std::optional<opcsim::SimItem> found = server->Get(item);
  // A value that does not convert to a number also gives -1, so it cannot be told apart from a
  // missing item.
  return found ? found->value.toDouble().value_or(-1.0) : -1.0;
}

void OpcClientTest::FailWriteCall(size_t index) {
  // Assigning replaces any earlier hook, so only the last index given applies. The hook arms a
  // single Write failure on the server just before the call with that index runs.
  factory.calls().beforeWrite = [this, index](size_t call, const std::string&) {
    if (call == index) server->FailNext("Write", 1, opc::E_FAIL);
  };
}

void OpcClientTest::UseStrictEngine(const std::vector<std::string>& knownItems) {
  engine = std::make_shared<opcsim::SimEngine>(clock, opcsim::ItemPolicy::Strict);
  for (const std::string& item : knownItems) engine->Define(item);
  // Registering again under the same ProgID puts this engine behind the connections opened
  // afterwards; Tick and the group queries also see only this engine.
  registry.Register(kTestProgId, engine);
}

void OpcClientTest::ConnectWithChannels() {
  // ASSERT returns only from this helper, so the caller's later lines still run after a failed
  // connect.
  ASSERT_TRUE(connection.ConnectOpc());
  // The connection tests show that the channel groups beyond Diagnostic are built only while this
  // peer flag is set.
  SetStatusFlag(state, StatusFlag::TcpConnected, true);
  connection.CreateChannelGroups();
}

std::vector<std::string> OpcClientTest::EngineGroupNames() const {
  std::vector<std::string> names;
  for (const opcsim::SimGroupInfo& group : engine->Groups()) names.push_back(group.name);
  return names;
}

std::optional<opcsim::SimGroupInfo> OpcClientTest::EngineGroup(const std::string& name) const {
  // Returns a copy of the first group with that name, or nullopt; any later groups with the same
  // name are not seen.
  for (const opcsim::SimGroupInfo& group : engine->Groups()) {
    if (group.name == name) return group;
  }
  return std::nullopt;
}

}  // namespace velkaro::test
