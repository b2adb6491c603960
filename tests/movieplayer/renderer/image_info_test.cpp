#include "movieplayer/renderer/image_info.h"

#include <gtest/gtest.h>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/renderer/recording_renderer.h"

namespace {

// The texture-holding base alone, which has no pixels to fill a texture with.
class SizedImpl : public GImageInfoBaseImpl {
public:
    unsigned GetWidth() const override { return 1; }
    unsigned GetHeight() const override { return 1; }
};

class ImageInfoTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Renderer = GPtr<RecordingRenderer>::Adopt(new RecordingRenderer);
    }
    void TearDown() override
    {
        Renderer = nullptr;
        EXPECT_EQ(Global->GetUsedSpace(), 0u) << "an image, texture or image info leaked";
        GameHeapTest::TearDown();
    }
    static GPtr<GImage> Image(unsigned w, unsigned h)
    {
        return GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_RGBA_8888, w, h));
    }
    RecordingTexture* Tex(GTexture* t) { return static_cast<RecordingTexture*>(t); }

    GPtr<RecordingRenderer> Renderer;
};

TEST_F(ImageInfoTest, TargetSizeIsReportedWhileTheTextureTakesTheImagePixels)
{
    struct Case {
        unsigned targetW, targetH, wantW, wantH;
    };
    for (const Case& c : {Case{0, 0, 64, 32}, Case{128, 64, 128, 64}, Case{0, 16, 64, 16}}) {
        GPtr<GImage> image = Image(64, 32);
        GPtr<GImageInfo> info = GPtr<GImageInfo>::Adopt(new GImageInfo(image.GetPtr(), c.targetW, c.targetH, false));
        EXPECT_EQ(info->GetWidth(), c.wantW);
        EXPECT_EQ(info->GetHeight(), c.wantH);
        EXPECT_EQ(info->GetRect().Right, int(c.wantW));
        EXPECT_EQ(info->GetRect().Bottom, int(c.wantH));
        GTexture* t = info->GetTexture(Renderer.GetPtr());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(Tex(t)->InitWidth, 64u);
        EXPECT_EQ(Tex(t)->InitHeight, 32u);
        EXPECT_EQ(Tex(t)->LastUsage, 1u);
        EXPECT_EQ(info->GetImage(), image.GetPtr()) << "kept without release-image";
    }
}

TEST_F(ImageInfoTest, ReleasedImageGivesOneTextureUntilTheRendererGoes)
{
    GPtr<GImageInfo> info = GPtr<GImageInfo>::Adopt(new GImageInfo(Image(8, 8).GetPtr(), true));
    GTexture* t = info->GetTexture(Renderer.GetPtr());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info->GetImage(), nullptr);
    EXPECT_EQ(info->GetWidth(), 0u) << "the size came from the dropped image";
    EXPECT_EQ(info->GetTexture(Renderer.GetPtr()), t);
    EXPECT_EQ(Renderer->CreateTextureCalls, 1);
    ASSERT_EQ(Tex(t)->Handlers.size(), 1u);

    Tex(t)->Raise(GTexture::Change_DataChanged);  // ignored
    EXPECT_EQ(info->GetTexture(Renderer.GetPtr()), t);
    Tex(t)->Raise(GTexture::Change_RendererReleased);
    EXPECT_EQ(Renderer->LiveTextures, 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(info->GetTexture(Renderer.GetPtr()), nullptr);
    EXPECT_EQ(Renderer->CreateTextureCalls, 1);
}

TEST_F(ImageInfoTest, NothingToDrawAsksTheRendererForNothing)
{
    GPtr<GImageInfo> info = GPtr<GImageInfo>::Adopt(new GImageInfo(static_cast<GImage*>(nullptr), false));
    EXPECT_EQ(info->GetTexture(Renderer.GetPtr()), nullptr);
    EXPECT_EQ(Renderer->CreateTextureCalls, 0);
    EXPECT_EQ(info->GetWidth(), 0u);
    EXPECT_EQ(info->GetImageInfoType(), GImageInfoBase::IIT_ImageInfo);
}

TEST_F(ImageInfoTest, FailedTextureCreationOrFillGivesNull)
{
    GPtr<GImageInfo> info = GPtr<GImageInfo>::Adopt(new GImageInfo(Image(4, 4).GetPtr(), true));
    Renderer->FailCreate = true;
    EXPECT_EQ(info->GetTexture(Renderer.GetPtr()), nullptr);
    Renderer->FailCreate = false;
    Renderer->FailInit = true;
    EXPECT_EQ(info->GetTexture(Renderer.GetPtr()), nullptr);
    EXPECT_EQ(Renderer->LiveTextures, 0) << "the unfilled texture is dropped";
    EXPECT_NE(info->GetImage(), nullptr) << "the image stays for a later try";
    Renderer->FailInit = false;
    EXPECT_NE(info->GetTexture(Renderer.GetPtr()), nullptr);
    EXPECT_EQ(Renderer->CreateTextureCalls, 3);
}

