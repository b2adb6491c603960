#include "movieplayer/fonts/compacted_font_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "movieplayer/loader/log.h"

namespace {

bool InRange(int v, int bits) { return v >= -(1 << (bits - 1)) && v <= (1 << (bits - 1)) - 1; }

constexpr int kEmptyMin = 16383;
constexpr int kEmptyMax = -16383;

}  // namespace

// ---------------------------------------------------------------- encoder

unsigned GMvPathDataEncoder::WriteUInt30(unsigned value)
{
    value &= UInt30Max;
    if (value <= 0x3F) {
        WriteU8(value << 2);
        return 1;
    }
    if (value <= 0x3FFF) {
        WriteU8((value << 2) | 1);
        WriteU8(value >> 6);
        return 2;
    }
    if (value <= 0x3FFFFF) {
        WriteU8((value << 2) | 2);
        WriteU8(value >> 6);
        WriteU8(value >> 14);
        return 3;
    }
    WriteU8((value << 2) | 3);
    WriteU8(value >> 6);
    WriteU8(value >> 14);
    WriteU8(value >> 22);
    return 4;
}

unsigned GMvPathDataEncoder::WriteUInt15(unsigned value)
{
    if (value <= 127) {
        WriteU8(value << 1);
        return 1;
    }
    WriteU8((value << 1) | 1);
    WriteU8(value >> 7);
    return 2;
}

unsigned GMvPathDataEncoder::WriteSInt15(int value)
{
    if (value >= -64 && value <= 63) {
        WriteU8(unsigned(value * 2));
        return 1;
    }
    WriteU8(unsigned(value * 2 + 1));
    WriteU8(unsigned(value >> 7));
    return 2;
}

void GMvPathDataEncoder::WriteU16(unsigned v)
{
    WriteU8(v);
    WriteU8(v >> 8);
}

void GMvPathDataEncoder::WriteU32(uint32_t v)
{
    WriteU16(v & 0xFFFF);
    WriteU16(v >> 16);
}

unsigned GMvPathDataEncoder::writeEdge(unsigned code, const int* values, unsigned count)
{
    // Code in the low 4 bits, then the values as one little-endian bit string.
    unsigned __int128 bits = code;
    unsigned shift = 4;
    const unsigned width = GMvPathDataDecoder::EdgeBits[code];
    for (unsigned i = 0; i < count; ++i, shift += width)
        bits |= (unsigned __int128)(uint32_t(values[i]) & ((1u << width) - 1)) << shift;
    const unsigned size = 1u + GMvPathDataDecoder::Sizes[code];
    for (unsigned i = 0; i < size; ++i) WriteU8(unsigned(bits >> (8 * i)) & 0xFF);
    return size;
}

unsigned GMvPathDataEncoder::WriteHLine(int dx)
{
    return writeEdge(InRange(dx, 12) ? 0 : 1, &dx, 1);
}

unsigned GMvPathDataEncoder::WriteVLine(int dy)
{
    return writeEdge(InRange(dy, 12) ? 2 : 3, &dy, 1);
}

unsigned GMvPathDataEncoder::WriteLine(int dx, int dy)
{
    const int v[2] = {dx, dy};
    unsigned code = 7;
    for (unsigned c = 4; c < 7; ++c)
        if (InRange(dx, GMvPathDataDecoder::EdgeBits[c]) && InRange(dy, GMvPathDataDecoder::EdgeBits[c])) {
            code = c;
            break;
        }
    return writeEdge(code, v, 2);
}

unsigned GMvPathDataEncoder::WriteQuad(int cdx, int cdy, int adx, int ady)
{
    const int v[4] = {cdx, cdy, adx, ady};
    const int lo = std::min(std::min(cdx, cdy), std::min(adx, ady));
    const int hi = std::max(std::max(cdx, cdy), std::max(adx, ady));
    unsigned code = 15;
    for (unsigned c = 8; c < 15; ++c)
        if (InRange(lo, GMvPathDataDecoder::EdgeBits[c]) && InRange(hi, GMvPathDataDecoder::EdgeBits[c])) {
            code = c;
            break;
        }
    return writeEdge(code, v, 4);
}

// ---------------------------------------------------------------- decoder

