#include <climits>
#include <map>
#include <random>
#include <string>

#include "display_fixture.h"
#include "movieplayer/display/display_list.h"
#include "movieplayer/renderer/null_renderer.h"
#include "movieplayer/renderer/render_config.h"

// Records the mask and blend calls, one letter each: C/I/D begin a mask in
// clear/increment/decrement mode, E ends it, X disables masking.
class DisplayMaskRecorder : public NullRendererBase {
public:
    void BeginSubmitMask(SubmitMaskMode mode) override { Calls += "CID"[mode]; }
    void EndSubmitMask() override { Calls += 'E'; }
    void DisableMask() override { Calls += 'X'; }
    void PushBlendMode(BlendType) override { ++BlendDepth; }
    void PopBlendMode() override { --BlendDepth; }
    std::string Calls;
    int BlendDepth = 0;
};

namespace {

GMvCharPosInfo DisplayAt(int depth, uint16_t clipDepth = 0)
{
    GMvCharPosInfo pos;
    pos.Depth = depth;
    pos.ClipDepth = clipDepth;
    return pos;
}

}  // namespace

class DisplayListTest : public DisplayTest {
protected:
    // A new probe placed in the list; the list holds the only reference.
    ProbeCharacter* Place(int depth, int tag, unsigned addFlags = 0, uint16_t clipDepth = 0)
    {
        ProbeCharacter* ch = new ProbeCharacter(tag, &Draws);
        List.AddDisplayObject(DisplayAt(depth, clipDepth), ch, addFlags);
        ch->Release();
        return ch;
    }
    std::vector<int> Tags() const
    {
        std::vector<int> tags;
        for (unsigned i = 0; i < List.GetCount(); ++i) tags.push_back(static_cast<ProbeCharacter*>(List.GetCharacter(i))->Tag);
        return tags;
    }
    std::vector<int> Depths() const
    {
        std::vector<int> depths;
        for (unsigned i = 0; i < List.GetCount(); ++i) depths.push_back(List.GetCharacter(i)->GetDepth());
        return depths;
    }
    void Draw()
    {
        Draws.clear();
        Context.pRenderConfig = &Config;
        List.Display(Context);
    }
    void TearDown() override
    {
        List.Clear();
        DisplayTest::TearDown();
    }

    std::vector<ProbeDraw> Draws;
    DisplayMaskRecorder Renderer;
    GMvRenderConfig Config{&Renderer, 0};
    GMvDisplayContext Context;
    GMvDisplayList List;
};

