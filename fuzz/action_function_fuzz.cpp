// Arbitrary bytes as a block of script byte code, run by the interpreter as
// a top-level block over a window of it, and as the body of a byte-code
// function with arbitrary DefineFunction2 flags, registers and argument
// registers. The block is read from a memory reader that holds it exactly,
// so a read past its end shows. Every run must leave the value stack,
// registers, frames, call stack and nesting count as it found them, and
// every traced line must be a whole line.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/stream_context.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_function_object.h"
#include "movieplayer/script/as_string_manager.h"

namespace {

// Formats every message, keeps the script messages whole.
class TraceLog : public GMvLog {
public:
    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        // Every message is formatted, so a bad argument list shows; measured
        // first: a traced string can be far longer than any fixed
        // buffer, and a cut line would look like a torn one.
        va_list measure;
        va_copy(measure, args);
        const int length = vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        CHECK(length >= 0);
        std::string line(size_t(length), '\0');
        vsnprintf(line.data(), line.size() + 1, format, args);
        if (type == Log_ScriptMessage) Traces.push_back(std::move(line));
    }
    std::vector<std::string> Traces;
};

void CheckRun(TraceLog* log)
{
    for (const std::string& line : log->Traces) CHECK(!line.empty() && line.back() == '\n');
    log->Traces.clear();
}

void CheckBalanced(GASEnvironment* env, int top)
{
    CHECK(env->GetTopIndex() == top);
    CHECK(env->GetLocalRegisterCount() == 0);
    CHECK(env->GetLocalFrameCount() == 0);
    CHECK(env->GetCallDepth() == 0);
    CHECK(env->CallNesting == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    // Header: start and length of the window (16 bits each), the
    // DefineFunction2 flags (16 bits), the register count, two argument
    // registers; the rest is the block.
    constexpr size_t HeaderSize = 9;
    if (size < HeaderSize) return 0;
    const int start = int16_t(data[0] | (data[1] << 8));
    const int length = int16_t(data[2] | (data[3] << 8));
    const uint16_t flags = uint16_t(data[4] | (data[5] << 8));
    const uint8_t registers = data[6];
    const int reg0 = data[7], reg1 = data[8];
    const size_t blockSize = size - HeaderSize;

    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks;
    desc.Granularity = 0x4000;
    desc.Reserve = 0;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("fuzz actions", desc);
    CHECK(heap);
    {
        // The block in a buffer of exactly its size.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[blockSize ? blockSize : 1]);
        if (blockSize) memcpy(exact.get(), data + HeaderSize, blockSize);

        GPtr<TraceLog> log = GPtr<TraceLog>::Adopt(new TraceLog);
        GASRefCountCollector collector;
        auto gc = std::make_unique<GASGlobalContext>(heap, &collector);
        gc->GetExecutionGuard().Budget = 100000;  // backward jumps loop until it runs out
        {
            GASEnvironment env(gc.get(), nullptr, nullptr, log.GetPtr(), 8);
            GPtr<GASActionBufferData> bytes = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(heap));
            CHECK(bytes);
            GMvStreamContext reader(exact.get(), unsigned(blockSize));
            // A claim past the block fails and keeps nothing.
            CHECK(!bytes->Read(&reader, unsigned(blockSize) + 1));
            CHECK(bytes->GetLength() == 0);
            CHECK(bytes->Read(&reader, unsigned(blockSize)));
            CHECK(bytes->GetLength() == blockSize);
            GPtr<GASActionBuffer> buffer = GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(env.GetSC(), bytes.GetPtr()));

            const int top = env.GetTopIndex();
            buffer->Execute(&env, 0, int(blockSize), nullptr, nullptr, GASActionBuffer::Exec_Block);
            CheckRun(log.GetPtr());
            buffer->Execute(&env, start, length, nullptr, nullptr, GASActionBuffer::Exec_Block);
            CheckRun(log.GetPtr());
            CheckBalanced(&env, top);

            // The block as a function's body, called with three arguments.
            for (GASActionBuffer::ExecuteType kind : {GASActionBuffer::Exec_Function, GASActionBuffer::Exec_Function2}) {
                GPtr<GASAsFunctionObject> f = GPtr<GASAsFunctionObject>::Adopt(new GASAsFunctionObject(
                    &env, buffer.GetPtr(), unsigned(start), unsigned(length), nullptr, kind));
                CHECK(f);
                f->AddArg(reg0, env.CreateString("a"));
                f->AddArg(reg1, env.CreateString("b"));
                f->SetFunction2Flags(flags);
                f->SetLocalRegisterCount(registers);
                GPtr<GASObject> self = GPtr<GASObject>::Adopt(new GASObject(&env));
                for (int i = 0; i < 3; ++i) env.Push(GASValue(i));
                GASValue result;
                f->Invoke(GASFnCall(&result, self.GetPtr(), &env, 3, env.GetTopIndex()), nullptr, nullptr);
                env.Drop(3);
                CheckRun(log.GetPtr());
                CheckBalanced(&env, top);
            }
        }
        gc.reset();
        collector.Collect();
        collector.ShrinkRoots();
    }
    heap->Release();
    return 0;
}
