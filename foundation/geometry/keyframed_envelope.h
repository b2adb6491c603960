#pragma once

#include <algorithm>
#include <vector>

#include "foundation/maths.h"

class BinaryReader;

namespace Util {

// A curve of keys over time (or any parameter), in ascending time order:
// constant before the first key and after the last, linear between keys.
template <class T>
class KeyframedEnvelope {
public:
    struct EnvelopePoint {
        float mTime = 0.0f;
        T mValue{};
    };

    std::vector<EnvelopePoint> mPoints;

    // 0 (a zero T) for an empty envelope.
    T GetValue(float t) const
    {
        if (mPoints.empty()) return T{};
        auto it = std::lower_bound(mPoints.begin(), mPoints.end(), t,
                                   [](EnvelopePoint const& p, float time) { return p.mTime < time; });
        if (it == mPoints.begin()) return it->mValue;
        if (it == mPoints.end()) return mPoints.back().mValue;
        EnvelopePoint const& a = *(it - 1);
        EnvelopePoint const& b = *it;
        float u = std::clamp((t - a.mTime) / (b.mTime - a.mTime), 0.0f, 1.0f);
        return a.mValue * (1.0f - u) + b.mValue * u;
    }

    // Integral of the value over [a, b]; 0 when b <= a. Needs at least one key.
    // Defined for float; always 0 for Vect3.
    float GetArea(float a, float b) const;

    // One key value of an effect file: a float, or x, y, z.
    static T ReadValue(BinaryReader& in);
};

template <>
float KeyframedEnvelope<float>::GetArea(float a, float b) const;
template <>
float KeyframedEnvelope<Vect3>::GetArea(float a, float b) const;
template <>
float KeyframedEnvelope<float>::ReadValue(BinaryReader& in);
template <>
Vect3 KeyframedEnvelope<Vect3>::ReadValue(BinaryReader& in);

}  // namespace Util
