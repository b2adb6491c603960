// The root's play list (newest first, doubly linked) and the optimised
// sub-list of characters that need advancing, kept in play-list order.
#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_object.h"

namespace {

// A character whose advance status a test sets, and which counts advances.
class StatusCharacter : public GMvASCharacter {
public:
    StatusCharacter(GMvMovieRoot* root, int id) : GMvASCharacter(nullptr, root, nullptr, 0), Id(id) { SetDepth(id); }
    int CheckAdvanceStatus(bool inList) override
    {
        if (Wants) return inList ? 0 : 1;
        return inList ? -1 : 0;
    }
    void AdvanceFrame(bool, float) override { ++Advances; }
    int Id;
    bool Wants = true;
    unsigned Advances = 0;
};

class PlayListTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        for (int i = 0; i < 6; ++i) {
            Owned.push_back(GPtr<StatusCharacter>::Adopt(new StatusCharacter(Root.GetPtr(), i)));
            Chars.push_back(Owned.back().GetPtr());
        }
    }
    void TearDown() override
    {
        // The lists do not hold their characters: empty them first.
        for (StatusCharacter* c : Chars) Root->RemoveFromPlayList(c);
        Chars.clear();
        Owned.clear();
        Root = nullptr;
        GameHeapTest::TearDown();
    }
    std::vector<int> PlayOrder() const
    {
        std::vector<int> ids;
        const GMvASCharacter* last = nullptr;
        for (GMvASCharacter* c = Root->GetPlayListHead(); c && ids.size() <= Chars.size(); c = c->pPlayNext) {
            EXPECT_EQ(c->pPlayPrev, last) << "previous link of " << static_cast<StatusCharacter*>(c)->Id;
            last = c;
            ids.push_back(static_cast<StatusCharacter*>(c)->Id);
        }
        return ids;
    }
    std::vector<int> OptimizedOrder() const
    {
        std::vector<int> ids;
        for (GMvASCharacter* c = Root->GetOptimizedPlayListHead(); c && ids.size() <= Chars.size(); c = c->pPlayNextOpt)
            ids.push_back(static_cast<StatusCharacter*>(c)->Id);
        return ids;
    }
    bool InOptimized(int i) const { return (Chars[i]->CharFlags & GMvASCharacter::Flag_InOptimizedList) != 0; }
    GPtr<GMvMovieRoot> Root;
    std::vector<GPtr<StatusCharacter>> Owned;
    std::vector<StatusCharacter*> Chars;
};

TEST_F(PlayListTest, NewestIsHeadAndRemovalRelinksNeighbours)
{
    Root->AddToPlayList(Chars[0]);
    Root->AddToPlayList(Chars[1]);
    EXPECT_EQ(PlayOrder(), (std::vector<int>{1, 0}));
    EXPECT_NE(Root->GetFlags() & GMvMovieRoot::Flag_DirtyFlag, 0u);
    Root->AddToPlayList(Chars[1]);  // again: no loop, no change
    Root->AddToPlayList(Chars[0]);
    EXPECT_EQ(PlayOrder(), (std::vector<int>{1, 0}));

    Root->RemoveFromPlayList(Chars[1]);
    EXPECT_EQ(PlayOrder(), (std::vector<int>{0}));
    EXPECT_EQ(OptimizedOrder(), (std::vector<int>{0}));
    EXPECT_EQ(Chars[1]->pPlayNext, nullptr);
    EXPECT_FALSE(InOptimized(1));

    for (int i : {2, 3, 4}) Root->AddToPlayList(Chars[i]);
    Root->RemoveFromPlayList(Chars[3]);  // from the middle
    EXPECT_EQ(PlayOrder(), (std::vector<int>{4, 2, 0}));
    EXPECT_EQ(OptimizedOrder(), (std::vector<int>{4, 2, 0}));
    Root->RemoveFromPlayList(Chars[0]);  // the tail
    Root->RemoveFromPlayList(Chars[5]);  // never added
    EXPECT_EQ(PlayOrder(), (std::vector<int>{4, 2}));
    EXPECT_EQ(Chars[5]->pPlayPrev, nullptr);
}

TEST_F(PlayListTest, OptimizedListKeepsPlayListOrder)
{
    for (int i = 0; i < 6; ++i) Root->AddToPlayList(Chars[i]);
    EXPECT_EQ(OptimizedOrder(), (std::vector<int>{5, 4, 3, 2, 1, 0}));
    for (int i : {5, 3, 0}) {
        Chars[i]->Wants = false;
        Root->ModifyOptimizedPlayList(Chars[i]);
    }
    EXPECT_EQ(OptimizedOrder(), (std::vector<int>{4, 2, 1}));
    // Rejoining lands each in its play-list place, not at an end.
    for (int i : {3, 0, 5}) {
        Chars[i]->Wants = true;
        Root->ModifyOptimizedPlayList(Chars[i]);
    }
    EXPECT_EQ(OptimizedOrder(), (std::vector<int>{5, 4, 3, 2, 1, 0}));
    Root->ModifyOptimizedPlayList(Chars[2]);  // no change asked
    EXPECT_EQ(OptimizedOrder(), (std::vector<int>{5, 4, 3, 2, 1, 0}));
}

