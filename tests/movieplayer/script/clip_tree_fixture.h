#pragma once

// A small clip tree with script environments: _level0 with children a
// (which has a child b) and clip, each with its own script object and a
// shared timeline; a global object with a few members.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/loader/character_def.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/character/sprite.h"
#include "tests/movieplayer/script/fake_character_root.h"
#include "tests/movieplayer/script/string_fixture.h"

// The root's side of the sprites: levels, the global context, a log, and
// the definition every character id asked for stands for (none by default).
class LookupHost : public GMvSpriteRoot {
public:
    CreateInfo GetSpriteCreateInfo(GMvMovieDefImpl*, uint32_t id) override
    {
        Asked.push_back(id);
        CreateInfo info;
        info.pCharDef = pCharDef;
        return info;
    }
    void QueueActionBuffer(GMvASCharacter*, GASActionBuffer*, int) override {}
    void QueueEvent(GMvASCharacter*, const GMvEventId&, int) override {}
    unsigned StartActionSession(unsigned* prev) override
    {
        *prev = 1;
        return 1;
    }
    void RestoreActionSession(unsigned) override {}
    void DoActionsForSession(unsigned) override {}
    void ModifyOptimizedPlayList(GMvASCharacter*) override {}
    void AddToUnloadQueue(GMvASCharacter*) override {}
    bool IsNoInvisibleAdvance() const override { return false; }
    bool IsDragCharacter(const GMvASCharacter*) const override { return false; }
    GMvLog* GetSpriteLog() const override { return pLog; }
    GASGlobalContext* GetSpriteGlobalContext() override { return pGC; }
    GMvSprite* GetLevelSprite(int level) override
    {
        auto it = Levels.find(level);
        return it == Levels.end() ? nullptr : it->second;
    }
    void StartScriptDrag(const GMvDragState& drag) override { Drags.push_back(drag); }
    std::map<int, GMvSprite*> Levels;
    std::vector<GMvDragState> Drags;
    std::vector<uint32_t> Asked;
    GMvCharacterDef* pCharDef = nullptr;
    GASGlobalContext* pGC = nullptr;
    GMvLog* pLog = nullptr;
};

// A timeline of a fixed frame count, of which some frames have loaded,
// with labels.
class LookupTimeline : public GMvTimelineDef {
public:
    unsigned GetFrameCount() const override { return Count; }
    Frame GetPlaylist(unsigned) const override { return Frame(); }
    bool GetInitActions(Frame*, unsigned) const override { return false; }
    bool GetLabeledFrame(const char* label, unsigned* frame, bool) const override
    {
        auto it = Labels.find(label);
        if (it == Labels.end()) return false;
        *frame = it->second;
        return true;
    }
    unsigned GetLoadingFrame() const override { return Loaded; }
    unsigned Count = 1;
    unsigned Loaded = 1;
    std::map<std::string, unsigned> Labels;
};

// A clip with a script object of its own.
class LookupClip : public GMvSprite {
public:
    LookupClip(GMvCharacterRoot* root, GMvSprite* parent, GMvTimelineDef* def)
        : GMvSprite(def, nullptr, root, parent, 0x40001), pObject(GPtr<GASObject>::Adopt(new GASObject))
    {
    }
    GASObject* GetASObject() override { return pObject.GetPtr(); }
    const GASObject* GetASObject() const override { return pObject.GetPtr(); }
    GPtr<GASObject> pObject;
};

class ClipTreeTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GC = std::make_unique<GASGlobalContext>(Heap);
        Root = std::make_unique<FakeCharacterRoot>(GC->GetStringManager());
        Host.pGC = GC.get();
        Host.pLog = Log.GetPtr();
        Level = Clip(nullptr, nullptr, 0);
        Level->SetLevel(0);
        Host.Levels[0] = Level.GetPtr();
        A = Clip(Level.GetPtr(), "a", 1);
        B = Clip(A.GetPtr(), "b", 1);
        Other = Clip(Level.GetPtr(), "clip", 2);
        Env = A->GetASEnvironment();

        SetOn(Level.GetPtr(), "x", GASValue(S("root x")));
        SetOn(A.GetPtr(), "x", GASValue(S("a x")));
        SetOn(A.GetPtr(), "n", GASValue(5.0));
        SetOn(B.GetPtr(), "m", GASValue(S("b m")));
        SetOn(Other.GetPtr(), "v", GASValue(S("clip v")));
        auto inner = NewObject();
        inner->SetMember(Env, S("q"), GASValue(7.0));
        auto outer = NewObject();
        outer->SetMember(Env, S("p"), GASValue(inner.GetPtr()));
        SetOn(A.GetPtr(), "o", GASValue(outer.GetPtr()));
        GASObject* global = GC->GetGlobal();
        global->SetMember(Env, S("g"), GASValue(S("global g")));
        global->SetMember(Env, S("_level3"), GASValue(S("global level3")));
        global->SetMember(Env, S("_level3x"), GASValue(S("global level3x")));
    }
    void TearDown() override
    {
        for (GMvSprite* s : {Level.GetPtr(), A.GetPtr(), B.GetPtr()}) s->GetDisplayList().Clear();
        Other = B = A = Level = nullptr;
        Root.reset();
        GC.reset();
        Log = nullptr;
        StringTest::TearDown();
    }
    GASString S(const char* text) { return GC->GetStringManager()->CreateString(text); }
    GPtr<GASObject> NewObject() { return GPtr<GASObject>::Adopt(new GASObject); }
    GPtr<LookupClip> Clip(GMvSprite* parent, const char* name, int depth)
    {
        auto clip = GPtr<LookupClip>::Adopt(new LookupClip(Root.get(), parent, &Timeline));
        if (!parent) clip->SetSpriteRoot(&Host);
        if (name) clip->SetName(S(name));
        if (parent) {
            GMvCharPosInfo pos;
            pos.Depth = depth;
            parent->GetDisplayList().AddDisplayObject(pos, clip.GetPtr(), 0);
        }
        return clip;
    }
    void SetOn(LookupClip* clip, const char* name, const GASValue& v) { clip->pObject->SetMember(Env, S(name), v); }
    // Every clip's code runs at the version of the test.
    void SetVersion(unsigned version)
    {
        for (GMvSprite* s : {Level.GetPtr(), A.GetPtr(), B.GetPtr(), Other.GetPtr()})
            s->GetASEnvironment()->SetVersion(version);
    }
    // A value as the tables spell it.
    std::string Describe(bool found, const GASValue& v)
    {
        if (!found) return "not found";
        if (v.IsCharacter()) {
            GMvASCharacter* ch = v.ToASCharacter(Env);
            return ch ? "clip " + ch->GetAbsolutePath() : "clip gone";
        }
        if (v.IsObject() && v.ToObject(Env) == GC->GetGlobal()) return "_global";
        if (v.IsString()) return Bytes(v.ToString(Env));
        if (v.IsUndefined()) return "undefined";
        return Bytes(v.ToString(Env));
    }
    std::string Read(const char* name, GASEnvironment::WithScopes with = {})
    {
        GASValue v;
        const bool found = Env->GetVariable(S(name), &v, with, nullptr, nullptr);
        return Describe(found, v);
    }
    std::vector<std::string> Errors()
    {
        std::vector<std::string> out;
        for (const auto& l : Log->Lines) out.push_back(l.Text);
        return out;
    }

    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<FakeCharacterRoot> Root;
    LookupHost Host;
    LookupTimeline Timeline;
    GPtr<LookupClip> Level, A, B, Other;
    GASEnvironment* Env = nullptr;
};

