// The interpreter's dispatch loop against a bare switch loop over the same
// bytes in the same run: a block of 10^6 Jump records, each to the next, run
// once by GASActionBuffer::Execute and once by the bare loop. The best of
// seven of each is taken; the ratio is printed and the goal is at most 1.5.
// Then script programs against the same programs in Lua 5.1, same run: a
// register loop to 10^6 (goal 1.5), fib(24) through DefineFunction2 (goal
// 2) and 10^4 string concatenations (goal 2).
// With DRASK_BENCH_INSTRUCTIONS set (scripts/bench-instructions.sh runs it
// under callgrind) each side of the Jump block and of fib runs once more,
// after two passes that warm it, inside a function of its own whose
// instructions callgrind counts; nothing is timed and no goal is judged.
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_action_codes.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_environment.h"

namespace {

constexpr double InterpGoal = 1.5;
constexpr int InterpJumps = 1000000;

std::vector<uint8_t> InterpJumpBlock()
{
    std::vector<uint8_t> code;
    code.reserve(size_t(InterpJumps) * 5 + 1);
    for (int i = 0; i < InterpJumps; ++i) code.insert(code.end(), {0x99, 2, 0, 0, 0});
    code.push_back(0);
    return code;
}

// What any loop over action records does: fetch, length, dispatch, branch.
__attribute__((noinline)) unsigned BareSwitchLoop(const uint8_t* code, size_t size)
{
    unsigned jumps = 0;
    size_t pc = 0;
    while (pc < size) {
        const uint8_t op = code[pc];
        size_t next = pc + 1;
        if (op >= 0x80) next = pc + 3 + (code[pc + 1] | (code[pc + 2] << 8));
        switch (op) {
        case 0x00: next = size; break;
        case 0x99:
            next = size_t(int64_t(next) + int16_t(uint16_t(code[pc + 3] | (code[pc + 4] << 8))));
            ++jumps;
            break;
        default: break;
        }
        pc = next;
    }
    return jumps;
}

double InterpRatio = 0;

// The counted sides: never inlined nor cloned, so that each is one function
// of callgrind's with the whole of its side inside.
__attribute__((noipa)) void JumpsInterpreterSide(GASActionBuffer* buffer, GASEnvironment* env)
{
    buffer->Execute(env);
}

__attribute__((noipa)) unsigned JumpsBareSwitchSide(const uint8_t* code, size_t size)
{
    return BareSwitchLoop(code, size);
}

using InterpScriptSide = void (*)(GASActionBuffer*, GASEnvironment*, int, GASValue*);
using InterpLuaSide = int (*)(lua_State*);

__attribute__((noipa)) void FibScriptSide(GASActionBuffer* buffer, GASEnvironment* env, int size, GASValue* result)
{
    buffer->Execute(env, 0, size, result, nullptr, GASActionBuffer::Exec_Block);
}

__attribute__((noipa)) int FibLuaSide(lua_State* L)
{
    return lua_pcall(L, 0, 1, 0);
}

void BM_InterpreterJumpsVsBareSwitch(benchmark::State& state)
{
    bench::MovieMemory memory;
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks | GMemoryHeap::HeapFlag_TinyBlocks;
    desc.Granularity = 0x10000;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("MovieView \"interp_bench\"", desc);
    double ours = 1e9, bare = 1e9;
    {
        GASRefCountCollector collector;
        auto gc = std::make_unique<GASGlobalContext>(heap, &collector);
        {
            GASEnvironment env(gc.get(), nullptr, nullptr, nullptr, 8);
            const std::vector<uint8_t> code = InterpJumpBlock();
            auto data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(heap));
            if (!data || !data->SetBytes(code.data(), unsigned(code.size()))) std::abort();
            auto buffer = GPtr<GASActionBuffer>::Adopt(new (heap) GASActionBuffer(env.GetSC(), data.GetPtr()));
            for (auto _ : state) {
                if (bench::InstructionRun()) {
                    buffer->Execute(&env);
                    buffer->Execute(&env);
                    JumpsInterpreterSide(buffer.GetPtr(), &env);
                    if (JumpsBareSwitchSide(code.data(), code.size()) != unsigned(InterpJumps)) std::abort();
                    continue;
                }
                for (int i = 0; i < 7; ++i) {
                    auto start = std::chrono::steady_clock::now();
                    buffer->Execute(&env);
                    ours = std::min(ours, bench::SecondsSince(start));
                    start = std::chrono::steady_clock::now();
                    const unsigned jumps = BareSwitchLoop(code.data(), code.size());
                    bare = std::min(bare, bench::SecondsSince(start));
                    if (jumps != unsigned(InterpJumps)) std::abort();
                    benchmark::DoNotOptimize(jumps);
                }
            }
            if (env.GetTopIndex() != -1 || gc->GetExecutionGuard().Depth != 0) std::abort();
        }
        gc.reset();
        collector.Collect();
    }
    heap->Release();
    if (bench::InstructionRun()) return;
    InterpRatio = ours / bare;
    state.counters["interp_ms"] = ours * 1e3;
    state.counters["bare_ms"] = bare * 1e3;
    state.counters["ratio"] = InterpRatio;
    bench::CheckGoal(state, "interpreter / bare switch loop over 10^6 Jump records", InterpRatio, InterpGoal);
}
BENCHMARK(BM_InterpreterJumpsVsBareSwitch)->Iterations(1)->Unit(benchmark::kMillisecond);

