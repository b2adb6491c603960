#include "render/fx/fx_object_data.h"

#include <cstdio>

#include "foundation/hash.h"

namespace FX {

FXObjectData::FXObjectData(std::string name, FXAnimationLibrary* animations) : mAnimations(animations)
{
    SetName(std::move(name));
}

void FXObjectData::SetName(std::string name)
{
    mName = std::move(name);
    mNameHash = Util::HashI(mName.c_str());
}

uint32_t FXObjectData::GetTextureBankHash() const
{
    char bank[128];
    std::snprintf(bank, sizeof bank, "%s-textures", mName.c_str());
    return Util::Hash(bank);
}

uint32_t FXObjectData::GetAnimBankHash() const
{
    return Util::HashI(mName.c_str());
}

}  // namespace FX
