// Sprite definitions and the display-list tags: what DefineSprite makes of
// its frames and labels, and what each place, remove and background record
// unpacks to and does on a sprite, for well-formed and hostile records.
#include "movieplayer/tags/timeline_fixture.h"

using moviewriter::ClipEvent;
using moviewriter::Place;
using moviewriter::Writer;
using timelinetest::RecordingSprite;

namespace {

// The first frame's first tag as a place tag.
GMvPlaceObjectBase* FirstPlace(const GMvTimelineDef* def)
{
    return dynamic_cast<GMvPlaceObjectBase*>(def->GetPlaylist(0).GetTag(0));
}

}  // namespace

TEST(TimelineWriter, PlaceObject2BytesMatchTheHandEncodedRecord)
{
    Place p;
    p.depth = 3;
    p.move = true;
    p.hasId = true;
    p.id = 7;
    p.hasMatrix = true;
    p.matrix.translateX = 40;
    p.matrix.translateY = -8;
    p.hasName = true;
    p.name = "ab";
    p.hasEvents = true;
    p.events.push_back({0x20000, 0x41, {0x07, 0x00}});
    // Flags 0xA7; matrix: no scale, no rotate, 7-bit translations 40 and -8
    // (00 00111 0101000 1111000, padded); name; clip actions with 32-bit bits.
    const std::vector<uint8_t> expected = {0xA7, 0x03, 0x00, 0x07, 0x00, 0x0E, 0xA3, 0xC0, 'a',  'b',  0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03,
                                           0x00, 0x00, 0x00, 0x41, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(moviewriter::PlaceObject2Body(p), expected);

    // The version 5 form: 16-bit event bits.
    Place q;
    q.depth = 1;
    q.hasEvents = true;
    q.events.push_back({0x4, 0, {0x00}});
    const std::vector<uint8_t> old = {0x80, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x04, 0x00,
                                      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(moviewriter::PlaceObject2Body(q, 5), old);

    Writer w;
    w.RemoveObject(0x102, 5);
    w.RemoveObject2(9);
    w.SetBackgroundColor(1, 2, 3);
    w.DefineSprite(4, 2, {0x40, 0x00});
    const std::vector<uint8_t> tags = {0x44, 0x01, 0x02, 0x01, 0x05, 0x00, 0x02, 0x07, 0x09, 0x00, 0x43,
                                       0x02, 0x01, 0x02, 0x03, 0xC6, 0x09, 0x04, 0x00, 0x02, 0x00, 0x40, 0x00};
    EXPECT_EQ(w.Take(), tags);
}

TEST_F(TimelineTest, WrittenPlaceRecordUnpacksToItsFields)
{
    Place p;
    p.depth = 3;
    p.move = true;
    p.hasId = true;
    p.id = 7;
    p.hasMatrix = true;
    p.matrix.translateX = 40;
    p.matrix.translateY = -8;
    p.hasRatio = true;
    p.ratio = 65535;
    p.hasName = true;
    p.name = "ab";
    p.hasClipDepth = true;
    p.clipDepth = 12;
    p.hasEvents = true;
    p.events.push_back({0x20000, 0x41, {0x07, 0x00}});
    p.events.push_back({0x6, 0, {0x96, 0x00}});
    Writer nested;
    nested.PlaceObject2(p);
    nested.ShowFrame();
    GMvSpriteDef* def = LoadSprite(nested, 1);
    ASSERT_NE(def, nullptr);
    GMvPlaceObjectBase* tag = FirstPlace(def);
    ASSERT_NE(tag, nullptr);
    GMvPlaceObjectUnpackedData d;
    tag->Unpack(d);
    EXPECT_EQ(d.Pos.Depth, 3);
    EXPECT_EQ(d.Pos.Id, 7u);
    EXPECT_EQ(d.Pos.Matrix.M[0][2], 40.0f);
    EXPECT_EQ(d.Pos.Matrix.M[1][2], -8.0f);
    EXPECT_EQ(d.Pos.Ratio, 1.0f);
    EXPECT_EQ(d.Pos.ClipDepth, 12);
    EXPECT_EQ(d.Pos.Flags, 0x02 | 0x04 | 0x10 | 0x40);
    EXPECT_STREQ(d.Name, "ab");
    EXPECT_EQ(d.PlaceType, 2);
    ASSERT_NE(d.EventHandlers, nullptr);
    ASSERT_EQ(d.EventHandlers->size(), 2u);
    const GMvSwfEvent& key = (*d.EventHandlers)[0];
    EXPECT_EQ(key.Event.Id, 0x20000u);
    EXPECT_EQ(key.Event.KeyCode, 0x41);
    ASSERT_EQ(key.ActionSize, 2u);
    EXPECT_EQ(key.pActions[0], 0x07);
    EXPECT_EQ((*d.EventHandlers)[1].Event.Id, 0x6u);
    EXPECT_EQ(tag->GetFlags(), 0x57u);
    // A second unpack reuses the events built by the first.
    GMvPlaceObjectUnpackedData again;
    tag->Unpack(again);
    EXPECT_EQ(again.EventHandlers, d.EventHandlers);
    EXPECT_EQ(tag->UnpackEventHandlers(), d.EventHandlers);
    EXPECT_TRUE(Log->Entries.empty());
}

TEST_F(TimelineTest, PlaceFlagsChooseAddReplaceOrMove)
{
    const struct {
        bool move, hasId;
        const char* op;
        uint32_t id;
    } cases[] = {
        {false, true, "add", 9},      // 0x06
        {true, true, "replace", 9},   // 0x03
        {true, false, "move", 0x40000},  // 0x01
        {false, false, "add", 0x40000},  // 0x00: an add naming no character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        for (int kind : {26, 70}) {
            Place p;
            p.depth = 4;
            p.move = c.move;
            p.hasId = c.hasId;
            p.id = 9;
            p.hasMatrix = c.hasId;
            Writer nested;
            if (kind == 26)
                nested.PlaceObject2(p);
            else
                nested.PlaceObject3(p);
            nested.ShowFrame();
            GMvSpriteDef* def = LoadSprite(nested, 1);
            ASSERT_NE(def, nullptr);
            RecordingSprite sprite;
            timelinetest::RunFrame(def, 0, &sprite);
            ASSERT_EQ(sprite.Calls.size(), 1u);
            EXPECT_EQ(sprite.Calls[0].Op, c.op);
            EXPECT_EQ(sprite.Calls[0].Id, c.id);
            EXPECT_EQ(sprite.Calls[0].Depth, 4);
            if (sprite.Calls[0].Op == "add") {
                EXPECT_EQ(sprite.Calls[0].CreateFrame, GMvTimelineSprite::CurrentFrame);
                EXPECT_EQ(sprite.Calls[0].PlaceFlags, 4u);
            }
        }
    }
}

TEST_F(TimelineTest, EventBitWidthFollowsTheFileVersion)
{
    // Written for version 5: reserved, union 0x0004, one unload event of one
    // action byte, end.
    Place p;
    p.depth = 2;
    p.hasId = true;
    p.id = 3;
    p.hasEvents = true;
    p.events.push_back({0x4, 0, {0x00}});
    const std::vector<uint8_t> body = moviewriter::PlaceObject2Body(p, 5);
    for (uint8_t version : {5, 6}) {
        SCOPED_TRACE(int(version));
        Writer nested;
        nested.Tag(26, body);
        nested.ShowFrame();
        Log->Entries.clear();
        GMvSpriteDef* def = LoadSprite(nested, 1, version);
        ASSERT_NE(def, nullptr);
        GMvPlaceObjectBase* tag = FirstPlace(def);
        ASSERT_NE(tag, nullptr);
        const GMvSwfEventArray* events = tag->UnpackEventHandlers();
        ASSERT_NE(events, nullptr);
        if (version == 5) {
            ASSERT_EQ(events->size(), 1u);
            EXPECT_EQ((*events)[0].Event.Id, 0x4u);
            EXPECT_EQ((*events)[0].ActionSize, 1u);
            EXPECT_TRUE(Log->Entries.empty());
        } else {
            // Read 32 bits wide the same bytes give bits 0x00040004 and a
            // size running past the record: the list ends there, logged once.
            EXPECT_TRUE(events->empty());
            EXPECT_EQ(CountErrors("clip"), 1u);
        }
    }
}

TEST_F(TimelineTest, HostileClipEventsEndTheListWithOneLine)
{
    const struct {
        const char* what;
        ClipEvent bad;
        const char* message;
    } cases[] = {
        {"key press of size 0", {0x20000, 0x41, {}, 0}, "has no key"},
        {"size past the record", {0x2, 0, {0x00}, 1000}, "runs past the record"},
        {"size of all ones", {0x2, 0, {0x00}, 0xFFFFFFFF}, "runs past the record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Place p;
        p.depth = 1;
        p.hasId = true;
        p.id = 2;
        p.hasEvents = true;
        p.events.push_back({0x20000, 0x20, {1, 2, 3, 4}});  // size 5: key and 4 action bytes
        p.events.push_back(c.bad);
        p.events.push_back({0x1, 0, {0x00}});
        Writer nested;
        nested.PlaceObject2(p);
        nested.ShowFrame();
        Log->Entries.clear();
        GMvSpriteDef* def = LoadSprite(nested, 1);
        ASSERT_NE(def, nullptr);
        GMvPlaceObjectBase* tag = FirstPlace(def);
        ASSERT_NE(tag, nullptr);
        const GMvSwfEventArray* events = tag->UnpackEventHandlers();
        ASSERT_NE(events, nullptr);
        ASSERT_EQ(events->size(), 1u);
        EXPECT_EQ((*events)[0].Event.KeyCode, 0x20);
        ASSERT_EQ((*events)[0].ActionSize, 4u);
        EXPECT_EQ((*events)[0].pActions[3], 4);
        EXPECT_EQ(CountErrors(c.message), 1u);
        EXPECT_EQ(Log->Entries.size(), 1u);
    }
}

TEST_F(TimelineTest, TruncatedPlaceRecordsAreRefusedWithALine)
{
    const struct {
        const char* what;
        int code;
        std::vector<uint8_t> body;
        const char* message;
    } cases[] = {
        {"PlaceObject2 without depth", 26, {0x02, 0x01}, "shorter than"},
        {"PlaceObject2 id missing", 26, {0x02, 0x01, 0x00}, "run past"},
        {"PlaceObject2 matrix missing", 26, {0x06, 0x01, 0x00, 0x05, 0x00}, "run past"},
        {"PlaceObject2 wide matrix cut", 26, {0x04, 0x01, 0x00, 0xFF, 0xFF}, "run past"},
        {"PlaceObject2 name without end", 26, {0x20, 0x01, 0x00, 'a', 'b'}, "name has no end"},
        {"PlaceObject2 clip depth cut", 26, {0x40, 0x01, 0x00, 0x05}, "run past"},
        {"PlaceObject3 unknown filter", 70, {0x00, 0x01, 0x01, 0x00, 0x01, 0x09}, "filter list"},
        {"PlaceObject3 filter cut", 70, {0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00}, "filter list"},
        {"PlaceObject3 blend cut", 70, {0x00, 0x02, 0x01, 0x00}, "run past"},
        {"PlaceObject3 class name without end", 70, {0x00, 0x08, 0x01, 0x00, 'C'}, "class name"},
        {"PlaceObject short", 4, {0x01, 0x00, 0x02}, "shorter than"},
        {"PlaceObject matrix cut", 4, {0x01, 0x00, 0x02, 0x00, 0xFF}, "runs past"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Writer nested;
        nested.Tag(c.code, c.body);
        nested.RemoveObject2(7);
        nested.ShowFrame();
        Log->Entries.clear();
        GMvSpriteDef* def = LoadSprite(nested, 1);
        ASSERT_NE(def, nullptr);
        // The bad record is left out; the frame keeps the rest.
        ASSERT_EQ(def->GetPlaylist(0).GetTagCount(), 1u);
        EXPECT_NE(dynamic_cast<GMvRemoveObject2*>(def->GetPlaylist(0).GetTag(0)), nullptr);
        EXPECT_EQ(CountErrors(c.message), 1u);
    }
}

TEST_F(TimelineTest, ShortRemoveAndBackgroundTagsAreRefused)
{
    Writer nested;
    nested.Tag(5, {1, 0, 2});
    nested.Tag(28, {1});
    nested.Tag(9, {1, 2});
    nested.ShowFrame();
    GMvSpriteDef* def = LoadSprite(nested, 1);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->GetPlaylist(0).GetTagCount(), 0u);
    EXPECT_EQ(CountErrors("too short"), 3u);
}

TEST_F(TimelineTest, PlaceObject3BlendModesFiltersAndClassNames)
{
    const struct {
        uint8_t blend, expected;
    } blends[] = {{0, 1}, {1, 1}, {5, 5}, {14, 14}, {15, 1}, {255, 1}};
    for (const auto& b : blends) {
        SCOPED_TRACE(int(b.blend));
        Place p;
        p.depth = 6;
        p.hasId = true;
        p.id = 8;
        p.hasClassName = true;
        p.className = "pkg.Thing";
        // A blur and a gradient glow of two colours: 1 + (1 + 9) + (1 + 1 + 10 + 19).
        p.hasFilters = true;
        p.filters = {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 4, 2};
        p.filters.resize(p.filters.size() + 10 + 19, 0);
        p.hasBlendMode = true;
        p.blendMode = b.blend;
        p.hasCacheAsBitmap = true;
        p.hasName = true;
        p.name = "n";
        Writer nested;
        nested.PlaceObject3(p);
        nested.ShowFrame();
        Log->Entries.clear();
        GMvSpriteDef* def = LoadSprite(nested, 1);
        ASSERT_NE(def, nullptr);
        GMvPlaceObjectBase* tag = FirstPlace(def);
        ASSERT_NE(tag, nullptr);
        GMvPlaceObjectUnpackedData d;
        tag->Unpack(d);
        EXPECT_EQ(d.Pos.Id, 8u);
        EXPECT_EQ(d.Pos.BlendMode, b.expected);
        EXPECT_STREQ(d.Name, "n");
        EXPECT_EQ(d.FiltersSize, p.filters.size());
        ASSERT_NE(d.pFilters, nullptr);
        EXPECT_EQ(d.pFilters[0], 2);
        EXPECT_EQ(d.Pos.Flags, 0x02 | 0x20 | 0x80);
        EXPECT_EQ(tag->GetFlags(), 0x02u | 0x20u | 0x80u);
        EXPECT_TRUE(Log->Entries.empty());
    }
}

TEST_F(TimelineTest, PlaceObjectAddsWithOrWithoutColourTransform)
{
    moviewriter::Matrix m;
    m.translateX = 100;
    moviewriter::Cxform cx;
    cx.hasAdd = true;
    cx.add[0] = 10;
    Writer nested;
    nested.PlaceObject(3, 1, m);
    nested.PlaceObject(3, 2, m, &cx);
    nested.ShowFrame();
    GMvSpriteDef* def = LoadSprite(nested, 1);
    ASSERT_NE(def, nullptr);
    RecordingSprite sprite;
    timelinetest::RunFrame(def, 0, &sprite);
    ASSERT_EQ(sprite.Calls.size(), 2u);
    for (const auto& c : sprite.Calls) EXPECT_EQ(c.Op, "add");
    EXPECT_EQ(sprite.Calls[0].Data.Pos.Flags, 0x07);
    EXPECT_EQ(sprite.Calls[1].Data.Pos.Flags, 0x0F);
    EXPECT_EQ(sprite.Calls[1].Depth, 2);
    EXPECT_EQ(sprite.Calls[1].Data.Pos.Cxform.M[0][1], 10.0f);
    EXPECT_EQ(sprite.Calls[0].Data.Pos.Matrix.M[0][2], 100.0f);
}

TEST_F(TimelineTest, RemoveTagsNameTheirCharacterOrAny)
{
    Writer nested;
    nested.RemoveObject(12, 3);
    nested.RemoveObject2(4);
    nested.ShowFrame();
    GMvSpriteDef* def = LoadSprite(nested, 1);
    ASSERT_NE(def, nullptr);
    RecordingSprite sprite;
    timelinetest::RunFrame(def, 0, &sprite);
    ASSERT_EQ(sprite.Calls.size(), 2u);
    EXPECT_EQ(sprite.Calls[0].Op, "remove");
    EXPECT_EQ(sprite.Calls[0].Depth, 3);
    EXPECT_EQ(sprite.Calls[0].Id, 12u);
    EXPECT_EQ(sprite.Calls[1].Depth, 4);
    EXPECT_EQ(sprite.Calls[1].Id, 0x40000u);
}

TEST_F(TimelineTest, OnlyLevelZerosFirstBackgroundTagApplies)
{
    Writer nested;
    nested.SetBackgroundColor(10, 20, 30);
    nested.SetBackgroundColor(40, 50, 60);
    nested.ShowFrame();
    GMvSpriteDef* def = LoadSprite(nested, 1);
    ASSERT_NE(def, nullptr);
    RecordingSprite level0;
    level0.BackgroundAlpha = 0.5f;
    timelinetest::RunFrame(def, 0, &level0);
    ASSERT_EQ(level0.Calls.size(), 1u);
    EXPECT_EQ(level0.Calls[0].Color.GetRed(), 10u);
    EXPECT_EQ(level0.Calls[0].Color.GetBlue(), 30u);
    EXPECT_EQ(level0.Calls[0].Color.GetAlpha(), 128u);  // 0.5 * 255 + 0.5
    EXPECT_TRUE(level0.BackgroundApplied);

    RecordingSprite clip;
    clip.Level = 1;
    timelinetest::RunFrame(def, 0, &clip);
    EXPECT_TRUE(clip.Calls.empty());
    EXPECT_FALSE(clip.BackgroundApplied);
}

// DefineSprite

TEST_F(TimelineTest, SpriteFramesFollowTheShowFrameTags)
{
    const struct {
        const char* what;
        uint16_t declared;
        int showFrames;
        bool trailing;  // a tag after the last ShowFrame
        unsigned frameCount, loadingFrame, entries, extraErrors;
    } cases[] = {
        {"count 0, one frame", 0, 1, false, 1, 1, 1, 0},
        // Frames past the declared count are kept and counted.
        {"2 declared, 3 shown", 2, 3, false, 3, 3, 3, 1},
        // Tags after the last ShowFrame are one more frame.
        {"3 declared, 2 shown and trailing tags", 3, 2, true, 3, 3, 3, 0},
        {"1 declared, 1 shown and trailing tags", 1, 1, true, 2, 2, 2, 1},
        {"5 declared, none shown", 5, 0, false, 5, 0, 0, 0},
        // Fewer frames than declared, read whole: the count is what it holds.
        {"4 declared, 2 shown", 4, 2, false, 2, 2, 2, 0},
        {"7 declared, 3 shown and trailing tags", 7, 3, true, 4, 4, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Writer nested;
        for (int f = 0; f < c.showFrames; ++f) {
            nested.RemoveObject2(uint16_t(f + 1));
            nested.ShowFrame();
        }
        if (c.trailing) nested.RemoveObject2(99);
        Log->Entries.clear();
        GMvSpriteDef* def = LoadSprite(nested, c.declared);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->GetFrameCount(), c.frameCount);
        EXPECT_EQ(def->GetLoadingFrame(), c.loadingFrame);
        EXPECT_EQ(def->GetPlaylistSize(), c.entries);
        EXPECT_EQ(CountErrors("An extra frame is found for sprite id = 1"), c.extraErrors);
        for (int f = 0; f < c.showFrames; ++f) {
            auto* r = dynamic_cast<GMvRemoveObject2*>(def->GetPlaylist(unsigned(f)).GetTag(0));
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->Depth, f + 1);
        }
        if (c.trailing) {
            auto* r = dynamic_cast<GMvRemoveObject2*>(def->GetPlaylist(unsigned(c.showFrames)).GetTag(0));
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->Depth, 99);
        }
        EXPECT_EQ(def->GetId(), 1u);
        // Movie-like queries answer the containing movie's.
        EXPECT_EQ(def->GetVersion(), 8u);
        EXPECT_EQ(def->GetFrameRate(), 24.0f);
        EXPECT_STREQ(def->GetFileURL(), DataDef->GetFileURL());
        EXPECT_EQ(def->GetFileBytes(), Data()->GetHeader().FileLength);
        EXPECT_EQ(def->GetWidth(), 1.0f);
    }
    Log->Entries.clear();
    Writer extra;
    extra.ShowFrame();
    extra.ShowFrame();
    extra.ShowFrame();
    LoadSprite(extra, 2);
    EXPECT_EQ(CountErrors("framecnt = 2, actual frames = 3"), 1u);
}

