#include "sim_presentation/sim_fx_manager.h"

#include <algorithm>
#include <cmath>

#include "foundation/string_builder.h"
#include "fx/fx_manager.h"
#include "fx/parallax.h"
#include "level/level_data.h"
#include "presentation/camera_view.h"
#include "presentation/replay_packet.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

// The float nearest 1e-6: rotations below it are not applied.
constexpr float kMinRotation = 9.9999997e-7f;

uint32_t IdOf(const sSimFX& fx)
{
    return static_cast<uint32_t>(fx.mID);
}

}  // namespace

void cSimFXManager::Spawn(sSimFX& fx, unsigned nameHash, const FX::FXSpawnParams& params)
{
    // An id is used up even when the effect turns out dead.
    fx.mID = static_cast<int32_t>(TakeNextID());
    if (const FX::FXManager* effects = FX::FXManager::GetInstance()) fx.mFXObject = effects->SpawnFX(nameHash, params);
}

void cSimFXManager::SpawnFX(unsigned nameHash, const FX::FXSpawnParams& params, eLayering layering, const TagSet& tags)
{
    sSimFX fx;
    Spawn(fx, nameHash, params);
    fx.mLayering = layering;
    fx.mLayerDepth = 0;
    fx.mTags = tags;
    if (fx.mFXObject.IsAlive()) m_fxList.push_back(std::move(fx));
}

void cSimFXManager::SpawnFX(unsigned nameHash, const FX::FXSpawnParams& params, int layerDepth, bool behind,
                            const TagSet& tags)
{
    sSimFX fx;
    Spawn(fx, nameHash, params);
    fx.mLayering = LAYERING_LEVEL_LAYER;
    fx.mLayerDepth = layerDepth;
    fx.mBehind = behind;
    fx.mTags = tags;
    if (fx.mFXObject.IsAlive()) m_fxList.push_back(std::move(fx));
}

void cSimFXManager::AddFX(const sSimFX& fx)
{
    m_fxList.push_back(fx);
}

sSimFX* cSimFXManager::GetFX(unsigned id)
{
    auto it = std::lower_bound(m_fxList.begin(), m_fxList.end(), id,
                               [](const sSimFX& fx, unsigned key) { return IdOf(fx) < key; });
    return it != m_fxList.end() && IdOf(*it) == id ? &*it : nullptr;
}

template <class Pred>
void cSimFXManager::RemoveIf(Pred pred)
{
    std::erase_if(m_fxList, pred);
}

void cSimFXManager::DespawnFX(unsigned tag)
{
    RemoveIf([tag](const sSimFX& fx) { return fx.mTags.Contains(tag); });
}

void cSimFXManager::KillOwnedEffects(unsigned owner, unsigned nameHash)
{
    RemoveIf([owner, nameHash](const sSimFX& fx) {
        const FX::FXObjectData* data = fx.mFXObject.GetData();
        return fx.mOwner == owner && data && data->GetNameHash() == nameHash;
    });
}

void cSimFXManager::StopSpawningOwnedParticles(unsigned owner, unsigned nameHash)
{
    for (sSimFX& fx : m_fxList) {
        const FX::FXObjectData* data = fx.mFXObject.GetData();
        if (fx.mOwner != owner || !data || data->GetNameHash() != nameHash) continue;
        FX::FXObject& object = fx.mFXObject;
        object.GetDynamicParams().SetEmitterDuration(object.GetEffectTime());
    }
}

