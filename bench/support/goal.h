// A benchmark's verdict on its goal, taken on the run that the library
// reports. The library calls a benchmark function more than once: short
// calls (1 pass, then 10, 100 ...) size the run, and only the last call is
// reported. A benchmark gives its verdict in every call; the common main
// (goal_main.cpp) keeps the verdicts of the reported run only, prints each
// miss beside that run and lists them at the end, and the program then exits
// non-zero. A fault that makes the timing meaningless (wrong results, missing
// data) still stops the benchmark at once with state.SkipWithError.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

// Records whether this call met its goal; `missed` says how it fell short.
void JudgeGoal(const benchmark::State& state, bool met, const std::string& missed);

// A measured ratio that must stay at most `goal`; `what` names the ratio.
void CheckGoal(const benchmark::State& state, const std::string& what, double ratio, double goal);

}  // namespace bench