TEST_F(TimelineTest, SpriteReadsPastAnEndTagToItsOwnEnd)
{
    // An end tag inside the body does not stop the read: the tag's length does.
    Writer nested;
    nested.RemoveObject2(1);
    nested.ShowFrame();
    nested.End();
    nested.RemoveObject2(2);
    nested.ShowFrame();
    GMvSpriteDef* def = LoadSprite(nested, 2);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->GetLoadingFrame(), 2u);
    auto* r = dynamic_cast<GMvRemoveObject2*>(def->GetPlaylist(1).GetTag(0));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Depth, 2);
}

TEST_F(TimelineTest, NestedSpriteIsRefusedAndTheOuterFramesStay)
{
    Writer inner;
    inner.RemoveObject2(5);
    inner.ShowFrame();
    inner.End();
    Writer nested;
    nested.RemoveObject2(1);
    nested.DefineSprite(2, 1, inner.Take());
    nested.ShowFrame();
    nested.RemoveObject2(3);
    nested.ShowFrame();
    GMvSpriteDef* def = LoadSprite(nested, 2);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(Resource(2), nullptr);
    EXPECT_EQ(CountErrors("sprite 1 defines sprite 2 inside itself"), 1u);
    EXPECT_EQ(def->GetLoadingFrame(), 2u);
    EXPECT_EQ(def->GetPlaylist(0).GetTagCount(), 1u);
    auto* r = dynamic_cast<GMvRemoveObject2*>(def->GetPlaylist(1).GetTag(0));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Depth, 3);
}

