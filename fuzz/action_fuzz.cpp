// Arbitrary bytes as a block of script byte code run by the interpreter on
// a clip, from a memory reader that holds exactly the block, so that a read
// past its end shows. An options byte picks the execute type, a scope to
// start in, a small or large action budget and whether action errors are
// reported. Names the code calls reach three functions: one that runs the
// block again (nesting across two clips' environments), one that throws and
// one that unloads the clip. Every run must end with the clip's stack,
// nesting, target, logger and pending exception as it found them.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/loader/character_def.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/stream_context.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_string_manager.h"
#include "movieplayer/script/character/sprite.h"

namespace {

// Formats every message, so that its arguments are read.
class ActionFuzzLog : public GMvLog {
public:
    void LogMessageVarg(unsigned, const char* format, va_list args) override
    {
        char buffer[4096];
        vsnprintf(buffer, sizeof buffer, format, args);
        ++Lines;
    }
    unsigned Lines = 0;
};

class ActionFuzzRoot : public GMvCharacterRoot {
public:
    explicit ActionFuzzRoot(GASStringManager* strings) : pStrings(strings) {}
    GMvMovieRoot* GetMovieRoot() override { return nullptr; }
    GASStringManager* GetStringManager() override { return pStrings; }
    GASString CreateNewInstanceName() override { return pStrings->CreateString("instance"); }
    GMvASCharacter* FindTarget(const GASString&) override { return nullptr; }
    void SetDirtyFlag() override {}
    void AddToPlayList(GMvASCharacter*) override {}
    void RemoveFromPlayList(GMvASCharacter*) override {}
    void AddTopmostLevelCharacter(GMvASCharacter*) override {}
    void RemoveTopmostLevelCharacter(GMvASCharacter*) override {}
    void OnCharacterUnloading(GMvASCharacter*) override {}
    void ModifyOptimizedPlayList(GMvASCharacter*) override {}
    const GMvDragState* GetDragState() const override { return nullptr; }
    GPoint<float> GetMousePosition() const override { return GPoint<float>(0, 0); }

private:
    GASStringManager* pStrings;
};

class ActionFuzzTimeline : public GMvTimelineDef {
public:
    unsigned GetFrameCount() const override { return 1; }
    Frame GetPlaylist(unsigned) const override { return Frame(); }
    bool GetInitActions(Frame*, unsigned) const override { return false; }
    bool GetLabeledFrame(const char*, unsigned*, bool) const override { return false; }
    unsigned GetLoadingFrame() const override { return 1; }
};

// A clip's environment whose variables are the three functions.
class ActionFuzzEnv : public GASEnvironment {
public:
    using GASEnvironment::GASEnvironment;
    bool GetVariableRaw(const GetVarParams& p) override
    {
        const GASString& name = *p.Name;
        GASValue* out = p.Result;
        if (!out) return false;
        if (GASEnvironment::GetVariableRaw(p)) return true;
        const char* n = name.ToCStr();
        for (int i = 0; i < 3; ++i)
            if (std::strcmp(n, Names[i]) == 0 && Functions[i]) {
                *out = GASValue(GASFunctionRef(Functions[i]));
                return true;
            }
        return false;
    }
    static constexpr const char* Names[3] = {"again", "throw", "unload"};
    GASFunctionObject* Functions[3] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    if (size < 1) return 0;
    const uint8_t options = data[0];
    const auto type = GASActionBuffer::ExecuteType((options & 7) % 5);
    const bool startInScope = (options & 0x08) != 0;
    const bool largeBudget = (options & 0x10) != 0;
    const bool quiet = (options & 0x20) != 0;
    const size_t blockSize = size - 1;

    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks;
    desc.Granularity = 0x4000;
    desc.Reserve = 0;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("fuzz interpreter", desc);
    CHECK(heap);
    {
        std::unique_ptr<uint8_t[]> exact(new uint8_t[blockSize ? blockSize : 1]);
        if (blockSize) memcpy(exact.get(), data + 1, blockSize);

        GPtr<ActionFuzzLog> log = GPtr<ActionFuzzLog>::Adopt(new ActionFuzzLog);
        GASRefCountCollector collector;
        // Action errors are suppressed the way a movie root does it; the
        // flag word outlives the context that reads it.
        uint32_t rootFlags = quiet ? GASGlobalContext::RootFlag_SuppressActionErrors : 0;
        auto gc = std::make_unique<GASGlobalContext>(heap, &collector);
        gc->GetExecutionGuard().Budget = largeBudget ? 200000 : 5000;
        gc->SetRootFlags(&rootFlags);
        {
            ActionFuzzRoot root(gc->GetStringManager());
            ActionFuzzTimeline timeline;
            GPtr<GMvSprite> clip = GPtr<GMvSprite>::Adopt(new GMvSprite(&timeline, nullptr, &root, nullptr, 1));
            GPtr<GMvSprite> other = GPtr<GMvSprite>::Adopt(new GMvSprite(&timeline, nullptr, &root, nullptr, 2));
            ActionFuzzEnv env(gc.get(), nullptr, clip.GetPtr(), log.GetPtr(), 8);
            ActionFuzzEnv otherEnv(gc.get(), nullptr, other.GetPtr(), log.GetPtr(), 8);

            GPtr<GASActionBufferData> bytes = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(heap));
            CHECK(bytes);
            GMvStreamContext reader(exact.get(), unsigned(blockSize));
            CHECK(bytes->Read(&reader, unsigned(blockSize)));
            GPtr<GASActionBuffer> buffer = GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(env.GetSC(), bytes.GetPtr()));

