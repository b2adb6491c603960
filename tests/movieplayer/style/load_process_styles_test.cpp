#include <gtest/gtest.h>

#include <unordered_set>

#include "movieplayer/loader/image_resource.h"
#include "movieplayer/loader/load_fixture.h"
#include "movieplayer/style/fill_style.h"
#include "tools/movie/movie_style_writer.h"

namespace {

namespace mw = moviewriter;

// Styles read from a movie file through a load process: gradient images
// registered for binding or taken from the exported images, bitmaps found by id.
class LoadProcessStyles : public LoadTest {
protected:
    // A GMV movie whose first tag holds two gradient fills and a repeating bitmap fill.
    static std::vector<uint8_t> Movie(uint32_t exporterFlags)
    {
        mw::FillStyle linear;
        linear.type = 0x10;
        linear.records = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
        mw::FillStyle radial = linear;
        radial.type = 0x12;
        mw::FillStyle bitmap;
        bitmap.type = 0x40;
        bitmap.bitmapId = 5;
        mw::Writer styles;
        for (const auto& s : {linear, radial, bitmap}) mw::WriteFillStyle(styles, s, 32);

        std::vector<uint8_t> body = mw::BodyStart(mw::MovieHeader());
        mw::Writer tags;
        tags.ExporterInfo(0x400, exporterFlags, 3, "", "");
        tags.Tag(32, styles.Take());
        tags.End();
        const std::vector<uint8_t> t = tags.Take();
        body.insert(body.end(), t.begin(), t.end());
        return mw::MovieFile(mw::Signature::GMV, 8, body);
    }

    void ReadStyles(GMvFillStyle* out, std::unordered_set<uintptr_t>* repeating)
    {
        GMvLoadProcessStyleReader reader(Process.GetPtr(), repeating);
        GMvTagInfo tag;
        ASSERT_EQ(Process->GetStream()->OpenTag(&tag), 32);
        for (int i = 0; i < 3; ++i) out[i].Read(&reader, 32);
        Process->GetStream()->CloseTag();
    }
};

TEST_F(LoadProcessStyles, GradientImagesAreRegisteredForBinding)
{
    ASSERT_TRUE(Begin(Movie(0)));
    GMvFillStyle styles[3];
    std::unordered_set<uintptr_t> repeating;
    ReadStyles(styles, &repeating);
    ASSERT_TRUE(styles[0].GetImageHandle().IsIndex());
    ASSERT_TRUE(styles[1].GetImageHandle().IsIndex());
    GMvResourceHandle h0, h1;
    ASSERT_TRUE(Data()->GetResourceHandle(&h0, 0x50000));
    ASSERT_TRUE(Data()->GetResourceHandle(&h1, 0x50001));
    EXPECT_EQ(h0.GetBindIndex(), styles[0].GetImageHandle().GetBindIndex());
    EXPECT_EQ(h1.GetBindIndex(), styles[1].GetImageHandle().GetBindIndex());
    int nodes = 0;
    for (GMvResourceDataNode* n = Data()->GetBindData().Resources.First(); n; n = n->pNext.load()) {
        EXPECT_EQ(n->Data.GetCreator(), &GMvGradientImageResourceCreator::Instance);
        EXPECT_EQ(n->Data.GetPayload(), styles[nodes].GetGradientData());
        ++nodes;
    }
    EXPECT_EQ(nodes, 2);
    EXPECT_TRUE(repeating.empty()) << "bitmap 5 is not defined";
    EXPECT_FALSE(styles[2].GetImageHandle().IsIndex());
    EXPECT_EQ(styles[2].GetImageHandle().GetResourcePtr(), nullptr);
}

TEST_F(LoadProcessStyles, ExportedGradientImagesAreTakenById)
{
    ASSERT_TRUE(Begin(Movie(0x02)));
    auto* image = new GMvImageResource(nullptr, GMvResourceKey(), 2);
    Data()->AddResource(0x50001, image);
    auto* bitmap = new GMvImageResource(nullptr, GMvResourceKey(), 1);
    Data()->AddResource(5, bitmap);
    GMvFillStyle styles[3];
    std::unordered_set<uintptr_t> repeating;
    ReadStyles(styles, &repeating);
    EXPECT_EQ(styles[0].GetImageHandle().GetResourcePtr(), nullptr);
    EXPECT_FALSE(styles[0].GetImageHandle().IsIndex());
    EXPECT_EQ(styles[1].GetImageHandle().GetResourcePtr(), image);
    EXPECT_EQ(Data()->GetBindData().Resources.First(), nullptr) << "nothing left for binding";
    EXPECT_EQ(styles[2].GetImageHandle().GetResourcePtr(), bitmap);
    EXPECT_EQ(repeating.count(reinterpret_cast<uintptr_t>(bitmap)), 1u);
    image->Release();
    bitmap->Release();
}

}  // namespace
