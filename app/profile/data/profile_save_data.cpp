#include "app/profile/data/profile_save_data.h"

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
    // Blobs tagged below "V002" ("V001") carry counters only.
    if (tag > 0x32303055u) {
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
    ProfileSaveData read;
    BinaryReaderChecked in(blob);
    read.Deserialize(in);
    if (in.mFailed) return false;
    data = std::move(read);
    return true;
}

std::vector<char> WriteProfileBlob(const cSerializable& record)
{
    std::vector<char> blob;
    BinaryWriter out(blob);
    record.Serialize(out);
    return blob;
}
