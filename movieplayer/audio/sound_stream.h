#pragma once

// A timeline's streaming sound: the head's description, the blocks gathered
// into growing sound data (or an external file), and the per-frame start,
// stop and drift correction of the channel each sprite plays it on.

#include <cstdint>

#include "movieplayer/loader/character_def.h"
#include "movieplayer/sound/sound_info.h"

class GMvStream;
class GMvLoadProcess;

class GMvSoundStreamDefImpl : public GMvSoundStreamDef {
public:
    unsigned PlaybackSoundRate = 0;
    unsigned PlaybackSound16bit = 0;
    unsigned PlaybackStereo = 0;
    unsigned SoundCompression = 0;
    unsigned StreamSoundRate = 0;
    unsigned StreamSound16bit = 0;
    unsigned StreamStereo = 0;
    unsigned StreamSampleCount = 0;
    unsigned LatencySeek = 0;
    unsigned StartFrame = 0;
    unsigned LastFrame = 0;
    GPtr<GSoundInfoBase> pSoundInfo;

    // The SoundStreamHead record (tags 18 and 45).
    void ReadHeadTag(GMvStream* in);
    // Appends one SoundStreamBlock to the stream's data.
    void ReadBlockTag(GMvLoadProcess* process);
    bool ProcessSwfFrame(GMvMovieRoot* root, unsigned frame, GMvSprite* sprite) override;
};

// The loading frame of the timeline being read (a sprite definition's or the
// main one's) and its stream.
unsigned GMvLoadingTimelineFrame(GMvLoadProcess* process);
GMvSoundStreamDef* GMvGetLoadingSoundStream(GMvLoadProcess* process);
void GMvSetLoadingSoundStream(GMvLoadProcess* process, GMvSoundStreamDef* stream);