TEST_F(TimelineTest, FrameLabelsAndButtonLabels)
{
    Writer nested;
    nested.FrameLabel("Intro");
    nested.ShowFrame();
    nested.FrameLabel("_over");
    nested.FrameLabel("_Over");
    nested.ShowFrame();
    nested.FrameLabel("_down");
    nested.FrameLabel("3");
    nested.ShowFrame();
    nested.FrameLabel("intro");
    nested.FrameLabel("dup");
    nested.ShowFrame();
    nested.FrameLabel("dup");
    nested.ShowFrame();
    GMvSpriteDef* def = LoadSprite(nested, 5);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->GetButtonLabelFlags(), 0x06);

    unsigned frame = 99;
    ASSERT_TRUE(def->GetLabeledFrame("INTRO", &frame, false));
    EXPECT_TRUE(frame == 0 || frame == 3) << frame;
    const struct {
        const char* label;
        bool translate;
        bool found;
        unsigned frame;
    } lookups[] = {
        {"3", true, true, 2},       // a number is a one-based frame
        {"3", false, true, 2},      // else it is the label "3"
        {"4", false, false, 0},     // no such label
        {"_OVER", false, true, 1},  // any case finds "_over" or "_Over", both frame 1
        {"dup", false, true, 4},    // the later frame wins
        {"", true, false, 0},
        {nullptr, true, false, 0},
    };
    for (const auto& l : lookups) {
        SCOPED_TRACE(l.label ? l.label : "(null)");
        frame = 99;
        EXPECT_EQ(def->GetLabeledFrame(l.label, &frame, l.translate), l.found);
        if (l.found) {
            EXPECT_EQ(frame, l.frame);
        }
    }
    EXPECT_EQ(CountErrors("AddFrameName(4, 'dup') -- frame name already assigned to frame 3; overriding"), 1u);

    // Button labels are matched exactly: other letter cases set no bit.
    Writer cased;
    cased.FrameLabel("_Up");
    cased.ShowFrame();
    cased.FrameLabel("_Over");
    cased.ShowFrame();
    cased.FrameLabel("_DOWN");
    cased.ShowFrame();
    GMvSpriteDef* other = LoadSprite(cased, 3);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetButtonLabelFlags(), 0u);
    Writer up;
    up.FrameLabel("_up");
    up.ShowFrame();
    GMvSpriteDef* upOnly = LoadSprite(up, 1);
    ASSERT_NE(upOnly, nullptr);
    EXPECT_EQ(upOnly->GetButtonLabelFlags(), 0x01u);
}

TEST_F(TimelineTest, EmptyClipHasOneEmptyFrame)
{
    Writer nested;
    nested.ShowFrame();
    LoadSprite(nested, 1);
    auto* empty = dynamic_cast<GMvSpriteDef*>(Resource(0x10001));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetFrameCount(), 1u);
    EXPECT_EQ(empty->GetPlaylist(0).GetTagCount(), 0u);
    GMvTimelineDef::Frame init;
    EXPECT_FALSE(empty->GetInitActions(&init, 0));
}

TEST_F(TimelineTest, OtherTagsRunOnTheSpriteItself)
{
    struct CountingTag : GASExecuteTag {
        void Execute(GMvSprite* sprite) override
        {
            ++Runs;
            Seen = sprite;
        }
        int Runs = 0;
        GMvSprite* Seen = reinterpret_cast<GMvSprite*>(this);
    } tag;
    RecordingSprite sprite;
    tag.ExecuteOn(&sprite);
    EXPECT_EQ(tag.Runs, 1);
    EXPECT_EQ(tag.Seen, sprite.GetSprite());
    EXPECT_TRUE(sprite.Calls.empty());
    tag.ExecuteOn(nullptr);
    EXPECT_EQ(tag.Runs, 1);
}
