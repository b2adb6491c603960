// Timeline snapshots: the summary of skipped frames, checked case by case
// and against a twin sprite that plays every skipped frame.
#include <algorithm>
#include <random>

#include "movieplayer/tags/timeline_fixture.h"

using moviewriter::Place;
using moviewriter::Writer;
using timelinetest::ModelSprite;
using timelinetest::RecordingSprite;

namespace {

Place AddAt(uint16_t depth, uint16_t id, int32_t x, bool unloadHandler = false)
{
    Place p;
    p.depth = depth;
    p.hasId = true;
    p.id = id;
    p.hasMatrix = true;
    p.matrix.translateX = x;
    p.hasName = true;
    p.name = "n" + std::to_string(id);
    if (unloadHandler) {
        p.hasEvents = true;
        p.events.push_back({0x4, 0, {0x07, 0x00}});
    }
    return p;
}

Place MoveAt(uint16_t depth, int32_t x)
{
    Place p;
    p.depth = depth;
    p.move = true;
    p.hasMatrix = true;
    p.matrix.translateX = x;
    return p;
}

Place ReplaceAt(uint16_t depth, uint16_t id)
{
    Place p;
    p.depth = depth;
    p.move = true;
    p.hasId = true;
    p.id = id;
    return p;
}

}  // namespace

class TimelineSnapshot : public TimelineTest {
protected:
    // Frames given as writers of their tags; each gets its ShowFrame.
    GMvSpriteDef* Build(std::vector<Writer>& frames)
    {
        Writer nested;
        for (Writer& f : frames) {
            nested.Raw(f.Take());
            nested.ShowFrame();
        }
        return LoadSprite(nested, uint16_t(frames.size()));
    }
};

TEST_F(TimelineSnapshot, ForwardPlaceThenMoveIsOneAdd)
{
    std::vector<Writer> f(6);
    f[2].PlaceObject2(AddAt(1, 5, 100));
    f[3].PlaceObject2(MoveAt(1, 300));
    GMvSpriteDef* def = Build(f);
    ASSERT_NE(def, nullptr);
    GMvTimelineSnapshot snapshot(GMvTimelineSnapshot::Forward);
    snapshot.AddFrames(def, 1, 4);
    ASSERT_EQ(snapshot.GetElementCount(), 1u);
    const auto* e = snapshot.GetFirst();
    EXPECT_EQ(e->PlaceType, GMvTimelineSnapshot::Place_Add);
    EXPECT_EQ(e->CreateFrame, 2u);
    RecordingSprite sprite;
    snapshot.Execute(&sprite);
    ASSERT_EQ(sprite.Calls.size(), 1u);
    const auto& add = sprite.Calls[0];
    EXPECT_EQ(add.Op, "add");
    EXPECT_EQ(add.CreateFrame, 2u);
    EXPECT_EQ(add.PlaceFlags, 4u);
    EXPECT_EQ(add.Id, 5u);
    EXPECT_EQ(add.Name, "n5");
    EXPECT_EQ(add.Data.Pos.Matrix.M[0][2], 300.0f);
}

TEST_F(TimelineSnapshot, ForwardPlaceThenRemoveCreatesNothingUnlessItHasAnUnloadHandler)
{
    for (bool handler : {false, true}) {
        SCOPED_TRACE(handler);
        std::vector<Writer> f(6);
        f[2].PlaceObject2(AddAt(1, 5, 100, handler));
        f[3].RemoveObject2(1);
        GMvSpriteDef* def = Build(f);
        ASSERT_NE(def, nullptr);
        GMvTimelineSnapshot snapshot(GMvTimelineSnapshot::Forward);
        snapshot.AddFrames(def, 1, 4);
        RecordingSprite sprite;
        snapshot.Execute(&sprite);
        if (!handler) {
            EXPECT_EQ(snapshot.GetElementCount(), 0u);
            EXPECT_TRUE(sprite.Calls.empty());
            continue;
        }
        ASSERT_EQ(snapshot.GetElementCount(), 1u);
        EXPECT_EQ(snapshot.GetFirst()->Flags, GMvTimelineSnapshot::Flag_Removed);
        // Made so that its unload handler runs, then removed: no stray clip.
        ASSERT_EQ(sprite.Calls.size(), 2u);
        EXPECT_EQ(sprite.Calls[0].Op, "add");
        EXPECT_EQ(sprite.Calls[0].PlaceFlags, 6u);
        EXPECT_EQ(sprite.Calls[1].Op, "remove");
        EXPECT_EQ(sprite.Calls[1].Depth, 1);
    }
}