// Random joins, leaves, adds and removals: the optimised list always equals
// the play list filtered by the in-list flag.
TEST_F(PlayListTest, RandomRunsMatchTheFilteredPlayList)
{
    std::mt19937 rng(11);
    for (int step = 0; step < 2000; ++step) {
        const int i = int(rng() % Chars.size());
        switch (rng() % 4) {
        case 0: Root->AddToPlayList(Chars[i]); break;
        case 1: Root->RemoveFromPlayList(Chars[i]); break;
        default:
            Chars[i]->Wants = !Chars[i]->Wants;
            if (Chars[i]->pPlayPrev || Root->GetPlayListHead() == Chars[i]) Root->ModifyOptimizedPlayList(Chars[i]);
            break;
        }
        std::vector<int> filtered;
        for (int id : PlayOrder())
            if (InOptimized(id)) filtered.push_back(id);
        ASSERT_EQ(OptimizedOrder(), filtered) << "step " << step;
    }
}

TEST_F(PlayListTest, UnloadingCharactersNeverJoin)
{
    struct Case {
        const char* name;
        int depth;
        bool unloadFlag;
        bool joins;
    };
    const Case cases[] = {
        {"placed", 3, false, true},
        {"unplaced", -1, false, true},
        {"parked", -2, false, false},
        {"parked deep", -16387, false, false},
        {"flagged unloaded", 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusCharacter& ch = *Chars[0];
        ch.SetDepth(c.depth);
        ch.Flags = c.unloadFlag ? uint8_t(ch.Flags | GMvCharacter::Flag_Unloaded)
                                : uint8_t(ch.Flags & ~GMvCharacter::Flag_Unloaded);
        Root->AddToPlayList(Chars[0]);
        EXPECT_EQ(InOptimized(0), c.joins);
        EXPECT_EQ(OptimizedOrder().size(), c.joins ? 1u : 0u);
        Root->RemoveFromPlayList(Chars[0]);
    }
}

// While the optimised list is stale only the character's own link and flag
// are cleared; the next frame rebuilds the list in play-list order.
TEST_F(PlayListTest, StaleListRemovalTouchesOnlyItsOwnLink)
{
    for (int i = 0; i < 4; ++i) Root->AddToPlayList(Chars[i]);
    ASSERT_EQ(OptimizedOrder(), (std::vector<int>{3, 2, 1, 0}));
    Root->GetGlobalContext()->InvalidateOptAdvanceList();
    ASSERT_NE(Root->GetFlags() & GMvMovieRoot::Flag_PlayListStale, 0u);

    Root->RemoveFromOptimizedPlayList(Chars[2]);
    EXPECT_FALSE(InOptimized(2));
    EXPECT_EQ(Chars[2]->pPlayNextOpt, nullptr);
    EXPECT_EQ(Chars[3]->pPlayNextOpt, Chars[2]);  // left for the rebuild
    Root->AddToOptimizedPlayList(Chars[2]);  // refused while stale
    EXPECT_FALSE(InOptimized(2));

    Chars[1]->Wants = false;
    Root->AdvanceFrame(true, 0);
    EXPECT_EQ(Root->GetFlags() & GMvMovieRoot::Flag_PlayListStale, 0u);
    EXPECT_EQ(OptimizedOrder(), (std::vector<int>{3, 2, 0}));
    EXPECT_EQ(Chars[0]->Advances, 1u);
    Root->AdvanceFrame(true, 0);
    EXPECT_EQ(Chars[1]->Advances, 1u);  // off the list after the rebuild
    EXPECT_EQ(Chars[0]->Advances, 2u);
}

}  // namespace

namespace {

// Unloading takes a character off the lists and out of the root's drag.
TEST_F(PlayListTest, UnloadLeavesTheListsAndTheDrag)
{
    Root->AddToPlayList(Chars[0]);
    Root->AddToPlayList(Chars[1]);
    Root->GetDrag().pCharacter = Chars[1];
    Chars[0]->OnEventUnload();
    ASSERT_NE(Root->GetDragState(), nullptr);  // someone else's drag stays
    Chars[1]->OnEventUnload();
    EXPECT_EQ(Root->GetDragState(), nullptr);
    EXPECT_EQ(Root->GetPlayListHead(), nullptr);
    EXPECT_TRUE(Chars[1]->IsUnloaded());
}

// Clips that outlive their root (an action still holds one while the root
// shuts down) must keep no links into clips that went before them.
TEST_F(PlayListTest, TheRootsShutdownLeavesNoLinksBetweenSurvivors)
{
    for (StatusCharacter* c : Chars) Root->AddToPlayList(c);
    for (StatusCharacter* c : Chars) Root->ModifyOptimizedPlayList(c);
    ASSERT_EQ(OptimizedOrder().size(), Chars.size());
    Root = nullptr;
    for (int i = 0; i < int(Chars.size()); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Chars[i]->pPlayNext, nullptr);
        EXPECT_EQ(Chars[i]->pPlayPrev, nullptr);
        EXPECT_EQ(Chars[i]->pPlayNextOpt, nullptr);
        EXPECT_FALSE(InOptimized(i));
    }
    Chars.clear();  // no root to take them off
}

}  // namespace
