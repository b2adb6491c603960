#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "movieplayer/fonts/font_data.h"
#include "movieplayer/fonts/font_provider.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/binding.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/renderer/image_info.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/stream_fixture.h"

// A font whose only glyphs are the letters given, each with a box whose top
// is the given height above the baseline.
class FontResLetterFont : public GMvFont {
public:
    FontResLetterFont(const char* name, uint32_t flags, std::vector<std::pair<char, int>> letters)
        : Name(name), Letters(std::move(letters))
    {
        Flags = flags;
    }
    GMvTextureGlyphData* GetTextureGlyphData() const override { return pTGData.GetPtr(); }
    void SetTextureGlyphData(GMvTextureGlyphData* data) override { pTGData = data; }
    unsigned GetGlyphIndex(uint16_t code) const override
    {
        for (size_t i = 0; i < Letters.size(); ++i)
            if (uint16_t(Letters[i].first) == code) return unsigned(i);
        return InvalidGlyph;
    }
    bool IsHintedVectorGlyph(unsigned, unsigned) const override { return false; }
    bool IsHintedRasterGlyph(unsigned, unsigned) const override { return false; }
    GMvShapeBase* GetGlyphShape(unsigned, unsigned) override { return nullptr; }
    GMvGlyphRaster* GetGlyphRaster(unsigned, unsigned) override { return nullptr; }
    float GetAdvance(unsigned) const override { return 500; }
    float GetKerningAdjustment(unsigned, unsigned) const override { return 0; }
    float GetGlyphWidth(unsigned) const override { return 500; }
    float GetGlyphHeight(unsigned) const override { return 700; }
    GRect<float>& GetGlyphBounds(unsigned index, GRect<float>* bounds) const override
    {
        *bounds = GRect<float>(0, -float(Letters[index].second) - 0.75f, 500, 0);
        return *bounds;
    }
    const char* GetName() const override { return Name.c_str(); }

private:
    std::string Name;
    std::vector<std::pair<char, int>> Letters;
    GPtr<GMvTextureGlyphData> pTGData;
};

// Counts its fonts; fails when asked to; may hold each request a while.
class FontResFakeProvider : public GMvFontProvider {
public:
    GMvFont* CreateFont(const char* name, unsigned flags) override
    {
        ++Calls;
        LastName = name;
        LastFlags = flags;
        while (Hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Fail ? nullptr : new FontResLetterFont(name, flags | 0x10, {{'H', 700}, {'x', 500}});
    }
    std::atomic<int> Calls{0};
    std::string LastName;
    unsigned LastFlags = 0;
    bool Fail = false;
    std::atomic<bool> Hold{false};  // the font is made once this is cleared
};

class FontResRecordingHandler : public GMvFontResource::DisposeHandler {
public:
    explicit FontResRecordingHandler(std::vector<std::string>* log, const char* name) : Log(log), Name(name) {}
    void OnDispose(GMvFontResource*) override { Log->push_back(Name); }
    std::vector<std::string>* Log;
    std::string Name;
};

// Lets go of itself when told, as the font cache does.
class FontResSelfRemovingHandler : public GMvFontResource::DisposeHandler {
public:
    explicit FontResSelfRemovingHandler(std::vector<std::string>* log, const char* name) : Log(log), Name(name) {}
    void OnDispose(GMvFontResource* r) override
    {
        r->RemoveDisposeHandler(this);
        Log->push_back(Name);
    }
    std::vector<std::string>* Log;
    std::string Name;
};

class FontResourceTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
        Provider = GPtr<FontResFakeProvider>::Adopt(new FontResFakeProvider);
    }
    void TearDown() override
    {
        Provider = nullptr;
        Lib = nullptr;
        GameHeapTest::TearDown();
    }
    GMvResourceWeakLib* Weak() const { return Lib->GetWeakLib(); }

    GPtr<GMvResourceLib> Lib;
    GPtr<FontResFakeProvider> Provider;
};