unsigned GMvPathDataDecoder::ReadUInt30(size_t pos, unsigned* value) const
{
    const size_t size = GetSize();
    if (pos >= size) return 0;
    const uint8_t* p = pData->data() + pos;
    const unsigned extra = p[0] & 3;
    if (size - pos < 1 + extra) return 0;
    unsigned v = p[0] >> 2;
    for (unsigned i = 1; i <= extra; ++i) v |= unsigned(p[i]) << (6 + 8 * (i - 1));
    *value = v;
    return 1 + extra;
}

unsigned GMvPathDataDecoder::ReadUInt15(size_t pos, unsigned* value) const
{
    const size_t size = GetSize();
    if (pos >= size) return 0;
    const uint8_t* p = pData->data() + pos;
    if ((p[0] & 1) == 0) {
        *value = p[0] >> 1;
        return 1;
    }
    if (size - pos < 2) return 0;
    *value = unsigned(p[0] >> 1) | (unsigned(p[1]) << 7);
    return 2;
}

unsigned GMvPathDataDecoder::ReadSInt15(size_t pos, int* value) const
{
    const size_t size = GetSize();
    if (pos >= size) return 0;
    const uint8_t* p = pData->data() + pos;
    if ((p[0] & 1) == 0) {
        *value = int(int8_t(p[0])) >> 1;
        return 1;
    }
    if (size - pos < 2) return 0;
    const int v = int(p[0] >> 1) | (int(p[1]) << 7);
    *value = (v & 0x4000) ? v - 0x8000 : v;
    return 2;
}

unsigned GMvPathDataDecoder::ReadEdge(size_t pos, int* edge) const
{
    const size_t size = GetSize();
    if (pos >= size) return 0;
    const uint8_t* p = pData->data() + pos;
    const unsigned code = p[0] & 0xF;
    const unsigned length = 1u + Sizes[code];
    if (size - pos < length) return 0;
    const unsigned width = GMvPathDataDecoder::EdgeBits[code];
    const unsigned count = GMvPathDataDecoder::EdgeValues[code];
    int values[4];
    if (length <= 8) {
        // Most records fit one 64-bit word.
        uint64_t bits = 0;
        if (size - pos >= 8 && std::endian::native == std::endian::little) {
            std::memcpy(&bits, p, 8);
            if (length < 8) bits &= (uint64_t(1) << (8 * length)) - 1;
        } else {
            for (unsigned i = 0; i < length; ++i) bits |= uint64_t(p[i]) << (8 * i);
        }
        for (unsigned i = 0; i < count; ++i)
            values[i] = int(int64_t(bits << (64 - 4 - (i + 1) * width)) >> (64 - width));
    } else {
        unsigned __int128 bits = 0;
        for (unsigned i = 0; i < length; ++i) bits |= (unsigned __int128)p[i] << (8 * i);
        const uint32_t mask = (1u << width) - 1, sign = 1u << (width - 1);
        for (unsigned i = 0; i < count; ++i) {
            const uint32_t raw = uint32_t(bits >> (4 + i * width)) & mask;
            values[i] = (raw & sign) ? int(raw) - int(mask) - 1 : int(raw);
        }
    }
    if (code < 2) {
        edge[0] = Edge_HLine, edge[1] = values[0];
    } else if (code < 4) {
        edge[0] = Edge_VLine, edge[1] = values[0];
    } else if (code < 8) {
        edge[0] = Edge_Line, edge[1] = values[0], edge[2] = values[1];
    } else {
        edge[0] = Edge_Quad;
        for (unsigned i = 0; i < 4; ++i) edge[1 + i] = values[i];
    }
    return length;
}

bool GMvPathDataDecoder::ReadU16(size_t pos, unsigned* value) const
{
    if (pos > GetSize() || GetSize() - pos < 2) return false;
    const uint8_t* p = pData->data() + pos;
    *value = unsigned(p[0]) | (unsigned(p[1]) << 8);
    return true;
}

bool GMvPathDataDecoder::ReadS16(size_t pos, int* value) const
{
    unsigned v;
    if (!ReadU16(pos, &v)) return false;
    *value = int(int16_t(uint16_t(v)));
    return true;
}

bool GMvPathDataDecoder::ReadU32(size_t pos, uint32_t* value) const
{
    unsigned lo, hi;
    if (!ReadU16(pos, &lo) || !ReadU16(pos + 2, &hi)) return false;
    *value = uint32_t(lo) | (uint32_t(hi) << 16);
    return true;
}

// ---------------------------------------------------------------- iterator

