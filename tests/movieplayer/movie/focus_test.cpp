// Keyboard focus in the movie root: the tab order against a reference
// ordering of characters on a grid, tab indices, Tab and Shift+Tab wrapping
// through the input step, arrow keys by geometry, the focus events, the
// focused character unloading, and the focus rectangle on a recording
// renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/renderer/render_config.h"
#include "tests/movieplayer/renderer/recording_renderer.h"

namespace {

// A character with a focus rectangle of its own (twips, level space) that
// journals the focus calls it gets.
class FocusItem : public GMvASCharacter {
public:
    FocusItem(GMvMovieRoot* root, GMvASCharacter* parent, std::string name, GRect<float> rect,
              std::vector<std::string>* journal, int type = Object_Unknown)
        : GMvASCharacter(nullptr, root, parent, type), Name(std::move(name)), Rect(rect), pJournal(journal)
    {
    }
    GRect<float> GetFocusRect() const override { return Rect; }
    bool IsTabable() const override { return Tabable; }
    void OnFocus(FocusEventType type, GMvASCharacter* other, GMvFocusMovedType moved) override
    {
        const auto* o = static_cast<FocusItem*>(other);
        pJournal->push_back(Name + (type == Focus_Gained ? " gained from " : " lost to ") + (o ? o->Name : "none") +
                            " by " + std::to_string(int(moved)));
    }
    void OnGettingKeyboardFocus() override { pJournal->push_back(Name + " getting"); }
    bool OnLosingKeyboardFocus(GMvASCharacter*, GMvFocusMovedType) override
    {
        pJournal->push_back(Name + " losing");
        return !Refuse;
    }
    bool DoesAcceptMouseFocus() const override { return AcceptsMouse; }
    GMvCharacter* GetTopMostMouseEntity(const GPoint<float>& p, bool, const GMvCharacter*) override
    {
        return p.x >= Rect.Left && p.x <= Rect.Right && p.y >= Rect.Top && p.y <= Rect.Bottom ? this : nullptr;
    }

