// One gateway's peer link as a process of its own, for the two-process test.
//
//   peer_link_node INI-FILE FRAME-TEXT
//
// Answers VALUES with the bytes of FRAME-TEXT, starts the link and, once it is connected, fetches
// the three channel sections and one value frame from its peer. Every step is a line on stdout:
//   mode N
//   section NAME own=0|1 peer=0|1 error=N ENTRY;ENTRY...
//   values error=N BYTES
//   done
// then it keeps serving its peer until stdin closes (at most 60 s), stops and exits with 0; with
// 2 when the peer was not found within 20 s.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "link/peer_link.h"
#include "tests/support/manual_event_loop.h"

namespace {

using namespace velkaro;
using std::chrono::milliseconds;

constexpr milliseconds kStep{50};

void Report(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void FetchEverything(PeerLink& link) {
  for (const char* section : {"Asynchronous", "AsynchronousLoaded", "Synchronous"}) {
    std::vector<std::string> list;
    static_cast<void>(link.GetSection(section, list));  // the report shows what the fetch came to
    std::string entries;
    for (const std::string& entry : list) entries += (entries.empty() ? "" : ";") + entry;
    Report(std::string("section ") + section + " own=" + std::to_string(link.OwnListPresent()) +
           " peer=" + std::to_string(link.PeerListPresent()) + " error=" + std::to_string(static_cast<int>(link.Error())) + " " +
           entries);
  }
  ByteBuffer frame;
  link.RequestValues(frame);
  Report("values error=" + std::to_string(static_cast<int>(link.Error())) + " " + std::string(frame.begin(), frame.end()));
}

bool WaitForStdinToClose(milliseconds limit) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  char buffer[256];
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (::poll(&input, 1, static_cast<int>(kStep.count())) == 1 && ::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: peer_link_node INI-FILE FRAME-TEXT\n", stderr);
    return 1;
  }
  const std::string frame = argv[2];
  test::ManualEventLoop loop;
  PeerLink link(loop);
  bool fetched = false;
  link.OnValues([&frame](ByteBuffer& stream) { stream.assign(frame.begin(), frame.end()); });
  link.OnModeChange([&](LinkMode mode) {
    Report("mode " + std::to_string(static_cast<int>(mode)));
    if (mode == LinkMode::Connected) {
      FetchEverything(link);
      fetched = true;
    }
  });
  link.LoadSettings(argv[1]);
  link.Start();
  // The loop's time follows the real clock in small steps, so the search timer fires on time.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fetched && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(kStep);
    loop.Advance(kStep);
  }
  if (!fetched) return 2;
  Report("done");
  WaitForStdinToClose(std::chrono::seconds(60));
  link.Stop();
  return 0;
}
