#include "fx/fx_emitter.h"

#include <algorithm>
#include <cmath>

#include "foundation/binary_stream.h"

namespace EmitterShapeUtil {

namespace {

const Vect3 kUp(0.0f, 0.0f, 1.0f);

float LengthOf(const Vect3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// v / |v|, or straight up for a zero vector.
Vect3 NormalOrUp(const Vect3& v)
{
    const float length = LengthOf(v);
    if (!(length > 0.0f)) return kUp;
    return Vect3(v.x / length, v.y / length, v.z / length);
}

Vect3 ConeDirection(const EmitterSettings& s, cDeterministicRand& rand)
{
    const double u = Unit(rand);
    const float azimuth = float(double(s.mBaseAngle) + double(s.mConeValue) * (u - 0.5));
    const float sp = std::sin(s.mPolarAngle);
    return Vect3(sp * std::cos(azimuth), sp * std::sin(azimuth), std::cos(s.mPolarAngle));
}

// Opens the normal's horizontal part into a cone of the given half-angle cosine.
Vect3 ConeAround(float nx, float ny, float c)
{
    if (c == 1.0f) return kUp;
    const float k = c / std::sqrt(1.0f - c * c);
    return NormalOrUp(Vect3(nx, ny, k));
}

float Radius(const EmitterSettings& s, float x)
{
    float radius = 0.0f;
    FX::EvaluateProperty(s.mRadius, x, radius);
    return radius;
}

}  // namespace

bool EmitterSettings::Load(BinaryReader& in, int)
{
    mShape = in.ReadInt32();
    mDirectionMode = in.ReadInt32();
    mSurfaceOnly = in.ReadBoolean();
    mRadius = FX::ReadProperty<float>(in);
    mHalfWidth = in.ReadSingle();
    mHalfHeight = in.ReadSingle();
    mHalfDepth = in.ReadSingle();
    mConeValue = in.ReadSingle();
    mBaseAngle = in.ReadSingle();
    mPolarAngle = in.ReadSingle();
    return true;
}

double Unit(cDeterministicRand& rand)
{
    return double(rand.Next()) / 4294967291.0;
}

Vect3 RandomVector(cDeterministicRand& rand)
{
    const double r1 = Unit(rand);
    const double r2 = Unit(rand);
    const double r3 = Unit(rand);
    return Vect3(float(2.0 * r3 - 1.0), float(2.0 * r2 - 1.0), float(2.0 * r1 - 1.0));
}

void GetEmissionParameters(const EmitterSettings& s, Vect3& position, Vect3& direction, float x,
                           cDeterministicRand& rand)
{
    position = Vect3();
    direction = kUp;
    Vect3 normal = kUp;
    switch (s.mShape) {
        case kPoint:
            direction = ConeDirection(s, rand);
            return;
        case kCircle: {
            const float a = float(Unit(rand) * double(kTwoPi));
            float radius = Radius(s, x);
            if (!s.mSurfaceOnly) radius = float(double(radius) * Unit(rand));
            if (radius < kMinCircleRadius) radius = kMinCircleRadius;
            const float ca = std::cos(a), sa = std::sin(a);
            position = Vect3(radius * ca, radius * sa, 0.0f);
            normal = Vect3(ca, sa, 0.0f);
            break;
        }
        case kRectangle: {
            const Vect3 v = RandomVector(rand);
            Vect3 p(v.x, v.y, 0.0f);
            if (s.mSurfaceOnly) {
                const float m = std::max(std::fabs(p.x), std::fabs(p.y));
                if (m > 0.0f) p = Vect3(p.x / m, p.y / m, 0.0f);
            }
            p.x *= s.mHalfWidth;
            p.y *= s.mHalfHeight;
            position = p;
            normal = NormalOrUp(p);
            break;
        }
        case kSphere: {
            Vect3 v;
            if (s.mSurfaceOnly) {
                const float a = float(Unit(rand) * double(kTwoPi));
                const float z = float(2.0 * Unit(rand) - 1.0);
                const float h = std::sqrt(1.0f - z * z);
                normal = Vect3(h * std::cos(a), h * std::sin(a), z);
                v = normal;
            } else {
                // Rejection sampling of the ball, with the centre as the way out.
                bool found = false;
                for (int attempt = 0; attempt < kMaxVolumeAttempts && !found; ++attempt) {
                    v = RandomVector(rand);
                    const float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
                    if (lengthSquared > 0.0f && lengthSquared < 1.0f) {
                        const float length = std::sqrt(lengthSquared);
                        normal = Vect3(v.x / length, v.y / length, v.z / length);
                        found = true;
                    }
                }
                if (!found) {
                    v = Vect3();
                    normal = kUp;
                }
            }
            position = v * Radius(s, x);
            break;
        }
        case kBox: {
            Vect3 v = RandomVector(rand);
            if (s.mSurfaceOnly) {
                const float m = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
                if (m > 0.0f) v = Vect3(v.x / m, v.y / m, v.z / m);
            }
            position = Vect3(v.x * s.mHalfWidth, v.y * s.mHalfHeight, v.z * s.mHalfDepth);
            normal = NormalOrUp(position);
            break;
        }
        default:
            return;
    }
    switch (s.mDirectionMode) {
        case kCone:
            direction = ConeDirection(s, rand);
            break;
        case kInward:
            direction = -normal;
            break;
        case kOutward:
            direction = normal;
            break;
        case kOutwardCone:
            direction = ConeAround(normal.x, normal.y, s.mConeValue);
            break;
        case kInwardCone:
            direction = ConeAround(-normal.x, -normal.y, s.mConeValue);
            break;
        default:
            direction = kUp;
            break;
    }
}

}  // namespace EmitterShapeUtil
