// Timings of the COM OPC DA client against the simulator's COM form in another process (under
// Wine, or on Windows): one Read of 65,536 items, Writes of 65,536 items in packets of 10 and of
// 1000, and one-item Read round trips through the client against the same call made bare on
// IOPCSyncIO, which shows what the client adds to a cross-process call.
//
// Prints one line per measurement: the median and the fastest of its runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "opc/opc_server.h"
#include "tests/opc/com/sim_com_server.h"
#include "opc/com/com_apartment.h"
#include "opc/com/com_opc_server_factory.h"
#include "opc/com/com_ptr.h"
#include "opc/com/opc_da.h"
#include "opc/com/stream_formats.h"

namespace {

using namespace velkaro;
using namespace velkaro::opc::com;
using Clock = std::chrono::steady_clock;

constexpr char kProgId[] = "Velkaro.ComBench.1";
constexpr size_t kItems = 65536;

void Report(const char* what, int runs, const std::function<void()>& run) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s median %10.3f ms   fastest %10.3f ms   (%d runs)\n", what, ms[ms.size() / 2], ms.front(), runs);
}

int Run() {
  // One client per server process: the bare client below is served by a server of its own,
  // started after the first one was ended.
  if (const Status registered = SimComServer::RegisterOnce(kProgId, opc::com::ClassUse::Single); !registered.ok()) {
    std::fprintf(stderr, "%s\n", registered.message().c_str());
    return 1;
  }
  const ComApartment apartment;
  const std::optional<StreamFormats> formats = StreamFormats::Register();
  SimComServer server(kProgId, opc::com::ClassUse::Single);
  if (!apartment.ok() || !formats) {
    std::fprintf(stderr, "cannot enter an apartment or register the data stream formats\n");
    return 1;
  }
  if (const Status started = server.Start(); !started.ok()) {
    std::fprintf(stderr, "%s\n", started.message().c_str());
    return 1;
  }
  ComOpcServerFactory factory(*formats);
  std::shared_ptr<opc::OpcServer> opcServer;
  std::shared_ptr<opc::OpcGroup> group;
  uint32_t serverGroup = 0, revised = 0;
  if (factory.Create(kProgId, opcServer) != S_OK ||
      opcServer->AddGroup("bench", true, 1000, 1, 0.0f, 0, serverGroup, revised, group) != S_OK) {
    std::fprintf(stderr, "cannot connect\n");
    return 1;
  }
  std::vector<opc::ItemDef> items;
  for (size_t i = 0; i < kItems; ++i) items.push_back({"", "Item." + std::to_string(i), true, static_cast<uint32_t>(i), velkaro::VT_R8});
  std::vector<opc::ItemResult> results;
  std::vector<opc::HRESULT> errors;
  Report("AddItems, 65536 items", 1, [&] { group->AddItems(items, results, errors); });
  std::vector<uint32_t> handles;
  for (const opc::ItemResult& result : results) handles.push_back(result.serverHandle);
  std::vector<opc::ItemState> states;
  Report("Read, 65536 items", 5, [&] { group->Read(opc::DataSource::Cache, handles, states, errors); });
  const std::vector<Variant> values(kItems, Variant::R8(1.5));
  for (const size_t packet : {size_t{10}, size_t{1000}}) {
    const std::string what = "Write, 65536 items in packets of " + std::to_string(packet);
    Report(what.c_str(), 3, [&] {
      for (size_t first = 0; first < kItems; first += packet)
        group->Write(std::span(handles).subspan(first, packet), std::span(values).subspan(first, packet), errors);
    });
  }
  constexpr int kRoundTrips = 1000;
  const std::span<const uint32_t> one = std::span(handles).first(1);
  Report("Read, 1 item, 1000 times, through the client", 3, [&] {
    for (int i = 0; i < kRoundTrips; ++i) group->Read(opc::DataSource::Cache, one, states, errors);
  });

  // The same one-item Read made bare on the server's IOPCSyncIO of a group of its own.
  const std::u16string progId(kProgId, kProgId + sizeof kProgId - 1);
  CLSID classId{};
  ComPtr<IOPCServer> bareServer;
  ComPtr<IOPCSyncIO> syncIo;
  OPCHANDLE bareGroup = 0, bareItem = 0;
  DWORD bareRevised = 0;
  if (const Status started = server.Start(); !started.ok()) {
    std::fprintf(stderr, "%s\n", started.message().c_str());
    return 1;
  }
  CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(progId.c_str()), &classId);
  if (FAILED(CoCreateInstance(classId, nullptr, CLSCTX_LOCAL_SERVER, IID_IOPCServer,
                              reinterpret_cast<void**>(bareServer.Receive()))) ||
      FAILED(bareServer->AddGroup(L"bare", TRUE, 1000, 1, nullptr, nullptr, 0, &bareGroup, &bareRevised, IID_IOPCSyncIO,
                                  reinterpret_cast<IUnknown**>(syncIo.Receive())))) {
    std::fprintf(stderr, "cannot connect bare\n");
    return 1;
  }
  ComPtr<IOPCItemMgt> itemMgt;
  syncIo.As(itemMgt);
  wchar_t itemId[] = L"Item.0";
  OPCITEMDEF definition{nullptr, itemId, TRUE, 1, 0, nullptr, ::VT_EMPTY, 0};
  OPCITEMRESULT* added = nullptr;
  ::HRESULT* addErrors = nullptr;
  itemMgt->AddItems(1, &definition, &added, &addErrors);
  bareItem = added ? added[0].hServer : 0;
  CoTaskMemFree(added);
  CoTaskMemFree(addErrors);
  Report("Read, 1 item, 1000 times, bare IOPCSyncIO", 3, [&] {
    for (int i = 0; i < kRoundTrips; ++i) {
      OPCITEMSTATE* itemStates = nullptr;
      ::HRESULT* readErrors = nullptr;
      syncIo->Read(OPC_DS_CACHE, 1, &bareItem, &itemStates, &readErrors);
      if (itemStates) VariantClear(&itemStates[0].vDataValue);
      CoTaskMemFree(itemStates);
      CoTaskMemFree(readErrors);
    }
  });
  return 0;
}

}  // namespace

int main() { return Run(); }
