#include <cstring>
#include <typeinfo>

#include "movieplayer/loader/place_object.h"
#include "movieplayer/tags/tag_test_fixture.h"

using moviewriter::Writer;

class DisplayListTags : public TagLoadTest {
protected:
    GASExecuteTag* Tag(unsigned frame, unsigned index) const { return DataDef->GetPlaylist(frame).GetTag(index); }
};

namespace {

// A PlaceObject2 record: flags, depth, then the character id when flag 0x02
// is set; clip actions (flag 0x80) are kept as opaque bytes.
std::vector<uint8_t> PlaceObject2Body(uint8_t flags, uint16_t depth, uint16_t id, size_t extra = 0)
{
    Writer w;
    w.U8(flags);
    w.U16(depth);
    if (flags & 0x02) w.U16(id);
    for (size_t i = 0; i < extra; ++i) w.U8(uint8_t(0xA0 + i));
    return w.Take();
}

}  // namespace

TEST_F(DisplayListTags, PlaceObject2ClassFollowsTheFileVersion)
{
    const struct {
        uint8_t version;
        bool handlers;
        const std::type_info& type;
        int layout;
    } cases[] = {
        {5, false, typeid(GMvPlaceObject2a), 3}, {5, true, typeid(GMvPlaceObject2a), 3},
        {6, false, typeid(GMvPlaceObject2), 6},  {6, true, typeid(GMvPlaceObject2), 6},
        {8, true, typeid(GMvPlaceObject2), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.version) * 10 + c.handlers);
        const std::vector<uint8_t> body = PlaceObject2Body(uint8_t(0x02 | (c.handlers ? 0x80 : 0)), 3, 9, 6);
        Writer w;
        w.Tag(26, body);
        w.ShowFrame();
        Load(Movie(w, c.version));
        ASSERT_EQ(DataDef->GetPlaylist(0).GetTagCount(), 1u);
        GASExecuteTag* tag = Tag(0, 0);
        ASSERT_EQ(typeid(*tag), c.type);
        auto* place = static_cast<GMvPlaceObject2*>(tag);
        EXPECT_EQ(place->GetEventLayout(), c.layout);
        // The record is kept as it came, clip actions or not: their cached
        // events live in the tag, not in the record.
        ASSERT_EQ(place->GetDataSize(), body.size());
        EXPECT_EQ(std::memcmp(place->GetData(), body.data(), body.size()), 0);
    }
}

TEST_F(DisplayListTags, PlaceObject3AndPlaceObjectKeepTheirBytes)
{
    Writer w;
    // Flags 0x86 with a filter list (an empty one) and clip actions.
    const std::vector<uint8_t> p3 = {0x86, 0x01, 0x05, 0x00, 0x09, 0x00, 0x00, 0x00};
    w.Tag(70, p3);
    // PlaceObject: id 9, depth 2, a translation-only matrix, with and without a colour transform.
    Writer plain;
    plain.U16(9);
    plain.U16(2);
    moviewriter::Matrix m;
    m.translateX = 100;
    plain.WriteMatrix(m);
    const std::vector<uint8_t> noCx = plain.Take();
    std::vector<uint8_t> withCx = noCx;
    {
        Writer cx;
        moviewriter::Cxform c;
        c.hasAdd = true;
        c.add[0] = 10;
        cx.WriteCxform(c, false);
        const std::vector<uint8_t> b = cx.Take();
        withCx.insert(withCx.end(), b.begin(), b.end());
    }
    w.Tag(4, noCx);
    w.Tag(4, withCx);
    w.ShowFrame();
    Load(Movie(w));
    ASSERT_EQ(DataDef->GetPlaylist(0).GetTagCount(), 3u);
    auto* place3 = dynamic_cast<GMvPlaceObject3*>(Tag(0, 0));
    ASSERT_NE(place3, nullptr);
    EXPECT_EQ(place3->GetDataSize(), p3.size());
    auto* a = dynamic_cast<GMvPlaceObject*>(Tag(0, 1));
    auto* b = dynamic_cast<GMvPlaceObject*>(Tag(0, 2));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetDataSize(), noCx.size());
    EXPECT_FALSE(a->HasCxForm);
    EXPECT_EQ(b->GetDataSize(), withCx.size());
    EXPECT_TRUE(b->HasCxForm);
}

TEST_F(DisplayListTags, RemoveAndBackgroundTagsReadTheirFieldsInFileOrder)
{
    Writer w;
    w.Tag(9, {0x10, 0x20, 0x30});
    w.Tag(5, {7, 0, 4, 0});
    w.Tag(28, {6, 1});
    w.ShowFrame();
    Load(Movie(w));
    ASSERT_EQ(DataDef->GetPlaylist(0).GetTagCount(), 3u);
    auto* bg = dynamic_cast<GMvSetBackgroundColor*>(Tag(0, 0));
    auto* r1 = dynamic_cast<GMvRemoveObject*>(Tag(0, 1));
    auto* r2 = dynamic_cast<GMvRemoveObject2*>(Tag(0, 2));
    ASSERT_TRUE(bg && r1 && r2);
    EXPECT_EQ(bg->Color.GetRed(), 0x10u);
    EXPECT_EQ(bg->Color.GetGreen(), 0x20u);
    EXPECT_EQ(bg->Color.GetBlue(), 0x30u);
    EXPECT_EQ(r1->Id, 7);
    EXPECT_EQ(r1->Depth, 4);
    EXPECT_TRUE(r1->IsRemoveTag());
    EXPECT_EQ(r2->Depth, 0x106);
}

TEST_F(DisplayListTags, FrameTagListGrowsByAQuarterInSixteens)
{
    // 33 place tags in one frame: the list holds 32, then 48.
    Writer w;
    for (int i = 0; i < 33; ++i) w.Tag(26, PlaceObject2Body(0x02, uint16_t(i + 1), 9));
    w.ShowFrame();
    ASSERT_TRUE(Begin(Movie(w), &GMvMovieTagLoaders()));
    GMvStream* stream = Process->GetStream();
    const GMvTagLoaderTables& t = GMvMovieTagLoaders();
    std::vector<size_t> capacities;
    for (int i = 0; i < 33; ++i) {
        GMvTagInfo info;
        const int code = stream->OpenTag(&info);
        ASSERT_EQ(code, 26);
        t.Find(code)(Process.GetPtr(), info);
        stream->CloseTag();
        capacities.push_back(Process->GetFrameTagCapacity());
    }
    EXPECT_EQ(capacities[0], 32u);
    EXPECT_EQ(capacities[31], 32u);
    EXPECT_EQ(capacities[32], 48u);
    Process->CleanupFrameTags();
}

TEST_F(DisplayListTags, PlaceTagClaimingMoreThanTheFileKeepsWhatIsThere)
{
    const std::vector<uint8_t> body = PlaceObject2Body(0x02, 1, 9);
    Writer w;
    w.TagHeader(26, 0x7FFFFF00u, true);
    w.Raw(body);
    moviewriter::MovieHeader h;
    std::vector<uint8_t> all = moviewriter::BodyStart(h);
    const std::vector<uint8_t> tags = w.Take();
    all.insert(all.end(), tags.begin(), tags.end());
    ASSERT_TRUE(Begin(moviewriter::MovieFile(moviewriter::Signature::FWS, 8, all), &GMvMovieTagLoaders()));
    Process->Execute();
    ASSERT_EQ(DataDef->GetPlaylist(0).GetTagCount(), 1u);
    auto* place = dynamic_cast<GMvPlaceObject2*>(Tag(0, 0));
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->GetDataSize(), body.size());
}
