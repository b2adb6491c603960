#pragma once

// The two parameter records of a spawned effect. The spawn parameters are
// fixed when the effect starts; the dynamic parameters follow its emitter,
// so that particles and trails drawn later stay where they were emitted.
// Both are plain values: copies of an effect draw like the original.

#include <cfloat>
#include <vector>

#include "foundation/deterministic_rand.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"

namespace FX {

class FXSpawnParams : public cSerializerAble {
public:
    void Serialize(Serializer& s) override;

    Mat4 m_xform;                // placement of the effect (the spawner builds it)
    cDeterministicRand m_rand;   // its state is the effect's seed
    float m_deltaOffset = 0.0f;  // seconds added to the object's time
    bool mXFlipped = false;      // carried for the spawner; nodes do not read it
};

class FXDynamicParams : public cSerializerAble {
public:
    class PathNode : public cSerializerAble {
    public:
        PathNode() = default;
        PathNode(const Vect2& p, float time) : position(p), t(time) {}
        void Serialize(Serializer& s) override;
        bool operator==(const PathNode& o) const { return position == o.position && t == o.t; }

        Vect2 position;
        float t = 0.0f;  // effect time
    };

    // Nodes closer than this to the last one are not recorded...
    static constexpr float kMinMoveSquared = 100.0f;
    // ...unless their time lies this far before it (a rewound owner).
    static constexpr float kRewindTime = 1.0f / 15.0f;
    // Trimming starts once the oldest node is this old and keeps kKeepTime.
    static constexpr float kTrimAge = 5.0f;
    static constexpr float kKeepTime = 10.0f;

    void Serialize(Serializer& s) override;

    // Records where the emitter is at effect time t.
    void UpdateXform(const Mat4& m, float t);
    // Replaces m's translation with the path position at time t; m stays
    // unchanged for a time before the oldest node (or an empty path).
    void GetXform(float t, Mat4& m) const;

    float GetEmitterDuration() const { return m_emitterDuration; }
    void SetEmitterDuration(float t) { m_emitterDuration = t; }

    std::vector<PathNode> m_path;
    float m_emitterDuration = FLT_MAX;  // never stopped
};

}  // namespace FX
