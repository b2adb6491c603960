// Sprites playing timelines built with the movie writer: frame advance,
// loops, loading waits, seeks against a twin that plays every frame, init
// actions, children by depth, unload parking and nested clips.

#include <algorithm>
#include <map>
#include <memory>
#include <random>

#include "movieplayer/script/fake_character_root.h"
#include "movieplayer/script/as_function_object.h"
#include "movieplayer/script/as_string_manager.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/tags/timeline_fixture.h"

namespace spriteplayback {

using moviewriter::Place;
using moviewriter::Writer;

// The root's side, recording what sprites queue. Every id from 2 up is a
// plain shape unless the test names a definition for it.
class SpriteHostFake : public GMvSpriteRoot {
public:
    struct Queued {
        GMvASCharacter* Character;
        uint32_t Code;  // 0: an action buffer
        int Priority;
        unsigned Session;
    };
    CreateInfo GetSpriteCreateInfo(GMvMovieDefImpl*, uint32_t id) override
    {
        CreateInfo info;
        auto it = Defs.find(id);
        if (it != Defs.end())
            info.pCharDef = it->second;
        else if (id >= 2 && id < 100)
            info.pCharDef = &Shape;
        return info;
    }
    void QueueActionBuffer(GMvASCharacter* c, GASActionBuffer*, int priority) override
    {
        Queue.push_back({c, 0, priority, Session});
    }
    void QueueEvent(GMvASCharacter* c, const GMvEventId& id, int priority) override
    {
        Queue.push_back({c, id.Id, priority, Session});
    }
    unsigned StartActionSession(unsigned* prev) override
    {
        *prev = Session;
        Session = ++LastSession;
        return Session;
    }
    void RestoreActionSession(unsigned session) override { Session = session; }
    void DoActionsForSession(unsigned session) override { SessionsRun.push_back(session); }
    void ModifyOptimizedPlayList(GMvASCharacter* c) override
    {
        const bool in = (c->CharFlags & GMvASCharacter::Flag_InOptimizedList) != 0;
        const int status = c->CheckAdvanceStatus(in);
        if (status > 0) c->CharFlags |= GMvASCharacter::Flag_InOptimizedList;
        if (status < 0) c->CharFlags &= ~uint32_t(GMvASCharacter::Flag_InOptimizedList);
    }
    void AddToUnloadQueue(GMvASCharacter* c) override { UnloadQueue.push_back(c); }
    bool IsNoInvisibleAdvance() const override { return NoInvisibleAdvance; }
    bool IsDragCharacter(const GMvASCharacter*) const override { return false; }
    GMvLog* GetSpriteLog() const override { return pLog; }

    // Runs the queued unload events, then detaches as the root's unload
    // queue does.
    void RunUnloads()
    {
        std::vector<Queued> q;
        q.swap(Queue);
        for (const Queued& e : q)
            if (e.Code == GMvEventId::Event_Unload) e.Character->ExecuteEvent(GMvEventId(e.Code));
        for (GMvASCharacter* c : UnloadQueue) {
            c->OnEventUnload();
            if (GMvASCharacter* parent = c->GetParent()) parent->DetachChild(c);
        }
        UnloadQueue.clear();
    }

    GMvCharacterDef Shape;
    std::map<uint32_t, GMvCharacterDef*> Defs;
    std::vector<Queued> Queue;
    std::vector<unsigned> SessionsRun;
    std::vector<GMvASCharacter*> UnloadQueue;
    unsigned Session = 1;
    unsigned LastSession = 1;
    bool NoInvisibleAdvance = false;
    GMvLog* pLog = nullptr;
};

// An execute tag that notes when it runs.
class NoteTag : public GASExecuteTag {
public:
    NoteTag(std::vector<std::string>* journal, std::string text) : pJournal(journal), Text(std::move(text)) {}
    void Execute(GMvSprite*) override { pJournal->push_back(Text); }

private:
    std::vector<std::string>* pJournal;
    std::string Text;
};

// A timeline over another one that reports fewer frames loaded and has
// init actions of its own; frames given tags here play those instead of
// the other timeline's.
class ShapedTimeline : public GMvTimelineDef {
public:
    ShapedTimeline(const GMvTimelineDef* inner, unsigned loading) : pInner(inner), Loading(loading) {}
    unsigned GetFrameCount() const override { return pInner->GetFrameCount(); }
    Frame GetPlaylist(unsigned frame) const override
    {
        auto it = FrameTags.find(frame);
        if (it == FrameTags.end()) return pInner->GetPlaylist(frame);
        Frame f;
        f.pTagPtrList = const_cast<GASExecuteTag**>(it->second.data());
        f.TagCount = unsigned(it->second.size());
        return f;
    }
    bool GetInitActions(Frame* frame, unsigned index) const override
    {
        auto it = InitTags.find(index);
        if (it == InitTags.end()) return false;
        frame->pTagPtrList = const_cast<GASExecuteTag**>(it->second.data());
        frame->TagCount = unsigned(it->second.size());
        return true;
    }
    bool GetLabeledFrame(const char* label, unsigned* frame, bool translate) const override
    {
        return pInner->GetLabeledFrame(label, frame, translate);
    }
    unsigned GetLoadingFrame() const override { return Loading; }

