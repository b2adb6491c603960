#pragma once

// Where a new particle starts and which way it leaves: a point, circle,
// rectangle, sphere or box, and a direction rule. All draws come from the
// particle's own generator, so a particle depends only on its seed.

#include <cstdint>
#include <memory>

#include "foundation/deterministic_rand.h"
#include "foundation/maths.h"
#include "fx/fx_property.h"

class BinaryReader;

namespace EmitterShapeUtil {

enum Shape : int32_t { kPoint = 0, kCircle = 1, kRectangle = 2, kSphere = 3, kBox = 4 };
enum Direction : int32_t { kCone = 0, kInward = 1, kOutward = 2, kOutwardCone = 3, kInwardCone = 4 };

// 2 pi as the emitters have always used it.
constexpr float kTwoPi = 6.2831855f;
// Points inside the ball are found by rejection; a generator stuck on one
// state (0 stays 0) would never leave, so the search gives up here and the
// particle starts at the centre.
constexpr int kMaxVolumeAttempts = 64;
// Circles never collapse to a point: the direction still needs an angle.
constexpr float kMinCircleRadius = 0.0001f;

struct EmitterSettings {
    int32_t mShape = kPoint;
    int32_t mDirectionMode = kCone;
    bool mSurfaceOnly = false;
    std::unique_ptr<FX::FXProperty<float>> mRadius;  // evaluated at the particle's place in the cycle
    float mHalfWidth = 0.0f;
    float mHalfHeight = 0.0f;
    float mHalfDepth = 0.0f;
    float mConeValue = 0.0f;  // spread of mode 0; cosine of the half angle for modes 3 and 4
    float mBaseAngle = 0.0f;
    float mPolarAngle = 0.0f;

    // Always true: the reader's failure flag carries errors.
    bool Load(BinaryReader& in, int version);
};

// One draw of the generator as a unit value: state / (2^32 - 5), in double.
double Unit(cDeterministicRand& rand);
// Three draws; the third gives x and the first z, each in [-1, 1].
Vect3 RandomVector(cDeterministicRand& rand);

// The start position and direction of a particle at place x of the cycle.
void GetEmissionParameters(const EmitterSettings& settings, Vect3& position, Vect3& direction, float x,
                           cDeterministicRand& rand);

}  // namespace EmitterShapeUtil
