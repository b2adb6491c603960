#pragma once

// The reader of the sound tags of movie files, made and owned by the audio
// state: the tag loaders hand it each sound tag when an audio state is set.

#include "movieplayer/kernel/refcount.h"

class GMvLoadProcess;
struct GMvTagInfo;
class GMvButtonSoundDefImpl;

class GMvSoundTagsReader : public GRefCountImpl {
public:
    ~GMvSoundTagsReader() override {}

    // The sound part of a DefineButtonSound tag; the caller owns the result.
    virtual GMvButtonSoundDefImpl* ReadButtonSoundDef(GMvLoadProcess* process);
    virtual void ReadDefineSoundTag(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
    virtual void ReadStartSoundTag(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
    virtual void ReadButtonSoundTag(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
    virtual void ReadDefineExternalSoundTag(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
    virtual void ReadDefineExternalStreamSoundTag(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
    virtual void ReadSoundStreamHeadTag(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
    virtual void ReadSoundStreamBlockTag(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
};
