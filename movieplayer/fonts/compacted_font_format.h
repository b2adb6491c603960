#pragma once

// The compacted font format: variable-length integers, delta-coded edge
// records, font blocks with shared contours and glyphs. The compactor writes
// it; the reader and the glyph path iterator read it back, checking every
// position against the array, since the bytes may come from a file.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class GMvLog;

using GMvCompactedBytes = std::vector<uint8_t>;

// Appends to a byte array; each write answers the bytes it wrote.
class GMvPathDataEncoder {
public:
    explicit GMvPathDataEncoder(GMvCompactedBytes* data) : pData(data) {}

    // Values above 2^30 - 1 are not representable: the caller checks.
    unsigned WriteUInt30(unsigned value);
    unsigned WriteUInt15(unsigned value);
    unsigned WriteSInt15(int value);
    unsigned WriteHLine(int dx);
    unsigned WriteVLine(int dy);
    unsigned WriteLine(int dx, int dy);
    unsigned WriteQuad(int cdx, int cdy, int adx, int ady);
    void WriteU8(unsigned v) { pData->push_back(uint8_t(v)); }
    void WriteU16(unsigned v);
    void WriteU32(uint32_t v);
    void Clear() { pData->clear(); }

    static bool FitsSInt15(int v) { return v >= -16384 && v <= 16383; }
    static constexpr unsigned UInt30Max = (1u << 30) - 1;

private:
    unsigned writeEdge(unsigned code, const int* values, unsigned count);
    GMvCompactedBytes* pData;
};

// Reads from a byte array. Every read answers the bytes it consumed, or 0
// when the field does not lie inside the array (nothing is written then).
class GMvPathDataDecoder {
public:
    enum EdgeKind { Edge_HLine = 0, Edge_VLine = 1, Edge_Line = 2, Edge_Quad = 3 };
    // Bytes after the code byte, bits per value and values per record of
    // each edge code.
    static constexpr uint8_t Sizes[16] = {1, 2, 1, 2, 1, 2, 3, 4, 2, 3, 4, 5, 6, 7, 8, 9};
    static constexpr uint8_t EdgeBits[16] = {12, 20, 12, 20, 6, 10, 14, 18, 5, 7, 9, 11, 13, 15, 17, 19};
    static constexpr uint8_t EdgeValues[16] = {1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4};

    GMvPathDataDecoder() = default;
    explicit GMvPathDataDecoder(const GMvCompactedBytes* data) : pData(data) {}
    void SetData(const GMvCompactedBytes* data) { pData = data; }
    const GMvCompactedBytes* GetData() const { return pData; }
    size_t GetSize() const { return pData ? pData->size() : 0; }

    unsigned ReadUInt30(size_t pos, unsigned* value) const;
    unsigned ReadUInt15(size_t pos, unsigned* value) const;
    unsigned ReadSInt15(size_t pos, int* value) const;
    // edge[0] = kind; then dx | dy | dx, dy | cdx, cdy, adx, ady.
    unsigned ReadEdge(size_t pos, int* edge) const;
    bool ReadU16(size_t pos, unsigned* value) const;
    bool ReadS16(size_t pos, int* value) const;
    bool ReadU32(size_t pos, uint32_t* value) const;

private:
    const GMvCompactedBytes* pData = nullptr;
};

class GMvCompactedFont;

// Walks one glyph's contours. A contour's closing segment is not stored: the
// caller closes back to the start point.
class GMvGlyphPathIterator {
public:
    int16_t Bounds[4] = {16383, 16383, -16383, -16383};  // xmin, ymin, xmax, ymax
    int CurX = 0, CurY = 0;
    unsigned ContoursLeft = 0;
    unsigned EdgesLeft = 0;

