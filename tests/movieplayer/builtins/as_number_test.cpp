// Number: the constructor as a function and through new, the constants on
// the constructor, the radix text of toString against printf and a bit
// loop, and the this check of both methods.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "movieplayer/builtins/as_number.h"
#include "movieplayer/script/as_number_util.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"

namespace {

const double NumInf = std::numeric_limits<double>::infinity();
const double NumNaN = std::numeric_limits<double>::quiet_NaN();

uint64_t NumBits(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Digits of the 32-bit pattern, without leading zeros.
std::string NumPattern(uint32_t u, unsigned base)
{
    if (u == 0) return "0";
    std::string s;
    for (; u; u /= base) s.insert(s.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[u % base]);
    return s;
}

std::string NumPrintf(const char* format, double d)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, d);
    return buffer;
}

class NumberTest : public BuiltinClassTest {
protected:
    GASFunctionObject* Ctor() { return Global("Number"); }
    GASObject* Proto()
    {
        Ctor();
        return GC->GetPrototype(GASBuiltin_Number);
    }
    GPtr<GASNumberObject> Make(double v) { return GPtr<GASNumberObject>::Adopt(new GASNumberObject(Env(), v)); }
    // toString on a Number holding v, with the radix argument when given.
    std::string Radix(double v, std::vector<GASValue> args)
    {
        GPtr<GASNumberObject> n = Make(v);
        GASFunctionObject* toString = Member(Proto(), "toString");
        EXPECT_NE(toString, nullptr);
        if (!toString) return "";
        const GASValue r = Call(toString, n.GetPtr(), std::move(args));
        EXPECT_EQ(r.GetType(), GASValue::STRING);
        return Text(r);
    }
    std::string Radix(double v, double radix) { return Radix(v, {GASValue(radix)}); }
};

TEST_F(NumberTest, ConvertsAsAFunctionAndWrapsThroughNew)
{
    GASFunctionObject* ctor = Ctor();
    ASSERT_NE(ctor, nullptr);
    EXPECT_EQ(GC->GetClassCreateCount("Number"), 1u);
    GASObject* proto = GC->GetPrototype(GASBuiltin_Number);
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->GetObjectType(), GASObjectInterface::Object_Number);
    EXPECT_EQ(proto->Get__proto__(), GC->GetPrototype(GASBuiltin_Object));
    EXPECT_EQ(ctor->GetPrototype(Env()->GetSC()), proto);
    EXPECT_STREQ(proto->GetTextValue(Env()), "0");

    const struct {
        std::vector<GASValue> Args;
        double Result;  // NaN: a NaN
    } plain[] = {
        {{}, 0},
        {{GASValue(N("12"))}, 12},
        {{GASValue(N("0x10"))}, 16},
        {{GASValue(N("abc"))}, NumNaN},
        {{GASValue(true)}, 1},
        {{GASValue(-2.5), GASValue(9)}, -2.5},
        {{GASValue::Null()}, NumNaN},
        {{GASValue()}, NumNaN},
    };
    for (const auto& c : plain) {
        const GASValue r = Call(ctor, nullptr, c.Args);
        EXPECT_TRUE(r.GetType() == GASValue::NUMBER || r.GetType() == GASValue::INTEGER);
        if (std::isnan(c.Result))
            EXPECT_TRUE(std::isnan(r.ToNumber(Env()))) << (&c - plain);
        else
            EXPECT_EQ(r.ToNumber(Env()), c.Result) << (&c - plain);
    }

    // new Number("7.5"): the wrapper holds 7.5, the call answers the string as given.
    GPtr<GASObject> made = GPtr<GASObject>::Adopt(ctor->CreateNewObject(Env()));
    ASSERT_NE(made.GetPtr(), nullptr);
    EXPECT_EQ(made->GetObjectType(), GASObjectInterface::Object_Number);
    EXPECT_EQ(made->Get__proto__(), proto);
    EXPECT_EQ(made->GetValue().ToNumber(Env()), 0);
    const GASValue r = Call(ctor, made.GetPtr(), {GASValue(N("7.5"))});
    EXPECT_EQ(r.GetType(), GASValue::STRING);
    EXPECT_EQ(made->GetValue().ToNumber(Env()), 7.5);
    EXPECT_STREQ(made->GetTextValue(Env()), "7.5");
    // new Number() holds undefined's number; on the prototype it is a conversion.
    GPtr<GASObject> empty = GPtr<GASObject>::Adopt(ctor->CreateNewObject(Env()));
    EXPECT_TRUE(Call(ctor, empty.GetPtr(), {}).IsUndefined());
    EXPECT_TRUE(std::isnan(empty->GetValue().ToNumber(Env())));
    EXPECT_EQ(Call(ctor, proto, {GASValue(3)}).ToNumber(Env()), 3);
    EXPECT_EQ(proto->GetValue().ToNumber(Env()), 0);
}

