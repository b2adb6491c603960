#pragma once

// A small game simulation for the tests: the components are whatever the test
// lists, built fresh by every reset.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/game_item.h"
#include "sim/simulation.h"

namespace SimTest {

class TestSimulation : public Sim::cSimulation {
public:
    using Factory = std::function<void(TestSimulation&)>;

    explicit TestSimulation(Factory factory = {}, const cClock& clock = cClock::System())
        : cSimulation(nullptr, clock), mFactory(std::move(factory))
    {
    }
    ~TestSimulation() override { PurgeComponents(); }

    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return nullptr; }
    void CreateComponents() override
    {
        PurgeComponents();
        if (mFactory) mFactory(*this);
    }
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return mPrimary; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned index) const override { return index == 0 ? mPrimary : nullptr; }
    unsigned GetPlayerCount() const override { return mPrimary ? 1 : 0; }

    template <class T>
    T* Add()
    {
        return AddComponent<T>();
    }
    using cSimulation::PurgeComponents;
    using cSimulation::SetLevelData;

    // Direct access for the cases the public interface cannot reach.
    float& SpeedChangeRate() { return mSimSpeedChangeRate; }
    float& TargetSpeed() { return mTargetSimSpeed; }
    float& Speed() { return mSimSpeed; }

    Factory mFactory;
    Sim::cGameItem* mPrimary = nullptr;
};

}  // namespace SimTest
