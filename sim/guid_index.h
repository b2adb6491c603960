#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Sim {

class cGameItem;

// Items by GUID. Brains, thinkers and the strategizer look items up many
// times a step: open addressing on a power-of-two table finds one with a
// multiply and a probe or two, where a node-based hash map divides by a prime
// and follows a chain. Items are never null; a null item is not kept.
class cGuidIndex {
public:
    // False, leaving the index as it was, when the GUID is already there.
    bool Insert(uint32_t guid, cGameItem* item)
    {
        if (!item) return true;
        if ((mCount + 1) * 2 > mSlots.size()) Grow();
        size_t i = Home(guid);
        for (; mSlots[i].mItem; i = (i + 1) & mMask)
            if (mSlots[i].mGUID == guid) return false;
        mSlots[i] = {guid, item};
        ++mCount;
        return true;
    }

    // Null when the GUID is not there.
    cGameItem* Find(uint32_t guid) const
    {
        if (mCount == 0) return nullptr;
        for (size_t i = Home(guid);; i = (i + 1) & mMask) {
            const sSlot& slot = mSlots[i];
            if (!slot.mItem) return nullptr;
            if (slot.mGUID == guid) return slot.mItem;
        }
    }

    // Removes the GUID's entry when it holds this item; false otherwise.
    bool Erase(uint32_t guid, const cGameItem* item)
    {
        if (mCount == 0) return false;
        size_t hole = Home(guid);
        for (;; hole = (hole + 1) & mMask) {
            if (!mSlots[hole].mItem) return false;
            if (mSlots[hole].mGUID == guid) break;
        }
        if (mSlots[hole].mItem != item) return false;
        // Entries after the hole move back into it unless that would put them
        // before their home slot, so every probe run stays unbroken.
        for (size_t next = (hole + 1) & mMask; mSlots[next].mItem; next = (next + 1) & mMask) {
            const size_t home = Home(mSlots[next].mGUID);
            // Whether home lies cyclically in (hole, next]: then the entry stays.
            const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (stays) continue;
            mSlots[hole] = mSlots[next];
            hole = next;
        }
        mSlots[hole] = {};
        --mCount;
        return true;
    }

    size_t Size() const { return mCount; }

private:
    struct sSlot {
        uint32_t mGUID = 0;
        cGameItem* mItem = nullptr;  // null: empty
    };

    // Fibonacci hashing: GUIDs are handed out in sequence, and the multiply
    // spreads a run of them over the whole table.
    size_t Home(uint32_t guid) const { return size_t((guid * 0x9E3779B1u) >> mShift) & mMask; }

    void Grow()
    {
        std::vector<sSlot> old;
        old.swap(mSlots);
        const size_t size = old.empty() ? 16 : old.size() * 2;
        mSlots.assign(size, sSlot());
        mMask = size - 1;
        mShift = 32;
        for (size_t s = size; s > 1; s >>= 1) --mShift;
        for (const sSlot& slot : old) {
            if (!slot.mItem) continue;
            size_t i = Home(slot.mGUID);
            while (mSlots[i].mItem) i = (i + 1) & mMask;
            mSlots[i] = slot;
        }
    }

    std::vector<sSlot> mSlots;
    size_t mMask = 0;
    unsigned mShift = 32;
    size_t mCount = 0;
};

}  // namespace Sim
