#include <algorithm>
#include <climits>
#include <cstring>

#include "movieplayer/loader/stream.h"
#include "movieplayer/shape/shape.h"

namespace {

// Counts read from the data are checked against the bytes the tag still
// holds before anything is reserved for them.
int64_t BytesLeft(GMvStream* in)
{
    return int64_t(in->GetTagBytesLeft());
}

// Every style record takes at least one byte.
template <class Array>
int ReadStyleArray(Array* array, GMvStyleReader* reader, int tagCode, bool lines, bool* truncated)
{
    GMvStream* in = reader->GetStream();
    in->Align();
    unsigned count = in->ReadU8();
    if (count == 255 && (lines || tagCode > 2)) count = in->ReadU16();
    const int pos = in->Tell();
    if (!array) {
        if (count) {
            if (lines)
                in->LogError("Error: GMv_ReadLineStyles, trying to read %d linestyles into no-style shape\n",
                             int(count));
            else
                in->LogError("Error: GMv_ReadFillStyles, trying to read %d fillstyles into no-style shape\n",
                             int(count));
        }
        return pos;
    }
    const unsigned first = array->GetSize();
    if (int64_t(count) > BytesLeft(in) || !array->Resize(first + count)) {
        in->LogError("Error: %s, %u style records do not fit the shape data\n",
                     lines ? "GMv_ReadLineStyles" : "GMv_ReadFillStyles", count);
        if (truncated) *truncated = true;
        return pos;
    }
    for (unsigned i = 0; i < count; ++i) {
        in->Align();
        (*array)[first + i].Read(reader, tagCode);
    }
    return pos;
}

// Lets the style records of a shape be read from the shape's own copy of its
// records, everything else going to the load's reader.
class CopyStyleReader : public GMvStyleReader {
public:
    CopyStyleReader(GMvStyleReader* reader, GMvStream* stream) : pReader(reader), pStream(stream) {}
    GMvStream* GetStream() override { return pStream; }
    GMemoryHeap* GetDataHeap() override { return pReader->GetDataHeap(); }
    uint32_t NextGradientId() override { return pReader->NextGradientId(); }
    bool AreGradientImagesExported() override { return pReader->AreGradientImagesExported(); }
    bool GetResourceHandle(GMvResourceHandle* handle, uint32_t id) override
    {
        return pReader->GetResourceHandle(handle, id);
    }
    GMvResourceHandle AddDataResource(uint32_t id, const GMvResourceData& data) override
    {
        return pReader->AddDataResource(id, data);
    }
    void AddRepeatingBitmap(const GMvResourceHandle& handle) override { pReader->AddRepeatingBitmap(handle); }

private:
    GMvStyleReader* pReader;
    GMvStream* pStream;
};

// Bit fields of the copied records, most significant bit first. Past the
// end they read as zero bits, and the position keeps counting there so that
// records running over the end show as an overrun; positions count the bytes
// begun, as the stream's do. The eight bytes after the records must be
// readable zeros (the block keeps that room for its trailer), so that every
// field is taken from one eight-byte load.
class RecordBits {
public:
    static constexpr unsigned Padding = 8;

    RecordBits(const uint8_t* data, uint32_t size) : pData(data), Size(size) {}

