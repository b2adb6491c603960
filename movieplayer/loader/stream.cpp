#include "movieplayer/loader/stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "movieplayer/loader/stream_records.h"

namespace {

int ClampPosition(int64_t position)
{
    return int(std::clamp<int64_t>(position, INT_MIN, INT_MAX));
}

GMemoryHeap* HeapOr(GMemoryHeap* heap)
{
    return heap ? heap : GMemory::pGlobalHeap;
}

}  // namespace

GMvStream::GMvStream(GFile* file, GMemoryHeap* heap, GMvLog* log, GMvParseControl* parseControl)
    : pHeap(heap), FileName(HeapOr(heap)), pBuffer(InlineBuffer)
{
    Initialize(file, log, parseControl);
}

GMvStream::GMvStream(const uint8_t* data, unsigned size, GMemoryHeap* heap, GMvLog* log, GMvParseControl* parseControl)
    : pHeap(heap), FileName(HeapOr(heap)), pBuffer(InlineBuffer)
{
    Initialize(nullptr, log, parseControl);
    if (data) {
        pData = data;
        DataSize = int(std::min<unsigned>(size, INT_MAX));
        pBuffer = data;
        BufferCapacity = BufferSize = BufferValid = DataSize;
        BufferEndPos = DataSize;
        DataEnd = DataSize;
    }
}

GMvStream::~GMvStream()
{
    if (pFile) pFile->Release();
}

void GMvStream::Initialize(GFile* file, GMvLog* log, GMvParseControl* parseControl)
{
    if (file) file->AddRef();
    if (pFile) pFile->Release();
    pFile = file;
    pLog = log;
    pParseControl = parseControl;
    ParseFlags = parseControl ? parseControl->GetParseFlags() : 0;
    CurrentByte = 0;
    UnusedBits = 0;
    const char* path = file ? file->GetFilePath() : nullptr;
    if (path)
        FileName = path;
    else
        FileName.Clear();
    TagDepth = 0;
    RefusedTags = 0;
    TagStack[0] = TagStack[1] = 0;
    pData = nullptr;
    DataSize = 0;
    DataEnd = -1;
    pBuffer = InlineBuffer;
    BufferCapacity = InlineBufferSize;
    EmptyBuffer();
    FileMoved = false;
    BufferEndPos = file ? std::max(file->Tell(), 0) : 0;
}

void GMvStream::ShutDown()
{
    FileName.Clear();
    if (pFile) pFile->Release();
    pFile = nullptr;
    pLog = nullptr;
    pParseControl = nullptr;
}

void GMvStream::EmptyBuffer()
{
    BufferPos = BufferSize = BufferValid = 0;
}

uint32_t GMvStream::ReadUInt(int bitCount)
{
    uint32_t value = 0;
    // Fields that the buffer holds whole are taken from eight bytes at once.
    if (bitCount > UnusedBits && bitCount <= 32 && BufferSize - BufferPos >= 8) {
        const uint8_t* p = pBuffer + BufferPos;
        // Little-endian host (x86_64): the swap puts the first byte on top.
        uint64_t w;
        memcpy(&w, p, 8);
        w = __builtin_bswap64(w);
        const int need = bitCount - UnusedBits;
        const int bytes = (need + 7) >> 3;
        const uint64_t high = CurrentByte & ((1u << UnusedBits) - 1);
        value = uint32_t((high << need) | (w >> (64 - need)));
        BufferPos += bytes;
        CurrentByte = p[bytes - 1];
        UnusedBits = uint8_t(bytes * 8 - need);
        return value;
    }
    while (bitCount > 0) {
        if (UnusedBits == 0) {
            if (BufferPos >= BufferSize) PopulateBuffer1();
            CurrentByte = pBuffer[BufferPos++];
            UnusedBits = 8;
        }
        if (UnusedBits <= bitCount) {
            value = (value << UnusedBits) | (CurrentByte & ((1u << UnusedBits) - 1));
            bitCount -= UnusedBits;
            UnusedBits = 0;
        } else {
            value = (value << bitCount) | ((CurrentByte >> (UnusedBits - bitCount)) & ((1u << bitCount) - 1));
            UnusedBits = uint8_t(UnusedBits - bitCount);
            bitCount = 0;
        }
    }
    return value;
}

