// BitmapFilter and BlurFilter: the blur conversion over a table of values,
// the constructor with and without new, the quality property,
// case-sensitive property names, clone and the class chain.
#include <cmath>
#include <limits>

#include "movieplayer/builtins/as_bitmap_filter.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"

namespace {

class FilterClassTest : public BuiltinClassTest {
protected:
    void SetUp() override
    {
        BuiltinClassTest::SetUp();
        Package = GC->GetPackageObject(GASScriptClassTable::Pkg_Filters);
        ASSERT_NE(Package, nullptr);
        Blur = PackageMember("BlurFilter");
        ASSERT_NE(Blur, nullptr);
    }
    GASFunctionObject* PackageMember(const char* name)
    {
        GASValue v;
        Package->GetMember(Env(), N(name), &v);
        return v.ToFunction(Env()).Function;
    }
    // As the new operator makes one: the class's object on its prototype,
    // then the constructor on it.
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
    GASValue Read(GASObject* obj, const char* name)
    {
        GASValue v;
        obj->GetMember(Env(), N(name), &v);
        return v;
    }
    void Write(GASObject* obj, const char* name, const GASValue& v) { obj->SetMember(Env(), N(name), v); }

    GASObject* Package = nullptr;
    GASFunctionObject* Blur = nullptr;
};

// The count is taken modulo 2^32 before the limit: 2^28 pixels wrap to 0,
// and so does 2^28 - 1, which single precision rounds up to 2^28.
TEST(FilterUnitsTest, BlurConversionRoundsToSixteenthsAndWraps)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double In;
        uint8_t Byte;
    } cases[] = {
        {4, 0x40},        {2.5, 0x28},    {0.3, 0x05},         {0.03125, 0x01},     {0.03, 0x00},        {-0.05, 0x00},
        {-0.09375, 0xFF}, {-1, 0xFF},     {15.90625, 0xFF},    {15.9, 0xFE},        {100, 0xFF},         {nan, 0x00},
        {1e300, 0x00},    {-1e300, 0x00}, {268435456.0, 0x00}, {268435455.0, 0x00}, {268435440.0, 0xFF},
    };
    for (const auto& c : cases) EXPECT_EQ(GASFilterUnits::BlurByte(c.In), c.Byte) << c.In;
    EXPECT_EQ(GASFilterUnits::BlurNumber(0xFF), 15.9375);
    EXPECT_EQ(GASFilterUnits::BlurNumber(0x05), 0.3125);
}

TEST_F(FilterClassTest, BlurFilterProperties)
{
    GPtr<GASObject> plain = New(Blur, {});
    ASSERT_TRUE(plain);
    EXPECT_EQ(Read(plain.GetPtr(), "blurX").ToNumber(Env()), 4);
    EXPECT_EQ(Read(plain.GetPtr(), "blurY").ToNumber(Env()), 4);
    const GMvFilterDesc& d = static_cast<GASBitmapFilterObject*>(plain.GetPtr())->GetFilterDesc();
    EXPECT_EQ(d.GetType(), GMvFilterDesc::Filter_Blur);
    EXPECT_EQ(d.Strength, 0x10);
    EXPECT_EQ(d.Color >> 24, 0xFFu);

    GPtr<GASObject> f = New(Blur, {GASValue(2.5), GASValue(0.3), GASValue(3.0)});
    EXPECT_EQ(Read(f.GetPtr(), "blurX").ToNumber(Env()), 2.5);
    EXPECT_EQ(Read(f.GetPtr(), "blurY").ToNumber(Env()), 0.3125);

    // Scripts read blurs up to 255 pixels; the description keeps its byte.
    const struct {
        double In, Out;
        uint8_t Byte;
    } writes[] = {{100, 100, 0xFF},     {255.5, 255, 0xFF}, {-1, 255, 0xFF},
                  {-0.05, 0, 0},        {std::nan(""), 0, 0}, {20, 20, 0xFF},
                  {7.53, 7.5, 0x78}};
    for (const auto& w : writes) {
        Write(f.GetPtr(), "blurX", GASValue(w.In));
        EXPECT_EQ(Read(f.GetPtr(), "blurX").ToNumber(Env()), w.Out) << w.In;
        EXPECT_EQ(static_cast<GASBitmapFilterObject*>(f.GetPtr())->GetFilterDesc().BlurX, w.Byte) << w.In;
    }

    // Names differing in case are ordinary members.
    Write(f.GetPtr(), "BlurX", GASValue(1.0));
    EXPECT_EQ(Read(f.GetPtr(), "blurX").ToNumber(Env()), 7.5);
    EXPECT_EQ(Read(f.GetPtr(), "BlurX").ToNumber(Env()), 1.0);

    // quality is the constructor's third argument (1 without it), kept
    // as a whole number.
    EXPECT_EQ(Read(plain.GetPtr(), "quality").ToNumber(Env()), 1);
    EXPECT_EQ(Read(f.GetPtr(), "quality").ToNumber(Env()), 3);
    Write(f.GetPtr(), "quality", GASValue(2.75));
    EXPECT_EQ(Read(f.GetPtr(), "quality").ToNumber(Env()), 2);
    EXPECT_EQ(Read(f.GetPtr(), "blurX").ToNumber(Env()), 7.5);
    GASMember member;
    for (const char* name : {"blurX", "blurY", "quality"})
        EXPECT_TRUE(f->FindMember(Env()->GetSC(), N(name), &member)) << name;
}

