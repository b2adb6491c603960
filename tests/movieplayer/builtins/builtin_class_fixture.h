#pragma once

// A script world with the built-in classes of this library registered, and
// calls into native functions through the value stack as the interpreter
// makes them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/builtins/builtin_classes.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_environment.h"
#include "tests/movieplayer/script/string_fixture.h"

class BuiltinClassTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GMvRegisterBuiltinClasses(Table);
        Collector = std::make_unique<GASRefCountCollector>();
        GC = std::make_unique<GASGlobalContext>(Heap, Collector.get(), &Table);
    }
    void TearDown() override
    {
        Envs.clear();
        GC.reset();
        Collector.reset();
        Log = nullptr;
        StringTest::TearDown();
    }
    GASEnvironment* Env(unsigned version = 8, GMvMovieRoot* root = nullptr)
    {
        auto& e = Envs[{version, root}];
        if (!e) e = std::make_unique<GASEnvironment>(GC.get(), root, nullptr, Log.GetPtr(), version);
        return e.get();
    }
    GASString N(const char* text) { return GC->GetStringManager()->CreateString(text); }
    GASValue CallIn(GASEnvironment* env, GASFunctionObject* f, GASObjectInterface* self, std::vector<GASValue> args)
    {
        for (size_t i = args.size(); i-- > 0;) env->Push(args[i]);
        GASValue result;
        f->Invoke(GASFnCall(&result, self, env, int(args.size()), env->GetTopIndex()));
        env->Drop(unsigned(args.size()));
        return result;
    }
    GASValue Call(GASFunctionObject* f, GASObjectInterface* self, std::vector<GASValue> args)
    {
        return CallIn(Env(), f, self, std::move(args));
    }
    // The class's constructor as _global holds it (made on first use).
    GASFunctionObject* Global(const char* name)
    {
        GASValue v;
        GC->GetGlobal()->GetMemberRaw(Env()->GetSC(), N(name), &v);
        return v.ToFunction(Env()).Function;
    }
    // A built-in object that is no class (Math, ...) as _global holds it.
    GASObject* GlobalObject(const char* name)
    {
        GASValue v;
        GC->GetGlobal()->GetMemberRaw(Env()->GetSC(), N(name), &v);
        return v.ToObject(Env());
    }
    GASFunctionObject* Member(GASObject* holder, const char* name)
    {
        GASValue v;
        if (!holder || !holder->GetMemberRaw(Env()->GetSC(), N(name), &v)) return nullptr;
        return v.ToFunction(Env()).Function;
    }
    std::string Text(const GASValue& v) { return Bytes(v.ToString(Env())); }
    // Own member names that enumeration shows.
    std::vector<std::string> Shown(GASObject* obj)
    {
        class Names : public GASObjectInterface::MemberVisitor {
        public:
            void Visit(const GASString& name, const GASValue&, uint8_t) override { List.push_back(name.ToCStr()); }
            std::vector<std::string> List;
        } shown;
        obj->VisitMembers(Env()->GetSC(), &shown, 0);
        return shown.List;
    }

    GASScriptClassTable Table;
    std::unique_ptr<GASRefCountCollector> Collector;
    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::map<std::pair<unsigned, GMvMovieRoot*>, std::unique_ptr<GASEnvironment>> Envs;
};
