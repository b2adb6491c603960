// Level movies: their order, occupied and empty levels, releasing every level
// last first with the actions of each unload, the default viewport and the
// movie operations that act on level 0; the order of top-most characters.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_opcodes_timeline.h"

namespace {

// A level sprite that journals its unload with the levels still in place;
// its unload queues a frame action that journals when it runs.
class JournalSprite : public GMvSprite {
public:
    JournalSprite(GMvMovieRoot* root, GMvMovieDefImpl* def, std::string name, std::vector<std::string>* journal)
        : GMvSprite(def ? def->GetDataDef() : nullptr, def, root, nullptr, 0x40000),
          Name(std::move(name)),
          pJournal(journal)
    {
    }
    void OnEventUnload() override
    {
        std::string levels;
        for (int l = 0; l < 10; ++l)
            if (GetMovieRoot()->GetLevelMovie(l)) levels += " " + std::to_string(l);
        pJournal->push_back("unload " + Name + " of" + levels);
        GMvActionEntry* e = GetMovieRoot()->GetActionQueue().InsertEntry(GMvActionPriority::AP_Frame);
        if (e) e->SetAction(this, GMvEventId(GMvEventId::Event_Unload));
    }
    bool ExecuteEvent(const GMvEventId& id) override
    {
        pJournal->push_back(std::string(GASEventHandlerNameText(id)) + " " + Name);
        return true;
    }

private:
    std::string Name;
    std::vector<std::string>* pJournal;
};

// Frame labels are read by the timeline tags above this library: the tests
// bring their own reader.
void LevelsLabelLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GString label;
    p->GetStream()->ReadString(&label);
    p->GetLoadTaskData()->AddFrameName(label.ToCStr(), p->GetLog());
}

const GMvTagLoaderTables& LevelsTagLoaders()
{
    static GMvTagLoaderTables tables = [] {
        GMvTagLoaderTables t = moviefixture::Tables();
        t.SWF[43] = LevelsLabelLoader;
        return t;
    }();
    return tables;
}

class LevelMoviesTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        Impl->SetTagLoaderTables(&LevelsTagLoaders());
    }
    void TearDown() override
    {
        Root = nullptr;
        Movie = nullptr;
        MovieTest::TearDown();
    }
    // A movie of two frames at 10 fps, 550 x 400, with the label "intro" on
    // its second frame.
    GPtr<GMvMovieDefImpl> LabelledMovie()
    {
        moviewriter::Writer w;
        w.ShowFrame();
        w.FrameLabel("intro");
        w.ShowFrame();
        w.End();
        moviewriter::MovieHeader h;
        h.frameRate = 0x0A00;
        h.frameCount = 2;
        Add("ui/levels.swf", moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, w.Take()));
        return Create("ui/levels.swf");
    }
    GMvMovieRoot* BareRoot()
    {
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        return Root.GetPtr();
    }
    GPtr<JournalSprite> Sprite(const std::string& name, GMvMovieDefImpl* def = nullptr)
    {
        return GPtr<JournalSprite>::Adopt(new JournalSprite(Root.GetPtr(), def, name, &Journal));
    }
    bool OnPlayList(const GMvASCharacter* c) const
    {
        for (const GMvASCharacter* p = Root->GetPlayListHead(); p; p = p->pPlayNext)
            if (p == c) return true;
        return false;
    }
    std::vector<int> LevelNumbers() const
    {
        std::vector<int> out;
        for (int l = -5; l < 20; ++l)
            if (Root->GetLevelMovie(l)) out.push_back(l);
        return out;
    }

    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
    std::vector<std::string> Journal;
};

