#include "fx/fx_property.h"

#include <algorithm>

#include "foundation/binary_stream.h"

namespace FX {

namespace {

template <class T>
T ReadOne(BinaryReader& in)
{
    return Util::KeyframedEnvelope<T>::ReadValue(in);
}

template <class T>
constexpr size_t KeyBytes()
{
    return 4 + (std::is_same_v<T, float> ? 4 : 12);
}

}  // namespace

template <class T>
bool FXConstantProperty<T>::LoadProperty(BinaryReader& in)
{
    mValue = ReadOne<T>(in);
    return true;
}

template <class T>
bool FXConstantProperty<T>::Evaluate(float, T& out) const
{
    out = mValue;
    return true;
}

template <class T>
bool FXLerpProperty<T>::LoadProperty(BinaryReader& in)
{
    mStart = ReadOne<T>(in);
    mEnd = ReadOne<T>(in);
    return true;
}

template <class T>
bool FXLerpProperty<T>::Evaluate(float x, T& out) const
{
    const float t = std::clamp(x, 0.0f, 1.0f);
    out = mStart * (1.0f - t) + mEnd * t;
    return true;
}

template <class T>
bool FXKeyframedProperty<T>::LoadProperty(BinaryReader& in)
{
    ReadEnvelope(in, mEnvelope);
    return true;
}

template <class T>
bool FXKeyframedProperty<T>::Evaluate(float x, T& out) const
{
    return EvaluateEnvelope(mEnvelope, x, out);
}

template <class T>
std::unique_ptr<FXProperty<T>> ReadProperty(BinaryReader& in)
{
    std::unique_ptr<FXProperty<T>> property;
    switch (in.ReadInt32()) {
        case kPropertyConstant:
            property = std::make_unique<FXConstantProperty<T>>();
            break;
        case kPropertyLerp:
            property = std::make_unique<FXLerpProperty<T>>();
            break;
        case kPropertyKeyframed:
            property = std::make_unique<FXKeyframedProperty<T>>();
            break;
        default:
            return nullptr;
    }
    property->LoadProperty(in);
    return property;
}

template <class T>
bool EvaluateEnvelope(const Util::KeyframedEnvelope<T>& envelope, float x, T& out)
{
    const auto& keys = envelope.mPoints;
    if (keys.empty()) return false;
    auto it = std::lower_bound(
        keys.begin(), keys.end(), x,
        [](const typename Util::KeyframedEnvelope<T>::EnvelopePoint& p, float time) { return p.mTime < time; });
    if (it == keys.begin()) {
        out = keys.front().mValue;
        return false;
    }
    if (it == keys.end()) {
        out = keys.back().mValue;
        return false;
    }
    const auto& k0 = *(it - 1);
    const auto& k1 = *it;
    const float t = std::clamp((x - k0.mTime) / (k1.mTime - k0.mTime), 0.0f, 1.0f);
    out = k1.mValue * t + k0.mValue * (1.0f - t);
    return true;
}

template <class T>
void ReadEnvelope(BinaryReader& in, Util::KeyframedEnvelope<T>& envelope)
{
    envelope.mPoints.clear();
    const int32_t n = in.ReadInt32();
    if (n <= 0 || !in.CheckCount(uint64_t(n), KeyBytes<T>())) return;
    envelope.mPoints.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        typename Util::KeyframedEnvelope<T>::EnvelopePoint key;
        key.mTime = in.ReadSingle();
        key.mValue = ReadOne<T>(in);
        envelope.mPoints.push_back(key);
    }
}

template class FXConstantProperty<float>;
template class FXConstantProperty<Vect3>;
template class FXLerpProperty<float>;
template class FXLerpProperty<Vect3>;
template class FXKeyframedProperty<float>;
template class FXKeyframedProperty<Vect3>;
template std::unique_ptr<FXProperty<float>> ReadProperty<float>(BinaryReader&);
template std::unique_ptr<FXProperty<Vect3>> ReadProperty<Vect3>(BinaryReader&);
template bool EvaluateEnvelope<float>(const Util::KeyframedEnvelope<float>&, float, float&);
template bool EvaluateEnvelope<Vect3>(const Util::KeyframedEnvelope<Vect3>&, float, Vect3&);
template void ReadEnvelope<float>(BinaryReader&, Util::KeyframedEnvelope<float>&);
template void ReadEnvelope<Vect3>(BinaryReader&, Util::KeyframedEnvelope<Vect3>&);

}  // namespace FX