    uint64_t Tell() const { return (BitPos + 7) >> 3; }
    void SetBytePosition(uint32_t position) { BitPos = uint64_t(position) << 3; }
    void Skip(unsigned bitCount) { BitPos += bitCount; }
    // The next bits, left-aligned; at least 57 of them are valid.
    uint64_t Window() const
    {
        const uint64_t byte = BitPos >> 3;
        if (byte > Size) return 0;
        // Little-endian host (x86_64): the swap puts the first byte on top.
        uint64_t w;
        std::memcpy(&w, pData + byte, 8);
        return __builtin_bswap64(w) << (BitPos & 7);
    }
    // bitCount 0 to 32.
    uint32_t ReadUInt(unsigned bitCount)
    {
        if (bitCount == 0) return 0;
        const uint64_t w = Window();
        BitPos += bitCount;
        return uint32_t(w >> (64 - bitCount));
    }

private:
    const uint8_t* pData;
    uint64_t Size;
    uint64_t BitPos = 0;
};

// Reads the style arrays of a new-styles record at byte position at of the
// copied records, then cuts their bodies out, keeping the two counts. p2 is
// where the new bit widths now start. False when the arrays do not fit.
template <class FillArray, class LineArray>
bool CutNewStyles(GMvStyleReader* reader, GMvLog* log, int tagCode, uint8_t* recs, uint32_t* recLen, int at,
                  FillArray* fills, LineArray* lines, int* p2Out)
{
    GMvStream mem(recs, *recLen, reader->GetDataHeap(), log, nullptr);
    mem.SetPosition(at);
    CopyStyleReader copyReader(reader, &mem);
    bool truncated = false;
    const int p1 = ReadStyleArray(fills, &copyReader, tagCode, false, &truncated);
    const int q1 = mem.Tell();
    int p2 = truncated ? 0 : ReadStyleArray(lines, &copyReader, tagCode, true, &truncated);
    const int q2 = mem.Tell();
    if (truncated || p1 > q1 || uint32_t(q1) > *recLen || q1 > p2) return false;
    if (q1 != p1) {
        std::memmove(recs + p1, recs + q1, size_t(p2 - q1));
        p2 -= q1 - p1;
    }
    if (p2 > q2 || uint32_t(q2) > *recLen) return false;
    if (q2 != p2) {
        std::memmove(recs + p2, recs + q2, size_t(*recLen - uint32_t(q2)));
        *recLen -= uint32_t(q2 - p2);
    }
    *p2Out = p2;
    return true;
}

// A style array read straight into a block of the movie's data heap that
// holds exactly its elements; a later style group moves it to a bigger one.
// A shape thus keeps the block it was read into, with no copy.
template <class T>
class ExactStyleArray {
public:
    explicit ExactStyleArray(GMemoryHeap* heap) : pHeap(heap) {}
    ~ExactStyleArray()
    {
        for (unsigned i = 0; i < Size; ++i) pData[i].~T();
        GMemoryHeap::Free(pData);
    }
    ExactStyleArray(const ExactStyleArray&) = delete;
    ExactStyleArray& operator=(const ExactStyleArray&) = delete;

    unsigned GetSize() const { return Size; }
    T& operator[](unsigned i) { return pData[i]; }
    const T& operator[](unsigned i) const { return pData[i]; }

    // Grows only; new elements are value-initialised. False, unchanged, when
    // the heap has no room.
    bool Resize(unsigned newSize)
    {
        if (newSize <= Size) return newSize == Size;
        if (newSize > 0xFFFFFFFFu / sizeof(T)) return false;
        T* data = static_cast<T*>(pHeap->Alloc(unsigned(sizeof(T) * newSize)));
        if (!data) return false;
        for (unsigned i = 0; i < Size; ++i) {
            ::new (data + i) T(pData[i]);
            pData[i].~T();
        }
        for (unsigned i = Size; i < newSize; ++i) ::new (data + i) T();
        GMemoryHeap::Free(pData);
        pData = data;
        Size = newSize;
        return true;
    }

    // Hands the block over: the caller destroys the elements and frees it.
    T* Release(unsigned* count)
    {
        T* data = pData;
        *count = Size;
        pData = nullptr;
        Size = 0;
        return data;
    }

private:
    GMemoryHeap* pHeap;
    T* pData = nullptr;
    unsigned Size = 0;
};

unsigned WidthOf(uint64_t v)
{
    return v < 0x100 ? 1 : v < 0x10000 ? 2 : v < 0x1000000 ? 3 : 4;
}

}  // namespace

int GMv_ReadFillStyles(GMvFillStyleArray* array, GMvStyleReader* reader, int tagCode)
{
    return ReadStyleArray(array, reader, tagCode, false, nullptr);
}

int GMv_ReadLineStyles(GMvLineStyleArray* array, GMvStyleReader* reader, int tagCode)
{
    return ReadStyleArray(array, reader, tagCode, true, nullptr);
}

bool GMvConstShapeNoStyles::Read(GMvStyleReader* reader, int tagCode, unsigned length, bool withStyles,
                                 GMvFillStyleArray* fills, GMvLineStyleArray* lines, GMvPathAllocator* allocator)
{
    return readRecords(reader, tagCode, length, withStyles, fills, lines, allocator);
}