TEST_F(FilterClassTest, CloneCopiesTheDescription)
{
    GPtr<GASObject> f = New(Blur, {GASValue(8.0), GASValue(2.0)});
    GASFunctionObject* clone = Member(GC->GetPrototype(GASBuiltin_BlurFilter), "clone");
    ASSERT_NE(clone, nullptr);
    GASValue copyValue = Call(clone, f.GetPtr(), {});
    GASObject* copy = copyValue.ToObject(Env());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, f.GetPtr());
    EXPECT_EQ(copy->GetObjectType(), GASObjectInterface::Object_BlurFilter);
    EXPECT_EQ(Read(copy, "blurX").ToNumber(Env()), 8);
    EXPECT_EQ(Read(copy, "blurY").ToNumber(Env()), 2);
    EXPECT_EQ(copy->Get__proto__(), GC->GetPrototype(GASBuiltin_BlurFilter));
    Write(copy, "blurX", GASValue(1.0));
    EXPECT_EQ(Read(f.GetPtr(), "blurX").ToNumber(Env()), 8);

    Log->Lines.clear();
    GPtr<GASObject> plain = GPtr<GASObject>::Adopt(new GASObject(Env()));
    EXPECT_TRUE(Call(clone, plain.GetPtr(), {}).IsUndefined());
    ASSERT_EQ(Log->Lines.size(), 1u);
    EXPECT_EQ(Log->Lines[0].Text, "Error: Null or invalid 'this' is used for a method of BlurFilter class.\n");
}

TEST_F(FilterClassTest, ClassChain)
{
    GASFunctionObject* base = PackageMember("BitmapFilter");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->CreateNewObject(Env()), nullptr);  // BitmapFilter makes no object
    GASObject* blurProto = GC->GetPrototype(GASBuiltin_BlurFilter);
    EXPECT_EQ(blurProto->Get__proto__(), GC->GetPrototype(GASBuiltin_BitmapFilter));
    EXPECT_EQ(GC->GetPrototype(GASBuiltin_BitmapFilter)->Get__proto__(), GC->GetPrototype(GASBuiltin_Object));
    // The class's constructors are not on _global.
    GASValue v;
    EXPECT_FALSE(GC->GetGlobal()->GetMemberRaw(Env()->GetSC(), N("BlurFilter"), &v));

    // A plain call answers a filter on the Object prototype: no clone.
    GASValue made = Call(Blur, nullptr, {GASValue(3.0)});
    GASObject* obj = made.ToObject(Env());
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetObjectType(), GASObjectInterface::Object_BlurFilter);
    EXPECT_EQ(obj->Get__proto__(), GC->GetPrototype(GASBuiltin_Object));
    EXPECT_EQ(Read(obj, "blurX").ToNumber(Env()), 3);
    EXPECT_TRUE(Read(obj, "clone").IsUndefined());
}

}  // namespace
