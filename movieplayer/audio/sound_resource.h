#pragma once

// Sounds a movie can play by id or export name. Embedded sounds become one
// resource per binding over the movie's shared sound data; sound files are
// shared by every movie through the resource library, keyed by the file
// opener and the resolved name, and only checked for existence here: the
// sound renderer opens them itself when they play.

#include <cstdint>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/loader/resource.h"
#include "movieplayer/sound/sound_info.h"

class GMvLoadStates;

// A sound file as a DefineExternalSound tag names it.
class GMvSoundFileInfo : public GMvResourceFileInfo {
public:
    GMvSoundFileInfo() = default;
    GMvSoundFileInfo(const GMvSoundFileInfo& other) = default;

    uint32_t Use = 4;
    GString ExportName;
    uint32_t FirstInfoValue = 0;
    uint32_t SecondInfoValue = 0;
    uint32_t SampleRate = 0;  // Hz
    uint32_t SampleCount = 0;
    uint32_t SeekSample = 0;
};

class GMvSoundResource : public GMvResource {
public:
    // Takes a reference to the sound info.
    GMvSoundResource(GSoundInfoBase* soundInfo, const GMvResourceKey& key = GMvResourceKey(), uint32_t use = 4)
        : pSoundInfo(soundInfo), Key(key), Use(use)
    {
    }

    GMvResourceKey GetKey() override { return Key; }
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_SoundSample, Use); }

    GSoundInfoBase* GetSoundInfo() const { return pSoundInfo.GetPtr(); }
    // Active sounds of sprites that hold this resource; kept by the thread
    // that advances movies.
    int GetPlayingCount() const { return PlayingCount; }
    void SetPlayingCount(int count) { PlayingCount = count; }

    // A key naming the file as the opener opens it; the key holds the only
    // references to both. Empty without a file info.
    static GMvResourceKey CreateSoundFileKey(GMvSoundFileInfo* fileInfo, GMvFileOpenerBase* fileOpener);

private:
    // The key goes before the sound info.
    GPtr<GSoundInfoBase> pSoundInfo;
    GMvResourceKey Key;
    uint32_t Use;
    int32_t PlayingCount = 0;
};

class GMvSoundFileInfoKeyData : public GRefCountBase<GMvSoundFileInfoKeyData, 2> {
public:
    GMvSoundFileInfoKeyData(GMvSoundFileInfo* fileInfo, GMvFileOpenerBase* fileOpener)
        : pFileOpener(fileOpener), pFileInfo(fileInfo)
    {
    }
    GPtr<GMvFileOpenerBase> pFileOpener;
    GPtr<GMvSoundFileInfo> pFileInfo;
};

// The format, rates and counts take no part in equality: two tags naming one
// file share the first resource made.
class GMvSoundFileKeyInterface : public GMvResourceKey::KeyInterface {
public:
    void AddRef(void* data) override;
    void Release(void* data) override;
    GMvResourceKey::KeyType GetKeyType(void* data) const override;
    uint32_t GetHashCode(void* data) const override;
    bool KeyEquals(void* data, const GMvResourceKey& other) const override;
    const char* GetFileURL(void* data) const override;

    static GMvSoundFileKeyInterface Instance;
};

// Data: the movie's GSoundData.
class GMvSoundResourceCreator : public GMvResourceData::DataInterface {
public:
    void AddRef(void* data) override;
    void Release(void* data) override;
    bool CreateResource(void* data, void* bindData, GMvLoadStates* loadStates, GMemoryHeap* heap) override;

    static GMvResourceData CreateSoundResourceData(GSoundData* soundData);
    static GMvSoundResourceCreator Instance;
};

// Data: a GMvSoundFileInfo with the file name as the movie gave it.
class GMvSoundFileResourceCreator : public GMvResourceData::DataInterface {
public:
    void AddRef(void* data) override;
    void Release(void* data) override;
    bool CreateResource(void* data, void* bindData, GMvLoadStates* loadStates, GMemoryHeap* heap) override;

    static GMvResourceData CreateSoundFileResourceData(GMvSoundFileInfo* fileInfo);
    static GMvSoundFileResourceCreator Instance;
};
