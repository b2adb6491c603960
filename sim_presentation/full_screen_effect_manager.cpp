#include "sim_presentation/full_screen_effect_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "level/level_data.h"
#include "level/property_region.h"
#include "level/property_region_names.h"
#include "presentation/camera_view.h"
#include "presentation/replay_packet.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

// The float nearest 1e-6: shorter transitions apply at once.
constexpr float kInstant = 9.9999997e-7f;
// Keys at or below this stand for a draw layer rather than a level-layer depth.
constexpr int32_t kLayeringKeyBase = -2048;

using PropertyRegion::RegionList;
using PropertyRegion::RegionPtr;

// Half away from zero, saturated to 32 bits; NaN gives 0.
int32_t RoundToInt(float v)
{
    if (!(v == v)) return 0;
    const double r = std::round(double(v));
    return int32_t(
        std::clamp(r, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

// The point a set of regions was chosen at, and the regions by key.
struct PositionRegionList {
    Vect2 mPoint;
    std::map<int32_t, RegionList> mRegions;
};

}  // namespace

// --- Records -----------------------------------------------------------------

void HSLMaskData::Serialize(Serializer& s)
{
    s.Serialize(mDuration);
    s.Serialize(mRampUpDuration);
    s.Serialize(mRampDownDuration);
    s.Serialize(mRadius);
    s.Serialize(mHeight);
    s.Serialize(mElapsed);
    s.Serialize(mPosition.x);
    s.Serialize(mPosition.y);
    s.Serialize(mCurrentRadius);
    // Stored too, so that a mask read back keeps its shape.
    s.Serialize(mCurrentHeight);
}

void cFullScreenEffectManager::PropertyOverride::Serialize(Serializer& s)
{
    s.PushMeta("PropertyOverride");
    s.Serialize(m_propertyHash, "m_propertyHash");
    s.Serialize(m_value, "m_value");
    s.Serialize(m_deltaTime, "m_deltaTime");
    s.Serialize(m_rampUpDuration, "m_rampUpDuration");
    s.Serialize(m_duration, "m_duration");
    s.Serialize(m_rampDownDuration, "m_rampDownDuration");
    s.PopMeta();
}

// --- Requests ------------------------------------------------------------------

void cFullScreenEffectManager::AdjustZoomBlur(float zoomBlur, float zoomBlurSize, float zoomBlurLerpMult,
                                              unsigned targetGUID0, unsigned targetGUID1, float time, float bloomValue,
                                              float bloomMinLuminance, float bloomMaxLuminance)
{
    if (mSimulation && mSimulation->GetPlayerCount() >= 2) return;
    mZoomTimeLeft = time;
    mBGBloomTimeLeft = time;
    mTargetZoomBlur = zoomBlur;
    mTargetZoomBlurSize = zoomBlurSize;
    mTargetZoomBlurLerpMult = zoomBlurLerpMult;
    mZoomBlurTargetGUID0 = targetGUID0;
    mZoomBlurTargetGUID1 = targetGUID1;
    mTargetBackgroundBloomScale = BloomScale{bloomValue, bloomMinLuminance, bloomMaxLuminance};
    if (std::fabs(time) < kInstant) {
        mZoomBlur = mTargetZoomBlur;
        mZoomBlurSize = mTargetZoomBlurSize;
        mZoomBlurLerpMult = mTargetZoomBlurLerpMult;
        mBackgroundBloomScale = mTargetBackgroundBloomScale;
    }
}

void cFullScreenEffectManager::BGBloom(float time, float value, float minLuminance, float maxLuminance)
{
    mBGBloomTimeLeft = time;
    mTargetBackgroundBloomScale = BloomScale{value, minLuminance, maxLuminance};
    if (std::fabs(time) < kInstant) mBackgroundBloomScale = mTargetBackgroundBloomScale;
}

void cFullScreenEffectManager::Flash(unsigned lengthTicks)
{
    mLastFlashTimeValid = true;
    if (mSimulation) mLastFlashTime = mSimulation->GetSimTime();
    mLastFlashLength = lengthTicks;
}

void cFullScreenEffectManager::MaskHSL(const Vect2& position, float radius, float height, float duration, float rampUp,
                                       float rampDown)
{
    HSLMaskData mask;
    mask.mDuration = duration;
    mask.mRampUpDuration = rampUp;
    mask.mRampDownDuration = rampDown;
    mask.mRadius = radius;
    mask.mHeight = height;
    mask.mPosition = position;
    mHSLMaskData.push_back(mask);
}

void cFullScreenEffectManager::AddOverride(unsigned propertyHash, float value, float rampUp, float duration,
                                           float rampDown)
{
    PropertyOverride o;
    o.m_propertyHash = propertyHash;
    o.m_value = value;
    o.m_duration = duration;
    o.m_rampUpDuration = std::min(rampUp, duration);
    o.m_rampDownDuration = std::min(rampDown, duration - o.m_rampUpDuration);
    m_overrides.push_back(o);
}

// --- Evaluation ------------------------------------------------------------------

bool cFullScreenEffectManager::EvaluateOverride(unsigned propertyHash, float& value) const
{
    for (auto it = m_overrides.rbegin(); it != m_overrides.rend(); ++it) {
        if (it->m_propertyHash != propertyHash) continue;
        const float t = it->m_deltaTime;
        const float u = it->m_rampUpDuration;
        const float d = it->m_duration;
        const float r = it->m_rampDownDuration;
        const float m = it->m_value;
        if (u > t) {
            const float f = u == 0.0f ? 0.0f : t / u;
            value = m * f + value * (1.0f - f);
        } else if (d - r > t) {
            value = m;
        } else {
            const float g = r == 0.0f ? 0.0f : (t + r - d) / r;
            value = value * g + m * (1.0f - g);
        }
        return true;
    }
    return false;
}

bool cFullScreenEffectManager::GetFloatProperty(const PropertyRegion::RegionPtr& region, unsigned propertyHash,
                                                float x, float y, float& out)
{
    return PropertyRegion::Region::GetProperty(region, x, y, propertyHash, out);
}

float cFullScreenEffectManager::EvaluatePropertyValue(unsigned propertyHash,
                                                      const PropertyRegion::SparsePropertyRegion& regions, float x,
                                                      float y, float defaultValue) const
{
    float result = defaultValue;
    if (const RegionList* cell = regions.GetCell(x, y)) {
        float sum = 0.0f;
        int count = 0;
        for (const auto& region : *cell) {
            float v;
            if (GetFloatProperty(region, propertyHash, x, y, v)) {
                sum += v;
                ++count;
            }
        }
        if (count != 0) result = sum / float(count);
    }
    EvaluateOverride(propertyHash, result);
    return result;
}

// --- Step ------------------------------------------------------------------------

void cFullScreenEffectManager::DoUpdate(float dt)
{
    if (mZoomTimeLeft > 0.0f) {
        mZoomBlur += (mTargetZoomBlur - mZoomBlur) * dt / mZoomTimeLeft;
        mZoomBlurSize += (mTargetZoomBlurSize - mZoomBlurSize) * dt / mZoomTimeLeft;
        mZoomBlurLerpMult += (mTargetZoomBlurLerpMult - mZoomBlurLerpMult) * dt / mZoomTimeLeft;
        mZoomTimeLeft -= dt;
    } else {
        mZoomBlur = mTargetZoomBlur;
        mZoomBlurSize = mTargetZoomBlurSize;
        mZoomBlurLerpMult = mTargetZoomBlurLerpMult;
    }

    BloomScale& bloom = mBackgroundBloomScale;
    const BloomScale& target = mTargetBackgroundBloomScale;
    if (mBGBloomTimeLeft > 0.0f) {
        bloom.mValue += (target.mValue - bloom.mValue) * dt / mBGBloomTimeLeft;
        bloom.mMinLuminance += (target.mMinLuminance - bloom.mMinLuminance) * dt / mBGBloomTimeLeft;
        bloom.mMaxLuminance += (target.mMaxLuminance - bloom.mMaxLuminance) * dt / mBGBloomTimeLeft;
        mBGBloomTimeLeft -= dt;
    } else {
        bloom = target;
    }

    std::erase_if(m_overrides, [dt](PropertyOverride& o) {
        o.m_deltaTime += dt;
        return o.m_deltaTime > o.m_duration;
    });

    if (mDoFlicker) {
        const uint32_t tick = mSimulation ? mSimulation->GetSimTime().mTick : 0;
        const float a = float(tick) * 0.016666668f * 6.2831855f;
        const float wave = 0.45454544f * std::sin(5.0f * a) +
                           0.9090909f * (0.1f * std::sin(a) + 0.3f * std::sin(0.2f * a)) +
                           0.18181817f * std::sin(0.1f * a);
        mFlickerAlpha = 0.95f + 0.050000012f * wave;
    }

    std::erase_if(mHSLMaskData, [](const HSLMaskData& m) { return m.mElapsed >= m.mDuration; });
    for (HSLMaskData& m : mHSLMaskData) {
        const float e = m.mElapsed;
        const float u = m.mRampUpDuration;
        const float d = m.mDuration;
        const float r = m.mRampDownDuration;
        if (u > e) {
            m.mCurrentRadius = std::min(m.mCurrentRadius + (m.mRadius - m.mCurrentRadius) * dt / (u - e), m.mRadius);
            m.mCurrentHeight = std::min(m.mCurrentHeight + (m.mHeight - m.mCurrentHeight) * dt / (u - e), m.mHeight);
        } else if (d - r > e) {
            m.mCurrentRadius = m.mRadius;
            m.mCurrentHeight = m.mHeight;
        } else {
            m.mCurrentRadius = std::max(m.mCurrentRadius - m.mCurrentRadius * dt / (d - e), 0.0f);
            m.mCurrentHeight = std::max(m.mCurrentHeight - m.mCurrentHeight * dt / (d - e), 0.0f);
        }
        m.mElapsed += dt;
    }
}

// --- Save --------------------------------------------------------------------------

void cFullScreenEffectManager::SaveToPacket(Replay::sReplayPacket& packet, const CameraView&)
{
    const cGameItemManager* items = mSimulation ? mSimulation->GetGameItemManager() : nullptr;

    packet.mZoomBlur = mZoomBlur;
    packet.mZoomBlurSize = mZoomBlurSize;
    packet.mZoomBlurLerpMult = mZoomBlurLerpMult;
    packet.mZoomBlurTargetGUID0 = mZoomBlurTargetGUID0;
    packet.mZoomBlurTargetGUID1 = mZoomBlurTargetGUID1;
    if (const cGameItem* target = items ? items->GetGameItemByGUID(mZoomBlurTargetGUID0) : nullptr)
        packet.mZoomBlurCentre = target->GetPosition();

    packet.mBackgroundBloomScale = {mBackgroundBloomScale.mValue, mBackgroundBloomScale.mMinLuminance,
                                    mBackgroundBloomScale.mMaxLuminance};

    packet.mHSLMasks.clear();
    for (const HSLMaskData& m : mHSLMaskData)
        if (m.mCurrentRadius > 0.0f)
            packet.mHSLMasks.push_back({m.mPosition.x, m.mPosition.y, m.mCurrentRadius, m.mCurrentHeight});

    if (mLastFlashTimeValid) {
        packet.mFlashTick = mLastFlashTime.mTick;
        packet.mFlashLength = mLastFlashLength;
    }

    packet.mMinHealthFraction = 1.0f;
    if (items) {
        for (const cGameItem* player : items->GetHumanList())
            if (const cItemCombat* combat = player->GetCombatInterface())
                packet.mMinHealthFraction = std::min(packet.mMinHealthFraction, combat->GetHealthPercent());
    }

    const LevelData* level = mSimulation ? mSimulation->GetLevelData().get() : nullptr;
    static const PropertyRegion::SparsePropertyRegion kNoRegions;
    const CameraView& view = packet.mCameraView;
    const float cx = view.m_position.x + 0.5f * view.m_size.x;
    const float cy = view.m_position.y + 0.5f * view.m_size.y;
    packet.mHDRMultiplier =
        EvaluatePropertyValue(PropertyRegion::kHDRMultiplier, level ? level->mHDRRegions : kNoRegions, cx, cy,
                              level ? level->mSettings.mHDRMultiplier : 1.0f);
    packet.mHDRStdDev = EvaluatePropertyValue(PropertyRegion::kHDRStdDev, level ? level->mHDRRegions : kNoRegions,
                                              cx, cy, level ? level->mSettings.mHDRStdDev : 1.0f);

    packet.mFlickerAlpha = mDoFlicker ? mFlickerAlpha : 0.0f;

    AddHSLParams(packet);
}

void cFullScreenEffectManager::AddHSLParams(Replay::sReplayPacket& packet) const
{
    using HSLParams = Replay::sReplayPacket::HSLParams;
    const cGameItemManager* items = mSimulation ? mSimulation->GetGameItemManager() : nullptr;
    const LevelData* level = mSimulation ? mSimulation->GetLevelData().get() : nullptr;
    static const PropertyRegion::SparsePropertyRegion kNoRegions;
    const PropertyRegion::SparsePropertyRegion& hsl = level ? level->mHSLRegions : kNoRegions;

    std::vector<PositionRegionList> lists;
    std::set<int32_t> keys;

    // The key a region grades at p: a level-layer depth, or a draw layer
    // below the base. A region that gives neither has no key and is skipped.
    const auto keyOf = [](const RegionPtr& region, const Vect2& p, int32_t& key) {
        float v;
        if (GetFloatProperty(region, PropertyRegion::kHSLDepth, p.x, p.y, v)) {
            key = RoundToInt(v);
            return true;
        }
        if (GetFloatProperty(region, PropertyRegion::kHSLLayering, p.x, p.y, v)) {
            key =
                int32_t(std::clamp<int64_t>(int64_t(kLayeringKeyBase) - RoundToInt(v),
                                            std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
            return true;
        }
        return false;
    };
    const auto focusOf = [](const RegionPtr& region, const Vect2& p) {
        float v = 0.0f;
        return GetFloatProperty(region, PropertyRegion::kHSLFocusType, p.x, p.y, v) ? RoundToInt(v) : 0;
    };

    // At the game items.
    if (items) {
        for (const auto& item : items->GetActiveList()) {
            if (item->mTeam > 2) continue;
            PositionRegionList& list = lists.emplace_back();
            list.mPoint = item->GetPosition();
            const RegionList* cell = hsl.GetCell(list.mPoint.x, list.mPoint.y);
            if (!cell) continue;
            for (const auto& region : *cell) {
                if (!region || !region->Contains(list.mPoint.x, list.mPoint.y)) continue;
                const int32_t focus = focusOf(region, list.mPoint);
                const bool applies =
                    focus == 1 || (focus == 2 && item->IsHumanControlled()) || (focus == 3 && item->mTeam == 2);
                int32_t key;
                if (!applies || !keyOf(region, list.mPoint, key)) continue;
                list.mRegions[key].push_back(region);
                keys.insert(key);
            }
        }
    }

    // At the camera.
    const CameraView& view = packet.mCameraView;
    const Vect2 c(view.m_position.x + 0.5f * view.m_size.x, view.m_position.y + 0.5f * view.m_size.y);
    if (const RegionList* cell = hsl.GetCell(c.x, c.y)) {
        RegionList here;
        for (const auto& region : *cell)
            if (region && region->Contains(c.x, c.y)) here.push_back(region);
        if (!here.empty()) {
            PositionRegionList& list = lists.emplace_back();
            list.mPoint = c;
            for (const auto& region : here) {
                int32_t key;
                if (focusOf(region, c) != 0 || !keyOf(region, c, key)) continue;
                list.mRegions[key].push_back(region);
                keys.insert(key);
            }
        }
    }

    const auto applyOverrides = [this](HSLParams& entry) {
        for (int i = 0; i < HSLParams::kSlotCount; ++i)
            EvaluateOverride(PropertyRegion::kHSLSlots[i], entry.mValues[i]);
    };

    // One entry per key, filled by the nearest region that gave the key.
    for (const int32_t key : keys) {
        HSLParams entry;
        if (key <= kLayeringKeyBase)
            entry.mLayering = kLayeringKeyBase - key;
        else
            entry.mDepth = key;
        RegionPtr best;
        Vect2 bestPoint;
        float bestDistance = std::numeric_limits<float>::infinity();
        for (const PositionRegionList& list : lists) {
            const auto it = list.mRegions.find(key);
            if (it == list.mRegions.end()) continue;
            for (const auto& region : it->second) {
                const float d = region->GetSqrDistance(list.mPoint.x, list.mPoint.y);
                if (!best || d < bestDistance) {
                    bestDistance = d;
                    best = region;
                    bestPoint = list.mPoint;
                }
                if (bestDistance == 0.0f) break;
            }
            if (best && bestDistance == 0.0f) break;
        }
        for (int i = 0; i < HSLParams::kSlotCount; ++i) {
            const uint32_t property = PropertyRegion::kHSLSlots[i];
            float value = entry.mValues[i];
            if (EvaluateOverride(property, value)) {
                entry.mValues[i] = value;
            } else if (best && GetFloatProperty(best, property, bestPoint.x, bestPoint.y, value)) {
                entry.mValues[i] = value;
            }
        }
        packet.mHSLParams.push_back(entry);
    }

    // The level's layers that no region graded.
    if (level) {
        for (const LevelLayer& layer : level->mLayers) {
            if (keys.count(layer.mDepth)) continue;
            HSLParams entry;
            entry.mDepth = layer.mDepth;
            applyOverrides(entry);
            packet.mHSLParams.push_back(entry);
        }
    }

    // The three draw layers that no region graded.
    for (int32_t i = 0; i < 3; ++i) {
        if (keys.count(kLayeringKeyBase - i)) continue;
        HSLParams entry;
        entry.mLayering = i;
        applyOverrides(entry);
        packet.mHSLParams.push_back(entry);
    }
}

// --- State -------------------------------------------------------------------------

void cFullScreenEffectManager::Serialize(Serializer& s)
{
    s.PushMeta("cFullScreenEffectManager");
    s.Serialize(mZoomBlur, "mZoomBlur");
    s.Serialize(mZoomBlurSize, "mZoomBlurSize");
    s.Serialize(mZoomBlurLerpMult, "mZoomBlurLerpMult");
    s.Serialize(mZoomBlurTargetGUID0, "mZoomBlurTargetGUID0");
    s.Serialize(mZoomBlurTargetGUID1, "mZoomBlurTargetGUID1");
    s.Serialize(mLastFlashTime, "mLastFlashTime");
    s.Serialize(mLastFlashTimeValid, "mLastFlashTimeValid");
    s.Serialize(mLastFlashLength, "mLastFlashLength");
    s.Serialize(mTargetZoomBlur, "mTargetZoomBlur");
    s.Serialize(mTargetZoomBlurSize, "mTargetZoomBlurSize");
    s.Serialize(mTargetZoomBlurLerpMult, "mTargetZoomBlurLerpMult");
    s.Serialize(mZoomTimeLeft, "mZoomTimeLeft");
    s.Serialize(mBGBloomTimeLeft, "mBGBloomTimeLeft");
    s.Serialize(mBackgroundBloomScale.mValue, "mBackgroundBloomScale.mValue");
    s.Serialize(mBackgroundBloomScale.mMinLuminance, "mBackgroundBloomScale.mMinLuminance");
    s.Serialize(mBackgroundBloomScale.mMaxLuminance, "mBackgroundBloomScale.mMaxLuminance");
    s.Serialize(mTargetBackgroundBloomScale.mValue, "mTargetBackgroundBloomScale.mValue");
    s.Serialize(mTargetBackgroundBloomScale.mMinLuminance, "mTargetBackgroundBloomScale.mMinLuminance");
    s.Serialize(mTargetBackgroundBloomScale.mMaxLuminance, "mTargetBackgroundBloomScale.mMaxLuminance");
    s.Serialize(mHSLMaskData, "mHSLMaskData");
    s.Serialize(mDoFlicker, "mDoFlicker");
    s.Serialize(mFlickerAlpha, "mFlickerAlpha");
    s.Serialize(m_overrides, "m_overrides");
    s.PopMeta();
}

}  // namespace Sim
