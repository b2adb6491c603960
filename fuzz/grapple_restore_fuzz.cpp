// Restores a grapple interface from arbitrary bytes with no item around it. A
// stream that reads without failure must save to bytes that restore and save
// unchanged. Whatever was restored must answer its queries, carry, release
// and fill its packet without harm, whatever slots and GUIDs it names.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "combat/grapple_interface.h"
#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"
#include "presentation/replay_packet.h"

namespace {

void Check(bool ok)
{
    if (!ok) abort();
}

std::vector<char> Save(Sim::cGrappleInterface& grapple)
{
    std::vector<char> bytes;
    Serializer s(bytes, nullptr);
    grapple.Serialize(s);
    return bytes;
}

void Touch(Sim::cGrappleInterface& grapple)
{
    cVariant value;
    for (const char* key : {"grapplepartnerdead", "grappledfromback", "grapplehits", "isgrappling"})
        grapple.GetValue(Util::HashI(key), value);
    bool tag = false;
    grapple.CheckForTag(Util::HashI("grapple"), Util::HashI("x"), tag);
    grapple.CheckForTag(Util::HashI("GRAPPLEATTRIBUTES"), Util::HashI("x"), tag);
    grapple.HasMeatShield(Vect2(10, 0));
    grapple.GetGrappleeSlot(grapple.GetGrappleeInfo(1).mGUID);
    cStringBuilder text(64);
    grapple.GetDebugString(text);
    Replay::sGameItemReplayPacket packet;
    grapple.FillOutReplayPacket(packet);
    grapple.PostUpdate();
    Sim::sDamageDescription damage;
    grapple.HitGrapplee(grapple.GetGrapplerInfo().mInSlot, damage, 0);
    grapple.HitGrappler(damage, 0);
    grapple.UnGrapple(true);
    grapple.StealGrapple(true, grapple.GetGrapplerInfo().mInSlot, 0, 0);
    grapple.ReleaseAllGrapplees(0);
    Check(!grapple.IsGrappling());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<char> block(data, data + size);
    Sim::cGrappleInterface grapple(nullptr);
    {
        BinaryReaderChecked in(block);
        Serializer reader(in);
        grapple.Serialize(reader);
        if (reader.Failed()) {
            Touch(grapple);
            return 0;
        }
    }
    const std::vector<char> once = Save(grapple);
    Sim::cGrappleInterface second(nullptr);
    BinaryReaderChecked again(once);
    Serializer reader2(again);
    second.Serialize(reader2);
    Check(!reader2.Failed());
    Check(reader2.GetReader().BytesLeft() == 0);
    Check(Save(second) == once);
    Touch(grapple);
    return 0;
}
