#pragma once

#include <cstdint>

#include "movieplayer/sound/audio_base.h"
#include "movieplayer/audio/sound_tags_reader.h"

// The audio state the host installs: its renderer, the parameters of stream
// synchronisation and the reader of sound tags. Immutable once made, so
// loaders and movies on any thread may share it.
class GMvAudio : public GMvAudioBase {
public:
    // The renderer may be null: every renderer capability test then passes.
    GMvAudio(GSoundRenderer* renderer, float maxTimeDifference, unsigned checkFrameInterval, SyncTypeFlags syncType);
    ~GMvAudio() override;

    GSoundRenderer* GetRenderer() const override { return pRenderer.GetPtr(); }
    GMvSoundTagsReader* GetSoundTagsReader() const override { return pTagsReader.GetPtr(); }
    void RegisterASClasses(GASGlobalContext* globalContext, GASStringContext* stringContext) override;
    void OnSoundComplete(GASSoundObject* object) override;
    void ReleaseSoundTarget(GASSoundObject* object) override;
    void HoldPlayingResource(GMvSoundResource* resource) override;
    void ReleasePlayingResource(GMvSoundResource* resource) override;

    // Seconds of drift tolerated before a correction.
    float GetMaxTimeDifference() const { return MaxTimeDifference; }
    unsigned GetCheckFrameInterval() const { return CheckFrameInterval; }
    SyncTypeFlags GetSyncType() const { return SyncType; }
    // Whether drift is measured on this frame: on multiples of the interval,
    // and never with an interval of 0 (which has no multiples to speak of).
    bool IsCheckFrame(unsigned frame) const
    {
        return SyncType != Sync_None && CheckFrameInterval != 0 && frame % CheckFrameInterval == 0;
    }

private:
    float MaxTimeDifference;
    unsigned CheckFrameInterval;
    SyncTypeFlags SyncType;
    GPtr<GSoundRenderer> pRenderer;
    GPtr<GMvSoundTagsReader> pTagsReader;
};
