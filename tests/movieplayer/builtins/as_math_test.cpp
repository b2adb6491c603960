// Math: registration and member flags, every function against the C library
// over edge values and seeded doubles, the max/min/round rules, and the
// random source with and without a record-and-playback state.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>

#include "movieplayer/builtins/as_math.h"
#include "movieplayer/kernel/mv_random.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"

namespace {

bool MathSameBits(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const double MathInf = std::numeric_limits<double>::infinity();
const double MathNaN = std::numeric_limits<double>::quiet_NaN();

// The edges every function sees, then seeded doubles: random bit patterns
// (every exponent, NaNs and subnormals among them) and plain small values.
std::vector<double> MathInputs()
{
    std::vector<double> v = {MathNaN,
                             0.0,
                             -0.0,
                             MathInf,
                             -MathInf,
                             DBL_MAX,
                             -DBL_MAX,
                             DBL_MIN,
                             -DBL_MIN,
                             std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min(),
                             1e-310,
                             1.0,
                             -1.0,
                             0.5,
                             -0.5,
                             2.0,
                             -2.0,
                             1.5707963267948966,
                             3.141592653589793,
                             1e22,
                             -1e22,
                             709.8,
                             710.0,
                             -745.2,
                             4503599627370496.5,
                             0.49999999999999994};
    std::mt19937_64 bits(20261214);
    for (int i = 0; i < 600; ++i) {
        const uint64_t b = bits();
        double d;
        std::memcpy(&d, &b, sizeof d);
        v.push_back(d);
    }
    std::uniform_real_distribution<double> small(-10.0, 10.0);
    for (int i = 0; i < 400; ++i) v.push_back(small(bits));
    return v;
}

// Stands in for a host's record-and-playback state.
class MathRecordState : public GMvRecordPlaybackState {
public:
    unsigned GetMode() const override { return Mode; }
    bool GetParam(const char* name, GString* out) const override
    {
        auto it = Params.find(name);
        if (it == Params.end()) return false;
        *out = it->second.c_str();
        return true;
    }
    void SetParam(const char* name, const char* text) override { Params[name] = text; }

    unsigned Mode = 0;
    std::map<std::string, std::string> Params;
};

// What the movie layer's row of the class table does: the state of the
// one root that has one goes to the random source.
GMvMovieRoot* const MathRootWithState = reinterpret_cast<GMvMovieRoot*>(uintptr_t(0x1000));
MathRecordState* MathCurrentState = nullptr;
uint32_t MathRandomRow(GMvMovieRoot* root)
{
    GPtr<GMvRecordPlaybackState> state;
    if (root == MathRootWithState && MathCurrentState) {
        MathCurrentState->AddRef();
        state = GPtr<GMvRecordPlaybackState>::Adopt(MathCurrentState);
    }
    return GASMath::GetNextRandom(state.GetPtr());
}

class MathTest : public BuiltinClassTest {
protected:
    void TearDown() override
    {
        MathCurrentState = nullptr;
        BuiltinClassTest::TearDown();
    }
    GASObject* Math() { return GlobalObject("Math"); }
    double Fn(const char* name, std::vector<GASValue> args, GASEnvironment* env = nullptr)
    {
        GASFunctionObject* f = Member(Math(), name);
        EXPECT_NE(f, nullptr) << name;
        if (!f) return MathNaN;
        GASValue r = CallIn(env ? env : Env(), f, Math(), std::move(args));
        EXPECT_TRUE(r.GetType() == GASValue::NUMBER || r.GetType() == GASValue::INTEGER) << name;
        return r.ToNumber(Env());
    }
};

TEST_F(MathTest, PublishesAPlainObjectWithConstantsAndFixedFunctions)
{
    // No class: an object on Object.prototype, without "prototype".
    GASObject* math = Math();
    ASSERT_NE(math, nullptr);
    EXPECT_NE(math->GetObjectType(), GASObjectInterface::Object_Function);
    EXPECT_EQ(math->Get__proto__(), GC->GetPrototype(GASBuiltin_Object));
    GASValue proto;
    EXPECT_FALSE(math->GetMemberRaw(Env()->GetSC(), N("prototype"), &proto));

    const struct {
        const char* Name;
        double Value;
    } constants[] = {
        // The C library's own constants.
        {"E", M_E},           {"LN2", M_LN2}, {"LOG2E", M_LOG2E},     {"LN10", M_LN10},
        {"LOG10E", M_LOG10E}, {"PI", M_PI},   {"SQRT1_2", M_SQRT1_2}, {"SQRT2", M_SQRT2},
    };
    for (const auto& c : constants) {
        GASValue v;
        ASSERT_TRUE(math->GetMemberRaw(Env()->GetSC(), N(c.Name), &v)) << c.Name;
        EXPECT_TRUE(MathSameBits(v.ToNumber(Env()), c.Value)) << c.Name;
    }
    // Enumeration shows the constants only.
    const std::vector<std::string> shown = Shown(math);
    const std::set<std::string> shownSet(shown.begin(), shown.end());
    EXPECT_EQ(shownSet, (std::set<std::string>{"E", "LN2", "LOG2E", "LN10", "LOG10E", "PI", "SQRT1_2", "SQRT2"}));

    // Constants can be overwritten and deleted, functions neither.
    EXPECT_TRUE(math->SetMember(Env(), N("PI"), GASValue(3)));
    GASValue pi;
    ASSERT_TRUE(math->GetMemberRaw(Env()->GetSC(), N("PI"), &pi));
    EXPECT_EQ(pi.ToNumber(Env()), 3);
    EXPECT_TRUE(math->DeleteMember(Env()->GetSC(), N("E")));
    GASFunctionObject* floorFn = Member(math, "floor");
    ASSERT_NE(floorFn, nullptr);
    math->SetMember(Env(), N("floor"), GASValue(3));
    EXPECT_FALSE(math->DeleteMember(Env()->GetSC(), N("floor")));
    EXPECT_EQ(Member(math, "floor"), floorFn);
    for (const GASNameFunction* row = GASMathCtorFunction::StaticFunctionTable; row->Name; ++row) {
        GASMember m;
        ASSERT_TRUE(math->FindMember(Env()->GetSC(), N(row->Name), &m)) << row->Name;
        EXPECT_TRUE(m.Flags.IsDontEnum() && m.Flags.IsDontDelete() && m.Flags.IsReadOnly()) << row->Name;
    }
}

TEST_F(MathTest, OneArgumentFunctionsMatchTheCLibraryBitForBit)
{
    const struct {
        const char* Name;
        double (*Ref)(double);
    } rows[] = {
        {"abs", [](double x) { return std::fabs(x); }},  {"acos", [](double x) { return std::acos(x); }},
        {"asin", [](double x) { return std::asin(x); }}, {"atan", [](double x) { return std::atan(x); }},
        {"ceil", [](double x) { return std::ceil(x); }}, {"cos", [](double x) { return std::cos(x); }},
        {"exp", [](double x) { return std::exp(x); }},   {"floor", [](double x) { return std::floor(x); }},
        {"log", [](double x) { return std::log(x); }},   {"sin", [](double x) { return std::sin(x); }},
        {"sqrt", [](double x) { return std::sqrt(x); }}, {"tan", [](double x) { return std::tan(x); }},
    };
    const std::vector<double> inputs = MathInputs();
    for (const auto& row : rows) {
        int mismatches = 0;
        for (double x : inputs) {
            // Extra arguments are ignored.
            const double got = Fn(row.Name, {GASValue(x), GASValue(7.0)});
            if (!MathSameBits(got, row.Ref(x)) && ++mismatches <= 3)
                ADD_FAILURE() << row.Name << "(" << x << ") gave " << got << ", expected " << row.Ref(x);
        }
        EXPECT_EQ(mismatches, 0) << row.Name;
    }
    // The library's answers at the points that matter.
    EXPECT_TRUE(std::isnan(Fn("sqrt", {GASValue(-1.0)})));
    EXPECT_TRUE(std::isnan(Fn("log", {GASValue(-1.0)})));
    EXPECT_EQ(Fn("log", {GASValue(0.0)}), -MathInf);
    EXPECT_TRUE(std::signbit(Fn("sqrt", {GASValue(-0.0)})));
}

TEST_F(MathTest, TwoArgumentFunctionsMatchTheCLibraryOverEveryPair)
{
    std::vector<double> edges = {
        MathNaN, 0.0,    -0.0, MathInf, -MathInf, 1.0,     -1.0,    0.5,
        -0.5,    2.0,    -2.0, 3.0,     -3.0,     DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(),
        1e300,   -1e-300};
    std::mt19937_64 seeded(7);
    std::uniform_real_distribution<double> range(-50.0, 50.0);
    for (int i = 0; i < 30; ++i) edges.push_back(range(seeded));
    int mismatches = 0;
    for (double a : edges) {
        for (double b : edges) {
            if (!MathSameBits(Fn("atan2", {GASValue(a), GASValue(b)}), std::atan2(a, b))) ++mismatches;
            if (!MathSameBits(Fn("pow", {GASValue(a), GASValue(b)}), std::pow(a, b))) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);

    // atan2 takes y first: one point in each quadrant and on each axis.
    const double pi = std::acos(-1.0);
    const struct {
        double Y, X, Expected;
    } quadrants[] = {
        {1, 0, pi / 2},        {0, -1, pi},      {-1, 0, -pi / 2}, {1, 1, pi / 4},  {1, -1, 3 * pi / 4},
        {-1, -1, -3 * pi / 4}, {-1, 1, -pi / 4}, {0, 1, 0},        {-0.0, -1, -pi},
    };
    for (const auto& q : quadrants)
        EXPECT_DOUBLE_EQ(Fn("atan2", {GASValue(q.Y), GASValue(q.X)}), q.Expected) << q.Y << "," << q.X;
    EXPECT_TRUE(std::isnan(Fn("pow", {GASValue(-8.0), GASValue(1.0 / 3)})));
    EXPECT_EQ(Fn("pow", {GASValue(MathNaN), GASValue(0.0)}), 1.0);
}

TEST_F(MathTest, MaxMinAndRoundFollowTheirComparisons)
{
    const struct {
        const char* Name;
        std::vector<double> Args;
        unsigned Version;
        double Expected;  // NaN: a NaN
    } cases[] = {
        {"max", {1, MathNaN}, 8, MathNaN},
        {"max", {MathNaN, 1}, 8, 1},
        {"min", {MathNaN, 1}, 8, 1},
        {"min", {1, MathNaN}, 8, MathNaN},
        {"max", {1, 2, 99}, 8, 2},
        {"min", {5, 2, -99}, 8, 2},
        {"max", {-0.0, 0.0}, 8, 0.0},
        {"max", {-MathInf, MathInf}, 8, MathInf},
        // Absent arguments convert like undefined: NaN from version 7 on,
        // 0 before.
        {"max", {}, 8, MathNaN},
        {"max", {5}, 8, MathNaN},
        {"min", {5}, 7, MathNaN},
        {"max", {5}, 6, 5},
        {"max", {-5}, 6, 0},
        {"min", {5}, 6, 0},
        {"min", {}, 6, 0},
        {"round", {2.5}, 8, 3},
        {"round", {-2.5}, 8, -2},
        {"round", {-2.6}, 8, -3},
        {"round", {0.5}, 8, 1},
        {"round", {-0.5}, 8, 0},
        {"round", {1.4999999999999998}, 8, 1},
        // x + 0.5 rounds up to 1 in double before the floor.
        {"round", {0.49999999999999994}, 8, 1},
        {"round", {-4503599627370497.0}, 8, -4503599627370496.0},
        {"round", {MathInf}, 8, MathInf},
        {"round", {MathNaN}, 8, MathNaN},
        {"round", {}, 6, 0},
    };
    for (const auto& c : cases) {
        std::vector<GASValue> args;
        for (double a : c.Args) args.push_back(GASValue(a));
        const double got = Fn(c.Name, args, Env(c.Version));
        if (std::isnan(c.Expected))
            EXPECT_TRUE(std::isnan(got)) << c.Name << " case " << (&c - cases);
        else
            EXPECT_EQ(got, c.Expected) << c.Name << " case " << (&c - cases);
    }
    // Strings and booleans convert by the number conversion.
    EXPECT_EQ(Fn("max", {GASValue(N("12")), GASValue(true)}), 12);
}

TEST_F(MathTest, RandomFollowsTheSeededSequenceBelowOne)
{
    GMvRandom::SeedRandom(424242);
    GMvRandom::Generator reference;
    reference.SeedRandom(424242);
    for (int i = 0; i < 50; ++i) {
        const double r = Fn("random", {});
        EXPECT_EQ(r, double(reference.NextRandom()) / 4294967296.0) << i;
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
    }
    // The interpreter's random action reads the same sequence through the table.
    ASSERT_NE(Table.GetNextRandom, nullptr);
    EXPECT_EQ(Table.GetNextRandom(nullptr), reference.NextRandom());
    EXPECT_EQ(GASMath::GetNextRandom(static_cast<GMvMovieRoot*>(nullptr)), reference.NextRandom());
}

TEST_F(MathTest, RandomPlaysBackAndRecordsThroughTheMovieState)
{
    MathRecordState state;
    MathCurrentState = &state;
    Table.GetNextRandom = MathRandomRow;
    GASEnvironment* withState = Env(8, MathRootWithState);

    // Playback: the stored decimal text is the generator's value.
    state.Mode = 1;
    const struct {
        const char* Text;
        uint32_t Value;
        double Random;
    } playback[] = {
        {"42", 42, 42 / 4294967296.0},    {"4294967295", 4294967295u, 0.9999999997671694}, {"0", 0, 0}, {"abc", 0, 0},
        {"17xyz", 17, 17 / 4294967296.0},
    };
    for (const auto& p : playback) {
        state.Params["random"] = p.Text;
        EXPECT_EQ(Table.GetNextRandom(MathRootWithState), p.Value) << p.Text;
        EXPECT_EQ(Fn("random", {}, withState), p.Random) << p.Text;
    }
    EXPECT_LT(0.9999999997671694, 1.0);
    state.Params.clear();
    EXPECT_EQ(Table.GetNextRandom(MathRootWithState), 0u);

    // Record: each number drawn is stored as decimal text.
    state.Mode = 0;
    GMvRandom::SeedRandom(99);
    GMvRandom::Generator reference;
    reference.SeedRandom(99);
    for (int i = 0; i < 5; ++i) {
        const uint32_t expected = reference.NextRandom();
        EXPECT_EQ(Fn("random", {}, withState), expected / 4294967296.0);
        EXPECT_EQ(state.Params["random"], std::to_string(expected));
    }
    // A movie without the state keeps drawing from the shared sequence.
    state.Params.clear();
    EXPECT_EQ(Fn("random", {}), reference.NextRandom() / 4294967296.0);
    EXPECT_TRUE(state.Params.empty());
    EXPECT_EQ(state.GetRefCount(), 1);
}

}  // namespace
