#pragma once

// Fixed tables of reference-counted slots addressed by index, with a free
// list and deferred deletion; the device keeps its vertex buffers and vertex
// descriptions in two of them.

#include <cstddef>
#include <cstdint>
#include <vector>

template <class T>
class Manager {
public:
    struct Data {
        int mRefCount = 0;
        T* mObject = nullptr;
    };

    // Every slot free; the first slot taken is the highest index.
    explicit Manager(unsigned slotCount) : mSlots(slotCount)
    {
        mFree.reserve(slotCount);
        for (unsigned i = 0; i < slotCount; ++i) mFree.push_back(i);
    }
    ~Manager()
    {
        for (auto& list : mDeferred)
            for (T* object : list) delete object;
        for (Data& d : mSlots) delete d.mObject;
    }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // The slot now holding `object` with one reference, or -1 (nothing stored,
    // the caller keeps the object) when every slot is taken.
    int Add(T* object)
    {
        if (mFree.empty() || !object) return -1;
        unsigned index = mFree.back();
        mFree.pop_back();
        mSlots[index] = Data{1, object};
        return int(index);
    }
    void AddRef(unsigned index)
    {
        if (index < mSlots.size() && mSlots[index].mObject) ++mSlots[index].mRefCount;
    }
    // The last reference moves the object to the current deferred list.
    void Release(unsigned index)
    {
        if (index >= mSlots.size() || !mSlots[index].mObject) return;
        Data& d = mSlots[index];
        if (--d.mRefCount > 0) return;
        mDeferred[mCurrentList].push_back(d.mObject);
        d = Data{};
        mFree.push_back(index);
    }
    // Once per frame: deletes the objects released before the previous call.
    void FrameOver()
    {
        mCurrentList ^= 1;
        for (T* object : mDeferred[mCurrentList]) delete object;
        mDeferred[mCurrentList].clear();
    }

    T* Get(unsigned index) const { return index < mSlots.size() ? mSlots[index].mObject : nullptr; }
    int GetRefCount(unsigned index) const { return index < mSlots.size() ? mSlots[index].mRefCount : 0; }
    unsigned GetSlotCount() const { return unsigned(mSlots.size()); }
    size_t GetDeferredCount() const { return mDeferred[0].size() + mDeferred[1].size(); }

private:
    std::vector<Data> mSlots;
    int mCurrentList = 0;
    std::vector<T*> mDeferred[2];
    std::vector<uint32_t> mFree;
};

// A vertex layout the device registers in its description table.
class VertexDescription {
public:
    virtual ~VertexDescription() = default;
};

class BaseVertexBuffer {
public:
    BaseVertexBuffer() = default;
    // Holds a reference to the description slot while it lives.
    BaseVertexBuffer(unsigned value, unsigned descriptionIndex, Manager<VertexDescription>* descriptions);
    virtual ~BaseVertexBuffer();
    BaseVertexBuffer(const BaseVertexBuffer&) = delete;
    BaseVertexBuffer& operator=(const BaseVertexBuffer&) = delete;

    unsigned GetValue() const { return mValue; }
    int GetDescriptionIndex() const { return mDescriptionIndex; }

private:
    unsigned mValue = 0;
    int mDescriptionIndex = -1;
    Manager<VertexDescription>* mDescriptions = nullptr;
};