TEST_F(NumberTest, ConstantsAreHiddenFixedAndExact)
{
    GASFunctionObject* ctor = Ctor();
    ASSERT_NE(ctor, nullptr);
    const struct {
        const char* Name;
        uint64_t Bits;
    } constants[] = {
        {"MAX_VALUE", NumBits(DBL_MAX)},         {"MIN_VALUE", 0x0010000000000000ull},   {"NaN", 0xFFF8000000000000ull},
        {"NEGATIVE_INFINITY", NumBits(-NumInf)}, {"POSITIVE_INFINITY", NumBits(NumInf)},
    };
    for (const auto& c : constants) {
        GASValue v;
        ASSERT_TRUE(ctor->GetMemberRaw(Env()->GetSC(), N(c.Name), &v)) << c.Name;
        EXPECT_EQ(NumBits(v.ToNumber(Env())), c.Bits) << c.Name;
        GASMember m;
        ASSERT_TRUE(ctor->FindMember(Env()->GetSC(), N(c.Name), &m));
        EXPECT_TRUE(m.Flags.IsDontEnum() && m.Flags.IsDontDelete() && m.Flags.IsReadOnly()) << c.Name;
        // Neither assignment nor delete changes it.
        ctor->SetMember(Env(), N(c.Name), GASValue(1));
        EXPECT_FALSE(ctor->DeleteMember(Env()->GetSC(), N(c.Name)));
        ASSERT_TRUE(ctor->GetMemberRaw(Env()->GetSC(), N(c.Name), &v));
        EXPECT_EQ(NumBits(v.ToNumber(Env())), c.Bits) << c.Name;
    }
    EXPECT_EQ(NumberTest::Radix(GASNumberUtil::MIN_VALUE(), 10.0), "2.2250738585072e-308");
    EXPECT_TRUE(Shown(ctor).empty());
    EXPECT_TRUE(Shown(GC->GetPrototype(GASBuiltin_Number)).empty());
}

