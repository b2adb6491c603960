#include <cmath>
#include <random>

#include "display_fixture.h"
#include "movieplayer/renderer/scale9_grid.h"

namespace {

// The same placement in double precision, built from the definitions.
struct RefMatrix {
    double M[2][3] = {{1, 0, 0}, {0, 1, 0}};
    static RefMatrix Of(const GMatrix2D& m)
    {
        RefMatrix r;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j) r.M[i][j] = m.M[i][j];
        return r;
    }
    // this applied after inner.
    RefMatrix Then(const RefMatrix& inner) const
    {
        RefMatrix r;
        for (int i = 0; i < 2; ++i) {
            r.M[i][0] = M[i][0] * inner.M[0][0] + M[i][1] * inner.M[1][0];
            r.M[i][1] = M[i][0] * inner.M[0][1] + M[i][1] * inner.M[1][1];
            r.M[i][2] = M[i][0] * inner.M[0][2] + M[i][1] * inner.M[1][2] + M[i][2];
        }
        return r;
    }
};

struct RefCxform {
    double M[4][2] = {{1, 0}, {1, 0}, {1, 0}, {1, 0}};
    static RefCxform Of(const GRenderer::Cxform& c)
    {
        RefCxform r;
        for (int i = 0; i < 4; ++i) r.M[i][0] = c.M[i][0], r.M[i][1] = c.M[i][1];
        return r;
    }
    // this applied after inner.
    RefCxform Then(const RefCxform& inner) const
    {
        RefCxform r;
        for (int i = 0; i < 4; ++i) {
            r.M[i][0] = M[i][0] * inner.M[i][0];
            r.M[i][1] = M[i][0] * inner.M[i][1] + M[i][1];
        }
        return r;
    }
};

}  // namespace

using CharacterBase = DisplayTest;

TEST_F(CharacterBase, WorldLevelMatricesAndCxformsOfRandomTreesMatchADoubleReference)
{
    std::mt19937 rng(90);
    std::uniform_real_distribution<float> scale(-2.0f, 2.0f), move(-4000.0f, 4000.0f), mult(0.0f, 1.5f),
        add(-64.0f, 64.0f);
    for (int tree = 0; tree < 50; ++tree) {
        // Five deep: a level root and four nested children.
        std::vector<ProbeCharacter> chain;
        chain.reserve(5);
        for (int d = 0; d < 5; ++d) {
            chain.emplace_back(d, nullptr, d ? &chain[size_t(d - 1)] : nullptr);
            ProbeCharacter& ch = chain.back();
            ch.Matrix = GMatrix2D(scale(rng), scale(rng), move(rng), scale(rng), scale(rng), move(rng));
            for (int i = 0; i < 4; ++i) ch.Cxform.M[i][0] = mult(rng), ch.Cxform.M[i][1] = add(rng);
        }
        for (int d = 0; d < 5; ++d) {
            RefMatrix world = RefMatrix::Of(chain[0].Matrix), level;
            RefCxform cx = RefCxform::Of(chain[0].Cxform);
            for (int k = 1; k <= d; ++k) {
                world = world.Then(RefMatrix::Of(chain[size_t(k)].Matrix));
                level = level.Then(RefMatrix::Of(chain[size_t(k)].Matrix));
                cx = cx.Then(RefCxform::Of(chain[size_t(k)].Cxform));
            }
            const GMatrix2D w = chain[size_t(d)].GetWorldMatrix(), l = chain[size_t(d)].GetLevelMatrix();
            const GRenderer::Cxform c = chain[size_t(d)].GetWorldCxform();
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 3; ++j) {
                    const double tol = j == 2 ? 0.05 : 1e-4;
                    EXPECT_NEAR(w.M[i][j], world.M[i][j], tol * (1 + std::fabs(world.M[i][j]))) << tree << "/" << d;
                    EXPECT_NEAR(l.M[i][j], level.M[i][j], tol * (1 + std::fabs(level.M[i][j]))) << tree << "/" << d;
                }
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 2; ++j)
                    EXPECT_NEAR(c.M[i][j], cx.M[i][j], 1e-3 * (1 + std::fabs(cx.M[i][j]))) << tree << "/" << d;
        }
    }
}

TEST_F(CharacterBase, AParentlessCharacterIsItsOwnWorldAndTheLevelIdentity)
{
    ProbeCharacter root(1);
    root.Matrix = GMatrix2D(2, 0, 100, 0, 3, 200);
    root.Cxform.M[0][0] = 0.5f;
    EXPECT_EQ(root.GetWorldMatrix().M[0][2], 100.0f);
    EXPECT_EQ(root.GetWorldMatrix().M[1][1], 3.0f);
    const GMatrix2D level = root.GetLevelMatrix();
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(level.M[i][j], GMatrix2D::Identity.M[i][j]);
    EXPECT_TRUE(root.GetWorldCxform() == root.Cxform);
    EXPECT_EQ(root.GetMovieRoot(), nullptr);
    EXPECT_EQ(root.GetASEnvironment(), nullptr);
    GMvCharacter::Scale9Owner owner;
    EXPECT_FALSE(root.FindScale9Owner(&owner));
}

