#include "tests/gateway/opc_client_fixture.h"

#include <map>
#include <sstream>

#include "base/text_encoding.h"

namespace velkaro::test {

std::vector<std::string> Entries(const std::string& prefix, const std::string& dest, size_t count) {
  std::vector<std::string> entries;
  for (size_t i = 0; i < count; ++i) entries.push_back(prefix + std::to_string(i) + "=" + dest + std::to_string(i));
  return entries;
}

std::vector<std::string> LogLines(const EventLog& log) {
  std::vector<std::string> lines;
  std::istringstream in(ReadWholeFile(log.FileName()));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(Utf8From1251(line));
  }
  return lines;
}

size_t CountLines(const EventLog& log, const std::string& utf8Message) {
  const std::string tail = " " + utf8Message;
  size_t count = 0;
  for (const std::string& line : LogLines(log)) {
    if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) ++count;
  }
  return count;
}

void LoadLists(GatewayState& state, const std::vector<std::string>& asynchronous,
               const std::vector<std::string>& loaded, const std::vector<std::string>& synchronous) {
  const std::map<std::string, std::vector<std::string>> sections = {
      {SectionName(ChannelKind::Asynchronous), asynchronous},
      {SectionName(ChannelKind::AsynchronousLoaded), loaded},
      {SectionName(ChannelKind::Synchronous), synchronous},
  };
  LoadChannelSets(state, [&](const std::string& section, std::vector<std::string>& list) {
    list = sections.at(section);
    return true;
  });
}

OpcClientTest::OpcClientTest() {
  engine = std::make_shared<opcsim::SimEngine>(clock, opcsim::ItemPolicy::AnyItem);
  registry.Register(kTestProgId, engine);
  state.settings.ServerProgID = kTestProgId;
  log.Open();
}

void OpcClientTest::UseStrictEngine(const std::vector<std::string>& knownItems) {
  engine = std::make_shared<opcsim::SimEngine>(clock, opcsim::ItemPolicy::Strict);
  for (const std::string& item : knownItems) engine->Define(item);
  registry.Register(kTestProgId, engine);
}

void OpcClientTest::ConnectWithChannels() {
  ASSERT_TRUE(connection.ConnectOpc());
  SetStatusFlag(state, StatusFlag::TcpConnected, true);
  connection.CreateChannelGroups();
}

std::vector<std::string> OpcClientTest::EngineGroupNames() const {
  std::vector<std::string> names;
  for (const opcsim::SimGroupInfo& group : engine->Groups()) names.push_back(group.name);
  return names;
}

std::optional<opcsim::SimGroupInfo> OpcClientTest::EngineGroup(const std::string& name) const {
  for (const opcsim::SimGroupInfo& group : engine->Groups()) {
    if (group.name == name) return group;
  }
  return std::nullopt;
}

}  // namespace velkaro::test
