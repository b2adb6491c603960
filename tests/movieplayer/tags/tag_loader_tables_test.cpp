#include <vector>
#include <algorithm>
#include <cstring>
#include <map>

#include "movieplayer/loader/bitmap_tags.h"
#include "movieplayer/binding/export_tags.h"
#include "movieplayer/binding/font_texture_tag.h"
#include "movieplayer/loader/image_tags.h"
#include "movieplayer/tags/action_tags.h"
#include "movieplayer/tags/tag_test_fixture.h"

using moviewriter::Signature;
using moviewriter::Writer;

class TagLoaderTables : public TagLoadTest {};

namespace {

// Codes whose loaders are built elsewhere: they keep the loader's own
// placeholders until those readers exist.
// Every code of the layout now has its loader.
const std::vector<int> kPlaceholderCodes;
const int kEmptyCodes[] = {1,  3,  16, 23, 25, 27, 29, 30, 31, 38, 40, 41, 42, 44, 47, 49, 50, 51,
                           52, 53, 54, 55, 58, 61, 63, 64, 65, 67, 68, 72, 73, 76, 79, 80, 81, 82};

const std::map<int, GMvTagLoaderFunc>& BuiltLoaders()
{
    static const std::map<int, GMvTagLoaderFunc> m = {
        {0, GMv_EndLoader},
        {6, GMv_DefineBitsJpegLoader},
        {8, GMv_JpegTablesLoader},
        {20, GMv_DefineBitsLossless2Loader},
        {21, GMv_DefineBitsJpeg2Loader},
        {35, GMv_DefineBitsJpeg3Loader},
        {36, GMv_DefineBitsLossless2Loader},
        {56, GMv_ExportLoader},
        {57, GMv_ImportLoader},
        {71, GMv_ImportLoader},
        {1001, GMv_DefineExternalImageLoader},
        {1002, GMv_FontTextureInfoLoader},
        {1003, GMv_DefineExternalGradientImageLoader},
        {1008, GMv_DefineSubImageLoader},
        {1009, GMv_DefineExternalImageLoader2},
        {2, GMv_DefineShapeLoader},
        {22, GMv_DefineShapeLoader},
        {32, GMv_DefineShapeLoader},
        {83, GMv_DefineShapeLoader},
        {4, GMv_PlaceObjectLoader},
        {5, GMv_RemoveObjectLoader},
        {7, GMv_ButtonCharacterLoader},
        {34, GMv_ButtonCharacterLoader},
        {9, GMv_SetBackgroundColorLoader},
        {10, GMv_DefineFontLoader},
        {48, GMv_DefineFontLoader},
        {75, GMv_DefineFontLoader},
        {1005, GMv_DefineFontLoader},
        {13, GMv_DefineFontInfoLoader},
        {62, GMv_DefineFontInfoLoader},
        {24, GMv_NullLoader},
        {26, GMv_PlaceObject2Loader},
        {28, GMv_RemoveObject2Loader},
        {39, GMv_SpriteLoader},
        {37, GMv_DefineEditTextLoader},
        {74, GMv_CSMTextSettings},
        {11, GMv_DefineTextLoader},
        {33, GMv_DefineTextLoader},
        {43, GMv_FrameLabelLoader},
        {46, GMv_DefineShapeMorphLoader},
        {84, GMv_DefineShapeMorphLoader},
        {60, GMv_DefineVideoStream},
        {66, GMv_SetTabIndexLoader},
        {69, GMv_FileAttributesLoader},
        {70, GMv_PlaceObject3Loader},
        {77, GMv_MetadataLoader},
        {78, GMv_Scale9GridLoader},
        {1000, GMv_ExporterInfoLoader},
        {1004, GMv_DefineGradientMapLoader},
        {14, GMv_DefineSoundLoader},
        {15, GMv_StartSoundLoader},
        {17, GMv_ButtonSoundLoader},
        {18, GMv_SoundStreamHeadLoader},
        {45, GMv_SoundStreamHeadLoader},
        {19, GMv_SoundStreamBlockLoader},
        {1006, GMv_DefineExternalSoundLoader},
        {1007, GMv_DefineExternalStreamSoundLoader},
        {12, GMv_DoActionLoader},
        {59, GMv_DoInitActionLoader},
    };
    return m;
}

}  // namespace

