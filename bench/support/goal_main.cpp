// The main of every benchmark program: runs the benchmarks as usual, then
// lists each one that stopped with an error (a missed goal reports its ratio
// in the message) and exits non-zero when there was any.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.error_occurred) mMissed.push_back(run.benchmark_name() + ": " + run.error_message);
        ConsoleReporter::ReportRuns(runs);
    }
    const std::vector<std::string>& Missed() const { return mMissed; }

private:
    std::vector<std::string> mMissed;
};

}  // namespace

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