bool GMvGlyphPathIterator::readPathHeader()
{
    if (ContoursLeft == 0 || Broken) return !Broken;
    size_t pos = NextContourPos;
    int x, y;
    unsigned v, n;
    if (pos >= Limit || !(n = Decoder.ReadSInt15(pos, &x))) return fail(), false;
    pos += n;
    if (pos >= Limit || !(n = Decoder.ReadSInt15(pos, &y))) return fail(), false;
    pos += n;
    if (pos >= Limit || !(n = Decoder.ReadUInt30(pos, &v))) return fail(), false;
    const size_t vPos = pos;
    pos += n;
    CurX = x, CurY = y;
    if ((v & 1) == 0) {
        Inline = true;
        EdgesLeft = v >> 1;
        NextEdge = pos;
        NextContourPos = pos;  // moves past the edges as they are read
    } else {
        // A shared contour points back at an earlier contour's even count.
        const size_t target = v >> 1;
        unsigned count;
        if (target >= vPos || !(n = Decoder.ReadUInt30(target, &count)) || (count & 1)) return fail(), false;
        Inline = false;
        EdgesLeft = count >> 1;
        NextEdge = target + n;
        NextContourPos = pos;
    }
    // Every edge record takes two bytes at least.
    if (NextEdge > Limit || EdgesLeft > (Limit - NextEdge) / 2) return fail(), false;
    return true;
}

bool GMvGlyphPathIterator::readEdgeChecked(int* edge)
{
    if (EdgesLeft == 0 || Broken) return false;
    int e[5];
    const unsigned n = NextEdge < Limit ? Decoder.ReadEdge(NextEdge, e) : 0;
    if (n == 0 || NextEdge + n > Limit) return fail(), false;
    NextEdge += n;
    switch (e[0]) {
    case GMvPathDataDecoder::Edge_HLine:
        CurX = add(CurX, e[1]);
        edge[0] = GMvPathDataDecoder::Edge_Line, edge[1] = CurX, edge[2] = CurY;
        break;
    case GMvPathDataDecoder::Edge_VLine:
        CurY = add(CurY, e[1]);
        edge[0] = GMvPathDataDecoder::Edge_Line, edge[1] = CurX, edge[2] = CurY;
        break;
    case GMvPathDataDecoder::Edge_Line:
        CurX = add(CurX, e[1]), CurY = add(CurY, e[2]);
        edge[0] = GMvPathDataDecoder::Edge_Line, edge[1] = CurX, edge[2] = CurY;
        break;
    default: {
        const int cx = add(CurX, e[1]), cy = add(CurY, e[2]);
        CurX = add(cx, e[3]), CurY = add(cy, e[4]);
        edge[0] = GMvPathDataDecoder::Edge_Quad, edge[1] = cx, edge[2] = cy, edge[3] = CurX, edge[4] = CurY;
        break;
    }
    }
    if (--EdgesLeft == 0 && Inline) NextContourPos = NextEdge;
    return true;
}

// ---------------------------------------------------------------- reader

void GMvCompactedFont::clear()
{
    GlyphCount = 0, GlyphTablePos = 0, KerningCount = 0, KerningTablePos = 0;
    Name.clear();
    Flags = 0, NominalSize = 0;
    Ascent = Descent = Leading = 0;
}

unsigned GMvCompactedFont::AcquireFont(unsigned pos, GMvLog* log)
{
    const size_t size = Decoder.GetSize();
    if (size < size_t(pos) + 15) return 0;
    auto refuse = [&](const char* why) {
        clear();
        if (log) log->LogError("Compacted font at offset %u: %s.\n", pos, why);
        return 0u;
    };
    const uint8_t* data = Decoder.GetData()->data();
    const void* zero = std::memchr(data + pos, 0, size - pos);
    if (!zero) return refuse("the name has no end");
    const size_t n = size_t(static_cast<const uint8_t*>(zero) - (data + pos)) + 1;
    const size_t header = size_t(pos) + n;
    if (size - header < 18) return refuse("the header lies past the data");
    unsigned flags = 0, nominal = 0;
    int ascent = 0, descent = 0, leading = 0;
    uint32_t count = 0, pathSize = 0;
    Decoder.ReadU16(header, &flags);
    Decoder.ReadU16(header + 2, &nominal);
    Decoder.ReadS16(header + 4, &ascent);
    Decoder.ReadS16(header + 6, &descent);
    Decoder.ReadS16(header + 8, &leading);
    Decoder.ReadU32(header + 10, &count);
    Decoder.ReadU32(header + 14, &pathSize);
    const uint64_t glyphTable = uint64_t(header) + 18 + pathSize;
    if (glyphTable > size || (size - glyphTable) / 8 < count) return refuse("the glyph table lies past the data");
    const uint64_t kerningCountPos = glyphTable + 8ull * count;
    unsigned kerningCount;
    const unsigned kn = Decoder.ReadUInt30(size_t(kerningCountPos), &kerningCount);
    if (!kn) return refuse("the kerning count lies past the data");
    const uint64_t kerningTable = kerningCountPos + kn;
    if ((size - kerningTable) / 6 < kerningCount) return refuse("the kerning table lies past the data");

    Name.assign(reinterpret_cast<const char*>(data + pos), n - 1);
    Flags = flags, NominalSize = nominal;
    Ascent = float(ascent), Descent = float(descent), Leading = float(leading);
    GlyphCount = count;
    GlyphTablePos = uint32_t(glyphTable);
    KerningCount = kerningCount;
    KerningTablePos = uint32_t(kerningTable);
    return unsigned(kerningTable + 6ull * kerningCount - pos);
}

