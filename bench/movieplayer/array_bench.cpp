// The script array against baselines in the same run. A script pushes 10^5
// integers through the array's push method and sums them by index, as
// compiled byte code run by the interpreter, against the same loops as a
// Lua 5.1 chunk over a table (goal: at most 1.5x). Sorting is measured in
// sort_bench.cpp.
// With DRASK_BENCH_INSTRUCTIONS set (scripts/bench-instructions.sh runs it
// under callgrind) each side runs once more, after a pass that warms it,
// inside a function of its own whose instructions callgrind counts; nothing
// is timed and no goal is judged.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/builtins/builtin_classes.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_action_codes.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_global_context.h"

namespace {

constexpr int ArrayBenchCount = 100000;
constexpr double ArrayPushSumGoal = 1.5;
constexpr const char* ArrayBenchSum = "4999950000";

// The counted sides: never inlined nor cloned, so that each is one function
// of callgrind's with the whole of its side inside.
__attribute__((noipa)) void ArrayScriptSide(GASActionBuffer* buffer, GASEnvironment* env, int start, int size,
                                            GASValue* result)
{
    buffer->Execute(env, start, size, result, nullptr, GASActionBuffer::Exec_Block);
}

__attribute__((noipa)) int ArrayLuaSide(lua_State* L)
{
    return lua_pcall(L, 0, 1, 0);
}

// Action records as a compiler writes them, the names in a constant pool;
// each Push item in a record of its own, as the other script benchmarks
// write them.
struct ArrayCode {
    std::vector<uint8_t> Bytes;

    // One Push item, the record's operands.
    struct Item {
        std::vector<uint8_t> Bytes;
        static Item Int(int32_t v)
        {
            const uint32_t u = uint32_t(v);
            return {{GASPushItemByte(GASPushItem::Integer), uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16),
                     uint8_t(u >> 24)}};
        }
        static Item Reg(uint8_t r) { return {{GASPushItemByte(GASPushItem::Register), r}}; }
        static Item Const(uint8_t index) { return {{GASPushItemByte(GASPushItem::Constant8), index}}; }
    };

    ArrayCode& Op(GASAction code)
    {
        Bytes.push_back(GASActionByte(code));
        return *this;
    }
    ArrayCode& Record(GASAction code, const std::vector<uint8_t>& ops)
    {
        Bytes.push_back(GASActionByte(code));
        Bytes.push_back(uint8_t(ops.size()));
        Bytes.push_back(uint8_t(ops.size() >> 8));
        Bytes.insert(Bytes.end(), ops.begin(), ops.end());
        return *this;
    }
    ArrayCode& Push(std::initializer_list<Item> items)
    {
        for (const Item& i : items) Record(GASAction::Push, i.Bytes);
        return *this;
    }
    ArrayCode& Pool(std::initializer_list<const char*> names)
    {
        std::vector<uint8_t> ops{uint8_t(names.size()), uint8_t(names.size() >> 8)};
        for (const char* n : names) ops.insert(ops.end(), n, n + std::strlen(n) + 1);
        return Record(GASAction::ConstantPool, ops);
    }
    ArrayCode& Store(uint8_t r) { return Record(GASAction::StoreRegister, {r}).Op(GASAction::Pop); }
    ArrayCode& Branch(GASAction code, int offset)
    {
        return Record(code, {uint8_t(offset), uint8_t(unsigned(offset) >> 8)});
    }
    ArrayCode& Append(const ArrayCode& more)
    {
        Bytes.insert(Bytes.end(), more.Bytes.begin(), more.Bytes.end());
        return *this;
    }
    int Size() const { return int(Bytes.size()); }
};

constexpr uint8_t ArrayReg = 0, IndexReg = 1, SumReg = 2, LengthReg = 3;
constexpr uint8_t PushName = 0, LengthName = 1;

// for (i = 0; i < limit; i++) { body }, with i in IndexReg, as a compiler
// writes it: the test at the top, the jump back at the end.
ArrayCode ArrayLoop(const ArrayCode::Item& limit, const ArrayCode& body)
{
    ArrayCode rest;
    rest.Append(body).Push({ArrayCode::Item::Reg(IndexReg)}).Op(GASAction::Increment).Store(IndexReg);
    ArrayCode loop;
    loop.Push({ArrayCode::Item::Reg(IndexReg), limit}).Op(GASAction::Less2).Op(GASAction::Not);
    const int exitOffset = rest.Size() + GASBranchRecordBytes;
    loop.Branch(GASAction::If, exitOffset).Append(rest);
    loop.Branch(GASAction::Jump, -(loop.Size() + GASBranchRecordBytes));
    ArrayCode code;
    code.Push({ArrayCode::Item::Int(0)}).Store(IndexReg).Append(loop);
    return code;
}

