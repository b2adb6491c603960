// Restores an item's state-graph component from arbitrary bytes. A stream that
// reads without failure must save to bytes that restore and save unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/serializer.h"
#include "stategraph/state_graph_state.h"

namespace {

void Check(bool ok)
{
    if (!ok) abort();
}

std::vector<char> Save(StateGraph::cStateGraphState& c)
{
    std::vector<char> bytes;
    Serializer s(bytes, nullptr);
    c.Serialize(s);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> block(data, data + size);
    BinaryReaderChecked in(block);
    Serializer reader(in);
    StateGraph::cStateGraphState component(nullptr);
    component.Serialize(reader);
    // Lookups on whatever was restored find no graph and must stay harmless.
    component.GetState();
    component.HasTag(1);
    if (reader.Failed()) return 0;

    const std::vector<char> once = Save(component);
    BinaryReaderChecked again(once);
    Serializer reader2(again);
    StateGraph::cStateGraphState second(nullptr);
    second.Serialize(reader2);
    Check(!reader2.Failed());
    Check(reader2.GetReader().BytesLeft() == 0);
    Check(Save(second) == once);
    return 0;
}
