/*
 * Sorts the samples once to read min, max, a nearest-rank median and p99 and a mean, and formats
 * one figure taken per run as a median with its range.
 */
#include "bench/pair/sample_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace velkaro::bench {

namespace {

// The rank is ceil(fraction times n), clamped to 1..n. With 10 samples the median is the 5th
// smallest and p99, ceil(9.9) = 10, is the largest; with one sample both are that sample.
double NearestRank(const std::vector<double>& sorted, double fraction) {
  const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

std::string FixedText(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

Summary Summarize(std::vector<double> samples) {
  Summary summary;
  if (samples.empty()) return summary;
  std::sort(samples.begin(), samples.end());
  summary.count = samples.size();
  summary.min = samples.front();
  summary.max = samples.back();
  summary.median = NearestRank(samples, 0.5);
  summary.p99 = NearestRank(samples, 0.99);
  summary.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
  return summary;
}

// No runs give all-zero figures and "over 0 runs".
std::string SpreadText(const std::vector<double>& perRun, const std::string& unit, int decimals) {
  const Summary s = Summarize(perRun);
  return "median " + FixedText(s.median, decimals) + " " + unit + " (min " + FixedText(s.min, decimals) + ", max " +
         FixedText(s.max, decimals) + ") over " + std::to_string(s.count) + " run" + (s.count == 1 ? "" : "s");
}

}  // namespace velkaro::bench
