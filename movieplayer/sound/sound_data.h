#pragma once

// PLACEHOLDER: the movie's sound data as the sound renderer reads it. The
// movie-sound loader replaces these with its own classes of the same names.

#include <cstdint>

#include "movieplayer/kernel/refcount.h"

class GSoundDataBase : public GRefCountImpl {
public:
    enum : unsigned {
        Sample_Format = 0x7,  // 2: 16-bit, else 8-bit
        Sample_16 = 0x2,
        Sample_Stereo = 0x8,
        Sample_Kind = 0x700,  // 1: raw PCM, 2: MP3
        Sample_Raw = 0x100,
        Sample_MP3 = 0x200,
        Sample_Stream = 0x1000,
        Sample_File = 0x2000,
    };
    GSoundDataBase(unsigned format, unsigned rate, unsigned sampleCount)
        : Format(format), SampleRate(rate), SampleCount(sampleCount)
    {
    }
    unsigned Format = 0;
    unsigned SampleRate = 0;
    unsigned SampleCount = 0;
    unsigned StartSample = 0;
};

// Sound data held in memory.
class GSoundData : public GSoundDataBase {
public:
    GSoundData(unsigned format, unsigned rate, unsigned sampleCount, const uint8_t* data, unsigned size)
        : GSoundDataBase(format, rate, sampleCount), Data(data), DataSize(size)
    {
    }
    const uint8_t* Data = nullptr;  // not owned
    unsigned DataSize = 0;
};