// Action records for the programs below.
struct InterpCode {
    std::vector<uint8_t> Bytes;
    InterpCode& Op(uint8_t code)
    {
        Bytes.push_back(code);
        return *this;
    }
    InterpCode& Record(uint8_t code, const std::vector<uint8_t>& ops)
    {
        Bytes.push_back(code);
        Bytes.push_back(uint8_t(ops.size()));
        Bytes.push_back(uint8_t(ops.size() >> 8));
        Bytes.insert(Bytes.end(), ops.begin(), ops.end());
        return *this;
    }
    InterpCode& PushInt(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        return Record(0x96, {GASPushItemByte(GASPushItem::Integer), uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16),
                              uint8_t(u >> 24)});
    }
    InterpCode& PushReg(uint8_t r) { return Record(0x96, {GASPushItemByte(GASPushItem::Register), r}); }
    InterpCode& PushStr(const char* t)
    {
        std::vector<uint8_t> ops{GASPushItemByte(GASPushItem::String)};
        while (*t) ops.push_back(uint8_t(*t++));
        ops.push_back(0);
        return Record(0x96, ops);
    }
    InterpCode& Store(uint8_t r) { return Record(0x87, {r}).Op(0x17); }
    int Size() const { return int(Bytes.size()); }
    InterpCode& Append(const InterpCode& more)
    {
        Bytes.insert(Bytes.end(), more.Bytes.begin(), more.Bytes.end());
        return *this;
    }
    // Jump or If with an offset from the end of its own record.
    InterpCode& Branch(uint8_t code, int offset) { return Record(code, {uint8_t(offset), uint8_t(unsigned(offset) >> 8)}); }
};

// while (r1 < limit) { body; r1++ } with the body given.
InterpCode InterpLoop(int limit, const InterpCode& body)
{
    InterpCode loop;
    loop.PushReg(1).PushInt(limit).Op(0x48).Op(0x12);
    InterpCode rest;
    rest.Append(body).PushReg(1).Op(0x50).Store(1);
    const int exitOffset = rest.Size() + 5;
    loop.Branch(0x9D, exitOffset).Append(rest);
    loop.Branch(0x99, -(loop.Size() + 5));
    InterpCode code;
    code.PushInt(0).Store(1).Append(loop);
    return code;
}

// Script variables in a table: the environment's own lookup of names is
// built elsewhere.
class InterpVarEnv : public GASEnvironment {
public:
    using GASEnvironment::GASEnvironment;
    bool GetVariableRaw(const GetVarParams& p) override
    {
        const GASString& name = *p.Name;
        GASValue* out = p.Result;
        if (!out) return false;
        if (GASEnvironment::GetVariableRaw(p)) return true;
        if (name.GetNode() != Fib.first) return false;
        *out = Fib.second;
        return true;
    }
    void SetVariableRaw(const GASString& name, const GASValue& value, WithScopes) override
    {
        Fib = {name.GetNode(), value};
    }
    std::pair<const void*, GASValue> Fib{nullptr, GASValue()};
};

// The best time of five passes; in the instruction run, two warming passes
// and one through side.
double InterpRunScript(const InterpCode& code, const char* check, InterpScriptSide side = nullptr)
{
    bench::MovieMemory memory;
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks | GMemoryHeap::HeapFlag_TinyBlocks;
    desc.Granularity = 0x10000;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("MovieView \"interp_bench\"", desc);
    double best = 1e9;
    {
        GASRefCountCollector collector;
        auto gc = std::make_unique<GASGlobalContext>(heap, &collector);
        // The loops run 10^7 actions: no budget here.
        gc->GetExecutionGuard().Budget = 0;
        {
            InterpVarEnv env(gc.get(), nullptr, nullptr, nullptr, 8);
            auto data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(heap));
            if (!data || !data->SetBytes(code.Bytes.data(), unsigned(code.Bytes.size()))) std::abort();
            auto buffer = GPtr<GASActionBuffer>::Adopt(new (heap) GASActionBuffer(env.GetSC(), data.GetPtr()));
            const bool counted = side && bench::InstructionRun();
            const int passes = counted ? 3 : 5;
            for (int i = 0; i < passes; ++i) {
                GASValue result;
                const auto start = std::chrono::steady_clock::now();
                if (counted && i == passes - 1)
                    side(buffer.GetPtr(), &env, code.Size(), &result);
                else
                    buffer->Execute(&env, 0, code.Size(), &result, nullptr, GASActionBuffer::Exec_Block);
                best = std::min(best, bench::SecondsSince(start));
                if (std::strcmp(result.ToString(&env).ToCStr(), check) != 0) {
                    std::fprintf(stderr, "script gave %s, not %s\n", result.ToString(&env).ToCStr(), check);
                    std::abort();
                }
            }
            env.Fib.second = GASValue();
        }
        gc.reset();
        collector.Collect();
    }
    heap->Release();
    return best;
}

