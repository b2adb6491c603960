// Classes and exceptions of the script machine against Lua 5.1 in the same
// run: 10^5 `new` of a class that extends another (each constructor sets a
// member, the subclass's calls the base's through super) against
// setmetatable and two constructors, goal 1.5; and 10^5 throw and catch
// against pcall of error, goal 2. The best of five of each is taken.
// With DRASK_BENCH_INSTRUCTIONS set (scripts/bench-instructions.sh runs it
// under callgrind) each side of `new` runs once more, after two passes that
// warm it, inside a function of its own whose instructions callgrind
// counts; nothing is timed and no goal is judged.
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_environment.h"

namespace {

constexpr int ClassBenchCount = 100000;

using ClassBenchScriptSide = void (*)(GASActionBuffer*, GASEnvironment*, int, int, GASValue*);
using ClassBenchLuaSide = int (*)(lua_State*);

// The counted sides: never inlined nor cloned, so that each is one function
// of callgrind's with the whole of its side inside.
__attribute__((noipa)) void NewScriptSide(GASActionBuffer* buffer, GASEnvironment* env, int start, int size,
                                          GASValue* result)
{
    buffer->Execute(env, start, size, result, nullptr, GASActionBuffer::Exec_Block);
}

__attribute__((noipa)) int NewLuaSide(lua_State* L)
{
    return lua_pcall(L, 0, 1, 0);
}

struct ClassBenchCode {
    std::vector<uint8_t> Bytes;
    ClassBenchCode& Op(uint8_t code)
    {
        Bytes.push_back(code);
        return *this;
    }
    ClassBenchCode& Record(uint8_t code, const std::vector<uint8_t>& ops)
    {
        Bytes.push_back(code);
        Bytes.push_back(uint8_t(ops.size()));
        Bytes.push_back(uint8_t(ops.size() >> 8));
        Bytes.insert(Bytes.end(), ops.begin(), ops.end());
        return *this;
    }
    ClassBenchCode& PushInt(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        return Record(0x96, {7, uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)});
    }
    ClassBenchCode& PushReg(uint8_t r) { return Record(0x96, {4, r}); }
    ClassBenchCode& PushUndefined() { return Record(0x96, {3}); }
    ClassBenchCode& PushStr(const char* t)
    {
        std::vector<uint8_t> ops{0};
        while (*t) ops.push_back(uint8_t(*t++));
        ops.push_back(0);
        return Record(0x96, ops);
    }
    ClassBenchCode& Store(uint8_t r) { return Record(0x87, {r}).Op(0x17); }
    int Size() const { return int(Bytes.size()); }
    ClassBenchCode& Append(const ClassBenchCode& more)
    {
        Bytes.insert(Bytes.end(), more.Bytes.begin(), more.Bytes.end());
        return *this;
    }
    ClassBenchCode& Branch(uint8_t code, int offset)
    {
        return Record(code, {uint8_t(offset), uint8_t(unsigned(offset) >> 8)});
    }
    // name = function () { body } through DefineFunction2 with this in r1
    // and (withSuper) super in r2; what the body does not use is
    // suppressed, as compiled code does.
    ClassBenchCode& DefineClass(const char* name, const ClassBenchCode& body, bool withSuper)
    {
        PushStr(name);
        // preload this (0x01), suppress arguments (0x08), then preload (0x10)
        // or suppress (0x20) super.
        const uint8_t flags = uint8_t(0x01 | 0x08 | (withSuper ? 0x10 : 0x20));
        std::vector<uint8_t> rec{0, 0, 0, 3, flags, 0, uint8_t(body.Size()), uint8_t(body.Size() >> 8)};
        Record(0x8E, rec).Append(body);
        return Op(0x1D);
    }
};

// while (r0 < limit) { body; r0++ }
ClassBenchCode ClassBenchLoop(int limit, const ClassBenchCode& body)
{
    ClassBenchCode loop;
    loop.PushReg(0).PushInt(limit).Op(0x48).Op(0x12);
    ClassBenchCode rest;
    rest.Append(body).PushReg(0).Op(0x50).Store(0);
    loop.Branch(0x9D, rest.Size() + 5).Append(rest);
    loop.Branch(0x99, -(loop.Size() + 5));
    ClassBenchCode code;
    code.PushInt(0).Store(0).Append(loop);
    return code;
}

