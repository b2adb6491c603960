#include <gtest/gtest.h>

#include "movieplayer/display/character.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/style/mesh_set.h"
#include "movieplayer/shape/shape_fixture.h"
#include "movieplayer/style/style_fixture.h"

namespace {

// A clip with a scale-9 grid over its bounds.
class GridOwner : public GMvCharacter {
public:
    const GMvScale9Grid* GetScale9Grid() const override { return &Grid; }
    GRect<float> GetRectBounds(const GMatrix2D&) const override { return Bounds; }
    GMvScale9Grid Grid;
    GRect<float> Bounds;
};

// A character in such a clip.
class GridCharacter : public GMvCharacter {
public:
    GridCharacter() : GMvCharacter(&Owner) {}
    bool HasScale9Grid() const override { return true; }
    GridOwner Owner;
};

GMatrix2D Scale(float s)
{
    return GMatrix2D(s, 0, 0, 0, s, 0);
}

// Packs rectangles (x, y, w, h, fill on the right), a marker between groups
// when group is set on a rectangle.
struct Rect {
    int32_t x, y, w, h;
    unsigned fill;
    bool newGroup = false;
};

void PackRects(GMvShapeNoStyles& shape, const std::vector<Rect>& rects)
{
    GMvPathPacker packer;
    for (const Rect& r : rects) {
        if (r.newGroup) {
            packer.NewShape = true;
            packer.Pack(shape.GetAllocator(), shape.GetPathsInfo());
        }
        packer.Fill0 = 0, packer.Fill1 = r.fill, packer.Line = 0;
        packer.SetMoveTo(r.x, r.y);
        packer.AddLineTo(r.w, 0);
        packer.AddLineTo(0, r.h);
        packer.AddLineTo(-r.w, 0);
        packer.AddLineTo(0, -r.h);
        packer.Pack(shape.GetAllocator(), shape.GetPathsInfo());
    }
}

}  // namespace

class ShapeDisplay : public StyleTest {
protected:
    void SetUp() override
    {
        StyleTest::SetUp();
        Manager = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
        Context.pMeshCacheManager = Manager.GetPtr();
        Config->RenderFlags &= ~unsigned(GMvRenderConfig::RF_EdgeAA |
                                         GMvRenderConfig::RF_NoViewCull);  // no edge AA, cull outside the frame
    }
    void TearDown() override
    {
        Context.pMeshCacheManager = nullptr;
        Manager = nullptr;
        StyleTest::TearDown();
    }
    GMvMeshCache* Cache() const { return Manager->GetMeshCache(); }

    // A red square of 2000 twips with its bounds.
    std::unique_ptr<GMvShapeWithStyles> Square()
    {
        auto s = std::make_unique<GMvShapeWithStyles>();
        GMvFillStyle red;
        red.SetColor(GColor(255, 0, 0, 255));
        s->GetFillStyleArray().PushBack(red);
        PackRects(*s, {{0, 0, 2000, 2000, 1}});
        s->SetBounds(GRect<float>(0, 0, 2000, 2000));
        return s;
    }
    GMvMeshSet* Lookup(const GMvShapeBase& shape, const GMvCharacter* ch, uint8_t flags, float scale, bool edgeAA)
    {
        uint8_t key[3];
        GMvShapeBase::MakeShapeKey(flags, scale, edgeAA, Config->CurveErrorPixels, key);
        return Cache()->GetMeshSet(const_cast<GMvShapeBase*>(&shape), ch, 0, key, 3);
    }

    GPtr<GMvMeshCacheManager> Manager;
};

TEST_F(ShapeDisplay, ScaleBandsDecideReuse)
{
    struct Case {
        bool edgeAA;
        float a, b;
        bool shared;
    };
    const Case cases[] = {{false, 1.0f, 1.9f, true}, {false, 1.0f, 4.0f, false}, {true, 1.0f, 1.1f, true},
                          {true, 1.0f, 1.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edgeAA << " " << c.a << " " << c.b);
        Config->RenderFlags = c.edgeAA ? unsigned(GMvRenderConfig::RF_EdgeAA) : 0u;
        auto shape = Square();
        GMvCharacter ch;
        ch.Matrix = Scale(c.a);
        const unsigned before = Cache()->GetNumMeshes();
        shape->Display(Context, &ch);
        EXPECT_EQ(Cache()->GetNumMeshes(), before + 1);
        ch.Matrix = Scale(c.b);
        shape->Display(Context, &ch);
        EXPECT_EQ(Cache()->GetNumMeshes(), before + (c.shared ? 1 : 2));
        EXPECT_NE(Lookup(*shape, &ch, c.edgeAA ? 1 : 0, c.b, c.edgeAA), nullptr);
    }
}

