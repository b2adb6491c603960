// Clip events on the movie root: what clips decide to run becomes event
// entries of the root's action queue, in order, for the right character;
// key presses reach one clip and the focused button answers Enter.
#include <utility>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_object.h"

namespace {

class ClipEventQueueTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        auto level = GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, nullptr, Root.GetPtr(), nullptr, 0x40000));
        level->SetLevel(0);
        ASSERT_TRUE(Root->SetLevelMovie(0, level.GetPtr()));
        Level0 = level.GetPtr();
        Root->GetActionQueue().Clear();
    }
    void TearDown() override
    {
        if (Level0) Level0->GetDisplayList().Clear();
        Clips.clear();
        Root = nullptr;
        MovieTest::TearDown();
    }
    GMvSprite* Child(const char* name, int depth)
    {
        auto s = GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, nullptr, Root.GetPtr(), Level0, 0x40001));
        s->SetName(Root->GetStringManager()->CreateString(name));
        GMvCharPosInfo pos;
        pos.Depth = depth;
        Level0->GetDisplayList().AddDisplayObject(pos, s.GetPtr(), 0);
        Clips.push_back(s);
        return s.GetPtr();
    }
    GASValue Handler()
    {
        auto fn = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([](const GASFnCall&) {}));
        return GASValue(GASFunctionRef(fn.GetPtr()));
    }
    // Queued event entries of a priority, in run order.
    std::vector<std::pair<GMvASCharacter*, uint32_t>> Entries(int priority)
    {
        std::vector<std::pair<GMvASCharacter*, uint32_t>> out;
        for (GMvActionEntry* e = Root->GetActionQueue().Lists[priority].Head; e; e = e->Next)
            if (e->GetKind() == GMvActionEntry::Entry_Event) out.emplace_back(e->Character.GetPtr(), e->GetEvent().Id);
        return out;
    }

    GPtr<GMvMovieRoot> Root;
    GMvSprite* Level0 = nullptr;
    std::vector<GPtr<GMvSprite>> Clips;
};

using E = GMvEventId;

TEST_F(ClipEventQueueTest, EventsBecomeFrameEntriesInOrder)
{
    GMvSprite* a = Child("a", 1);
    GMvSprite* b = Child("b", 2);
    a->SetClipEventHandlers(E(E::Event_EnterFrame | E::Event_MouseDown), Handler());
    b->SetClipEventHandlers(E(E::Event_KeyPress, 'q'), Handler());
    b->SetClipEventHandlers(E(E::Event_KeyPress, 'w'), Handler());

    a->AdvanceFrame(true, 0);
    b->AdvanceFrame(true, 0);  // nothing to run on b
    Level0->PropagateMouseEvent(E(E::Event_MouseDown));
    Level0->PropagateMouseEvent(E(E::Event_MouseUp));
    int keyMask = 0;
    Level0->PropagateKeyEvent(E(E::Event_KeyDown, 'W', 'w'), &keyMask);

    using P = std::pair<GMvASCharacter*, uint32_t>;
    const std::vector<P> entries = Entries(GMvActionPriority::AP_Frame);
    EXPECT_EQ(entries, (std::vector<P>{{a, E::Event_EnterFrame}, {a, E::Event_MouseDown}, {b, E::Event_KeyPress}}));
    GMvActionEntry* last = Root->GetActionQueue().Lists[GMvActionPriority::AP_Frame].Tail;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetEvent().KeyCode, 'w');
    EXPECT_EQ(keyMask & 1, 1);

    // Invisible clips and their children hear no mouse or key events.
    Root->GetActionQueue().Clear();
    a->SetVisible(false);
    Level0->PropagateMouseEvent(E(E::Event_MouseDown));
    EXPECT_TRUE(Entries(GMvActionPriority::AP_Frame).empty());
}

TEST_F(ClipEventQueueTest, EnterOnTheFocusedButtonQueuesPressThenRelease)
{
    GMvSprite* button = Child("button", 1);
    button->SetClipEventHandlers(E(E::Event_Press | E::Event_Release), Handler());
    button->SetHasButtonHandlers(true);
    Root->SetKeyboardFocusTo(button);
    ASSERT_TRUE(Root->IsFocusRectShown());
    Root->GetActionQueue().Clear();
    int keyMask = 1;
    button->OnKeyEvent(E(E::Event_KeyDown, 13), &keyMask);
    using P = std::pair<GMvASCharacter*, uint32_t>;
    EXPECT_EQ(Entries(GMvActionPriority::AP_Frame),
              (std::vector<P>{{button, E::Event_Press}, {button, E::Event_Release}}));
}

}  // namespace