TEST_F(FontResourceTest, ProviderFontsShareOneResourcePerNameStyleAndProvider)
{
    GPtr<GMvFontResource> a =
        GPtr<GMvFontResource>::Adopt(GMvFontResource::CreateFontResource("Test Sans", 0x02, Provider.GetPtr(), Weak()));
    ASSERT_TRUE(a);
    EXPECT_EQ(Provider->LastName, "Test Sans");  // as the caller gave it
    EXPECT_EQ(Provider->LastFlags, 0x02u);
    // Case of the name and the device bit make no new key.
    GPtr<GMvFontResource> b =
        GPtr<GMvFontResource>::Adopt(GMvFontResource::CreateFontResource("TEST SANS", 0x12, Provider.GetPtr(), Weak()));
    EXPECT_EQ(a.GetPtr(), b.GetPtr());
    EXPECT_EQ(Provider->Calls.load(), 1);
    EXPECT_EQ(a->GetResourceTypeCode(), 0x200u);
    EXPECT_EQ(a->GetBinding(), nullptr);

    // Style bits and providers do.
    GPtr<GMvFontResource> italic =
        GPtr<GMvFontResource>::Adopt(GMvFontResource::CreateFontResource("Test Sans", 0x03, Provider.GetPtr(), Weak()));
    GPtr<FontResFakeProvider> other = GPtr<FontResFakeProvider>::Adopt(new FontResFakeProvider);
    GPtr<GMvFontResource> c =
        GPtr<GMvFontResource>::Adopt(GMvFontResource::CreateFontResource("Test Sans", 0x02, other.GetPtr(), Weak()));
    EXPECT_NE(italic.GetPtr(), a.GetPtr());
    EXPECT_NE(c.GetPtr(), a.GetPtr());
    EXPECT_EQ(other->Calls.load(), 1);

    const GMvResourceKey k1 = GMvFontResource::CreateFontResourceKey("Test Sans", 0x12, Provider.GetPtr());
    const GMvResourceKey k2 = GMvFontResource::CreateFontResourceKey("test sans", 0x02, Provider.GetPtr());
    EXPECT_TRUE(k1 == k2);
    EXPECT_EQ(k1.GetHashCode(), k2.GetHashCode());
    EXPECT_EQ(k1.GetKeyType(), GMvResourceKey::Key_SystemFont);
    EXPECT_FALSE(k1 == GMvFontResource::CreateFontResourceKey("Test Sans", 0x01, Provider.GetPtr()));
    EXPECT_FALSE(k1 == GMvResourceKey());
}