    const GMvTimelineDef* pInner;
    unsigned Loading;
    std::map<unsigned, std::vector<GASExecuteTag*>> InitTags;
    std::map<unsigned, std::vector<GASExecuteTag*>> FrameTags;
};

// A timeline whose frames after the first note their init actions, and
// with frameNotes their own tags, in Journal.
class NotedTimeline : public ShapedTimeline {
public:
    NotedTimeline(const GMvTimelineDef* inner, bool frameNotes) : ShapedTimeline(inner, inner->GetFrameCount())
    {
        for (unsigned f = 1; f < inner->GetFrameCount(); ++f) {
            Note(&InitTags[f], "init" + std::to_string(f));
            if (frameNotes) Note(&FrameTags[f], "frame" + std::to_string(f));
        }
    }
    std::vector<std::string> Journal;

private:
    void Note(std::vector<GASExecuteTag*>* list, const std::string& text)
    {
        Notes.push_back(std::make_unique<NoteTag>(&Journal, text));
        list->push_back(Notes.back().get());
    }
    std::vector<std::unique_ptr<NoteTag>> Notes;
};

Place SeekPlaceNew(uint16_t depth, uint16_t id, int x)
{
    Place p;
    p.depth = depth;
    p.hasId = true;
    p.id = id;
    p.hasMatrix = true;
    p.matrix.translateX = x;
    return p;
}

Place SeekPlaceMove(uint16_t depth, int x)
{
    Place p;
    p.depth = depth;
    p.move = true;
    p.hasMatrix = true;
    p.matrix.translateX = x;
    return p;
}

// What a display list shows, depth by depth.
std::string ListContents(const GMvDisplayList& list)
{
    std::string s;
    for (unsigned i = 0; i < list.GetCount(); ++i) {
        const GMvCharacter* c = list.GetCharacter(i);
        s += std::to_string(c->Depth) + ":" + std::to_string(c->Id) + "@" + std::to_string(int(c->Matrix.M[0][2])) +
             "," + std::to_string(int(c->Cxform.M[0][1])) + "/r" + std::to_string(c->Ratio) + "/c" +
             std::to_string(c->ClipDepth) + " ";
    }
    return s;
}

}  // namespace spriteplayback

using namespace spriteplayback;

class SpritePlaybackTest : public TimelineTest {
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        Strings = std::make_unique<GASStringManager>(GMemory::pGlobalHeap);
        CharRoot = std::make_unique<FakeCharacterRoot>(Strings.get());
        Host.pLog = Log.GetPtr();
    }
    void TearDown() override
    {
        Sprites.clear();
        CharRoot.reset();
        Strings.reset();
        TimelineTest::TearDown();
    }
    GMvSprite* NewSprite(GMvTimelineDef* def)
    {
        auto s = GPtr<GMvSprite>::Adopt(new GMvSprite(def, nullptr, CharRoot.get(), nullptr, 1));
        s->SetSpriteRoot(&Host);
        Sprites.push_back(s);
        return s.GetPtr();
    }
    // Six frames; one shape placed in the first.
    GMvSpriteDef* SixFrames()
    {
        Writer nested;
        nested.PlaceObject2(SeekPlaceNew(1, 2, 0));
        for (int f = 0; f < 6; ++f) nested.ShowFrame();
        return LoadSprite(nested, 6);
    }
    // Sprite 1 of the given frames over nested, beside clip 10 of one empty
    // frame for its placements to name.
    GMvSpriteDef* LoadWithEmptyClip(Writer& nested, uint16_t frames)
    {
        Writer empty;
        empty.ShowFrame();
        nested.End();
        Writer w;
        Sprite(w, 10, 1, empty);
        w.DefineSprite(1, frames, nested.Take());
        w.ShowFrame();
        Load(Movie(w));
        Host.Defs[10] = dynamic_cast<GMvSpriteDef*>(Resource(10));
        return dynamic_cast<GMvSpriteDef*>(Resource(1));
    }
    // Puts the sprite on the stage: frame 0 runs.
    GMvSprite* Staged(GMvTimelineDef* def)
    {
        GMvSprite* s = NewSprite(def);
        s->OnEventLoad();
        return s;
    }

    std::unique_ptr<GASStringManager> Strings;
    std::unique_ptr<FakeCharacterRoot> CharRoot;
    SpriteHostFake Host;
    std::vector<GPtr<GMvSprite>> Sprites;
};

