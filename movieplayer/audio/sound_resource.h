#pragma once
// PLACEHOLDER: the sound resources as the event sounds, the Sound class and
// the tag reader use them. The sound resource work replaces this file with
// the full classes (creators make no resource here yet).
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/loader/resource.h"
#include "movieplayer/sound/sound_info.h"

class GMvSoundResource : public GMvResource {
public:
    explicit GMvSoundResource(GSoundInfoBase* info, const GMvResourceKey& key = GMvResourceKey(), unsigned use = 4)
        : pSoundInfo(info), Key(key), Use(use)
    {
    }
    GMvResourceKey GetKey() override { return Key; }
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_SoundSample, Use); }
    GSoundInfoBase* GetSoundInfo() const { return pSoundInfo.GetPtr(); }
    int GetPlayingCount() const { return PlayingCount; }
    int AddPlayingCount(int delta) { return PlayingCount += delta; }

private:
    GPtr<GSoundInfoBase> pSoundInfo;
    GMvResourceKey Key;
    unsigned Use;
    int PlayingCount = 0;
};

class GMvSoundFileInfo : public GMvResourceFileInfo {
public:
    unsigned Use = 4;
    GString ExportName;
    unsigned Bits = 0, Channels = 0, SampleRate = 0, SampleCount = 0, SeekSample = 0;
};

class GMvSoundResourceCreator {
public:
    static GMvResourceData CreateSoundResourceData(GSoundData*) { return GMvResourceData(); }
};
class GMvSoundFileResourceCreator {
public:
    static GMvResourceData CreateSoundFileResourceData(GMvSoundFileInfo*) { return GMvResourceData(); }
};
