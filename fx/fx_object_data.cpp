#include "fx/fx_object_data.h"

#include <cstdio>
#include <cstring>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "fx/fx_node.h"
#include "fx/fx_node_factory.h"
#include "fx/fx_texture_banks.h"

namespace FX {

FXObjectData::FXObjectData(std::string name, FXAnimationLibrary* animations) : mAnimations(animations)
{
    SetName(std::move(name));
}

FXObjectData::~FXObjectData()
{
    mRoot.reset();
    if (mTextureBankHash != 0 && mBanks) mBanks->UnloadTextureDefs(mTextureBankHash);
}

void FXObjectData::SetName(std::string name)
{
    mName = std::move(name);
    mNameHash = Util::HashI(mName.c_str());
}

void FXObjectData::SetRoot(std::unique_ptr<FXNode> root)
{
    mRoot = std::move(root);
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

std::unique_ptr<FXObjectData> FXObjectData::Load(BinaryReader& in, bool reload, FXTextureBanks* banks,
                                                 FXAnimationLibrary* animations)
{
    const unsigned char* magic = in.ReadBytes(4);
    if (!magic || in.mFailed || std::memcmp(magic, "DRFX", 4) != 0) return nullptr;
    const int32_t version = in.ReadInt32();
    if (in.mFailed) return nullptr;
    if (version != kVersion) {
        db::Log(db::LOAD_ID, "Failed to load FX : incorrect version %d, expecting version 3.", version);
        return nullptr;
    }
    auto data = std::make_unique<FXObjectData>(in.ReadString(), animations);
    if (in.ReadBoolean()) {
        const std::string xml = in.ReadString();
        if (in.mFailed) return nullptr;
        if (banks) {
            data->mBanks = banks;
            banks->LoadTextureDefs(data->mName.c_str(), xml.c_str(), unsigned(xml.size()), data->mTextureBankHash,
                                   reload);
        }
    }
    if (in.mFailed) return nullptr;
    data->mRoot = FXNodeFactory::Create(*data, in, kVersion, reload);
    if (!data->mRoot || in.mFailed) return nullptr;
    return data;
}

}  // namespace FX