int GMvCompactedFont::GetGlyphCode(unsigned glyphIndex) const
{
    unsigned code;
    if (glyphIndex >= GlyphCount || !Decoder.ReadU16(GlyphTablePos + size_t(glyphIndex) * 8, &code)) return -1;
    return int(code);
}

int GMvCompactedFont::GetGlyphAdvance(unsigned glyphIndex) const
{
    int advance;
    if (glyphIndex >= GlyphCount || !Decoder.ReadS16(GlyphTablePos + size_t(glyphIndex) * 8 + 2, &advance)) return 0;
    return advance;
}

uint32_t GMvCompactedFont::GetGlyphPos(unsigned glyphIndex) const
{
    uint32_t p;
    if (glyphIndex >= GlyphCount || !Decoder.ReadU32(GlyphTablePos + size_t(glyphIndex) * 8 + 4, &p)) return ~0u;
    return p;
}

unsigned GMvCompactedFont::GetGlyphIndex(unsigned code) const
{
    if (GlyphCount == 0) return 0xFFFFFFFFu;
    int64_t lo = 0, hi = int64_t(GlyphCount) - 1;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const unsigned c = unsigned(GetGlyphCode(unsigned(mid)));
        if (c == code) return unsigned(mid);
        if (c < code)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0xFFFFFFFFu;
}

