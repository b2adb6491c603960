#pragma once

// The combat world with silhouettes: every item's current animation is a
// programmable set of triangles (animation space, y down) that the item's
// base matrix places in the world, and the level has collision built in code.
// Regions are made directly, as the combat manager makes them.

#include <memory>
#include <string>
#include <vector>

#include "support/grapple_stub.h"
#include "combat/action_region.h"
#include "combat/combat_manager.h"
#include "combat/combat_world.h"
#include "combat/shot.h"
#include "level/level_data.h"
#include "animation/animation.h"
#include "animation/working_set.h"
#include "sim/sim_events.h"
#include "support/level_builder.h"

namespace combattest {

// Triangles in animation space; records what it was asked.
class Silhouette : public Animation::cSpriteAnim {
public:
    Silhouette() : cSpriteAnim("silhouette", 10.0f) {}
    using cSpriteAnim::CollectCollision;
    void CollectCollision(const Mat3x2& base, float time, Animation::ePlayMode mode,
                          Animation::CollisionTriangles& out, const Animation::CollisionSymbols& symbols,
                          const Animation::cWorkingSet&) const override
    {
        ++mCalls;
        mTime = time;
        mMode = mode;
        mSymbols = symbols;
        for (const Animation::sCollisionTriangle& t : mLocal) {
            Animation::sCollisionTriangle w;
            for (int i = 0; i < 3; ++i) w.mPoints[i] = base.Transform(t.mPoints[i]);
            out.push_back(w);
        }
    }
    // A w x h box around the origin as two triangles.
    void SetBox(float w, float h)
    {
        const Vect2 a(-w / 2, -h / 2), b(w / 2, -h / 2), c(w / 2, h / 2), d(-w / 2, h / 2);
        mLocal = {{0, {a, b, c}}, {0, {a, c, d}}};
    }

    std::vector<Animation::sCollisionTriangle> mLocal;
    mutable int mCalls = 0;
    mutable float mTime = -1.0f;
    mutable Animation::ePlayMode mMode = Animation::ePlayMode_Once;
    mutable Animation::CollisionSymbols mSymbols;
};

// "pose" is the silhouette; every other animation is missing.
class Silhouettes : public Sim::cGameItemServices {
public:
    const Animation::cAnimation* GetAnimation(const Animation::cWorkingSet& set, uint32_t anim) const override
    {
        mSets.push_back({set.GetPreBank(), set.GetSourceBank(), set.mSkinBank});
        return anim == Util::HashI("pose") ? &mPose : nullptr;
    }
    struct Banks {
        uint32_t pre, source, skin;
    };
    Silhouette mPose;
    mutable std::vector<Banks> mSets;
};

// The grapple seam: what the reactions ask and the grapples they start.
class RecordingGrapple : public SimTest::GrappleStub {
public:
    using GrappleStub::GrappleStub;
    uint32_t GetHashName() const override { return Sim::ComponentID::kGrappleInterface; }
    void Serialize(Serializer&) override {}
    bool IsGrappled() const override { return mGrappler != 0xFFFFFFFFu; }
    bool IsGrappling() const override { return mGrapplee != 0xFFFFFFFFu; }
    uint32_t GetGrapplerGUID() const override { return mGrappler; }
    uint32_t GetGrappleeGUID(unsigned slot) const override { return slot == 0 ? mGrapplee : 0xFFFFFFFFu; }
    bool HasMeatShield(const Vect2& attacker) const override
    {
        mShieldAskedAbout.push_back(attacker);
        return mShields;
    }
    bool StartGrapple(unsigned slot, uint32_t target, uint32_t bone, uint32_t event, bool flag) override
    {
        mStarted.push_back({slot, target, bone, event, flag});
        return true;
    }
    void FillOutReplayPacket(Replay::sGameItemReplayPacket&) const override {}