int32_t GMvStream::ReadSInt(int bitCount)
{
    uint32_t v = ReadUInt(bitCount);
    if (bitCount > 0 && bitCount < 32 && (v & (1u << (bitCount - 1)))) v |= ~0u << bitCount;
    return int32_t(v);
}

bool GMvStream::ReadUInt1()
{
    return ReadUInt(1) != 0;
}

bool GMvStream::PopulateBuffer(int minimum)
{
    minimum = std::clamp(minimum, 1, int(InlineBufferSize));
    if (pFile && BufferSize == 0) {
        BufferEndPos = std::max(pFile->Tell(), 0);
        FileMoved = false;
    }
    const int unread = BufferSize - BufferPos;
    if (!pFile && unread >= minimum) return true;
    const int unreadValid = std::clamp(BufferValid - BufferPos, 0, unread);
    // The unread bytes move to the start of the inline buffer; a memory
    // stream's block is only read from, never written.
    if (unread > 0 && (pBuffer != InlineBuffer || BufferPos > 0))
        memmove(InlineBuffer, pBuffer + BufferPos, size_t(unread));
    pBuffer = InlineBuffer;
    BufferCapacity = InlineBufferSize;
    BufferPos = 0;
    BufferSize = unread;
    BufferValid = unreadValid;
    if (pFile && unreadValid == unread) {
        const int want = BufferCapacity - BufferSize;
        const int got = std::clamp(pFile->Read(InlineBuffer + BufferSize, want), 0, want);
        BufferSize += got;
        BufferValid += got;
        BufferEndPos += got;
        if (got == want) return true;
        LimitDataEnd(BufferEndPos);  // the file has no more
    }
    // The data has ended: the rest of the buffer reads as zeros, which count
    // as bytes so that positions keep advancing.
    memset(InlineBuffer + BufferSize, 0, size_t(BufferCapacity - BufferSize));
    BufferEndPos += BufferCapacity - BufferSize;
    BufferSize = BufferCapacity;
    return BufferValid >= minimum;
}

unsigned GMvStream::ReadToBuffer(uint8_t* dest, unsigned count)
{
    Align();
    if (pFile && BufferSize == 0) {
        BufferEndPos = std::max(pFile->Tell(), 0);
        FileMoved = false;
    }
    const bool dataEnded = BufferValid < BufferSize;
    const unsigned buffered = unsigned(std::max(BufferValid - BufferPos, 0));
    const unsigned take = std::min(count, buffered);
    if (take) memcpy(dest, pBuffer + BufferPos, take);
    BufferPos += int(take);
    if (take == count) return take;
    unsigned done = take;
    const unsigned rest = count - take;
    if (pFile && !dataEnded) {
        // The bulk comes straight from the file.
        EmptyBuffer();
        const int want = int(std::min<unsigned>(rest, INT_MAX));
        const int got = std::clamp(pFile->Read(dest + done, want), 0, want);
        BufferEndPos += got;
        done += unsigned(got);
        if (got < want) LimitDataEnd(BufferEndPos);
    }
    // What the data no longer has reads as zeros and does not move the stream.
    memset(dest + done, 0, count - done);
    return done;
}