TEST_F(FontResourceTest, ThreadsAskingAtOnceGetOneFontOrBothNull)
{
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        GPtr<FontResFakeProvider> provider = GPtr<FontResFakeProvider>::Adopt(new FontResFakeProvider);
        provider->Fail = fail;
        provider->Hold = true;
        GMvFontResource* got[2] = {nullptr, nullptr};
        auto ask = [&](int i) { got[i] = GMvFontResource::CreateFontResource("Shared", 0, provider.GetPtr(), Weak()); };
        std::thread t[2];
        // The second asks while the first is making the font.
        t[0] = std::thread(ask, 0);
        while (provider->Calls.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        t[1] = std::thread(ask, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        provider->Hold = false;
        for (auto& th : t) th.join();
        EXPECT_EQ(provider->Calls.load(), 1);
        EXPECT_EQ(got[0], got[1]);
        EXPECT_EQ(got[0] == nullptr, fail);
        for (GMvFontResource* r : got)
            if (r) r->Release();
    }
}

TEST_F(FontResourceTest, DisposeHandlersAddRemoveAndRunOnTheEnd)
{
    std::vector<std::string> told;
    FontResRecordingHandler a(&told, "A"), b(&told, "B"), c(&told, "C");
    {
        GPtr<GMvFontResource> r = GPtr<GMvFontResource>::Adopt(
            new GMvFontResource(new FontResLetterFont("F", 0, {}), static_cast<GMvResourceBinding*>(nullptr)));
        r->GetFont()->Release();  // the resource holds its own reference
        r->AddDisposeHandler(&a);
        r->AddDisposeHandler(&b);
        r->RemoveDisposeHandler(&a);  // back to B stored directly
        r->RemoveDisposeHandler(&b);  // none
        r->AddDisposeHandler(&c);
        r->AddDisposeHandler(&a);
        r->AddDisposeHandler(&c);
        r->RemoveDisposeHandler(&c);  // every occurrence
        r->AddDisposeHandler(&b);
    }
    EXPECT_EQ(told, (std::vector<std::string>{"A", "B"}));
}

// Two font caches on one font (two draw-text managers over one font
// provider): each removes itself while the font ends, and both are told once.
TEST_F(FontResourceTest, HandlersThatRemoveThemselvesAtTheEndAreEachToldOnce)
{
    for (int handlers = 1; handlers <= 3; ++handlers) {
        std::vector<std::string> told;
        FontResSelfRemovingHandler a(&told, "A"), b(&told, "B"), c(&told, "C");
        FontResSelfRemovingHandler* all[] = {&a, &b, &c};
        {
            GPtr<GMvFontResource> r = GPtr<GMvFontResource>::Adopt(
                new GMvFontResource(new FontResLetterFont("F", 0, {}), static_cast<GMvResourceBinding*>(nullptr)));
            r->GetFont()->Release();
            for (int i = 0; i < handlers; ++i) r->AddDisposeHandler(all[i]);
        }
        std::vector<std::string> want;
        for (int i = 0; i < handlers; ++i) want.push_back(all[i]->Name);
        EXPECT_EQ(told, want) << handlers;
    }
}

TEST_F(FontResourceTest, HintingTopsFromTheFirstLettersFound)
{
    const struct {
        const char* name;
        uint32_t flags;
        std::vector<std::pair<char, int>> letters;
        uint16_t lower, upper;
        const char* warning;
    } cases[] = {
        {"E and y", 0, {{'y', 480}, {'E', 690}, {'Q', 900}}, 480, 690, nullptr},
        {"H before E, z before x", 0, {{'E', 600}, {'H', 710}, {'x', 470}, {'z', 490}}, 490, 710, nullptr},
        {"H alone", 0x03, {{'H', 700}}, 0xFFFF, 0xFFFF,
         "Warning: Font 'Face Bold Italic': No hinting chars (any of 'HEFTUVWXZ' and 'zxvwy'). Auto-Hinting is "
         "disabled\n"},
        {"y alone", 0x01, {{'y', 500}}, 0xFFFF, 0xFFFF,
         "Warning: Font 'Face Italic': No hinting chars (any of 'HEFTUVWXZ' and 'zxvwy'). Auto-Hinting is "
         "disabled\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GPtr<RecordingLog> log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GPtr<GMvFont> font = GPtr<GMvFont>::Adopt(new FontResLetterFont("Face", c.flags, c.letters));
        GPtr<GMvFontResource> r =
            GPtr<GMvFontResource>::Adopt(new GMvFontResource(font.GetPtr(), static_cast<GMvResourceBinding*>(nullptr)));
        EXPECT_EQ(r->GetUpperCaseTop(log.GetPtr()), c.upper);
        EXPECT_EQ(r->GetLowerCaseTop(log.GetPtr()), c.lower);
        EXPECT_EQ(r->GetUpperCaseTop(log.GetPtr()), c.upper);
        if (c.warning) {
            ASSERT_EQ(log->Entries.size(), 1u);
            EXPECT_EQ(log->Entries[0].Type, 17u);
            EXPECT_EQ(log->Entries[0].Text, c.warning);
        } else {
            EXPECT_TRUE(log->Entries.empty());
        }
    }
}

TEST_F(FontResourceTest, TopsComputedOnceAcrossThreads)
{
    GPtr<GMvFont> font = GPtr<GMvFont>::Adopt(new FontResLetterFont("Face", 0, {{'T', 650}}));
    GPtr<GMvFontResource> r =
        GPtr<GMvFontResource>::Adopt(new GMvFontResource(font.GetPtr(), static_cast<GMvResourceBinding*>(nullptr)));
    GPtr<RecordingLog> log = GPtr<RecordingLog>::Adopt(new RecordingLog);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            if (r->GetLowerCaseTop(log.GetPtr()) != 0xFFFF || r->GetUpperCaseTop(log.GetPtr()) != 0xFFFF) ++wrong;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(log->Entries.size(), 1u);
}

TEST_F(FontResourceTest, ResourceTakesTheFontsTextureGlyphData)
{
    GPtr<GMvFontData> font = GPtr<GMvFontData>::Adopt(new GMvFontData("Serif", 0));
    GPtr<GMvTextureGlyphData> data = GPtr<GMvTextureGlyphData>::Adopt(new GMvTextureGlyphData(2, true));
    font->SetTextureGlyphData(data.GetPtr());
    auto* binding = reinterpret_cast<GMvResourceBinding*>(uintptr_t(0x1000));
    GPtr<GMvFontResource> r = GPtr<GMvFontResource>::Adopt(new GMvFontResource(font.GetPtr(), binding));
    EXPECT_EQ(r->GetTextureGlyphData(), data.GetPtr());
    EXPECT_EQ(r->GetBinding(), binding);
    EXPECT_STREQ(r->GetName(), "Serif");
    EXPECT_EQ(r->GetFontFlags(), 0x2000u);
    EXPECT_EQ(r->GetKey().GetKeyInterface(), nullptr);
}

TEST_F(FontResourceTest, TextureGlyphData)
{
    GPtr<GMvTextureGlyphData> data = GPtr<GMvTextureGlyphData>::Adopt(new GMvTextureGlyphData);
    const GMvTextureGlyph* past = data->GetTextureGlyph(3);
    ASSERT_NE(past, nullptr);
    EXPECT_EQ(past, data->GetTextureGlyph(70000));
    EXPECT_FALSE(past->ImageHandle.IsIndex());
    EXPECT_EQ(past->ImageHandle.GetResourcePtr(), nullptr);
    for (float v : past->UvBounds) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(past->GetImageInfo(nullptr), nullptr);

    GMvTextureGlyph g;
    g.ImageHandle = GMvResourceHandle(4);
    g.UvBounds[2] = 0.5f;
    data->AddTextureGlyph(10, g);
    EXPECT_EQ(data->GetTextureGlyphCount(), 11u);
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(data->GetTextureGlyph(i)->UvBounds[2], 0.0f);
    EXPECT_EQ(data->GetTextureGlyph(10)->UvBounds[2], 0.5f);
    EXPECT_EQ(data->GetTextureGlyph(10)->ImageHandle.GetBindIndex(), 4);
    EXPECT_FLOAT_EQ(data->GetTextureGlyphScale(), 1536.0f / 48.0f);

    struct Counter : GMvTextureGlyphData::TextureGlyphVisitor {
        std::vector<unsigned> seen;
        void Visit(unsigned index, GMvTextureGlyph*) override { seen.push_back(index); }
    } counter;
    data->VisitTextureGlyphs(&counter);
    EXPECT_EQ(counter.seen.size(), 11u);
    EXPECT_EQ(counter.seen.back(), 10u);
    data->WipeTextureGlyphs();
    EXPECT_EQ(data->GetTextureGlyphCount(), 11u);
    EXPECT_EQ(data->GetTextureGlyph(10)->UvBounds[2], 0.0f);
}

TEST_F(FontResourceTest, TextureImagesResolveThroughPointersAndTheBinding)
{
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_A_8, 4, 4));
    GPtr<GImageInfoBase> info = GPtr<GImageInfoBase>::Adopt(new GImageInfo(image.GetPtr(), false));
    GPtr<GMvImageResource> byPointer =
        GPtr<GMvImageResource>::Adopt(new GMvImageResource(info.GetPtr(), GMvResourceKey(), 3));
    GPtr<GMvImageResource> byIndex =
        GPtr<GMvImageResource>::Adopt(new GMvImageResource(info.GetPtr(), GMvResourceKey(), 3));
    GMvResourceBinding binding(GMemory::pGlobalHeap);
    GMvResourceBindData bound;
    bound.pResource = byIndex.GetPtr();
    ASSERT_TRUE(binding.SetBindData(2, bound));

    GMvTextureGlyph pointerGlyph, indexGlyph, unboundGlyph;
    pointerGlyph.ImageHandle = GMvResourceHandle(byPointer.GetPtr());
    indexGlyph.ImageHandle = GMvResourceHandle(2);
    unboundGlyph.ImageHandle = GMvResourceHandle(9);
    EXPECT_EQ(pointerGlyph.GetImageInfo(nullptr), info.GetPtr());
    EXPECT_EQ(indexGlyph.GetImageInfo(&binding), info.GetPtr());
    EXPECT_EQ(indexGlyph.GetImageInfo(nullptr), nullptr);
    EXPECT_EQ(unboundGlyph.GetImageInfo(&binding), nullptr);
    binding.Freeze();
    EXPECT_EQ(indexGlyph.GetImageInfo(&binding), info.GetPtr());

    GPtr<GMvTextureGlyphData> data = GPtr<GMvTextureGlyphData>::Adopt(new GMvTextureGlyphData);
    data->AddTexture(0x60001, GMvResourceHandle(2));
    data->AddTexture(0x60002, byPointer.GetPtr());
    data->AddTexture(0x60003, GMvResourceHandle(9));
    struct Seen : GMvTextureGlyphData::TexturesVisitor {
        std::map<uint32_t, GMvImageResource*> images;
        void Visit(uint32_t id, GMvImageResource* image) override { images[id] = image; }
    } seen;
    data->VisitTextures(&seen, &binding);
    EXPECT_EQ(seen.images.size(), 3u);
    EXPECT_EQ(seen.images[0x60001], byIndex.GetPtr());
    EXPECT_EQ(seen.images[0x60002], byPointer.GetPtr());
    EXPECT_EQ(seen.images[0x60003], nullptr);
    binding.Destroy();
}
