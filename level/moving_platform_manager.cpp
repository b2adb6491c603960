#include "level/moving_platform_manager.h"

#include <memory>
#include <utility>

#include "foundation/geometry/segment2d.h"

namespace Sim {

namespace {
// The saved size of a platform without segments, path segments or tags: no
// count can claim more platforms than the bytes left could hold.
constexpr size_t kMinPlatformRecordBytes = 83;
}  // namespace

void cMovingPlatformManager::OnResetPre(const std::vector<cMovingPlatform>& templates)
{
    mPlatforms.clear();
    mPlatforms.reserve(templates.size());
    for (const cMovingPlatform& platform : templates) AddPlatform(platform);
}

void cMovingPlatformManager::AddPlatform(const cMovingPlatform& platform)
{
    mPlatforms.push_back(platform);
    cMovingPlatform& added = mPlatforms.back();
    added.Initialize(mSimulation);
    added.SetID(unsigned(mPlatforms.size()));
}

void cMovingPlatformManager::DoUpdate(float dt)
{
    for (cMovingPlatform& platform : mPlatforms) platform.Update(dt);
}

const cMovingPlatform* cMovingPlatformManager::GetPlatform(unsigned index) const
{
    return index < mPlatforms.size() ? &mPlatforms[index] : nullptr;
}

const cCollisionSegment* cMovingPlatformManager::GetCollisionSegment(unsigned index, unsigned id) const
{
    const cMovingPlatform* platform = GetPlatform(index);
    return platform ? platform->GetCollisionSegment(id) : nullptr;
}

bool cMovingPlatformManager::GetFirstCollision(const Vect2& from, const Vect2& to, float radius,
                                               const cCollisionSegment*& segment, CollisionPoint& point) const
{
    const Segment2d cast(from, to);
    if (mPlatforms.empty()) return false;

    float best = -1.0f;
    for (const cMovingPlatform& platform : mPlatforms) {
        const Vect2 p = platform.GetOffset();
        // The sum of the squares, not the square of the summed radii: a cheap
        // early out that is all the level data has ever been tuned against.
        if (cast.GetDistSqToPoint(p, nullptr) > radius * radius + platform.mMaxRadSq) continue;

        const cCollisionSegment* hitSegment = nullptr;
        CollisionPoint hit;
        if (!platform.GetFirstCollision(from, to, radius, hitSegment, hit)) continue;
        if (best < 0.0f || point.mTime > hit.mTime) {
            segment = hitSegment;
            point = hit;
            point.mPoint += p;
            best = hit.mTime;
        }
    }
    return best >= 0.0f;
}

void cMovingPlatformManager::TurnOnPlatforms(unsigned tag)
{
    for (cMovingPlatform& platform : mPlatforms)
        if (platform.mTags.Contains(tag)) platform.mPaused = false;
}

void cMovingPlatformManager::TurnOffPlatforms(unsigned tag)
{
    for (cMovingPlatform& platform : mPlatforms)
        if (platform.mTags.Contains(tag)) platform.mPaused = true;
}

void cMovingPlatformManager::TogglePlatforms(unsigned tag)
{
    for (cMovingPlatform& platform : mPlatforms)
        if (platform.mTags.Contains(tag)) platform.mPaused = !platform.mPaused;
}

void cMovingPlatformManager::SaveToPacket(Replay::sReplayPacket& packet) const
{
    for (const cMovingPlatform& platform : mPlatforms) {
        auto item = std::make_unique<Replay::sBasicItemReplayPacket>();
        platform.FillOutReplayPacket(*item);
        packet.mRenderables.push_back(std::move(item));
    }
}

void cMovingPlatformManager::Serialize(Serializer& s)
{
    s.PushMeta("cMovingPlatformManager");
    uint32_t count = uint32_t(mPlatforms.size());
    s.Serialize(count, "count");
    if (s.IsReading()) {
        if (s.GetReader().CheckCount(count, kMinPlatformRecordBytes)) {
            // The saved form lacks each platform's look and name: a platform
            // read over the one at its place keeps them.
            std::vector<cMovingPlatform> restored;
            restored.reserve(count);
            for (uint32_t i = 0; i < count && !s.Failed(); ++i) {
                if (i < mPlatforms.size())
                    restored.push_back(mPlatforms[i]);
                else
                    restored.emplace_back().mSimulation = mSimulation;
                restored.back().Serialize(s);
            }
            if (!s.Failed()) mPlatforms = std::move(restored);
        }
    } else {
        for (cMovingPlatform& platform : mPlatforms) platform.Serialize(s);
    }
    s.PopMeta();
}

}  // namespace Sim
