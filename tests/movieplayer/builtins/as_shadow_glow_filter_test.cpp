// DropShadowFilter and GlowFilter: defaults, every property's conversion over
// one table run against both classes, the argument counts that switch the
// trailing flags on, the unsupported properties' warnings, clone and the
// class chain.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "movieplayer/builtins/as_drop_shadow_filter.h"
#include "movieplayer/builtins/as_glow_filter.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"

namespace {

class ShadowGlowTest : public BuiltinClassTest {
protected:
    void SetUp() override
    {
        BuiltinClassTest::SetUp();
        Package = GC->GetPackageObject(GASScriptClassTable::Pkg_Filters);
        ASSERT_NE(Package, nullptr);
        Shadow = ClassCtor("DropShadowFilter");
        Glow = ClassCtor("GlowFilter");
        ASSERT_NE(Shadow, nullptr);
        ASSERT_NE(Glow, nullptr);
    }
    GASFunctionObject* ClassCtor(const char* name)
    {
        GASValue v;
        Package->GetMember(Env(), N(name), &v);
        return v.ToFunction(Env()).Function;
    }
    // As the new operator makes one.
    GPtr<GASObject> New(GASFunctionObject* ctor, std::vector<GASValue> args)
    {
        GPtr<GASObject> made = GPtr<GASObject>::Adopt(ctor->CreateNewObject(Env()));
        if (!made) return made;
        GASValue proto;
        ctor->GetMemberRaw(Env()->GetSC(), N("prototype"), &proto);
        made->Set__proto__(Env()->GetSC(), proto.ToObject(Env()));
        Call(ctor, made.GetPtr(), std::move(args));
        return made;
    }
    double Num(GASObject* obj, const char* name)
    {
        GASValue v;
        obj->GetMember(Env(), N(name), &v);
        return v.ToNumber(Env());
    }
    GASValue Read(GASObject* obj, const char* name)
    {
        GASValue v;
        obj->GetMember(Env(), N(name), &v);
        return v;
    }
    void Write(GASObject* obj, const char* name, const GASValue& v) { obj->SetMember(Env(), N(name), v); }
    static const GMvFilterDesc& Desc(GASObject* obj) { return static_cast<GASBitmapFilterObject*>(obj)->GetFilterDesc(); }

    GASObject* Package = nullptr;
    GASFunctionObject* Shadow = nullptr;
    GASFunctionObject* Glow = nullptr;
};

TEST(FilterUnitsTest, AlphaAngleAndDistanceWrap)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double In;
        uint8_t Byte;
    } alphas[] = {{0, 0}, {0.5, 127}, {1, 255}, {2, 254}, {0.25, 63}, {-1, 1}, {nan, 0}, {1e6, 0}, {128.0, 128}};
    for (const auto& a : alphas) EXPECT_EQ(GASFilterUnits::AlphaByte(a.In), a.Byte) << a.In;
    EXPECT_EQ(GASFilterUnits::AlphaNumber(127), 0.49803921580314636);
    EXPECT_EQ(GASFilterUnits::AlphaNumber(254), 0.9960784316062927);
    EXPECT_EQ(GASFilterUnits::AlphaNumber(0), 0.0);

    const struct {
        int32_t In;
        int16_t Angle, Distance;
    } wraps[] = {{45, 450, 900},        {3277, -32766, 4},     {1639, 16390, -32756},
                 {-1, -10, -20},        {0, 0, 0},               {INT32_MIN, 0, 0}};
    for (const auto& w : wraps) {
        EXPECT_EQ(GASFilterUnits::AngleField(w.In), w.Angle) << w.In;
        EXPECT_EQ(GASFilterUnits::DistanceField(w.In), w.Distance) << w.In;
    }
}