TEST_F(CharacterBase, ActiveBlendIsTheFirstRealModeUpwardElseTheTopMostOwn)
{
    using B = GRenderer::BlendType;
    struct Case {
        B child, parent, top, expected;
    } cases[] = {
        {GRenderer::Blend_Normal, GRenderer::Blend_Multiply, GRenderer::Blend_None, GRenderer::Blend_Multiply},
        {GRenderer::Blend_Multiply, GRenderer::Blend_Screen, GRenderer::Blend_None, GRenderer::Blend_Multiply},
        {GRenderer::Blend_None, GRenderer::Blend_Layer, GRenderer::Blend_Add, GRenderer::Blend_Add},
        {GRenderer::Blend_Layer, GRenderer::Blend_None, GRenderer::Blend_Normal, GRenderer::Blend_Normal},
        {GRenderer::Blend_Layer, GRenderer::Blend_Normal, GRenderer::Blend_None, GRenderer::Blend_None},
    };
    for (const Case& c : cases) {
        ProbeCharacter top(1), parent(2, nullptr, &top), child(3, nullptr, &parent);
        top.Blend = c.top, parent.Blend = c.parent, child.Blend = c.child;
        EXPECT_EQ(child.GetActiveBlendMode(), c.expected) << int(c.child) << " in " << int(c.parent);
    }
}

TEST_F(CharacterBase, HitCacheAnswersOnlyAtTheExactPoint)
{
    ProbeCharacter ch(1);
    EXPECT_FALSE(ch.CheckLastHitResult(0, 0));  // nothing cached at first, even at the zero point
    struct Case {
        float x, y;
        bool cached;
    } cases[] = {{10, 20, true}, {10.0001f, 20, false}, {10, 20.0001f, false}, {-10, 20, false}};
    for (bool hit : {true, false}) {
        ch.SetLastHitResult(10, 20, hit);
        for (const Case& c : cases) {
            EXPECT_EQ(ch.CheckLastHitResult(c.x, c.y), c.cached) << c.x << "," << c.y;
            if (c.cached) {
                EXPECT_EQ(ch.LastHitResult(), hit);
            }
        }
    }
    // A new result replaces the old one, point and answer.
    ch.SetLastHitResult(10, 20, true);
    ch.SetLastHitResult(5, 5, false);
    EXPECT_FALSE(ch.CheckLastHitResult(10, 20));
    ASSERT_TRUE(ch.CheckLastHitResult(5, 5));
    EXPECT_FALSE(ch.LastHitResult());
    ch.InvalidateHitResult();
    EXPECT_FALSE(ch.CheckLastHitResult(5, 5));
}

TEST_F(CharacterBase, UnloadEventIsSentOnceAndTopMostCharactersLeaveTheirList)
{
    ProbeCharacter ch(1);
    ch.Flags = uint8_t(ch.Flags | GMvCharacter::Flag_TopmostLevel);
    ch.OnEventUnload();
    ch.OnEventUnload();
    EXPECT_EQ(ch.CountEvents(GMvEventId::Event_Unload), 1u);
    EXPECT_EQ(ch.TopmostRemovals, 2u);
    ProbeCharacter plain(2);
    plain.OnEventUnload();
    EXPECT_EQ(plain.TopmostRemovals, 0u);
    EXPECT_TRUE(plain.OnEventLoad());
    EXPECT_EQ(plain.CountEvents(GMvEventId::Event_Load), 1u);
}

namespace {

// A clip with a scale-9 grid and fixed bounds.
class GridOwner : public ProbeCharacter {
public:
    using ProbeCharacter::ProbeCharacter;
    const GMvScale9Grid* GetScale9Grid() const override { return &Grid; }
    GRect<float> GetRectBounds(const GMatrix2D& m) const override
    {
        GRect<float> r;
        m.EncloseTransform(&r, GRect<float>(0, 0, 600, 300));
        return r;
    }
    GMvScale9Grid Grid{100, 100, 400, 100};
};

}  // namespace

TEST_F(CharacterBase, ScaleNineOwnerIsTheNearestAncestorWithAGrid)
{
    GridOwner owner(1);
    owner.Matrix = GMatrix2D(2, 0, 0, 0, 2, 0);
    ProbeCharacter middle(2, nullptr, &owner), leaf(3, nullptr, &middle);
    middle.Matrix = GMatrix2D(1, 0, 30, 0, 1, 40);
    leaf.Matrix = GMatrix2D(3, 0, 5, 0, 3, 7);
    GMvCharacter::Scale9Owner found;
    ASSERT_TRUE(leaf.FindScale9Owner(&found));
    EXPECT_EQ(found.pGrid, &owner.Grid);
    EXPECT_EQ(found.OwnerMatrix.M[0][0], 2.0f);
    // The leaf's matrix followed by the middle's, the owner's left out.
    EXPECT_EQ(found.ShapeMatrix.M[0][0], 3.0f);
    EXPECT_EQ(found.ShapeMatrix.M[0][2], 35.0f);
    EXPECT_EQ(found.ShapeMatrix.M[1][2], 47.0f);
    EXPECT_EQ(found.Bounds.Right, 600.0f);
    EXPECT_EQ(found.Bounds.Bottom, 300.0f);
    ProbeCharacter orphanParent(5), orphan(6, nullptr, &orphanParent);
    EXPECT_FALSE(orphan.FindScale9Owner(&found));
}
