// Script characters: names and paths through handles that outlive their
// character, the object-interface members a character keeps for itself,
// cloning limits, unloading and the geometry cache.
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/character/sprite.h"
#include "tests/movieplayer/script/clip_tree_fixture.h"
#include "tests/movieplayer/script/fake_character_root.h"
#include "tests/movieplayer/script/string_fixture.h"

namespace {

// A clip with a script object of its own that records its events.
class RecordingClip : public GMvSprite {
public:
    RecordingClip(GMvCharacterRoot* root, GMvSprite* parent, GASObject* object)
        : GMvSprite(nullptr, nullptr, root, parent, 0x40001), pObject(object)
    {
    }
    GASObject* GetASObject() override { return pObject.GetPtr(); }
    const GASObject* GetASObject() const override { return pObject.GetPtr(); }
    bool OnEvent(const GMvEventId& id) override
    {
        Events.push_back(id.Id);
        return true;
    }

    GPtr<GASObject> pObject;
    std::vector<uint32_t> Events;
};

// Records where _x and _y are set, in pixels.
class DraggedClip : public GMvSprite {
public:
    DraggedClip(GMvCharacterRoot* root, GMvSprite* parent) : GMvSprite(nullptr, nullptr, root, parent, 0x40002) {}
    bool SetStandardMember(StandardMember m, const GASValue& v, bool fromSetProperty) override
    {
        Sets.push_back({m, v.ToNumber(nullptr), fromSetProperty});
        return true;
    }
    struct Set {
        StandardMember Member;
        double Value;
        bool FromSetProperty;
    };
    std::vector<Set> Sets;
};

class CharacterTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GC = std::make_unique<GASGlobalContext>(Heap);
        Root = std::make_unique<FakeCharacterRoot>(GC->GetStringManager());
    }
    void TearDown() override
    {
        Envs.clear();
        Root.reset();
        GC.reset();
        Log = nullptr;
        StringTest::TearDown();
    }
    GASEnvironment* Env(unsigned version)
    {
        Envs.push_back(std::make_unique<GASEnvironment>(GC.get(), nullptr, nullptr, Log.GetPtr(), version));
        return Envs.back().get();
    }
    GASString S(const char* text) { return GC->GetStringManager()->CreateString(text); }
    GPtr<RecordingClip> Clip(GMvSprite* parent = nullptr, const char* name = nullptr)
    {
        auto clip = GPtr<RecordingClip>::Adopt(
            new RecordingClip(Root.get(), parent, GPtr<GASObject>::Adopt(new GASObject).GetPtr()));
        if (name) clip->SetName(S(name));
        return clip;
    }

    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<FakeCharacterRoot> Root;
    std::vector<std::unique_ptr<GASEnvironment>> Envs;
};

TEST_F(CharacterTest, AbsolutePathsFollowTheParentChain)
{
    auto level = Clip();
    level->SetLevel(0);
    auto a = Clip(level.GetPtr(), "a");
    auto b = Clip(a.GetPtr(), "b");
    EXPECT_EQ(b->GetAbsolutePath(), "_level0.a.b");
    EXPECT_EQ(std::string(b->CreateCharacterHandle()->GetNamePath().ToCStr()), "_level0.a.b");
    level->SetLevel(3);
    EXPECT_EQ(level->GetAbsolutePath(), "_level3");

    // A parentless character that is not a sprite has no path at all.
    GMvASCharacter plain(nullptr, Root.get(), nullptr, GASObjectInterface::Object_Button);
    EXPECT_EQ(plain.GetAbsolutePath(), "");

    // Without a given name the handle takes the root's next generated one.
    auto unnamed = Clip(level.GetPtr());
    EXPECT_EQ(unnamed->GetAbsolutePath(), "_level3.instance1");
    EXPECT_TRUE(unnamed->HasGeneratedName());
}

