#include "tools/opcsim/process/sim_host.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "opc/sim/sim_channel.h"

namespace velkaro::opcsim::process {

SimHost::SimHost(SimEngine& engine, const Clock& clock, int listenFd, int stopFd)
    : engine_(engine), clock_(clock), listenFd_(listenFd), stopFd_(stopFd) {}

void SimHost::AcceptAll() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // EAGAIN, or out of descriptors: the rest wait in the backlog
    }
    if (!opc::sim::IsTrustedPeer(fd)) {
      ::close(fd);
      continue;
    }
    peers_.push_back(std::make_unique<SimPeer>(fd, engine_, [this] { stopping_ = true; }));
  }
}

void SimHost::Run() {
  SteadyTime nextTick = clock_.SteadyNow();
  std::vector<pollfd> fds;
  while (!stopping_) {
    fds.assign({pollfd{stopFd_, POLLIN, 0}, pollfd{listenFd_, POLLIN, 0}});
    for (const auto& peer : peers_)
      fds.push_back(pollfd{peer->fd(), static_cast<short>(POLLIN | (peer->WantsToWrite() ? POLLOUT : 0)), 0});
    const auto untilTick = std::chrono::ceil<std::chrono::milliseconds>(nextTick - clock_.SteadyNow());
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(0, untilTick.count())));
    if (ready < 0 && errno != EINTR) break;

    // Requests first: a client waits for each reply, while a notification due now may as well
    // go out a moment later.
    if (ready > 0) {
      if (fds[0].revents != 0) stopping_ = true;
      // Peers are handled by their poll entries; the ones accepted now start on the next round.
      std::vector<bool> gone(peers_.size(), false);
      for (size_t i = 0; i < gone.size(); ++i) {
        const short events = fds[i + 2].revents;
        if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) gone[i] = !peers_[i]->OnReadable();
        if (!gone[i] && (events & POLLOUT) != 0) gone[i] = !peers_[i]->OnWritable();
      }
      for (size_t i = gone.size(); i-- > 0;)
        if (gone[i]) peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(i));
      if (fds[1].revents != 0) AcceptAll();
    }
    if (const SteadyTime now = clock_.SteadyNow(); now >= nextTick) {
      engine_.Tick(now);
      nextTick = now + kTickPeriod;
    }
  }
  // A last flush on the way out; a peer whose connection is over goes with the host anyway.
  for (const auto& peer : peers_) static_cast<void>(peer->OnWritable());
}

}  // namespace velkaro::opcsim::process