TEST_F(ImageInfoTest, LostDataDropsOnlyATextureThatCannotBeRefilled)
{
    GPtr<GImageInfo> keep = GPtr<GImageInfo>::Adopt(new GImageInfo(Image(4, 4).GetPtr(), false));
    GPtr<GImageInfo> drop = GPtr<GImageInfo>::Adopt(new GImageInfo(Image(4, 4).GetPtr(), true));
    GTexture* kt = keep->GetTexture(Renderer.GetPtr());
    GTexture* dt = drop->GetTexture(Renderer.GetPtr());
    ASSERT_TRUE(kt && dt);
    Tex(kt)->Raise(GTexture::Change_DataLost);
    Tex(dt)->Raise(GTexture::Change_DataLost);
    EXPECT_EQ(keep->GetCurrentTexture(), kt);
    EXPECT_EQ(drop->GetCurrentTexture(), nullptr);
    EXPECT_EQ(Renderer->LiveTextures, 1);
}

TEST_F(ImageInfoTest, UsageChangeSetImageAndSetTexture)
{
    GPtr<GImageInfo> info = GPtr<GImageInfo>::Adopt(new GImageInfo(Image(4, 4).GetPtr(), false));
    GTexture* first = info->GetTexture(Renderer.GetPtr());
    ASSERT_NE(first, nullptr);
    info->SetTextureUsage(1);
    EXPECT_EQ(info->GetCurrentTexture(), first) << "same usage keeps the texture";
    info->SetTextureUsage(0);
    EXPECT_EQ(info->GetCurrentTexture(), nullptr);
    GTexture* second = info->GetTexture(Renderer.GetPtr());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Tex(second)->LastUsage, 0u);

    GPtr<GImage> bigger = Image(16, 8);
    info->SetImage(bigger.GetPtr());
    EXPECT_EQ(Tex(second)->InitCount, 2) << "refilled at once";
    EXPECT_EQ(Tex(second)->InitWidth, 16u);
    EXPECT_EQ(info->GetWidth(), 16u);

    GPtr<GTexture> own = GPtr<GTexture>::Adopt(Renderer->CreateTexture());
    info->SetTexture(own.GetPtr(), 32, 32);
    EXPECT_EQ(info->GetImage(), nullptr);
    EXPECT_EQ(info->GetCurrentTexture(), own.GetPtr());
    EXPECT_EQ(Tex(own.GetPtr())->Handlers.size(), 1u);
    EXPECT_EQ(info->GetWidth(), 32u);
    EXPECT_EQ(info->GetTexture(Renderer.GetPtr()), own.GetPtr());
    info = nullptr;
    EXPECT_TRUE(Tex(own.GetPtr())->Handlers.empty()) << "destruction unregisters";
}

TEST_F(ImageInfoTest, TextureFormWrapsAReadyTexture)
{
    GPtr<GTexture> t = GPtr<GTexture>::Adopt(Renderer->CreateTexture());
    GPtr<GImageInfo> info = GPtr<GImageInfo>::Adopt(new GImageInfo(t.GetPtr(), 20, 10));
    EXPECT_EQ(Tex(t.GetPtr())->Handlers.size(), 1u);
    EXPECT_EQ(info->GetTexture(Renderer.GetPtr()), t.GetPtr());
    EXPECT_EQ(info->GetWidth(), 20u);
    Tex(t.GetPtr())->Raise(GTexture::Change_DataLost);
    EXPECT_EQ(info->GetCurrentTexture(), nullptr) << "no pixels to refill it with";
}

TEST_F(ImageInfoTest, SubImagesOffsetTheirRectanglesAndShareTheBase)
{
    GPtr<GImageInfo> root = GPtr<GImageInfo>::Adopt(new GImageInfo(Image(300, 400).GetPtr(), false));
    GPtr<GSubImageInfo> sub = GPtr<GSubImageInfo>::Adopt(root->CreateSubImage(GRect<int>(100, 200, 180, 290), nullptr));
    ASSERT_TRUE(sub);
    GPtr<GSubImageInfo> subsub = GPtr<GSubImageInfo>::Adopt(sub->CreateSubImage(GRect<int>(10, 20, 50, 60), Global));
    ASSERT_TRUE(subsub);
    const GRect<int> r = subsub->GetRect();
    EXPECT_EQ(r.Left, 110);
    EXPECT_EQ(r.Top, 220);
    EXPECT_EQ(r.Right, 150);
    EXPECT_EQ(r.Bottom, 260);
    EXPECT_EQ(subsub->GetBaseImage(), sub.GetPtr());
    EXPECT_EQ(subsub->GetWidth(), 300u);
    EXPECT_EQ(subsub->GetHeight(), 400u);
    EXPECT_EQ(subsub->GetImageInfoType(), GImageInfoBase::IIT_SubImageInfo);
    GTexture* t = subsub->GetTexture(Renderer.GetPtr());
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(root->GetTexture(Renderer.GetPtr()), t);
    EXPECT_EQ(Renderer->CreateTextureCalls, 1);
    root = nullptr;
    sub = nullptr;
    EXPECT_EQ(subsub->GetWidth(), 300u) << "the chain keeps its bases alive";
}

TEST_F(ImageInfoTest, ImplWithoutImageCannotFillATexture)
{
    GPtr<GImageInfoBaseImpl> impl = GPtr<GImageInfoBaseImpl>::Adopt(new SizedImpl());
    EXPECT_EQ(impl->GetTexture(Renderer.GetPtr()), nullptr);
    EXPECT_EQ(Renderer->CreateTextureCalls, 1);
    EXPECT_EQ(Renderer->LiveTextures, 0);
    EXPECT_EQ(impl->GetImageInfoType(), GImageInfoBase::IIT_Other);
}

}  // namespace