void GMvStream::ReadRect(GRect<float>* rect)
{
    Align();
    // Every shape has a rectangle: with its widest form (5 + 4 x 31 bits)
    // in the buffer, it is taken in one pass.
    if (BufferSize - BufferPos >= 24) {
        const uint8_t* p = pBuffer + BufferPos;
        const unsigned n = p[0] >> 3;
        auto field = [p, n](unsigned bit) -> float {
            if (n == 0) return 0.0f;
            // Little-endian host (x86_64): the swap puts the first byte on top.
            uint64_t w;
            memcpy(&w, p + (bit >> 3), 8);
            w = __builtin_bswap64(w) << (bit & 7);
            return float(int32_t(int64_t(w) >> (64 - n)));
        };
        *rect = GRect<float>(field(5), field(5 + 2 * n), field(5 + n), field(5 + 3 * n));
        const unsigned end = 5 + 4 * n;
        const unsigned bytes = (end + 7) >> 3;
        BufferPos += int(bytes);
        CurrentByte = p[bytes - 1];
        UnusedBits = uint8_t(bytes * 8 - end);
        return;
    }
    const int n = int(ReadUInt(5));
    const float xMin = float(ReadSInt(n));
    const float xMax = float(ReadSInt(n));
    const float yMin = float(ReadSInt(n));
    const float yMax = float(ReadSInt(n));
    *rect = GRect<float>(xMin, yMin, xMax, yMax);
}

void GMvStream::ReadMatrix(GMatrix2D* matrix)
{
    GMvStreamRecords::ReadMatrix(*this, matrix);
}
void GMvStream::ReadCxformRgb(GRenderer::Cxform* cxform)
{
    GMvStreamRecords::ReadCxform(*this, cxform, false);
}
void GMvStream::ReadCxformRgba(GRenderer::Cxform* cxform)
{
    GMvStreamRecords::ReadCxform(*this, cxform, true);
}

void GMvStream::ReadRgb(GColor* color)
{
    const unsigned r = ReadU8();
    const unsigned g = ReadU8();
    const unsigned b = ReadU8();
    *color = GColor(r, g, b, 255);
}

void GMvStream::ReadRgba(GColor* color)
{
    const unsigned r = ReadU8();
    const unsigned g = ReadU8();
    const unsigned b = ReadU8();
    const unsigned a = ReadU8();
    *color = GColor(r, g, b, a);
}

namespace {

// Collects the bytes of a zero-terminated string; short ones stay in the
// local chunk. Past the end of the data the stream gives zeros, so the
// terminator always comes.
class StringGatherer {
public:
    explicit StringGatherer(GMemoryHeap* heap) : Long(heap) {}

    void Read(GMvStream& s)
    {
        for (;;) {
            const uint8_t c = s.ReadU8();
            if (c == 0) break;
            if (Length == sizeof Chunk) Flush();
            Chunk[Length++] = char(c);
        }
    }
    const char* Data()
    {
        if (!Spilled) return Chunk;
        Flush();
        return Long.ToCStr();
    }
    unsigned Size() const { return Spilled ? Long.GetSize() + Length : Length; }

private:
    void Flush()
    {
        Long.AppendString(Chunk, int(Length));
        Length = 0;
        Spilled = true;
    }

    char Chunk[256];
    unsigned Length = 0;
    bool Spilled = false;
    GStringBuffer Long;
};

}  // namespace

bool GMvStream::ReadString(GString* str)
{
    StringGatherer g(HeapOr(pHeap));
    g.Read(*this);
    const unsigned size = g.Size();
    str->AssignString(g.Data(), size);
    return true;
}

char* GMvStream::ReadString(GMemoryHeap* heap)
{
    StringGatherer g(HeapOr(pHeap));
    g.Read(*this);
    const unsigned size = g.Size();
    const char* text = g.Data();
    GAllocDebugInfo info{2};
    char* block = static_cast<char*>(HeapOr(heap)->Alloc(size + 1, &info));
    if (!block) return nullptr;
    memcpy(block, text, size);
    block[size] = 0;
    return block;
}

