#include <typeinfo>

#include "movieplayer/fonts/font_compacted.h"
#include "movieplayer/fonts/font_data.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/shape/morph.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/style/mesh_set.h"
#include "movieplayer/tags/tag_test_fixture.h"
#include "tools/movie/movie_font_writer.h"

using moviewriter::Signature;
using moviewriter::Writer;

class CharacterDefinitionTags : public TagLoadTest {};

namespace {

// A state of the given type that carries nothing.
class MarkerState : public GMvState {
public:
    explicit MarkerState(unsigned type) : GMvState(GMvState::StateType(type)) {}
};

}  // namespace

TEST_F(CharacterDefinitionTags, ShapesOfEveryTagRegisterOnTheMainTimelineOnly)
{
    for (int tag : {2, 22, 32, 83}) {
        SCOPED_TRACE(tag);
        Writer w;
        Shape(w, 3, tag);
        Writer nested;
        Shape(nested, 8, tag);
        nested.ShowFrame();
        Sprite(w, 5, 1, nested);
        Shape(w, 4, tag);
        Load(Movie(w));
        for (uint32_t id : {3u, 4u}) {
            auto* shape = dynamic_cast<GMvConstShapeCharacterDef*>(Resource(id));
            ASSERT_NE(shape, nullptr) << id;
            const GRect<float> b = shape->GetBoundsLocal();
            EXPECT_FLOAT_EQ(b.Right - b.Left, 2000.0f);  // the body was read, not only the id
            EXPECT_EQ(shape->GetShape().GetPreTessellatedMeshSet(), nullptr);
        }
        EXPECT_EQ(Resource(8), nullptr);  // read inside the sprite, then dropped
        EXPECT_NE(dynamic_cast<GMvSpriteDef*>(Resource(5)), nullptr);
        EXPECT_TRUE(Log->Entries.empty());
    }
}

TEST_F(CharacterDefinitionTags, PreprocessStateTessellatesEveryShapeOnceAtLoad)
{
    // The edge-AA flag decides whether fringes are built: the sets differ.
    unsigned bytes[2] = {};
    for (int aa = 0; aa < 2; ++aa) {
        SCOPED_TRACE(aa);
        GMvPreprocessParams* params = new GMvPreprocessParams(1.0f, aa == 1);
        Impl->SetState(GMvState_PreprocessParams, params);
        params->Release();
        Writer w;
        Shape(w, 3);
        Shape(w, 4, 32);
        Load(Movie(w));
        for (uint32_t id : {3u, 4u}) {
            auto* shape = dynamic_cast<GMvConstShapeCharacterDef*>(Resource(id));
            ASSERT_NE(shape, nullptr);
            const GMvMeshSet* set = shape->GetShape().GetPreTessellatedMeshSet();
            ASSERT_NE(set, nullptr);
            // A second call keeps the first set.
            shape->PreTessellate(1.0f, GMvRenderConfig(GMvRenderConfig::RF_EdgeAA, ~0u, ~0u));
            EXPECT_EQ(shape->GetShape().GetPreTessellatedMeshSet(), set);
            if (id == 3) bytes[aa] = set->GetNumBytes();
        }
    }
    EXPECT_GT(bytes[1], bytes[0]);
}

TEST_F(CharacterDefinitionTags, FontDataClassFollowsTagExporterAndCompactionState)
{
    const struct {
        const char* name;
        int tag;
        bool gmv;  // an exporter-info tag is present
        uint32_t exporterFlags;
        bool compactor;  // the font compaction state is set
        const std::type_info& expect;
    } cases[] = {
        {"DefineFont", 10, false, 0, true, typeid(GMvFontData)},
        {"DefineFont2 compacted", 48, false, 0, true, typeid(GMvFontDataCompactedSwf)},
        {"DefineFont3 compacted", 75, true, 0x01, true, typeid(GMvFontDataCompactedSwf)},
        {"DefineFont2 without state", 48, false, 0, false, typeid(GMvFontData)},
        {"DefineFont2 exporter keeps", 48, true, 0x10, true, typeid(GMvFontData)},
        {"DefineFont3 exporter keeps", 75, true, 0x11, true, typeid(GMvFontData)},
        {"exporter font", 1005, true, 0, false, typeid(GMvFontDataCompactedGmv)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.compactor) {
            auto* s = new GMvFontCompactionSettings(1024, true);
            Impl->SetState(GMvState_FontCompaction, s);
            s->Release();
        } else {
            Impl->SetState(GMvState_FontCompaction, nullptr);
        }
        Writer w;
        w.Tag(c.tag, {7, 0, 0xAA, 0xBB});
        Load(Movie(w, 8, 1, c.gmv ? Signature::GMV : Signature::FWS, c.exporterFlags));
        GMvFont* font = Data()->GetFontData(7);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(typeid(*font), c.expect);
    }
}

