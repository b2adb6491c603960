#include "movieplayer/loader/image_tags.h"

#include "movieplayer/loader/tag_test_fixture.h"

using namespace moviewriter;

namespace {

class ImageTagsTest : public TagLoadTest {
protected:
    void SetUp() override
    {
        TagLoadTest::SetUp();
        Tables.GMV[1] = GMv_DefineExternalImageLoader;
        Tables.GMV[3] = GMv_DefineExternalGradientImageLoader;
        Tables.GMV[8] = GMv_DefineSubImageLoader;
        Tables.GMV[9] = GMv_DefineExternalImageLoader2;
    }
    GMvImageFileInfo* FileInfo(uint32_t id) const
    {
        return PayloadOf<GMvImageFileInfo>(id, &GMvImageFileResourceCreator::Instance);
    }
};

TEST_F(ImageTagsTest, ExternalImageReadsExportNameBeforeUrl)
{
    Load({{1001, ExternalImageBody(12, 4, 64, 32, "hero", "img/hero.tga")}});
    GMvImageFileInfo* info = FileInfo(12);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->ExportLabel.ToCStr(), "hero");
    EXPECT_STREQ(info->Path.ToCStr(), "img/hero.tga");
    EXPECT_EQ(info->FileFormat, 4u);
    EXPECT_EQ(info->ShownWidth, 64);
    EXPECT_EQ(info->ShownHeight, 32);
    EXPECT_EQ(info->ImageUse, 1u);
    // The movie carries exporter information, which the file info points at.
    EXPECT_EQ(info->Exporter, &Data()->GetHeader().ExporterInfo);
}

TEST_F(ImageTagsTest, LongIdsKeepTypeBitsSixteenAndNineteen)
{
    struct Case {
        uint32_t written, registered, use;
    };
    const Case cases[] = {
        {0x90000 | 42, 0x90000 | 42, 1},  // type 9 kept
        {0x60000 | 42, 42, 1},            // type 6: bits 17 and 18 cleared
        {0x50000 | 42, 0x10000 | 42, 1},  // type 5: bit 16 kept
        {0xFFF0000 | 7, 0x90007, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        Load({{1009, ExternalImage2Body(c.written, 1, 8, 8, "", "t.tga")}});
        GMvImageFileInfo* info = FileInfo(c.registered);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->ImageUse, c.use);
        EXPECT_EQ(ResourceCount(), 1u);
    }
}

TEST_F(ImageTagsTest, FontImageIdsGetTextureUse)
{
    ASSERT_TRUE(Begin(SimpleMovie(Signature::GMV, {}, {}), &Tables));
    GMvResourceHandle h = GMv_CreateImageFileResourceHandle(Process.GetPtr(), 0x60000 | 5, "f.tga", "", 1, 16, 16);
    EXPECT_TRUE(h.IsIndex());
    GMvImageFileInfo* info = FileInfo(0x60005);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ImageUse, 3u);
}

TEST_F(ImageTagsTest, GradientImageIsSquareUnderTypeFive)
{
    Load({{1003, GradientImageBody(7, 2, 256, "grad7.tga")}});
    GMvImageFileInfo* info = FileInfo(0x50007);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ShownWidth, 256);
    EXPECT_EQ(info->ShownHeight, 256);
    EXPECT_STREQ(info->ExportLabel.ToCStr(), "");
    EXPECT_STREQ(info->Path.ToCStr(), "grad7.tga");
    EXPECT_EQ(info->FileFormat, 2u);
}

TEST_F(ImageTagsTest, SubImagePointsIntoTypeNineImage)
{
    Load({{1009, ExternalImage2Body(0x90003, 1, 64, 64, "", "atlas.tga")}, {1008, SubImageBody(20, 3, 1, 2, 30, 40)}});
    auto* info = PayloadOf<GMvSubImageResourceInfo>(20, &GMvSubImageResourceCreator::Instance);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->BaseId, 0x90003u);
    EXPECT_EQ(info->BaseResource.GetPtr(), nullptr);
    EXPECT_EQ(info->Rect.Left, 1);
    EXPECT_EQ(info->Rect.Top, 2);
    EXPECT_EQ(info->Rect.Right, 30);
    EXPECT_EQ(info->Rect.Bottom, 40);
}

TEST_F(ImageTagsTest, NamesLeavingTheMovieFolderAreRefusedOnce)
{
    const char* bad[] = {"/etc/passwd", "../up.tga", "img/../../up.tga", "http://host/a.tga", "c:x.tga", ""};
    for (const char* url : bad) {
        SCOPED_TRACE(url);
        Log->Entries.clear();
        Load({{1001, ExternalImageBody(1, 1, 4, 4, "", url)},
              {1009, ExternalImage2Body(2, 1, 4, 4, "", url)},
              {1003, GradientImageBody(3, 1, 4, url)},
              {1001, ExternalImageBody(9, 1, 4, 4, "", "ok/fine.tga")}});
        EXPECT_EQ(ErrorsContaining("refused the file name"), 3u);
        EXPECT_EQ(ResourceCount(), 1u);  // only the good one, read after the refused ones
        EXPECT_NE(FileInfo(9), nullptr);
    }
}

TEST_F(ImageTagsTest, TruncatedTagsRegisterWithoutOverrun)
{
    std::vector<uint8_t> body = ExternalImageBody(5, 1, 4, 4, "name", "file.tga");
    for (size_t keep = 0; keep < body.size(); ++keep) {
        std::vector<uint8_t> cut(body.begin(), body.begin() + long(keep));
        Load({{1001, cut}, {1002, {}}});
        EXPECT_EQ(Data()->GetLoadState(), GMvMovieDataDef::LS_LoadFinished);
    }
}

}  // namespace
