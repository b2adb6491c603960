#pragma once

// The sound data of movies as the sound renderer reads it: a whole sound in
// one buffer, a stream that grows in chunks while it may already be read, or
// the path of a file the renderer opens itself. The flags tell them apart.
//
// Counts are atomic: the renderer's streaming thread holds data too.

#include <cstdint>
#include <string>

#include "movieplayer/kernel/lock.h"
#include "movieplayer/kernel/refcount.h"

class GSoundDataBase : public GRefCountImpl {
public:
    enum : unsigned {
        Sample_8 = 0x1,
        Sample_16 = 0x2,
        Sample_Format = 0x7,  // Sample_16 or Sample_8
        Sample_Stereo = 0x8,
        Sample_Raw = 0x100,  // PCM: signed samples, machine order, interleaved
        Sample_MP3 = 0x200,
        Sample_Kind = 0x700,  // neither Raw nor MP3: another format, unchanged
        Sample_Stream = 0x1000,
        Sample_File = 0x2000,
    };

    GSoundDataBase(unsigned format, unsigned rate, unsigned sampleCount)
        : Format(format), SampleRate(rate), SampleCount(sampleCount)
    {
    }

    unsigned GetFormat() const { return Format; }
    unsigned GetRate() const { return SampleRate; }
    unsigned GetSampleCount() const { return SampleCount; }
    unsigned GetSeekSample() const { return StartSample; }
    void SetSeekSample(unsigned sample) { StartSample = sample; }

    unsigned Format = 0;
    unsigned SampleRate = 0;   // Hz
    unsigned SampleCount = 0;  // per channel
    unsigned StartSample = 0;  // samples to skip at the start (MP3 seek or latency)
};

// A whole sound in one zero-filled, 32-byte aligned buffer of its own.
class GSoundData : public GSoundDataBase {
public:
    GSoundData(unsigned format, unsigned rate, unsigned sampleCount, unsigned dataSize);
    // A copy of size bytes (zeros where data is null).
    GSoundData(unsigned format, unsigned rate, unsigned sampleCount, const uint8_t* data, unsigned size);
    ~GSoundData() override;
    GSoundData(const GSoundData&) = delete;
    GSoundData& operator=(const GSoundData&) = delete;

    uint8_t* GetData() const { return Data; }
    unsigned GetDataSize() const { return DataSize; }

    uint8_t* Data = nullptr;  // null when the buffer could not be had; then DataSize is 0
    unsigned DataSize = 0;
};

// A streaming sound: the loading thread appends while the renderer's
// streaming thread seeks and reads. Every operation takes one recursive lock,
// so a reader never sees a chunk half linked or an append half counted.
class GAppendableSoundData : public GSoundDataBase {
public:
    static constexpr unsigned ChunkSize = 16384;

    struct DataChunk {
        DataChunk* pNext = nullptr;
        uint8_t* pData = nullptr;  // ChunkSize bytes, or more for one larger append
        unsigned Capacity = 0;
        unsigned Used = 0;
        unsigned FirstSample = 0;  // samples held by all earlier chunks
        unsigned SampleCount = 0;
    };

    // The sample count is that of the samples already counted: 0 for a new stream.
    GAppendableSoundData(unsigned format, unsigned rate, unsigned sampleCount = 0);
    ~GAppendableSoundData() override;
    GAppendableSoundData(const GAppendableSoundData&) = delete;
    GAppendableSoundData& operator=(const GAppendableSoundData&) = delete;

    // Room for bytes more bytes at the end, with the lock held until
    // UnlockData. An append that does not fit the last chunk starts a new
    // one; one larger than a chunk gets a chunk of its own size, so bytes are
    // never moved once appended. Null (lock still held) when no memory.
    uint8_t* LockDataForAppend(unsigned samples, unsigned bytes);
    void UnlockData();
    // Copies size bytes to the end, counting samples with them.
    bool AppendData(const uint8_t* data, unsigned size, unsigned samples = 0);

    // Moves the read position to a byte; false when that byte has not arrived.
    bool SeekPos(unsigned position);
    // Copies up to size bytes from the read position and advances it; fewer
    // when the data ends, and the next call resumes where this one stopped.
    unsigned GetData(unsigned char* buffer, unsigned size);

    unsigned GetSize();
    unsigned GetChunkCount();
    // The chain, for readers that hold the lock (tests, tools).
    const DataChunk* GetFirstChunk() const { return pFirstChunk; }

private:
    DataChunk* NewChunk(unsigned capacity);

    DataChunk* pFirstChunk = nullptr;
    DataChunk* pLastChunk = nullptr;
    DataChunk* pReadChunk = nullptr;
    unsigned TotalSize = 0;
    unsigned ReadOffset = 0;
    GLock Lock;
};

// A sound file the renderer opens itself, whole or streamed.
class GSoundFile : public GSoundDataBase {
public:
    GSoundFile(const char* fileName, unsigned rate, unsigned sampleCount, bool streaming)
        : GSoundDataBase(streaming ? (Sample_File | Sample_Stream) : Sample_File, rate, sampleCount),
          FileName(fileName ? fileName : "")
    {
    }
    const char* GetFileName() const { return FileName.c_str(); }

    std::string FileName;
};