TEST_F(CharacterDefinitionTags, FontInfoFindsItsFontOrLogsOnce)
{
    Writer w;
    w.Tag(10, {7, 0});
    w.Tag(13, {7, 0, 1, 'A', 0});
    w.Tag(62, {7, 0, 1, 'A', 0});
    w.Tag(13, {9, 0, 1, 'B', 0});
    Load(Movie(w));
    auto* font = dynamic_cast<GMvFontData*>(Data()->GetFontData(7));
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->GetName(), "A");
    EXPECT_EQ(Count(16, "GMv_DefineFontInfoLoader: can't find GMvFontResource w/ id 9\n"), 1u);
    EXPECT_EQ(Log->Entries.size(), 1u);
    EXPECT_EQ(Data()->GetFontData(9), nullptr);
}

TEST_F(CharacterDefinitionTags, FontTagsReadTheirBodiesAndInfoReplacesCodes)
{
    moviewriter::ShapeRecords r(1, 0, 2);
    moviewriter::ShapeRecords::Change c;
    c.move = std::make_pair(0, -14000);
    c.fill1 = 1;
    r.StyleChange(c);
    r.Line(10000, 0);
    r.Line(0, 14000);
    moviewriter::Font2 f;
    f.id = 7;
    f.name = "Serif";
    f.hasLayout = true;
    f.bold = true;
    f.glyphs = {r.End()};
    f.codes = {'Q'};
    f.advances = {12000};
    f.bounds = {{0, 0, 0, 0}};
    moviewriter::FontInfo info;
    info.id = 7;
    info.name = "Serif";
    info.codes = {'R'};
    Writer w;
    w.Tag(75, moviewriter::DefineFont2Body(f), true);
    f.id = 8;
    w.Tag(48, moviewriter::DefineFont2Body(f), true);
    w.Tag(62, moviewriter::DefineFontInfoBody(62, info));
    Load(Movie(w));
    auto* font3 = dynamic_cast<GMvFontData*>(Data()->GetFontData(7));
    auto* font2 = dynamic_cast<GMvFontData*>(Data()->GetFontData(8));
    ASSERT_NE(font3, nullptr);
    ASSERT_NE(font2, nullptr);
    EXPECT_EQ(font2->GetGlyphIndex('Q'), 0u);
    EXPECT_FLOAT_EQ(font2->GetAdvance(0), 12000.0f);
    EXPECT_FLOAT_EQ(font3->GetAdvance(0), 600.0f);
    EXPECT_FLOAT_EQ(font3->GetGlyphHeight(0), 700.0f);
    // The information tag replaced the codes and cleared the bold flag.
    EXPECT_EQ(font3->GetGlyphIndex('Q'), GMvFont::InvalidGlyph);
    EXPECT_EQ(font3->GetGlyphIndex('R'), 0u);
    EXPECT_EQ(font3->GetFontFlags() & 0x2, 0u);
    EXPECT_STREQ(font3->GetName(), "Serif");
    EXPECT_TRUE(Log->Entries.empty());
}

TEST_F(CharacterDefinitionTags, MorphsButtonsAndSpritesRegisterUnderTheirIds)
{
    for (int morphTag : {46, 84}) {
        SCOPED_TRACE(morphTag);
        moviewriter::MorphBody body;
        body.id = 11;
        moviewriter::MorphFillStyle fill;
        fill.start = {255, 0, 0, 255};
        fill.end = {0, 0, 255, 255};
        body.fills.push_back(fill);
        auto records = [&](int32_t size) {
            moviewriter::ShapeRecords r(1, 0, 2);
            moviewriter::ShapeRecords::Change c;
            c.move = std::make_pair(0, 0);
            c.fill0 = 1;
            r.StyleChange(c);
            r.Line(size, 0);
            r.Line(0, size);
            r.Line(-size, 0);
            r.Line(0, -size);
            return r.End();
        };
        body.endBounds[1] = body.endBounds[3] = 4000;
        Writer w;
        w.Tag(morphTag, moviewriter::DefineMorphShapeBody(morphTag, body, records(2000), records(4000)));
        w.Tag(34, {12, 0, 0, 0, 0, 0});  // no records, no actions
        Writer nested;
        nested.Tag(34, {14, 0, 0, 0, 0, 0});  // a button inside a sprite is dropped
        nested.ShowFrame();
        Sprite(w, 13, 1, nested);
        Load(Movie(w));
        EXPECT_NE(dynamic_cast<GMvMorphCharacterDef*>(Resource(11)), nullptr);
        EXPECT_NE(dynamic_cast<GMvButtonCharacterDef*>(Resource(12)), nullptr);
        auto* sprite = dynamic_cast<GMvSpriteDef*>(Resource(13));
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->GetId(), 13u);
        EXPECT_EQ(sprite->GetFrameCount(), 1u);
        EXPECT_EQ(Resource(14), nullptr);
        EXPECT_TRUE(Log->Entries.empty());
    }
}

TEST_F(CharacterDefinitionTags, SpriteInsideASpriteIsSkippedWithOneError)
{
    Writer inner;
    inner.ShowFrame();
    Writer nested;
    Sprite(nested, 21, 1, inner);
    nested.ShowFrame();
    Writer w;
    Sprite(w, 20, 1, nested);
    w.FrameLabel("after");
    Load(Movie(w));
    EXPECT_NE(Resource(20), nullptr);
    EXPECT_EQ(Resource(21), nullptr);
    EXPECT_EQ(Log->Entries.size(), 1u);
    unsigned frame = 9;
    EXPECT_TRUE(DataDef->GetLabeledFrame("after", &frame, false));
}