bool GMvStream::ReadStringWithLength(GString* str)
{
    const unsigned length = ReadU8();
    if (length == 0) {
        str->Clear();
        return false;
    }
    class Reader : public GString::InitStruct {
    public:
        explicit Reader(GMvStream* s) : pStream(s) {}
        void InitString(char* buffer, unsigned size) const override
        {
            for (unsigned i = 0; i < size; ++i) buffer[i] = char(pStream->ReadU8());
        }

    private:
        GMvStream* pStream;
    };
    const int before = Tell();
    str->AssignString(Reader(this), length);
    // A string that could not be allocated still consumes its bytes.
    if (Tell() == before)
        for (unsigned i = 0; i < length; ++i) ReadU8();
    return true;
}

char* GMvStream::ReadStringWithLength(GMemoryHeap* heap)
{
    const unsigned length = ReadU8();
    if (length == 0) return nullptr;
    GAllocDebugInfo info{2};
    char* block = static_cast<char*>(HeapOr(heap)->Alloc(length + 1, &info));
    for (unsigned i = 0; i < length; ++i) {
        const uint8_t c = ReadU8();
        if (block) block[i] = char(c);
    }
    if (block) block[length] = 0;
    return block;
}

void GMvStream::SetPositionOutsideBuffer(int position)
{
    UnusedBits = 0;
    if (position < 0) return;
    if (!pFile) {
        if (position <= DataSize && pData) {
            pBuffer = pData;
            BufferCapacity = BufferSize = BufferValid = DataSize;
            BufferEndPos = DataSize;
            BufferPos = position;
        } else {
            // Past the end of the block: zeros from there on.
            memset(InlineBuffer, 0, sizeof InlineBuffer);
            pBuffer = InlineBuffer;
            BufferCapacity = BufferSize = InlineBufferSize;
            BufferValid = 0;
            BufferPos = 0;
            BufferEndPos = int64_t(position) + InlineBufferSize;
        }
        return;
    }
    if (!FileMoved && BufferPos >= BufferSize && position == BufferEndPos) return;
    if (pFile->Seek(position, GFile::Seek_Set) < 0) return;
    EmptyBuffer();
    BufferEndPos = position;
    FileMoved = false;
}

void GMvStream::SyncFileStream()
{
    if (!pFile) return;
    const int at = pFile->Seek(Tell(), GFile::Seek_Set);
    if (at < 0) return;
    EmptyBuffer();
    BufferEndPos = at;
}

int GMvStream::OpenTag()
{
    return OpenTagImpl(nullptr, false);
}

int GMvStream::OpenTagImpl(GMvTagInfo* info, bool withOffset)
{
    Align();
    const int headerPos = Tell();
    const unsigned header = ReadU16();
    const int code = int(header >> 6);
    int64_t length = header & 0x3F;
    if (length == 0x3F) length = ReadU32();
    const int dataPos = Tell();
    const int64_t end = int64_t(dataPos) + length;
    if (TagDepth >= MaxTagDepth) {
        LogError("Error: tag %d at offset %d is nested more than %d deep; skipped\n", code, headerPos, MaxTagDepth);
        if (RefusedTags < UINT_MAX) ++RefusedTags;
        SetPosition(ClampPosition(end));
        if (info) {
            info->TagType = 0;
            info->TagOffset = headerPos;
            info->TagLength = 0;
            info->TagDataOffset = Tell();
        }
        return 0;
    }
    if (info) {
        info->TagType = code;
        info->TagOffset = headerPos;
        info->TagLength = int32_t(std::min<int64_t>(length, INT_MAX));
        info->TagDataOffset = dataPos;
    }
    if (IsVerboseParse()) {
        if (withOffset)
            LogParse("---------------Tag type = %d, Tag length = %d, offset = %d\n", code, int(length), headerPos);
        else
            LogParse("---------------Tag type = %d, Tag length = %d\n", code, int(length));
    }
    TagStack[TagDepth++] = end;
    return code;
}

void GMvStream::CloseRefusedTag()
{
    // The refused tag was skipped when it was opened; with nothing open
    // there is nothing to do.
    if (RefusedTags) {
        --RefusedTags;
        UnusedBits = 0;
    }
}

