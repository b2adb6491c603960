#include "movieplayer/sound/sound_data.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The renderer copies out of these buffers in wide blocks.
constexpr std::align_val_t BufferAlign{32};

uint8_t* AllocBuffer(unsigned size)
{
    if (size == 0) return nullptr;
    auto* p = static_cast<uint8_t*>(::operator new(size, BufferAlign, std::nothrow));
    if (p) std::memset(p, 0, size);
    return p;
}

void FreeBuffer(uint8_t* p)
{
    if (p) ::operator delete(p, BufferAlign);
}

}  // namespace

// ---- GSoundData -------------------------------------------------------------

GSoundData::GSoundData(unsigned format, unsigned rate, unsigned sampleCount, unsigned dataSize)
    : GSoundDataBase(format, rate, sampleCount), Data(AllocBuffer(dataSize)), DataSize(Data ? dataSize : 0)
{
}

GSoundData::GSoundData(unsigned format, unsigned rate, unsigned sampleCount, const uint8_t* data, unsigned size)
    : GSoundData(format, rate, sampleCount, size)
{
    if (Data && data) std::memcpy(Data, data, DataSize);
}

GSoundData::~GSoundData()
{
    FreeBuffer(Data);
}

// ---- GAppendableSoundData -----------------------------------------------------

GAppendableSoundData::GAppendableSoundData(unsigned format, unsigned rate, unsigned sampleCount)
    : GSoundDataBase(format | Sample_Stream, rate, sampleCount)
{
}

GAppendableSoundData::~GAppendableSoundData()
{
    for (DataChunk* c = pFirstChunk; c;) {
        DataChunk* next = c->pNext;
        FreeBuffer(c->pData);
        delete c;
        c = next;
    }
}

GAppendableSoundData::DataChunk* GAppendableSoundData::NewChunk(unsigned capacity)
{
    auto* chunk = new (std::nothrow) DataChunk;
    if (!chunk) return nullptr;
    chunk->pData = AllocBuffer(capacity);
    if (!chunk->pData) {
        delete chunk;
        return nullptr;
    }
    chunk->Capacity = capacity;
    return chunk;
}

uint8_t* GAppendableSoundData::LockDataForAppend(unsigned samples, unsigned bytes)
{
    Lock.DoLock();
    // Read positions are 32-bit.
    if (bytes > 0xFFFFFFFFu - TotalSize) return nullptr;
    if (!pLastChunk || pLastChunk->Capacity - pLastChunk->Used < bytes) {
        DataChunk* chunk = NewChunk(std::max(bytes, ChunkSize));
        if (!chunk) return nullptr;
        if (pLastChunk) {
            chunk->FirstSample = pLastChunk->FirstSample + pLastChunk->SampleCount;
            pLastChunk->pNext = chunk;
        } else {
            pFirstChunk = pReadChunk = chunk;
        }
        pLastChunk = chunk;
    }
    uint8_t* room = pLastChunk->pData + pLastChunk->Used;
    pLastChunk->Used += bytes;
    pLastChunk->SampleCount += samples;
    TotalSize += bytes;
    SampleCount += samples;
    return room;
}

void GAppendableSoundData::UnlockData()
{
    Lock.Unlock();
}

bool GAppendableSoundData::AppendData(const uint8_t* data, unsigned size, unsigned samples)
{
    GLock::Locker guard(&Lock);
    uint8_t* room = LockDataForAppend(samples, size);
    if (room && size) std::memcpy(room, data, size);
    UnlockData();
    return room != nullptr;
}

bool GAppendableSoundData::SeekPos(unsigned position)
{
    GLock::Locker guard(&Lock);
    if (!pFirstChunk) return false;
    uint64_t sum = 0;
    DataChunk* chunk = pFirstChunk;
    for (;;) {
        pReadChunk = chunk;
        sum += chunk->Used;
        if (position < sum || !chunk->pNext) break;
        chunk = chunk->pNext;
    }
    if (position >= sum) return false;
    ReadOffset = unsigned(position - (sum - chunk->Used));
    return true;
}

unsigned GAppendableSoundData::GetData(unsigned char* buffer, unsigned size)
{
    GLock::Locker guard(&Lock);
    if (!pReadChunk || size == 0) return 0;
    unsigned copied = 0;
    while (size > 0) {
        unsigned n = size;
        if (ReadOffset + uint64_t(size) > pReadChunk->Used) {
            if (ReadOffset >= pReadChunk->Used) {
                if (!pReadChunk->pNext) break;
                pReadChunk = pReadChunk->pNext;
                ReadOffset = 0;
                continue;
            }
            n = pReadChunk->Used - ReadOffset;
        }
        std::memcpy(buffer, pReadChunk->pData + ReadOffset, n);
        ReadOffset += n;
        buffer += n;
        copied += n;
        size -= n;
    }
    return copied;
}

unsigned GAppendableSoundData::GetSize()
{
    GLock::Locker guard(&Lock);
    return TotalSize;
}

unsigned GAppendableSoundData::GetChunkCount()
{
    GLock::Locker guard(&Lock);
    unsigned n = 0;
    for (const DataChunk* c = pFirstChunk; c; c = c->pNext) ++n;
    return n;
}
