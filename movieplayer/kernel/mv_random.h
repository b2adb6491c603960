#pragma once

#include <cstdint>

// The movie player's process-wide random sequence: complementary multiply-with-carry,
// lag 8, seeded by an xorshift expansion of one word. Not guarded by a lock; the
// thread that advances movies is its only user.
class GMvRandom {
public:
    class Generator {
    public:
        Generator();
        void SeedRandom(unsigned seed);
        unsigned NextRandom();
        float GetUnitFloat();

        uint32_t Q[8];
        uint32_t c;
        uint32_t i;
    };

    static void SeedRandom(unsigned seed);
    static unsigned NextRandom();
    static float GetUnitFloat();
    static Generator& GetGenerator();
};