// var a = []; for (i = 0; i < 10^5; i++) a.push(i);
// var s = 0; for (i = 0, n = a.length; i < n; i++) s += a[i]; return s;
ArrayCode ArrayPushSumScript()
{
    using I = ArrayCode::Item;
    ArrayCode code;
    code.Pool({"push", "length"});
    code.Push({I::Int(0)}).Op(GASAction::InitArray).Store(ArrayReg);
    ArrayCode push;
    push.Push({I::Reg(IndexReg), I::Int(1), I::Reg(ArrayReg), I::Const(PushName)})
        .Op(GASAction::CallMethod)
        .Op(GASAction::Pop);
    code.Append(ArrayLoop(I::Int(ArrayBenchCount), push));
    code.Push({I::Int(0)}).Store(SumReg);
    code.Push({I::Reg(ArrayReg), I::Const(LengthName)}).Op(GASAction::GetMember).Store(LengthReg);
    ArrayCode add;
    add.Push({I::Reg(SumReg), I::Reg(ArrayReg), I::Reg(IndexReg)})
        .Op(GASAction::GetMember)
        .Op(GASAction::Add2)
        .Store(SumReg);
    code.Append(ArrayLoop(I::Reg(LengthReg), add));
    code.Push({I::Reg(SumReg)}).Op(GASAction::Return);
    return code;
}

// The script's best time of five runs (one counted run in the instruction
// run), each with an array of its own, in a movie's script world with the
// built-in classes.
double TimeScriptPushSum()
{
    bench::MovieMemory memory;
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks | GMemoryHeap::HeapFlag_TinyBlocks;
    desc.Granularity = 0x10000;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("MovieView \"array_bench\"", desc);
    double best = 1e9;
    {
        GASScriptClassTable table;
        GMvRegisterBuiltinClasses(table);
        GASRefCountCollector collector;
        auto gc = std::make_unique<GASGlobalContext>(heap, &collector, &table);
        // 10^5 passes of a loop run millions of actions: no budget here.
        gc->GetExecutionGuard().Budget = 0;
        {
            GASEnvironment env(gc.get(), nullptr, nullptr, nullptr, 8);
            const ArrayCode code = ArrayPushSumScript();
            auto data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(heap));
            if (!data || !data->SetBytes(code.Bytes.data(), unsigned(code.Bytes.size()))) std::abort();
            auto buffer = GPtr<GASActionBuffer>::Adopt(new (heap) GASActionBuffer(env.GetSC(), data.GetPtr()));
            const bool counted = bench::InstructionRun();
            const int passes = counted ? 2 : 5;
            for (int i = 0; i < passes; ++i) {
                // The last pass's array goes before the clock starts, as Lua's
                // table does below.
                env.GlobalRegisters[ArrayReg] = GASValue();
                GASValue result;
                const auto start = std::chrono::steady_clock::now();
                if (counted && i == passes - 1)
                    ArrayScriptSide(buffer.GetPtr(), &env, 0, code.Size(), &result);
                else
                    buffer->Execute(&env, 0, code.Size(), &result, nullptr, GASActionBuffer::Exec_Block);
                best = std::min(best, bench::SecondsSince(start));
                if (std::strcmp(result.ToString(&env).ToCStr(), ArrayBenchSum) != 0) {
                    std::fprintf(stderr, "script gave %s, not %s\n", result.ToString(&env).ToCStr(), ArrayBenchSum);
                    std::abort();
                }
            }
            if (env.GetTopIndex() != -1) std::abort();
        }
        gc.reset();
        collector.Collect();
    }
    heap->Release();
    return best;
}

double TimeLuaPushSum()
{
    static const char chunk[] =
        "local t = {} for i = 0, 99999 do t[#t + 1] = i end "
        "local s = 0 for i = 1, #t do s = s + t[i] end return s";
    lua_State* L = luaL_newstate();
    double best = 1e9;
    const bool counted = bench::InstructionRun();
    const int passes = counted ? 2 : 5;
    for (int i = 0; i < passes; ++i) {
        if (luaL_loadstring(L, chunk) != 0) std::abort();
        lua_gc(L, LUA_GCCOLLECT, 0);
        const auto start = std::chrono::steady_clock::now();
        if ((counted && i == passes - 1 ? ArrayLuaSide(L) : lua_pcall(L, 0, 1, 0)) != 0) std::abort();
        best = std::min(best, bench::SecondsSince(start));
        lua_pushvalue(L, -1);
        const char* got = lua_tostring(L, -1);
        if (!got || std::strcmp(got, ArrayBenchSum) != 0) {
            std::fprintf(stderr, "Lua gave %s, not %s\n", got ? got : "nil", ArrayBenchSum);
            std::abort();
        }
        lua_pop(L, 2);
    }
    lua_close(L);
    return best;
}

void BM_ArrayPushSumVsLuaTable(benchmark::State& state)
{
    for (auto _ : state) {
        const double ours = TimeScriptPushSum();
        const double lua = TimeLuaPushSum();
        if (bench::InstructionRun()) continue;
        const double ratio = ours / lua;
        state.counters["script_ms"] = ours * 1e3;
        state.counters["lua_ms"] = lua * 1e3;
        state.counters["ratio"] = ratio;
        // Printed here: a missed goal elsewhere in the program ends it before
        // static destructors run.
        std::printf("array: push + index sum of %d / Lua table %.2f (goal <= %.1f)\n", ArrayBenchCount, ratio,
                    ArrayPushSumGoal);
        bench::CheckGoal(state, "array push and index sum / Lua table", ratio, ArrayPushSumGoal);
    }
}
BENCHMARK(BM_ArrayPushSumVsLuaTable)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
