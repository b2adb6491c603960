// Meshes, slot tables and bitmap fonts.
#include <gtest/gtest.h>

#include "foundation/hash.h"
#include "graphics/bitmap_font.h"
#include "graphics/mesh.h"
#include "graphics/slot_manager.h"
#include "temp_vfs.h"

namespace {

using Rendering::MeshManager;

TEST(MeshManager, CountsReloadsAndDeferredDeletion)
{
    gfxtest::TempVfs vfs;
    ASSERT_TRUE(vfs.Ok());
    vfs.Write("meshes/rock.msh", "mesh bytes");
    MeshManager m;
    uint32_t h = m.Load("Meshes/Rock.msh", false);
    EXPECT_EQ(h, Util::HashI("meshes/rock.msh"));
    EXPECT_EQ(m.Load("meshes/rock.msh", false), h);
    ASSERT_NE(m.Find(h), nullptr);
    EXPECT_EQ(m.Find(h)->mRefCount, 2);
    EXPECT_EQ(m.Find(h)->mPath, "Meshes/Rock.msh");

    // Loaded twice, unloaded once: still in the table.
    m.Unload(h);
    EXPECT_NE(m.Find(h), nullptr);
    m.Unload(h);
    EXPECT_EQ(m.Find(h), nullptr);
    EXPECT_EQ(m.GetDeletionCount(0), 1u);
    m.Unload(h);  // not loaded any more
    EXPECT_EQ(m.GetDeletionCount(0), 1u);

    // Freed at the second FrameOver after it was let go.
    m.FrameOver();
    EXPECT_EQ(m.GetDeletionCount(0), 1u);
    m.FrameOver();
    EXPECT_EQ(m.GetDeletionCount(0), 0u);

    // A reload with count 3: the new mesh has count 1, the old one waits.
    for (int i = 0; i < 3; ++i) m.Load("meshes/rock.msh", false);
    const Rendering::Mesh* old = m.Find(h);
    EXPECT_EQ(old->mRefCount, 3);
    m.Load("meshes/rock.msh", true);
    EXPECT_NE(m.Find(h), old);
    EXPECT_EQ(m.Find(h)->mRefCount, 1);
    EXPECT_EQ(m.GetDeletionCount(m.GetCurrentList()), 1u);

    // A missing file still makes a mesh, with nothing in it.
    uint32_t missing = m.Load("meshes/none.msh", false);
    EXPECT_NE(m.Find(missing), nullptr);
    EXPECT_FALSE(m.IsLoading());
    m.Render();
    m.Render(h);
}

struct Counted : VertexDescription {
    explicit Counted(int* alive) : mAlive(alive) { ++*mAlive; }
    ~Counted() override { --*mAlive; }
    int* mAlive;
};

TEST(SlotManager, HighestFreeSlotFirstAndMinusOneWhenFull)
{
    int alive = 0;
    {
        Manager<VertexDescription> slots(32);
        std::vector<int> taken;
        for (int i = 0; i < 32; ++i) taken.push_back(slots.Add(new Counted(&alive)));
        EXPECT_EQ(taken.front(), 31);
        EXPECT_EQ(taken.back(), 0);
        Counted* extra = new Counted(&alive);
        EXPECT_EQ(slots.Add(extra), -1);
        delete extra;

        // Releasing index 32 of a 32-slot table does nothing.
        slots.Release(32);
        EXPECT_EQ(alive, 32);

        // A slot with two references needs two releases; its index is reused first.
        slots.AddRef(5);
        slots.Release(5);
        EXPECT_NE(slots.Get(5), nullptr);
        slots.Release(5);
        EXPECT_EQ(slots.Get(5), nullptr);
        EXPECT_EQ(alive, 32);  // deferred, not yet deleted
        EXPECT_EQ(slots.Add(new Counted(&alive)), 5);

        // Deferred objects (the old 5 and 7) die at the second switch.
        slots.Release(7);
        slots.FrameOver();
        EXPECT_EQ(alive, 33);
        slots.FrameOver();
        EXPECT_EQ(alive, 31);

        // A vertex buffer holds its description slot while it lives.
        {
            BaseVertexBuffer vb(3, 9, &slots);
            EXPECT_EQ(vb.GetDescriptionIndex(), 9);
            EXPECT_EQ(slots.GetRefCount(9), 2);
            BaseVertexBuffer outside(3, 40, &slots);
            EXPECT_EQ(outside.GetDescriptionIndex(), -1);
        }
        EXPECT_EQ(slots.GetRefCount(9), 1);
    }
    EXPECT_EQ(alive, 0);  // the table deletes what it still holds
}

class BitmapFontTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mVfs.Ok()); }
    gfxtest::TempVfs mVfs;
};