    std::string Name;
    GRect<float> Rect;
    std::vector<std::string>* pJournal;
    bool Tabable = true;
    bool Refuse = false;
    bool AcceptsMouse = false;
};

// A level whose tab fill adds its items as a clip does: the first positive
// tab index empties the array, after which only positive ones count.
class FocusLevel : public GMvSprite {
public:
    FocusLevel(GMvMovieRoot* root, GMvMovieDefImpl* def, GMvSprite* parent = nullptr)
        : GMvSprite(def ? def->GetDataDef() : nullptr, def, root, parent, 0x40000)
    {
    }
    void FillTabableArray(std::vector<GPtr<GMvASCharacter>>* array, bool* tabIndexFound, bool incl,
                          const GASValue*) override
    {
        ++Fills;
        for (const GPtr<FocusItem>& item : Items) {
            if (!item->IsTabable() && !incl) continue;
            if (item->TabIndex > 0 && !*tabIndexFound) {
                array->clear();
                *tabIndexFound = true;
            }
            if (*tabIndexFound && item->TabIndex <= 0) continue;
            array->push_back(GPtr<GMvASCharacter>(item.GetPtr()));
        }
    }
    GMvCharacter* GetTopMostMouseEntity(const GPoint<float>& p, bool testAll, const GMvCharacter* ignore) override
    {
        for (const GPtr<FocusItem>& item : Items)
            if (GMvCharacter* hit = item->GetTopMostMouseEntity(p, testAll, ignore)) return hit;
        return nullptr;
    }
    void Display(GMvDisplayContext&) override {}
    std::vector<GPtr<FocusItem>> Items;
    unsigned Fills = 0;
};

// Keeps a copy of the vertices it is handed.
class VertexRecorder : public RecordingRenderer {
public:
    void SetVertexData(const void* vertices, int count, VertexFormat format, CacheProvider*) override
    {
        if (!vertices || count <= 0) {
            ++Clears;
            return;
        }
        const auto* p = static_cast<const int16_t*>(vertices);
        Vertices.assign(p, p + 2 * count);
        Format = format;
    }
    void SetIndexData(const void* indices, int count, IndexFormat format, CacheProvider* cache) override
    {
        RecordingRenderer::SetIndexData(indices, count, format, cache);
        if (indices && count > 0) Indices = IndexData;
    }
    // Twice the area the indexed triangles cover, each taken unsigned.
    double TriangleArea2() const
    {
        double sum = 0;
        for (size_t i = 0; i + 2 < Indices.size(); i += 3) {
            const double x0 = Vertices[2 * Indices[i]], y0 = Vertices[2 * Indices[i] + 1];
            const double x1 = Vertices[2 * Indices[i + 1]], y1 = Vertices[2 * Indices[i + 1] + 1];
            const double x2 = Vertices[2 * Indices[i + 2]], y2 = Vertices[2 * Indices[i + 2] + 1];
            sum += std::fabs((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0));
        }
        return sum;
    }
    std::vector<int16_t> Vertices;
    std::vector<uint16_t> Indices;
    VertexFormat Format = Vertex_None;
    unsigned Clears = 0;
};

class FocusTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        moviewriter::Writer w;
        w.ShowFrame();
        w.End();
        Add("ui/focus.swf", moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take()));
        Movie = Create("ui/focus.swf");
        ASSERT_NE(Movie.GetPtr(), nullptr);
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        Level = GPtr<FocusLevel>::Adopt(new FocusLevel(Root.GetPtr(), Movie.GetPtr()));
        ASSERT_TRUE(Root->SetLevelMovie(0, Level.GetPtr()));
        GViewport v;
        v.SurfaceWidth = v.ViewWidth = 550;
        v.SurfaceHeight = v.ViewHeight = 400;
        Root->SetViewport(v);
    }
    void TearDown() override
    {
        Level->Items.clear();
        Level = nullptr;
        Root = nullptr;
        Movie = nullptr;
        MovieTest::TearDown();
    }
    FocusItem* Place(const std::string& name, GRect<float> rect)
    {
        auto item = GPtr<FocusItem>::Adopt(new FocusItem(Root.GetPtr(), Level.GetPtr(), name, rect, &Journal));
        Level->Items.push_back(item);
        return item.GetPtr();
    }
    std::vector<std::string> TabOrderNames()
    {
        std::vector<std::string> out;
        for (const GPtr<GMvASCharacter>& ch : Root->GetTabOrder()) out.push_back(static_cast<FocusItem*>(ch.GetPtr())->Name);
        return out;
    }
    std::string Focused()
    {
        const GPtr<GMvASCharacter> f = Root->GetFocusedCharacter();
        return f ? static_cast<FocusItem*>(f.GetPtr())->Name : "none";
    }
    void Key(int code, uint8_t keys = 0)
    {
        Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyDown, code, 0, 0, keys));
        Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyUp, code, 0, 0, keys));
    }
    void Step()
    {
        Journal.clear();
        Root->Advance(0.0f, 0);
    }

    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
    GPtr<FocusLevel> Level;
    std::vector<std::string> Journal;
};

GRect<float> Box(float x, float y, float w = 400, float h = 200)
{
    return GRect<float>(x, y, x + w, y + h);
}

TEST_F(FocusTest, TabOrderReadsRowsTopToBottomAndEachRowLeftToRight)
{
    struct Case {
        int Rows, Cols;
        float Jitter;  // vertical, within a row
        unsigned Seed;
    };
    const Case cases[] = {{1, 1, 0, 1}, {1, 7, 0, 2}, {5, 1, 0, 3}, {4, 6, 10, 4}, {9, 9, 10, 5}, {3, 30, 9, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Rows) + "x" + std::to_string(c.Cols) + " seed " + std::to_string(c.Seed));
        Level->Items.clear();
        Root->ReleaseTabOrder();
        std::mt19937 rng(c.Seed);
        std::uniform_real_distribution<float> jitter(-c.Jitter, c.Jitter);
        struct Placed {
            std::string Name;
            int Row, Col;
        };
        std::vector<Placed> placed;
        for (int r = 0; r < c.Rows; ++r)
            for (int col = 0; col < c.Cols; ++col)
                placed.push_back({std::to_string(r) + ":" + std::to_string(col), r, col});
        // Added in no particular order: the order comes from the places.
        std::shuffle(placed.begin(), placed.end(), rng);
        for (const Placed& p : placed) Place(p.Name, Box(600.0f * p.Col, 500.0f * p.Row + jitter(rng)));

        Root->FillTabableArray(false);
        std::vector<Placed> reference = placed;
        std::sort(reference.begin(), reference.end(),
                  [](const Placed& a, const Placed& b) { return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col; });
        std::vector<std::string> want;
        for (const Placed& p : reference) want.push_back(p.Name);
        EXPECT_EQ(TabOrderNames(), want);
    }
}

