// Transform over a fake clip tree: pixel bounds, matrix and colour reads and
// writes with their side effects, the shared cached objects, world-order
// concatenation, unbound reads and re-resolution by path.
#include <cmath>

#include "movieplayer/builtins/as_transform.h"
#include "movieplayer/loader/place_object.h"
#include "tests/movieplayer/builtins/geom_clip_fixture.h"

namespace {

class TransformTest : public GeomClipTest {
protected:
    GASValue Tf(GMvASCharacter* c) { return New("Transform", {Ref(c)}); }
};

TEST_F(TransformTest, PixelBoundsRoundFromHalfPixels)
{
    auto clip = Clip(Level.GetPtr(), "a");
    clip->Content = GRect<float>(0, 0, 2000, 1000);
    clip->Matrix = GMatrix2D(1, 0, 210, 0, 1, -74);
    GASValue t = Tf(clip.GetPtr());
    GASValue b = Get(t, "pixelBounds");
    EXPECT_EQ(Str(Invoke(b, "toString")), "(x=11, y=-3, w=100, h=50)");
    // Writes are ignored; the same object serves every read.
    Set(t, "pixelBounds", GASValue(1));
    clip->Matrix.M[0][2] = 0;
    GASValue again = Get(t, "pixelBounds");
    EXPECT_EQ(again.ToObject(Env()), b.ToObject(Env()));
    EXPECT_EQ(Num(b, "x"), 0);
}

TEST_F(TransformTest, MatrixReadsShareOneObjectAndWritesLandInTheClip)
{
    auto clip = Clip(Level.GetPtr(), "a");
    clip->Matrix = GMatrix2D(2, 0, 200, 0, 3, -40);
    GASValue t = Tf(clip.GetPtr());
    GASValue m = Get(t, "matrix");
    EXPECT_EQ(Str(Invoke(m, "toString")), "(a=2, b=0, c=0, d=3, tx=10, ty=-2)");
    clip->Matrix.M[0][2] = 400;
    EXPECT_EQ(Get(t, "matrix").ToObject(Env()), m.ToObject(Env()));
    EXPECT_EQ(Num(m, "tx"), 20);
    // Changing the kept object changes nothing until assigned back.
    Set(m, "tx", GASValue(99));
    EXPECT_EQ(clip->Matrix.M[0][2], 400);

    clip->SetAcceptAnimMoves(true);
    Set(t, "matrix", NewNums("Matrix", {1, 0, 0, 1, 5, 7}));
    EXPECT_EQ(clip->Matrix.M[0][2], 100);
    EXPECT_EQ(clip->Matrix.M[1][2], 140);
    GMvGeomData geom;
    clip->GetGeomData(geom);
    EXPECT_TRUE(clip->HasGeomData());
    EXPECT_EQ(geom.X, 100);
    EXPECT_EQ(geom.Y, 140);
    EXPECT_DOUBLE_EQ(geom.XScale, 100);
    EXPECT_TRUE(clip->GetAcceptAnimMoves());  // a matrix write leaves the timeline alone

    // A rotated, scaled matrix: rotation in degrees, scales in percent.
    Set(t, "matrix", NewNums("Matrix", {0, 2, -0.5, 0, -1.26, 0}));
    clip->GetGeomData(geom);
    EXPECT_EQ(geom.X, -25);  // -25.2 twips toward zero
    EXPECT_NEAR(geom.Rotation, 90, 1e-4);
    EXPECT_NEAR(geom.XScale, 200, 1e-4);
    EXPECT_NEAR(geom.YScale, 50, 1e-4);

    // Anything but a Matrix changes nothing.
    const GMatrix2D before = clip->Matrix;
    Set(t, "matrix", Plain({{"a", GASValue(5)}}));
    Set(t, "matrix", GASValue(3));
    EXPECT_EQ(std::memcmp(&before, &clip->Matrix, sizeof before), 0);
}

TEST_F(TransformTest, ColorTransformWritesStopAnimMoves)
{
    auto clip = Clip(Level.GetPtr(), "a");
    clip->Cxform.M[0][1] = 12;
    GASValue t = Tf(clip.GetPtr());
    GASValue ct = Get(t, "colorTransform");
    EXPECT_EQ(Num(ct, "redOffset"), 12);
    EXPECT_EQ(Get(t, "colorTransform").ToObject(Env()), ct.ToObject(Env()));

    Set(t, "colorTransform", Plain({{"redMultiplier", GASValue(3)}}));
    EXPECT_EQ(clip->Cxform.M[0][0], 1);
    EXPECT_TRUE(clip->GetAcceptAnimMoves());

    Set(t, "colorTransform", NewNums("ColorTransform", {0.5, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(clip->Cxform.M[0][0], 0.5f);
    EXPECT_EQ(clip->Cxform.M[0][1], 0);
    EXPECT_EQ(clip->Cxform.M[3][0], 0);
    EXPECT_FALSE(clip->GetAcceptAnimMoves());
}

TEST_F(TransformTest, ConcatenationFollowsDisplayOrder)
{
    // A rotated parent and a child scaled on x only: the two orders differ.
    auto parent = Clip(Level.GetPtr(), "p");
    const float s = std::sin(0.5f), k = std::cos(0.5f);
    parent->Matrix = GMatrix2D(k, -s, 2000, s, k, 0);
    auto child = Clip(parent.GetPtr(), "c");
    child->Matrix = GMatrix2D(2, 0, 200, 0, 1, 0);
    GASValue cm = Get(Tf(child.GetPtr()), "concatenatedMatrix");
    // Reference: parent applied to the child's mapping, in double.
    const double pa = k, pc = -s, ptx = 2000, pb = s, pd = k, pty = 0;
    const double ca = 2, cc = 0, ctx = 200, cb = 0, cd = 1, cty = 0;
    EXPECT_NEAR(Num(cm, "a"), pa * ca + pc * cb, 1e-6);
    EXPECT_NEAR(Num(cm, "b"), pb * ca + pd * cb, 1e-6);
    EXPECT_NEAR(Num(cm, "c"), pa * cc + pc * cd, 1e-6);
    EXPECT_NEAR(Num(cm, "d"), pb * cc + pd * cd, 1e-6);
    EXPECT_NEAR(Num(cm, "tx"), (pa * ctx + pc * cty + ptx) / 20, 1e-4);
    EXPECT_NEAR(Num(cm, "ty"), (pb * ctx + pd * cty + pty) / 20, 1e-4);

    // Scale 2 inside a parent moved by 100 pixels: the move is not scaled.
    auto moved = Clip(Level.GetPtr(), "m");
    moved->Matrix = GMatrix2D(1, 0, 2000, 0, 1, 0);
    auto scaled = Clip(moved.GetPtr(), "s");
    scaled->Matrix = GMatrix2D(2, 0, 0, 0, 2, 0);
    scaled->Cxform.M[0][1] = 10;
    moved->Cxform.M[0][0] = 0.5f;
    GASValue t = Tf(scaled.GetPtr());
    EXPECT_EQ(Str(Invoke(Get(t, "concatenatedMatrix"), "toString")), "(a=2, b=0, c=0, d=2, tx=100, ty=0)");
    // The child's offset, then the parent's multiplier over it.
    GASValue cc2 = Get(t, "concatenatedColorTransform");
    EXPECT_EQ(Num(cc2, "redMultiplier"), 0.5);
    EXPECT_EQ(Num(cc2, "redOffset"), 5);
    EXPECT_NE(Get(t, "concatenatedColorTransform").ToObject(Env()), cc2.ToObject(Env()));

    // Stored members under these names are never read back.
    Set(t, "concatenatedMatrix", GASValue(1));
    EXPECT_TRUE(Get(t, "concatenatedMatrix").IsObject());
}

TEST_F(TransformTest, UnboundAndRebound)
{
    // What new leaves when the constructor has nothing to bind.
    GPtr<GASObject> made = GPtr<GASObject>::Adopt(Ctor("Transform")->CreateNewObject(Env()));
    EXPECT_TRUE(Call(Ctor("Transform"), made.GetPtr(), {}).IsUndefined());
    GASValue none(made.GetPtr());
    EXPECT_TRUE(Get(none, "matrix").IsUndefined());
    EXPECT_TRUE(Get(none, "colorTransform").IsUndefined());
    EXPECT_TRUE(Get(none, "pixelBounds").IsUndefined());
    EXPECT_EQ(Str(Invoke(Get(none, "concatenatedMatrix"), "toString")), "(a=1, b=0, c=0, d=1, tx=0, ty=0)");
    EXPECT_EQ(Num(Get(none, "concatenatedColorTransform"), "redMultiplier"), 1);
    EXPECT_TRUE(New("Transform", {S("_level0.nobody")}).IsUndefined());
    EXPECT_TRUE(Get(GASValue(Proto("Transform")), "matrix").IsUndefined());

    // A path names the clip through the calling target's movie.
    GASValue t;
    {
        auto a = Clip(Level.GetPtr(), "a");
        GMvCharPosInfo pos;
        pos.Depth = 1;
        Level->GetDisplayList().AddDisplayObject(pos, a.GetPtr(), 0);
        a->Matrix.M[0][2] = 20;
        GASEnvironment env(GC.get(), nullptr, Level.GetPtr(), Log.GetPtr(), 8);
        GPtr<GASObject> self = GPtr<GASObject>::Adopt(Ctor("Transform")->CreateNewObject(&env));
        t = CallIn(&env, Ctor("Transform"), self.GetPtr(), {S("/a")});
        EXPECT_EQ(Num(Get(t, "matrix"), "tx"), 1);
        Level->GetDisplayList().Clear();
        Root->Targets.erase("_level0.a");
    }
    // Gone, nothing under the path: unbound reads; then a successor is found.
    EXPECT_TRUE(Get(t, "matrix").IsUndefined());
    auto successor = Clip(Level.GetPtr(), "a");
    successor->Matrix.M[0][2] = 60;
    EXPECT_EQ(Num(Get(t, "matrix"), "tx"), 3);
}

TEST_F(TransformTest, ReplacedGeomClassesAreNeverWrittenInto)
{
    auto clip = Clip(Level.GetPtr(), "a");
    GASObject* pkg = GC->GetPackageObject(GASScriptClassTable::Pkg_Geom);
    GASValue pointCtor(GASFunctionRef(Ctor("Point")));
    pkg->SetMemberRaw(Env()->GetSC(), N("Matrix"), pointCtor);
    pkg->SetMemberRaw(Env()->GetSC(), N("Rectangle"), GASValue(5));
    GASValue t = Tf(clip.GetPtr());
    EXPECT_TRUE(Get(t, "matrix").IsUndefined());
    EXPECT_TRUE(Get(t, "pixelBounds").IsUndefined());
    EXPECT_TRUE(Get(t, "colorTransform").IsObject());
    // Computed reads do not use the cache.
    EXPECT_TRUE(Get(t, "concatenatedMatrix").IsObject());
}

}  // namespace