TEST_F(SpritePlaybackTest, PlaysLoopsAndUnloadsLaterChildrenOnTheWrap)
{
    Writer nested;
    nested.PlaceObject2(SeekPlaceNew(1, 2, 100));
    nested.ShowFrame();
    nested.PlaceObject2(SeekPlaceNew(3, 3, 300));
    nested.PlaceObject2(SeekPlaceMove(1, 150));
    nested.ShowFrame();
    nested.ShowFrame();
    GMvSpriteDef* def = LoadSprite(nested, 3);
    ASSERT_NE(def, nullptr);

    GMvSprite* s = Staged(def);
    EXPECT_EQ(ListContents(s->GetDisplayList()), "1:2@100,0/r0.000000/c0 ");
    GMvCharacter* first = s->GetCharacterAtDepth(1);
    const std::string frames[] = {"1:2@150,0/r0.000000/c0 3:3@300,0/r0.000000/c0 ",
                                  "1:2@150,0/r0.000000/c0 3:3@300,0/r0.000000/c0 ", "1:2@100,0/r0.000000/c0 "};
    for (unsigned f = 1; f <= 3; ++f) {
        SCOPED_TRACE(f);
        s->AdvanceFrame(true, 0);
        EXPECT_EQ(s->GetCurrentFrame(), f % 3);
        EXPECT_EQ(ListContents(s->GetDisplayList()), frames[f - 1]);
    }
    EXPECT_TRUE(s->HasLooped());
    EXPECT_EQ(s->GetPlayState(), int(GMvSprite::Playing));
    // Frame 0 replayed finds its own child and only moves it back.
    EXPECT_EQ(s->GetCharacterAtDepth(1), first);
    EXPECT_EQ(s->GetIdAtDepth(1), 2u);
    EXPECT_EQ(s->GetIdAtDepth(3), GMvCharPosInfo::InvalidId);
}

TEST_F(SpritePlaybackTest, OneFrameClipStopsOnItsFirstWrap)
{
    Writer nested;
    nested.PlaceObject2(SeekPlaceNew(1, 2, 0));
    nested.ShowFrame();
    GMvSpriteDef* def = LoadSprite(nested, 1);
    ASSERT_NE(def, nullptr);
    GMvSprite* s = Staged(def);
    Host.ModifyOptimizedPlayList(s);
    ASSERT_TRUE(s->CharFlags & GMvASCharacter::Flag_InOptimizedList);
    s->AdvanceFrame(true, 0);
    EXPECT_EQ(s->GetPlayState(), int(GMvSprite::Stopped));
    EXPECT_TRUE(s->HasLooped());
    EXPECT_EQ(s->GetCurrentFrame(), 0u);
    EXPECT_FALSE(s->CharFlags & GMvASCharacter::Flag_InOptimizedList);
    EXPECT_EQ(s->GetDisplayList().GetCount(), 1u);
}