TEST_F(LevelMoviesTest, LevelsKeepTheirOrderAndAreNotReplaced)
{
    BareRoot();
    auto a = Sprite("a"), b = Sprite("b"), c = Sprite("c"), d = Sprite("d");
    EXPECT_TRUE(Root->SetLevelMovie(2, a.GetPtr()));
    EXPECT_TRUE(Root->SetLevelMovie(1, b.GetPtr()));
    EXPECT_TRUE(Root->SetLevelMovie(0, c.GetPtr()));
    EXPECT_EQ(LevelNumbers(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Root->GetLevelMovie(2), a.GetPtr());
    EXPECT_EQ(Root->GetLevelMovie(3), nullptr);
    EXPECT_EQ(a->GetLevel(), 2);
    EXPECT_TRUE(Root->GetFlags() & GMvMovieRoot::Flag_LevelsChanged);

    EXPECT_FALSE(Root->SetLevelMovie(1, d.GetPtr()));
    EXPECT_EQ(Root->GetLevelMovie(1), b.GetPtr());
    EXPECT_EQ(d->GetLevel(), -1);
    EXPECT_EQ(d->GetRefCount(), 1);
    EXPECT_FALSE(Root->SetLevelMovie(4, nullptr));

    // A level is replaced by releasing it first.
    EXPECT_TRUE(OnPlayList(b.GetPtr()));
    EXPECT_FALSE(Root->ReleaseLevelMovie(5));
    EXPECT_TRUE(Root->ReleaseLevelMovie(1));
    EXPECT_EQ(Journal, (std::vector<std::string>{"unload b of 0 1 2", "onUnload b"}));
    EXPECT_FALSE(OnPlayList(b.GetPtr()));
    EXPECT_TRUE(OnPlayList(a.GetPtr()));
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_TRUE(Root->SetLevelMovie(1, d.GetPtr()));
    EXPECT_EQ(LevelNumbers(), (std::vector<int>{0, 1, 2}));
}

TEST_F(LevelMoviesTest, ReleasingLevelZeroUnloadsEveryLevelLastFirst)
{
    Movie = LabelledMovie();
    ASSERT_NE(Movie.GetPtr(), nullptr);
    BareRoot();
    auto l0 = Sprite("0", Movie.GetPtr()), l3 = Sprite("3"), l7 = Sprite("7");
    ASSERT_TRUE(Root->SetLevelMovie(3, l3.GetPtr()));
    ASSERT_TRUE(Root->SetLevelMovie(0, l0.GetPtr()));
    ASSERT_TRUE(Root->SetLevelMovie(7, l7.GetPtr()));
    EXPECT_FLOAT_EQ(Root->GetFrameInterval(), 0.1f);

    EXPECT_TRUE(Root->ReleaseLevelMovie(0));
    // Each level is gone before the next one's unload begins.
    EXPECT_EQ(Journal, (std::vector<std::string>{"unload 7 of 0 3 7", "onUnload 7", "unload 3 of 0 3", "onUnload 3",
                                                 "unload 0 of 0", "onUnload 0"}));
    for (const auto* s : {l0.GetPtr(), l3.GetPtr(), l7.GetPtr()}) EXPECT_FALSE(OnPlayList(s));
    EXPECT_EQ(Root->GetLevelCount(), 0u);
    EXPECT_EQ(Root->GetLevelMovie(0), nullptr);
    EXPECT_EQ(Root->GetMovieDef(), Movie.GetPtr());
    EXPECT_FLOAT_EQ(Root->GetFrameInterval(), 1.0f / 12.0f);
    EXPECT_FLOAT_EQ(Root->Advance(0.5f), 0.1f);
    for (const auto* s : {l0.GetPtr(), l3.GetPtr(), l7.GetPtr()}) EXPECT_EQ(s->GetRefCount(), 1);
}

TEST_F(LevelMoviesTest, AdvanceRunsTheQueuedActions)
{
    Movie = LabelledMovie();
    ASSERT_NE(Movie.GetPtr(), nullptr);
    BareRoot();
    auto l0 = Sprite("0", Movie.GetPtr());
    ASSERT_TRUE(Root->SetLevelMovie(0, l0.GetPtr()));
    const auto queueEvent = [&](uint32_t code) {
        GMvActionEntry* e = Root->GetActionQueue().InsertEntry(GMvActionPriority::AP_Frame);
        ASSERT_NE(e, nullptr);
        e->SetAction(l0.GetPtr(), GMvEventId(code));
    };
    // After the frame-0 events of a new level (which queue its load event),
    // and after every frame.
    Root->Advance(0);
    EXPECT_EQ(Journal, (std::vector<std::string>{"onLoad 0"}));
    queueEvent(GMvEventId::Event_EnterFrame);
    Root->Advance(0.1f);
    EXPECT_EQ(Journal, (std::vector<std::string>{"onLoad 0", "onEnterFrame 0"}));
    EXPECT_TRUE(Root->GetActionQueue().IsEmpty());
}

TEST_F(LevelMoviesTest, TheFirstLevelZeroMovieSetsTheViewportUnlessTheHostDid)
{
    Movie = LabelledMovie();
    ASSERT_NE(Movie.GetPtr(), nullptr);
    struct Case {
        const char* Name;
        bool HostFirst;
        int Width, Height;
    };
    const Case cases[] = {{"movie's size", false, 550, 400}, {"host's", true, 320, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BareRoot();
        if (c.HostFirst) {
            GViewport host;
            host.SurfaceWidth = host.ViewWidth = 320;
            host.SurfaceHeight = host.ViewHeight = 200;
            host.ViewLeft = 4;
            Root->SetViewport(host);
        }
        auto l0 = Sprite("0", Movie.GetPtr());
        ASSERT_TRUE(Root->SetLevelMovie(0, l0.GetPtr()));
        const GViewport& v = Root->GetViewport();
        EXPECT_EQ(v.SurfaceWidth, c.Width);
        EXPECT_EQ(v.ViewWidth, c.Width);
        EXPECT_EQ(v.SurfaceHeight, c.Height);
        EXPECT_EQ(v.ViewHeight, c.Height);
        EXPECT_EQ(v.ViewLeft, c.HostFirst ? 4 : 0);
        EXPECT_EQ(v.ViewTop, 0);
        EXPECT_EQ(v.ViewFlags, 0u);
        EXPECT_FLOAT_EQ(v.ViewScale, 1.0f);
        EXPECT_FLOAT_EQ(v.PixelAspect, 1.0f);
        EXPECT_TRUE(Root->GetFlags() & GMvMovieRoot::Flag_HostViewport);

        // Only the first level-0 movie decides.
        Root->ReleaseLevelMovie(0);
        GViewport changed = Root->GetViewport();
        changed.ViewWidth = 10;
        Root->SetViewport(changed);
        auto again = Sprite("again", Movie.GetPtr());
        ASSERT_TRUE(Root->SetLevelMovie(0, again.GetPtr()));
        EXPECT_EQ(Root->GetViewport().ViewWidth, 10);
    }
}

TEST_F(LevelMoviesTest, MovieOperationsActOnLevelZero)
{
    Movie = LabelledMovie();
    ASSERT_NE(Movie.GetPtr(), nullptr);
    BareRoot();
    Log->Entries.clear();
    // Without level 0: stopped, invisible, frame 0, nothing to go to.
    EXPECT_EQ(Root->GetPlayState(), GMvMovie::Stopped);
    EXPECT_FALSE(Root->GetVisible());
    EXPECT_EQ(Root->GetCurrentFrame(), 0u);
    EXPECT_FALSE(Root->HasLooped());
    Root->GotoFrame(3);
    Root->SetPlayState(GMvMovie::Playing);
    EXPECT_FALSE(Root->GotoLabeledFrame("intro"));
    EXPECT_EQ(Log->Entries.size(), 0u);

    auto l1 = Sprite("1");
    ASSERT_TRUE(Root->SetLevelMovie(1, l1.GetPtr()));
    EXPECT_EQ(Root->GetPlayState(), GMvMovie::Stopped);

    auto l0 = Sprite("0", Movie.GetPtr());
    ASSERT_TRUE(Root->SetLevelMovie(0, l0.GetPtr()));
    EXPECT_EQ(Root->GetPlayState(), GMvMovie::Playing);
    Root->SetPlayState(GMvMovie::Stopped);
    EXPECT_EQ(l0->GetPlayState(), int(GMvMovie::Stopped));
    EXPECT_EQ(l1->GetPlayState(), int(GMvMovie::Playing));
    Root->SetVisible(false);
    EXPECT_FALSE(l0->GetVisible());
    EXPECT_TRUE(l1->GetVisible());

    struct Case {
        const char* Label;
        int Offset;
        bool Found;
        unsigned Frame;
    };
    // Past the last frame goes to the last one.
    const Case cases[] = {{"intro", 0, true, 1}, {"INTRO", 3, true, 1}, {"intro", -5, true, 0}, {"outro", 0, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        Log->Entries.clear();
        EXPECT_EQ(Root->GotoLabeledFrame(c.Label, c.Offset), c.Found);
        EXPECT_EQ(Root->GetCurrentFrame(), c.Frame);
        if (c.Found) {
            EXPECT_TRUE(Log->Entries.empty());
        } else {
            ASSERT_EQ(Log->Entries.size(), 1u);
            EXPECT_EQ(Log->Entries[0].Type, unsigned(GMvLog::Log_ScriptError));
            EXPECT_EQ(Log->Entries[0].Text, "Error: MovieImpl::GotoLabeledFrame('outro') unknown label\n");
        }
    }
}

// Top-most level characters

class TopmostTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
    }
    void TearDown() override
    {
        // Named characters hold the root's strings: they go first.
        Nodes.clear();
        Root = nullptr;
        GameHeapTest::TearDown();
    }
    GMvSprite* Level(int level)
    {
        auto s = GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, nullptr, Root.GetPtr(), nullptr, 0x40000));
        s->SetLevel(level);
        Nodes.push_back(GPtr<GMvASCharacter>(s.GetPtr()));
        return s.GetPtr();
    }
    GMvASCharacter* Child(GMvASCharacter* parent, int depth)
    {
        auto c = GPtr<GMvASCharacter>::Adopt(new GMvASCharacter(nullptr, Root.GetPtr(), parent, 0));
        c->SetDepth(depth);
        Nodes.push_back(c);
        return c.GetPtr();
    }
    std::vector<GMvASCharacter*> List() const
    {
        std::vector<GMvASCharacter*> out;
        for (const auto& p : Root->GetTopmostLevelCharacters()) out.push_back(p.GetPtr());
        return out;
    }

    GPtr<GMvMovieRoot> Root;
    std::vector<GPtr<GMvASCharacter>> Nodes;
};