TEST_F(TagLoaderTables, EverySlotHoldsItsLoader)
{
    const GMvTagLoaderTables& t = GMvMovieTagLoaders();
    const GMvTagLoaderTables& layout = GMvTagLoaderTables::Default();
    int visited = 0, built = 0, placeholders = 0, empty = 0;
    auto check = [&](int code) {
        SCOPED_TRACE(code);
        ++visited;
        const GMvTagLoaderFunc f = t.Find(code);
        const auto it = BuiltLoaders().find(code);
        if (it != BuiltLoaders().end()) {
            EXPECT_EQ(f, it->second);
            ++built;
        } else if (std::find(std::begin(kEmptyCodes), std::end(kEmptyCodes), code) != std::end(kEmptyCodes)) {
            EXPECT_EQ(f, nullptr);
            ++empty;
        } else {
            EXPECT_TRUE(std::find(std::begin(kPlaceholderCodes), std::end(kPlaceholderCodes), code) !=
                        std::end(kPlaceholderCodes));
            EXPECT_NE(f, nullptr);
            EXPECT_EQ(f, layout.Find(code));  // the layout's own entry
            EXPECT_EQ(f, &GMv_PlaceholderTagLoader);
            ++placeholders;
        }
    };
    for (int code = 0; code < GMvTagLoaderTables::SWFCount; ++code) check(code);
    for (int code = 1000; code < 1010; ++code) check(code);
    EXPECT_EQ(visited, 95);
    EXPECT_EQ(built, 59);
    EXPECT_EQ(empty, 36);
    EXPECT_EQ(placeholders, 0);
    for (int code : {-1, 85, 999, 1010, 1023, 0xFFFF}) EXPECT_EQ(t.Find(code), nullptr) << code;
}

TEST_F(TagLoaderTables, InstalledTablesAnswerTheLoaderCheck)
{
    // A bare loader: installing the tables on one is what is tested, and the
    // tag loaders lie below the player's set-up.
    GMvLoader loader(nullptr, nullptr, nullptr, nullptr);
    GMvInstallTagLoaders(&loader);
    ASSERT_NE(loader.GetLoaderImpl(), nullptr);
    EXPECT_EQ(loader.GetLoaderImpl()->GetTagLoaderTables(), &GMvMovieTagLoaders());
    for (int code : {0, 2, 1004, 1009}) EXPECT_TRUE(loader.CheckTagLoader(code)) << code;
    for (int code : {1, 3, 85, 999, 1010}) EXPECT_FALSE(loader.CheckTagLoader(code)) << code;
}

// Every code of both tables and the codes around them, with empty bodies and
// with short bodies of junk, load to the end of the file: loaders that read
// too far are realigned by CloseTag.
TEST_F(TagLoaderTables, EveryCodeLoadsThroughTheReadLoop)
{
    const std::vector<std::vector<uint8_t>> bodies = {{}, {0xFF}, {0x01, 0x00, 0xFF, 0xFF, 0x80, 0x7F, 0x00}};
    for (const std::vector<uint8_t>& body : bodies) {
        SCOPED_TRACE(body.size());
        Writer w;
        std::vector<int> codes;
        for (int code = 2; code < 85; ++code) codes.push_back(code);
        for (int code = 1000; code < 1010; ++code) codes.push_back(code);
        for (int code : {85, 500, 999, 1010, 1023}) codes.push_back(code);
        for (int code : codes) w.Tag(code, body);
        w.ShowFrame();
        // One more tag after the frame: the load must reach it.
        w.FrameLabel("last");
        const std::vector<uint8_t> bytes = Movie(w, 8, 2);
        Log->Entries.clear();
        Load(bytes);
        EXPECT_EQ(Data()->GetTagCount(), int(codes.size()) + 3);
        unsigned frame = 0;
        EXPECT_TRUE(DataDef->GetLabeledFrame("last", &frame, false));
        EXPECT_EQ(frame, 1u);
        EXPECT_EQ(Count(17, "Deprecated tag 1004 - DefineGradientMapLoader encountered, ignored\n"), 1u);
    }
}

