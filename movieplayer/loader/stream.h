#pragma once

#include <climits>
#include <cstdint>

#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/kernel/gfile.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/parse_control.h"
#include "movieplayer/loader/tag_info.h"
#include "movieplayer/renderer/renderer.h"

// The reader of movie files: bytes and bit fields (most significant bit
// first, multi-byte values little-endian) over a file or a block of memory,
// the primitive records and the tag headers with a stack of open tags.
//
// Reading past the end of the data yields zero bytes, never stale ones, and
// positions keep advancing through those zeros, so loops that read up to a
// tag's end always get there. Every byte read drops the bits of a partly read
// byte.
class GMvStream : public GMvLogBase<GMvStream> {
public:
    static constexpr int InlineBufferSize = 512;
    // A top-level tag and one tag nested in it (a sprite's tags).
    static constexpr int MaxTagDepth = 2;

    GMvStream(GFile* file, GMemoryHeap* heap, GMvLog* log, GMvParseControl* parseControl);
    // Reads the block in place: it is neither copied nor written, and must
    // outlive the stream.
    GMvStream(const uint8_t* data, unsigned size, GMemoryHeap* heap, GMvLog* log, GMvParseControl* parseControl);
    ~GMvStream() override;
    GMvStream(const GMvStream&) = delete;
    GMvStream& operator=(const GMvStream&) = delete;

    void Initialize(GFile* file, GMvLog* log, GMvParseControl* parseControl);
    void ShutDown();

    GMvLog* GetLog() const { return pLog; }
    GFile* GetUnderlyingFile() const { return pFile; }
    const char* GetFileName() const { return FileName.ToCStr(); }
    GMemoryHeap* GetHeap() const { return pHeap; }
    // Bytes that the innermost open tag still holds, counted from its own
    // end and never past the end of the data as far as the stream knows it
    // (the limit its reader gave, or the end it has met); with no tag open,
    // what the data still holds. Never asks the file, whose length may cost
    // a whole pass (an inflating file). At most INT32_MAX.
    unsigned GetTagBytesLeft() const
    {
        int64_t end = TagDepth > 0 ? TagStack[TagDepth - 1] : (DataEnd >= 0 ? DataEnd : INT64_MAX);
        if (DataEnd >= 0 && DataEnd < end) end = DataEnd;
        const int64_t left = end - (BufferEndPos - BufferSize + BufferPos);
        return left <= 0 ? 0u : left >= INT32_MAX ? unsigned(INT32_MAX) : unsigned(left);
    }
    // Tells the stream where its data ends at the latest (a movie header's
    // length bounds an inflating file's output); a later, larger limit
    // changes nothing.
    void LimitDataEnd(int64_t end)
    {
        if (end >= 0 && (DataEnd < 0 || end < DataEnd)) DataEnd = end;
    }
    // The end of the data as far as the stream knows it; -1 when unknown.
    int64_t GetKnownDataEnd() const { return DataEnd; }

    bool IsVerboseParse() const { return (ParseFlags & GMvParseControl::Parse_Verbose) != 0; }
    bool IsVerboseParseAction() const { return (ParseFlags & GMvParseControl::Parse_VerboseAction) != 0; }
    bool IsVerboseParseShape() const { return (ParseFlags & GMvParseControl::Parse_VerboseShape) != 0; }
    bool IsVerboseParseMorphShape() const { return (ParseFlags & GMvParseControl::Parse_VerboseMorphShape) != 0; }