    struct Start {
        unsigned slot;
        uint32_t target, bone, event;
        bool flag;
    };
    uint32_t mGrappler = 0xFFFFFFFFu;
    uint32_t mGrapplee = 0xFFFFFFFFu;
    bool mShields = false;
    mutable std::vector<Vect2> mShieldAskedAbout;
    std::vector<Start> mStarted;
};

class GrappleFighter : public CombatItem {
public:
    explicit GrappleFighter(Sim::cSimulation* sim) : CombatItem(sim, nullptr, nullptr) {}
    RecordingGrapple* Grapple() const { return static_cast<RecordingGrapple*>(mGrappleInterface); }

protected:
    void CreateComponents() override
    {
        CombatItem::CreateComponents();
        mGrappleInterface = AddComponent(std::make_unique<RecordingGrapple>(this));
    }
};

class HitWorld : public CombatWorld {
protected:
    void SetUp() override
    {
        CombatWorld::SetUp();
        // The combat manager beside the item manager, as the game has them.
        mSim->mFactory = [](SimTest::TestSimulation& sim) {
            sim.Add<Sim::cGameItemManager>();
            sim.Add<Sim::cCombatManager>();
        };
        mSim->Reset();
        mSim->SetBounds(Vect2(-100000, -100000), Vect2(100000, 100000));
        mItems = mSim->GetGameItemManager();
        mSilhouettes.mPose.SetBox(64.0f, 96.0f);
        mSim->SetGameItemServices(&mSilhouettes);
        mSim->SetLevelData(mLevel);
        mSim->GetEventManager()->AddListener<HitWorld, &HitWorld::OnHitEvent>(this);
        Define("fighter", "ai", "MaxHealth = 100, CanBeGrappled = true", "CollisionSymbols = { 'body', 'arm' }");
    }
    void TearDown() override
    {
        mSim->GetEventManager()->RemoveListener<HitWorld, &HitWorld::OnHitEvent>(this);
        mSim->SetGameItemServices(nullptr);
        CombatWorld::TearDown();
    }
    void UseLevel(std::unique_ptr<Sim::MapCollision> map)
    {
        mMap = std::move(map);
        mLevel->mMapCollision = mMap.get();
    }
    // An item of the type whose current animation is the silhouette.
    CombatItem* Fighter(Vect2 position, bool facingRight = true, const char* type = "fighter")
    {
        CombatItem* item = Add(type, position, facingRight);
        if (item) item->State()->mAnim = Util::HashI("pose");
        return item;
    }
    // A fighter put straight into the item manager's active list, as activation would.
    CombatItem* ActiveFighter(Vect2 position, bool facingRight = true, bool withGrapple = false)
    {
        std::unique_ptr<Sim::cGameItem> made(withGrapple ? new GrappleFighter(mSim.get())
                                                         : mSim->CreateGameSpecificGameItem());
        auto* item = static_cast<CombatItem*>(made.get());
        item->mGUID = mItems->GetNextID();
        EXPECT_TRUE(item->SetAttributes(Util::HashI("fighter")));
        item->Reset();
        item->mActivated = true;
        EXPECT_EQ(mItems->AdoptGameItem(std::move(made)), item);
        item->Body()->SetPosition(position);
        item->Body()->mFacingRight = facingRight;
        item->Body()->mCollisionStatus = Sim::COLLISION_GROUND;
        item->State()->mAnim = Util::HashI("pose");
        mBodies.push_back(item);
        return item;
    }
    GrappleFighter* ActiveGrappler(Vect2 position, bool facingRight = true)
    {
        return static_cast<GrappleFighter*>(ActiveFighter(position, facingRight, true));
    }
    // A region of the owner, anchored by its first update.
    std::unique_ptr<Sim::cActionRegion> Region(const Sim::cGameItem* owner, Sim::sActionRegionParameters p,
                                               bool facingRight = true)
    {
        if (p.mLifeSpan <= 0.0f) p.mLifeSpan = 1.0f;
        auto region = std::make_unique<Sim::cActionRegion>(
            mSim.get(), mNextRegion++, owner ? owner->GetGUID() : Sim::cActionRegion::kNone,
            owner ? owner->mGrandOwnerGUID : Sim::cActionRegion::kNone, p, facingRight);
        EXPECT_TRUE(region->Update(kDt));
        return region;
    }
    // A 64 x 64 box `reach` in front of the owner.
    static Sim::sActionRegionParameters Box(float reach, float base = 10.0f, const char* tags = "")
    {
        Sim::sActionRegionParameters p;
        p.mOffset = Vect2(reach, 0.0f);
        p.mDimensions = Vect2(64.0f, 64.0f);
        p.mFullDamage.mBaseDamage = base;
        p.mFullDamage.mTags.LoadFromString(tags);
        return p;
    }
    static int Count(const CombatItem* item, const char* event)
    {
        int n = 0;
        for (uint32_t e : item->State()->mEvents) n += e == Util::HashI(event);
        return n;
    }
    void OnHitEvent(const Sim::cSimEvent& event)
    {
        if (auto* hit = dynamic_cast<const Sim::cHitEvent*>(&event))
            mHits.push_back({hit->mSubjectGUID, hit->mRegionGUID, hit->mPosition});
    }

    Silhouettes mSilhouettes;
    std::shared_ptr<Sim::LevelData> mLevel = std::make_shared<Sim::LevelData>();
    std::unique_ptr<Sim::MapCollision> mMap;
    struct Hit {
        uint32_t victim, region;
        Vect2 at;
    };
    std::vector<Hit> mHits;
    uint32_t mNextRegion = 0;
};

}  // namespace combattest