TEST_F(NumberTest, RadixTextTable)
{
    const struct {
        double Value;
        std::vector<GASValue> Args;
        const char* Text;
    } cases[] = {
        {255, {GASValue(16)}, "ff"},
        {-1, {GASValue(16)}, "ffffffff"},
        {5, {GASValue(2)}, "101"},
        {0, {GASValue(2)}, "0"},
        {-1, {GASValue(2)}, "11111111111111111111111111111111"},
        {8, {GASValue(8)}, "10"},
        {-8, {GASValue(8)}, "37777777770"},
        {255, {GASValue(36)}, "255"},
        {-255, {GASValue(36)}, "-255"},
        {255, {GASValue(3)}, "255"},
        {255, {GASValue(1)}, "255"},
        {1.5, {GASValue(16)}, "1"},
        {-1.5, {GASValue(16)}, "ffffffff"},
        {-7.9, {GASValue(5)}, "-7"},
        // Out of the 32-bit range: the pattern of INT32_MIN.
        {1e10, {GASValue(16)}, "80000000"},
        {-1e10, {GASValue(2)}, "10000000000000000000000000000000"},
        {1e10, {GASValue(7)}, "-2147483648"},
        {NumNaN, {GASValue(16)}, "NaN"},
        {-NumInf, {GASValue(16)}, "-Infinity"},
        {NumInf, {GASValue(2)}, "Infinity"},
        // Radix 10, the default, and radixes that truncate to 10.
        {1.0 / 3, {}, "0.33333333333333"},
        {1.0 / 3, {GASValue(10)}, "0.33333333333333"},
        {255, {GASValue(16.9)}, "ff"},
        {255, {GASValue(N("16"))}, "ff"},
        {1e10, {}, "10000000000"},
        {-2147483648.0, {}, "-2147483648"},
        {2147483647.0, {}, "2147483647"},
        {-0.0, {}, "0"},
        {-2.5, {}, "-2.5"},
        {1e21, {}, "1e+21"},
        {1.5e-7, {}, "1.5e-07"},
        // Negative radixes choose the precision.
        {1.0 / 3, {GASValue(-3)}, "0.333"},
        {1.0 / 3, {GASValue(-1)}, "0.3"},
        {2.0 / 3, {GASValue(-13)}, "0.6666666666667"},
        {1.0 / 3, {GASValue(-14)}, "0.33333333333333"},
        {1.0 / 3, {GASValue(-100)}, "0.33333333333333"},
        {12345.0, {GASValue(-2)}, "12345"},
        {123.45, {GASValue(-2)}, "1.2e+02"},
        // NaN or an out-of-range radix becomes INT32_MIN, a precision request of 14 digits.
        {1.0 / 3, {GASValue(NumNaN)}, "0.33333333333333"},
        {1.0 / 3, {GASValue(1e12)}, "0.33333333333333"},
        {1.0 / 3, {GASValue(-1e12)}, "0.33333333333333"},
        {255, {GASValue(NumInf)}, "255"},
        // Radix 0 prints integers in decimal and other values as radix 10 does.
        {255, {GASValue(0)}, "255"},
        {-1.5, {GASValue(0)}, "-1.5"},
        {-NumInf, {GASValue(-3)}, "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(Radix(c.Value, c.Args), c.Text) << "case " << (&c - cases);
}

TEST_F(NumberTest, RadixTextAgainstPrintfAndABitLoop)
{
    std::mt19937 seeded(1214);
    std::vector<int32_t> ints = {0, 1, -1, INT32_MAX, INT32_MIN, 255, -256};
    for (int i = 0; i < 1000; ++i) ints.push_back(int32_t(seeded()));
    for (int32_t v : ints) {
        const uint32_t u = uint32_t(v);
        char hex[16], oct[16], dec[16];
        std::snprintf(hex, sizeof hex, "%x", u);
        std::snprintf(oct, sizeof oct, "%o", u);
        std::snprintf(dec, sizeof dec, "%d", v);
        ASSERT_EQ(Radix(v, 16.0), hex) << v;
        ASSERT_EQ(Radix(v, 8.0), oct) << v;
        ASSERT_EQ(Radix(v, 2.0), NumPattern(u, 2)) << v;
        ASSERT_EQ(Radix(v, 10.0), dec) << v;
        ASSERT_EQ(Radix(v, 11.0), dec) << v;
    }
    // Non-integers in radix 10 and under a precision request.
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    for (int i = 0; i < 300; ++i) {
        const double d = wide(seeded) / 7.0;
        if (d == std::trunc(d)) continue;
        ASSERT_EQ(Radix(d, 10.0), NumPrintf("%.14g", d)) << d;
        for (int p = 1; p <= 13; ++p) {
            char format[8];
            std::snprintf(format, sizeof format, "%%.%dg", p);
            ASSERT_EQ(Radix(d, double(-p)), NumPrintf(format, d)) << d << " precision " << p;
        }
    }
}

TEST_F(NumberTest, MethodsCheckThisAndTheTextStaysWithTheObject)
{
    GASFunctionObject* toString = Member(Proto(), "toString");
    GASFunctionObject* valueOf = Member(Proto(), "valueOf");
    ASSERT_TRUE(toString && valueOf);
    GPtr<GASNumberObject> n = Make(-0.25);
    const GASValue v = Call(valueOf, n.GetPtr(), {});
    EXPECT_EQ(v.GetType(), GASValue::NUMBER);
    EXPECT_EQ(v.ToNumber(Env()), -0.25);
    EXPECT_EQ(Call(valueOf, Proto(), {}).ToNumber(Env()), 0);
    EXPECT_EQ(Text(Call(toString, Proto(), {})), "0");

    // The returned text stays valid until the next text request.
    const char* text = n->ToString(2);
    EXPECT_STREQ(text, "0");
    EXPECT_STREQ(n->ToString(10), "-0.25");

    GPtr<GASObject> plain = GPtr<GASObject>::Adopt(new GASObject(Env()));
    Log->Lines.clear();
    GASObjectInterface* wrong[] = {nullptr, plain.GetPtr(), GC->GetPrototype(GASBuiltin_Object)};
    for (GASObjectInterface* self : wrong) {
        EXPECT_TRUE(Call(toString, self, {GASValue(16)}).IsUndefined());
        EXPECT_TRUE(Call(valueOf, self, {}).IsUndefined());
    }
    ASSERT_EQ(Log->Lines.size(), 6u);
    for (const auto& line : Log->Lines) {
        EXPECT_EQ(line.Text, "Error: Null or invalid 'this' is used for a method of Number class.\n");
        EXPECT_EQ(line.Type, unsigned(GMvLog::Log_ScriptError));
    }
}

}  // namespace
