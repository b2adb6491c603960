// Restores an enemy's locomotor (its path, waypoints, capabilities and
// destination) from arbitrary bytes with no simulation or item around it. A
// stream that reads without failure must save to bytes that restore and save
// unchanged; a failed read leaves no path and no waypoints. Whatever was
// restored must step and describe itself without harm.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ai/locomotor.h"
#include "foundation/binary_stream.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"

namespace {

void Check(bool ok)
{
    if (!ok) abort();
}

std::vector<char> Save(AI::cLocomotor& loco)
{
    std::vector<char> bytes;
    Serializer s(bytes, nullptr);
    loco.Serialize(s);
    return bytes;
}

void Touch(AI::cLocomotor& loco)
{
    cStringBuilder text(64);
    loco.GetDebugString(text);
    loco.GetDestPlatform();
    loco.CanDefinitelyNotGetToPlatform(loco.GetDestPlatform());
    loco.Update();
    loco.PreFrame();
    loco.Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<char> block(data, data + size);
    AI::cLocomotor loco(nullptr);
    {
        BinaryReaderChecked in(block);
        Serializer reader(in);
        loco.Serialize(reader);
        if (reader.Failed()) {
            Check(loco.GetWayPoints().empty() && !loco.GetPath().IsValid());
            Touch(loco);
            return 0;
        }
    }
    const std::vector<char> once = Save(loco);
    AI::cLocomotor second(nullptr);
    BinaryReaderChecked again(once);
    Serializer reader2(again);
    second.Serialize(reader2);
    Check(!reader2.Failed());
    Check(reader2.GetReader().BytesLeft() == 0);
    Check(Save(second) == once);
    Touch(loco);
    return 0;
}