TEST_F(ShapeDisplay, KeyBytes)
{
    uint8_t key[3];
    GMvShapeBase::MakeShapeKey(5, 1.0f, false, 1.0f, key);
    EXPECT_EQ(key[0], 5);
    EXPECT_EQ(key[1], (127 - 64) >> 1);
    EXPECT_EQ(key[2], (127 - 64) >> 1);
    GMvShapeBase::MakeShapeKey(1, 1.0f, true, 1.0f, key);
    EXPECT_EQ(key[1], 126 - 64);  // (0.841)^2 is below 1
    GMvShapeBase::MakeShapeKey(1, 1.5f, true, 1.0f, key);
    EXPECT_EQ(key[1], 127 - 64);
}

TEST_F(ShapeDisplay, MasksAreTessellatedWithoutEdgeAA)
{
    Config->RenderFlags = GMvRenderConfig::RF_EdgeAA;
    auto shape = Square();
    GMvCharacter mask;
    mask.ClipDepth = 3;
    shape->Display(Context, &mask);
    EXPECT_NE(Lookup(*shape, &mask, 0, 1.0f, false), nullptr);
    GMvCharacter inside;
    Context.MaskDepth = 1;
    shape->Display(Context, &inside);
    EXPECT_NE(Lookup(*shape, &inside, 0, 1.0f, false), nullptr);
    Context.MaskDepth = 0;
    GMvCharacter plain;
    shape->Display(Context, &plain);
    EXPECT_NE(Lookup(*shape, &plain, 1, 1.0f, true), nullptr);
}

TEST_F(ShapeDisplay, TransparentShapesAreSkippedUnlessAlphaIsAdded)
{
    auto shape = Square();
    GMvCharacter ch;
    ch.Cxform.M[3][0] = 0;
    shape->Display(Context, &ch);
    EXPECT_EQ(Cache()->GetNumMeshes(), 0u);
    EXPECT_TRUE(Renderer->Draws.empty());
    ch.Cxform.M[3][1] = 10;
    shape->Display(Context, &ch);
    EXPECT_EQ(Cache()->GetNumMeshes(), 1u);
    EXPECT_FALSE(Renderer->Draws.empty());
    GMvMeshSet* set = Lookup(*shape, &ch, 2, 1.0f, false);
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->AlphaFactorFormat);
}

TEST_F(ShapeDisplay, ShapesOutsideTheVisibleFrameAreCulled)
{
    auto shape = Square();
    GMvCharacter ch;
    GRect<float> frame(5000, 5000, 9000, 9000);
    Context.pVisibleFrame = &frame;
    shape->Display(Context, &ch);
    EXPECT_EQ(Cache()->GetNumMeshes(), 0u);
    // Touching the frame counts as inside.
    frame = GRect<float>(2000, 2000, 9000, 9000);
    shape->Display(Context, &ch);
    EXPECT_EQ(Cache()->GetNumMeshes(), 1u);
    auto other = Square();
    frame = GRect<float>(5000, 5000, 9000, 9000);
    Config->RenderFlags |= GMvRenderConfig::RF_NoViewCull;
    other->Display(Context, &ch);
    EXPECT_EQ(Cache()->GetNumMeshes(), 2u);
}

