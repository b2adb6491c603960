#include "movieplayer/kernel/mv_random.h"

#include "movieplayer/kernel/timer.h"

namespace {
GMvRandom::Generator gGenerator;
}

GMvRandom::Generator::Generator() : Q{}, c(362436), i(7)
{
    // Seeds take the clock's low 32 bits.
    SeedRandom(unsigned(GTimer::GetTicks()));
}

void GMvRandom::Generator::SeedRandom(unsigned seed)
{
    uint32_t x = seed;
    for (int k = 0; k < 8; ++k) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        Q[k] = x;
    }
    c = 362436;
    i = 7;
}

unsigned GMvRandom::Generator::NextRandom()
{
    i = (i + 1) & 7;
    const uint64_t t = uint64_t(716514398u) * Q[i] + c;
    c = uint32_t(t >> 32);
    uint32_t x = uint32_t(t) + c;
    if (x < c) {
        ++x;
        ++c;
    }
    Q[i] = 0xFFFFFFFEu - x;
    return Q[i];
}

float GMvRandom::Generator::GetUnitFloat()
{
    // 24 bits over 2^24 - 1, so that both 0 and 1 are reachable.
    return float(double(NextRandom() >> 8) / 16777215.0);
}

void GMvRandom::SeedRandom(unsigned seed)
{
    gGenerator.SeedRandom(seed);
}

unsigned GMvRandom::NextRandom()
{
    return gGenerator.NextRandom();
}

float GMvRandom::GetUnitFloat()
{
    return gGenerator.GetUnitFloat();
}

GMvRandom::Generator& GMvRandom::GetGenerator()
{
    return gGenerator;
}
