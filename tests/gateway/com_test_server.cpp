/*
 * Runs the simulator's COM server in a separate process behind the OpcTestServer interface and
 * drives it with SimComServer control commands (set, quality, get, fail) whose item ids and values
 * are converted to UTF-8. The constructor first snapshots the simulator processes already running.
 * Member order then enters the apartment, registers the stream formats and makes the server before
 * readiness_ is decided; the first failing step's status is kept, and the server starts only when
 * every step succeeded. The destructor kills the server and pumps messages until every simulator
 * that appeared since the snapshot has ended.
 */
#include "tests/gateway/com_test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/text_encoding.h"
#include "opc/com/com_apartment.h"
#include "opc/com/com_opc_server_factory.h"
#include "opc/com/stream_formats.h"
#include "tests/opc/com/message_pump.h"
#include "tests/opc/com/sim_com_server.h"
#include "tools/opcsim/sim_value_text.h"

namespace velkaro::test {

namespace {

using namespace std::chrono_literals;
using opc::com::SimComServer;

constexpr char kComProgId[] = "Velkaro.GatewayTest.1";
// One client per server process: the tests kill the server and reconnect, and under Wine 8 a
// killed multi-use server's registration is handed to the next client instead of a new server.
constexpr opc::com::ClassUse kClassUse = opc::com::ClassUse::Single;
// How long Deliver and the destructor pump messages before giving up on their condition.
constexpr auto kDeliveryWait = 10s;

// The item line of get (`ITEM = VALUE (TYPE, quality 0xQQ)`) read back; empty when it is not one.
std::optional<opcsim::SimItem> ParseItemLine(const std::string& itemId, std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // The reply prints the item id in UTF-8, so the expected prefix is converted from code page 1251
  // before comparing.
  const std::string head = Utf8From1251(itemId) + " = ";
  // The last " (" is used, so a value whose text holds " (" still splits at the type: `X = "a (b"
  // (str, quality 0xC0)` gives type str and text "a (b" once the quotes are dropped.
  const size_t open = line.rfind(" (");
  const size_t comma = line.find(", quality ", open);
  if (line.rfind(head, 0) != 0 || open == std::string::npos || open < head.size() || comma == std::string::npos ||
      line.back() != ')')
    return std::nullopt;
  const std::string type = line.substr(open + 2, comma - open - 2);
  std::string text = line.substr(head.size(), open - head.size());
  opcsim::SimItem item;
  item.itemId = itemId;
  const std::optional<uint64_t> quality =
      opcsim::ParseUnsigned(line.substr(comma + 10, line.size() - comma - 11), 0xFFFF);
  if (!quality) return std::nullopt;
  item.quality = static_cast<uint16_t>(*quality);
  if (type == "empty") return item;
  if (type == "str" && text.size() >= 2) text = text.substr(1, text.size() - 2);  // printed in double quotes
  std::string error;
  const std::optional<Variant> value = opcsim::ParseValue(text, type, error);
  if (!value) return std::nullopt;
  item.value = *value;
  return item;
}

// A value as the set command takes it: its text and its type name.
std::vector<std::string> ValueArguments(const Variant& value) {
  // Strings pass through code page 1251 and then UTF-8; every other type uses the simulator's own
  // value text.
  const std::string text =
      value.type() == VT_BSTR ? Utf8From1251(W1251FromUtf16(value.text())) : opcsim::ValueText(value);
  return {text, "--type", std::string(opcsim::TypeName(value.type()))};
}

class ComTestServer final : public OpcTestServer {
 public:
  ComTestServer() : before_(SimComServer::RunningSimulators()) {
    // Static, so only the first object registers the ProgID, and a failed registration is reported
    // by every later object too.
    static const Status registered = SimComServer::RegisterOnce(kComProgId, kClassUse);
    if (!registered.ok())
      readiness_ = registered;
    else if (!apartment_.ok())
      readiness_ = Status::Failure("cannot enter a single-threaded apartment");
    else if (!formats_)
      readiness_ = Status::Failure("cannot register the data stream formats");
    else
      readiness_ = server_.Start();
  }

  ~ComTestServer() override {
    server_.Kill();
    // Ids of simulator processes running now that were not in the constructor's snapshot.
    const auto started = [this] {
      std::vector<unsigned long> running = SimComServer::RunningSimulators();
      std::erase_if(running, [this](unsigned long id) { return std::ranges::find(before_, id) != before_.end(); });
      return running;
    };
    // A server COM started ends once its client has let go of it; one that does not is ended.
    if (!opc::com::PumpMessagesUntil([&] { return started().empty(); }, kDeliveryWait)) {
      ADD_FAILURE() << "a simulator COM started is still running";
      server_.KillOthers();
    }
  }

  Status Readiness() const override { return readiness_; }
  const std::string& ProgId() const override { return server_.progId(); }
  opc::OpcServerFactory& Factory() override { return factory_; }

  void Set(const std::string& itemId, const Variant& value) override {
    std::vector<std::string> args{"set", Utf8From1251(itemId)};
    for (std::string& argument : ValueArguments(value)) args.push_back(std::move(argument));
    Control(std::move(args));
  }
  void SetQuality(const std::string& itemId, uint16_t quality) override {
    Control({"quality", Utf8From1251(itemId), std::to_string(quality)});
  }
  std::optional<opcsim::SimItem> Get(const std::string& itemId) const override {
    const opc::com::ControlOutcome outcome = server_.Control({"get", Utf8From1251(itemId)});
    // A failed command and an unparsable reply both give nullopt.
    return outcome.status == 0 ? ParseItemLine(itemId, outcome.out) : std::nullopt;
  }
  void FailNext(std::string_view operation, uint32_t count, opc::HRESULT result) override {
    Control({"fail", std::string(operation), std::to_string(count), opc::HexText(result)});
  }

  void Kill() override { server_.Kill(); }
  // Pumps this thread's messages until done holds or the wait runs out; the result is true only
  // when done held.
  bool Deliver(const std::function<bool()>& done) override {
    return opc::com::PumpMessagesUntil(done, std::chrono::duration_cast<std::chrono::milliseconds>(kDeliveryWait));
  }

 private:
  void Control(std::vector<std::string> args) const {
    const opc::com::ControlOutcome outcome = server_.Control(args);
    // args[0] is the command name, so the failure names it next to the server's error output, and
    // the test goes on.
    EXPECT_EQ(outcome.status, 0) << args[0] << ": " << outcome.err;
  }

  // Declared first so the snapshot is taken before the server below is created and started.
  const std::vector<unsigned long> before_;
  const opc::com::ComApartment apartment_;
  const std::optional<opc::com::StreamFormats> formats_ = opc::com::StreamFormats::Register();
  SimComServer server_{kComProgId, kClassUse};
  opc::com::ComOpcServerFactory factory_{formats_.value_or(opc::com::StreamFormats{})};  // unused without formats
  Status readiness_;
};

}  // namespace

std::unique_ptr<OpcTestServer> MakeComTestServer() { return std::make_unique<ComTestServer>(); }

}  // namespace velkaro::test
