// Builds a floor from (0, 0) to (1024, 0) in code, drops a ball of radius 32
// from (512, 200) and steps it at 60 Hz until it stands or a second passes.
// Prints the step, status and height at which it came to rest.

#include <cstdio>
#include <memory>

#include "combat/physics/physics_object.h"
#include "foundation/geometry/segment2d.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "sim/game_item.h"
#include "sim/simulation.h"

namespace {

class ProbeSimulation : public Sim::cSimulation {
public:
    ProbeSimulation() : cSimulation(nullptr) {}
    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return nullptr; }
    void CreateComponents() override {}
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return nullptr; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned) const override { return nullptr; }
    unsigned GetPlayerCount() const override { return 0; }
    void UseLevel(std::shared_ptr<Sim::LevelData> level) { SetLevelData(std::move(level)); }
};

class Ball : public Sim::cGameItem {
public:
    explicit Ball(Sim::cSimulation* sim) : cGameItem(sim, 1)
    {
        mAttributes.mRadius = 32.0f;
        Ball::CreateComponents();
    }
    const Sim::sPhysicsObjectAttributes* GetPhysicsAttributes() const override { return &mAttributes; }
    Sim::cPhysicsObject* Body() const { return static_cast<Sim::cPhysicsObject*>(GetPhysicsObject()); }

protected:
    void CreateComponents() override { SetPhysicsObject(AddComponent(std::make_unique<Sim::cPhysicsObject>(this))); }

private:
    Sim::sPhysicsObjectAttributes mAttributes;
};

}  // namespace

int main()
{
    Sim::MapCollision map;
    map.AddSegment(Segment2d(Vect2(0, 0), Vect2(1024, 0)), false, TagSet());
    map.FinalizeCollision();
    auto level = std::make_shared<Sim::LevelData>();
    level->mMapCollision = &map;

    ProbeSimulation sim;
    sim.UseLevel(level);
    sim.SetBounds(Vect2(-10000, -10000), Vect2(10000, 10000));
    Ball ball(&sim);
    Sim::cPhysicsObject& body = *ball.Body();
    body.SetPosition(Vect2(512, 200));
    body.mHighestPoint = 200;

    int step = 0;
    while (step < 60 && body.mCollisionStatus != Sim::COLLISION_GROUND) {
        body.PreUpdate();
        body.Update(1.0f / 60.0f);
        ++step;
    }
    std::printf("step %d: %s at y = %.3f\n", step, body.GetCollisionStateString(), double(body.mPosition.y));
    return body.mCollisionStatus == Sim::COLLISION_GROUND && body.mPosition.y > 31.99f && body.mPosition.y < 32.01f ? 0
                                                                                                                   : 1;
}
