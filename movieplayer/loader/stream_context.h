#pragma once

#include <cstdint>

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/renderer/renderer.h"

// A bit reader over records copied into memory at load time (placements,
// packed paths), without buffer management. It keeps the size of its block
// and reads zero bits past it; a size of all ones means the caller vouches
// for the data.
class GMvStreamContext {
public:
    static constexpr unsigned Unbounded = 0xFFFFFFFFu;

    const uint8_t* pData;
    unsigned DataSize;
    unsigned CurByteIndex = 0;
    unsigned CurBitIndex = 0;  // bits of the current byte already read, 0 to 7

    GMvStreamContext(const uint8_t* data, unsigned size) : pData(data), DataSize(data ? size : 0) {}

    void Align()
    {
        if (CurBitIndex) {
            ++CurByteIndex;
            CurBitIndex = 0;
        }
    }
    uint32_t ReadUInt(unsigned bitCount);
    int32_t ReadSInt(unsigned bitCount);
    uint32_t ReadUInt1() { return ReadUInt(1); }
    uint32_t ReadUInt4();
    uint32_t ReadU32();

    void ReadMatrix(GMatrix2D* matrix);
    void ReadCxformRgb(GRenderer::Cxform* cxform);
    void ReadCxformRgba(GRenderer::Cxform* cxform);

private:
    uint8_t ByteAt(uint64_t index) const { return index < DataSize ? pData[index] : 0; }
    // Past the end everything reads as zero; the position stays there.
    void ClampToEnd()
    {
        if (CurByteIndex >= DataSize) {
            CurByteIndex = DataSize;
            CurBitIndex = 0;
        }
    }
};
