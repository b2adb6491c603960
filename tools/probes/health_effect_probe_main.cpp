// Gives a character with "MaxHealth" 200 a health effect of -30 over 0.5 s,
// updates its combat interface 30 times at 60 Hz and prints the health after
// each update. Exits 0 when every update took 1 (within 1e-4) and 170 is left.
//
//   health_effect_probe <fixtures root>    (the folder holding attributes/)

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "combat/combat_interface.h"
#include "foundation/log.h"
#include "sim/attributes_manager.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"
#include "tools/probes/probe_process.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

class ProbeItem : public Sim::cGameItem {
public:
    using cGameItem::cGameItem;
    Sim::cCombatInterface* Combat() const { return static_cast<Sim::cCombatInterface*>(mCombatInterface); }

protected:
    void CreateComponents() override { mCombatInterface = AddComponent(std::make_unique<Sim::cCombatInterface>(this)); }
};

class ProbeSimulation : public Sim::cSimulation {
public:
    ProbeSimulation() : cSimulation(nullptr) {}
    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return new ProbeItem(this, Sim::cGameItem::kNone); }
    void CreateComponents() override { AddComponent<Sim::cGameItemManager>(); }
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return nullptr; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned) const override { return nullptr; }
    unsigned GetPlayerCount() const override { return 0; }
};

int Run(const std::string& root)
{
    if (!PHYSFS_mount(root.c_str(), nullptr, 1)) {
        std::printf("cannot mount %s\n", root.c_str());
        return 2;
    }
    Sim::cAttributesManager attributes;
    Sim::cAttributesManager::s_instance = &attributes;
    int result = 2;
    if (!attributes.LoadGameItemAttributes("health_probe", "attributes/health_probe.lua", false)) {
        std::printf("cannot load the probe's attributes\n");
    } else {
        ProbeSimulation sim;
        sim.Reset();
        auto* item = static_cast<ProbeItem*>(sim.GetGameItemManager()->AddGameItem("health_probe"));
        if (!item || !item->Combat()) {
            std::printf("cannot make the probe's item\n");
        } else {
            Sim::cCombatInterface* combat = item->Combat();
            combat->AddHealthEffect(-30.0f, 0.5f);
            result = 0;
            float previous = combat->GetHealth();
            for (int i = 1; i <= 30; ++i) {
                combat->Update(kDt);
                const float health = combat->GetHealth();
                std::printf("update %d: %.5f\n", i, double(health));
                if (std::fabs(previous - health - 1.0f) > 1e-4f) result = 1;
                previous = health;
            }
            if (std::fabs(previous - 170.0f) > 1e-3f) result = 1;
            std::printf("%s: %.5f left\n", result == 0 ? "pass" : "fail", double(previous));
        }
    }
    Sim::cAttributesManager::s_instance = nullptr;
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string root = argc > 1 ? argv[1] : ".";
    return Probe::RunInProbeProcess(argv[0], [&] { return Run(root); });
}
