#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/glyph_cache_fakes.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/gjpeg.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/loader/zlib_support.h"

namespace {

struct FcHeapFinder : GMemoryHeap::HeapVisitor {
    GMemoryHeap* Found = nullptr;
    void Visit(GMemoryHeap*, GMemoryHeap* child) override
    {
        if (std::string(child->GetName()) == "_Font_Cache") Found = child;
    }
};

GMemoryHeap* FcFindCacheHeap(GMemoryHeap* global)
{
    FcHeapFinder finder;
    global->VisitChildHeaps(&finder);
    return finder.Found;
}

}  // namespace

class FontCacheManager : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Manager = new GMvFontCacheManager(true, false);
        ASSERT_NE(Manager->GetImpl(), nullptr);
        Engine = Manager->GetImpl();
        Font = new GcBoxFont(GMvFont::FF_NativeHinting);
        Resource = GcMakeResource(Font);
        Renderer = new GcFakeRenderer();
    }
    void TearDown() override
    {
        if (Manager) Manager->Release();
        if (Resource) Resource->Release();
        Font->Release();
        Renderer->Release();
        GameHeapTest::TearDown();
    }
    GMvShapeBase* Shape(unsigned glyph, bool bold = false, bool italic = false, unsigned hinted = 0,
                        GMvLog* log = nullptr)
    {
        return Engine->GetGlyphShape(Resource, glyph, hinted, bold, italic, log);
    }
    // Looks a glyph up and drops the caller's reference; true when a shape came.
    bool Touch(unsigned glyph, GMvLog* log = nullptr)
    {
        GMvShapeBase* s = Shape(glyph, false, false, 0, log);
        if (!s) return false;
        s->Release();
        return true;
    }

    GMvFontCacheManager* Manager = nullptr;
    GMvFontCacheManagerImpl* Engine = nullptr;
    GcBoxFont* Font = nullptr;
    GMvFontResource* Resource = nullptr;
    GcFakeRenderer* Renderer = nullptr;
};

TEST_F(FontCacheManager, SizeRampSnapsUp)
{
    const unsigned cases[][2] = {{0, 0},     {1, 2},     {2, 4},     {10, 16},   {12, 16},  {16, 22},
                                 {40, 50},   {100, 128}, {177, 222}, {178, 256}, {204, 256}, {205, 255},
                                 {1000, 255}, {0xFFFFFFFFu, 255}};
    for (const auto& c : cases) EXPECT_EQ(Engine->SnapFontSize(c[0]), c[1]) << c[0];
}

TEST_F(FontCacheManager, DefaultsAndSetters)
{
    EXPECT_TRUE(Manager->RasterCacheEnabled);
    EXPECT_FLOAT_EQ(Manager->RasterSizeFactor, 1.0f);
    EXPECT_EQ(Manager->StableFrameLimit, 0u);
    EXPECT_EQ(Manager->MaxVectorCacheSize, 512u);
    EXPECT_FLOAT_EQ(Manager->FauxItalicAngle, 0.28f);
    EXPECT_FLOAT_EQ(Manager->FauxBoldRatio, 0.055f);
    EXPECT_EQ(Manager->GetTextureConfig().TexUpdWidth, 256u);
    EXPECT_EQ(Engine->GetTextureWidth(), 1024u);
    EXPECT_EQ(Engine->GetRasterCache().MaxSlotHeight, 48u);

    Manager->SetNumLockedFrames(0);
    EXPECT_EQ(Manager->NumLockedFrames, 1u);
    Manager->SetNumLockedFrames(3);
    EXPECT_EQ(Manager->NumLockedFrames, 3u);

    GMvFontCacheManager::TextureConfig config;
    config.TextureWidth = 100;
    config.MaxNumTextures = 40;
    GMvFontCacheManager* configured = new GMvFontCacheManager(config, false, false);
    EXPECT_FALSE(configured->RasterCacheEnabled);
    EXPECT_FLOAT_EQ(configured->FauxItalicAngle, 0.3f);
    EXPECT_EQ(configured->GetImpl()->GetTextureWidth(), 128u);
    EXPECT_EQ(configured->GetImpl()->GetRasterCache().MaxNumTextures, 32u);
    // Past the texture count there is no texture, and no fault.
    EXPECT_EQ(configured->GetTexture(32), nullptr);
    EXPECT_EQ(configured->GetTexture(0xFFFFFFFFu), nullptr);
    configured->Release();
}