TEST_F(CharacterTest, HandlesOutliveTheirCharacterAndResolveByPath)
{
    auto level = Clip();
    level->SetLevel(0);
    GPtr<GMvCharacterHandle> handle;
    {
        auto clip = Clip(level.GetPtr(), "a");
        handle = clip->CreateCharacterHandle();
        EXPECT_EQ(handle->ResolveCharacter(), clip.GetPtr());
        EXPECT_TRUE(Root->Lookups.empty());  // a live character needs no lookup
    }
    // Gone: the path finds nothing, then whatever now stands there.
    EXPECT_EQ(handle->GetCharacter(), nullptr);
    EXPECT_EQ(handle->ResolveCharacter(), nullptr);
    auto successor = Clip(level.GetPtr(), "a");
    Root->Targets["_level0.a"] = successor.GetPtr();
    EXPECT_EQ(handle->ResolveCharacter(), successor.GetPtr());
    EXPECT_EQ(Root->Lookups.back(), "_level0.a");

    // A sprite that has unloaded gets an empty, characterless handle.
    auto dead = Clip(level.GetPtr());
    dead->OnEventUnload();
    GMvCharacterHandle* deadHandle = dead->CreateCharacterHandle();
    EXPECT_EQ(deadHandle->GetCharacter(), nullptr);
    EXPECT_TRUE(deadHandle->GetName().IsEmpty());
    EXPECT_EQ(deadHandle->ResolveCharacter(), nullptr);
}

TEST_F(CharacterTest, ReplacementTakesOverTheNameHandle)
{
    auto level = Clip();
    auto old = Clip(level.GetPtr(), "hero");
    GPtr<GMvCharacterHandle> handle = old->CreateCharacterHandle();
    auto fresh = Clip(level.GetPtr());
    fresh->MoveNameHandle(old.GetPtr());
    EXPECT_EQ(handle->ResolveCharacter(), fresh.GetPtr());
    EXPECT_EQ(fresh->GetCharacterHandle(), handle.GetPtr());
    EXPECT_EQ(old->GetCharacterHandle(), nullptr);
    // The old character's destruction leaves the moved handle alone.
    old = nullptr;
    EXPECT_EQ(handle->GetCharacter(), fresh.GetPtr());
}

TEST_F(CharacterTest, NamesKeepTheGeneratedFlagOnlyWhileEmpty)
{
    auto clip = Clip();
    EXPECT_TRUE(clip->HasGeneratedName());
    clip->SetName(S(""));
    EXPECT_TRUE(clip->HasGeneratedName());
    clip->SetOriginalName(S("placed"));
    EXPECT_FALSE(clip->HasGeneratedName());
    clip->SetName(S("renamed"));
    EXPECT_EQ(std::string(clip->GetName()->ToCStr()), "renamed");
    EXPECT_EQ(std::string(clip->GetOriginalName()->ToCStr()), "placed");
    EXPECT_EQ(std::string(clip->GetCharacterName()), "renamed");
}

TEST_F(CharacterTest, ProtoNameFollowsTheVersionsLetterCase)
{
    struct Case {
        unsigned version;
        const char* name;
        bool setsPrototype;
    };
    const Case cases[] = {{6, "__proto__", true}, {6, "__PROTO__", true}, {7, "__proto__", true},
                          {7, "__PROTO__", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " v" + std::to_string(c.version));
        auto clip = Clip();
        auto proto = GPtr<GASObject>::Adopt(new GASObject);
        GASEnvironment* env = Env(c.version);
        EXPECT_TRUE(clip->SetMember(env, S(c.name), GASValue(proto.GetPtr())));
        EXPECT_EQ(clip->Get__proto__(), c.setsPrototype ? proto.GetPtr() : nullptr);
        // Otherwise it is an ordinary member of the script object.
        if (!c.setsPrototype) {
            EXPECT_TRUE(clip->pObject->HasMember(env->GetSC(), S(c.name), false));
        }
    }
    // An unset value changes nothing but the plain member.
    auto clip = Clip();
    GASValue unset;
    unset.SetUnset();
    clip->SetMember(Env(6), S("__proto__"), unset);
    EXPECT_EQ(clip->Get__proto__(), nullptr);
}

