#pragma once

// A movie's script machine without a movie: a global context, an
// environment whose variables fall back to a table, clips with
// environments of their own, and byte code run as a top-level block whose
// traced lines come back as text.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_interpreter.h"
#include "movieplayer/script/character/sprite.h"
#include "tests/movieplayer/script/fake_character_root.h"
#include "tests/movieplayer/script/string_fixture.h"
#include "tools/movie/movie_action_writer.h"

class ScriptOpsEnv : public GASEnvironment {
public:
    using GASEnvironment::GASEnvironment;
    bool GetVariableRaw(const GetVarParams& p) override
    {
        if (GASEnvironment::GetVariableRaw(p)) return true;
        const GASString& name = *p.Name;
        GASValue* out = p.Result;
        if (!out) return false;
        auto it = Vars.find(name.ToCStr());
        if (it != Vars.end()) {
            *out = it->second;
            return true;
        }
        // Without a target the environment stops before the global object.
        GASObject* global = GetGC() ? GetGC()->GetGlobal() : nullptr;
        return !GetTarget() && global && global->GetMember(this, name, out);
    }
    void SetVariableRaw(const GASString& name, const GASValue& value, WithScopes) override
    {
        for (GASLocalFrame* f = GetTopLocalFrame(); f; f = f->GetPrevFrame())
            if (GASValue* v = f->FindVariable(GetSC(), name)) {
                *v = value;
                return;
            }
        Vars[name.ToCStr()] = value;
    }
    GASEnvironment* GetCharacterEnvironment(GMvASCharacter* c) const override
    {
        if (!ClipEnvs) return nullptr;
        auto it = ClipEnvs->find(c);
        return it == ClipEnvs->end() ? nullptr : it->second;
    }
    std::map<std::string, GASValue> Vars;
    // Every environment of the test's clips, shared by all.
    const std::map<GMvASCharacter*, GASEnvironment*>* ClipEnvs = nullptr;
};

// A clip with a script object of its own.
class ScriptOpsClip : public GMvSprite {
public:
    ScriptOpsClip(GMvCharacterRoot* root, GMvSprite* parent)
        : GMvSprite(nullptr, nullptr, root, parent, 0x40001), Members(GPtr<GASObject>::Adopt(new GASObject))
    {
    }
    GASEnvironment* GetASEnvironment() override { return pEnv; }
    GASObject* GetASObject() override { return Members.GetPtr(); }
    const GASObject* GetASObject() const override { return Members.GetPtr(); }
    GASEnvironment* pEnv = nullptr;
    GPtr<GASObject> Members;
};

class ScriptOpsTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GC = std::make_unique<GASGlobalContext>(Heap, &Collector);
        Env = MakeEnv(nullptr);
        // Functions remember their clip only under a movie root; none is
        // ever called here, so a tag stands for it.
        Root = std::make_unique<FakeCharacterRoot>(GC->GetStringManager(), reinterpret_cast<GMvMovieRoot*>(&RootTag));
    }
    void TearDown() override
    {
        for (auto& c : Clips) {
            c->GetDisplayList().Clear();
            c->pEnv = nullptr;
        }
        Held.clear();
        Buffers.clear();
        Env->Vars.clear();
        for (auto& e : ClipEnvs) e->Vars.clear();
        Clips.clear();
        ClipEnvs.clear();
        Env.reset();
        GC.reset();
        Collector.Collect();
        Collector.ShrinkRoots();
        Root.reset();
        Log = nullptr;
        StringTest::TearDown();
    }
    std::unique_ptr<ScriptOpsEnv> MakeEnv(GMvASCharacter* target)
    {
        auto env = std::make_unique<ScriptOpsEnv>(GC.get(), nullptr, target, Log.GetPtr(), 8);
        env->ClipEnvs = &EnvOfClip;
        return env;
    }

    GASString S(const char* text) { return GC->GetStringManager()->CreateString(text); }
    GPtr<GASActionBuffer> Buffer(const std::vector<uint8_t>& bytes)
    {
        GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(Heap));
        data->SetBytes(bytes.data(), unsigned(bytes.size()));
        auto b = GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(Env->GetSC(), data.GetPtr()));
        Buffers.push_back(b);
        return b;
    }
    // Runs the whole block on env (the test's own by default); the lines
    // traced from the start of the run.
    std::vector<std::string> Run(const std::vector<uint8_t>& bytes, GASEnvironment* env = nullptr)
    {
        EXPECT_FALSE(bytes.empty()) << "the block did not assemble";
        Log->Lines.clear();
        Buffer(bytes)->Execute(env ? env : Env.get(), 0, int(bytes.size()), nullptr, nullptr,
                               GASActionBuffer::Exec_Block);
        return Lines(GMvLog::Log_ScriptMessage);
    }
    std::vector<std::string> Run(moviewriter::ActionWriter& w, GASEnvironment* env = nullptr)
    {
        std::vector<uint8_t> bytes = w.Finish();
        EXPECT_EQ(w.Error(), "");
        return Run(bytes, env);
    }
    std::vector<std::string> Lines(unsigned type) const
    {
        std::vector<std::string> out;
        for (const auto& l : Log->Lines)
            if (l.Type == type) {
                std::string t = l.Text;
                if (!t.empty() && t.back() == '\n') t.pop_back();
                out.push_back(t);
            }
        return out;
    }
    // A host function kept alive by the test.
    GASFunctionObject* HostFn(std::function<void(const GASFnCall&)> body)
    {
        auto* f = new GASHostFunctionObject(std::move(body), &Collector);
        Held.push_back(GPtr<GASObject>::Adopt(f));
        return f;
    }
    GASObject* NewObject()
    {
        auto* o = new GASObject(Env.get());
        Held.push_back(GPtr<GASObject>::Adopt(o));
        return o;
    }
    ScriptOpsClip* NewClip(ScriptOpsClip* parent = nullptr, const char* name = nullptr, int depth = 1)
    {
        auto clip = GPtr<ScriptOpsClip>::Adopt(new ScriptOpsClip(Root.get(), parent));
        if (name) clip->SetName(S(name));
        if (parent) {
            GMvCharPosInfo pos;
            pos.Depth = depth;
            parent->GetDisplayList().AddDisplayObject(pos, clip.GetPtr(), 0);
        }
        Clips.push_back(clip);
        return clip.GetPtr();
    }
    // A clip with an environment of its own, known to the test's environment.
    ScriptOpsEnv* GiveEnvironment(ScriptOpsClip* clip)
    {
        ClipEnvs.push_back(MakeEnv(clip));
        ScriptOpsEnv* env = ClipEnvs.back().get();
        clip->pEnv = env;
        EnvOfClip[clip] = env;
        return env;
    }

    int RootTag = 0;
    GASRefCountCollector Collector;
    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<ScriptOpsEnv> Env;
    std::unique_ptr<FakeCharacterRoot> Root;
    std::map<GMvASCharacter*, GASEnvironment*> EnvOfClip;
    std::vector<std::unique_ptr<ScriptOpsEnv>> ClipEnvs;
    std::vector<GPtr<ScriptOpsClip>> Clips;
    std::vector<GPtr<GASObject>> Held;
    std::vector<GPtr<GASActionBuffer>> Buffers;
};