TEST_F(DisplayListTest, AddingAtATakenDepthKeepsBothUnlessReplacing)
{
    EXPECT_EQ(List.GetLargestDepthInUse(), -1);
    ProbeCharacter* first = Place(5, 1);
    first->AddRef();
    Place(5, 2);
    Place(3, 3);
    EXPECT_EQ(Tags(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(first->CountEvents(GMvEventId::Event_Load), 1u);
    // Replacing unloads the first entry at the depth, the newest.
    Place(5, 4, GMvDisplayList::Add_Replace);
    EXPECT_EQ(Tags(), (std::vector<int>{3, 4, 1}));
    EXPECT_EQ(first->CountEvents(GMvEventId::Event_Unload), 0u);
    EXPECT_EQ(List.GetLargestDepthInUse(), 5);
    first->Release();
}

TEST_F(DisplayListTest, PlacementFieldsAreCopiedAndMovesHonourTheirFlags)
{
    GMvCharPosInfo pos(7, 12, true, GRenderer::Cxform(), true, GMatrix2D(2, 0, 30, 0, 2, 40), 0.5f, 0, false,
                       GRenderer::Blend_Multiply);
    pos.Cxform.M[3][0] = 0.25f;
    ProbeCharacter* ch = new ProbeCharacter(1);
    ch->Blend = GRenderer::Blend_Screen;
    List.AddDisplayObject(pos, ch, 0);
    ch->Release();
    EXPECT_EQ(ch->GetDepth(), 12);
    EXPECT_EQ(ch->Matrix.M[0][2], 30.0f);
    EXPECT_EQ(ch->Cxform.M[3][0], 0.25f);
    EXPECT_EQ(ch->Ratio, 0.5f);
    // The placement's blend mode is taken even when its flag is not set.
    EXPECT_EQ(ch->Blend, GRenderer::Blend_Multiply);

    GMvCharPosInfo move = DisplayAt(12);
    move.Matrix = GMatrix2D(1, 0, 99, 0, 1, 99);
    move.Ratio = 0.75f;
    move.BlendMode = GRenderer::Blend_Add;
    ch->SetMarkedForRemove(true);
    List.MoveDisplayObject(move);
    EXPECT_FALSE(ch->IsMarkedForRemove());
    EXPECT_EQ(ch->Matrix.M[0][2], 30.0f);  // no matrix flag: kept
    EXPECT_EQ(ch->Blend, GRenderer::Blend_Multiply);
    EXPECT_EQ(ch->Ratio, 0.75f);  // always taken
    move.Flags = GMvCharPosInfo::Flag_HasMatrix | GMvCharPosInfo::Flag_HasBlendMode;
    List.MoveDisplayObject(move);
    EXPECT_EQ(ch->Matrix.M[0][2], 99.0f);
    EXPECT_EQ(ch->Blend, GRenderer::Blend_Add);
}

TEST_F(DisplayListTest, ReplacingTakesTheOldPlacementWhereNoneIsGiven)
{
    ProbeCharacter* old = Place(4, 1);
    old->AddRef();
    old->Matrix = GMatrix2D(1, 0, 11, 0, 1, 22);
    old->Blend = GRenderer::Blend_Darken;
    ProbeCharacter* ch = new ProbeCharacter(2);
    GMvCharPosInfo pos = DisplayAt(4, 9);
    pos.Ratio = 0.5f;
    List.ReplaceDisplayObject(pos, ch);
    ch->Release();
    EXPECT_EQ(Tags(), (std::vector<int>{2}));
    EXPECT_EQ(ch->Matrix.M[0][2], 11.0f);
    EXPECT_EQ(ch->Blend, GRenderer::Blend_Darken);
    EXPECT_EQ(ch->ClipDepth, 9);
    EXPECT_EQ(ch->CountEvents(GMvEventId::Event_Load), 0u);
    EXPECT_EQ(old->CountEvents(GMvEventId::Event_Unload), 1u);
    old->Release();
    // Nothing at the depth: an add.
    ProbeCharacter* added = new ProbeCharacter(3);
    List.ReplaceDisplayObject(DisplayAt(8), added);
    added->Release();
    EXPECT_EQ(Tags(), (std::vector<int>{2, 3}));
    EXPECT_EQ(added->CountEvents(GMvEventId::Event_Load), 1u);
}

TEST_F(DisplayListTest, RemovalSkipsMarkedEntriesAndMatchesIds)
{
    Place(5, 1);
    Place(5, 2);
    List.RemoveDisplayObject(5, 1);  // the id picks the older one
    EXPECT_EQ(Tags(), (std::vector<int>{2}));
    List.MarkForRemoval(5, GMvCharPosInfo::InvalidId);
    List.RemoveDisplayObject(5, GMvCharPosInfo::InvalidId);
    EXPECT_EQ(Tags(), (std::vector<int>{2}));
    bool marked = false;
    EXPECT_NE(List.GetCharacterAtDepth(5, &marked), nullptr);
    EXPECT_TRUE(marked);
    List.GetCharacterAtDepthAndUnmark(5);
    List.RemoveDisplayObject(5, 77);  // no such id
    EXPECT_EQ(Tags(), (std::vector<int>{2}));
    List.RemoveDisplayObject(5, GMvCharPosInfo::InvalidId);
    EXPECT_EQ(List.GetCount(), 0u);
}

TEST_F(DisplayListTest, InstancesWithUnloadHandlersParkBelowMinusOneUndrawn)
{
    struct Case {
        int depth, parked;
    } cases[] = {{5, -6}, {0, -2}, {1, -2}, {INT_MAX, INT_MIN}, {16384, -16385}};
    for (const Case& c : cases) {
        ProbeCharacter* ch = Place(c.depth, 1);
        ch->HasUnloadHandler = true;
        Place(c.depth == 0 ? 1 : c.depth - 1, 2);
        List.RemoveDisplayObject(c.depth, GMvCharPosInfo::InvalidId);
        EXPECT_EQ(ch->GetDepth(), c.parked) << c.depth;
        EXPECT_EQ(List.GetCharacterAtDepth(c.depth), nullptr);
        EXPECT_EQ(ch->CountEvents(GMvEventId::Event_Unload), 0u);
        Draw();
        ASSERT_EQ(Draws.size(), 1u) << c.depth;
        EXPECT_EQ(Draws[0].Tag, 2);
        // Unloading it again leaves it where it is; its owner removes it.
        EXPECT_FALSE(List.UnloadEntryAtIndex(0));
        EXPECT_EQ(ch->GetDepth(), c.parked);
        EXPECT_TRUE(List.RemoveCharacter(ch));
        EXPECT_FALSE(List.UnloadAll() && List.GetCount() != 0);
        EXPECT_EQ(List.GetCount(), 0u);
    }
}

TEST_F(DisplayListTest, UnloadAllReportsWhetherEverythingLeftAtOnce)
{
    for (int d : {3, 1, 2}) Place(d, d);
    EXPECT_TRUE(List.UnloadAll());
    EXPECT_EQ(List.GetCount(), 0u);
    Place(1, 1);
    Place(2, 2)->HasUnloadHandler = true;
    Place(3, 3);
    EXPECT_FALSE(List.UnloadAll());
    EXPECT_EQ(Depths(), (std::vector<int>{-3}));
}

TEST_F(DisplayListTest, FrameJumpsUnloadTimelineEntriesPlacedLater)
{
    struct Case {
        int depth;
        unsigned frame;
        bool stays;
    } cases[] = {{1, 2, true}, {2, 3, true}, {3, 4, false}, {16383, 9, false}, {16384, 9, true}, {4, 0, true}};
    for (const Case& c : cases) Place(c.depth, c.depth)->CreateFrame = c.frame;
    List.MarkAllEntriesForRemoval(3);
    List.UnloadMarkedObjects();
    std::vector<int> expected;
    for (const Case& c : cases)
        if (c.stays) expected.push_back(c.depth);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Depths(), expected);
}

TEST_F(DisplayListTest, SwapDepthsMovesOrExchanges)
{
    Place(16384, 1);
    Place(16390, 2);
    EXPECT_TRUE(List.SwapDepths(16384, 20000));
    EXPECT_EQ(Depths(), (std::vector<int>{16390, 20000}));
    EXPECT_EQ(Tags(), (std::vector<int>{2, 1}));
    EXPECT_TRUE(List.SwapDepths(16390, 20000));
    EXPECT_EQ(Depths(), (std::vector<int>{16390, 20000}));
    EXPECT_EQ(Tags(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(List.SwapDepths(16390, 16390));
    EXPECT_FALSE(List.SwapDepths(5, 16390));
    EXPECT_TRUE(List.SwapDepths(20000, 1));
    EXPECT_EQ(Tags(), (std::vector<int>{2, 1}));
}

TEST_F(DisplayListTest, AMaskCoversTheDepthsUpToItsClipDepth)
{
    Place(5, 5);
    Place(10, 10, 0, 20);
    for (int d : {11, 20, 21}) Place(d, d);
    Draw();
    ASSERT_EQ(Draws.size(), 5u);
    struct Expect {
        int tag;
        unsigned masks, drawing;
    } expected[] = {{5, 0, 0}, {10, 1, 1}, {11, 1, 0}, {20, 1, 0}, {21, 0, 0}};
    for (size_t i = 0; i < Draws.size(); ++i) {
        EXPECT_EQ(Draws[i].Tag, expected[i].tag);
        EXPECT_EQ(Draws[i].MasksInForce, expected[i].masks) << Draws[i].Tag;
        EXPECT_EQ(Draws[i].MaskDrawing, expected[i].drawing) << Draws[i].Tag;
    }
    EXPECT_EQ(Renderer.Calls, "CEX");
    EXPECT_EQ(Renderer.BlendDepth, 0);
    EXPECT_EQ(Context.MaskStackIndex, 0u);
    EXPECT_EQ(Context.MaskTop, 0u);
}

TEST_F(DisplayListTest, PoppedMasksLeaveTheStencilBeforeTheNextDraw)
{
    Place(1, 1, 0, 10);
    Place(2, 2, 0, 5);
    Place(3, 3);
    Place(7, 7);
    Place(12, 12);
    Draw();
    // The inner mask is drawn again in decrement mode before depth 7.
    EXPECT_EQ(Renderer.Calls, "CEIEDEX");
    const std::vector<std::pair<int, unsigned>> seen = {{1, 1}, {2, 2}, {3, 2}, {2, 1}, {7, 1}, {12, 0}};
    ASSERT_EQ(Draws.size(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(Draws[i].Tag, seen[i].first) << i;
        EXPECT_EQ(Draws[i].MasksInForce, seen[i].second) << i;
    }
}

TEST_F(DisplayListTest, SeventyNestedMasksBalance)
{
    for (int d = 1; d <= 70; ++d) Place(d, d, 0, 100);
    Place(80, 80);
    Place(150, 150);
    Draw();
    ASSERT_EQ(Draws.size(), 72u);
    EXPECT_EQ(Draws[70].Tag, 80);
    EXPECT_EQ(Draws[70].MasksInForce, 70u);
    EXPECT_EQ(Draws[71].MasksInForce, 69u);
    EXPECT_EQ(Renderer.Calls.front(), 'C');
    EXPECT_EQ(std::count(Renderer.Calls.begin(), Renderer.Calls.end(), 'I'), 69);
    // The popped 70th mask had no recorded slot: nothing to draw back out.
    EXPECT_EQ(std::count(Renderer.Calls.begin(), Renderer.Calls.end(), 'D'), 0);
    EXPECT_EQ(Renderer.Calls.back(), 'X');
    EXPECT_EQ(Context.MaskStackIndex, 0u);
    EXPECT_EQ(Context.MaskTop, 0u);
    EXPECT_EQ(Context.MaskDepth, 0u);
}

TEST_F(DisplayListTest, HiddenMaskedAndTopMostEntriesAreSkipped)
{
    Place(1, 1)->Visible = false;
    ProbeCharacter* top = Place(2, 2);
    top->Flags = uint8_t(top->Flags | GMvCharacter::Flag_TopmostLevel);
    Place(3, 3);
    Draw();
    ASSERT_EQ(Draws.size(), 1u);
    EXPECT_EQ(Draws[0].Tag, 3);
}

TEST_F(DisplayListTest, NamesFoldCaseBelowVersionSevenOnly)
{
    // Names given after placing are reported to the list, as characters do.
    auto name = [this](ProbeCharacter* ch, const char* text) {
        ch->SetScriptName(text);
        List.OnNameChanged(ch);
        return ch;
    };
    ProbeCharacter* nine = name(Place(9, 9), "myclip");
    name(Place(4, 4), "MyClip");
    Place(1, 1)->Name = "myclip";  // not a script character: never found by name
    struct Case {
        const char* name;
        unsigned version;
        int found;  // tag, 0 for none
    } cases[] = {{"myclip", 6, 4}, {"MYCLIP", 6, 4}, {"myclip", 7, 9}, {"myclip", 6, 4}, {"MyClip", 7, 4},
                 {"MYCLIP", 7, 0}, {"", 6, 0},       {"other", 6, 0},  {"myclip", 6, 4}};
    // Each row follows the one above it: an answer remembered under the
    // exact rule must not stand for the folded one.
    for (const Case& c : cases) {
        GMvCharacter* ch = List.GetCharacterByName(c.name, c.version);
        EXPECT_EQ(ch ? static_cast<ProbeCharacter*>(ch)->Tag : 0, c.found) << c.name << " v" << c.version;
    }
    // The cached hit goes with its entry.
    List.GetCharacterByName("MyClip", 7);
    List.RemoveDisplayObject(4, GMvCharPosInfo::InvalidId);
    GMvCharacter* ch = List.GetCharacterByName("MyClip", 6);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(static_cast<ProbeCharacter*>(ch)->Tag, 9);
    // A renamed entry answers to its new name only.
    name(nine, "Other");
    EXPECT_EQ(List.GetCharacterByName("myclip", 6), nullptr);
    EXPECT_EQ(List.GetCharacterByName("other", 6), nine);
    EXPECT_EQ(List.GetCharacterByName("other", 7), nullptr);
}

namespace {

// Names as the list compares them below version 7, for the pool below:
// ASCII letters and the one accented pair lowered.
std::string FoldedForReference(std::string name)
{
    for (size_t at; (at = name.find("\xC3\x84")) != std::string::npos;) name.replace(at, 2, "\xC3\xA4");
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return name;
}

}  // namespace

TEST_F(DisplayListTest, NameLookupsMatchAWalkOfTheListThroughRandomChanges)
{
    // Few names in many spellings, so that equal and colliding keys crowd
    // the index, and many unique ones, so that it grows; after every add,
    // replace, removal (some parking behind unload handlers), swap and
    // rename, each name answers as a walk of the list in display order.
    std::vector<std::string> pool = {"a", "A", "clip", "Clip", "CLIP", "cLiP", "\xC3\x84rger", "\xC3\xA4rger", ""};
    pool.push_back("a name too long to be remembered whole");
    pool.push_back("A NAME TOO LONG TO BE REMEMBERED WHOLE");
    for (int i = 0; i < 24; ++i) pool.push_back("n" + std::to_string(i));
    std::mt19937 random(7);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto walk = [this](const std::string& name, unsigned version) -> GMvCharacter* {
        if (name.empty()) return nullptr;
        for (unsigned i = 0; i < List.GetCount(); ++i) {
            GMvCharacter* ch = List.GetCharacter(i);
            const std::string n = ch->GetCharacterName();
            if (!ch->IsScriptCharacter() || n.empty()) continue;
            if (version < 7 ? FoldedForReference(n) == FoldedForReference(name) : n == name) return ch;
        }
        return nullptr;
    };
    int tag = 0, unique = 0;
    for (int step = 0; step < 1500; ++step) {
        const int op = pick(10);
        const int depth = pick(400) - 20;
        if (op < 4) {
            ProbeCharacter* ch = Place(depth, ++tag, op == 3 ? unsigned(GMvDisplayList::Add_Replace) : 0u);
            if (pick(4))
                ch->SetScriptName(pick(3) ? pool[size_t(pick(int(pool.size())))] : "u" + std::to_string(++unique));
            ch->HasUnloadHandler = pick(6) == 0;
            List.OnNameChanged(ch);
        } else if (op < 6 && List.GetCount() > 0) {
            GMvCharacter* ch = List.GetCharacter(unsigned(pick(int(List.GetCount()))));
            if (pick(3))
                List.RemoveDisplayObject(ch->GetDepth(), GMvCharPosInfo::InvalidId);
            else
                List.RemoveCharacter(ch);
        } else if (op < 8 && List.GetCount() > 0) {
            List.SwapDepths(List.GetCharacter(unsigned(pick(int(List.GetCount()))))->GetDepth(), depth);
        } else if (List.GetCount() > 0) {
            auto* ch = static_cast<ProbeCharacter*>(List.GetCharacter(unsigned(pick(int(List.GetCount())))));
            ch->SetScriptName(pick(2) ? pool[size_t(pick(int(pool.size())))] : "u" + std::to_string(++unique));
            List.OnNameChanged(ch);
        }
        for (unsigned version : {6u, 7u}) {
            for (const std::string& name : pool)
                ASSERT_EQ(List.GetCharacterByName(name.c_str(), version), walk(name, version))
                    << "step " << step << ", '" << name << "' v" << version;
            // Backwards too: a name asked again after others, misses among
            // them, while nothing changed.
            for (auto name = pool.rbegin(); name != pool.rend(); ++name)
                ASSERT_EQ(List.GetCharacterByName(name->c_str(), version), walk(*name, version))
                    << "step " << step << ", '" << *name << "' v" << version << " again";
            const std::string made = "u" + std::to_string(pick(unique + 1));
            ASSERT_EQ(List.GetCharacterByName(made.c_str(), version), walk(made, version)) << "step " << step;
        }
    }
    EXPECT_GT(List.GetCount(), 100u);
}

namespace {

// Removes entries from its own list while a mouse event passes it.
class ShrinkingCharacter : public ProbeCharacter {
public:
    ShrinkingCharacter(int tag, GMvDisplayList* list, std::vector<int>* order)
        : ProbeCharacter(tag), pList(list), pOrder(order)
    {
    }
    bool PropagateMouseEvent(const GMvEventId&) override
    {
        pOrder->push_back(Tag);
        for (int d : RemoveDepths) pList->RemoveDisplayObject(d, GMvCharPosInfo::InvalidId);
        RemoveDepths.clear();
        return true;
    }
    bool PropagateKeyEvent(const GMvEventId&, int*) override
    {
        pOrder->push_back(Tag);
        return true;
    }
    GMvDisplayList* pList;
    std::vector<int>* pOrder;
    std::vector<int> RemoveDepths;
};

}  // namespace

TEST_F(DisplayListTest, EventsWalkTheListAndSurviveItShrinking)
{
    std::vector<int> order;
    std::vector<ShrinkingCharacter*> chars;
    for (int d = 1; d <= 5; ++d) {
        ShrinkingCharacter* ch = new ShrinkingCharacter(d, &List, &order);
        List.AddDisplayObject(DisplayAt(d), ch, 0);
        ch->Release();
        chars.push_back(ch);
    }
    chars[1]->Visible = false;
    int keys = 0;
    List.PropagateKeyEvent(GMvEventId(GMvEventId::Event_KeyDown), &keys);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 4, 5}));
    order.clear();
    // Depth 4 removes 5, 4 and 3 on its turn; the walk goes on at the new last entry.
    chars[3]->RemoveDepths = {5, 4, 3};
    List.PropagateMouseEvent(GMvEventId(GMvEventId::Event_MouseMove));
    EXPECT_EQ(order, (std::vector<int>{5, 4, 1}));
}

TEST_F(DisplayListTest, ClearUnloadsAndDetachesEveryEntry)
{
    ProbeCharacter parent(100);
    ProbeCharacter* a = new ProbeCharacter(1, nullptr, &parent);
    a->HasUnloadHandler = true;
    List.AddDisplayObject(DisplayAt(1), a, 0);
    GPtr<ProbeCharacter> hold(a);
    a->Release();
    List.Clear();
    EXPECT_EQ(List.GetCount(), 0u);
    EXPECT_EQ(a->CountEvents(GMvEventId::Event_Unload), 1u);
    EXPECT_EQ(a->GetParent(), nullptr);
}

// Random add, replace, remove and swap runs against a multimap keeping
// equal depths newest first.
TEST_F(DisplayListTest, RandomRunsMatchAMultimapModel)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        std::multimap<int, int> model;
        const int maxDepth = seed % 2 ? 20 : 400;
        std::uniform_int_distribution<int> depth(0, maxDepth), op(0, 9);
        int nextTag = 1;
        auto insertNewest = [&](int d, int tag) { model.emplace_hint(model.lower_bound(d), d, tag); };
        for (int step = 0; step < 400; ++step) {
            const int d = depth(rng);
            const int o = op(rng);
            const auto first = model.lower_bound(d);
            const bool taken = first != model.end() && first->first == d;
            if (o < 4) {
                const bool replace = o == 3;
                const bool handler = rng() % 5 == 0;
                if (replace && taken) {
                    const int oldTag = first->second;
                    const bool parks = static_cast<ProbeCharacter*>(List.GetCharacterAtDepth(d))->HasUnloadHandler;
                    model.erase(first);
                    if (parks) insertNewest(GMvDisplayList::UnloadParkingDepth(d), oldTag);
                }
                Place(d, nextTag, replace ? unsigned(GMvDisplayList::Add_Replace) : 0u)->HasUnloadHandler = handler;
                insertNewest(d, nextTag++);
            } else if (o < 7) {
                if (taken) {
                    const int tag = first->second;
                    const bool parks = static_cast<ProbeCharacter*>(List.GetCharacterAtDepth(d))->HasUnloadHandler;
                    model.erase(first);
                    if (parks) insertNewest(GMvDisplayList::UnloadParkingDepth(d), tag);
                }
                List.RemoveDisplayObject(d, GMvCharPosInfo::InvalidId);
            } else {
                const int d2 = depth(rng);
                EXPECT_EQ(List.SwapDepths(d, d2), taken || d == d2);
                if (taken && d != d2) {
                    const auto second = model.lower_bound(d2);
                    if (second != model.end() && second->first == d2) {
                        std::swap(first->second, second->second);
                    } else {
                        const int tag = first->second;
                        model.erase(first);
                        insertNewest(d2, tag);
                    }
                }
            }
            std::vector<int> tags, depths;
            for (const auto& [k, v] : model) depths.push_back(k), tags.push_back(v);
            ASSERT_EQ(Depths(), depths) << "seed " << seed << " step " << step;
            ASSERT_EQ(Tags(), tags) << "seed " << seed << " step " << step;
        }
        List.Clear();
    }
}
