#pragma once

// A movie root with the built-in and host classes registered and a level-0
// clip whose script environment the root's host calls and timers run in.
// Native functions are called through the value stack as the interpreter
// calls them.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/builtins/builtin_classes.h"
#include "movieplayer/hostclasses/host_classes.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/character/sprite.h"
#include "tests/movieplayer/script/string_fixture.h"

// A clip with a script environment of its own (level clips, or clips whose
// methods timers call).
class EnvClip : public GMvSprite {
public:
    explicit EnvClip(GMvCharacterRoot* root, GMvSprite* parent = nullptr, GMvMovieDefImpl* movieDef = nullptr)
        : GMvSprite(nullptr, movieDef, root, parent, 0x40001)
    {
    }
    // Queued native calls run in this clip's environment (standing in until
    // clips run their own).
    bool ExecuteCFunction(GASCFunctionPtr function, const std::vector<GASValue>& args) override
    {
        if (!pEnv || !function) return false;
        for (size_t i = args.size(); i-- > 0;) pEnv->Push(args[i]);
        GASValue result;
        function(GASFnCall(&result, this, pEnv, int(args.size()), pEnv->GetTopIndex()));
        pEnv->Drop(unsigned(args.size()));
        return true;
    }
    GASEnvironment* GetASEnvironment() override { return pEnv; }
    // Plain members, standing in for the clip members scripts will have.
    bool SetMember(GASEnvironment*, const GASString& name, const GASValue& value,
                   const GASPropFlags& = GASPropFlags()) override
    {
        Members[name.ToCStr()] = value;
        return true;
    }
    bool GetMember(GASEnvironment*, const GASString& name, GASValue* out) override
    {
        auto it = Members.find(name.ToCStr());
        if (it == Members.end() || !out) return false;
        *out = it->second;
        return true;
    }
    GASEnvironment* pEnv = nullptr;
    std::map<std::string, GASValue> Members;
};

class HostClassTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GMvRegisterBuiltinClasses(Table);
        GMvRegisterHostClasses(Table);
        Root = MakeRoot(0, &Level0, &Level0Env);
        ASSERT_NE(Root.GetPtr(), nullptr);
    }
    void TearDown() override
    {
        Envs.clear();
        Roots.clear();
        Level0 = nullptr;
        Root = nullptr;
        Level0Env.reset();
        ExtraEnvs.clear();
        Log = nullptr;
        StringTest::TearDown();
    }
    // A root with one level clip at the level given; the clip runs in an
    // environment of its own.
    GPtr<GMvMovieRoot> MakeRoot(int level, GPtr<EnvClip>* clip, std::unique_ptr<GASEnvironment>* env,
                                GMvMovieDefImpl* movieDef = nullptr)
    {
        GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(new (Heap) GMvMovieRoot(Heap, &Table));
        if (!root) return root;
        *clip = GPtr<EnvClip>::Adopt(new EnvClip(root.GetPtr(), nullptr, movieDef));
        *env = std::make_unique<GASEnvironment>(root->GetGlobalContext(), root.GetPtr(), clip->GetPtr(),
                                                Log.GetPtr(), 8);
        (*clip)->pEnv = env->get();
        root->SetLevelMovie(level, clip->GetPtr());
        return root;
    }
    GASGlobalContext* GC() { return Root->GetGlobalContext(); }
    // An environment of the given version with no target.
    GASEnvironment* Env(unsigned version = 8)
    {
        auto& e = Envs[version];
        if (!e) e = std::make_unique<GASEnvironment>(GC(), Root.GetPtr(), nullptr, Log.GetPtr(), version);
        return e.get();
    }
    GASString N(const char* text) { return GC()->GetStringManager()->CreateString(text); }
    GASValue S(const char* text) { return GASValue(N(text)); }
    GASValue CallIn(GASEnvironment* env, GASFunctionObject* f, GASObjectInterface* self, std::vector<GASValue> args)
    {
        for (size_t i = args.size(); i-- > 0;) env->Push(args[i]);
        GASValue result;
        f->Invoke(GASFnCall(&result, self, env, int(args.size()), env->GetTopIndex()));
        env->Drop(unsigned(args.size()));
        return result;
    }
    GASValue CallNative(GASCFunctionPtr f, std::vector<GASValue> args, GASEnvironment* env = nullptr)
    {
        if (!env) env = Level0Env.get();
        for (size_t i = args.size(); i-- > 0;) env->Push(args[i]);
        GASValue result;
        f(GASFnCall(&result, nullptr, env, int(args.size()), env->GetTopIndex()));
        env->Drop(unsigned(args.size()));
        return result;
    }
    // A member of a package (or _global) as a function, the class built on first use.
    GASFunctionObject* Class(GASScriptClassTable::Package package, const char* name)
    {
        GASObject* holder = GC()->GetPackageObject(package);
        GASValue v;
        if (!holder || !holder->GetMemberRaw(Env()->GetSC(), N(name), &v)) return nullptr;
        return v.ToFunction(Env()).Function;
    }
    // A built-in object of _global that is no class (Mouse, Selection, ...).
    GASObject* GlobalObject(const char* name)
    {
        GASValue v;
        if (!GC()->GetGlobal()->GetMemberRaw(Env()->GetSC(), N(name), &v)) return nullptr;
        return v.ToObject(Env());
    }
    GASFunctionObject* Member(GASObjectInterface* holder, const char* name)
    {
        GASValue v;
        if (!holder || !holder->GetMemberRaw(Env()->GetSC(), N(name), &v)) return nullptr;
        return v.ToFunction(Env()).Function;
    }
    // A script function written here; it sees every call.
    GPtr<GASFunctionObject> Fn(std::function<void(const GASFnCall&)> body)
    {
        return GPtr<GASFunctionObject>::Adopt(new GASHostFunctionObject(std::move(body)));
    }
    GPtr<GASObject> NewObject() { return GPtr<GASObject>::Adopt(new GASObject(Env())); }
    std::string Text(const GASValue& v) { return Bytes(v.ToString(Env())); }
    size_t Warnings(const std::string& text) const
    {
        size_t n = 0;
        for (const auto& l : Log->Lines)
            if (l.Text == text) ++n;
        return n;
    }

    GASScriptClassTable Table;
    GPtr<RecordingLog> Log;
    std::unique_ptr<GASEnvironment> Level0Env;
    std::vector<std::unique_ptr<GASEnvironment>> ExtraEnvs;
    GPtr<GMvMovieRoot> Root;
    GPtr<EnvClip> Level0;
    std::vector<GPtr<GMvMovieRoot>> Roots;
    std::map<unsigned, std::unique_ptr<GASEnvironment>> Envs;
};
