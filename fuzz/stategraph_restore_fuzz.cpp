// Restores an item's state-graph component and its physics object from
// arbitrary bytes. A stream that reads without failure must save to bytes that
// restore and save unchanged; whatever was restored must answer its queries
// without harm, even with no item or level around it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "combat/physics/physics_object.h"
#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"
#include "stategraph/state_graph_state.h"

namespace {

void Check(bool ok)
{
    if (!ok) abort();
}

template <class T>
std::vector<char> Save(T& c)
{
    std::vector<char> bytes;
    Serializer s(bytes, nullptr);
    c.Serialize(s);
    return bytes;
}

// Restores a fresh component from the block; a clean read must round-trip.
template <class T, class Touch>
void RoundTrip(const std::vector<char>& block, Touch touch)
{
    BinaryReaderChecked in(block);
    Serializer reader(in);
    T component(nullptr);
    component.Serialize(reader);
    touch(component);
    if (reader.Failed()) return;

    const std::vector<char> once = Save(component);
    BinaryReaderChecked again(once);
    Serializer reader2(again);
    T second(nullptr);
    second.Serialize(reader2);
    Check(!reader2.Failed());
    Check(reader2.GetReader().BytesLeft() == 0);
    Check(Save(second) == once);
}

const char* const kPhysicsKeys[] = {
    "x", "y", "position", "facing", "radius", "inair", "onground", "onwall", "onledge", "isshimmying", "isonpole",
    "groundspeed", "absgroundspeed", "airspeedx", "airangle", "lastairangle", "friction", "inbounds",
    "disttoendofplatform", "disttoendofplatformbehind", "disttoclosestendofplatform", "facingedge", "backtoedge",
    "facingwall", "backedupagainstwall", "approachingwallinair", "touchingoneway", "ononewayplatform",
    "heightofwall", "distfromtopofwall", "wallhasledgeattop", "lookingatledgewall", "lookingatledgewallheight",
    "distancetoledgewall", "hitcavewall", "lastrunintowallheight", "canclimblastrunintowall", "getshimmyangle",
    "onverticalshimmy", "atbottomofverticalshimmy", "canshimmyforward"};

void TouchPhysics(Sim::cPhysicsObject& body)
{
    cVariant value;
    for (const char* key : kPhysicsKeys) body.GetValue(Util::HashI(key), value);
    bool tagged = false;
    body.CheckForTag(Util::HashI("ground"), 1, tagged);
    body.CheckForTag(Util::HashI("shimmy"), 1, tagged);
    cStringBuilder text(64);
    body.GetDebugString(text);
    body.PredictPosition(0.5f);
    body.InBounds(0.0f);
    body.GetCurrentCollisionSegment();
    body.GetEffectivePlatformID();
    body.Update(1.0f / 60.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<char> block(data, data + size);
    RoundTrip<StateGraph::cStateGraphState>(block, [](StateGraph::cStateGraphState& component) {
        // Lookups on whatever was restored find no graph and must stay harmless.
        component.GetState();
        component.HasTag(1);
    });
    RoundTrip<Sim::cPhysicsObject>(block, TouchPhysics);
    return 0;
}