template <class FillArray, class LineArray>
bool GMvConstShapeNoStyles::readRecords(GMvStyleReader* reader, int tagCode, unsigned length, bool withStyles,
                                        FillArray* fills, LineArray* lines, GMvPathAllocator* allocator)
{
    GMvStream* in = reader->GetStream();
    const int start = in->Tell();
    bool corrupt = false;
    if (withStyles) {
        Flags |= Flags_ValidBounds;
        in->ReadRect(&Bounds);
        if (tagCode == 83 || tagCode == 75) {
            GRect<float> edgeBounds;
            in->ReadRect(&edgeBounds);
            SetRectBoundsLocal(edgeBounds);
            in->Align();
            in->ReadU8();
        } else {
            SetRectBoundsLocal(Bounds);
        }
        ReadStyleArray(fills, reader, tagCode, false, &corrupt);
        if (!corrupt) ReadStyleArray(lines, reader, tagCode, true, &corrupt);
    }

    // A tag too short for its bounds and styles leaves nothing for records;
    // records announced beyond the tag or the data are not there either.
    int64_t r = int64_t(length) - (int64_t(in->Tell()) - start);
    if (r < 0 || r > BytesLeft(in)) corrupt = true;
    if (corrupt) r = 0;

    uint8_t* block = nullptr;
    uint32_t allocSize = 0;
    unsigned countBytes = 0;
    unsigned sizeWidth = 1;
    uint8_t header = tagCode > 2 ? GMvSwfPathData::Header_ExtendedCounts : 0;
    const unsigned firstFills = fills ? fills->GetSize() : 0;
    const unsigned firstLines = lines ? lines->GetSize() : 0;
    if (withStyles && firstFills) header |= GMvSwfPathData::Header_HasFillCount, countBytes += 2;
    if (withStyles && firstLines) header |= GMvSwfPathData::Header_HasLineCount, countBytes += 2;

    if (!allocator) {
        in->LogError("Error: shape read without a path allocator\n");
        corrupt = true;
    } else if (!corrupt) {
        // Room for the largest trailer, which is also the cursor's zero padding.
        static_assert(RecordBits::Padding <= 8);
        const uint64_t content = uint64_t(r) + 1 + countBytes + 8;
        sizeWidth = content <= 0xFF ? 1 : content <= 0xFFFF ? 2 : content < 0x1000000 ? 3 : 4;
        allocSize = uint32_t(content + sizeWidth);
        block = allocator->AllocRawPath(allocSize);
        if (!block) corrupt = true;
    }

    unsigned shapes = 0, paths = 0;
    uint8_t* recs = nullptr;
    uint32_t recLen = uint32_t(r);
    if (block) {
        block[0] = uint8_t(header | ((sizeWidth - 1) << GMvSwfPathData::Header_SizeWidthShift));
        uint8_t* p = block + 1 + sizeWidth;
        if (header & GMvSwfPathData::Header_HasFillCount) {
            *p++ = uint8_t(firstFills);
            *p++ = uint8_t((firstFills >> 8) & 0x7F);
        }
        if (header & GMvSwfPathData::Header_HasLineCount) {
            *p++ = uint8_t(firstLines);
            *p++ = uint8_t((firstLines >> 8) & 0x7F);
        }
        recs = p;
        in->ReadToBuffer(recs, recLen);
        if (tagCode == 75) Flags |= Flags_Sfactor20;

        // The records are scanned with a plain bit cursor; a memory stream
        // over them is made only for the style arrays of a new-styles record.
        std::memset(recs + recLen, 0, RecordBits::Padding);
        RecordBits bits(recs, recLen);
        unsigned numFillBits = bits.ReadUInt(4);
        unsigned numLineBits = bits.ReadUInt(4);
        unsigned pathsInShape = 0, edgesInPath = 0;
        auto closePath = [&] {
            if (edgesInPath) {
                ++paths;
                ++pathsInShape;
                edgesInPath = 0;
            }
        };
        for (;;) {
            if (bits.Tell() > recLen) {
                corrupt = true;
                break;
            }
            // A record's kind and widths lie in its first 11 bits; the
            // coordinates and style indices are only stepped over.
            const uint64_t w = bits.Window();
            if (w >> 63) {
                ++edgesInPath;
                const unsigned n = unsigned(w >> 58 & 0xF) + 2;
                if (w >> 62 & 1)  // straight: general dx, dy, or a vertical flag and one delta
                    bits.Skip(7 + (w >> 57 & 1 ? 2 * n : 1 + n));
                else
                    bits.Skip(6 + 4 * n);
                continue;
            }
            const unsigned flags = unsigned(w >> 58 & 0x1F);
            unsigned used = 6;
            if (flags == 0) {
                bits.Skip(used);
                break;
            }
            if (flags & 0x01) {
                closePath();
                used += 5 + 2 * unsigned(w >> 53 & 0x1F);
            }
            if ((flags & 0x02) && numFillBits) {
                closePath();
                used += numFillBits;
            }
            if ((flags & 0x04) && numFillBits) {
                closePath();
                used += numFillBits;
            }
            if ((flags & 0x08) && numLineBits) {
                closePath();
                used += numLineBits;
            }
            bits.Skip(used);
            if (flags & 0x10) {
                if (pathsInShape) {
                    ++shapes;
                    pathsInShape = 0;
                }
                closePath();
                // The style readers align first, as the cursor's byte position does.
                if (bits.Tell() > recLen) {
                    corrupt = true;
                    break;
                }
                int p2 = 0;
                if (!CutNewStyles(reader, in->GetLog(), tagCode, recs, &recLen, int(bits.Tell()), fills, lines, &p2)) {
                    corrupt = true;
                    break;
                }
                std::memset(recs + recLen, 0, RecordBits::Padding);
                bits = RecordBits(recs, recLen);
                bits.SetBytePosition(uint32_t(p2));
                numFillBits = bits.ReadUInt(4);
                numLineBits = bits.ReadUInt(4);
            }
        }
        if (!corrupt) {
            closePath();
            if (pathsInShape) ++shapes;
        }
    }

    if (corrupt || !block) {
        in->LogWarning("Error: Corrupted shape detected in file %s\n", in->GetFileName());
        if (block) {
            std::memcpy(block, GMvSwfPathData::EmptyBlock, GMvSwfPathData::EmptyBlockSize);
            allocator->ReallocLastBlock(block, allocSize, GMvSwfPathData::EmptyBlockSize);
            pPaths = block;
        } else {
            pPaths = GMvSwfPathData::EmptyBlock;
        }
    } else {
        const unsigned w = WidthOf(std::max(shapes, paths));
        GMv_WriteUInt(recs + recLen, shapes, w);
        GMv_WriteUInt(recs + recLen + w, paths, w);
        const uint32_t finalSize = 1 + sizeWidth + countBytes + recLen + 2 * w;
        if (finalSize < allocSize) allocator->ReallocLastBlock(block, allocSize, finalSize);
        block[0] = uint8_t(block[0] | ((w - 1) << GMvSwfPathData::Header_TrailerWidthShift));
        GMv_WriteUInt(block + 1, finalSize, sizeWidth);
        pPaths = block;
    }

    Flags &= uint8_t(~Flags_ComplexFill);
    if (fills) {
        for (unsigned i = 0; i < fills->GetSize(); ++i)
            if ((*fills)[i].GetFillType() != 0) Flags |= Flags_ComplexFill;
    }
    if (withStyles) {
        float extent = 1.0f;
        if (lines) {
            for (unsigned i = 0; i < lines->GetSize(); ++i) {
                const GMvLineStyle& s = (*lines)[i];
                extent = std::max(extent, float(s.GetWidth()) * s.GetMiterFactor() * 0.1f);
            }
        }
        SetMaxStrokeExtent(extent);
    }
    return !corrupt;
}

bool GMvConstShapeWithStyles::Read(GMvStyleReader* reader, int tagCode, unsigned length, bool withStyles,
                                   GMvPathAllocator* allocator)
{
    freeStyles();
    GMemoryHeap* heap = reader->GetDataHeap();
    if (heap) {
        // The styles are read into their final blocks of exactly the read counts.
        ExactStyleArray<GMvFillStyle> fills(heap);
        ExactStyleArray<GMvLineStyle> lines(heap);
        const bool ok = readRecords(reader, tagCode, length, withStyles, &fills, &lines, allocator);
        pFillStyles = fills.Release(&FillStylesNum);
        pLineStyles = lines.Release(&LineStylesNum);
        return ok;
    }
    // Without a data heap the styles are read and not kept.
    GMvFillStyleArray fills;
    GMvLineStyleArray lines;
    return readRecords(reader, tagCode, length, withStyles, &fills, &lines, allocator);
}