// Variables in a small table: the environment's own lookup is not what
// is measured.
class ClassBenchEnv : public GASEnvironment {
public:
    using GASEnvironment::GASEnvironment;
    bool GetVariableRaw(const GetVarParams& p) override
    {
        if (GASEnvironment::GetVariableRaw(p)) return true;
        const GASString& name = *p.Name;
        GASValue* out = p.Result;
        if (!out) return false;
        auto it = Vars.find(name.GetNode());
        if (it == Vars.end()) return false;
        *out = it->second.second;
        return true;
    }
    void SetVariableRaw(const GASString& name, const GASValue& value, WithScopes) override
    {
        auto it = Vars.find(name.GetNode());
        if (it == Vars.end())
            Vars.emplace(name.GetNode(), std::make_pair(name, value));
        else
            it->second.second = value;
    }
    // By interned node; the name is held so that its node stays the same.
    std::map<const void*, std::pair<GASString, GASValue>> Vars;
};

// Runs setup once, then code five times; the best time of code. In the
// instruction run, code runs three times, the last time through side.
double ClassBenchRunScript(const ClassBenchCode& setup, const ClassBenchCode& code, const char* check,
                           ClassBenchScriptSide side = nullptr)
{
    bench::MovieMemory memory;
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks | GMemoryHeap::HeapFlag_TinyBlocks;
    desc.Granularity = 0x10000;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("MovieView \"class_bench\"", desc);
    double best = 1e9;
    {
        GASRefCountCollector collector;
        auto gc = std::make_unique<GASGlobalContext>(heap, &collector);
        gc->GetExecutionGuard().Budget = 0;
        {
            ClassBenchEnv env(gc.get(), nullptr, nullptr, nullptr, 8);
            std::vector<uint8_t> all = setup.Bytes;
            all.insert(all.end(), code.Bytes.begin(), code.Bytes.end());
            auto data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(heap));
            if (!data || !data->SetBytes(all.data(), unsigned(all.size()))) std::abort();
            auto buffer = GPtr<GASActionBuffer>::Adopt(new (heap) GASActionBuffer(env.GetSC(), data.GetPtr()));
            buffer->Execute(&env, 0, setup.Size(), nullptr, nullptr, GASActionBuffer::Exec_Block);
            const bool counted = side && bench::InstructionRun();
            const int passes = counted ? 3 : 5;
            for (int i = 0; i < passes; ++i) {
                GASValue result;
                const auto start = std::chrono::steady_clock::now();
                if (counted && i == passes - 1)
                    side(buffer.GetPtr(), &env, setup.Size(), code.Size(), &result);
                else
                    buffer->Execute(&env, setup.Size(), code.Size(), &result, nullptr, GASActionBuffer::Exec_Block);
                best = std::min(best, bench::SecondsSince(start));
                if (std::strcmp(result.ToString(&env).ToCStr(), check) != 0) {
                    std::fprintf(stderr, "script gave %s, not %s\n", result.ToString(&env).ToCStr(), check);
                    std::abort();
                }
                collector.Collect();
            }
            if (env.GetTopIndex() != -1 || env.GetTryBlockCount() != 0 || env.IsExceptionPending()) std::abort();
            env.Vars.clear();
        }
        gc.reset();
        collector.Collect();
    }
    heap->Release();
    return best;
}

