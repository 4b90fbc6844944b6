// Order statistics of a set of measured samples, and their spread over repeated runs.
// Plain functions; any thread may call them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velkaro::bench {

struct Summary {
  size_t count = 0;
  double min = 0.0;
  double median = 0.0;
  double p99 = 0.0;
  double max = 0.0;
  double mean = 0.0;
};

// Percentiles by the nearest-rank rule (p99 is the smallest sample not below 99 % of them); all
// zero for no samples.
Summary Summarize(std::vector<double> samples);

// value with the given number of decimals ("%.*f").
std::string FixedText(double value, int decimals);

// "median M (min m, max x) over N runs" of one figure taken from each run, with the unit.
std::string SpreadText(const std::vector<double>& perRun, const std::string& unit, int decimals);

}  // namespace velkaro::bench