    // Reads the next contour's start point and edge count when contours
    // remain; false (and the walk ends) on a broken header.
    bool readPathHeader();
    // The next edge, absolute: kind 2 with the end point, or kind 3 with the
    // control point and the anchor. False when the record is broken.
    bool ReadEdge(int* edge)
    {
        // Inline for a record of at most 8 bytes with 8 bytes to read before
        // the font's records end (nearly all of them); the rest, and every
        // error, take the checked read.
        if constexpr (std::endian::native == std::endian::little) {
            if (EdgesLeft != 0 && !Broken && Limit >= 8 && NextEdge <= Limit - 8) {
                uint64_t bits;
                std::memcpy(&bits, Decoder.GetData()->data() + NextEdge, 8);
                const unsigned code = unsigned(bits) & 0xF;
                const unsigned length = 1u + GMvPathDataDecoder::Sizes[code];
                if (length <= 8) {
                    const unsigned width = GMvPathDataDecoder::EdgeBits[code];
                    // Value i, sign-extended from its width.
                    auto value = [bits, width](unsigned i) {
                        return int(int64_t(bits << (64 - 4 - (i + 1) * width)) >> (64 - width));
                    };
                    NextEdge += length;
                    if (code < 4) {
                        if (code < 2)
                            CurX = add(CurX, value(0));
                        else
                            CurY = add(CurY, value(0));
                        edge[0] = GMvPathDataDecoder::Edge_Line, edge[1] = CurX, edge[2] = CurY;
                    } else if (code < 8) {
                        CurX = add(CurX, value(0)), CurY = add(CurY, value(1));
                        edge[0] = GMvPathDataDecoder::Edge_Line, edge[1] = CurX, edge[2] = CurY;
                    } else {
                        const int cx = add(CurX, value(0)), cy = add(CurY, value(1));
                        CurX = add(cx, value(2)), CurY = add(cy, value(3));
                        edge[0] = GMvPathDataDecoder::Edge_Quad, edge[1] = cx, edge[2] = cy, edge[3] = CurX,
                        edge[4] = CurY;
                    }
                    if (--EdgesLeft == 0 && Inline) NextContourPos = NextEdge;
                    return true;
                }
            }
        }
        return readEdgeChecked(edge);
    }
    // Done with the current contour: on to the next one's header.
    bool NextContour()
    {
        if (ContoursLeft > 0) --ContoursLeft;
        return readPathHeader();
    }
    // Set once the walk met bytes it could not read; the walk then stops.
    bool IsBroken() const { return Broken; }

private:
    friend class GMvCompactedFont;
    bool readEdgeChecked(int* edge);
    // Broken data may add up past an int: the sums wrap instead.
    static int add(int a, int b) { return int(unsigned(a) + unsigned(b)); }
    void fail()
    {
        Broken = true;
        ContoursLeft = EdgesLeft = 0;
    }

    GMvPathDataDecoder Decoder;
    size_t NextContourPos = 0;
    size_t NextEdge = 0;
    size_t Limit = 0;  // records of this font end here
    bool Inline = true;
    bool Broken = false;
};

// A view of one font block in a byte array.
class GMvCompactedFont {
public:
    explicit GMvCompactedFont(const GMvCompactedBytes* data) : Decoder(data) {}

    // Reads the block at pos; answers its length, or 0 (after one log line
    // when a log is given, and with the reader left empty) when the bytes hold
    // no complete font block.
    unsigned AcquireFont(unsigned pos, GMvLog* log = nullptr);

    // Positions the iterator at glyph i's first contour; false when i is out
    // of range or its record is broken.
    bool GetGlyphShape(unsigned glyphIndex, GMvGlyphPathIterator* it) const;
    // The record's box; false when the index or the record is bad.
    bool GetGlyphBounds(unsigned glyphIndex, int* xmin, int* ymin, int* xmax, int* ymax) const;

    unsigned GetGlyphCount() const { return GlyphCount; }
    int GetGlyphCode(unsigned glyphIndex) const;  // -1 out of range
    unsigned GetGlyphIndex(unsigned code) const;  // 0xFFFFFFFF when absent
    int GetGlyphAdvance(unsigned glyphIndex) const;
    uint32_t GetGlyphPos(unsigned glyphIndex) const;
    bool GetKerning(unsigned first, unsigned second, int* adjustment) const;
    unsigned GetKerningPairCount() const { return KerningCount; }

    const char* GetName() const { return Name.empty() ? nullptr : Name.c_str(); }
    unsigned GetFlags() const { return Flags; }
    unsigned GetNominalSize() const { return NominalSize; }
    float GetAscent() const { return Ascent; }
    float GetDescent() const { return Descent; }
    float GetLeading() const { return Leading; }
    // Where the glyph records of this font end (the glyph table starts).
    uint32_t GetGlyphTablePos() const { return GlyphTablePos; }

private:
    void clear();

