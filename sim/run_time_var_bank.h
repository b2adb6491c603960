#pragma once

#include <cstdint>
#include <map>

#include "foundation/serializer.h"

// Named run-time variables keyed by name hash; absent names read the default.
template <class T>
class cRunTimeVarBank : public cSerializerAble {
public:
    explicit cRunTimeVarBank(T defaultValue = T()) : mDefaultValue(defaultValue) {}

    T GetValue(uint32_t hash) const
    {
        const auto it = mValues.find(hash);
        return it == mValues.end() ? mDefaultValue : it->second;
    }

    void Serialize(Serializer& s) override
    {
        s.Serialize(mDefaultValue, "mDefaultValue");
        s.Serialize(mValues, "mValues");
    }

    std::map<uint32_t, T> mValues;
    T mDefaultValue;
};