double InterpRunLua(const char* chunk, const char* check, InterpLuaSide side = nullptr)
{
    lua_State* L = luaL_newstate();
    double best = 1e9;
    const bool counted = side && bench::InstructionRun();
    const int passes = counted ? 3 : 5;
    for (int i = 0; i < passes; ++i) {
        if (luaL_loadstring(L, chunk) != 0) std::abort();
        const auto start = std::chrono::steady_clock::now();
        if ((counted && i == passes - 1 ? side(L) : lua_pcall(L, 0, 1, 0)) != 0) std::abort();
        best = std::min(best, bench::SecondsSince(start));
        lua_pushvalue(L, -1);
        const char* got = lua_tostring(L, -1);
        if (!got || std::strcmp(got, check) != 0) {
            std::fprintf(stderr, "Lua gave %s, not %s\n", got ? got : "nil", check);
            std::abort();
        }
        lua_pop(L, 2);
    }
    lua_close(L);
    return best;
}

void InterpReport(benchmark::State& state, const char* what, double ours, double lua, double goal)
{
    state.counters["script_ms"] = ours * 1e3;
    state.counters["lua_ms"] = lua * 1e3;
    state.counters["ratio"] = ours / lua;
    std::printf("%s: script / Lua %.2f (goal <= %.1f)\n", what, ours / lua, goal);
    bench::CheckGoal(state, what, ours / lua, goal);
}

void BM_RegisterLoopVsLua(benchmark::State& state)
{
    InterpCode code = InterpLoop(1000000, InterpCode());
    code.PushReg(1).Op(0x3E);
    for (auto _ : state) {
        const double ours = InterpRunScript(code, "1000000");
        const double lua = InterpRunLua("local i = 0 while i < 1000000 do i = i + 1 end return i", "1000000");
        InterpReport(state, "register loop to 10^6", ours, lua, 1.5);
    }
}
BENCHMARK(BM_RegisterLoopVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FibVsLua(benchmark::State& state)
{
    // fib = function(n /* r1 */) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
    // The script finds fib by name at every call: the Lua equivalent is a
    // global function, not a local one (an upvalue needs no lookup).
    InterpCode body;
    body.PushReg(1).PushInt(2).Op(0x48).Op(0x12);
    InterpCode small;
    small.PushReg(1).Op(0x3E);
    body.Branch(0x9D, small.Size()).Append(small);
    body.PushReg(1).PushInt(1).Op(0x0B).PushInt(1).PushStr("fib").Op(0x3D);
    body.PushReg(1).PushInt(2).Op(0x0B).PushInt(1).PushStr("fib").Op(0x3D);
    body.Op(0x47).Op(0x3E);
    std::vector<uint8_t> rec{0, 1, 0, 2, 0x2A, 0, 1, 'n', 0, uint8_t(body.Size()), uint8_t(body.Size() >> 8)};
    InterpCode code;
    code.PushStr("fib").Record(0x8E, rec).Append(body).Op(0x1D);
    code.PushInt(24).PushInt(1).PushStr("fib").Op(0x3D).Op(0x3E);
    for (auto _ : state) {
        const double ours = InterpRunScript(code, "46368", FibScriptSide);
        const double lua = InterpRunLua(
            "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(24)",
            "46368", FibLuaSide);
        if (bench::InstructionRun()) continue;
        InterpReport(state, "fib(24) through DefineFunction2", ours, lua, 2.0);
    }
}
BENCHMARK(BM_FibVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ConcatenationVsLua(benchmark::State& state)
{
    // r2 = ""; 10^4 times r2 = r2 + "x"; return length(r2)
    InterpCode step;
    step.PushReg(2).PushStr("x").Op(0x47).Store(2);
    InterpCode code;
    code.PushStr("").Store(2).Append(InterpLoop(10000, step)).PushReg(2).Op(0x14).Op(0x3E);
    for (auto _ : state) {
        const double ours = InterpRunScript(code, "10000");
        const double lua = InterpRunLua("local s = '' for i = 1, 10000 do s = s .. 'x' end return #s", "10000");
        InterpReport(state, "10^4 concatenations", ours, lua, 2.0);
    }
}
BENCHMARK(BM_ConcatenationVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

struct InterpVerdict {
    ~InterpVerdict()
    {
        if (InterpRatio == 0) return;
        std::printf("interpreter: %d Jump records / bare switch loop %.2f (goal <= %.1f)\n", InterpJumps, InterpRatio,
                    InterpGoal);
    }
} InterpVerdictPrinter;

}  // namespace