    // Bytes.
    void Align() { UnusedBits = 0; }
    uint8_t ReadU8()
    {
        Align();
        if (BufferPos >= BufferSize) PopulateBuffer1();
        return pBuffer[BufferPos++];
    }
    uint16_t ReadU16()
    {
        Align();
        if (BufferSize - BufferPos < 2) PopulateBuffer(2);
        const uint8_t* p = pBuffer + BufferPos;
        BufferPos += 2;
        return uint16_t(p[0] | (p[1] << 8));
    }
    uint32_t ReadU32()
    {
        Align();
        if (BufferSize - BufferPos < 4) PopulateBuffer(4);
        const uint8_t* p = pBuffer + BufferPos;
        BufferPos += 4;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    int8_t ReadS8() { return int8_t(ReadU8()); }
    int16_t ReadS16() { return int16_t(ReadU16()); }
    int32_t ReadS32() { return int32_t(ReadU32()); }

    // Bit fields: n bits, the low 32 of them kept; nothing for n of 0 or less.
    uint32_t ReadUInt(int bitCount);
    int32_t ReadSInt(int bitCount);
    bool ReadUInt1();

    // Copies up to count bytes, zero-filling what the data no longer has;
    // answers the bytes that came from the data.
    unsigned ReadToBuffer(uint8_t* dest, unsigned count);

    // Records.
    void ReadRect(GRect<float>* rect);
    void ReadMatrix(GMatrix2D* matrix);
    void ReadCxformRgb(GRenderer::Cxform* cxform);
    void ReadCxformRgba(GRenderer::Cxform* cxform);
    void ReadRgb(GColor* color);
    void ReadRgba(GColor* color);
    bool ReadString(GString* str);
    // A new zero-terminated block from the heap (the caller frees it), or null
    // when it cannot be allocated.
    char* ReadString(GMemoryHeap* heap);
    bool ReadStringWithLength(GString* str);
    char* ReadStringWithLength(GMemoryHeap* heap);

    // Positions.
    int Tell() const
    {
        const int64_t position = BufferEndPos - BufferSize + BufferPos;
        return position > INT_MAX ? INT_MAX : position < INT_MIN ? INT_MIN : int(position);
    }
    void SetPosition(int position)
    {
        // Moves inside the buffer are the common case of closing a tag.
        const int64_t start = BufferEndPos - BufferSize;
        if (position >= start && position < BufferEndPos) {
            UnusedBits = 0;
            BufferPos = int(position - start);
            return;
        }
        SetPositionOutsideBuffer(position);
    }
    void SyncFileStream();
    // A loader that handed the file to another reader marks it moved, so that
    // the next repositioning seeks.
    void SetFileMoved() { FileMoved = true; }

    // Tags. A tag opened beyond MaxTagDepth is refused: it is logged, skipped
    // and reported as an end tag (code 0, length 0), and its CloseTag only
    // drops the refusal. CloseTag with nothing open does nothing.
    int OpenTag(GMvTagInfo* info)
    {
        // Every tag of a movie passes here: a header that lies whole in the
        // buffer is read inline; everything else takes the general path.
        if (TagDepth < MaxTagDepth && BufferSize - BufferPos >= 6 && BufferEndPos <= INT32_MAX && !IsVerboseParse()) {
            UnusedBits = 0;
            const uint8_t* p = pBuffer + BufferPos;
            const int headerPos = int(BufferEndPos - BufferSize + BufferPos);
            const unsigned header = unsigned(p[0]) | (unsigned(p[1]) << 8);
            uint32_t length = header & 0x3F;
            int dataPos = headerPos + 2;
            if (length == 0x3F) {
                length = uint32_t(p[2]) | (uint32_t(p[3]) << 8) | (uint32_t(p[4]) << 16) | (uint32_t(p[5]) << 24);
                dataPos += 4;
            }
            BufferPos += dataPos - headerPos;
            if (info) {
                info->TagType = int(header >> 6);
                info->TagOffset = headerPos;
                info->TagLength = int32_t(length > INT32_MAX ? INT32_MAX : length);
                info->TagDataOffset = dataPos;
            }
            TagStack[TagDepth++] = int64_t(dataPos) + length;
            return int(header >> 6);
        }
        return OpenTagImpl(info, true);
    }
    int OpenTag();
    void CloseTag()
    {
        if (RefusedTags == 0 && TagDepth > 0) {
            const int64_t end = TagStack[--TagDepth];
            SetPosition(end > INT32_MAX ? INT32_MAX : int(end));
            return;
        }
        CloseRefusedTag();
    }
    int GetTagEndPosition() const
    {
        if (TagDepth < 1 || TagDepth > MaxTagDepth) return 0;
        const int64_t end = TagStack[TagDepth - 1];
        return end > INT_MAX ? INT_MAX : end < INT_MIN ? INT_MIN : int(end);
    }
    int GetTagDepth() const { return TagDepth; }
    // Bits of the current byte not yet read by the bit reader (0 to 7): a
    // reader that takes over a bit string mid-byte starts with them.
    int GetUnusedBits() const { return UnusedBits; }

    bool PopulateBuffer(int minimum);
    bool PopulateBuffer1() { return PopulateBuffer(1); }

private:
    int OpenTagImpl(GMvTagInfo* info, bool withOffset);
    void SetPositionOutsideBuffer(int position);
    void CloseRefusedTag();
    void EmptyBuffer();

    GMvLog* pLog = nullptr;
    GMvParseControl* pParseControl = nullptr;
    uint32_t ParseFlags = 0;
    GFile* pFile = nullptr;
    uint8_t CurrentByte = 0;
    uint8_t UnusedBits = 0;
    GMemoryHeap* pHeap;
    GStringDH FileName;
    int64_t TagStack[MaxTagDepth] = {};
    int TagDepth = 0;
    unsigned RefusedTags = 0;
    int BufferPos = 0;
    int BufferSize = 0;
    // Bytes of the buffer that came from the data; the rest are zeros.
    int BufferValid = 0;
    // Position of the end of the buffered bytes; zeros read past the end of
    // the data count as bytes here.
    int64_t BufferEndPos = 0;
    bool FileMoved = false;
    const uint8_t* pBuffer;
    int BufferCapacity = InlineBufferSize;
    // A memory stream's block.
    const uint8_t* pData = nullptr;
    int DataSize = 0;
    // Position where the data ends at the latest; -1 while unknown.
    int64_t DataEnd = -1;
    uint8_t InlineBuffer[InlineBufferSize];
};