            unsigned nested = 0;
            auto again = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([&](const GASFnCall& fn) {
                // Alternates between the two clips, so nesting is not bounded
                // by one environment's call limit.
                if (++nested > 3000) return;
                GASEnvironment* next = fn.Env == &env ? static_cast<GASEnvironment*>(&otherEnv) : &env;
                buffer->Execute(next, 0, int(blockSize), fn.Result, nullptr, type);
            }));
            auto thrower = GPtr<GASHostFunctionObject>::Adopt(
                new GASHostFunctionObject([](const GASFnCall& fn) { fn.Env->ThrownValue = GASValue(7); }));
            auto unload = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([&](const GASFnCall& fn) {
                if (GMvASCharacter* t = fn.Env->GetTarget()) t->SetUnloaded(true);
            }));
            for (ActionFuzzEnv* e : {&env, &otherEnv}) {
                e->Functions[0] = again.GetPtr();
                e->Functions[1] = thrower.GetPtr();
                e->Functions[2] = unload.GetPtr();
            }
            GPtr<GASObject> scopeObject = GPtr<GASObject>::Adopt(new GASObject(&env));
            GASWithStackArray scope;
            if (startInScope) scope.emplace_back(scopeObject.GetPtr(), int(blockSize / 2));

            for (int pass = 0; pass < 2; ++pass) {
                const int top = env.GetTopIndex();
                GASValue result;
                buffer->Execute(&env, 0, int(blockSize), &result, startInScope ? &scope : nullptr, type);
                CHECK(env.GetTopIndex() == top);
                CHECK(otherEnv.GetTopIndex() == -1);
                CHECK(env.ExecutionNesting == 0 && otherEnv.ExecutionNesting == 0);
                CHECK(!env.IsExceptionPending() && !otherEnv.IsExceptionPending());
                // Every execution takes its try blocks with it.
                CHECK(env.GetTryBlockCount() == 0 && otherEnv.GetTryBlockCount() == 0);
                CHECK(env.GetTarget() == clip.GetPtr() && !env.IsInvalidTarget());
                CHECK(env.GetActionLogger() == nullptr && otherEnv.GetActionLogger() == nullptr);
                CHECK(gc->GetExecutionGuard().Depth == 0);
                CHECK(!startInScope || (scope.size() == 1 && scope[0].pObject.GetPtr() == scopeObject.GetPtr()));
                // The pool never claims more strings than its block could hold.
                CHECK(buffer->GetDictPc() < 0 || unsigned(buffer->GetDictPc()) < blockSize);
                // A second pass on a clip unloaded by the first runs nothing.
                nested = 0;
            }
            for (unsigned i = 0; i < buffer->GetDictSize() && i < 64; ++i) buffer->GetDictEntry(env.GetSC(), i);
            unsigned frame = 0;
            GASActionBuffer::ResolveFrameNumber(&env, GASValue(env.CreateString(
                                                          std::string(reinterpret_cast<const char*>(exact.get()),
                                                                      blockSize < 32 ? blockSize : 32)
                                                              .c_str())),
                                                nullptr, &frame);
        }
        gc.reset();
        collector.Collect();
        collector.ShrinkRoots();
    }
    heap->Release();
    return 0;
}