TEST_F(TopmostTest, ListFollowsDrawingOrder)
{
    GMvSprite* level0 = Level(0);
    GMvSprite* level1 = Level(1);
    GMvASCharacter* a = Child(level0, 3);
    GMvASCharacter* b = Child(level0, 5);
    GMvASCharacter* high = Child(level1, 1);
    GMvASCharacter* inA = Child(a, 9);

    Root->AddTopmostLevelCharacter(a);
    Root->AddTopmostLevelCharacter(b);
    EXPECT_EQ(List(), (std::vector<GMvASCharacter*>{a, b}));
    Root->RemoveTopmostLevelCharacter(a);
    Root->RemoveTopmostLevelCharacter(a);  // not there: nothing
    Root->AddTopmostLevelCharacter(a);
    EXPECT_EQ(List(), (std::vector<GMvASCharacter*>{a, b}));

    Root->RemoveTopmostLevelCharacter(a);
    Root->RemoveTopmostLevelCharacter(b);
    Root->AddTopmostLevelCharacter(high);
    Root->AddTopmostLevelCharacter(b);
    EXPECT_EQ(List(), (std::vector<GMvASCharacter*>{b, high}));

    // Not twice, never a level movie; an ancestor and its descendant keep
    // the order they were added in.
    Root->AddTopmostLevelCharacter(b);
    Root->AddTopmostLevelCharacter(level0);
    Root->AddTopmostLevelCharacter(inA);
    Root->AddTopmostLevelCharacter(a);
    EXPECT_EQ(List(), (std::vector<GMvASCharacter*>{inA, a, b, high}));
    EXPECT_EQ(b->GetRefCount(), 2);
    Root->RemoveTopmostLevelCharacter(b);
    EXPECT_EQ(b->GetRefCount(), 1);
}

