#include "animation/working_set.h"

#include <algorithm>

#include "animation/animation_manager.h"

namespace Animation {

namespace {

template <class Overrides>
auto FindOverride(Overrides& overrides, uint32_t symbol)
{
    return std::lower_bound(overrides.begin(), overrides.end(), symbol,
                            [](const std::pair<uint32_t, uint32_t>& entry, uint32_t s) { return entry.first < s; });
}

}  // namespace

cAnimationManager* cWorkingSet::Manager() const
{
    return mManager ? mManager : cAnimationManager::s_instance;
}

cAnimation* cWorkingSet::GetAnimation(uint32_t symbol) const
{
    cAnimationManager* manager = Manager();
    if (!manager) return nullptr;
    auto rename = mRenames.find(symbol);
    if (rename != mRenames.end()) symbol = rename->second;

    auto o = FindOverride(mOverrides, symbol);
    if (o != mOverrides.end() && o->first == symbol)
        return o->second == 0 ? nullptr : manager->GetAnimFromFile(o->second, symbol);

    if (mPreBank != 0)
        if (cAnimation* found = manager->GetAnimFromBank(mPreBank, symbol)) return found;
    if (mSkinBank != 0)
        if (cAnimation* found = manager->GetAnimFromBank(mSkinBank, symbol)) return found;
    if (cAnimation* found = manager->GetAnimFromBank(mSourceBank, symbol)) return found;
    for (uint32_t file : mExtraFiles)
        if (cAnimation* found = manager->GetAnimFromFile(file, symbol)) return found;
    return nullptr;
}

uint32_t cWorkingSet::LookUpSourceFileHash(uint32_t symbol) const
{
    auto o = FindOverride(mOverrides, symbol);
    if (o != mOverrides.end() && o->first == symbol) return o->second;
    cAnimationManager* manager = Manager();
    return manager ? manager->LookUpFileHashFromBank(mSourceBank, symbol) : 0;
}

uint32_t cWorkingSet::ReplaceSymbolName(uint32_t from, uint32_t to)
{
    mRenames[from] = to;
    return to;
}

void cWorkingSet::OverrideSymbol(uint32_t symbol, uint32_t file)
{
    auto o = FindOverride(mOverrides, symbol);
    if (o != mOverrides.end() && o->first == symbol)
        o->second = file;
    else
        mOverrides.insert(o, {symbol, file});
}

Colour cWorkingSet::GetColour(uint32_t symbol) const
{
    auto c = mColours.find(symbol);
    return c == mColours.end() ? Colour::WHITE : c->second;
}

void cWorkingSet::SetColour(uint32_t symbol, Colour colour)
{
    mColours[symbol] = colour;
}

void cWorkingSet::SetHDRSetting(uint32_t symbol, float multiply, float add)
{
    mHDRSettings[symbol] = tHDRSetting{add, multiply};
}

cWorkingSet::tHDRSetting cWorkingSet::GetHDRSetting(uint32_t symbol) const
{
    auto h = mHDRSettings.find(symbol);
    return h == mHDRSettings.end() ? tHDRSetting{} : h->second;
}

}  // namespace Animation