TEST_F(ShadowGlowTest, Defaults)
{
    GPtr<GASObject> s = New(Shadow, {});
    GPtr<GASObject> g = New(Glow, {});
    ASSERT_TRUE(s && g);
    const struct {
        const char* Name;
        double Shadow, Glow;  // NaN: an ordinary member on that class
    } rows[] = {
        {"distance", 4, NAN}, {"angle", 45, NAN}, {"color", 0, 0xFF0000}, {"alpha", 1, 1},
        {"blurX", 4, 6},      {"blurY", 4, 6},    {"strength", 1, 2},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Num(s.GetPtr(), r.Name), r.Shadow) << r.Name;
        if (!std::isnan(r.Glow)) {
            EXPECT_EQ(Num(g.GetPtr(), r.Name), r.Glow) << r.Name;
        }
    }
    for (GASObject* f : {s.GetPtr(), g.GetPtr()}) {
        EXPECT_FALSE(Read(f, "knockout").ToBool(Env()));
        EXPECT_EQ(Desc(f).Flags & 0x60, 0);
    }
    EXPECT_FALSE(Read(s.GetPtr(), "hideObject").ToBool(Env()));
    EXPECT_EQ(Desc(s.GetPtr()).GetType(), GMvFilterDesc::Filter_DropShadow);
    EXPECT_EQ(Desc(s.GetPtr()).Color, 0xFF000000u);
    EXPECT_EQ(Desc(g.GetPtr()).GetType(), GMvFilterDesc::Filter_Glow);
    EXPECT_EQ(Desc(g.GetPtr()).Color, 0xFFFF0000u);
    EXPECT_EQ(Desc(g.GetPtr()).Angle, 0);
    EXPECT_EQ(Desc(g.GetPtr()).Distance, 0);
    // The declared names are own members of every filter.
    GASMember member;
    for (const char* name : {"distance", "angle", "hideObject", "inner", "quality"})
        EXPECT_TRUE(s->FindMember(Env()->GetSC(), N(name), &member)) << name;
    for (const char* name : {"color", "knockout", "inner", "quality"})
        EXPECT_TRUE(g->FindMember(Env()->GetSC(), N(name), &member)) << name;
    EXPECT_FALSE(g->FindMember(Env()->GetSC(), N("angle"), &member));
}

// One table of writes and reads back, run on both classes where the class
// has the property.
TEST_F(ShadowGlowTest, PropertyConversions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* Name;
        GASValue In;
        double Out;
        bool GlowHasIt;
    } cases[] = {
        {"blurX", GASValue(2.5), 2.5, true},
        {"blurY", GASValue(0.3), 0.3125, true},
        {"blurX", GASValue(100.0), 15.9375, true},
        {"blurY", GASValue(-1.0), 15.9375, true},
        {"strength", GASValue(nan), 0, true},
        {"strength", GASValue(3.0), 3, true},
        {"alpha", GASValue(0.5), 0.49803921580314636, true},
        {"alpha", GASValue(2.0), 0.9960784316062927, true},
        {"color", GASValue(double(0xFF336699u)), 0x336699, true},
        {"color", GASValue(-1.0), 0xFFFFFF, true},
        {"angle", GASValue(45.7), 45, false},
        {"angle", GASValue(3277.0), -3276, false},
        {"distance", GASValue(2.9), 2, false},
        {"distance", GASValue(1639.0), -1637, false},
    };
    for (GASFunctionObject* cls : {Shadow, Glow}) {
        GPtr<GASObject> f = New(cls, {});
        for (const auto& c : cases) {
            if (cls == Glow && !c.GlowHasIt) continue;
            const uint32_t alphaBefore = Desc(f.GetPtr()).Color >> 24;
            Write(f.GetPtr(), c.Name, c.In);
            EXPECT_EQ(Num(f.GetPtr(), c.Name), c.Out) << c.Name << " on " << (cls == Shadow ? "shadow" : "glow");
            if (std::string(c.Name) == "color") {
                EXPECT_EQ(Desc(f.GetPtr()).Color >> 24, alphaBefore);
            }
        }
        // Flag bits from the boolean conversion.
        Write(f.GetPtr(), "knockout", GASValue(1.0));
        EXPECT_TRUE(Read(f.GetPtr(), "knockout").ToBool(Env()));
        EXPECT_EQ(Desc(f.GetPtr()).Flags & 0x20, 0x20);
        Write(f.GetPtr(), "knockout", GASValue(0.0));
        EXPECT_EQ(Desc(f.GetPtr()).Flags & 0x20, 0);
        // Names that differ in case are ordinary members.
        Write(f.GetPtr(), "BlurX", GASValue(1.0));
        EXPECT_EQ(Num(f.GetPtr(), "blurX"), 15.9375);
    }
    GPtr<GASObject> s = New(Shadow, {});
    Write(s.GetPtr(), "hideObject", GASValue(true));
    EXPECT_EQ(Desc(s.GetPtr()).Flags & 0x40, 0x40);
    EXPECT_TRUE(Read(s.GetPtr(), "hideObject").ToBool(Env()));

    // On a glow, angle, distance and hideObject are ordinary members.
    GPtr<GASObject> g = New(Glow, {});
    Write(g.GetPtr(), "angle", GASValue(30.0));
    Write(g.GetPtr(), "hideObject", GASValue(true));
    EXPECT_EQ(Num(g.GetPtr(), "angle"), 30);
    EXPECT_EQ(Desc(g.GetPtr()).Angle, 0);
    EXPECT_EQ(Desc(g.GetPtr()).Flags & 0x40, 0);
}

