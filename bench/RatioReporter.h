// Shared by the benchmarks: console output as usual, every repetition kept aside, the run in random
// interleaved order so that drift of a shared machine hits a path and its baseline alike, and the
// process's kernel time and context switches.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace vornik::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  using Counters = std::map<std::string, double>;

  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      Repetition& kept = runs_[keyOf(run)].emplace_back();
      kept.perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
      for (const auto& [name, counter] : run.counters) kept.counters[name] = counter.value;
    }
  }

  /// The fastest time per iteration of `benchmark` ("Name" or "Name/arg"), in seconds.
  double best(const std::string& benchmark) const {
    double fastest = std::numeric_limits<double>::quiet_NaN();
    if (const auto found = runs_.find(benchmark); found != runs_.end()) {
      for (const auto& repetition : found->second) {
        if (!(repetition.perIteration >= fastest)) fastest = repetition.perIteration;
      }
    }
    return fastest;
  }

  /// The median over the repetitions of `value(counters)`.
  template <class Value>
  double medianOf(const std::string& benchmark, Value value) const {
    std::vector<double> values;
    if (const auto found = runs_.find(benchmark); found != runs_.end()) {
      for (const auto& repetition : found->second) values.push_back(value(repetition.counters));
    }
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }

  /// The median over the repetitions of `benchmark`'s counter `counter` (NaN when absent).
  double medianOfCounter(const std::string& benchmark, const std::string& counter) const {
    return medianOf(benchmark, [&counter](const Counters& counters) { return get(counters, counter); });
  }

  /// A counter's value, NaN when absent.
  static double get(const Counters& counters, const std::string& name) {
    const auto found = counters.find(name);
    return found == counters.end() ? std::numeric_limits<double>::quiet_NaN() : found->second;
  }

 private:
  struct Repetition {
    double perIteration = 0;
    Counters counters;
  };

  static std::string keyOf(const Run& run) {
    return run.run_name.args.empty() ? run.run_name.function_name
                                     : run.run_name.function_name + "/" + run.run_name.args;
  }

  std::map<std::string, std::vector<Repetition>> runs_;
};

/// What this process (every thread) has used so far: CPU time, all of it and the part spent in the
/// kernel, in seconds, and context switches (each time a thread slept and was woken again, or was
/// preempted, counts one). The difference over a piece of work tells the cost of handing work
/// between threads apart from the work itself.
struct ProcessUsage {
  double cpuSeconds = 0;
  double kernelSeconds = 0;
  double switches = 0;

  static ProcessUsage now() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return {};
    const auto seconds = [](const timeval& time) {
      return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), seconds(usage.ru_stime),
            static_cast<double>(usage.ru_nvcsw) + static_cast<double>(usage.ru_nivcsw)};
  }
};

/// Runs every registered benchmark in random interleaved order, reporting to `reporter`, and
/// flushes the output so that the ratio lines printed next come last.
inline void runInterleaved(int argc, char** argv, RatioReporter& reporter) {
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave.data());
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  std::cout.flush();
}

}  // namespace vornik::bench