TEST_F(FontCacheManager, LookupCachesOnceAndSharesTheShape)
{
    GMvShapeBase* a = Shape(1);
    ASSERT_NE(a, nullptr);
    GMvShapeBase* b = Shape(1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Font->ShapeCalls, 1);
    EXPECT_EQ(Engine->GetNumKnownFonts(), 1u);
    EXPECT_TRUE(a->GetFlags() & GMvShapeBase::Flags_ValidBounds);
    EXPECT_TRUE(a->GetFlags() & GMvShapeBase::Flags_NonZeroFill);
    EXPECT_EQ(a->GetBounds().Left, 100);
    EXPECT_EQ(a->GetBounds().Top, -700);
    // The shape lives in the cache's heap.
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(a), Manager->GetHeap());
    a->Release();
    b->Release();

    // No outline: null, nothing cached.
    EXPECT_EQ(Shape(99), nullptr);
    EXPECT_EQ(Engine->GetNumVectorGlyphs(), 1u);

    // Style and hinted size make separate entries; a hinted size counts only
    // when the font hints that glyph at that size.
    EXPECT_TRUE(Touch(1));
    GMvShapeBase* bold = Shape(1, true);
    GMvShapeBase* hinted = Shape(1, false, false, 24);
    EXPECT_EQ(Engine->GetNumVectorGlyphs(), 2u);
    EXPECT_EQ(Font->LastPixelSize, 0u);
    Font->HintVector = true;
    GMvShapeBase* hinted2 = Shape(1, false, false, 24);
    EXPECT_EQ(Font->LastPixelSize, 24u);
    EXPECT_EQ(Engine->GetNumVectorGlyphs(), 3u);
    for (GMvShapeBase* s : {bold, hinted, hinted2}) s->Release();
}

TEST_F(FontCacheManager, LeastRecentlyUsedGoesFirst)
{
    Manager->SetMaxVectorCacheSize(2);
    ASSERT_TRUE(Touch(1));
    ASSERT_TRUE(Touch(2));
    ASSERT_TRUE(Touch(1));  // 2 is now the oldest
    ASSERT_TRUE(Touch(3));
    EXPECT_EQ(Engine->GetNumVectorGlyphs(), 2u);
    const int calls = Font->ShapeCalls;
    ASSERT_TRUE(Touch(1));
    EXPECT_EQ(Font->ShapeCalls, calls);  // still cached
    ASSERT_TRUE(Touch(2));
    EXPECT_EQ(Font->ShapeCalls, calls + 1);  // was evicted

    // A lowered capacity evicts nothing at once; each miss swaps one glyph.
    Manager->SetMaxVectorCacheSize(4);
    ASSERT_TRUE(Touch(4));
    ASSERT_TRUE(Touch(5));
    EXPECT_EQ(Engine->GetNumVectorGlyphs(), 4u);
    Manager->SetMaxVectorCacheSize(1);
    EXPECT_EQ(Engine->GetNumVectorGlyphs(), 4u);
    ASSERT_TRUE(Touch(6));
    EXPECT_EQ(Engine->GetNumVectorGlyphs(), 4u);
}

TEST_F(FontCacheManager, LockedGlyphsFailAndWarnOncePerEvent)
{
    Renderer->CapBits = 0x20000;
    Manager->InitTextures(Renderer);
    ASSERT_TRUE(Engine->AreEventsEnabled());
    ASSERT_EQ(Renderer->Handlers.size(), 1u);
    Manager->SetMaxVectorCacheSize(2);
    GcRecordingLog log;
    ASSERT_TRUE(Touch(1, &log));
    ASSERT_TRUE(Touch(2, &log));
    EXPECT_FALSE(Touch(3, &log));
    EXPECT_FALSE(Touch(4, &log));
    EXPECT_FALSE(Touch(5));
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(log.Lines[0], GMvFontCacheManagerImpl::VectorWarning);
    EXPECT_TRUE(Touch(1, &log));  // hits still work

    Renderer->RaiseEvent(0);  // unlocks (one locked frame) and re-arms the warning
    ASSERT_TRUE(Touch(3, &log));
    ASSERT_TRUE(Touch(4, &log));  // both old glyphs were unlocked, now these two are locked
    EXPECT_FALSE(Touch(5, &log));
    EXPECT_EQ(log.Lines.size(), 2u);

    // With two locked frames, one event is not enough.
    Manager->SetNumLockedFrames(2);
    Renderer->RaiseEvent(0);
    EXPECT_FALSE(Touch(6, &log));
    Renderer->RaiseEvent(0);
    EXPECT_TRUE(Touch(6, &log));

    // Event 1 unhooks the cache from that renderer without clearing it.
    Renderer->RaiseEvent(1);
    EXPECT_TRUE(Renderer->Handlers.empty());
    EXPECT_EQ(Engine->GetRenderer(), nullptr);
    EXPECT_EQ(Engine->GetNumVectorGlyphs(), 2u);
}

TEST_F(FontCacheManager, WithoutEventsNothingLocks)
{
    Renderer->CapBits = 0x1;
    Manager->InitTextures(Renderer);
    EXPECT_FALSE(Engine->AreEventsEnabled());
    EXPECT_TRUE(Renderer->Handlers.empty());
    Manager->SetMaxVectorCacheSize(1);
    for (unsigned g = 0; g < 5; ++g) EXPECT_TRUE(Touch(g));
    EXPECT_EQ(Engine->GetNumVectorGlyphs(), 1u);
}

