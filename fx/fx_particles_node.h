#pragma once

// A node that emits particles on a fixed schedule and draws each as a
// textured quad. Nothing is kept per particle between frames: a particle's
// birth, life and motion follow from the node's data, the effect's seed and
// the particle's index, so every copy of an effect draws the same particles.

#include <cstdint>
#include <memory>
#include <vector>

#include "fx/fx_emitter.h"
#include "fx/fx_node.h"
#include "fx/fx_shape_nodes.h"

namespace FX {

struct ParticleParameters {
    Vect3 mAcceleration;
    float mDrag = 0.0f;  // below 1: no drag
};

struct ParticleData {
    float mBirthTime = 0.0f;  // effect time, first cycle
    float mLifeTime = 0.0f;
    Vect3 mPosition;
    Vect3 mVelocity;
    float mStartAngle = 0.0f;
    float mSpinSpeed = 0.0f;
};

// The particles of the first cycle, for the seed they were made for.
struct ParticleCache {
    bool mValid = false;
    uint32_t mSeed = 0;
    std::vector<ParticleData> mParticles;
};

class FXParticlesNode final : public FXRenderNode {
public:
    // Indices are 64-bit: a looping effect running for hours passes 2^31 births.
    using Index = int64_t;
    // Indices saturate here rather than overflow for absurd times.
    static constexpr Index kMaxIndex = Index(1) << 52;
    // No more particles than this are drawn by one node in one frame, however
    // the data schedules them; the newest are kept.
    static constexpr Index kMaxDrawnPerFrame = 16384;
    // Align-to-motion looks this far back for the direction of travel.
    static constexpr float kMotionLookBack = 0.02f;

    bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload) override;
    void Render(RenderContext& ctx, float t) const override;
    void DebugRender(RenderContext& ctx, float t) const override;
    bool IsAlive(const FXDynamicParams& dynamic, float t) const override;

    // The number of births before x (time since the node's start).
    Index CalculateParticleIndex(float x) const;
    // Particles first .. last - 1 may be alive at effect time t.
    void CalculateParticleIndices(const FXDynamicParams& dynamic, float t, Index& first, Index& last) const;
    // The particle of any index, seeded by that index (drawing uses the cache).
    void CalculateParticleData(const FXSpawnParams& spawn, uint64_t index, ParticleData& out) const;
    void GenerateCache(const FXSpawnParams& spawn, ParticleCache& cache) const;
    // The first cycle's particle for index mod n, rebuilding the cache for a new seed.
    const ParticleData& GetParticleData(const FXSpawnParams& spawn, uint64_t index) const;
    // Where a particle is at the given age.
    Vect3 CalculateParticlePosition(const ParticleData& particle, float age) const;

    EmitterShapeUtil::EmitterSettings mEmitter;
    std::vector<float> mEmissionTimes;  // within one cycle, ascending
    std::unique_ptr<FXProperty<float>> mSpeed;
    ParticleParameters mMotion;
    float mMinLifeTime = 0.0f;
    float mMaxLifeTime = 0.0f;
    std::unique_ptr<FXProperty<Vect3>> mParticleColour;  // over the age fraction
    bool mAlignToMotion = false;
    float mStretch = 0.0f;
    float mMinSpinSpeed = 0.0f;
    float mMaxSpinSpeed = 0.0f;
    float mMinStartAngle = 0.0f;
    float mMaxStartAngle = 0.0f;
    FXBillboardData mBillboard;

private:
    // Seeds a particle's generator with index and fills it in for cycle slot `slot`.
    void FillParticle(const FXSpawnParams& spawn, uint64_t index, uint64_t cycle, size_t slot,
                      ParticleData& out) const;

    mutable ParticleCache mCache;
};

}  // namespace FX