TEST_F(ShapeDisplay, GroupsBecomeLayersOfOneSet)
{
    auto shape = std::make_unique<GMvShapeWithStyles>();
    GMvFillStyle red;
    red.SetColor(GColor(255, 0, 0, 255));
    shape->GetFillStyleArray().PushBack(red);
    PackRects(*shape, {{0, 0, 100, 100, 1}, {50, 50, 100, 100, 1, true}});
    shape->SetBounds(GRect<float>(0, 0, 150, 150));
    GMvCharacter ch;
    shape->Display(Context, &ch);
    GMvMeshSet* set = Lookup(*shape, &ch, 0, 1.0f, false);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetNumRecords(), 2u);
}

TEST_F(ShapeDisplay, PreTessellatedSetIsDrawnWithoutTheCache)
{
    auto shape = Square();
    shape->PreTessellate(1.0f, *Config);
    ASSERT_NE(shape->GetPreTessellatedMeshSet(), nullptr);
    GMvCharacter ch;
    shape->Display(Context, &ch);
    EXPECT_EQ(Cache()->GetNumMeshes(), 0u);
    EXPECT_FALSE(Renderer->Draws.empty());
    // A display wanting edge AA does not fit it.
    Config->RenderFlags = GMvRenderConfig::RF_EdgeAA;
    shape->Display(Context, &ch);
    EXPECT_EQ(Cache()->GetNumMeshes(), 1u);
    shape->ResetCache();
    EXPECT_EQ(shape->GetPreTessellatedMeshSet(), nullptr);
    EXPECT_EQ(Cache()->GetKillListSize(), 1u);
    Cache()->ClearKillList();
    EXPECT_EQ(Cache()->GetNumMeshes(), 0u);
}

TEST_F(ShapeDisplay, SetToImageMakesTheImageRectangle)
{
    GPtr<GMvImageResource> image = ImageResource(10, 5);
    GMvShapeCharacterDef def;
    def.SetToImage(image.GetPtr(), true);
    const GMvShapeWithStyles& shape = def.GetShapeWithStyles();
    EXPECT_EQ(shape.GetBounds().Left, 0.0f);
    EXPECT_EQ(shape.GetBounds().Right, 200.0f);
    EXPECT_EQ(shape.GetBounds().Bottom, 100.0f);
    EXPECT_EQ(shape.GetRectBoundsLocal().Right, 200.0f);
    EXPECT_TRUE(shape.GetFlags() & GMvShapeBase::Flags_ImageShape);
    EXPECT_TRUE(shape.GetFlags() & GMvShapeBase::Flags_ComplexFill);
    EXPECT_EQ(shape.GetMaxStrokeExtent(), 0.0f);
    const GMvStyleView<GMvFillStyle> f = shape.GetFillStyles();
    ASSERT_EQ(f.GetSize(), 1u);
    EXPECT_EQ(f[0].GetFillType(), 0x41);
    EXPECT_EQ(f[0].GetFillMatrix().M[0][0], 20.0f);

    GMvShapeBase::PathsIterator* it = shape.GetPathsIterator();
    GMvShapeBase::PathsIterator::StateInfo info;
    std::vector<GMvShapeBase::PathsIterator::StateInfo> states;
    while (it->GetNext(&info)) states.push_back(info);
    it->Release();
    ASSERT_EQ(states.size(), 6u);
    EXPECT_EQ(states[0].Fill0, 0u);
    EXPECT_EQ(states[0].Fill1, 1u);
    const float corners[4][2] = {{200, 0}, {200, 100}, {0, 100}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(states[1 + i].Curve);
        EXPECT_EQ(states[1 + i].Ax, corners[i][0]);
        EXPECT_EQ(states[1 + i].Ay, corners[i][1]);
    }
    EXPECT_TRUE(def.DefPointTestLocal(100, 50, true));

    GMvShapeCharacterDef nearest;
    nearest.SetToImage(image.GetPtr(), false);
    EXPECT_EQ(nearest.GetShapeWithStyles().GetFillStyles()[0].GetFillType(), 0x43);
}