TEST_F(SpritePlaybackTest, LoadingAndCountBoundThePlayPosition)
{
    Writer nested;
    for (int f = 0; f < 10; ++f) {
        nested.PlaceObject2(f == 0 ? SeekPlaceNew(1, 2, 0) : SeekPlaceMove(1, f * 10));
        nested.ShowFrame();
    }
    GMvSpriteDef* def = LoadSprite(nested, 10);
    ASSERT_NE(def, nullptr);

    struct Case {
        unsigned Loading;
        unsigned Advances;
        unsigned Goto;
        unsigned PlayedTo;
        unsigned WentTo;
    };
    // Loading 3 of 10 waits on frame 2; a goto past the loaded frames lands
    // on the last one; more loaded than declared is held to the count.
    const Case cases[] = {{3, 5, 7, 2, 2}, {10, 12, 50, 2, 9}, {14, 9, 12, 9, 9}, {0, 2, 4, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Loading);
        ShapedTimeline timeline(def, c.Loading);
        GMvSprite* s = Staged(&timeline);
        for (unsigned i = 0; i < c.Advances; ++i) s->AdvanceFrame(true, 0);
        EXPECT_EQ(s->GetCurrentFrame(), c.PlayedTo);
        s->GotoFrame(c.Goto);
        EXPECT_EQ(s->GetCurrentFrame(), c.WentTo);
        EXPECT_EQ(s->GetPlayState(), int(GMvSprite::Stopped));
        if (c.Loading) {
            EXPECT_EQ(int(s->GetCharacterAtDepth(1)->Matrix.M[0][2]), int(c.WentTo * 10));
        }
        Sprites.clear();
    }
}

TEST_F(SpritePlaybackTest, InitActionsRunOnceInFrameOrderAcrossSeeksAndLoops)
{
    GMvSpriteDef* def = SixFrames();
    ASSERT_NE(def, nullptr);
    NotedTimeline timeline(def, false);
    std::vector<std::string>& journal = timeline.Journal;
    GMvSprite* s = Staged(&timeline);
    s->GotoFrame(4);
    EXPECT_EQ(journal, (std::vector<std::string>{"init1", "init2", "init3", "init4"}));
    s->GotoFrame(1);
    s->SetPlayState(GMvSprite::Playing);
    for (int i = 0; i < 12; ++i) s->AdvanceFrame(true, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"init1", "init2", "init3", "init4", "init5"}));
    for (unsigned f = 1; f < 6; ++f) EXPECT_TRUE(s->HasInitActionRun(f));
    EXPECT_FALSE(s->HasInitActionRun(0));

    // A second sprite of the same timeline runs them again, once.
    GMvSprite* other = Staged(&timeline);
    other->GotoFrame(5);
    EXPECT_EQ(journal.size(), 10u);
}

// A seek runs the init actions of the frames it skips, then the target
// frame's own; the other tags of skipped frames never run.
TEST_F(SpritePlaybackTest, SeeksRunSkippedInitActionsThenOnlyTheTargetFramesTags)
{
    GMvSpriteDef* def = SixFrames();
    ASSERT_NE(def, nullptr);
    NotedTimeline timeline(def, true);
    std::vector<std::string>& journal = timeline.Journal;
    GMvSprite* s = Staged(&timeline);
    s->GotoFrame(4);
    EXPECT_EQ(journal, (std::vector<std::string>{"init1", "init2", "init3", "init4", "frame4"}));
    EXPECT_EQ(s->GetCurrentFrame(), 4u);
    // Back: only the target frame's tags; its init actions ran already.
    journal.clear();
    s->GotoFrame(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"frame1"}));
    // To the next frame: no snapshot, the frame's tags.
    journal.clear();
    s->GotoFrame(2);
    EXPECT_EQ(journal, (std::vector<std::string>{"frame2"}));
    // To the current frame: nothing runs, the clip stops.
    journal.clear();
    s->SetPlayState(GMvSprite::Playing);
    s->GotoFrame(2);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(s->GetPlayState(), int(GMvSprite::Stopped));
}