TEST_F(ShadowGlowTest, ConstructorArguments)
{
    GPtr<GASObject> s = New(Shadow, {GASValue(10.0), GASValue(30.0), GASValue(double(0x336699)), GASValue(0.5)});
    EXPECT_EQ(Num(s.GetPtr(), "distance"), 10);
    EXPECT_EQ(Num(s.GetPtr(), "angle"), 30);
    EXPECT_EQ(Num(s.GetPtr(), "color"), 0x336699);
    EXPECT_EQ(Num(s.GetPtr(), "alpha"), 0.49803921580314636);

    GPtr<GASObject> g = New(Glow, {GASValue(double(0x00FF00)), GASValue(0.25), GASValue(10.0), GASValue(10.0),
                                   GASValue(3.0)});
    EXPECT_EQ(Num(g.GetPtr(), "color"), 0x00FF00);
    EXPECT_EQ(Num(g.GetPtr(), "alpha"), double(63.0f / 255.0f));
    EXPECT_EQ(Num(g.GetPtr(), "blurX"), 10);
    EXPECT_EQ(Num(g.GetPtr(), "blurY"), 10);
    EXPECT_EQ(Num(g.GetPtr(), "strength"), 3);

    // The trailing flags count only when every argument before them is
    // given; quality and inner are taken without a warning.
    const GASValue t(true);
    const struct {
        bool IsShadow;
        unsigned Count;
        uint8_t Flags;
    } counts[] = {{true, 9, 0x00}, {true, 10, 0x20}, {true, 11, 0x60}, {false, 7, 0x00}, {false, 8, 0x20}};
    for (const auto& c : counts) {
        std::vector<GASValue> args;
        for (unsigned i = 0; i < c.Count; ++i) args.push_back(i < 7 && c.IsShadow ? GASValue(1.0) : t);
        if (!c.IsShadow)
            for (unsigned i = 0; i < c.Count && i < 5; ++i) args[i] = GASValue(1.0);
        Log->Lines.clear();
        GPtr<GASObject> f = New(c.IsShadow ? Shadow : Glow, args);
        EXPECT_EQ(Desc(f.GetPtr()).Flags & 0x60, c.Flags) << c.Count << (c.IsShadow ? " shadow" : " glow");
        EXPECT_TRUE(Log->Lines.empty());
    }
}

TEST_F(ShadowGlowTest, UnsupportedPropertiesWarnVerbatim)
{
    const struct {
        GASFunctionObject* Class;
        const char* Name;
        const char* Text;
    } rows[] = {
        {Shadow, "inner", "Warning: DropShadowFilter.inner property is not supported!\n"},
        {Shadow, "quality", "Warning: DropShadowFilter.quality property is not supported!\n"},
        {Glow, "inner", "Warning: GlowFilter.inner property is not supported!\n"},
        {Glow, "quality", "Warning: GlowFilter.quality property is not supported!\n"},
    };
    for (const auto& r : rows) {
        GPtr<GASObject> f = New(r.Class, {});
        const GMvFilterDesc before = Desc(f.GetPtr());
        Log->Lines.clear();
        EXPECT_TRUE(Read(f.GetPtr(), r.Name).IsUndefined());
        Write(f.GetPtr(), r.Name, GASValue(true));
        ASSERT_EQ(Log->Lines.size(), 2u) << r.Text;
        for (const auto& line : Log->Lines) EXPECT_EQ(line.Text, r.Text);
        EXPECT_EQ(std::memcmp(&before, &Desc(f.GetPtr()), sizeof before), 0);
    }
}

