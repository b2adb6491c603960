#pragma once
// What the restore fuzz targets share: a component restored from arbitrary
// bytes either fails cleanly or saves to bytes that restore and save
// unchanged, and whatever was restored must then be used without harm.
#include <cstdlib>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/serializer.h"

namespace restorefuzz {

inline void Check(bool ok)
{
    if (!ok) abort();
}

template <class T>
std::vector<char> Save(T& component)
{
    std::vector<char> bytes;
    Serializer s(bytes, nullptr);
    component.Serialize(s);
    return bytes;
}

// Restores a fresh T from the block. A failed read goes to onFailed, which
// checks that nothing half-read stayed; a clean read must round-trip. Either
// way touch then uses what was restored.
template <class T, class OnFailed, class Touch>
void RoundTrip(const std::vector<char>& block, OnFailed onFailed, Touch touch)
{
    T component(nullptr);
    {
        BinaryReaderChecked in(block);
        Serializer reader(in);
        component.Serialize(reader);
        if (reader.Failed()) {
            onFailed(component);
            touch(component);
            return;
        }
    }
    const std::vector<char> once = Save(component);
    T second(nullptr);
    BinaryReaderChecked again(once);
    Serializer reader2(again);
    second.Serialize(reader2);
    Check(!reader2.Failed());
    Check(reader2.GetReader().BytesLeft() == 0);
    Check(Save(second) == once);
    touch(component);
}

}  // namespace restorefuzz
