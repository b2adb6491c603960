#include "profile_data/profile_save_data.h"

void ProfileSaveData::Serialize(BinaryWriter& out) const
{
    out.Write(kProfileDataTag);
    out.Write(uint32_t(mCounters.size()));
    for (const Counter& c : mCounters) {
        out.Write(c.first);
        out.Write(c.second);
    }
    out.Write(uint32_t(mWeaponUnlocks.size()));
    for (const sWeaponUnlock& w : mWeaponUnlocks) {
        out.Write(w.mWeaponHash);
        out.Write(w.mDifficulty);
    }
}

void ProfileSaveData::Deserialize(BinaryReader& in)
{
    const uint32_t tag = in.ReadUInt32();
    mCounters.clear();
    const uint32_t count = in.ReadUInt32();
    // A count the remaining bytes cannot hold fails the read before any allocation.
    if (in.CheckCount(count, 8)) {
        mCounters.reserve(count);
        for (uint32_t i = 0; i < count && !in.mFailed; ++i) {
            const uint32_t id = in.ReadUInt32();
            const int32_t value = in.ReadInt32();
            mCounters.emplace_back(id, value);
        }
    }
    mWeaponUnlocks.clear();
    // "V001" blobs carry counters only.
    if (tag != kProfileDataTagV001) {
        const uint32_t weapons = in.ReadUInt32();
        if (in.CheckCount(weapons, 8)) {
            for (uint32_t i = 0; i < weapons && !in.mFailed; ++i) {
                const uint32_t hash = in.ReadUInt32();
                const int32_t difficulty = in.ReadInt32();
                mWeaponUnlocks.insert(sWeaponUnlock{hash, difficulty});
            }
        }
    }
}

bool ReadProfileSaveData(const std::vector<char>& blob, ProfileSaveData& data)
{
    // A tag this build does not know, or bytes past a current record, belong
    // to a form it cannot read whole: reading part of it would drop the rest.
    const uint32_t tag = KnownProfileBlobTag(blob);
    if (tag == 0) return false;
    ProfileSaveData read;
    BinaryReaderChecked in(blob);
    read.Deserialize(in);
    if (in.mFailed || (tag == kProfileDataTag && in.BytesLeft() != 0)) return false;
    data = std::move(read);
    return true;
}

uint32_t KnownProfileBlobTag(const std::vector<char>& blob)
{
    if (blob.size() < 4) return 0;
    uint32_t tag = 0;
    for (int i = 3; i >= 0; --i) tag = (tag << 8) | uint8_t(blob[size_t(i)]);
    return tag == kProfileDataTag || tag == kProfileDataTagV001 ? tag : 0;
}

std::vector<char> WriteProfileBlob(const cSerializable& record)
{
    std::vector<char> blob;
    BinaryWriter out(blob);
    record.Serialize(out);
    return blob;
}
