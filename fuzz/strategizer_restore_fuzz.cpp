// Restores the strategizer (its AIs, targets and pacing records) from
// arbitrary bytes with no simulation around it. A stream that reads without
// failure must save to bytes that restore and save unchanged; a failed read
// keeps no pacing record. Whatever was restored must step, describe itself
// and answer its bookkeeping questions without harm.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ai/strategizer.h"
#include "foundation/binary_stream.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"

namespace {

void Check(bool ok)
{
    if (!ok) abort();
}

std::vector<char> Save(AI::cStrategizer& strategizer)
{
    std::vector<char> bytes;
    Serializer s(bytes, nullptr);
    strategizer.Serialize(s);
    return bytes;
}

void Touch(AI::cStrategizer& strategizer)
{
    cStringBuilder text(256);
    strategizer.GetDebugString(text);
    for (const auto& [guid, info] : strategizer.GetTargetInfos()) {
        strategizer.GetNumGoonsTargettingTarget(guid);
        for (uint32_t goon : info.mTargeting) strategizer.RelinquishGoonTarget(goon, guid);
    }
    strategizer.Update(1.0f / 60.0f);
    // Without a simulation no target's item exists: every one leaves.
    Check(strategizer.GetTargets().empty());
    strategizer.Reset();
    Check(strategizer.GetTargetInfos().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<char> block(data, data + size);
    AI::cStrategizer strategizer(nullptr);
    {
        BinaryReaderChecked in(block);
        Serializer reader(in);
        strategizer.Serialize(reader);
        if (reader.Failed()) {
            Check(strategizer.GetTargetInfos().empty());
            Touch(strategizer);
            return 0;
        }
    }
    const std::vector<char> once = Save(strategizer);
    AI::cStrategizer second(nullptr);
    BinaryReaderChecked again(once);
    Serializer reader2(again);
    second.Serialize(reader2);
    Check(!reader2.Failed());
    Check(reader2.GetReader().BytesLeft() == 0);
    Check(Save(second) == once);
    Touch(strategizer);
    return 0;
}