TEST_F(TagLoaderTables, Scale9GridStoresOnSpritesAndButtonsOnly)
{
    struct Grid {
        uint16_t id;
        int32_t l, r, t, b;
    };
    const struct {
        const char* name;
        std::vector<Grid> grids;
        uint16_t target;       // the character looked at afterwards
        bool stored;           // whether it has a grid
        GMvScale9Grid expect;  // the grid, when stored
        const char* warning;   // the one warning, or null
    } cases[] = {
        {"sprite", {{5, 100, 300, 40, 90}}, 5, true, {100, 40, 200, 50}, nullptr},
        {"sprite twice keeps the second", {{5, 100, 300, 40, 90}, {5, 0, 20, 0, 40}}, 5, true, {0, 0, 20, 40}, nullptr},
        {"button", {{7, -40, 40, -20, 20}}, 7, true, {-40, -20, 80, 40}, nullptr},
        {"zero width", {{5, 100, 100, 0, 40}}, 5, false, {}, "Scale9Grid has negative width 0.000000\n"},
        {"negative width", {{5, 140, 100, 0, 40}}, 5, false, {}, "Scale9Grid has negative width -2.000000\n"},
        {"zero height", {{5, 0, 40, 60, 60}}, 5, false, {}, "Scale9Grid has negative height 0.000000\n"},
        {"bad after good keeps the good",
         {{5, 0, 20, 0, 40}, {5, 0, 0, 0, 40}},
         5,
         true,
         {0, 0, 20, 40},
         "Scale9Grid has negative width 0.000000\n"},
        {"shape", {{3, 0, 20, 0, 40}}, 3, false, {}, nullptr},
        {"unknown id", {{9, 0, 20, 0, 40}}, 5, false, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writer w;
        Shape(w, 3);
        Writer nested;
        nested.ShowFrame();
        Sprite(w, 5, 1, nested);
        w.Tag(7, {7, 0, 0});  // a button with no records and no actions
        for (const Grid& g : c.grids) {
            Writer s;
            s.U16(g.id);
            s.Rect(g.l, g.r, g.t, g.b);
            w.Tag(78, s.Take());
        }
        Log->Entries.clear();
        Load(Movie(w));
        GMvResource* r = Resource(c.target);
        ASSERT_NE(r, nullptr);
        const GMvScale9Grid* grid = nullptr;
        if (auto* sprite = dynamic_cast<GMvSpriteDef*>(r)) grid = sprite->pScale9Grid.get();
        if (auto* button = dynamic_cast<GMvButtonCharacterDef*>(r)) grid = button->pScale9Grid.get();
        ASSERT_EQ(grid != nullptr, c.stored);
        if (grid) {
            EXPECT_FLOAT_EQ(grid->x, c.expect.x);
            EXPECT_FLOAT_EQ(grid->y, c.expect.y);
            EXPECT_FLOAT_EQ(grid->Width, c.expect.Width);
            EXPECT_FLOAT_EQ(grid->Height, c.expect.Height);
        }
        if (c.warning) {
            EXPECT_EQ(Count(17, c.warning), 1u);
            EXPECT_EQ(Log->Entries.size(), 1u);
        } else {
            EXPECT_TRUE(Log->Entries.empty()) << Log->Entries[0].Text;
        }
    }
}

TEST_F(TagLoaderTables, MetadataReachesTheMovieWhole)
{
    for (size_t size : {size_t(1), size_t(255), size_t(1000)}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> text(size);
        for (size_t i = 0; i < size; ++i) text[i] = uint8_t('a' + i % 26);
        Writer w;
        w.Tag(77, text);
        Load(Movie(w));
        std::vector<uint8_t> out(size + 8, 0);
        ASSERT_EQ(Data()->GetMetadata(out.data(), unsigned(out.size())), unsigned(size));
        EXPECT_TRUE(std::equal(text.begin(), text.end(), out.begin()));
    }
}

TEST_F(TagLoaderTables, MetadataClaimingMoreThanTheFileKeepsWhatIsThere)
{
    Writer w;
    w.TagHeader(77, 0x7FFFFFF0u, true);
    w.Raw(std::vector<uint8_t>(10, 'x'));
    const std::vector<uint8_t> body = w.Take();
    moviewriter::MovieHeader h;
    std::vector<uint8_t> all = moviewriter::BodyStart(h);
    all.insert(all.end(), body.begin(), body.end());
    ASSERT_TRUE(Begin(moviewriter::MovieFile(Signature::FWS, 8, all), &GMvMovieTagLoaders()));
    Process->Execute();
    uint8_t out[16] = {};
    EXPECT_EQ(Data()->GetMetadata(out, sizeof out), 10u);
}

TEST_F(TagLoaderTables, FileAttributesKeepTheFirstTwoBytes)
{
    const struct {
        std::vector<uint8_t> body;
        uint32_t expect;
    } cases[] = {
        {{0x19, 0x00, 0x00, 0x00}, 0x19},
        {{0x08, 0x81, 0xAB, 0xCD}, 0x8108},
        {{0x19, 0x00}, 0x19},
    };
    for (const auto& c : cases) {
        Writer w;
        w.Tag(69, c.body);
        w.FrameLabel("after");  // the tag's rest is skipped, not read as a tag
        Load(Movie(w));
        EXPECT_EQ(Data()->FileAttributes, c.expect);
        unsigned frame = 9;
        EXPECT_TRUE(DataDef->GetLabeledFrame("after", &frame, false));
    }
}

TEST_F(TagLoaderTables, FrameLabelsGoToTheTimelineBeingRead)
{
    Writer w;
    w.FrameLabel("main0");
    w.ShowFrame();
    Writer nested;
    nested.ShowFrame();
    nested.FrameLabel("inner1");
    nested.ShowFrame();
    Sprite(w, 4, 2, nested);
    w.FrameLabel("main1");
    w.ShowFrame();
    Load(Movie(w, 8, 2));
    unsigned frame = 9;
    ASSERT_TRUE(DataDef->GetLabeledFrame("main0", &frame, false));
    EXPECT_EQ(frame, 0u);
    ASSERT_TRUE(DataDef->GetLabeledFrame("main1", &frame, false));
    EXPECT_EQ(frame, 1u);
    EXPECT_FALSE(DataDef->GetLabeledFrame("inner1", &frame, false));
    auto* sprite = dynamic_cast<GMvSpriteDef*>(Resource(4));
    ASSERT_NE(sprite, nullptr);
    frame = 9;
    ASSERT_TRUE(sprite->GetLabeledFrame("inner1", &frame, false));
    EXPECT_EQ(frame, 1u);
    EXPECT_FALSE(sprite->GetLabeledFrame("main0", &frame, false));
    EXPECT_EQ(sprite->GetLoadingFrame(), 2u);
}

TEST_F(TagLoaderTables, ControlTagsLeaveTheMovieAsItWas)
{
    Writer w;
    w.Tag(66, {1, 0, 2, 0});  // SetTabIndex
    w.Tag(60, {1, 0, 2, 0});  // DefineVideoStream
    w.Tag(24, {0, 0});        // Protect
    w.Tag(1000, {0, 3, 1, 0});
    Load(Movie(w));
    EXPECT_TRUE(Log->Entries.empty());
    EXPECT_EQ(DataDef->GetPlaylist(0).GetTagCount(), 0u);
    EXPECT_EQ(Data()->GetMetadata(nullptr, 0), 0u);
}
