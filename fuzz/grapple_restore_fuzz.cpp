// Restores a grapple interface from arbitrary bytes with no item around it. A
// stream that reads without failure must save to bytes that restore and save
// unchanged. Whatever was restored must answer its queries, carry, release
// and fill its packet without harm, whatever slots and GUIDs it names.
#include <cstdint>
#include <vector>

#include "combat/grapple_interface.h"
#include "foundation/hash.h"
#include "foundation/string_builder.h"
#include "fuzz/restore_round_trip.h"
#include "presentation/replay_packet.h"

namespace {

using restorefuzz::Check;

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
    restorefuzz::RoundTrip<Sim::cGrappleInterface>(
        std::vector<char>(data, data + size),
        [](Sim::cGrappleInterface&) {},
        Touch);
    return 0;
}