double ClassBenchRunLua(const char* chunk, const char* check, ClassBenchLuaSide side = nullptr)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    double best = 1e9;
    const bool counted = side && bench::InstructionRun();
    const int passes = counted ? 3 : 5;
    for (int i = 0; i < passes; ++i) {
        if (luaL_loadstring(L, chunk) != 0) std::abort();
        const auto start = std::chrono::steady_clock::now();
        if ((counted && i == passes - 1 ? side(L) : lua_pcall(L, 0, 1, 0)) != 0) std::abort();
        best = std::min(best, bench::SecondsSince(start));
        const char* got = lua_tostring(L, -1);
        if (!got || std::strcmp(got, check) != 0) {
            std::fprintf(stderr, "Lua gave %s, not %s\n", got ? got : "nil", check);
            std::abort();
        }
        lua_pop(L, 1);
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    lua_close(L);
    return best;
}

void ClassBenchReport(benchmark::State& state, const char* what, double ours, double lua, double goal)
{
    state.counters["script_ms"] = ours * 1e3;
    state.counters["lua_ms"] = lua * 1e3;
    state.counters["ratio"] = ours / lua;
    std::printf("%s: script / Lua %.2f (goal <= %.1f)\n", what, ours / lua, goal);
    bench::CheckGoal(state, what, ours / lua, goal);
}

void BM_NewOfASubclassVsLua(benchmark::State& state)
{
    // Base = function () { this.a = 1 }
    ClassBenchCode base;
    base.PushReg(1).PushStr("a").PushInt(1).Op(0x4F);
    // Sub = function () { super(); this.b = 2 }
    ClassBenchCode sub;
    sub.PushInt(0).PushReg(2).PushUndefined().Op(0x52).Op(0x17);
    sub.PushReg(1).PushStr("b").PushInt(2).Op(0x4F);
    ClassBenchCode setup;
    setup.DefineClass("Base", base, false).DefineClass("Sub", sub, true);
    setup.PushStr("Sub").Op(0x1C).PushStr("Base").Op(0x1C).Op(0x69);
    // 10^5 times: new Sub(); then the last one's a + b.
    ClassBenchCode step;
    step.PushInt(0).PushStr("Sub").Op(0x40).Store(3);
    ClassBenchCode code = ClassBenchLoop(ClassBenchCount, step);
    code.PushReg(3).PushStr("a").Op(0x4E).PushReg(3).PushStr("b").Op(0x4E).Op(0x47).Op(0x3E);
    for (auto _ : state) {
        const double ours = ClassBenchRunScript(setup, code, "3", NewScriptSide);
        const double lua = ClassBenchRunLua(
            "local Base = {} Base.__index = Base "
            "function Base.init(o) o.a = 1 end "
            "local Sub = setmetatable({}, Base) Sub.__index = Sub "
            "function Sub.init(o) Base.init(o) o.b = 2 end "
            "local o "
            "for i = 1, 100000 do o = setmetatable({}, Sub) Sub.init(o) end "
            "return o.a + o.b",
            "3", NewLuaSide);
        if (bench::InstructionRun()) continue;
        ClassBenchReport(state, "10^5 new of a two-level class", ours, lua, 1.5);
    }
}
BENCHMARK(BM_NewOfASubclassVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ThrowAndCatchVsLua(benchmark::State& state)
{
    // 10^5 times: try { throw r0 } catch (r3) { r2 = r3 }; then r2.
    ClassBenchCode trySection;
    trySection.PushReg(0).Op(0x2A);
    ClassBenchCode catchSection;
    catchSection.PushReg(3).Store(2);
    ClassBenchCode step;
    // flags: catch, catch in a register; sizes; register 3.
    step.Record(0x8F, {0x05, uint8_t(trySection.Size()), 0, uint8_t(catchSection.Size()), 0, 0, 0, 3});
    step.Append(trySection).Append(catchSection);
    ClassBenchCode code = ClassBenchLoop(ClassBenchCount, step);
    code.PushReg(2).Op(0x3E);
    for (auto _ : state) {
        const double ours = ClassBenchRunScript(ClassBenchCode(), code, "99999");
        const double lua = ClassBenchRunLua(
            "local last "
            "for i = 0, 99999 do local ok, e = pcall(error, i, 0) last = e end "
            "return last",
            "99999");
        ClassBenchReport(state, "10^5 throw and catch", ours, lua, 2.0);
    }
}
BENCHMARK(BM_ThrowAndCatchVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
