#include "movieplayer/kernel/mv_random.h"

#include <gtest/gtest.h>

namespace {

// Baked by tools/reference/mv_random_table.py, an independent reimplementation.
struct SeedTable {
    unsigned Seed;
    uint32_t Q[8];
    uint32_t Out[16];
};
const SeedTable kTables[] = {
    {0x1u,
     {0x00042021u, 0x04080601u, 0x9DCCA8C5u, 0x1255994Fu, 0x8EF917D1u, 0x2C6F5BD0u, 0x25B2331Au, 0x19F91CB2u},
     {0x489C57ECu, 0xFAD3CC35u, 0x86D5EC9Fu, 0xC2C558E7u, 0x3D81D0A4u, 0xDCDF4B2Du, 0xA64BF59Bu, 0xE6054660u,
      0x67EC4088u, 0xD4154E5Fu, 0xC56B0580u, 0xC2B92C29u, 0x9249503Du, 0xC7835422u, 0xEC63F7DEu, 0x082CE72Bu}},
    {0x12345678u,
     {0x87985AA5u, 0x155B24A3u, 0x4820F4C4u, 0x81B3AC98u, 0x703A0788u, 0x29A8E24Du, 0x89CA4F1Du, 0xC5186E29u},
     {0x8A020ACAu, 0x97F39ECEu, 0x9B4E0DD6u, 0x029D8DB4u, 0xD61DED13u, 0x380CF610u, 0x2525FF4Eu, 0x5CAEA001u,
      0x0D022CA9u, 0xAE313EA6u, 0xE7D4A402u, 0x0F9C425Eu, 0x4B152989u, 0xD2413227u, 0xA672FAD4u, 0x09035BB8u}},
};

TEST(GMvRandom, SeedingAndSequenceMatchTheReference)
{
    for (const SeedTable& t : kTables) {
        GMvRandom::SeedRandom(t.Seed);
        const GMvRandom::Generator& g = GMvRandom::GetGenerator();
        for (int k = 0; k < 8; ++k) EXPECT_EQ(g.Q[k], t.Q[k]) << "seed " << t.Seed << " Q[" << k << "]";
        EXPECT_EQ(g.c, 362436u);
        EXPECT_EQ(g.i, 7u);
        for (int n = 0; n < 16; ++n) EXPECT_EQ(GMvRandom::NextRandom(), t.Out[n]) << "seed " << t.Seed << " #" << n;
    }
}

TEST(GMvRandom, SameSeedSameSequence)
{
    GMvRandom::Generator a, b;
    a.SeedRandom(99);
    b.SeedRandom(99);
    for (int n = 0; n < 100; ++n) EXPECT_EQ(a.NextRandom(), b.NextRandom());
}

TEST(GMvRandom, UnitFloatReachesBothEnds)
{
    // With Q[0] = 0 the next output is 0xFFFFFFFE - c, so c picks it.
    struct Case {
        uint32_t Output;
        float Expected;
    };
    const Case cases[] = {
        {0xFFFFFFFEu, 1.0f}, {0xFFFFFF00u, 1.0f}, {0xFFFFFEFFu, float(16777214.0 / 16777215.0)},
        {255u, 0.0f},        {0u, 0.0f},          {256u, float(1.0 / 16777215.0)},
    };
    for (const Case& c : cases) {
        GMvRandom::Generator g;
        g.Q[0] = 0;
        g.i = 7;
        g.c = 0xFFFFFFFEu - c.Output;
        GMvRandom::Generator copy = g;
        EXPECT_EQ(copy.NextRandom(), c.Output);
        EXPECT_EQ(g.GetUnitFloat(), c.Expected) << std::hex << c.Output;
    }
}

}  // namespace