Mat4 cSimFXManager::FollowTransform(sSimFX& fx, bool facingRight, const Vect2& position, bool hasBodyPart,
                                    bool bodyPartFound)
{
    Mat4 m;
    if (hasBodyPart) {
        fx.mVisible = bodyPartFound;
        if (bodyPartFound) {
            m(0, 3) = position.x;
            m(1, 3) = position.y;
        }
    } else {
        m(0, 3) = position.x;
        m(1, 3) = position.y;
        if (!facingRight) m(0, 0) = -1.0f;
    }
    if (fx.mFlip == facingRight) {
        // Right-multiplying by diag(-1, 1, 1, 1) negates the first column.
        for (int r = 0; r < 4; ++r) m(r, 0) = -m(r, 0);
    }
    m(0, 3) += facingRight ? fx.mOffset.x : -fx.mOffset.x;
    m(1, 3) += fx.mOffset.y;
    if (std::fabs(fx.mRotation) >= kMinRotation) {
        Mat4 rotation;
        const float c = std::cos(fx.mRotation);
        const float s = std::sin(fx.mRotation);
        rotation(0, 0) = c;
        rotation(0, 1) = s;
        rotation(1, 0) = -s;
        rotation(1, 1) = c;
        m = m * rotation;
    }
    return m;
}

void cSimFXManager::DoUpdate(float dt)
{
    const cGameItemManager* items = mSimulation ? mSimulation->GetGameItemManager() : nullptr;
    for (size_t i = 0; i < m_fxList.size();) {
        sSimFX& fx = m_fxList[i];
        FX::FXObject& object = fx.mFXObject;
        object.m_deltaTime += dt;
        if (fx.mOwner != kNoOwner) {
            const cGameItem* owner = items ? items->GetGameItemByGUID(fx.mOwner) : nullptr;
            if (!owner) {
                fx.mOwner = kNoOwner;  // stays where it is, drawn on its own from now on
            } else if (fx.mFollowOwner) {
                Vect2 position = owner->GetPosition();
                bool found = false;
                const bool hasBodyPart = fx.mBodyPartHash != 0;
                if (hasBodyPart) {
                    const cItemStateGraph* state = owner->GetStateGraph();
                    found = state && state->GetNamedPosition(fx.mBodyPartHash, position);
                }
                const Mat4 xform = FollowTransform(fx, owner->IsFacingRight(), position, hasBodyPart, found);
                object.GetDynamicParams().UpdateXform(xform, object.GetEffectTime());
            }
        }
        if (!object.IsAlive()) {
            m_fxList.erase(m_fxList.begin() + std::ptrdiff_t(i));
            continue;  // the record that moved up is processed in this pass too
        }
        ++i;
    }
}

void cSimFXManager::SaveToPacket(Replay::sReplayPacket& packet, const CameraView& view)
{
    const LevelData* level = mSimulation ? mSimulation->GetLevelData().get() : nullptr;
    const Vect2 viewMax(view.m_position.x + view.m_size.x, view.m_position.y + view.m_size.y);
    for (const sSimFX& fx : m_fxList) {
        if (fx.mOwner != kNoOwner) continue;  // drawn as a child of its owner
        Vect2 shift(0.0f, 0.0f);
        Vect2 scale(1.0f, 1.0f);
        if (fx.mLayering == LAYERING_LEVEL_LAYER && level) {
            // The same shift the renderer gives the layer: it takes the level's size in pixels.
            const Vect2 levelSize(float(level->GetWidth()) * 64.0f, float(level->GetHeight()) * 64.0f);
            if (const LevelLayer* layer = level->FindLayerByDepth(fx.mLayerDepth))
                shift = Rendering::CalculateParallaxShift(layer->mSize, layer->mDistance, levelSize, view.m_position,
                                                          view.m_size, scale);
        }
        if (fx.mFXObject.ShouldCull(Vect3(shift.x, shift.y, 0.0f), scale.x, view.m_position, viewMax)) continue;
        fx.AddToReplayPacket(packet);
    }
}

void cSimFXManager::GetDebugString(cStringBuilder& out) const
{
    out << "Active FX: " << unsigned(m_fxList.size()) << "\n";
}

void cSimFXManager::Serialize(Serializer& s)
{
    s.PushMeta("cSimFXManager");
    s.Serialize(m_fxList, "m_fxList");
    s.Serialize(mNextID, "mNextID");
    s.PopMeta();
}

}  // namespace Sim
