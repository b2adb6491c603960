#include <string>
#include <vector>

#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/tags/button_def.h"
#include "movieplayer/tags/tag_test_fixture.h"
#include "movieplayer/textlayout/text_filter.h"
#include "tools/movie/movie_button_writer.h"

using moviewriter::ButtonCondAction;
using moviewriter::ButtonFilter;
using moviewriter::ButtonRecord;
using moviewriter::ButtonSoundEntry;
using moviewriter::Writer;

namespace {

ButtonRecord Rec(uint16_t character, uint16_t layer, uint8_t states = 0x01)
{
    ButtonRecord r;
    r.characterId = character;
    r.layer = layer;
    r.states = states;
    return r;
}

std::vector<uint8_t> CodeBytes(const GMvButtonAction& a, size_t block = 0)
{
    if (block >= a.Actions.size()) return {};
    const GASActionBufferData* d = a.Actions[block].GetPtr();
    return std::vector<uint8_t>(d->GetBufferPtr(), d->GetBufferPtr() + d->GetLength());
}

const char* const SoundWarning =
    "GMvButtonCharacterDef::Read: Audio library is not set. Skipping sound definitions.";

}  // namespace

// Button tags read through the movie's tag tables, without an audio state.
class ButtonTags : public TagLoadTest {
protected:
    GMvButtonCharacterDefImpl* Button(uint32_t id) const
    {
        return dynamic_cast<GMvButtonCharacterDefImpl*>(Resource(id));
    }
    GMvButtonCharacterDefImpl* LoadOne(int tag, const std::vector<uint8_t>& body, uint32_t id = 5)
    {
        Writer w;
        w.Tag(tag, body);
        w.ShowFrame();
        Load(Movie(w));
        return Button(id);
    }
    unsigned Errors() const
    {
        unsigned n = 0;
        for (const auto& e : Log->Entries) n += e.Type == GMvLog::Log_Error;
        return n;
    }
};

TEST_F(ButtonTags, DefineButtonRoundTrip)
{
    // Layers 3, 1, 2, 1: the array is sorted, equal layers in file order.
    std::vector<ButtonRecord> records = {Rec(10, 3, 0x01), Rec(11, 1, 0x02), Rec(12, 2, 0x04), Rec(13, 1, 0x08)};
    records[0].matrix.translateX = 400;
    records[0].matrix.translateY = -60;
    records[2].matrix.hasScale = true;
    records[2].matrix.scaleX = 2 * 65536;
    records[2].matrix.scaleY = 65536 / 2;
    const std::vector<uint8_t> code = {0x96, 0x03, 0x00, 0x00, 0x61, 0x00, 0x26, 0x00};
    GMvButtonCharacterDefImpl* button = LoadOne(7, moviewriter::DefineButtonBody(5, records, code));
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->Records.size(), 4u);

    struct Expect {
        uint32_t id;
        uint16_t layer;
        uint8_t flags;
    };
    // File state bits map reversed: up 0x01 -> 0x08, over 0x02 -> 0x04, down 0x04 -> 0x02, hit 0x08 -> 0x01.
    const Expect expect[] = {{11, 1, 0x04}, {13, 1, 0x01}, {12, 2, 0x02}, {10, 3, 0x08}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const GMvButtonRecord& r = button->Records[i];
        EXPECT_EQ(r.CharacterId, expect[i].id);
        EXPECT_EQ(r.Layer, expect[i].layer);
        EXPECT_EQ(r.Flags, expect[i].flags);
        EXPECT_EQ(r.BlendMode, 0u);
        EXPECT_EQ(r.pFilter.GetPtr(), nullptr);
        EXPECT_TRUE(r.Cxform.IsIdentity());
    }
    EXPECT_FLOAT_EQ(button->Records[3].Matrix.GetX(), 400.0f);
    EXPECT_FLOAT_EQ(button->Records[3].Matrix.GetY(), -60.0f);
    EXPECT_FLOAT_EQ(button->Records[2].Matrix.M[0][0], 2.0f);
    EXPECT_FLOAT_EQ(button->Records[2].Matrix.M[1][1], 0.5f);

    // The rest of the tag is one release action.
    ASSERT_EQ(button->ButtonActions.size(), 1u);
    EXPECT_EQ(button->ButtonActions[0].Conditions, uint32_t(GMvButtonAction::OverDownToOverUp));
    ASSERT_EQ(button->ButtonActions[0].Actions.size(), 1u);
    EXPECT_EQ(CodeBytes(button->ButtonActions[0]), code);
    EXPECT_FALSE(button->TrackAsMenu);
    EXPECT_EQ(button->GetResourceTypeCode(), 0x8100u);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(ButtonTags, DefineButtonWithoutCodeHasOneEmptyAction)
{
    GMvButtonCharacterDefImpl* button = LoadOne(7, moviewriter::DefineButtonBody(5, {Rec(1, 1)}, {}));
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->ButtonActions.size(), 1u);
    EXPECT_TRUE(button->ButtonActions[0].Actions.empty());
    EXPECT_EQ(button->ButtonActions[0].Conditions, 0u);
}