TEST_F(ShadowGlowTest, CloneIsIndependent)
{
    const struct {
        GASFunctionObject* Class;
        GASBuiltinType Type;
        GASObjectInterface::ObjectType Object;
        const char* ClassName;
    } rows[] = {
        {Shadow, GASBuiltin_DropShadowFilter, GASObjectInterface::Object_DropShadowFilter, "DropShadowFilter"},
        {Glow, GASBuiltin_GlowFilter, GASObjectInterface::Object_GlowFilter, "GlowFilter"},
    };
    for (const auto& r : rows) {
        GPtr<GASObject> f = New(r.Class, {GASValue(7.0), GASValue(0.5), GASValue(3.0)});
        Write(f.GetPtr(), "knockout", GASValue(true));
        GASFunctionObject* clone = Member(GC->GetPrototype(r.Type), "clone");
        ASSERT_NE(clone, nullptr);
        GASValue copyValue = Call(clone, f.GetPtr(), {});
        GASObject* copy = copyValue.ToObject(Env());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, f.GetPtr());
        EXPECT_EQ(copy->GetObjectType(), r.Object);
        EXPECT_EQ(copy->Get__proto__(), GC->GetPrototype(r.Type));
        EXPECT_EQ(std::memcmp(&Desc(f.GetPtr()), &Desc(copy), sizeof(GMvFilterDesc)), 0) << r.ClassName;
        const GMvFilterDesc original = Desc(f.GetPtr());
        Write(copy, "blurX", GASValue(1.0));
        Write(copy, "color", GASValue(1.0));
        Write(copy, "knockout", GASValue(false));
        EXPECT_EQ(std::memcmp(&original, &Desc(f.GetPtr()), sizeof original), 0);

        Log->Lines.clear();
        GPtr<GASObject> plain = GPtr<GASObject>::Adopt(new GASObject(Env()));
        EXPECT_TRUE(Call(clone, plain.GetPtr(), {}).IsUndefined());
        ASSERT_EQ(Log->Lines.size(), 1u);
        EXPECT_EQ(Log->Lines[0].Text,
                  std::string("Error: Null or invalid 'this' is used for a method of ") + r.ClassName + " class.\n");
    }
    // A drop shadow's clone keeps angle and distance too.
    GPtr<GASObject> s = New(Shadow, {GASValue(12.0), GASValue(-30.0)});
    GASValue copyValue = Call(Member(GC->GetPrototype(GASBuiltin_DropShadowFilter), "clone"), s.GetPtr(), {});
    EXPECT_EQ(Num(copyValue.ToObject(Env()), "distance"), 12);
    EXPECT_EQ(Num(copyValue.ToObject(Env()), "angle"), -30);
}

TEST_F(ShadowGlowTest, ClassChain)
{
    GASObject* base = GC->GetPrototype(GASBuiltin_BitmapFilter);
    for (GASBuiltinType t : {GASBuiltin_DropShadowFilter, GASBuiltin_GlowFilter})
        EXPECT_EQ(GC->GetPrototype(t)->Get__proto__(), base);
    // A plain call answers a filter on the Object prototype.
    GASValue made = Call(Glow, nullptr, {GASValue(double(0x123456))});
    GASObject* obj = made.ToObject(Env());
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetObjectType(), GASObjectInterface::Object_GlowFilter);
    EXPECT_EQ(obj->Get__proto__(), GC->GetPrototype(GASBuiltin_Object));
    EXPECT_EQ(Num(obj, "color"), 0x123456);
}

}  // namespace
