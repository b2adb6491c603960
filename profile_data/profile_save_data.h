#pragma once

// The stored form of a player's progress, below the simulation so that the
// unlock rules can read and change it.

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "foundation/binary_stream.h"

// The stored forms' tag: the letters "V002" read as a little-endian u32.
constexpr uint32_t kProfileDataTag = 0x32303056u;
// The older form, "V001": counters only.
constexpr uint32_t kProfileDataTagV001 = 0x31303056u;

// A player's progress: named counters and weapon unlocks. The whole of the
// save file is this record's form.
class ProfileSaveData : public cSerializable {
public:
    enum eAggregateMethod : int { AGGREGATE_REPLACE = 0, AGGREGATE_MIN = 1, AGGREGATE_MAX = 2, AGGREGATE_ADD = 3 };

    struct sWeaponUnlock {
        uint32_t mWeaponHash = 0;
        int32_t mDifficulty = 0;
        bool operator<(const sWeaponUnlock& other) const { return mWeaponHash < other.mWeaponHash; }
    };

    using Counter = std::pair<uint32_t, int32_t>;

    bool GetCounter(uint32_t id, int& value) const
    {
        const auto it = Find(id);
        if (it == mCounters.end() || it->first != id) return false;
        value = it->second;
        return true;
    }

    bool SetCounter(uint32_t id, int value, eAggregateMethod rule)
    {
        const auto found = Find(id);
        const auto it = mCounters.begin() + (found - mCounters.cbegin());
        if (it == mCounters.end() || it->first != id) {
            mCounters.insert(it, Counter(id, value));
            return true;
        }
        const int old = it->second;
        switch (rule) {
            case AGGREGATE_REPLACE:
                it->second = value;
                return true;
            case AGGREGATE_MIN:
                it->second = std::min(old, value);
                return value < old;
            case AGGREGATE_MAX:
                it->second = std::max(old, value);
                return value > old;
            case AGGREGATE_ADD:
                // Wraps like the 32-bit sum it stands for, without overflow.
                it->second = int32_t(uint32_t(old) + uint32_t(value));
                return false;
            default:
                return false;
        }
    }

    // The difficulty is kept with the unlock but does not enter the question.
    bool IsWeaponUnlocked(int, uint32_t weaponHash) const
    {
        return mWeaponUnlocks.count(sWeaponUnlock{weaponHash, 0}) != 0;
    }

    // False when the weapon is already unlocked; the first difficulty stays.
    bool UnlockWeapon(int difficulty, uint32_t weaponHash)
    {
        return mWeaponUnlocks.insert(sWeaponUnlock{weaponHash, difficulty}).second;
    }

    const std::vector<Counter>& GetCounters() const { return mCounters; }
    const std::set<sWeaponUnlock>& GetWeaponUnlocks() const { return mWeaponUnlocks; }
    bool IsEmpty() const { return mCounters.empty() && mWeaponUnlocks.empty(); }

    void Serialize(BinaryWriter& out) const override;
    void Deserialize(BinaryReader& in) override;

private:
    std::vector<Counter>::const_iterator Find(uint32_t id) const
    {
        return std::lower_bound(mCounters.begin(), mCounters.end(), id,
                                [](const Counter& c, uint32_t wanted) { return c.first < wanted; });
    }

    std::vector<Counter> mCounters;
    std::set<sWeaponUnlock> mWeaponUnlocks;
};

// Reads a save blob with the checked reader; false (record untouched) when
// the blob is short, carries an unknown tag, or bytes past a "V002" record.
bool ReadProfileSaveData(const std::vector<char>& blob, ProfileSaveData& data);
// The tag of a stored form when it is one this build reads ("V001" or
// "V002"); 0 for a short blob or an unknown tag.
uint32_t KnownProfileBlobTag(const std::vector<char>& blob);
// The record's stored form.
std::vector<char> WriteProfileBlob(const cSerializable& record);