bool GMvCompactedFont::GetKerning(unsigned first, unsigned second, int* adjustment) const
{
    const uint32_t key = (first << 16) | second;
    int64_t lo = 0, hi = int64_t(KerningCount) - 1;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const size_t at = KerningTablePos + size_t(mid) * 6;
        unsigned a = 0, b = 0;
        Decoder.ReadU16(at, &a);
        Decoder.ReadU16(at + 2, &b);
        const uint32_t k = (a << 16) | b;
        if (k == key) return Decoder.ReadS16(at + 4, adjustment);
        if (k < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return false;
}

bool GMvCompactedFont::GetGlyphShape(unsigned glyphIndex, GMvGlyphPathIterator* it) const
{
    *it = GMvGlyphPathIterator();
    it->Decoder = Decoder;
    it->Limit = GlyphTablePos;
    const uint32_t pos = GetGlyphPos(glyphIndex);
    if (pos >= GlyphTablePos) return it->fail(), false;
    size_t p = pos;
    for (int i = 0; i < 4; ++i) {
        int v;
        const unsigned n = p < it->Limit ? Decoder.ReadSInt15(p, &v) : 0;
        if (!n) return it->fail(), false;
        it->Bounds[i] = int16_t(v);
        p += n;
    }
    unsigned contours;
    const unsigned n = p < it->Limit ? Decoder.ReadUInt15(p, &contours) : 0;
    if (!n) return it->fail(), false;
    it->ContoursLeft = contours;
    it->NextContourPos = p + n;
    return it->readPathHeader();
}

bool GMvCompactedFont::GetGlyphBounds(unsigned glyphIndex, int* xmin, int* ymin, int* xmax, int* ymax) const
{
    const uint32_t pos = GetGlyphPos(glyphIndex);
    if (pos >= GlyphTablePos) return false;
    int* out[4] = {xmin, ymin, xmax, ymax};
    size_t p = pos;
    for (int i = 0; i < 4; ++i) {
        const unsigned n = p < GlyphTablePos ? Decoder.ReadSInt15(p, out[i]) : 0;
        if (!n) return false;
        p += n;
    }
    return true;
}

// ---------------------------------------------------------------- compactor

GMvFontCompactor::GMvFontCompactor(GMvCompactedBytes* data, GMvLog* log)
    : pData(data), pLog(log), Encoder(data), Decoder(data)
{
}

bool GMvFontCompactor::refuse(const char* what, long long value)
{
    ++Errors;
    if (pLog) pLog->LogError("Font compactor: %s %lld does not fit the format.\n", what, value);
    return false;
}

void GMvFontCompactor::writeU16At(uint32_t pos, unsigned v)
{
    (*pData)[pos] = uint8_t(v);
    (*pData)[pos + 1] = uint8_t(v >> 8);
}

void GMvFontCompactor::writeU32At(uint32_t pos, uint32_t v)
{
    writeU16At(pos, v & 0xFFFF);
    writeU16At(pos + 2, v >> 16);
}

bool GMvFontCompactor::StartFont(const char* name, unsigned flags, unsigned nominalSize, int ascent, int descent,
                                 int leading)
{
    FontOpen = false;
    if (flags > 0xFFFF) return refuse("font flags", flags);
    if (nominalSize == 0 || nominalSize > 0xFFFF) return refuse("nominal size", nominalSize);
    for (int v : {ascent, descent, leading})
        if (v < -32768 || v > 32767) return refuse("line metric", v);
    if (pData->size() > (1u << 29)) return refuse("array size", (long long)pData->size());
    if (name) pData->insert(pData->end(), name, name + std::strlen(name));
    Encoder.WriteU8(0);
    HeaderPos = uint32_t(pData->size());
    Encoder.WriteU16(flags);
    Encoder.WriteU16(nominalSize);
    Encoder.WriteU16(unsigned(ascent) & 0xFFFF);
    Encoder.WriteU16(unsigned(descent) & 0xFFFF);
    Encoder.WriteU16(unsigned(leading) & 0xFFFF);
    GlyphCountPos = uint32_t(pData->size());
    Encoder.WriteU32(0);
    Encoder.WriteU32(0);
    Codes.clear();
    Glyphs.clear();
    Kerning.clear();
    GlyphsEnded = 0;
    PathDataSize = 0;
    FontOpen = true;
    return true;
}

void GMvFontCompactor::StartGlyph()
{
    Vertices.clear();
    Contours.clear();
    GlyphBad = false;
}

void GMvFontCompactor::MoveTo(int x, int y)
{
    if (!Contours.empty()) normalizeLastContour();
    if (!GMvPathDataEncoder::FitsSInt15(x) || !GMvPathDataEncoder::FitsSInt15(y)) {
        GlyphBad = true;
        refuse("coordinate", GMvPathDataEncoder::FitsSInt15(x) ? y : x);
    }
    Contours.push_back(Contour{uint32_t(Vertices.size()), 1});
    Vertices.push_back(Vertex{x, y, false});
}

void GMvFontCompactor::LineTo(int x, int y)
{
    if (Contours.empty()) return;  // an outline starts with MoveTo
    const Vertex& last = Vertices.back();
    if (last.X == x && last.Y == y) return;
    if (!GMvPathDataEncoder::FitsSInt15(x) || !GMvPathDataEncoder::FitsSInt15(y)) {
        GlyphBad = true;
        refuse("coordinate", GMvPathDataEncoder::FitsSInt15(x) ? y : x);
    }
    Vertices.push_back(Vertex{x, y, false});
    ++Contours.back().Count;
}

void GMvFontCompactor::QuadTo(int cx, int cy, int ax, int ay)
{
    if (Contours.empty()) return;
    const Vertex& last = Vertices.back();
    const int64_t cross = int64_t(last.X - ax) * (cy - ay) + int64_t(ay - last.Y) * (cx - ax);
    if (cross >= -5 && cross <= 5) {
        LineTo(ax, ay);
        return;
    }
    for (int v : {cx, cy, ax, ay})
        if (!GMvPathDataEncoder::FitsSInt15(v)) {
            GlyphBad = true;
            refuse("coordinate", v);
            break;
        }
    Vertices.push_back(Vertex{cx, cy, true});
    Vertices.push_back(Vertex{ax, ay, true});
    Contours.back().Count += 2;
}

void GMvFontCompactor::normalizeLastContour()
{
    Contour& c = Contours.back();
    const Vertex start = Vertices[c.First];
    const Vertex& last = Vertices.back();
    if (!last.Curve && last.X == start.X && last.Y == start.Y) {
        Vertices.pop_back();
        --c.Count;
    }
    if (c.Count <= 2) {
        Vertices.resize(c.First);
        Contours.pop_back();
        return;
    }
    // Start at the lowest y, then the lowest x, among the on-curve points.
    uint32_t best = 0;
    for (uint32_t k = 1; k < c.Count; ++k) {
        const Vertex& v = Vertices[c.First + k];
        if (v.Curve) {
            ++k;  // the control point and its anchor go together
            continue;
        }
        const Vertex& b = Vertices[c.First + best];
        if (v.Y < b.Y || (v.Y == b.Y && v.X < b.X)) best = k;
    }
    if (best == 0) return;
    Scratch.clear();
    Vertex first = Vertices[c.First + best];
    first.Curve = false;
    Scratch.push_back(first);
    for (uint32_t step = 1; step < c.Count; ++step) {
        const uint32_t k = (best + step) % c.Count;
        const Vertex& v = Vertices[c.First + k];
        if (v.Curve) {
            Scratch.push_back(v);
            if (step + 1 < c.Count) Scratch.push_back(Vertices[c.First + (k + 1) % c.Count]);
            ++step;
            continue;
        }
        const Vertex& prev = Scratch.back();
        if (v.X == prev.X && v.Y == prev.Y) continue;
        Scratch.push_back(v);
    }
    Vertices.resize(c.First);
    Vertices.insert(Vertices.end(), Scratch.begin(), Scratch.end());
    c.Count = uint32_t(Scratch.size());
}

void GMvFontCompactor::computeBounds(int* b) const
{
    b[0] = b[1] = kEmptyMin;
    b[2] = b[3] = kEmptyMax;
    auto take = [b](int x, int y) {
        b[0] = std::min(b[0], x), b[1] = std::min(b[1], y);
        b[2] = std::max(b[2], x), b[3] = std::max(b[3], y);
    };
    for (const Contour& c : Contours) {
        const Vertex* v = &Vertices[c.First];
        take(v[0].X, v[0].Y);
        float px = float(v[0].X), py = float(v[0].Y);
        for (uint32_t k = 1; k < c.Count; ++k) {
            if (v[k].Curve && k + 1 < c.Count) {
                const float p0[2] = {px, py}, p1[2] = {float(v[k].X), float(v[k].Y)},
                            p2[2] = {float(v[k + 1].X), float(v[k + 1].Y)};
                for (int axis = 0; axis < 2; ++axis) {
                    const float den = 2 * p1[axis] - p0[axis] - p2[axis];
                    if (den == 0) continue;
                    const float t = (p1[axis] - p0[axis]) / den;
                    if (!(t > 0 && t < 1)) continue;
                    float pt[2];
                    for (int j = 0; j < 2; ++j) {
                        const float a = p0[j] + t * (p1[j] - p0[j]);
                        const float bb = p1[j] + t * (p2[j] - p1[j]);
                        pt[j] = a + t * (bb - a);
                    }
                    take(int(std::floor(pt[0]) + 0.5f), int(std::floor(pt[1]) + 0.5f));
                }
                ++k;
            }
            take(v[k].X, v[k].Y);
            px = float(v[k].X), py = float(v[k].Y);
        }
    }
}

uint32_t GMvFontCompactor::edgesEnd(uint32_t pos) const
{
    unsigned v = 0;
    unsigned n = Decoder.ReadUInt30(pos, &v);
    uint32_t p = pos + n;
    if (v & 1) return p;
    int edge[5] = {};
    for (unsigned i = 0; i < (v >> 1); ++i) p += Decoder.ReadEdge(p, edge);
    return p;
}

uint32_t GMvFontCompactor::ComputePathHash(uint32_t pos) const
{
    unsigned v = 0;
    const uint32_t begin = pos + Decoder.ReadUInt30(pos, &v);
    const uint32_t end = edgesEnd(pos);
    uint32_t h = 0;
    for (uint32_t p = begin; p < end; ++p) h = (h * 33) ^ (*pData)[p];
    return h;
}

bool GMvFontCompactor::PathsEqual(uint32_t pos, uint32_t otherPos) const
{
    unsigned a = 0, b = 0;
    const unsigned na = Decoder.ReadUInt30(pos, &a), nb = Decoder.ReadUInt30(otherPos, &b);
    if (a != b || (a & 1)) return false;
    const uint32_t endA = edgesEnd(pos), endB = edgesEnd(otherPos);
    if (endA - (pos + na) != endB - (otherPos + nb)) return false;
    return std::memcmp(pData->data() + pos + na, pData->data() + otherPos + nb, endA - (pos + na)) == 0;
}

uint32_t GMvFontCompactor::navigateToEndGlyph(uint32_t pos) const
{
    uint32_t p = pos;
    int s = 0;
    for (int i = 0; i < 4; ++i) p += Decoder.ReadSInt15(p, &s);
    unsigned contours = 0;
    p += Decoder.ReadUInt15(p, &contours);
    for (unsigned c = 0; c < contours; ++c) {
        p += Decoder.ReadSInt15(p, &s);
        p += Decoder.ReadSInt15(p, &s);
        p = edgesEnd(p);
    }
    return p;
}

uint32_t GMvFontCompactor::ComputeGlyphHash(uint32_t pos) const
{
    const uint32_t end = navigateToEndGlyph(pos);
    uint32_t h = 0;
    for (uint32_t p = pos; p < end; ++p) h = (h * 33) ^ (*pData)[p];
    return h;
}

bool GMvFontCompactor::GlyphsEqual(uint32_t pos, uint32_t otherPos) const
{
    const uint32_t endA = navigateToEndGlyph(pos), endB = navigateToEndGlyph(otherPos);
    if (endA - pos != endB - otherPos) return false;
    return std::memcmp(pData->data() + pos, pData->data() + otherPos, endA - pos) == 0;
}

void GMvFontCompactor::patchHeader()
{
    writeU32At(GlyphCountPos, GlyphsEnded);
    writeU32At(GlyphCountPos + 4, PathDataSize);
}

bool GMvFontCompactor::EndGlyph(bool merge)
{
    if (!FontOpen) return refuse("glyph outside a font", GlyphsEnded);
    if (!Contours.empty()) normalizeLastContour();
    const uint32_t start = uint32_t(pData->size());
    bool ok = !GlyphBad;
    if (ok && Contours.size() > 32767) ok = refuse("contour count", (long long)Contours.size());
    if (ok && start + 16ull * Vertices.size() + 64 > (1u << 29))
        ok = refuse("glyph data position", (long long)start);
    if (!ok) {
        // Stored as a glyph without contours so that the indices stay in step.
        Contours.clear();
        Vertices.clear();
    }

    int b[4];
    computeBounds(b);
    for (int v : b) Encoder.WriteSInt15(v);
    Encoder.WriteUInt15(unsigned(Contours.size()));
    bool newContour = false;
    for (const Contour& c : Contours) {
        const Vertex* v = &Vertices[c.First];
        Encoder.WriteSInt15(v[0].X);
        Encoder.WriteSInt15(v[0].Y);
        unsigned edges = 0;
        for (uint32_t k = 1; k < c.Count; ++k) {
            if (v[k].Curve) ++k;
            ++edges;
        }
        const uint32_t e = uint32_t(pData->size());
        Encoder.WriteUInt30(edges * 2);
        int x = v[0].X, y = v[0].Y;
        for (uint32_t k = 1; k < c.Count; ++k) {
            if (v[k].Curve && k + 1 < c.Count) {
                const Vertex& ctl = v[k];
                const Vertex& anc = v[k + 1];
                Encoder.WriteQuad(ctl.X - x, ctl.Y - y, anc.X - ctl.X, anc.Y - ctl.Y);
                x = anc.X, y = anc.Y;
                ++k;
                continue;
            }
            if (v[k].X == x)
                Encoder.WriteVLine(v[k].Y - y);
            else if (v[k].Y == y)
                Encoder.WriteHLine(v[k].X - x);
            else
                Encoder.WriteLine(v[k].X - x, v[k].Y - y);
            x = v[k].X, y = v[k].Y;
        }
        if (!merge) continue;
        const uint32_t hash = ComputePathHash(e);
        bool shared = false;
        for (auto [it, end] = ContourSet.equal_range(hash); it != end; ++it)
            if (PathsEqual(it->second, e)) {
                pData->resize(e);
                Encoder.WriteUInt30(it->second * 2 + 1);
                shared = true;
                break;
            }
        if (!shared) {
            ContourSet.emplace(hash, e);
            newContour = true;
        }
    }
    ++GlyphsEnded;
    uint32_t pos = start;
    if (merge && !newContour) {
        const uint32_t hash = ComputeGlyphHash(start);
        bool found = false;
        for (auto [it, end] = GlyphSet.equal_range(hash); it != end; ++it)
            if (GlyphsEqual(it->second, start)) {
                pData->resize(start);
                pos = it->second;
                found = true;
                break;
            }
        if (!found) GlyphSet.emplace(hash, start);
    }
    PathDataSize += uint32_t(pData->size()) - start;
    patchHeader();
    Glyphs.push_back(GlyphInfo{uint16_t(GlyphsEnded - 1), 0, pos});
    return ok;
}

bool GMvFontCompactor::EndGlyph(unsigned code, int advance, bool merge)
{
    const bool ok = EndGlyph(merge);
    return AssignGlyphInfo(GlyphsEnded - 1, code, advance) && ok;
}

bool GMvFontCompactor::AssignGlyphInfo(unsigned glyphIndex, unsigned code, int advance)
{
    if (glyphIndex >= Glyphs.size()) return false;
    if (code > 0xFFFF) return refuse("glyph code", code);
    if (advance < -32768 || advance > 32767) return refuse("advance", advance);
    Glyphs[glyphIndex].Code = uint16_t(code);
    Glyphs[glyphIndex].Advance = int16_t(advance);
    Codes.insert(uint16_t(code));
    return true;
}

bool GMvFontCompactor::AssignGlyphCode(unsigned glyphIndex, unsigned code)
{
    if (glyphIndex >= Glyphs.size()) return false;
    if (code > 0xFFFF) return refuse("glyph code", code);
    Glyphs[glyphIndex].Code = uint16_t(code);
    Codes.insert(uint16_t(code));
    return true;
}

bool GMvFontCompactor::AssignGlyphAdvance(unsigned glyphIndex, int advance)
{
    if (glyphIndex >= Glyphs.size()) return false;
    if (advance < -32768 || advance > 32767) return refuse("advance", advance);
    Glyphs[glyphIndex].Advance = int16_t(advance);
    return true;
}

bool GMvFontCompactor::AddKerningPair(unsigned firstCode, unsigned secondCode, int adjustment)
{
    if (firstCode > 0xFFFF || secondCode > 0xFFFF) return false;
    if (!Codes.count(uint16_t(firstCode)) || !Codes.count(uint16_t(secondCode))) return false;
    if (adjustment < -32768 || adjustment > 32767) return refuse("kerning adjustment", adjustment);
    Kerning.push_back(KerningPair{uint16_t(firstCode), uint16_t(secondCode), adjustment});
    return true;
}

bool GMvFontCompactor::UpdateFlags(unsigned flags)
{
    if (!FontOpen) return false;
    if (flags > 0xFFFF) return refuse("font flags", flags);
    writeU16At(HeaderPos, flags);
    return true;
}

bool GMvFontCompactor::UpdateMetrics(int ascent, int descent, int leading)
{
    if (!FontOpen) return false;
    for (int v : {ascent, descent, leading})
        if (v < -32768 || v > 32767) return refuse("line metric", v);
    writeU16At(HeaderPos + 4, unsigned(ascent) & 0xFFFF);
    writeU16At(HeaderPos + 6, unsigned(descent) & 0xFFFF);
    writeU16At(HeaderPos + 8, unsigned(leading) & 0xFFFF);
    return true;
}

bool GMvFontCompactor::EndFont()
{
    if (!FontOpen) return false;
    for (const GlyphInfo& g : Glyphs) {
        Encoder.WriteU16(g.Code);
        Encoder.WriteU16(uint16_t(g.Advance));
        Encoder.WriteU32(g.Pos);
    }
    std::stable_sort(Kerning.begin(), Kerning.end(), [](const KerningPair& a, const KerningPair& b) {
        return a.First != b.First ? a.First < b.First : a.Second < b.Second;
    });
    Encoder.WriteUInt30(unsigned(Kerning.size()));
    for (const KerningPair& k : Kerning) {
        Encoder.WriteU16(k.First);
        Encoder.WriteU16(k.Second);
        Encoder.WriteU16(unsigned(k.Adjustment) & 0xFFFF);
    }
    FontOpen = false;
    return true;
}

void GMvFontCompactor::Clear()
{
    pData->clear();
    Vertices.clear();
    Contours.clear();
    Scratch.clear();
    Codes.clear();
    Glyphs.clear();
    Kerning.clear();
    ContourSet.clear();
    GlyphSet.clear();
    HeaderPos = GlyphsEnded = PathDataSize = GlyphCountPos = 0;
    FontOpen = false;
    Errors = 0;
}
