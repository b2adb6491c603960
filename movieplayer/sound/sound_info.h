#pragma once

// A playable sound: sound data joined to the renderer's sample made from it.
// The sample is made on the first play and dropped when nothing plays it, so
// idle sounds hold no renderer memory.

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/sound/sound_data.h"
#include "movieplayer/sound/sound_renderer.h"

class GSoundInfoBase : public GRefCountImpl {
public:
    ~GSoundInfoBase() override {}
    // Samples per channel; asked only of a playable info.
    virtual unsigned GetLength() const = 0;
    // Hz; 0 without data.
    virtual unsigned GetRate() const = 0;
    // The renderer's sample for the data, made when needed; not counted for
    // the caller. Null when none can be made.
    virtual GSoundSample* GetSoundSample(GSoundRenderer* renderer) = 0;
    virtual bool SetSoundData(GSoundDataBase*) { return false; }
    virtual bool IsPlayable() const { return false; }
    // Drops the renderer's sample; the data stays.
    virtual void ReleaseResource() = 0;
};

class GSoundInfo : public GSoundInfoBase {
public:
    explicit GSoundInfo(GSoundDataBase* data) : pSoundData(data) {}
    ~GSoundInfo() override
    {
        pSample = nullptr;
        pSoundData = nullptr;
    }

    unsigned GetLength() const override { return pSoundData ? pSoundData->SampleCount : 0; }
    unsigned GetRate() const override { return pSoundData ? pSoundData->SampleRate : 0; }
    GSoundSample* GetSoundSample(GSoundRenderer* renderer) override;
    bool SetSoundData(GSoundDataBase* data) override;
    bool IsPlayable() const override { return bool(pSoundData); }
    void ReleaseResource() override { pSample = nullptr; }

    GSoundDataBase* GetSoundData() const { return pSoundData.GetPtr(); }
    // The kept sample, without making one.
    GSoundSample* GetCurrentSample() const { return pSample.GetPtr(); }

private:
    GPtr<GSoundDataBase> pSoundData;
    GPtr<GSoundSample> pSample;
};
