#pragma once

// A script world whose class table carries the global functions of this
// library (and the built-in classes), calls of _global's functions through
// the value stack, and a bare movie root for what the functions read of
// their movie.

#include <string>
#include <vector>

#include "movieplayer/globals/as_global_functions.h"
#include "movieplayer/movie/movie_root.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"

class GlobalsTest : public BuiltinClassTest {
protected:
    void SetUp() override
    {
        GMvRegisterGlobalFunctions(Table);
        BuiltinClassTest::SetUp();
    }
    void TearDown() override
    {
        Envs.clear();
        Root = nullptr;
        BuiltinClassTest::TearDown();
    }
    // A movie without levels, made on first use.
    GMvMovieRoot* MovieRoot()
    {
        if (!Root) Root = GPtr<GMvMovieRoot>::Adopt(new (Heap) GMvMovieRoot(Heap, &Table));
        return Root.GetPtr();
    }
    GASValue S(const char* text) { return GASValue(N(text)); }
    GASValue S(const std::string& bytes)
    {
        return GASValue(GC->GetStringManager()->CreateString(bytes.data(), unsigned(bytes.size())));
    }
    // _global's function of that name called with no this.
    GASValue CallGlobalIn(GASEnvironment* env, const char* name, std::vector<GASValue> args,
                          GASObjectInterface* self = nullptr)
    {
        GASFunctionObject* f = Global(name);
        EXPECT_NE(f, nullptr) << name;
        if (!f) return GASValue();
        return CallIn(env, f, self, std::move(args));
    }
    GASValue CallGlobal(const char* name, std::vector<GASValue> args)
    {
        return CallGlobalIn(Env(), name, std::move(args));
    }
    // The script messages logged so far, and then none.
    std::vector<std::string> TakeMessages()
    {
        std::vector<std::string> out;
        for (const auto& line : Log->Lines)
            if (line.Type == GMvLog::Log_ScriptMessage) out.push_back(line.Text);
        Log->Lines.clear();
        return out;
    }

    GPtr<GMvMovieRoot> Root;
};
