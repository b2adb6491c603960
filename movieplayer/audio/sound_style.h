#pragma once

// Event sounds: the SOUNDINFO record, the sound info that joins it to a sound
// resource and plays it for a character, the StartSound execute tag and the
// sounds of a button's four transitions.

#include <cstdint>
#include <vector>

#include "movieplayer/loader/character_def.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/loader/resource.h"

class GMvStream;
class GMvASCharacter;

struct GMvSoundEnvelope {
    uint32_t Mark44 = 0;      // position in samples at 44 kHz
    uint16_t Level0 = 0;      // left, 0 to 32768
    uint16_t Level1 = 0;      // right
};

// The SOUNDINFO record.
class GMvSoundStyle {
public:
    bool NoMultiple = false;
    bool StopPlayback = false;
    bool HasEnvelope = false;
    bool HasLoops = false;
    bool HasOutPoint = false;
    bool HasInPoint = false;
    uint32_t InPoint = 0;
    uint32_t OutPoint = 0;
    uint16_t LoopCount = 0;
    std::vector<GMvSoundEnvelope> Envelopes;

    // Reads the record; answers the envelope size. Envelope points that the
    // rest of the tag cannot hold are not read.
    unsigned Read(GMvStream* stream);
};

// A sound style joined to the sound resource it plays.
class GMvSoundInfo {
public:
    GMvResourceHandle ResourceHandle;
    GMvSoundStyle Style;
    GMvResourceId ResourceId = GMvResourceId(GMvResourceId::IdType_None);

    // Plays (or stops) the sound on behalf of the character; anything missing
    // (audio state, renderer, resource, sprite, channel) ends it silently.
    void Play(GMvASCharacter* character);
};

class GMvStartSoundTag : public GASExecuteTag {
public:
    void Execute(GMvSprite* sprite) override;
    GMvSoundInfo Sound;
};

class GMvButtonSoundDefImpl : public GMvButtonSoundDef {
public:
    // Over-up to idle, idle to over-up, over-up to over-down, over-down to over-up.
    GMvSoundInfo ButtonSounds[4];
    void Play(GMvASCharacter* character, int index) override;
};
