#pragma once

// Animatable values of effect nodes: a property chosen per value by the file
// (constant, linear between two values, or keyframed) or a bare keyframe
// envelope. Nodes evaluate them at a normalised time or phase while drawing.

#include <cstdint>
#include <memory>

#include "foundation/geometry/keyframed_envelope.h"
#include "foundation/maths.h"

class BinaryReader;

namespace FX {

class FXPropertyBase {
public:
    virtual ~FXPropertyBase() = default;
};

template <class T>
class FXProperty : public FXPropertyBase {
public:
    virtual bool LoadProperty(BinaryReader& in) = 0;
    // Writes the value at x into out; false when it is an end value (or nothing was written).
    virtual bool Evaluate(float x, T& out) const = 0;
};

template <class T>
class FXConstantProperty final : public FXProperty<T> {
public:
    bool LoadProperty(BinaryReader& in) override;
    bool Evaluate(float x, T& out) const override;
    T mValue{};
};

template <class T>
class FXLerpProperty final : public FXProperty<T> {
public:
    bool LoadProperty(BinaryReader& in) override;
    bool Evaluate(float x, T& out) const override;
    T mStart{};
    T mEnd{};
};

template <class T>
class FXKeyframedProperty final : public FXProperty<T> {
public:
    bool LoadProperty(BinaryReader& in) override;
    bool Evaluate(float x, T& out) const override;
    Util::KeyframedEnvelope<T> mEnvelope;
};

// Kind codes of property records.
enum : int32_t { kPropertyConstant = 1, kPropertyLerp = 2, kPropertyKeyframed = 3 };

// Reads one property record: kinds 1 to 3 make a property; any other kind
// reads nothing more and leaves the slot empty.
template <class T>
std::unique_ptr<FXProperty<T>> ReadProperty(BinaryReader& in);

// An empty slot writes nothing, so the caller's default stays.
template <class T>
bool EvaluateProperty(const std::unique_ptr<FXProperty<T>>& property, float x, T& out)
{
    return property ? property->Evaluate(x, out) : false;
}

// The lookup of keyframed properties and bare envelopes: no keys writes
// nothing; at or before the first key and after the last the end value
// (false); between keys the value interpolated with the clamped fraction.
template <class T>
bool EvaluateEnvelope(const Util::KeyframedEnvelope<T>& envelope, float x, T& out);

// Replaces the keys with a record of the file (int32 n, then n keys). A count
// that cannot fit in the bytes left fails the reader and leaves no keys.
template <class T>
void ReadEnvelope(BinaryReader& in, Util::KeyframedEnvelope<T>& envelope);

}  // namespace FX