TEST_F(TimelineSnapshot, ForwardRemoveOfAnEarlierObjectIsOneRemove)
{
    std::vector<Writer> f(6);
    f[0].PlaceObject2(AddAt(4, 2, 0));
    f[2].RemoveObject(2, 4);
    GMvSpriteDef* def = Build(f);
    ASSERT_NE(def, nullptr);
    GMvTimelineSnapshot snapshot(GMvTimelineSnapshot::Forward);
    snapshot.AddFrames(def, 1, 4);
    ASSERT_EQ(snapshot.GetElementCount(), 1u);
    EXPECT_EQ(snapshot.GetFirst()->PlaceType, GMvTimelineSnapshot::Place_Remove);
    ModelSprite sprite;
    timelinetest::RunFrame(def, 0, &sprite);
    ASSERT_EQ(sprite.List.size(), 1u);
    snapshot.Execute(&sprite);
    EXPECT_TRUE(sprite.List.empty());
}

TEST_F(TimelineSnapshot, BackwardReplaceOfAnAddStaysAnAdd)
{
    std::vector<Writer> f(4);
    f[0].PlaceObject2(AddAt(2, 5, 60));
    f[2].PlaceObject2(ReplaceAt(2, 9));
    GMvSpriteDef* def = Build(f);
    ASSERT_NE(def, nullptr);
    GMvTimelineSnapshot snapshot(GMvTimelineSnapshot::Backward);
    snapshot.AddFrames(def, 0, 2);
    ASSERT_EQ(snapshot.GetElementCount(), 1u);
    EXPECT_EQ(snapshot.GetFirst()->PlaceType, GMvTimelineSnapshot::Place_Add);
    EXPECT_EQ(snapshot.GetFirst()->CreateFrame, 2u);
    RecordingSprite sprite;
    snapshot.Execute(&sprite);
    ASSERT_EQ(sprite.Calls.size(), 1u);
    EXPECT_EQ(sprite.Calls[0].Op, "add");
    EXPECT_EQ(sprite.Calls[0].Id, 9u);
    EXPECT_EQ(sprite.Calls[0].Name, "n5");
    EXPECT_EQ(sprite.Calls[0].Data.Pos.Matrix.M[0][2], 60.0f);
}

TEST_F(TimelineSnapshot, MoveWithoutElementMovesTheListedObject)
{
    std::vector<Writer> f(3);
    f[1].PlaceObject2(MoveAt(7, 40));
    GMvSpriteDef* def = Build(f);
    ASSERT_NE(def, nullptr);
    GMvTimelineSnapshot snapshot(GMvTimelineSnapshot::Forward);
    snapshot.AddFrames(def, 1, 1);
    ASSERT_EQ(snapshot.GetElementCount(), 1u);
    EXPECT_EQ(snapshot.GetFirst()->PlaceType, GMvTimelineSnapshot::Place_Move);
    RecordingSprite sprite;
    snapshot.Execute(&sprite);
    ASSERT_EQ(sprite.Calls.size(), 1u);
    EXPECT_EQ(sprite.Calls[0].Op, "move");
    EXPECT_EQ(sprite.Calls[0].Data.Pos.Flags, 0x04);
}

