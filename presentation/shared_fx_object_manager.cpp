#include "presentation/shared_fx_object_manager.h"

#include <algorithm>

namespace Replay {

namespace {

template <class Entries>
auto LowerBound(Entries& entries, unsigned id)
{
    return std::lower_bound(entries.begin(), entries.end(), id,
                            [](const auto& entry, unsigned key) { return entry.mFXID < key; });
}

}  // namespace

void SharedFXObjectManager::SaveFX(unsigned id, unsigned tick, const FX::FXObject& fx)
{
    if (fx.GetDynamicParams().m_path.empty()) return;
    auto it = LowerBound(mEntries, id);
    if (it != mEntries.end() && it->mFXID == id) {
        it->mFXObject = fx;
        it->mTick = tick;
        return;
    }
    mEntries.insert(it, Entry{fx, id, tick});
}

void SharedFXObjectManager::ClearBeforeTick(unsigned tick)
{
    std::erase_if(mEntries, [tick](const Entry& entry) { return entry.mTick < tick; });
}

bool SharedFXObjectManager::RestoreFX(unsigned id, FX::FXObject& fx) const
{
    auto it = LowerBound(mEntries, id);
    if (it == mEntries.end() || it->mFXID != id) return false;
    fx.GetDynamicParams().m_path = it->mFXObject.GetDynamicParams().m_path;
    return true;
}

}  // namespace Replay
