// A network namespace of the test's own in which a gateway pair runs, so that its loopback can be
// cut with tc without touching anything outside: the constructor moves the calling
// thread into a fresh namespace (unshare) and brings its lo up; every process the thread starts
// from then on lives there. The destructor moves the thread back; the namespace goes with the
// last of those processes.
//
// Needs root (CAP_SYS_ADMIN and CAP_NET_ADMIN) and iproute2's ip and tc; Entered() tells whether
// it worked and Why() why not. Cutting uses the netem qdisc (loss 100 %) when the kernel has it,
// else a token bucket whose burst no packet fits (tbf drops every packet as well). A slow link
// needs no namespace: slow_link_relay.h. One thread uses the object: the one that made it.
#pragma once

#include <string>
#include <vector>

namespace velkaro::test {

class PrivateLoopback {
 public:
  PrivateLoopback();
  ~PrivateLoopback();
  PrivateLoopback(const PrivateLoopback&) = delete;
  PrivateLoopback& operator=(const PrivateLoopback&) = delete;

  bool Entered() const { return entered_; }
  const std::string& Why() const { return why_; }

  // Every packet on lo is dropped from now on; false (with Why) when tc refused.
  bool Cut();
  // lo passes every packet at once again.
  bool Restore();

 private:
  bool RunTc(const std::vector<std::string>& args);

  int original_ = -1;  // the thread's namespace before, to go back to
  bool unshared_ = false;
  bool entered_ = false;  // unshared, and lo is up
  bool shaped_ = false;  // a root qdisc of ours stands on lo
  std::string why_;
  std::string tc_;
};

}  // namespace velkaro::test