TEST_F(TimelineSnapshot, SecondAddAtADepthTakesOverButKeepsThePlaceType)
{
    std::vector<Writer> f(5);
    f[1].PlaceObject2(MoveAt(3, 10));
    f[2].PlaceObject2(AddAt(3, 5, 20));
    f[3].PlaceObject2(AddAt(3, 6, 30));
    GMvSpriteDef* def = Build(f);
    ASSERT_NE(def, nullptr);
    GMvTimelineSnapshot snapshot(GMvTimelineSnapshot::Forward);
    snapshot.AddFrames(def, 1, 3);
    ASSERT_EQ(snapshot.GetElementCount(), 1u);
    EXPECT_EQ(snapshot.GetFirst()->PlaceType, GMvTimelineSnapshot::Place_Move);
    EXPECT_EQ(snapshot.GetFirst()->CreateFrame, 3u);
    RecordingSprite sprite;
    snapshot.Execute(&sprite);
    ASSERT_EQ(sprite.Calls.size(), 1u);
    EXPECT_EQ(sprite.Calls[0].Id, 6u);
    EXPECT_EQ(sprite.Calls[0].Data.Pos.Matrix.M[0][2], 30.0f);
}

TEST_F(TimelineSnapshot, ElementStorageIsReusedAcrossPages)
{
    // 120 adds and removes at one depth, then 120 depths: pages of 50 and
    // the free list keep every element distinct and in depth order.
    GMvTimelineSnapshot snapshot(GMvTimelineSnapshot::Backward);
    for (int i = 0; i < 120; ++i) snapshot.Drop(snapshot.Add(1));
    EXPECT_EQ(snapshot.GetElementCount(), 0u);
    for (int i = 119; i >= 0; --i) snapshot.Add(i % 2 ? i : 200 - i);
    EXPECT_EQ(snapshot.GetElementCount(), 120u);
    int last = -1;
    for (int d = 0; d <= 200; ++d)
        if (const auto* e = snapshot.FindAny(d)) {
            EXPECT_GT(d, last);
            EXPECT_EQ(e->Depth, d);
            last = d;
        }
    unsigned n = 0;
    for (const auto* e = snapshot.GetFirst(); e; e = e->pNext) ++n;
    EXPECT_EQ(n, 120u);
}