    GMvPathDataDecoder Decoder;
    unsigned GlyphCount = 0;
    uint32_t GlyphTablePos = 0;
    unsigned KerningCount = 0;
    uint32_t KerningTablePos = 0;
    std::string Name;
    unsigned Flags = 0;
    unsigned NominalSize = 0;
    float Ascent = 0, Descent = 0, Leading = 0;
};

// Writes fonts into a caller's byte array. Calls per font: StartFont; per
// glyph StartGlyph, MoveTo/LineTo/QuadTo, EndGlyph; then the Assign calls,
// AddKerningPair, UpdateFlags and UpdateMetrics; EndFont. Glyphs are ended in
// ascending order of their final codes. Values a field cannot hold are
// refused with a log line (and a false answer), never cut.
class GMvFontCompactor {
public:
    explicit GMvFontCompactor(GMvCompactedBytes* data, GMvLog* log = nullptr);

    bool StartFont(const char* name, unsigned flags, unsigned nominalSize, int ascent, int descent, int leading);
    void StartGlyph();
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void QuadTo(int cx, int cy, int ax, int ay);
    // A glyph that cannot be stored is ended as a glyph without contours and
    // answers false.
    bool EndGlyph(bool merge);
    bool EndGlyph(unsigned code, int advance, bool merge);
    bool AssignGlyphInfo(unsigned glyphIndex, unsigned code, int advance);
    bool AssignGlyphCode(unsigned glyphIndex, unsigned code);
    bool AssignGlyphAdvance(unsigned glyphIndex, int advance);
    bool AddKerningPair(unsigned firstCode, unsigned secondCode, int adjustment);
    bool UpdateFlags(unsigned flags);
    bool UpdateMetrics(int ascent, int descent, int leading);
    bool EndFont();
    void Clear();

    unsigned GetGlyphCount() const { return GlyphsEnded; }
    // Refused values since construction or Clear.
    unsigned GetErrorCount() const { return Errors; }

    // Content hashes: h = h * 33 ^ byte.
    uint32_t ComputePathHash(uint32_t pos) const;
    uint32_t ComputeGlyphHash(uint32_t pos) const;
    bool PathsEqual(uint32_t pos, uint32_t otherPos) const;
    bool GlyphsEqual(uint32_t pos, uint32_t otherPos) const;
    uint32_t navigateToEndGlyph(uint32_t pos) const;

private:
    struct Vertex {
        int32_t X, Y;
        bool Curve;
    };
    struct Contour {
        uint32_t First, Count;
    };
    struct GlyphInfo {
        uint16_t Code;
        int16_t Advance;
        uint32_t Pos;
    };
    struct KerningPair {
        uint16_t First, Second;
        int32_t Adjustment;
    };

    void normalizeLastContour();
    void computeBounds(int* bounds) const;
    uint32_t edgesEnd(uint32_t pos) const;  // after a contour's count and edges
    void patchHeader();
    bool refuse(const char* what, long long value);
    void writeU16At(uint32_t pos, unsigned v);
    void writeU32At(uint32_t pos, uint32_t v);

    GMvCompactedBytes* pData;
    GMvLog* pLog;
    GMvPathDataEncoder Encoder;
    GMvPathDataDecoder Decoder;
    std::unordered_multimap<uint32_t, uint32_t> ContourSet;  // hash -> position of the count
    std::unordered_multimap<uint32_t, uint32_t> GlyphSet;    // hash -> position of the record
    std::vector<Vertex> Vertices;
    std::vector<Contour> Contours;
    std::vector<Vertex> Scratch;
    std::unordered_set<uint16_t> Codes;
    std::vector<GlyphInfo> Glyphs;
    std::vector<KerningPair> Kerning;
    uint32_t HeaderPos = 0;
    uint32_t GlyphsEnded = 0;
    uint32_t PathDataSize = 0;
    uint32_t GlyphCountPos = 0;
    bool FontOpen = false;
    bool GlyphBad = false;  // a coordinate of the open glyph was refused
    unsigned Errors = 0;
};