TEST_F(ShapeDisplay, NineTiledBitmapsBecomeOneTextureGridWithoutTouchingTheDefinition)
{
    GPtr<GMvImageResource> image = ImageResource(30, 30);
    auto shape = std::make_unique<GMvShapeWithStyles>();
    std::vector<Rect> rects;
    const GMatrix2D bitmapMatrix(20, 0, 0, 0, 20, 0);
    for (unsigned i = 0; i < 9; ++i) {
        GMvFillStyle f;
        f.SetImageFill(Fill_TiledSmoothImage, image.GetPtr(), GMatrix2D());
        shape->GetFillStyleArray().PushBack(f);
        rects.push_back({int32_t(i % 3) * 200, int32_t(i / 3) * 200, 200, 200, i + 1});
    }
    PackRects(*shape, rects);
    shape->SetBounds(GRect<float>(0, 0, 600, 600));
    GridCharacter ch;
    ch.Owner.Grid = {100, 100, 400, 400};
    ch.Owner.Bounds = GRect<float>(0, 0, 600, 600);
    ch.Owner.Matrix = Scale(2.0f);
    const GMvFillStyle before = shape->GetFillStyleArray()[0];
    shape->Display(Context, &ch);
    ASSERT_EQ(Cache()->GetNumMeshes(), 1u);

    GMvMeshSet* found = nullptr;
    Cache()->AcquireFrameQueue();
    GMvMeshSet* sets[4] = {};
    const unsigned n = Cache()->GetLRUSets(sets, 4);
    ASSERT_EQ(n, 1u);
    found = sets[0];
    ASSERT_EQ(found->GetNumRecords(), 1u);
    EXPECT_EQ(found->GetRecord(0).Texture9GridIndex, 0);
    ASSERT_EQ(found->GetNumOwnFillStyles(), 9u);
    EXPECT_EQ(found->GetOwnFillStyles()[0].GetFillType(), 0x41);
    EXPECT_FLOAT_EQ(found->GetOwnFillStyles()[0].GetFillMatrix().M[0][0], 0.01f);
    // The definition's style is as it was read.
    const GMvFillStyle& after = shape->GetFillStyleArray()[0];
    EXPECT_EQ(after.GetFillType(), before.GetFillType());
    EXPECT_EQ(after.GetFillMatrix().M[0][0], before.GetFillMatrix().M[0][0]);
    EXPECT_EQ(after.GetFillType(), 0x40);
}

TEST_F(ShapeDisplay, DefineShapeRecordsDrawTheirFill)
{
    using namespace moviewriter;
    ShapeBody body;
    FillStyle green;
    green.color = {0, 255, 0, 255};
    body.fills = {green};
    ShapeRecords r(1, 0, 22);
    ShapeRecords::Change c;
    c.move = std::make_pair(0, 0);
    c.fill0 = 1;
    r.StyleChange(c);
    r.Line(1000, 0);
    r.Line(0, 1000);
    r.Line(-1000, 0);
    r.Line(0, -1000);
    const std::vector<uint8_t> bytes = DefineShapeBody(22, body, r.End());
    BytesStyleReader reader(bytes, nullptr);
    reader.GetStream()->ReadU16();
    GMvPathAllocator alloc;
    {
        GMvConstShapeCharacterDef def;
        ASSERT_TRUE(def.Read(&reader, 22, unsigned(bytes.size() - 2), true, &alloc));
        GMvCharacter ch;
        def.Display(Context, &ch);
        EXPECT_EQ(Cache()->GetNumMeshes(), 1u);
        ASSERT_FALSE(Renderer->Draws.empty());
        ASSERT_FALSE(Renderer->FillColors.empty());
        EXPECT_EQ(GColor(Renderer->FillColors.back()).GetGreen(), 255);
        EXPECT_EQ(GColor(Renderer->FillColors.back()).GetRed(), 0);
        // A placed instance draws through the definition's base: the same draw.
        const size_t direct = Renderer->Draws.size();
        GMvCharacter placed;
        static_cast<GMvCharacterDef&>(def).Display(Context, &placed);
        EXPECT_GT(Renderer->Draws.size(), direct);
        // Pre-tessellated records draw without the cache.
        def.PreTessellate(1.0f, *Config);
        const size_t draws = Renderer->Draws.size();
        GMvCharacter other;
        def.Display(Context, &other);
        EXPECT_EQ(Cache()->GetNumMeshes(), 1u);
        EXPECT_GT(Renderer->Draws.size(), draws);
    }
    Cache()->ClearKillList();
    alloc.Clear();
}