// Random timelines: 20 frames over 10 depths, every jump compared with a twin
// that plays each skipped frame.
TEST_F(TimelineSnapshot, EveryJumpEqualsPlayingTheSkippedFrames)
{
    constexpr int kFrames = 20, kDepths = 10;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
        // Which depths hold an object while the frames are written, so that
        // every record makes sense where it runs.
        std::vector<bool> used(kDepths + 1, false);
        std::vector<uint16_t> idAt(kDepths + 1, 0);
        Writer nested;
        for (int frame = 0; frame < kFrames; ++frame) {
            const int ops = pick(5);
            for (int op = 0; op < ops; ++op) {
                const uint16_t depth = uint16_t(1 + pick(kDepths));
                const uint16_t id = uint16_t(1 + pick(6));
                if (!used[depth]) {
                    Place p = AddAt(depth, id, pick(2000) - 1000, pick(3) == 0);
                    if (pick(2)) {
                        p.hasCxform = true;
                        p.cxform.hasAdd = true;
                        p.cxform.add[0] = pick(100);
                    }
                    if (pick(3) == 0) {
                        moviewriter::Matrix m;
                        m.translateX = pick(500);
                        nested.PlaceObject(id, depth, m);
                    } else if (pick(2)) {
                        nested.PlaceObject2(p);
                    } else {
                        p.hasBlendMode = pick(2) != 0;
                        p.blendMode = uint8_t(pick(16));
                        nested.PlaceObject3(p);
                    }
                    used[depth] = true;
                    idAt[depth] = id;
                    continue;
                }
                switch (pick(3)) {
                    case 0: {
                        Place m = MoveAt(depth, pick(2000) - 1000);
                        m.hasRatio = pick(2) != 0;
                        m.ratio = uint16_t(pick(65536));
                        m.hasMatrix = pick(3) != 0;
                        nested.PlaceObject2(m);
                        break;
                    }
                    case 1: {
                        Place r = ReplaceAt(depth, id);
                        r.hasClipDepth = pick(2) != 0;
                        r.clipDepth = uint16_t(pick(30));
                        nested.PlaceObject2(r);
                        idAt[depth] = id;
                        break;
                    }
                    default:
                        if (pick(2))
                            nested.RemoveObject2(depth);
                        else
                            nested.RemoveObject(idAt[depth], depth);
                        used[depth] = false;
                        break;
                }
            }
            nested.ShowFrame();
        }
        Log->Entries.clear();
        GMvSpriteDef* def = LoadSprite(nested, kFrames);
        ASSERT_NE(def, nullptr);
        ASSERT_TRUE(Log->Entries.empty());

        // twin[f]: the list after playing frames 0..f in turn.
        std::vector<ModelSprite> twin(kFrames);
        ModelSprite played;
        for (int f = 0; f < kFrames; ++f) {
            timelinetest::RunFrame(def, unsigned(f), &played);
            twin[size_t(f)] = played;
        }
        for (int target = 1; target < kFrames; ++target) {
            // Backward: from an emptied list through frames 0..target-1.
            ModelSprite back;
            GMvTimelineSnapshot bs(GMvTimelineSnapshot::Backward);
            bs.AddFrames(def, 0, unsigned(target - 1));
            bs.Execute(&back);
            EXPECT_EQ(back.List, twin[size_t(target - 1)].List)
                << "back to " << target << ": " << timelinetest::Describe(back.List) << " vs "
                << timelinetest::Describe(twin[size_t(target - 1)].List);
            // Forward from each earlier frame, skipping at least one.
            for (int from = 0; from + 1 < target; ++from) {
                ModelSprite fwd = twin[size_t(from)];
                fwd.Unloaded.clear();
                GMvTimelineSnapshot fs(GMvTimelineSnapshot::Forward);
                fs.AddFrames(def, unsigned(from + 1), unsigned(target - 1));
                fs.Execute(&fwd);
                EXPECT_EQ(fwd.List, twin[size_t(target - 1)].List)
                    << from << " -> " << target << ": " << timelinetest::Describe(fwd.List) << " vs "
                    << timelinetest::Describe(twin[size_t(target - 1)].List);
                // The same objects ran their unload handlers.
                ModelSprite stepped = twin[size_t(from)];
                stepped.Unloaded.clear();
                for (int f = from + 1; f < target; ++f) timelinetest::RunFrame(def, unsigned(f), &stepped);
                std::sort(fwd.Unloaded.begin(), fwd.Unloaded.end());
                std::sort(stepped.Unloaded.begin(), stepped.Unloaded.end());
                EXPECT_EQ(fwd.Unloaded, stepped.Unloaded) << from << " -> " << target;
            }
        }
    }
}

TEST_F(TimelineSnapshot, FramesBeyondTheLoadedOnesAreLeftOut)
{
    // Three ShowFrames where two are declared: all three are frames of the
    // sprite (movies play them), and the snapshot reads no further.
    Writer nested;
    nested.PlaceObject2(AddAt(1, 1, 0));
    nested.ShowFrame();
    nested.ShowFrame();
    nested.PlaceObject2(AddAt(2, 2, 0));
    nested.ShowFrame();
    GMvSpriteDef* def = LoadSprite(nested, 2);
    ASSERT_NE(def, nullptr);
    GMvTimelineSnapshot snapshot(GMvTimelineSnapshot::Backward);
    snapshot.AddFrames(def, 0, 1000);
    EXPECT_EQ(snapshot.GetElementCount(), 2u);
    GMvTimelineSnapshot none(GMvTimelineSnapshot::Forward);
    none.AddFrames(nullptr, 0, 5);
    none.AddFrames(def, 5, 2);
    EXPECT_EQ(none.GetElementCount(), 0u);
}
