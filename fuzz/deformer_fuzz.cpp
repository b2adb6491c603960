// Deformer records over arbitrary bytes: a record is read or refused, and
// the kept blocks evaluate to exactly their float counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/binary_stream.h"
#include "graphics/deformer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    BinaryReaderChecked in(bytes);
    TwistDeformer d;
    d.Deserialize(in, nullptr);
    if (in.Offset() > size) std::abort();
    for (size_t b = 0; b < d.GetParameters().size(); ++b) {
        if (d.GetParameters()[b].floatCount > Deformer::kMaxFloatCount) std::abort();
        for (float t : {-1.0f, 0.0f, 0.5f, 1e30f})
            if (d.BuildParameterValues(b, t).size() != d.GetParameters()[b].floatCount) std::abort();
    }
    d.SetEffectParameters(0.25f, nullptr);
    return 0;
}
