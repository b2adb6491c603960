#include "movieplayer/loader/stream_context.h"

#include "movieplayer/loader/stream_records.h"

uint32_t GMvStreamContext::ReadUInt(unsigned bitCount)
{
    if (bitCount == 0) return 0;
    // Wider fields keep their low 32 bits.
    while (bitCount > 32) {
        const unsigned part = bitCount - 32 > 32 ? 32 : bitCount - 32;
        ReadUInt(part);
        bitCount -= part;
    }
    // The field touches 1 to 5 bytes, most significant first.
    const unsigned end = CurBitIndex + bitCount;
    const unsigned bytes = (end + 7) >> 3;
    uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | ByteAt(uint64_t(CurByteIndex) + i);
    v >>= bytes * 8 - end;
    const uint32_t result = uint32_t(v & (bitCount == 32 ? 0xFFFFFFFFu : ((1u << bitCount) - 1)));
    CurByteIndex += end >> 3;
    CurBitIndex = end & 7;
    ClampToEnd();
    return result;
}

int32_t GMvStreamContext::ReadSInt(unsigned bitCount)
{
    uint32_t v = ReadUInt(bitCount);
    if (bitCount > 0 && bitCount < 32 && (v & (1u << (bitCount - 1)))) v |= ~0u << bitCount;
    return int32_t(v);
}

uint32_t GMvStreamContext::ReadUInt4()
{
    if (CurBitIndex > 4) return ReadUInt(4);
    const uint32_t v = (ByteAt(CurByteIndex) >> (4 - CurBitIndex)) & 0x0F;
    CurBitIndex += 4;
    if (CurBitIndex == 8) {
        ++CurByteIndex;
        CurBitIndex = 0;
    }
    ClampToEnd();
    return v;
}

uint32_t GMvStreamContext::ReadU32()
{
    Align();
    const uint64_t i = CurByteIndex;
    const uint32_t v = uint32_t(ByteAt(i)) | (uint32_t(ByteAt(i + 1)) << 8) | (uint32_t(ByteAt(i + 2)) << 16) |
                       (uint32_t(ByteAt(i + 3)) << 24);
    CurByteIndex = i + 4 > DataSize ? DataSize : unsigned(i + 4);
    return v;
}

void GMvStreamContext::ReadMatrix(GMatrix2D* matrix)
{
    GMvStreamRecords::ReadMatrix(*this, matrix);
}
void GMvStreamContext::ReadCxformRgb(GRenderer::Cxform* cxform)
{
    GMvStreamRecords::ReadCxform(*this, cxform, false);
}
void GMvStreamContext::ReadCxformRgba(GRenderer::Cxform* cxform)
{
    GMvStreamRecords::ReadCxform(*this, cxform, true);
}