// Random timelines: every seek, forward or back, leaves the display list a
// twin shows after playing frame by frame from the start.
TEST_F(SpritePlaybackTest, EverySeekEqualsPlayingThrough)
{
    constexpr int kFrames = 20, kDepths = 10;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
        std::vector<bool> used(kDepths + 1, false);
        Writer nested;
        for (int frame = 0; frame < kFrames; ++frame) {
            const int ops = pick(5);
            for (int op = 0; op < ops; ++op) {
                const uint16_t depth = uint16_t(1 + pick(kDepths));
                const uint16_t id = uint16_t(2 + pick(5));
                if (!used[depth]) {
                    Place p = SeekPlaceNew(depth, id, pick(2000) - 1000);
                    if (pick(2)) {
                        p.hasCxform = true;
                        p.cxform.hasAdd = true;
                        p.cxform.add[0] = pick(100);
                    }
                    nested.PlaceObject2(p);
                    used[depth] = true;
                    continue;
                }
                switch (pick(3)) {
                    // Moves and replaces carry their ratio, replaces no clip depth:
                    // the display list resets both when a record leaves them
                    // out, where a snapshot keeps the last ones given.
                    case 0: {
                        Place m = SeekPlaceMove(depth, pick(2000) - 1000);
                        m.hasRatio = true;
                        m.ratio = uint16_t(pick(65536));
                        nested.PlaceObject2(m);
                        break;
                    }
                    case 1: {
                        Place r = SeekPlaceNew(depth, id, pick(2000) - 1000);
                        r.move = true;
                        r.hasRatio = true;
                        r.ratio = uint16_t(pick(65536));
                        nested.PlaceObject2(r);
                        break;
                    }
                    default:
                        nested.RemoveObject2(depth);
                        used[depth] = false;
                        break;
                }
            }
            nested.ShowFrame();
        }
        GMvSpriteDef* def = LoadSprite(nested, kFrames);
        ASSERT_NE(def, nullptr);

        std::vector<std::string> twin;
        {
            GMvSprite* played = Staged(def);
            twin.push_back(ListContents(played->GetDisplayList()));
            for (int f = 1; f < kFrames; ++f) {
                played->AdvanceFrame(true, 0);
                twin.push_back(ListContents(played->GetDisplayList()));
            }
        }
        for (int from = 0; from < kFrames; from += 3) {
            for (int target = 0; target < kFrames; ++target) {
                GMvSprite* s = Staged(def);
                s->GotoFrame(unsigned(from));
                s->GotoFrame(unsigned(target));
                EXPECT_EQ(ListContents(s->GetDisplayList()), twin[size_t(target)]) << from << " -> " << target;
            }
            Sprites.resize(1);
        }
        Sprites.clear();
    }
}

