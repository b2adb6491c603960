#pragma once

#include <cstdint>

#include "foundation/serializer.h"

// The simulation's random generator. Its state is part of the simulation
// state, so every draw must happen in the same order on every run.
class cDeterministicRand : public cSerializerAble {
public:
    static constexpr uint32_t kDefaultSeed = 0x057670FDu;
    // The double nearest 1 / (2^32 - 5).
    static constexpr double kUnitScale = 2.3283064392492017e-10;

    cDeterministicRand() = default;
    explicit cDeterministicRand(uint32_t seed) : m_randomSeed(seed) {}
    cDeterministicRand(const cDeterministicRand&) = default;
    cDeterministicRand& operator=(const cDeterministicRand&) = default;
    ~cDeterministicRand() override = default;

    void Serialize(Serializer& s) override;

    static constexpr uint32_t Step(uint32_t x) { return (x & 1u) * 0x5EB0A82Fu - (x >> 1) * 0x429EAF9Du; }

    uint32_t Next() { return m_randomSeed = Step(m_randomSeed); }
    // state / (2^32 - 5) in extended precision: only the four largest states reach 1.
    long double GetUnit();
    // lo + trunc((hi - lo + 1) * scale * state), computed exactly.
    int GetInt(int lo, int hi);
    float GetSingle(float lo, float hi);
    // True with probability p.
    bool GetChance(float p);
    // An index below n (n itself for the top few states).
    int GetChoice(int n);
    // In [-1, 1).
    float GetSymmetric();
    // Polar method; each attempt consumes two steps.
    float GetNormalSingle(float mean, float deviation);
    // The same, except that a deviation below 1e-6 in magnitude draws nothing
    // and gives the mean, so data without noise leaves the generator alone.
    float GetNoisySingle(float mean, float deviation);

    // The draws above from a given state, for callers that step a generator of their own.
    static int ScaleInt(int lo, int hi, uint32_t state);
    static float ScaleSingle(float lo, float hi, uint32_t state);

    uint32_t GetSeed() const { return m_randomSeed; }
    void SetSeed(uint32_t seed) { m_randomSeed = seed; }

    uint32_t m_randomSeed = kDefaultSeed;
};