TEST_F(FontCacheManager, FauxBoldWidensOnly)
{
    GMvShapeBase* plain = Shape(1);
    GMvShapeBase* bold = Shape(1, true);
    ASSERT_NE(bold, nullptr);
    const GRect<float> p = plain->GetBounds(), b = bold->GetBounds();
    const float half = 0.055f * 1024 * 0.5f;  // 28.16 each side
    EXPECT_NEAR(b.Left, p.Left - half, 1.5f);
    EXPECT_NEAR(b.Right, p.Right + half, 1.5f);
    EXPECT_NEAR(b.Top, p.Top, 1.0f);
    EXPECT_NEAR(b.Bottom, p.Bottom, 1.0f);
    plain->Release();
    bold->Release();

    // A changed ratio applies to new shapes only.
    Manager->SetFauxBoldRatio(0.11f);
    GMvShapeBase* again = Shape(1, true);
    EXPECT_EQ(again->GetBounds().Left, b.Left);
    again->Release();
    GMvShapeBase* wider = Shape(2, true);
    EXPECT_NEAR(wider->GetBounds().Left, p.Left - 2 * half, 2.0f);
    wider->Release();
}

TEST_F(FontCacheManager, FauxItalicSlantsByTheAngle)
{
    struct Case {
        float Angle, Shift;
    } cases[] = {{0.28f, 287.6f}, {0.3f, 309.3f}};
    GMvFontCacheManager::TextureConfig config;
    GMvFontCacheManager* configured = new GMvFontCacheManager(config, true, false);
    GMvFontCacheManagerImpl* engines[] = {Engine, configured->GetImpl()};
    for (unsigned i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].Angle);
        GPoint<float> top, base;
        engines[i]->GetItalicMatrix().Transform(&top, GPoint<float>(0, -1000));
        engines[i]->GetItalicMatrix().Transform(&base, GPoint<float>(40, 0));
        EXPECT_NEAR(top.x, cases[i].Shift, 0.1f);
        EXPECT_EQ(top.y, -1000);
        EXPECT_EQ(base.x, 40);
        // The box's top edge (y -700) moves right by 0.7 of that; its baseline stays.
        GMvShapeBase* s = engines[i]->GetGlyphShape(Resource, 1, 0, false, true, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_NEAR(s->GetBounds().Left, 100, 1.0f);
        EXPECT_NEAR(s->GetBounds().Right, 500 + 0.7f * cases[i].Shift, 1.0f);
        s->Release();
    }
    configured->Release();
}

TEST_F(FontCacheManager, DisposedFontLeavesTheCaches)
{
    GcBoxFont* other = new GcBoxFont();
    GMvFontResource* otherRes = GcMakeResource(other);
    other->Release();
    ASSERT_TRUE(Touch(1));
    ASSERT_TRUE(Touch(2));
    GMvShapeBase* kept = Engine->GetGlyphShape(otherRes, 1, 0, false, false, nullptr);
    EXPECT_EQ(Engine->GetNumVectorGlyphs(), 3u);
    EXPECT_EQ(Engine->GetNumKnownFonts(), 2u);

    Resource->Release();  // the last reference: its dispose handler runs
    Resource = nullptr;
    EXPECT_EQ(Engine->GetNumVectorGlyphs(), 1u);
    EXPECT_EQ(Engine->GetNumKnownFonts(), 1u);

    // A font the set never saw still loses its vector glyphs.
    Engine->CleanUpFont(otherRes);
    EXPECT_EQ(Engine->GetNumVectorGlyphs(), 0u);
    EXPECT_EQ(Engine->GetNumKnownFonts(), 0u);
    kept->Release();  // the caller's reference outlives the cache entry
    otherRes->Release();
}

TEST_F(FontCacheManager, NewRendererClearsRasterGlyphsKeepsVectorOnes)
{
    Manager->InitTextures(Renderer);
    GMvGlyphRasterCache& raster = Engine->GetRasterCache();
    GMvGlyphParam key;
    key.pFont = Resource;
    key.FontSize = 16;
    GMvShapeBase* outline = Shape(1);
    ASSERT_NE(raster.GetGlyph(Renderer, key, false, outline, 256, nullptr), nullptr);
    EXPECT_EQ(Manager->GetNumRasterizedGlyphs(), 1u);
    EXPECT_NE(Manager->GetTexture(0), nullptr);

    Engine->setRenderer(Renderer);  // the same renderer: nothing happens
    EXPECT_EQ(raster.GetSlotQueue().GetNumGlyphs(), 1u);

    GcFakeRenderer* second = new GcFakeRenderer();
    Engine->setRenderer(second);
    EXPECT_EQ(raster.GetSlotQueue().GetNumGlyphs(), 0u);
    EXPECT_EQ(Manager->GetTexture(0), nullptr);
    EXPECT_EQ(Engine->GetNumVectorGlyphs(), 1u);
    EXPECT_EQ(Engine->GetRenderer(), second);
    outline->Release();
    Manager->Release();  // before the renderer it is bound to
    Manager = nullptr;
    second->Release();
}