// Records where the display context says its parent stands when drawn.
class DrawnCharacter : public GMvASCharacter {
public:
    DrawnCharacter(GMvMovieRoot* root, GMvASCharacter* parent) : GMvASCharacter(nullptr, root, parent, 0) {}
    void Display(GMvDisplayContext& context) override
    {
        ParentX.push_back(context.pParentMatrix ? context.pParentMatrix->M[0][2] : -1.0f);
        ParentRed.push_back(context.pParentCxform ? context.pParentCxform->M[0][0] : -1.0f);
    }
    std::vector<float> ParentX, ParentRed;
};

TEST_F(TopmostTest, DrawnWithTheirParentsTransforms)
{
    GMvSprite* level0 = Level(0);
    level0->Matrix.M[0][2] = 100;
    GMvASCharacter* clip = Child(level0, 1);
    clip->Matrix.M[0][2] = 10;
    clip->Cxform.M[0][0] = 0.5f;
    auto drawn = GPtr<DrawnCharacter>::Adopt(new DrawnCharacter(Root.GetPtr(), clip));
    drawn->SetDepth(2);
    drawn->Matrix.M[0][2] = 1;
    auto loose = GPtr<DrawnCharacter>::Adopt(new DrawnCharacter(Root.GetPtr(), nullptr));
    loose->SetDepth(3);

    EXPECT_FLOAT_EQ(drawn->GetWorldMatrix().M[0][2], 111.0f);
    EXPECT_FLOAT_EQ(drawn->GetLevelMatrix().M[0][2], 11.0f);
    EXPECT_FLOAT_EQ(loose->GetLevelMatrix().M[0][2], 0.0f);

    Root->AddTopmostLevelCharacter(drawn.GetPtr());
    Root->AddTopmostLevelCharacter(loose.GetPtr());
    GMvDisplayContext context;
    const GMatrix2D before;
    const GRenderer::Cxform beforeCx;
    context.pParentMatrix = &before;
    context.pParentCxform = &beforeCx;
    Root->DisplayTopmostLevelCharacters(context);
    EXPECT_EQ(drawn->ParentX, (std::vector<float>{110.0f}));
    EXPECT_EQ(drawn->ParentRed, (std::vector<float>{0.5f}));
    EXPECT_EQ(loose->ParentX, (std::vector<float>{0.0f}));
    EXPECT_EQ(loose->ParentRed, (std::vector<float>{1.0f}));
    EXPECT_EQ(context.pParentMatrix, &before);
    EXPECT_EQ(context.pParentCxform, &beforeCx);
    Root->RemoveTopmostLevelCharacter(drawn.GetPtr());
    Root->RemoveTopmostLevelCharacter(loose.GetPtr());
}

