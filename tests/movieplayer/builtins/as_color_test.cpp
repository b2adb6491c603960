// Color over a fake clip: RGB tint and percentage transforms on the clip's
// colour transform, the weak binding that ends for good with the clip, and
// wrong this.
#include <cmath>
#include <limits>

#include "movieplayer/builtins/as_color.h"
#include "tests/movieplayer/builtins/geom_clip_fixture.h"

namespace {

class ColorTest : public GeomClipTest {
protected:
    GASFunctionObject* ColorCtor() { return Global("Color"); }
    GASValue NewColor(std::vector<GASValue> args)
    {
        GPtr<GASObject> self = GPtr<GASObject>::Adopt(ColorCtor()->CreateNewObject(Env()));
        return Call(ColorCtor(), self.GetPtr(), std::move(args));
    }
};

TEST_F(ColorTest, RgbTint)
{
    auto clip = Clip(Level.GetPtr(), "a");
    clip->Cxform.M[3][0] = 0.5f;
    clip->Cxform.M[3][1] = 7;
    GASValue c = NewColor({Ref(clip.GetPtr())});
    EXPECT_EQ(Invoke(c, "getRGB").ToNumber(Env()), 0);
    EXPECT_TRUE(clip->GetAcceptAnimMoves());
    Invoke(c, "setRGB", {GASValue(0x336699)});
    const float want[4][2] = {{0, 0x33}, {0, 0x66}, {0, 0x99}, {0.5f, 7}};
    EXPECT_EQ(std::memcmp(clip->Cxform.M, want, sizeof want), 0);
    GASValue rgb = Invoke(c, "getRGB");
    EXPECT_EQ(rgb.GetType(), GASValue::INTEGER);
    EXPECT_EQ(rgb.ToNumber(Env()), 3368601);
    EXPECT_FALSE(clip->GetAcceptAnimMoves());

    struct Case {
        GASValue Value;
        float Offset;
    } cases[] = {{GASValue(-1), 255}, {GASValue(std::nan("")), 0},
                 {GASValue(std::numeric_limits<double>::infinity()), 0}, {GASValue(1e300), 0}};
    for (const Case& k : cases) {
        Invoke(c, "setRGB", {k.Value});
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(clip->Cxform.M[ch][1], k.Offset);
    }
    Invoke(c, "setRGB");
    EXPECT_EQ(clip->Cxform.M[0][1], 0);
}

TEST_F(ColorTest, PercentTransforms)
{
    auto clip = Clip(Level.GetPtr(), "a");
    GASValue c = NewColor({Ref(clip.GetPtr())});
    GASValue t = Invoke(c, "getTransform");
    const char* names[] = {"ra", "ga", "ba", "aa", "rb", "gb", "bb", "ab"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Num(t, names[i]), i < 4 ? 100 : 0) << names[i];
    EXPECT_EQ(Shown(t.ToObject(Env())).size(), 8u);

    clip->Cxform.M[1][0] = 0.33f;
    EXPECT_EQ(Num(Invoke(c, "getTransform"), "ga"), 33.000001311302185);

    Invoke(c, "setTransform", {Plain({{"ra", GASValue(50)}})});
    EXPECT_EQ(clip->Cxform.M[0][0], 0.5f);
    EXPECT_EQ(clip->Cxform.M[1][0], 0.33f);
    EXPECT_EQ(clip->Cxform.M[3][0], 1);
    Invoke(c, "setTransform", {Plain({{"rb", GASValue(300)}, {"ab", S("-20")}, {"ba", GASValue(33)}})});
    EXPECT_EQ(clip->Cxform.M[0][1], 300);
    EXPECT_EQ(clip->Cxform.M[3][1], -20);
    EXPECT_EQ(clip->Cxform.M[2][0], 84.0f / 256.0f);  // multipliers keep the movie's 8.8 fixed point
    EXPECT_EQ(Invoke(c, "getRGB").ToNumber(Env()), 44 << 16);
    EXPECT_FALSE(clip->GetAcceptAnimMoves());
    const GRenderer::Cxform before = clip->Cxform;
    Invoke(c, "setTransform", {GASValue(5)});
    Invoke(c, "setTransform");
    EXPECT_TRUE(before == clip->Cxform);
}

TEST_F(ColorTest, UnboundForGoodOnceTheClipDies)
{
    GASValue none = NewColor({});
    GASValue nobody = NewColor({S("_level0.nobody")});
    for (const GASValue& c : {none, nobody}) {
        EXPECT_TRUE(Invoke(c, "getRGB").IsUndefined());
        EXPECT_TRUE(Invoke(c, "getTransform").IsUndefined());
        EXPECT_TRUE(Invoke(c, "setRGB", {GASValue(1)}).IsUndefined());
    }

    GASValue c;
    {
        auto a = Clip(Level.GetPtr(), "a");
        // A plain call makes a new bound Color.
        c = Call(ColorCtor(), nullptr, {Ref(a.GetPtr())});
        EXPECT_EQ(c.ToObject(Env())->GetObjectType(), GASObjectInterface::Object_Color);
        Invoke(c, "setRGB", {GASValue(0x010203)});
        EXPECT_EQ(Invoke(c, "getRGB").ToNumber(Env()), 0x010203);
        Root->Targets.erase("_level0.a");
    }
    auto successor = Clip(Level.GetPtr(), "a");
    EXPECT_TRUE(Invoke(c, "getRGB").IsUndefined());
    Invoke(c, "setRGB", {GASValue(0xFFFFFF)});
    EXPECT_EQ(successor->Cxform.M[0][1], 0);
    EXPECT_EQ(ErrorCount("Color"), 0u);
}

TEST_F(ColorTest, WrongThis)
{
    GASValue p = NewNums("Point", {1, 2});
    const char* methods[] = {"setTransform", "getTransform", "setRGB", "getRGB"};
    for (const char* m : methods) {
        GASValue f;
        GASObject* proto = ColorCtor()->GetPrototype(Env()->GetSC());
        proto->GetMemberRaw(Env()->GetSC(), N(m), &f);
        EXPECT_TRUE(Call(f.ToFunction(Env()).Function, p.ToObject(Env()), {GASValue(1)}).IsUndefined()) << m;
    }
    EXPECT_EQ(ErrorCount("Color"), 4u);
}

}  // namespace
