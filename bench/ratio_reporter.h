#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace lumicrate::bench {

// The console table, plus the mean wall time of each benchmark so that a measured thing and its
// reference from the same run can be compared after the table. Benchmarks are named by function
// and arguments ("BM_SavePrompts/1000"); repetitions are pooled into one mean.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      Total& total = totals_[name];
      total.seconds += run.real_accumulated_time;
      total.iterations += static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints "label: ratio" when both benchmarks ran.
  void print_ratio(const char* label, const std::string& measured,
                   const std::string& reference) const {
    const auto a = totals_.find(measured);
    const auto b = totals_.find(reference);
    if (a == totals_.end() || b == totals_.end()) return;
    std::printf("%s: %.2f\n", label, a->second.mean() / b->second.mean());
  }

 private:
  struct Total {
    double seconds = 0;
    double iterations = 0;
    double mean() const { return seconds / iterations; }
  };
  std::map<std::string, Total> totals_;
};

}  // namespace lumicrate::bench