TEST_F(TopmostTest, RandomTreesGiveAStableSortByLevelAndDepthPath)
{
    std::mt19937 rng(20261214);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        Nodes.clear();
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        std::vector<GMvASCharacter*> all;
        std::vector<int> levelNumbers = {0, 1, 4};
        for (int l : levelNumbers) {
            GMvASCharacter* level = Level(l);
            std::vector<GMvASCharacter*> frontier = {level};
            for (int n = 0; n < 12; ++n) {
                GMvASCharacter* parent = frontier[rng() % frontier.size()];
                // Distinct depths among siblings, negative ones (unloading) too.
                int depth = int(rng() % 40) - 5;
                bool taken = true;
                while (taken) {
                    taken = false;
                    for (GMvASCharacter* c : all)
                        if (c->GetParent() == parent && c->GetDepth() == depth) taken = true;
                    if (taken) ++depth;
                }
                GMvASCharacter* c = Child(parent, depth);
                all.push_back(c);
                frontier.push_back(c);
            }
        }
        // Flag a random set in random order, none the ancestor of another.
        std::shuffle(all.begin(), all.end(), rng);
        std::vector<GMvASCharacter*> flagged;
        const auto isAncestor = [](GMvASCharacter* up, GMvASCharacter* down) {
            for (GMvASCharacter* p = down->GetParent(); p; p = p->GetParent())
                if (p == up) return true;
            return false;
        };
        for (GMvASCharacter* c : all) {
            if (rng() % 2) continue;
            bool related = false;
            for (GMvASCharacter* f : flagged) related = related || isAncestor(f, c) || isAncestor(c, f);
            if (related) continue;
            flagged.push_back(c);
            Root->AddTopmostLevelCharacter(c);
        }

        const auto key = [](GMvASCharacter* c) {
            std::vector<int> path;
            for (GMvASCharacter* p = c; p->GetParent(); p = p->GetParent()) path.insert(path.begin(), p->GetDepth());
            GMvASCharacter* top = c;
            while (top->GetParent()) top = top->GetParent();
            path.insert(path.begin(), top->ToSprite()->GetLevel());
            return path;
        };
        std::vector<GMvASCharacter*> expected = flagged;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](GMvASCharacter* x, GMvASCharacter* y) { return key(x) < key(y); });
        EXPECT_EQ(List(), expected);
    }
}

}  // namespace