TEST_F(CharacterTest, StandardMembersAreKeptFromDeletion)
{
    auto clip = Clip();
    GASStringContext* sc = Env(7)->GetSC();
    EXPECT_TRUE(clip->HasMember(sc, S("_x"), false));
    EXPECT_TRUE(clip->HasMember(sc, S("_X"), false));  // underscore members fold case
    EXPECT_FALSE(clip->DeleteMember(sc, S("_x")));
    EXPECT_TRUE(clip->HasMember(sc, S("_x"), false));

    clip->CharFlags |= GMvASCharacter::Flag_UseHandCursor | GMvASCharacter::Flag_UseHandCursorDefined;
    EXPECT_TRUE(clip->DeleteMember(sc, S("useHandCursor")));
    EXPECT_EQ(clip->CharFlags & (GMvASCharacter::Flag_UseHandCursor | GMvASCharacter::Flag_UseHandCursorDefined),
              0u);
    // Case matters past the underscore members.
    EXPECT_EQ(GMvASCharacter::GetStandardMemberConstant(sc, S("usehandcursor")), GMvASCharacter::M_InvalidMember);
    EXPECT_EQ(GMvASCharacter::GetStandardMemberConstant(sc, S("noAdvance")), GMvASCharacter::M_noAdvance);
    EXPECT_EQ(GMvASCharacter::GetStandardMemberConstant(sc, S("$version")), GMvASCharacter::StandardMember(106));

    // The base class claims none of them: the script object answers.
    GMvASCharacter plain(nullptr, Root.get(), nullptr, GASObjectInterface::Object_Button);
    EXPECT_FALSE(plain.HasMember(sc, S("_x"), false));
    EXPECT_FALSE(plain.DeleteMember(sc, S("useHandCursor")));
}

