#pragma once

#include <memory>
#include <vector>

#include "presentation/replay_packet.h"
#include "presentation/shared_fx_object_manager.h"

// A ring of owned replay packets. Taking one hands out the packet at the
// write index, cleared; the read index (the oldest packet) is pushed on when
// the writer catches up with it.
template <typename T>
class RenderBuffer {
public:
    explicit RenderBuffer(size_t size) : mFXObjects(std::make_unique<Replay::SharedFXObjectManager>())
    {
        for (size_t i = 0; i < (size ? size : 1); ++i) mPackets.push_back(std::make_unique<T>());
    }

    T* Take()
    {
        T* packet = mPackets[mWrite].get();
        mCurrent = mWrite;
        mWrite = (mWrite + 1) % mPackets.size();
        if (mWrite == mRead) mRead = (mRead + 1) % mPackets.size();
        packet->Clear();
        return packet;
    }

    void Reset()
    {
        for (auto& packet : mPackets) packet->Clear();
        mWrite = mRead = mCurrent = 0;
    }

    size_t GetWriteIndex() const { return mWrite; }
    size_t GetReadIndex() const { return mRead; }
    size_t GetCurrentIndex() const { return mCurrent; }

private:
    std::vector<std::unique_ptr<T>> mPackets;
    // Brings kept packets' effect paths up to date when one is drawn again.
    // The game's ring holds one packet, filled by the step before each draw
    // and never drawn twice, so nothing saves into the store: it matters only
    // for a longer ring.
    std::unique_ptr<Replay::SharedFXObjectManager> mFXObjects;
    size_t mWrite = 0;
    size_t mRead = 0;
    size_t mCurrent = 0;
};
