// A script's "tf.size = n" on a TextFormat object converts the value into the
// object's native format on every assignment. 10,000 of them should cost at
// most three times 10,000 plain member assignments on an Object, same run.
#include <algorithm>
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/goal.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/textfields/as_text_format.h"

namespace {

constexpr int kSizeAssignments = 10000;
constexpr int kSizeRounds = 20;

// The best of several rounds of kSizeAssignments assignments of "size".
double TimeSizeAssignments(GASEnvironment* env, GASObject* object, const GASString& name)
{
    double best = 1e30;
    for (int round = 0; round < kSizeRounds; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kSizeAssignments; ++i) object->SetMember(env, name, GASValue(8 + (i & 63)));
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void BM_TextFormatSizeVsPlainMember(benchmark::State& state)
{
    bench::MovieMemory memory;
    GASScriptClassTable table;
    GMvRegisterTextFormatClass(table);
    GASRefCountCollector collector;
    auto gc = std::make_unique<GASGlobalContext>(nullptr, &collector, &table);
    auto env = std::make_unique<GASEnvironment>(gc.get(), nullptr, nullptr, nullptr, 8);
    // The best round of each side over all iterations, not the last iteration's.
    double formatBest = 1e30, plainBest = 1e30;
    // The name and the objects go before the context that made them.
    {
        const GASString size = env->CreateString("size");
        GPtr<GASTextFormatObject> tf = GPtr<GASTextFormatObject>::Adopt(new GASTextFormatObject(env.get()));
        GPtr<GASObject> plain = GPtr<GASObject>::Adopt(new GASObject(env.get()));
        for (auto _ : state) {
            const double formatSeconds = TimeSizeAssignments(env.get(), tf.GetPtr(), size);
            const double plainSeconds = TimeSizeAssignments(env.get(), plain.GetPtr(), size);
            state.SetIterationTime(formatSeconds);
            formatBest = std::min(formatBest, formatSeconds);
            plainBest = std::min(plainBest, plainSeconds);
            // The converted size must have landed in the native format.
            if (!tf->TextFormat.IsFontSizeSet()) state.SkipWithError("size was not converted");
        }
    }
    const double ratio = formatBest / plainBest;
    state.counters["textformat_ns"] = formatBest * 1e9 / kSizeAssignments;
    state.counters["object_ns"] = plainBest * 1e9 / kSizeAssignments;
    state.counters["ratio"] = ratio;
    std::printf("TextFormat size assignment / plain member assignment: %.2f (goal at most 3)\n", ratio);
    bench::CheckGoal(state, "10,000 TextFormat size assignments / 10,000 plain member assignments", ratio, 3.0);
    env.reset();
    gc->PreClean(false);
    gc.reset();
}
BENCHMARK(BM_TextFormatSizeVsPlainMember)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
