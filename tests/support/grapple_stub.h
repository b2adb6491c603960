#pragma once

// A grapple interface that holds nobody and refuses every grapple; fakes
// derive from it and answer only what their test asks.

#include <cstdint>

#include "sim/game_item_services.h"
#include "sim/sim_component.h"

namespace SimTest {

class GrappleStub : public Sim::cItemGrapple {
public:
    using cItemGrapple::cItemGrapple;
    uint32_t GetHashName() const override { return Sim::ComponentID::kGrappleInterface; }
    void Serialize(Serializer&) override {}
    bool IsGrappled() const override { return false; }
    bool IsGrappling() const override { return false; }
    uint32_t GetGrapplerGUID() const override { return 0xFFFFFFFFu; }
    uint32_t GetGrappleeGUID(unsigned) const override { return 0xFFFFFFFFu; }
    int GetGrappleeSlot(uint32_t) const override { return -1; }
    bool StartGrapple(unsigned, uint32_t, uint32_t, uint32_t, bool) override { return false; }
    void StealGrapple(bool, unsigned, uint32_t, uint32_t) override {}
    void ReleaseGrapplee(unsigned, bool, uint32_t) override {}
    void ReleaseAllGrapplees(uint32_t) override {}
    void ReleaseGrappleeByGUID(uint32_t, bool, uint32_t) override {}
    void UnGrapple(bool) override {}
    bool HasMeatShield(const Vect2&) const override { return false; }
    void FillOutReplayPacket(Replay::sGameItemReplayPacket&) const override {}
};

}  // namespace SimTest