TEST_F(CharacterTest, ClonesOnlyToDepthsInRange)
{
    // The parent's root makes every id a clip of an empty timeline.
    LookupTimeline timeline;
    LookupHost host;
    host.pCharDef = &timeline;
    auto parent = Clip();
    parent->SetSpriteRoot(&host);
    auto clip = Clip(parent.GetPtr(), "src");
    clip->Matrix = GMatrix2D(2, 0, 40, 0, 3, 60);
    clip->Cxform.M[GRenderer::Cxform::A][0] = 0.5f;
    GMvGeomData geom;
    geom.XScale = 250;
    geom.Rotation = 15;
    clip->SetGeomData(geom);
    for (int64_t depth : {int64_t(-1), int64_t(2130706430), int64_t(1) << 32})
        EXPECT_EQ(clip->CloneDisplayObject(S("copy"), depth, nullptr), nullptr) << depth;
    EXPECT_TRUE(host.Asked.empty());
    EXPECT_EQ(parent->GetDisplayList().GetCount(), 0u);

    const int depth = 2130706429;
    GMvASCharacter* copy = clip->CloneDisplayObject(S("copy"), depth, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(host.Asked, std::vector<uint32_t>{clip->GetId()});
    EXPECT_EQ(parent->GetDisplayList().GetCharacterAtDepth(depth), copy);
    EXPECT_EQ(copy->GetId(), clip->GetId());
    EXPECT_EQ(copy->Matrix.M[0][2], 40.0f);
    EXPECT_EQ(copy->Cxform.M[GRenderer::Cxform::A][0], 0.5f);
    // The copy takes the source's scales and rotation as scripts set them.
    GMvGeomData copied;
    copy->GetGeomData(copied);
    EXPECT_EQ(copied.XScale, 250);
    EXPECT_EQ(copied.Rotation, 15);
    // A second copy to the same depth replaces the first.
    GMvASCharacter* again = clip->CloneDisplayObject(S("again"), depth, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(parent->GetDisplayList().GetCharacterAtDepth(depth), again);
    EXPECT_EQ(parent->GetDisplayList().GetCount(), 1u);

    // Without a parent sprite there is nowhere to place a copy.
    auto orphan = Clip();
    EXPECT_EQ(orphan->CloneDisplayObject(S("copy"), 1, nullptr), nullptr);
    parent->GetDisplayList().Clear();
}

TEST_F(CharacterTest, UnloadLeavesTheRootAndSendsOneEvent)
{
    auto clip = Clip();
    Root->PlayList.push_back(clip.GetPtr());
    GPtr<GMvCharacterHandle> handle = clip->CreateCharacterHandle();
    clip->Flags |= GMvCharacter::Flag_TopmostLevel;
    Root->Topmost.push_back(clip.GetPtr());
    clip->OnEventUnload();
    clip->OnEventUnload();
    EXPECT_EQ(clip->Events, std::vector<uint32_t>{uint32_t(GMvEventId::Event_Unload)});
    EXPECT_TRUE(Root->PlayList.empty());
    EXPECT_TRUE(Root->Topmost.empty());
    ASSERT_FALSE(Root->Unloading.empty());
    EXPECT_EQ(Root->Unloading[0], clip.GetPtr());
    EXPECT_EQ(handle->GetCharacter(), nullptr);
    EXPECT_TRUE(clip->IsUnloaded());
}

TEST_F(CharacterTest, AlphaAndVisibilityFlags)
{
    auto clip = Clip();
    EXPECT_EQ(clip->CharFlags, uint32_t(GMvASCharacter::Flag_Initial));
    struct Case {
        float mul, add;
        bool transparent;
    };
    for (const Case& c : {Case{0.0f, 0.0f, true}, Case{-0.0009f, 0.99f, true}, Case{0.001f, 0.0f, false},
                          Case{0.0f, 1.0f, false}, Case{0.0f, -1.0f, false}}) {
        clip->Cxform.M[GRenderer::Cxform::A][0] = c.mul;
        clip->Cxform.M[GRenderer::Cxform::A][1] = c.add;
        clip->UpdateAlphaFlag();
        EXPECT_EQ((clip->CharFlags & GMvASCharacter::Flag_Transparent) != 0, c.transparent) << c.mul << " " << c.add;
    }
    const unsigned dirty = Root->DirtyCount;
    clip->SetVisible(false);
    EXPECT_FALSE(clip->GetVisible());
    EXPECT_GT(Root->DirtyCount, dirty);
}

TEST(CharacterGeomTest, ReadingDoesNotCacheButScriptChangesDo)
{
    GMvASCharacter ch(nullptr, nullptr, nullptr, 0);
    ch.Matrix = GMatrix2D(-1, 0, 100, 0, 1, 0);
    GMvGeomData g;
    ch.GetGeomData(g);
    EXPECT_FALSE(ch.HasGeomData());
    EXPECT_EQ(g.X, 100);
    EXPECT_DOUBLE_EQ(g.XScale, 100);
    EXPECT_NEAR(g.Rotation, 180, 1e-4);
    EXPECT_TRUE(ch.GetAcceptAnimMoves());

    // A script change stops timeline moves and leaves the cache in charge:
    // later matrix changes no longer show through.
    ch.SetAcceptAnimMoves(false);
    EXPECT_TRUE(ch.HasGeomData());
    EXPECT_FALSE(ch.GetAcceptAnimMoves());
    ch.Matrix = GMatrix2D();
    ch.GetGeomData(g);
    EXPECT_EQ(g.X, 100);
    EXPECT_NEAR(g.Rotation, 180, 1e-4);

    g.XScale = -50;
    ch.SetGeomData(g);
    GMvGeomData back;
    ch.GetGeomData(back);
    EXPECT_DOUBLE_EQ(back.XScale, -50);
    ch.SetAcceptAnimMoves(true);
    EXPECT_TRUE(ch.GetAcceptAnimMoves());
}

TEST_F(CharacterTest, DragMovesOnlyTheDraggedCharacterInsideItsBounds)
{
    GMvSprite parent(nullptr, nullptr, Root.get(), nullptr, 1);
    parent.Matrix = GMatrix2D(2, 0, 100, 0, 2, 0);
    DraggedClip clip(Root.get(), &parent);
    DraggedClip other(Root.get(), &parent);
    Root->Mouse = GPoint<float>(500, 300);

    clip.DoMouseDrag();  // no drag under way
    EXPECT_TRUE(clip.Sets.empty());

    Root->Drag.pCharacter = &clip;
    other.DoMouseDrag();
    EXPECT_TRUE(other.Sets.empty());

    // The mouse in the parent's space is (200, 150) twips: 10, 7.5 pixels.
    // Timeline moves stop, and the change asks for a redraw.
    const unsigned dirty = Root->DirtyCount;
    clip.DoMouseDrag();
    EXPECT_GT(Root->DirtyCount, dirty);
    ASSERT_EQ(clip.Sets.size(), 2u);
    EXPECT_EQ(clip.Sets[0].Member, GMvASCharacter::M_x);
    EXPECT_DOUBLE_EQ(clip.Sets[0].Value, 10.0);
    EXPECT_EQ(clip.Sets[1].Member, GMvASCharacter::M_y);
    EXPECT_DOUBLE_EQ(clip.Sets[1].Value, 7.5);
    EXPECT_FALSE(clip.Sets[0].FromSetProperty);
    EXPECT_FALSE(clip.GetAcceptAnimMoves());

    // Bounds that are a single point pin the character wherever the mouse is.
    Root->Drag.Bounded = true;
    Root->Drag.Bounds = GRect<float>(40, 60, 40, 60);
    for (GPoint<float> mouse : {GPoint<float>(-5000, 9000), GPoint<float>(77, 3)}) {
        Root->Mouse = mouse;
        clip.Sets.clear();
        clip.DoMouseDrag();
        ASSERT_EQ(clip.Sets.size(), 2u);
        EXPECT_DOUBLE_EQ(clip.Sets[0].Value, 2.0);
        EXPECT_DOUBLE_EQ(clip.Sets[1].Value, 3.0);
    }
}

// Stops advancing while its own noAdvance is set, and counts the times it
// passes the flag down.
class AdvancingCharacter : public GMvASCharacter {
public:
    AdvancingCharacter(GMvCharacterRoot* root, GMvASCharacter* parent)
        : GMvASCharacter(nullptr, root, parent, Object_Unknown),
          pObject(GPtr<GASObject>::Adopt(new GASObject))
    {
    }
    GASObject* GetASObject() override { return pObject.GetPtr(); }
    const GASObject* GetASObject() const override { return pObject.GetPtr(); }
    int CheckAdvanceStatus(bool inOptimizedList) override
    {
        const bool wants = !(CharFlags & Flag_NoAdvance);
        return wants == inOptimizedList ? 0 : (wants ? 1 : -1);
    }
    void PropagateNoAdvanceLocalFlag() override { ++Propagations; }
    GPtr<GASObject> pObject;
    unsigned Propagations = 0;
};

TEST_F(CharacterTest, ExtensionMembersActOnlyWithTheExtensionsSwitchOn)
{
    struct Case {
        uint8_t Extensions;
        const char* Name;
        bool Value;
        bool Acts;
    };
    const Case cases[] = {
        {GASGlobalContext::Extensions_On, "topmostLevel", true, true},
        {GASGlobalContext::Extensions_On, "noAdvance", true, true},
        {GASGlobalContext::Extensions_Off, "topmostLevel", true, false},
        {GASGlobalContext::Extensions_Off, "noAdvance", true, false},
        {GASGlobalContext::Extensions_Unset, "topmostLevel", true, false},
        {GASGlobalContext::Extensions_Unset, "noAdvance", true, false},
        // Only the exact names.
        {GASGlobalContext::Extensions_On, "TopmostLevel", true, false},
        {GASGlobalContext::Extensions_On, "noadvance", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " extensions " + std::to_string(c.Extensions));
        GC->SetExtensionsState(c.Extensions);
        auto parent = Clip();
        AdvancingCharacter ch(Root.get(), parent.GetPtr());
        ch.CharFlags |= GMvASCharacter::Flag_InOptimizedList;
        Root->Topmost.clear();
        GASEnvironment* env = Env(8);
        EXPECT_TRUE(ch.SetMember(env, S(c.Name), GASValue(c.Value)));
        // Stored as an ordinary member either way.
        EXPECT_TRUE(ch.pObject->HasMember(env->GetSC(), S(c.Name), false));
        const bool topmost = c.Acts && std::string(c.Name) == "topmostLevel";
        const bool noAdvance = c.Acts && std::string(c.Name) == "noAdvance";
        EXPECT_EQ(ch.IsTopmostLevelCharacter(), topmost);
        EXPECT_EQ(Root->Topmost.size(), topmost ? 1u : 0u);
        EXPECT_EQ((ch.CharFlags & GMvASCharacter::Flag_NoAdvance) != 0, noAdvance);
        EXPECT_EQ((ch.CharFlags & GMvASCharacter::Flag_InOptimizedList) != 0, !noAdvance);
        EXPECT_EQ(ch.Propagations, noAdvance ? 1u : 0u);
        ch.RemoveFromTopmostLevel();
    }
    GC->SetExtensionsState(GASGlobalContext::Extensions_Unset);
}

TEST_F(CharacterTest, TopmostLevelAndNoAdvanceTurnBackOff)
{
    GC->SetExtensionsState(GASGlobalContext::Extensions_On);
    GASEnvironment* env = Env(8);
    auto parent = Clip();
    AdvancingCharacter ch(Root.get(), parent.GetPtr());
    ch.CharFlags |= GMvASCharacter::Flag_InOptimizedList;

    ch.SetMember(env, S("topmostLevel"), GASValue(1.0));
    ch.SetMember(env, S("topmostLevel"), GASValue(true));
    EXPECT_TRUE(ch.IsTopmostLevelCharacter());
    ch.SetMember(env, S("topmostLevel"), GASValue(0.0));
    EXPECT_FALSE(ch.IsTopmostLevelCharacter());
    EXPECT_TRUE(Root->Topmost.empty());

    ch.SetMember(env, S("noAdvance"), GASValue(true));
    EXPECT_FALSE(ch.CharFlags & GMvASCharacter::Flag_InOptimizedList);
    ch.SetMember(env, S("noAdvance"), GASValue(false));
    EXPECT_FALSE(ch.CharFlags & GMvASCharacter::Flag_NoAdvance);
    EXPECT_TRUE(ch.CharFlags & GMvASCharacter::Flag_InOptimizedList);
    EXPECT_EQ(ch.Propagations, 2u);

    // A parent that stops advancing itself carries its children: the child
    // does not pass its own flag down again.
    AdvancingCharacter child(Root.get(), &ch);
    ch.SetMember(env, S("noAdvance"), GASValue(true));
    child.SetMember(env, S("noAdvance"), GASValue(true));
    EXPECT_TRUE(child.CharFlags & GMvASCharacter::Flag_NoAdvance);
    EXPECT_EQ(child.Propagations, 0u);

    // Without an environment there is no switch to read.
    AdvancingCharacter loose(Root.get(), parent.GetPtr());
    loose.SetMember(nullptr, S("topmostLevel"), GASValue(true));
    EXPECT_FALSE(loose.IsTopmostLevelCharacter());
    GC->SetExtensionsState(GASGlobalContext::Extensions_Unset);
}

}  // namespace
