#include "movieplayer/loader/image_file_key.h"

#include <gtest/gtest.h>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/test_resources.h"

namespace {

class TestOpener : public GMvFileOpener {
public:
    GFile* OpenFile(const char*, int, int) override { return nullptr; }
};

class ImageFileKey : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Opener = GPtr<GMvFileOpener>::Adopt(new TestOpener);
        Creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator);
        ASSERT_TRUE(Opener && Creator);
    }
    void TearDown() override
    {
        Opener = nullptr;
        Creator = nullptr;
        EXPECT_EQ(Global->GetUsedSpace(), 0u);
        GameHeapTest::TearDown();
    }
    GPtr<GMvImageFileInfo> Info(const char* url, uint16_t w, uint16_t h, uint32_t format = 1)
    {
        auto info = GPtr<GMvImageFileInfo>::Adopt(new GMvImageFileInfo);
        info->Path = url;
        info->ShownWidth = w;
        info->ShownHeight = h;
        info->FileFormat = format;
        return info;
    }
    GMvResourceKey Key(const GPtr<GMvImageFileInfo>& info, GMvFileOpener* opener, GMvImageCreator* creator,
                       GMemoryHeap* heap)
    {
        return GMvImageResource::CreateImageFileKey(info.GetPtr(), opener, creator, heap);
    }

    GPtr<GMvFileOpener> Opener;
    GPtr<GMvImageCreator> Creator;
};

TEST_F(ImageFileKey, EqualityIgnoresSizeUseAndLabelButNotTheMaker)
{
    GPtr<GMvFileOpener> otherOpener = GPtr<GMvFileOpener>::Adopt(new TestOpener);
    GPtr<GMvImageCreator> otherCreator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator);
    GMemoryHeap* otherHeap = Global->CreateHeap("other", GMemoryHeap::HeapDesc());
    ASSERT_NE(otherHeap, nullptr);

    {
        const GMvResourceKey base = Key(Info("img/a.png", 64, 64), Opener.GetPtr(), Creator.GetPtr(), nullptr);
        auto labelled = Info("img/a.png", 128, 32);
        labelled->ImageUse = 3;
        labelled->ExportLabel = "shown";
        struct Case {
            const char* Name;
            GMvResourceKey Other;
            bool Equal;
        };
        const Case cases[] = {
            {"other target size, use, label", Key(labelled, Opener.GetPtr(), Creator.GetPtr(), nullptr), true},
            {"other url", Key(Info("img/b.png", 64, 64), Opener.GetPtr(), Creator.GetPtr(), nullptr), false},
            {"url case", Key(Info("img/A.png", 64, 64), Opener.GetPtr(), Creator.GetPtr(), nullptr), false},
            {"url prefix", Key(Info("img/a.pn", 64, 64), Opener.GetPtr(), Creator.GetPtr(), nullptr), false},
            {"other opener", Key(Info("img/a.png", 64, 64), otherOpener.GetPtr(), Creator.GetPtr(), nullptr), false},
            {"other creator", Key(Info("img/a.png", 64, 64), Opener.GetPtr(), otherCreator.GetPtr(), nullptr), false},
            {"other heap", Key(Info("img/a.png", 64, 64), Opener.GetPtr(), Creator.GetPtr(), otherHeap), false},
            {"other kind of key", NameKey("img/a.png"), false},
            {"no key", GMvResourceKey(), false},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(base == c.Other, c.Equal) << c.Name;
            if (c.Other.GetKeyInterface() == base.GetKeyInterface()) {
                EXPECT_EQ(c.Other == base, c.Equal) << c.Name;
            }
            if (c.Equal) {
                EXPECT_EQ(base.GetHashCode(), c.Other.GetHashCode()) << c.Name;
            }
        }
        EXPECT_EQ(base.GetKeyType(), GMvResourceKey::Key_File);
        EXPECT_STREQ(base.GetFileURL(), "img/a.png");
    }  // the keys go before the heap that holds one of them
    otherHeap->Release();
}

TEST_F(ImageFileKey, KeyHoldsItsDataAndDropsItWithTheLastCopy)
{
    auto info = Info("x.png", 1, 1);
    EXPECT_EQ(info->GetRefCount(), 1);
    {
        GMvResourceKey key = Key(info, Opener.GetPtr(), Creator.GetPtr(), Global);
        auto* data = static_cast<GMvImageFileInfoKeyData*>(key.GetKeyData());
        EXPECT_EQ(data->GetRefCount(), 1);
        EXPECT_EQ(GMemoryHeap::GetAllocHeap(data), Global);
        EXPECT_EQ(info->GetRefCount(), 2);
        EXPECT_EQ(Opener->GetRefCount(), 2);
        GMvResourceKey copy = key;
        EXPECT_EQ(data->GetRefCount(), 2);
        copy = GMvResourceKey();
        EXPECT_EQ(data->GetRefCount(), 1);
    }
    EXPECT_EQ(info->GetRefCount(), 1);
    EXPECT_EQ(Opener->GetRefCount(), 1);
    EXPECT_EQ(Creator->GetRefCount(), 1);

    const GMvResourceKey none = GMvImageResource::CreateImageFileKey(nullptr, Opener.GetPtr(), nullptr, nullptr);
    EXPECT_EQ(none.GetKeyInterface(), nullptr);
}

TEST_F(ImageFileKey, OneFileAtTwoSizesSharesOneResource)
{
    GMvResourceLib* lib = new GMvResourceLib(false);
    GMvResourceWeakLib* weak = lib->GetWeakLib();
    std::atomic<int> destroyed{0};
    const GMvResourceKey small = Key(Info("art/logo.png", 32, 32), Opener.GetPtr(), Creator.GetPtr(), nullptr);
    const GMvResourceKey large = Key(Info("art/logo.png", 256, 256), Opener.GetPtr(), Creator.GetPtr(), nullptr);
    GMvResourceLib::BindHandle first, second, third;
    ASSERT_EQ(weak->BindResourceKey(&first, small), GMvResourceLib::BindHandle::RS_NeedsResolve);
    auto* r = new KeyedResource(small, &destroyed);
    first.GetResourceSlot()->Resolve(r);
    r->Release();
    ASSERT_EQ(weak->BindResourceKey(&second, large), GMvResourceLib::BindHandle::RS_Available);
    EXPECT_EQ(second.GetResource(), r);

    GPtr<TestOpener> otherOpener = GPtr<TestOpener>::Adopt(new TestOpener);
    const GMvResourceKey elsewhere = Key(Info("art/logo.png", 32, 32), otherOpener.GetPtr(), Creator.GetPtr(), nullptr);
    EXPECT_EQ(weak->BindResourceKey(&third, elsewhere), GMvResourceLib::BindHandle::RS_NeedsResolve);
    third.GetResourceSlot()->CancelResolve("Failed to load image 'art/logo.png'");
    first.Clear();
    second.Clear();
    third.Clear();
    EXPECT_EQ(destroyed.load(), 1);
    lib->Release();
}

TEST_F(ImageFileKey, FileInfoHashCombinesPathAndFormat)
{
    auto a = Info("same.png", 0, 0, 1), b = Info("same.png", 9, 9, 1), c = Info("same.png", 0, 0, 7);
    EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
    EXPECT_EQ(a->GetHashCode() ^ c->GetHashCode(), 1u ^ 7u);
    GMvImageFileInfo copy(*c);
    EXPECT_EQ(copy.GetHashCode(), c->GetHashCode());
    EXPECT_STREQ(copy.Path.ToCStr(), "same.png");
    EXPECT_EQ(copy.GetRefCount(), 1);
}

}  // namespace
