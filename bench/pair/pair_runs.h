// The measurements of a running gateway pair. Each starts a fresh pair per run (see
// gateway_pair.h), prints one line per run and a summary with the spread over the runs on out,
// and returns 0, or 1 when a pair could not be started or lost its connection to a simulator
// (the reason on err). They run on the calling thread plus the helper threads they start and
// join.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "bench/pair/gateway_pair.h"

namespace velkaro::bench {

struct RunOptions {
  PairPrograms programs;
  int runs = 3;
  bool keepFiles = false;  // keep each run directory, for its logs
};

// End-to-end latency: changes of Asynchronous source items on simulator A, at random moments
// (mean gap meanGapMs, rotating over the channels), timed until their write arrives on B.
struct LatencyOptions {
  int changes = 1000;
  int meanGapMs = 100;
  uint32_t seed = 1;
};
int RunLatency(const RunOptions& run, const LatencyOptions& options, std::ostream& out, std::ostream& err);

// Writes per second into simulator B while every one of `channels` Asynchronous source items on
// simulator A changes once per changePeriodMs (by default the OPC update period, 100 ms, so that
// every notification carries every item).
struct ThroughputOptions {
  uint32_t channels = 65536;
  int32_t packetSize = 10;
  int changePeriodMs = 100;
  int warmUpSeconds = 5;
  int seconds = 20;
};
int RunThroughput(const RunOptions& run, const ThroughputOptions& options, std::ostream& out, std::ostream& err);

// CPU share and resident memory of both gateways of an idle pair with `channels` channels of
// each kind, or `synchronous` Synchronous channels when that is given (those are read, sent and
// written in every tick even when nothing changes).
struct IdleOptions {
  uint32_t channels = 1000;
  std::optional<uint32_t> synchronous;
  int settleSeconds = 5;
  int seconds = 60;
};
int RunIdle(const RunOptions& run, const IdleOptions& options, std::ostream& out, std::ostream& err);

// A long run of a pair with `channels` channels of each kind whose source items on both hosts all
// change once per changePeriodMs: every sampleSeconds the CPU share, VmRSS, open descriptors and
// threads of the four processes, and how far the destinations of each direction are behind the
// changes; at the end every destination must hold the last change. Samples also go to
// samplesPath as tab-separated columns with a header line, when it is given.
struct SoakOptions {
  uint32_t channels = 10000;
  int32_t packetSize = 10;
  int changePeriodMs = 1000;
  int minutes = 120;
  int sampleSeconds = 60;
  std::string samplesPath;
};
int RunSoak(const RunOptions& run, const SoakOptions& options, std::ostream& out, std::ostream& err);

}  // namespace velkaro::bench