TEST_F(SpritePlaybackTest, ChildrenKeepDepthOrderAndNestedClipsPlay)
{
    // Clip 10 plays two frames of its own inside the outer timeline.
    Writer inner;
    inner.PlaceObject2(SeekPlaceNew(1, 2, 5));
    inner.ShowFrame();
    inner.PlaceObject2(SeekPlaceMove(1, 6));
    inner.ShowFrame();
    Writer nested;
    for (uint16_t depth : {7, 2, 9, 4}) nested.PlaceObject2(SeekPlaceNew(depth, 3, depth));
    Place clip = SeekPlaceNew(5, 10, 0);
    clip.hasName = true;
    clip.name = "hitArea";
    nested.PlaceObject2(clip);
    nested.ShowFrame();
    nested.End();
    Writer w;
    Sprite(w, 10, 2, inner);
    w.DefineSprite(1, 1, nested.Take());
    w.ShowFrame();
    Load(Movie(w));
    auto* def = dynamic_cast<GMvSpriteDef*>(Resource(1));
    auto* innerDef = dynamic_cast<GMvSpriteDef*>(Resource(10));
    ASSERT_TRUE(def && innerDef);
    Host.Defs[10] = innerDef;

    GMvSprite* s = Staged(def);
    std::vector<int> depths;
    for (unsigned i = 0; i < s->GetDisplayList().GetCount(); ++i)
        depths.push_back(s->GetDisplayList().GetCharacter(i)->Depth);
    EXPECT_EQ(depths, (std::vector<int>{2, 4, 5, 7, 9}));
    GMvSprite* child = static_cast<GMvASCharacter*>(s->GetCharacterAtDepth(5))->ToSprite();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetParent(), s);
    EXPECT_EQ(s->GetHitArea(), child);
    EXPECT_EQ(child->GetName()->ToCStr(), std::string("hitArea"));
    EXPECT_EQ(int(child->GetCharacterAtDepth(1)->Matrix.M[0][2]), 5);
    // A timeline clip queues its construct event and its load event.
    bool construct = false, load = false;
    for (const auto& q : Host.Queue) {
        construct |= q.Character == child && q.Code == GMvEventId::Event_Construct &&
                     q.Priority == GMvSprite::Priority_Construct;
        load |= q.Character == child && q.Code == GMvEventId::Event_Load && q.Priority == GMvSprite::Priority_Load;
    }
    EXPECT_TRUE(construct);
    EXPECT_TRUE(load);
    child->AdvanceFrame(true, 0);
    EXPECT_EQ(int(child->GetCharacterAtDepth(1)->Matrix.M[0][2]), 6);

    // An unknown id is refused with a line.
    Log->Entries.clear();
    GMvCharPosInfo pos;
    pos.Id = 500;
    pos.Depth = 3;
    EXPECT_EQ(s->AddDisplayObject(pos, Strings->CreateString(""), nullptr, nullptr, 0xFFFFFFFFu, 4, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(CountErrors("unknown cid = 500"), 1u);
}

TEST_F(SpritePlaybackTest, ClipsWithUnloadHandlersParkUntilTheirEventRan)
{
    // Clip 10 carries an unload handler, clip 11 none.
    Writer empty;
    empty.ShowFrame();
    Writer nested;
    Place a = SeekPlaceNew(1, 10, 0);
    a.hasEvents = true;
    moviewriter::ClipEvent unload;
    unload.flags = GMvEventId::Event_Unload;
    unload.actions = {0x00};
    a.events.push_back(unload);
    nested.PlaceObject2(a);
    nested.PlaceObject2(SeekPlaceNew(2, 11, 0));
    nested.ShowFrame();
    nested.RemoveObject2(1);
    nested.RemoveObject2(2);
    nested.ShowFrame();
    nested.End();
    Writer w;
    Sprite(w, 10, 1, empty);
    Writer empty2;
    empty2.ShowFrame();
    Sprite(w, 11, 1, empty2);
    w.DefineSprite(1, 2, nested.Take());
    w.ShowFrame();
    Load(Movie(w));
    auto* def = dynamic_cast<GMvSpriteDef*>(Resource(1));
    ASSERT_NE(def, nullptr);
    Host.Defs[10] = dynamic_cast<GMvSpriteDef*>(Resource(10));
    Host.Defs[11] = dynamic_cast<GMvSpriteDef*>(Resource(11));

    GMvSprite* s = Staged(def);
    GPtr<GMvCharacter> withHandler(s->GetCharacterAtDepth(1));
    ASSERT_TRUE(withHandler);
    s->AdvanceFrame(true, 0);
    // The plain clip left at once; the other waits below -1.
    ASSERT_EQ(s->GetDisplayList().GetCount(), 1u);
    EXPECT_EQ(s->GetDisplayList().GetCharacter(0), withHandler.GetPtr());
    EXPECT_LT(withHandler->Depth, -1);
    Host.RunUnloads();
    EXPECT_EQ(s->GetDisplayList().GetCount(), 0u);
    EXPECT_TRUE(withHandler->Flags & GMvCharacter::Flag_Unloaded);
}

TEST_F(SpritePlaybackTest, ReplayedAddResetsAColourTransformItDoesNotCarry)
{
    Writer nested;
    nested.PlaceObject2(SeekPlaceNew(1, 2, 10));
    nested.ShowFrame();
    Place tint = SeekPlaceMove(1, 20);
    tint.hasCxform = true;
    tint.cxform.hasAdd = true;
    tint.cxform.add[0] = 50;
    nested.PlaceObject2(tint);
    nested.ShowFrame();
    GMvSpriteDef* def = LoadSprite(nested, 2);
    ASSERT_NE(def, nullptr);
    GMvSprite* s = Staged(def);
    GMvCharacter* child = s->GetCharacterAtDepth(1);
    s->AdvanceFrame(true, 0);
    EXPECT_EQ(ListContents(s->GetDisplayList()), "1:2@20,50/r0.000000/c0 ");
    s->AdvanceFrame(true, 0);
    EXPECT_EQ(s->GetCharacterAtDepth(1), child);
    EXPECT_EQ(ListContents(s->GetDisplayList()), "1:2@10,0/r0.000000/c0 ");
    EXPECT_TRUE(child->Cxform.IsIdentity());
    // Seeking back to frame 0 does the same.
    s->GotoFrame(1);
    s->GotoFrame(0);
    EXPECT_EQ(s->GetCharacterAtDepth(1), child);
    EXPECT_TRUE(child->Cxform.IsIdentity());
}

// Shapes keep no blend mode, so a clip child carries it here.
TEST_F(SpritePlaybackTest, ReplayedAddResetsABlendModeItDoesNotCarry)
{
    Writer nested;
    nested.PlaceObject2(SeekPlaceNew(1, 10, 10));
    nested.ShowFrame();
    Place multiply = SeekPlaceMove(1, 20);
    multiply.hasBlendMode = true;
    multiply.blendMode = GRenderer::Blend_Multiply;
    nested.PlaceObject3(multiply);
    nested.ShowFrame();
    GMvSpriteDef* def = LoadWithEmptyClip(nested, 2);
    ASSERT_NE(def, nullptr);

    GMvSprite* s = Staged(def);
    GMvCharacter* child = s->GetCharacterAtDepth(1);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->IsScriptCharacter());
    EXPECT_EQ(child->GetBlendMode(), GRenderer::Blend_None);
    s->AdvanceFrame(true, 0);
    EXPECT_EQ(child->GetBlendMode(), GRenderer::Blend_Multiply);
    // The wrap replays frame 0's add: the same clip, moved back, blend reset.
    s->AdvanceFrame(true, 0);
    EXPECT_EQ(s->GetCharacterAtDepth(1), child);
    EXPECT_EQ(int(child->Matrix.M[0][2]), 10);
    EXPECT_EQ(child->GetBlendMode(), GRenderer::Blend_None);
    // And by a seek back.
    s->GotoFrame(1);
    EXPECT_EQ(child->GetBlendMode(), GRenderer::Blend_Multiply);
    s->GotoFrame(0);
    EXPECT_EQ(s->GetCharacterAtDepth(1), child);
    EXPECT_EQ(child->GetBlendMode(), GRenderer::Blend_None);
}

