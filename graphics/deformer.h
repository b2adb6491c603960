#pragma once

// Deformers drive a mesh effect's parameters over time: a matrix from three
// rotation angles, then keyframed envelope values and constants, one float
// array per effect parameter.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/geometry/keyframed_envelope.h"
#include "foundation/maths.h"
#include "foundation/singleton.h"

class BinaryReader;
namespace Rendering {
class Effect;
}

class Deformer {
public:
    struct GameParameterData {
        std::vector<Util::KeyframedEnvelope<float>> envelopes;
        std::vector<float> constants;
    };
    struct ShaderParameterData {
        uint32_t handle = 0;
        uint32_t floatCount = 0;
        std::vector<GameParameterData> gameParameters;
    };

    // Stored records never need more than this many floats for one parameter;
    // larger counts are refused rather than allocated.
    static constexpr uint32_t kMaxFloatCount = 4096;

    // The first point at or after t decides: before the first, its value;
    // after the last, the last value; between, the linear blend.
    static float Evaluate(const Util::KeyframedEnvelope<float>& envelope, float t);

    Deformer() = default;
    virtual ~Deformer() = default;
    Deformer(const Deformer&) = delete;
    Deformer& operator=(const Deformer&) = delete;

    // Reads the record; false (with a "LOAD" line) when it is damaged, keeping
    // the blocks read completely before the damage.
    bool Deserialize(BinaryReader& in, Rendering::Effect* effect);
    virtual void SetEffectParameters(float time, Rendering::Effect* effect);
    // The floats written for one block at a time, float count long.
    std::vector<float> BuildParameterValues(size_t block, float time) const;

    const std::vector<ShaderParameterData>& GetParameters() const { return mParameters; }
    const Mat4& GetMatrix() const { return mMatrix; }

protected:
    virtual bool InternalDeserialize(BinaryReader& in, Rendering::Effect* effect) = 0;

private:
    std::vector<ShaderParameterData> mParameters;
    Mat4 mMatrix;
};

class PinchDeformer : public Deformer {
public:
    static const char* const mFactoryName;
    static std::shared_ptr<Deformer> Create();

protected:
    bool InternalDeserialize(BinaryReader&, Rendering::Effect*) override { return true; }
};

class TwistDeformer : public Deformer {
public:
    static const char* const mFactoryName;
    static std::shared_ptr<Deformer> Create();

protected:
    bool InternalDeserialize(BinaryReader&, Rendering::Effect*) override { return true; }
};

// A kind name only: its deformers are pinch deformers.
struct FlareDeformer {
    static const char* const mFactoryName;
    static std::shared_ptr<Deformer> Create();
};

class DeformerFactory : public cSingleton<DeformerFactory> {
public:
    using Creator = std::function<std::shared_ptr<Deformer>()>;
    DeformerFactory();
    // The creator of a kind by the case-folded hash of its name, or null.
    const Creator* Find(uint32_t kindHash) const;
    // A new deformer of the named kind, or null for a kind not registered.
    std::shared_ptr<Deformer> Create(const char* kind) const;

private:
    std::unordered_map<uint32_t, Creator> mCreators;
};