// Push items by kind, and the common shapes of compiled code.
namespace sops {
using moviewriter::ActionWriter;
using moviewriter::PushItem;
inline PushItem Str(const std::string& s) { return PushItem::String(s); }
inline PushItem Int(int32_t i) { return PushItem::Int(i); }
inline PushItem Reg(uint8_t r) { return PushItem::Register(r); }

// name = function (params) { body }, as a variable.
inline void DefineVar(ActionWriter& w, const std::string& name, const std::vector<std::string>& params,
                      const std::function<void(ActionWriter&)>& body)
{
    w.PushString(name);
    const ActionWriter::Label end = w.NewLabel();
    w.DefineFunction("", params, end);
    body(w);
    w.Bind(end);
    w.Op(GASAction::SetVariable);
}
// trace(name)
inline void TraceVar(ActionWriter& w, const std::string& name)
{
    w.PushString(name);
    w.Op(GASAction::GetVariable);
    w.Op(GASAction::Trace);
}
// name(args...) with string arguments, the result left on the stack.
inline void Call(ActionWriter& w, const std::string& name, const std::vector<std::string>& args = {})
{
    std::vector<PushItem> items;
    for (auto it = args.rbegin(); it != args.rend(); ++it) items.push_back(Str(*it));
    items.push_back(Int(int32_t(args.size())));
    items.push_back(Str(name));
    w.Push(items);
    w.Op(GASAction::CallFunction);
}
inline void ThrowString(ActionWriter& w, const std::string& text)
{
    w.PushString(text);
    w.Op(GASAction::Throw);
}
// try { tryBody; jump past the catch } catch (catchName) { catchBody }
// finally { finallyBody } — a null part is left out.
struct TryParts {
    using Part = std::function<void(ActionWriter&)>;
    TryParts(Part t, Part c, Part f = nullptr, std::string name = "e", int reg = -1)
        : Try(std::move(t)), Catch(std::move(c)), Finally(std::move(f)), CatchName(std::move(name)), CatchRegister(reg)
    {
    }
    Part Try, Catch, Finally;
    std::string CatchName;
    int CatchRegister;
};
inline void TryStatement(ActionWriter& w, const TryParts& parts)
{
    ActionWriter::TryBlock t;
    t.hasCatch = bool(parts.Catch);
    t.hasFinally = bool(parts.Finally);
    t.catchName = parts.CatchName;
    t.catchRegister = parts.CatchRegister;
    t.tryEnd = w.NewLabel();
    t.catchEnd = w.NewLabel();
    t.finallyEnd = w.NewLabel();
    w.Try(t);
    if (parts.Try) parts.Try(w);
    if (parts.Catch) w.Jump(t.catchEnd);
    w.Bind(t.tryEnd);
    if (parts.Catch) parts.Catch(w);
    w.Bind(t.catchEnd);
    if (parts.Finally) parts.Finally(w);
    w.Bind(t.finallyEnd);
}
}  // namespace sops