TEST_F(BitmapFontTest, GlyphRectanglesFromTheDescription)
{
    mVfs.Write("fonts/small.xml",
               "<font size=\"12\" base=\"9.5\" height=\"14\">"
               "<bitmaps><bitmap id=\"0\" name=\"a.dds\" size=\"128x64\"/>"
               "<bitmap id=\"1\" name=\"b.dds\" size=\"256x256\"/>"
               "<bitmap id=\"1\" name=\"c.dds\" size=\"64x32\"/></bitmaps>"
               "<glyphs><glyph ch=\"AB\" origin=\"32,16\" size=\"8x16\" bm=\"0\" aw=\"9\"/>"
               "<glyph ch=\"\" origin=\"1,1\" size=\"1x1\"/>"
               "<glyph ch=\"z\" origin=\"0,0\" size=\"16x8\" bm=\"1\" aw=\"17\"/></glyphs></font>");
    cBitmapFont font;
    ASSERT_TRUE(font.LoadFontDescription("fonts/small.xml"));
    EXPECT_EQ(font.GetSize(), 12.0f);
    EXPECT_EQ(font.GetBase(), 9.5f);
    EXPECT_EQ(font.GetHeight(), 14.0f);
    ASSERT_EQ(font.GetBitmaps().size(), 2u);
    EXPECT_EQ(font.GetBitmaps().at(1).name, "c.dds");  // the later one replaces
    const auto& a = font.GetGlyph('A');
    EXPECT_FLOAT_EQ(a.left, 0.25f);
    EXPECT_FLOAT_EQ(a.top, 0.25f);
    EXPECT_FLOAT_EQ(a.right, 40.0f / 128);
    EXPECT_FLOAT_EQ(a.bottom, 0.5f);
    EXPECT_EQ(a.advance, 9.0f);
    EXPECT_EQ(a.width, 8.0f);
    EXPECT_EQ(a.height, 16.0f);
    EXPECT_EQ(font.GetGlyph('B').width, 0.0f);  // "AB" fills "A" only
    EXPECT_FLOAT_EQ(font.GetGlyph('z').right, 0.25f);
    EXPECT_FLOAT_EQ(font.GetGlyph('z').bottom, 0.25f);
}

TEST_F(BitmapFontTest, DescriptionsThatFail)
{
    struct Case {
        const char* what;
        const char* xml;
    } cases[] = {
        {"glyph on a missing bitmap",
         "<font><bitmaps><bitmap id=\"0\" size=\"8x8\"/><bitmap id=\"1\" size=\"8x8\"/></bitmaps>"
         "<glyphs><glyph ch=\"a\" bm=\"7\"/></glyphs></font>"},
        {"no bitmaps", "<font><glyphs/></font>"},
        {"no glyphs", "<font><bitmaps/></font>"},
        {"no font", "<other/>"},
        {"not XML", "<font"},
    };
    cBitmapFontManager manager;
    unsigned id = 1;
    for (const Case& c : cases) {
        mVfs.Write("fonts/bad.xml", c.xml);
        cBitmapFont font;
        EXPECT_FALSE(font.LoadFontDescription("fonts/bad.xml")) << c.what;
        EXPECT_FALSE(manager.LoadFont(id, "fonts/bad.xml")) << c.what;
        EXPECT_EQ(manager.GetFont(id), nullptr) << c.what;
        ++id;
    }
    EXPECT_FALSE(manager.LoadFont(50, "fonts/missing.xml"));

    mVfs.Write("fonts/good.xml", "<font><bitmaps/><glyphs/></font>");
    EXPECT_TRUE(manager.LoadFont(60, "fonts/good.xml"));
    cBitmapFont* font = manager.GetFont(60);
    ASSERT_NE(font, nullptr);
    // An id already loaded is kept without reading anything.
    EXPECT_TRUE(manager.LoadFont(60, "fonts/missing.xml"));
    EXPECT_EQ(manager.GetFont(60), font);
}

}  // namespace
