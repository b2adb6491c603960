#pragma once

// PLACEHOLDER: the movie's sound data as the sound renderer reads it. The
// movie-sound loader replaces these with its own classes of the same names.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/kernel/lock.h"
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

// Sound data in an external file.
class GSoundFile : public GSoundDataBase {
public:
    GSoundFile(const char* fileName, unsigned rate, unsigned sampleCount, bool streaming)
        : GSoundDataBase(streaming ? (Sample_File | Sample_Stream) : Sample_File, rate, sampleCount),
          FileName(fileName ? fileName : "")
    {
    }
    std::string FileName;
};

// Sound data appended in chunks while the movie loads; read by one reader at
// a time from its own read position.
class GAppendableSoundData : public GSoundDataBase {
public:
    static constexpr unsigned ChunkSize = 0x4000;

    GAppendableSoundData(unsigned format, unsigned rate, unsigned sampleCount)
        : GSoundDataBase(format | Sample_Stream, rate, sampleCount)
    {
    }

    void AppendData(const uint8_t* data, unsigned size)
    {
        GLock::Locker guard(&Lock);
        size = std::min(size, 0xFFFFFFFFu - Size);  // positions are 32-bit
        while (size > 0) {
            const unsigned at = Size % ChunkSize;
            if (at == 0) Chunks.push_back(std::make_unique<uint8_t[]>(ChunkSize));
            const unsigned n = std::min(size, ChunkSize - at);
            std::copy(data, data + n, Chunks.back().get() + at);
            Size += n;
            data += n;
            size -= n;
        }
    }
    // Moves the read position to a byte; false when that byte has not arrived.
    bool SeekPos(unsigned position)
    {
        GLock::Locker guard(&Lock);
        if (position >= Size) return false;
        ReadPos = position;
        return true;
    }
    // Copies up to size bytes from the read position; fewer when the data ends.
    unsigned GetData(unsigned char* buffer, unsigned size)
    {
        GLock::Locker guard(&Lock);
        unsigned done = 0;
        while (done < size && ReadPos < Size) {
            const unsigned at = ReadPos % ChunkSize;
            const unsigned n = std::min({size - done, ChunkSize - at, Size - ReadPos});
            std::copy(Chunks[ReadPos / ChunkSize].get() + at, Chunks[ReadPos / ChunkSize].get() + at + n,
                      buffer + done);
            done += n;
            ReadPos += n;
        }
        return done;
    }
    unsigned GetSize()
    {
        GLock::Locker guard(&Lock);
        return Size;
    }

private:
    GLock Lock;
    std::vector<std::unique_ptr<uint8_t[]>> Chunks;
    unsigned Size = 0;
    unsigned ReadPos = 0;
};
