// The main of every benchmark program: runs the benchmarks as usual, then
// lists each one that stopped with an error or missed its goal on the run
// the library reported (bench/support/goal.h), and exits non-zero when there
// was any.

#include "bench/support/goal.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A verdict on a goal missed since the last report, with the pass count of
// the call that gave it: the count the call was asked to run, which a verdict
// given inside the timed loop knows as well as one given after it.
struct PendingMiss {
    benchmark::IterationCount Iterations;
    std::string Message;
};

std::vector<PendingMiss>& Pending()
{
    static std::vector<PendingMiss> pending;
    return pending;
}

// The largest pass count a verdict was given for since the last report.
benchmark::IterationCount& LargestJudged()
{
    static benchmark::IterationCount largest = 0;
    return largest;
}

class GoalReporter : public benchmark::ConsoleReporter {
public:
    // The library reports a benchmark after its last call. A call that sized
    // the run ran fewer passes than the reported run, and each repetition runs
    // as many, so the misses whose pass count is that of a reported run are
    // the misses of the runs. When only the aggregates of repetitions are
    // reported, no run carries that count, and the largest count a verdict
    // was given for stands in for it.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        benchmark::IterationCount reported = LargestJudged();
        for (const Run& run : runs) {
            if (run.error_occurred) {
                mMissed.push_back(run.benchmark_name() + ": " + run.error_message);
                reported = -1;
            } else if (run.run_type == Run::RT_Iteration) {
                reported = run.iterations;
            }
        }
        for (const PendingMiss& miss : Pending()) {
            if (runs.empty() || miss.Iterations != reported) continue;
            std::printf("  goal missed: %s\n", miss.Message.c_str());
            mMissed.push_back(runs.front().run_name.str() + ": " + miss.Message);
        }
        std::fflush(stdout);
        Pending().clear();
        LargestJudged() = 0;
    }
    const std::vector<std::string>& Missed() const { return mMissed; }

private:
    std::vector<std::string> mMissed;
};

}  // namespace

namespace bench {

void JudgeGoal(const benchmark::State& state, bool met, const std::string& missed)
{
    // A benchmark run on several threads judges on each of them.
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    LargestJudged() = std::max(LargestJudged(), state.max_iterations);
    if (!met) Pending().push_back({state.max_iterations, missed});
}

void CheckGoal(const benchmark::State& state, const std::string& what, double ratio, double goal)
{
    char bound[64];
    std::snprintf(bound, sizeof bound, " is %.3f, goal at most %.3f", ratio, goal);
    JudgeGoal(state, ratio <= goal, what + bound);
}

}  // namespace bench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string& m : reporter.Missed()) std::printf("GOAL MISSED %s\n", m.c_str());
    if (!reporter.Missed().empty()) return 1;
    std::printf("all goals met\n");
    return 0;
}