TEST_F(FocusTest, RowsHoldWithinTwentyTwips)
{
    struct Case {
        float Drop;  // of the third box, same size
        std::vector<std::string> Order;
    };
    const Case cases[] = {
        {20, {"a", "b", "c", "d"}},
        {-20, {"a", "b", "c", "d"}},
        {21, {"a", "b", "d", "c"}},
        {-21, {"c", "a", "b", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Drop);
        Level->Items.clear();
        Root->ReleaseTabOrder();
        Place("c", Box(1200, 100 + c.Drop));
        Place("a", Box(0, 100));
        Place("d", Box(1800, 100));
        Place("b", Box(600, 100));
        Root->FillTabableArray(false);
        EXPECT_EQ(TabOrderNames(), c.Order);
    }
    // A tall box shares a row with a short one through its bottom alone.
    Level->Items.clear();
    Root->ReleaseTabOrder();
    Place("right", Box(600, 0, 400, 200));
    Place("left", Box(0, -500, 400, 710));
    Root->FillTabableArray(false);
    EXPECT_EQ(TabOrderNames(), (std::vector<std::string>{"left", "right"}));
}

TEST_F(FocusTest, PositiveTabIndicesReplaceTheReadingOrder)
{
    struct Case {
        std::vector<int> Indices;  // of a..e, placed left to right
        std::vector<std::string> Order;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, {"a", "b", "c", "d", "e"}},
        {{0, 0, 1, 0, 0}, {"c"}},
        {{5, -2, 3, 0, 9}, {"c", "a", "e"}},
        {{0, 4, 2, 3, 1}, {"e", "c", "d", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Order.size());
        Level->Items.clear();
        Root->ReleaseTabOrder();
        for (int i = 0; i < 5; ++i) Place(std::string(1, char('a' + i)), Box(600.0f * i, 0))->TabIndex = int16_t(c.Indices[i]);
        Root->FillTabableArray(false);
        EXPECT_EQ(TabOrderNames(), c.Order);
    }
}

TEST_F(FocusTest, AnOrderWithFocusEnabledCharactersIsBuiltAgainOnlyWhenAskedFor)
{
    Place("a", Box(0, 0));
    Place("b", Box(600, 0))->Tabable = false;
    struct Step {
        bool Incl;
        std::vector<std::string> Order;
        unsigned Fills;
    };
    const Step steps[] = {
        {false, {"a"}, 1},
        {false, {"a"}, 1},       // kept
        {true, {"a", "b"}, 2},   // built again with them
        {false, {"a", "b"}, 2},  // one built with them serves both
    };
    for (const Step& st : steps) {
        Root->FillTabableArray(st.Incl);
        EXPECT_EQ(TabOrderNames(), st.Order);
        EXPECT_EQ(Level->Fills, st.Fills);
    }
    Root->Advance(0.0f, 0);
    EXPECT_FALSE(Root->IsTabOrderValid());
    EXPECT_TRUE(Root->GetTabOrder().empty());
}

TEST_F(FocusTest, AModalClipConfinesTheOrderAndFocusCaptureActsAsTab)
{
    Place("outside", Box(0, 0));
    auto modal = GPtr<FocusLevel>::Adopt(new FocusLevel(Root.GetPtr(), Movie.GetPtr(), Level.GetPtr()));
    for (const char* name : {"second", "first"}) {
        const float x = name[0] == 'f' ? 600.0f : 1200.0f;
        modal->Items.push_back(
            GPtr<FocusItem>::Adopt(new FocusItem(Root.GetPtr(), modal.GetPtr(), name, Box(x, 600), &Journal)));
    }
    Root->SetModalClip(modal.GetPtr());
    EXPECT_EQ(Root->GetModalClip(), modal.GetPtr());
    Root->FillTabableArray(false);
    EXPECT_EQ(TabOrderNames(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Level->Fills, 0u);

    // Capture: as if Tab were pressed with nothing focused; the change waits
    // for the queue.
    Root->ActivateFocusCapture();
    EXPECT_EQ(Focused(), "none");
    Root->DoActions();
    EXPECT_EQ(Focused(), "first");
    EXPECT_TRUE(Root->GetFlags() & GMvMovieRoot::Flag_FocusRectShown);

    Root->SetModalClip(nullptr);
    EXPECT_EQ(Root->GetModalClip(), nullptr);
    Root->ReleaseTabOrder();
    Root->FillTabableArray(false);
    EXPECT_EQ(TabOrderNames(), (std::vector<std::string>{"outside"}));
    Root->SetKeyboardFocusTo(nullptr);
}

TEST_F(FocusTest, TabAndShiftTabWrapAndSkipWhatCannotBeTabbedTo)
{
    // Empty: nothing moves.
    Key(9);
    Step();
    EXPECT_EQ(Focused(), "none");
    EXPECT_TRUE(Journal.empty());

    Place("a", Box(0, 0));
    Place("b", Box(600, 0));
    Place("c", Box(1200, 0));
    Place("d", Box(1800, 0))->Tabable = false;
    const char* forward[] = {"a", "b", "c", "a", "b"};
    for (const char* want : forward) {
        Key(9);
        Step();
        EXPECT_EQ(Focused(), want);
    }
    EXPECT_TRUE(Root->GetFlags() & GMvMovieRoot::Flag_FocusRectShown);
    Root->SetKeyboardFocusTo(nullptr);
    const char* backward[] = {"c", "b", "a", "c"};
    for (const char* want : backward) {
        Key(9, GMvSpecialKeysState::Key_ShiftPressed);
        Step();
        EXPECT_EQ(Focused(), want);
    }
    // Several presses in one step move step by step; focus follows once.
    Key(9);
    Key(9);
    Step();
    EXPECT_EQ(Focused(), "b");
    EXPECT_EQ(Journal, (std::vector<std::string>{"c losing", "b getting", "c lost to b by 2", "b gained from c by 2"}));
    EXPECT_FALSE(Root->IsTabOrderValid()) << "the order lives for one Advance";
    // With the focus keys switched off, Tab does nothing.
    Root->SetSelectionOption(GMvMovieRoot::Option_DisableFocusKeys, 1);
    Key(9);
    Step();
    EXPECT_EQ(Focused(), "b");
    Root->SetSelectionOption(GMvMovieRoot::Option_DisableFocusKeys, 2);
    Key(9);
    Step();
    EXPECT_EQ(Focused(), "c") << "only 1 switches an option on";
}

TEST_F(FocusTest, FocusEventsComeWhenTheQueuedTransferRuns)
{
    FocusItem* a = Place("a", Box(0, 0));
    FocusItem* b = Place("b", Box(600, 0));
    Root->SetKeyboardFocusTo(a);
    EXPECT_EQ(Journal, (std::vector<std::string>{"a gained from none by 2", "a getting"}));

    // The holder is asked at once; the change waits for the action queue.
    Journal.clear();
    Root->QueueSetFocusTo(b, nullptr, GMvFocusMovedByKeyboard);
    EXPECT_EQ(Journal, (std::vector<std::string>{"a losing", "b getting"}));
    EXPECT_EQ(Focused(), "a");
    Root->DoActions();
    EXPECT_EQ(Focused(), "b");

    // A holder that refuses keeps focus.
    b->Refuse = true;
    Journal.clear();
    Root->SetFocusTo(a);
    Root->QueueSetFocusTo(a, nullptr, GMvFocusMovedByMouse);
    Root->DoActions();
    EXPECT_EQ(Focused(), "b");
    EXPECT_EQ(Journal, (std::vector<std::string>{"b losing", "b losing"}));
    // Hiding the rectangle asks too.
    Root->SetKeyboardFocusTo(b);
    EXPECT_TRUE(Root->IsKeyboardFocused(b));
    Root->HideFocusRect();
    EXPECT_TRUE(Root->IsKeyboardFocused(b));
    b->Refuse = false;
    Root->HideFocusRect();
    EXPECT_FALSE(Root->IsKeyboardFocused(b));
    EXPECT_EQ(Focused(), "b");
}

TEST_F(FocusTest, ScriptFocusShowsTheRectangleOnlyForVisibleNonTextCharacters)
{
    FocusItem* a = Place("a", Box(0, 0));
    auto field = GPtr<FocusItem>::Adopt(
        new FocusItem(Root.GetPtr(), Level.GetPtr(), "field", Box(600, 0), &Journal, 4));
    Root->SetKeyboardFocusTo(a);
    EXPECT_TRUE(Root->IsKeyboardFocused(a));
    Root->SetKeyboardFocusTo(field.GetPtr());
    EXPECT_EQ(Focused(), "field");
    EXPECT_FALSE(Root->GetFlags() & GMvMovieRoot::Flag_FocusRectShown);
    // Inside a hidden parent.
    Level->SetVisible(false);
    Root->SetKeyboardFocusTo(a);
    EXPECT_EQ(Focused(), "a");
    EXPECT_FALSE(Root->GetFlags() & GMvMovieRoot::Flag_FocusRectShown);
    Level->SetVisible(true);
    // A text field reached by Tab gets focus but no rectangle.
    Level->Items.push_back(field);
    Root->SetKeyboardFocusTo(a);
    Key(9);
    Step();
    EXPECT_EQ(Focused(), "field");
    EXPECT_FALSE(Root->GetFlags() & GMvMovieRoot::Flag_FocusRectShown);
}

TEST_F(FocusTest, TheFocusedCharacterUnloadingLeavesNoFocus)
{
    FocusItem* a = Place("a", Box(0, 0));
    FocusItem* b = Place("b", Box(600, 0));
    Root->SetKeyboardFocusTo(a);
    b->OnEventUnload();
    EXPECT_EQ(Focused(), "a") << "another character's unload changes nothing";
    Journal.clear();
    a->OnEventUnload();
    EXPECT_EQ(Focused(), "none");
    EXPECT_TRUE(Journal.empty()) << "reset without events";
    // A transfer queued to a character that then goes is dropped.
    FocusItem* c = Place("c", Box(1200, 0));
    Root->QueueSetFocusTo(c, nullptr, GMvFocusMovedByKeyboard);
    c->SetUnloaded(true);
    Root->DoActions();
    EXPECT_EQ(Focused(), "none");
    // A focused character that dies is dropped on first use.
    {
        auto gone = GPtr<FocusItem>::Adopt(new FocusItem(Root.GetPtr(), Level.GetPtr(), "gone", Box(0, 900), &Journal));
        Root->SetKeyboardFocusTo(gone.GetPtr());
        EXPECT_EQ(Focused(), "gone");
    }
    EXPECT_EQ(Focused(), "none");
    // What went is no longer in the order.
    a->Tabable = b->Tabable = c->Tabable = false;
    Place("e", Box(0, 1800));
    Key(9);
    Step();
    EXPECT_EQ(Focused(), "e");
}

TEST_F(FocusTest, ArrowKeysPickTheNearestCharacterInTheBand)
{
    // A wide button above a narrow one and, below both, one to the right
    // of the narrow one but under the wide one.
    FocusItem* wide = Place("wide", Box(0, 0, 2000, 200));
    Place("narrow", Box(0, 600, 400, 200));
    Place("under", Box(1400, 1200, 400, 200));
    Place("side", Box(2600, 0, 400, 200));
    Root->SetKeyboardFocusTo(wide);
    Key(40);
    Step();
    EXPECT_EQ(Focused(), "narrow");
    Key(40);
    Step();
    EXPECT_EQ(Focused(), "under") << "the second Down keeps the wide button's band";
    Key(38);
    Step();
    EXPECT_EQ(Focused(), "wide") << "a new direction takes the current rectangle";
    Key(39);
    Step();
    EXPECT_EQ(Focused(), "side");

    // A character with its rectangle switched off keeps focus against the
    // arrows unless the option lets them through.
    Root->GetFocusedCharacter()->CharFlags |= GMvASCharacter::Flag_FocusRectDefined;
    Key(37);
    Step();
    EXPECT_EQ(Focused(), "side");
    Root->SetSelectionOption(GMvMovieRoot::Option_AlwaysEnableArrowKeys, 1);
    Key(37);
    Step();
    EXPECT_EQ(Focused(), "wide");
    Root->SetSelectionOption(GMvMovieRoot::Option_AlwaysEnableArrowKeys, 0);
    Key(39);
    Step();
    EXPECT_EQ(Focused(), "side");
    Root->GetFocusedCharacter()->CharFlags &= ~uint32_t(GMvASCharacter::Flag_FocusRectDefined);

    // Hidden rectangle: arrows do nothing, unless moved by script.
    Root->HideFocusRect();
    Key(37);
    Step();
    EXPECT_EQ(Focused(), "side");
    GMvMovieRoot::ProcessFocusKeyInfo info;
    info.ManualFocus = true;
    Root->InitFocusKeyInfo(&info, false);
    info.ManualFocus = true;
    Root->ProcessFocusKey(37, GMvEvent::KeyDown, GMvSpecialKeysState(0x80), &info);
    Root->FinalizeProcessFocusKey(&info);
    Root->DoActions();
    EXPECT_EQ(Focused(), "wide");
}

TEST_F(FocusTest, BandOverlapAndReachThresholds)
{
    struct Case {
        const char* Name;
        GRect<float> Other;
        bool Taken;
    };
    // From a 400x400 box at the origin, to the right, where a box far off in
    // the same row is met first and taken; a nearer one replaces it only if
    // it overlaps the band and reaches far enough.
    const Case cases[] = {
        {"overlap 40 twips", GRect<float>(1000, 360, 1400, 760), true},
        {"overlap 39 twips", GRect<float>(1000, 361, 1400, 761), false},
        // Behind the leading edge but reaching past it.
        {"reach 4 pixels", GRect<float>(-200, 0, 480, 400), true},
        {"reach 3 pixels", GRect<float>(-200, 0, 460, 400), false},
        {"reach 3.5 pixels rounds to 4", GRect<float>(-200, 0, 470, 400), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Level->Items.clear();
        Root->ReleaseTabOrder();
        FocusItem* from = Place("from", Box(0, 0, 400, 400));
        Place("other", c.Other);
        Place("far", Box(3000, 0, 400, 400));
        Root->SetKeyboardFocusTo(from);
        Key(39);
        Step();
        EXPECT_EQ(Focused(), c.Taken ? "other" : "far");
    }
}

TEST_F(FocusTest, FocusRectangleFramesTheCharacterInYellow)
{
    auto renderer = GPtr<VertexRecorder>::Adopt(new VertexRecorder);
    auto config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(renderer.GetPtr(), 0));
    Root->SetState(GMvRenderConfig::StateTypeNumber, config.GetPtr());
    FocusItem* a = Place("a", GRect<float>(100, 200, 1100, 800));

    Root->Display();
    EXPECT_TRUE(renderer->Draws.empty()) << "no focus";
    Root->SetKeyboardFocusTo(a);
    Root->Display();
    ASSERT_EQ(renderer->Draws.size(), 1u);
    const RecordingRenderer::Draw& d = renderer->Draws[0];
    EXPECT_EQ(std::vector<int>({d.BaseVertex, d.MinIndex, d.NumVertices, d.StartIndex, d.TriangleCount}),
              std::vector<int>({0, 0, 12, 0, 8}));
    EXPECT_EQ(renderer->Format, GRenderer::Vertex_XY16i);
    EXPECT_EQ(renderer->Vertices,
              (std::vector<int16_t>{100, 200, 1100, 200, 100, 240, 1100, 240, 140, 240, 100, 760, 140, 760, 1060,
                                    240, 1060, 760, 1100, 760, 100, 800, 1100, 800}));
    ASSERT_EQ(renderer->Indices.size(), 24u);
    EXPECT_TRUE(std::all_of(renderer->Indices.begin(), renderer->Indices.end(), [](uint16_t i) { return i < 12; }));
    // The eight triangles tile the 40-twip frame: no gaps, no overlaps.
    EXPECT_DOUBLE_EQ(renderer->TriangleArea2(), 2.0 * (1000.0 * 600.0 - 920.0 * 520.0));
    EXPECT_EQ(renderer->LastIndexFormat, GRenderer::Index_None) << "the data is let go after the draw";
    EXPECT_EQ(renderer->FillColors, (std::vector<uint32_t>{GColor(255, 255, 0, 255).Raw}));
    EXPECT_GE(renderer->Clears, 1u);

    struct Case {
        const char* Name;
        GRect<float> Rect;
        unsigned Flags;
        bool Drawn;
    };
    const Case cases[] = {
        {"zero size", GRect<float>(300, 300, 300, 300), 0, false},
        {"zero size, no culling", GRect<float>(300, 300, 300, 300), GMvRenderConfig::RF_NoViewCull, false},
        {"off screen", GRect<float>(20000, 20000, 21000, 21000), 0, false},
        {"off screen, no culling", GRect<float>(20000, 20000, 21000, 21000), GMvRenderConfig::RF_NoViewCull, true},
        {"touching the frame edge", GRect<float>(11000, 0, 12000, 100), 0, true},
        {"a line still counts", GRect<float>(300, 300, 900, 300), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        a->Rect = c.Rect;
        config->RenderFlags = c.Flags;
        renderer->Draws.clear();
        Root->Display();
        EXPECT_EQ(renderer->Draws.size(), c.Drawn ? 1u : 0u);
    }
    // Far corners clamp to the vertex range before the frame is laid inside.
    config->RenderFlags = GMvRenderConfig::RF_NoViewCull;
    a->Rect = GRect<float>(-1e9f, 32760, 1e9f, 1e9f);
    renderer->Draws.clear();
    Root->Display();
    ASSERT_EQ(renderer->Draws.size(), 1u);
    EXPECT_EQ(renderer->Vertices[0], -32768);
    EXPECT_EQ(renderer->Vertices[2], 32767);
    EXPECT_EQ(renderer->Vertices[5], 32767) << "T + 40 stays at the top of the range";
    EXPECT_EQ(renderer->Vertices[8], -32728) << "L + 40";
    EXPECT_EQ(renderer->Vertices[14], 32727) << "R - 40";

    // Not for a character with its rectangle switched off, nor a text field.
    // The frame shows as the setting was when the focus came: switched off
    // while focused, it stays until the focus moves.
    config->RenderFlags = 0;
    a->Rect = GRect<float>(100, 200, 1100, 800);
    a->CharFlags |= GMvASCharacter::Flag_FocusRectDefined;
    renderer->Draws.clear();
    Root->Display();
    EXPECT_EQ(renderer->Draws.size(), 1u) << "the frame stays while the focus does";
    Root->SetKeyboardFocusTo(nullptr);
    Root->SetKeyboardFocusTo(a);
    renderer->Draws.clear();
    Root->Display();
    EXPECT_TRUE(renderer->Draws.empty());
    a->CharFlags |= GMvASCharacter::Flag_FocusRect;
    Root->SetKeyboardFocusTo(nullptr);
    Root->SetKeyboardFocusTo(a);
    Root->Display();
    EXPECT_EQ(renderer->Draws.size(), 1u);
    auto field = GPtr<FocusItem>::Adopt(
        new FocusItem(Root.GetPtr(), Level.GetPtr(), "field", GRect<float>(0, 0, 900, 900), &Journal, 4));
    Root->SetKeyboardFocusTo(field.GetPtr());
    renderer->Draws.clear();
    Root->Display();
    EXPECT_TRUE(renderer->Draws.empty());
    Root->SetKeyboardFocusTo(a);

    // Hidden by a mouse move.
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, 300, 300));
    Step();
    renderer->Draws.clear();
    Root->Display();
    EXPECT_TRUE(renderer->Draws.empty());
    Root->SetState(GMvRenderConfig::StateTypeNumber, nullptr);
}

TEST_F(FocusTest, ClicksGiveFocusToWhatAcceptsIt)
{
    FocusItem* a = Place("a", Box(0, 0, 2000, 2000));
    FocusItem* b = Place("b", Box(4000, 0, 2000, 2000));
    a->AcceptsMouse = true;
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, 10, 10));
    Step();
    EXPECT_EQ(Focused(), "a");
    EXPECT_EQ(Journal.back(), "a gained from none by 1");
    // Leaving a mouse-focus holder for something that does not take it.
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseUp, 10, 10));
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, 210, 10));
    Step();
    EXPECT_EQ(Focused(), "none");
    // Holders that do not take mouse focus keep it against one that does not either.
    Root->SetKeyboardFocusTo(b);
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseUp, 210, 10));
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, 400, 300));
    Step();
    EXPECT_EQ(Focused(), "b");
}

}  // namespace
