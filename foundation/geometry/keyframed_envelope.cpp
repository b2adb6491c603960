#include "foundation/geometry/keyframed_envelope.h"

#include "foundation/binary_stream.h"

namespace Util {

template <>
float KeyframedEnvelope<float>::GetArea(float a, float b) const
{
    if (b <= a || mPoints.empty()) return 0.0f;
    EnvelopePoint const& first = mPoints.front();
    EnvelopePoint const& last = mPoints.back();
    if (mPoints.size() == 1) return (b - a) * first.mValue;
    if (b < first.mTime) return (b - a) * first.mValue;
    if (a > last.mTime) return (b - a) * last.mValue;

    float area = 0.0f;
    if (a < first.mTime) area += first.mValue * (first.mTime - a);
    if (b > last.mTime) area += last.mValue * (b - last.mTime);
    for (size_t i = 0; i + 1 < mPoints.size(); ++i) {
        EnvelopePoint const& p = mPoints[i];
        EnvelopePoint const& q = mPoints[i + 1];
        float lo = std::max(a, p.mTime);
        float hi = std::min(b, q.mTime);
        if (!(hi > lo)) continue;
        float span = q.mTime - p.mTime;
        float vlo = p.mValue + (q.mValue - p.mValue) * ((lo - p.mTime) / span);
        float vhi = p.mValue + (q.mValue - p.mValue) * ((hi - p.mTime) / span);
        area += (hi - lo) * (vlo + vhi) * 0.5f;
    }
    return area;
}

template <>
float KeyframedEnvelope<Vect3>::GetArea(float, float) const
{
    return 0.0f;
}

template <>
float KeyframedEnvelope<float>::ReadValue(BinaryReader& in)
{
    return in.ReadSingle();
}

template <>
Vect3 KeyframedEnvelope<Vect3>::ReadValue(BinaryReader& in)
{
    // Named locals keep the x, y, z read order explicit.
    const float x = in.ReadSingle();
    const float y = in.ReadSingle();
    const float z = in.ReadSingle();
    return Vect3(x, y, z);
}

}  // namespace Util
