#include "foundation/deterministic_rand.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

// Expected values come from tests/sim/reference.py (exact integers and fractions).

namespace {

std::vector<uint32_t> Sequence(uint32_t seed, int n)
{
    cDeterministicRand rand(seed);
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(rand.Next());
    return out;
}

TEST(DeterministicRandTest, StateSequencesMatchReference)
{
    const std::vector<uint32_t> fromDefault = {0x5C7CE0E9u, 0x03EE650Bu, 0xB677C19Eu, 0xFFD7A00Du,
                                               0xC829FA81u, 0xD73297EFu, 0x064D38B4u, 0xF8E496CEu,
                                               0x74CA58D5u, 0xA7DBF52Du, 0xE2DD7031u, 0x4F215977u};
    EXPECT_EQ(cDeterministicRand().GetSeed(), 0x057670FDu);
    EXPECT_EQ(Sequence(cDeterministicRand::kDefaultSeed, 12), fromDefault);

    // The game's start parameters seed 666 by default.
    const std::vector<uint32_t> from666 = {0x579590C7u, 0xB13E1678u, 0x86C01834u, 0xD9C6CE0Eu,
                                           0x60CA07B5u, 0x0E8F457Du, 0x823DF7A9u, 0x2BB24B2Bu,
                                           0xEBDDC0CEu, 0x5387F7D5u, 0xF9DE33ADu, 0x2F5085F1u};
    EXPECT_EQ(Sequence(666, 12), from666);

    EXPECT_EQ(Sequence(0, 3), std::vector<uint32_t>(3, 0u));
}

TEST(DeterministicRandTest, UnitIsStateOverTwoToThe32MinusFive)
{
    const double expected[] = {0.34212593937074526, 0.692353634969743,  0.5263686307314418,
                               0.850689773041161,   0.3780827352056312, 0.0568736487264671};
    cDeterministicRand rand(666);
    for (double e : expected) EXPECT_DOUBLE_EQ(static_cast<double>(rand.GetUnit()), e);
    EXPECT_EQ(rand.GetSeed(), 0x0E8F457Du);
}

TEST(DeterministicRandTest, OnlyTheFourLargestStatesReachOne)
{
    // Seeds whose next state is 2^32 - 6 ... 2^32 - 1.
    struct {
        uint32_t seed, state;
        bool atLeastOne;
        int int33, int09;
    } const cases[] = {
        {886288508u, 4294967290u, false, 3, 9},  {3232598409u, 4294967291u, false, 3, 9},
        {221572127u, 4294967292u, true, 4, 10},  {3454170536u, 4294967292u, true, 4, 10},
        {443144254u, 4294967293u, true, 4, 10},  {2789454155u, 4294967294u, true, 4, 10},
        {3011026282u, 4294967295u, true, 4, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        cDeterministicRand rand(c.seed);
        const long double u = rand.GetUnit();
        EXPECT_EQ(rand.GetSeed(), c.state);
        EXPECT_EQ(u >= 1.0L, c.atLeastOne);
        EXPECT_LT(u, 1.0000000010L);
        cDeterministicRand a(c.seed), b(c.seed);
        EXPECT_EQ(a.GetInt(3, 3), c.int33);
        EXPECT_EQ(b.GetInt(0, 9), c.int09);
    }
}

TEST(DeterministicRandTest, GetIntMatchesExactTruncation)
{
    struct {
        int lo, hi;
        int expected[8];
    } const cases[] = {
        {0, 9, {3, 6, 5, 8, 3, 0, 5, 1}},
        {3, 3, {3, 3, 3, 3, 3, 3, 3, 3}},
        {-5, 5, {-2, 2, 0, 4, -1, -5, 0, -4}},
        {0, 2147483647, {734709860, 1486818109, 1130368027, 1826842377, 811926491, 122135230, 1092549589, 366552469}},
        {INT_MIN,
         INT_MAX,
         {-678063928, 826152571, 113252406, 1506201106, -523630666, -1903213187, 37615531, -1414378709}},
        {10, 0, {7, 4, 6, 3, 7, 10, 6, 9}},
        {-100, -90, {-97, -93, -95, -91, -96, -100, -95, -99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        cDeterministicRand rand(666);
        for (int e : c.expected) EXPECT_EQ(rand.GetInt(c.lo, c.hi), e);
    }
}

TEST(DeterministicRandTest, NormalDrawsMatchReferenceAndConsumeStatePairs)
{
    struct {
        float mean, deviation;
        double value;
        uint32_t state;
    } const draws[] = {
        {0.0f, 1.0f, -1.0599090873592063, 0xB13E1678u},  {5.0f, 2.0f, 5.177910676189317, 0xD9C6CE0Eu},
        {0.0f, 1.0f, -0.15401276942426909, 0x0E8F457Du}, {-3.0f, 0.5f, -2.9828269422885567, 0x2BB24B2Bu},
        {0.0f, 1.0f, 0.5628314651186788, 0x5387F7D5u},   {100.0f, 10.0f, 115.94135841124815, 0x950DD170u},
    };
    cDeterministicRand rand(666);
    for (const auto& d : draws) {
        EXPECT_NEAR(rand.GetNormalSingle(d.mean, d.deviation), d.value, 1e-5 * (1.0 + std::abs(d.value)));
        EXPECT_EQ(rand.GetSeed(), d.state);
    }
}

TEST(DeterministicRandTest, NormalDrawFromTheStuckStateEnds)
{
    // State 0 maps to itself, so the polar method can never accept a pair.
    cDeterministicRand rand(0);
    EXPECT_EQ(rand.GetNormalSingle(2.5f, 1.0f), 2.5f);
    EXPECT_EQ(rand.GetSeed(), 0u);
}

TEST(DeterministicRandTest, DerivedDraws)
{
    // From 666 the units are 0.3421..., 0.6923..., 0.5263..., 0.8506...
    cDeterministicRand rand(666);
    EXPECT_FLOAT_EQ(rand.GetSingle(10.0f, 20.0f), 13.421259f);
    EXPECT_TRUE(rand.GetChance(0.7f));
    EXPECT_FALSE(rand.GetChance(0.5f));
    EXPECT_EQ(rand.GetChoice(4), 3);
    cDeterministicRand sym(666);
    EXPECT_FLOAT_EQ(sym.GetSymmetric(), -0.31574812f);
}

}  // namespace

namespace {

TEST(DeterministicRandTest, SerialisesItsStateInANamedBlock)
{
    cDeterministicRand rand(0xA1B2C3D4u);
    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer writer(bytes, &meta);
    rand.Serialize(writer);
    EXPECT_EQ(bytes, (std::vector<char>{char(0xD4), char(0xC3), char(0xB2), char(0xA1)}));
    ASSERT_EQ(meta.GetRecords().size(), 2u);
    EXPECT_EQ(meta.GetRecords()[0].Name(), "cDeterministicRand");
    EXPECT_EQ(meta.GetRecords()[1].Name(), "m_randomSeed");

    cDeterministicRand back(1);
    Serializer reader{BinaryReaderChecked(bytes)};
    back.Serialize(reader);
    EXPECT_EQ(back.GetSeed(), 0xA1B2C3D4u);
}

}  // namespace