TEST_F(ButtonTags, DefineButton2RecordsAndActions)
{
    std::vector<ButtonRecord> records = {Rec(20, 2), Rec(21, 1), Rec(22, 3), Rec(23, 4)};
    records[0].blendMode = 0;   // becomes 1
    records[1].blendMode = 15;  // becomes 1
    records[2].blendMode = 14;  // kept
    records[0].cxform.hasAdd = true;
    records[0].cxform.add[0] = 10;
    records[0].cxform.add[3] = -20;
    // A blur (4.0 by 2.5, one pass) is kept and folded into the record's
    // filter; a bevel and a convolution are read past.
    records[1].filters = std::vector<ButtonFilter>{{3, {}},
                                                   {1, {0x00, 0x00, 0x04, 0x00, 0x00, 0x80, 0x02, 0x00, 0x08}},
                                                   {5, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
    records[3].filters = std::vector<ButtonFilter>{{6, {}}};  // nothing kept: no filter
    const uint16_t keyEnter = uint16_t((13 << GMvButtonAction::KeyPressShift) | GMvButtonAction::OverUpToOverDown);
    const std::vector<ButtonCondAction> actions = {
        {GMvButtonAction::IdleToOverUp, {0x07, 0x00}, std::nullopt},
        {keyEnter, {}, std::nullopt},
        {GMvButtonAction::OutDownToIdle, {0x06, 0x00, 0x00}, std::nullopt},  // the last: size 0
    };
    GMvButtonCharacterDefImpl* button = LoadOne(34, moviewriter::DefineButton2Body(5, 0x02, records, actions));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->TrackAsMenu);  // the whole byte, not bit 0
    ASSERT_EQ(button->Records.size(), 4u);
    EXPECT_EQ(button->Records[0].CharacterId, 21u);
    EXPECT_EQ(button->Records[0].BlendMode, 1u);
    ASSERT_NE(button->Records[0].pFilter.GetPtr(), nullptr);
    EXPECT_EQ(button->Records[0].pFilter->BlurX, 0x40);  // 4.4 units
    EXPECT_EQ(button->Records[0].pFilter->BlurY, 0x28);
    EXPECT_EQ(button->Records[1].CharacterId, 20u);
    EXPECT_EQ(button->Records[1].BlendMode, 1u);
    EXPECT_FLOAT_EQ(button->Records[1].Cxform.M[0][1], 10.0f);
    EXPECT_FLOAT_EQ(button->Records[1].Cxform.M[3][1], -20.0f);
    EXPECT_EQ(button->Records[2].BlendMode, 14u);
    EXPECT_EQ(button->Records[3].BlendMode, 0u);
    EXPECT_EQ(button->Records[3].pFilter.GetPtr(), nullptr);

    ASSERT_EQ(button->ButtonActions.size(), 3u);
    EXPECT_EQ(button->ButtonActions[0].Conditions, 0x0001u);
    EXPECT_EQ(CodeBytes(button->ButtonActions[0]), (std::vector<uint8_t>{0x07, 0x00}));
    EXPECT_EQ(button->ButtonActions[0].GetKeyCode(), 0u);
    EXPECT_EQ(button->ButtonActions[1].Conditions, keyEnter);
    EXPECT_EQ(button->ButtonActions[1].GetKeyCode(), 13u);
    EXPECT_EQ(CodeBytes(button->ButtonActions[1]), std::vector<uint8_t>{});
    EXPECT_EQ(button->ButtonActions[2].Conditions, 0x0040u);
    EXPECT_EQ(CodeBytes(button->ButtonActions[2]), (std::vector<uint8_t>{0x06, 0x00, 0x00}));
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(ButtonTags, KeyCodesOfConditionWords)
{
    const struct {
        uint32_t word;
        unsigned key;
    } cases[] = {{0x0000, 0}, {0x00FF, 0}, {0x0200, 1}, {0x1A08, 13}, {0xFE00, 127}, {0xFFFF, 127}, {0x4100, 32}};
    for (const auto& c : cases) {
        GMvButtonAction a;
        a.Conditions = c.word;
        EXPECT_EQ(a.GetKeyCode(), c.key) << std::hex << c.word;
    }
}

// The chain of condition actions: whatever breaks it ends the list with one
// log line and keeps the actions before the break and the records.
TEST_F(ButtonTags, ConditionActionChain)
{
    const std::vector<uint8_t> code = {0x07, 0x00};
    const std::vector<ButtonRecord> records = {Rec(1, 1)};
    // The records take 2 (offset field) + 7 bytes (flags, id, layer, matrix, cxform, end).
    struct Case {
        const char* name;
        std::optional<uint16_t> offset;
        std::vector<std::optional<uint16_t>> sizes;  // per action, nullopt: the writer's
        size_t actions;
        unsigned errors;
    };
    const Case cases[] = {
        {"offset 0: none", uint16_t(0), {std::nullopt, std::nullopt}, 0, 0},
        {"chain", std::nullopt, {std::nullopt, std::nullopt, std::nullopt}, 3, 0},
        {"offset past the tag", uint16_t(400), {std::nullopt}, 0, 1},
        {"offset into the records", uint16_t(2), {std::nullopt}, 0, 1},
        {"size 1", std::nullopt, {uint16_t(1), std::nullopt}, 0, 1},
        {"size 2 loops on itself", std::nullopt, {std::nullopt, uint16_t(2), std::nullopt}, 1, 1},
        {"size 3", std::nullopt, {uint16_t(3)}, 0, 1},
        {"size past the tag", std::nullopt, {uint16_t(200), std::nullopt}, 0, 1},
        {"last with a size", std::nullopt, {std::nullopt, uint16_t(6)}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::vector<ButtonCondAction> actions;
        for (const auto& size : c.sizes) actions.push_back({0x0008, code, size});
        GMvButtonCharacterDefImpl* button =
            LoadOne(34, moviewriter::DefineButton2Body(5, 0, records, actions, c.offset));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->Records.size(), 1u);
        EXPECT_EQ(button->ButtonActions.size(), c.actions);
        for (const GMvButtonAction& a : button->ButtonActions) EXPECT_EQ(CodeBytes(a), code);
        EXPECT_EQ(Errors(), c.errors);
    }
}

// Every prefix of a valid body, and bodies with hostile counts: the load
// finishes, and a button whose records are cut is dropped with a log line.
TEST_F(ButtonTags, TruncatedAndHostileBodies)
{
    std::vector<ButtonRecord> records = {Rec(1, 1), Rec(2, 2)};
    records[1].filters = std::vector<ButtonFilter>{{0, {}}, {2, {}}};
    records[1].blendMode = 3;
    const std::vector<ButtonCondAction> actions = {{0x0008, {0x07, 0x00}, std::nullopt},
                                                   {0x0001, {0x06, 0x00}, std::nullopt}};
    for (int tag : {7, 34}) {
        const std::vector<uint8_t> full = tag == 7 ? moviewriter::DefineButtonBody(5, records, {0x07, 0x00})
                                                   : moviewriter::DefineButton2Body(5, 1, records, actions);
        // Where the records end: after the flags byte of value 0 following the records.
        for (size_t cut = 0; cut < full.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "tag " << tag << " cut " << cut);
            TearDown();
            SetUp();
            std::vector<uint8_t> body(full.begin(), full.begin() + long(cut));
            GMvButtonCharacterDefImpl* button = LoadOne(tag, body);
            if (!button) {
                EXPECT_GE(Errors(), 1u);
                continue;
            }
            EXPECT_EQ(button->Records.size(), 2u);
            EXPECT_LE(button->ButtonActions.size(), 2u);
        }
    }

    const struct {
        const char* name;
        std::vector<uint8_t> body;
    } hostile[] = {
        {"no end byte", {5, 0, 0x01, 1, 0, 1, 0, 0x00}},
        {"filter count 255 with one filter", {5, 0, 0x11, 1, 0, 1, 0, 0x00, 255, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"unknown filter kind", {5, 0, 0x11, 1, 0, 1, 0, 0x00, 1, 9, 0, 0, 0}},
        {"huge convolution", {5, 0, 0x11, 1, 0, 1, 0, 0x00, 1, 5, 255, 255, 0, 0, 0, 0}},
        {"gradient glow of 255 colours", {5, 0, 0x11, 1, 0, 1, 0, 0x00, 1, 4, 255, 0, 0}},
        {"blend byte missing", {5, 0, 0x21, 1, 0, 1, 0, 0x00}},
        {"matrix past the tag", {5, 0, 0x01, 1, 0, 1, 0, 0xF8}},
    };
    for (const auto& h : hostile) {
        SCOPED_TRACE(h.name);
        TearDown();
        SetUp();
        EXPECT_EQ(LoadOne(7, h.body), nullptr);
        EXPECT_GE(Errors(), 1u);
    }
}

// Without an audio state a DefineButtonSound is read past entry by entry.
TEST_F(ButtonTags, ButtonSoundWithoutAudio)
{
    struct Case {
        const char* name;
        uint16_t button;
        ButtonSoundEntry entries[4];
        int cut;  // bytes taken off the end
        unsigned warnings, errors;
    };
    const Case cases[] = {
        {"every field", 5, {{0, 0, 0}, {9, 0x0F, 2}, {9, 0x30, 0}, {0, 0, 0}}, 0, 1, 0},
        {"no sound in any slot", 5, {}, 0, 1, 0},
        {"an envelope cut short", 5, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {9, 0x08, 3}}, 1, 0, 1},
        {"a slot missing", 5, {}, 2, 0, 1},
        {"an unknown button", 6, {}, 0, 0, 1},
        {"a shape, not a button", 7, {{9, 0, 0}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Writer w;
        w.Tag(7, moviewriter::DefineButtonBody(5, {Rec(7, 1)}, {}));
        Shape(w, 7);
        std::vector<uint8_t> body = moviewriter::DefineButtonSoundBody(c.button, c.entries);
        body.resize(body.size() - size_t(c.cut));
        w.Tag(17, body);
        w.ShowFrame();
        Load(Movie(w));
        EXPECT_EQ(Count(GMvLog::Log_ScriptWarning, SoundWarning), c.warnings);
        EXPECT_EQ(Errors(), c.errors);
        ASSERT_NE(Button(5), nullptr);
        EXPECT_EQ(Button(5)->GetSoundDef(), nullptr);
    }
}

TEST_F(ButtonTags, ButtonInsideSpriteIsNotRegistered)
{
    Writer nested;
    nested.Tag(34, moviewriter::DefineButton2Body(5, 0, {Rec(1, 1)}, {}));
    nested.ShowFrame();
    Writer w;
    Sprite(w, 8, 1, nested);
    w.ShowFrame();
    Load(Movie(w));
    EXPECT_EQ(Resource(5), nullptr);
    EXPECT_NE(Resource(8), nullptr);
}

// A button lives under a script character; without one there is none.
TEST_F(ButtonTags, InstancesWithoutAParentAreNull)
{
    GMvButtonCharacterDefImpl* button = LoadOne(34, moviewriter::DefineButton2Body(5, 0, {Rec(1, 1)}, {}));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->CreateCharacterInstance(nullptr, 5, nullptr), nullptr);
    EXPECT_EQ(button->CreateCharacterInstance(nullptr, 5, nullptr), nullptr);
}