TEST_F(SpritePlaybackTest, SkippedClipWithUnloadHandlerIsMadeAndUnloadedLeavingNoStrayChild)
{
    Writer nested;
    nested.ShowFrame();
    Place a = SeekPlaceNew(4, 10, 0);
    a.hasEvents = true;
    moviewriter::ClipEvent unload;
    unload.flags = GMvEventId::Event_Unload;
    unload.actions = {0x00};
    a.events.push_back(unload);
    nested.PlaceObject2(a);
    nested.ShowFrame();
    nested.RemoveObject2(4);
    nested.ShowFrame();
    nested.ShowFrame();
    GMvSpriteDef* def = LoadWithEmptyClip(nested, 4);
    ASSERT_NE(def, nullptr);

    GMvSprite* s = Staged(def);
    Host.Queue.clear();
    s->GotoFrame(3);
    // Its unload handler is due, and nothing stands at a live depth.
    unsigned unloads = 0;
    for (const auto& q : Host.Queue) unloads += q.Code == GMvEventId::Event_Unload;
    EXPECT_EQ(unloads, 1u);
    for (unsigned i = 0; i < s->GetDisplayList().GetCount(); ++i)
        EXPECT_LT(s->GetDisplayList().GetCharacter(i)->Depth, -1);
    EXPECT_EQ(s->GetCharacterAtDepth(4), nullptr);
    Host.RunUnloads();
    EXPECT_EQ(s->GetDisplayList().GetCount(), 0u);
}

TEST_F(SpritePlaybackTest, ClipsWithButtonLabelsGoToTheirStateFrames)
{
    Writer nested;
    nested.FrameLabel("_up");
    nested.ShowFrame();
    nested.FrameLabel("_over");
    nested.ShowFrame();
    nested.FrameLabel("_down");
    nested.ShowFrame();
    GMvSpriteDef* def = LoadSprite(nested, 3);
    ASSERT_NE(def, nullptr);
    GMvSprite* s = Staged(def);
    struct Step {
        uint32_t Event;
        unsigned Frame;
    };
    const Step steps[] = {
        {GMvEventId::Event_Press, 2},          {GMvEventId::Event_Release, 1}, {GMvEventId::Event_RollOut, 0},
        {GMvEventId::Event_RollOver, 1},       {GMvEventId::Event_DragOver, 1}, {GMvEventId::Event_ReleaseOutside, 0},
        {GMvEventId::Event_Press, 2},          {GMvEventId::Event_DragOut, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Event);
        s->OnEvent(GMvEventId(step.Event));
        EXPECT_EQ(s->GetCurrentFrame(), step.Frame);
        EXPECT_EQ(s->GetPlayState(), int(GMvSprite::Stopped));
    }

    // Without the labels nothing moves.
    Writer plain;
    plain.ShowFrame();
    plain.ShowFrame();
    GMvSprite* other = Staged(LoadSprite(plain, 2));
    other->OnEvent(GMvEventId(GMvEventId::Event_Press));
    EXPECT_EQ(other->GetCurrentFrame(), 0u);
    EXPECT_EQ(other->GetPlayState(), int(GMvSprite::Playing));
}