TEST_F(FontCacheManager, CacheHeapStaysOutOfTotalsAndDiesWithTheEngine)
{
    Manager->Release();
    Manager = nullptr;
    EXPECT_EQ(FcFindCacheHeap(Global), nullptr);

    const unsigned empty = Global->GetTotalFootprint();
    GMvFontCacheManager* debug = new GMvFontCacheManager(true, true);
    GMemoryHeap* heap = debug->GetHeap();
    EXPECT_EQ(Global->GetTotalFootprint(), empty);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(FcFindCacheHeap(Global), heap);
    GMemoryHeap::HeapInfo info;
    heap->GetHeapInfo(&info);
    EXPECT_EQ(info.Desc.Flags, 0x1000u);
    EXPECT_EQ(info.Desc.HeapId, 6u);
    EXPECT_EQ(info.Desc.Granularity, 0x2000u);
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(debug->GetImpl()), heap);
    const unsigned before = Global->GetTotalFootprint();
    // Filling the cache grows its heap but not the totals its parent reports.
    GMvFontCacheManagerImpl* engine = debug->GetImpl();
    for (unsigned g = 0; g < 10; ++g) {
        GMvShapeBase* s = engine->GetGlyphShape(Resource, g, 0, true, true, nullptr);
        ASSERT_NE(s, nullptr);
        s->Release();
    }
    EXPECT_GT(heap->GetFootprint(), 0u);
    EXPECT_EQ(Global->GetTotalFootprint(), before);
    debug->Release();
    EXPECT_EQ(FcFindCacheHeap(Global), nullptr);

    GMvFontCacheManager* plain = new GMvFontCacheManager(true, false);
    EXPECT_GT(Global->GetTotalFootprint(), empty);  // counted without the flag
    plain->GetHeap()->GetHeapInfo(&info);
    EXPECT_EQ(info.Desc.Flags, 0u);
    plain->Release();
}

TEST_F(FontCacheManager, LoaderMakerBuildsAStateOfType18)
{
    GMvState* state = GMvFontCacheManager::CreateForLoader(false);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetStateType(), GMvState_FontCacheManager);
    EXPECT_TRUE(static_cast<GMvFontCacheManager*>(state)->RasterCacheEnabled);
    state->Release();

    // A loader given the maker installs one; without it there is none, and
    // text drawing makes its own. Bare loaders: their configuration is what
    // is tested, and the fonts lie below the player's set-up.
    GMvLoader::LoaderConfig config;
    config.CreateFontCacheManager = &GMvFontCacheManager::CreateForLoader;
    GMvLoader loader(config);
    GMvState* installed = loader.GetStateAddRef(GMvState_FontCacheManager);
    ASSERT_NE(installed, nullptr);
    EXPECT_NE(static_cast<GMvFontCacheManager*>(installed)->GetImpl(), nullptr);
    installed->Release();
    GMvLoader bare{GMvLoader::LoaderConfig()};
    EXPECT_EQ(bare.GetStateAddRef(GMvState_FontCacheManager), nullptr);
}

TEST_F(FontCacheManager, FontReleasedOnAnotherThreadWhileDrawing)
{
    // One thread keeps looking glyphs up while another drops fonts whose
    // glyphs are cached; the dispose handler reaches the cache on that thread.
    std::atomic<bool> stop{false};
    std::thread drawer([&] {
        while (!stop.load()) {
            for (unsigned g = 0; g < 10; ++g) {
                GMvShapeBase* s = Engine->GetGlyphShape(Resource, g, 0, (g & 1) != 0, false, nullptr);
                if (s) s->Release();
            }
            Engine->UnlockAllGlyphs();
        }
    });
    for (unsigned round = 0; round < 50; ++round) {
        GcBoxFont* font = new GcBoxFont();
        GMvFontResource* res = GcMakeResource(font);
        font->Release();
        for (unsigned g = 0; g < 5; ++g) {
            GMvShapeBase* s = Engine->GetGlyphShape(res, g, 0, false, false, nullptr);
            if (s) s->Release();
        }
        std::thread releaser([res] { res->Release(); });
        releaser.join();
    }
    stop.store(true);
    drawer.join();
    EXPECT_EQ(Engine->GetNumKnownFonts(), 1u);
    EXPECT_LE(Engine->GetNumVectorGlyphs(), 10u);
}