TEST_F(SpritePlaybackTest, PlacedClipEventsAttachAndQueueInTheirOrder)
{
    Writer nested;
    Place a = SeekPlaceNew(1, 10, 0);
    a.hasEvents = true;
    const std::vector<uint8_t> code = {0x07, 0x00};  // stop, end
    for (uint32_t flags : {uint32_t(GMvEventId::Event_Initialize), uint32_t(GMvEventId::Event_Construct),
                           uint32_t(GMvEventId::Event_Load), uint32_t(GMvEventId::Event_EnterFrame),
                           uint32_t(GMvEventId::Event_EnterFrame), uint32_t(GMvEventId::Event_Unload),
                           uint32_t(GMvEventId::Event_Press | GMvEventId::Event_Release)}) {
        moviewriter::ClipEvent e;
        e.flags = flags;
        e.actions = code;
        a.events.push_back(e);
    }
    nested.PlaceObject2(a);
    nested.ShowFrame();
    GMvSpriteDef* def = LoadWithEmptyClip(nested, 1);
    ASSERT_NE(def, nullptr);

    GMvSprite* s = Staged(def);
    auto* child = dynamic_cast<GMvSprite*>(s->GetCharacterAtDepth(1));
    ASSERT_NE(child, nullptr);
    const auto entries = [&] {
        std::vector<std::pair<uint32_t, int>> out;
        for (const auto& q : Host.Queue)
            if (q.Character == child) out.emplace_back(q.Code, q.Priority);
        Host.Queue.clear();
        return out;
    };
    using P = std::pair<uint32_t, int>;
    // Placing: initialize first, then the construct event, then the load.
    EXPECT_EQ(entries(), (std::vector<P>{{GMvEventId::Event_Initialize, GMvSprite::Priority_Initialize},
                                         {GMvEventId::Event_Construct, GMvSprite::Priority_Construct},
                                         {GMvEventId::Event_Load, GMvSprite::Priority_Frame}}));
    // Every record became a handler of its events, in record order; the
    // press-and-release record serves both and makes a button.
    for (auto [code, count] : {P{GMvEventId::Event_EnterFrame, 2}, P{GMvEventId::Event_Press, 1},
                               P{GMvEventId::Event_Release, 1}, P{GMvEventId::Event_Unload, 1},
                               P{GMvEventId::Event_MouseDown, 0}}) {
        const auto* list = child->GetClipEventHandlers(GMvEventId(code));
        EXPECT_EQ(list ? int(list->size()) : 0, count) << code;
    }
    const auto* handler = child->GetClipEventHandlers(GMvEventId(GMvEventId::Event_Unload));
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE((*handler)[0].IsFunction());
    auto* fn = static_cast<GASAsFunctionObject*>((*handler)[0].ToFunction(nullptr).GetObjectPtr());
    EXPECT_EQ(fn->GetExecType(), GASActionBuffer::Exec_SpecialEvent);
    EXPECT_EQ(fn->GetActionBuffer()->GetLength(), code.size());
    EXPECT_EQ(static_cast<GASAsFunctionObject*>(
                  (*child->GetClipEventHandlers(GMvEventId(GMvEventId::Event_Press)))[0].ToFunction(nullptr).GetObjectPtr())
                  ->GetExecType(),
              GASActionBuffer::Exec_Event);
    EXPECT_TRUE(child->ActsAsButton());

    // A frame queues one enter-frame event however many handlers run on it;
    // mouse events with no handler queue nothing; unloading queues unload.
    child->AdvanceFrame(true, 0);
    child->OnEvent(GMvEventId(GMvEventId::Event_MouseDown));
    child->OnEvent(GMvEventId(GMvEventId::Event_Press));
    child->OnUnloading();
    const std::vector<P> later = entries();
    ASSERT_GE(later.size(), 3u);
    EXPECT_EQ(later[0], (P{GMvEventId::Event_EnterFrame, GMvSprite::Priority_Frame}));
    EXPECT_EQ(later[1], (P{GMvEventId::Event_Press, GMvSprite::Priority_Frame}));
    EXPECT_EQ(later.back(), (P{GMvEventId::Event_Unload, GMvSprite::Priority_Frame}));
}
