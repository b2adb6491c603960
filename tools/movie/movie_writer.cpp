#include "tools/movie/movie_writer.h"

#include <zlib.h>

#include <algorithm>

namespace moviewriter {

int UnsignedBits(uint32_t v)
{
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

int SignedBits(int32_t v)
{
    if (v == 0) return 0;
    // Magnitude bits of the value (of its complement when negative) plus the sign.
    const uint32_t m = v < 0 ? ~uint32_t(v) : uint32_t(v);
    return UnsignedBits(m) + 1;
}

void Writer::UB(int bits, uint32_t value)
{
    for (int i = bits - 1; i >= 0; --i) {
        const uint32_t bit = i < 32 ? (value >> i) & 1u : 0u;
        pending_ = (pending_ << 1) | bit;
        if (++pendingBits_ == 8) {
            bytes_.push_back(uint8_t(pending_));
            pending_ = 0;
            pendingBits_ = 0;
        }
    }
}

void Writer::SB(int bits, int32_t value)
{
    UB(bits, uint32_t(value));
}

void Writer::Align()
{
    if (pendingBits_) UB(8 - pendingBits_, 0);
}

void Writer::U8(uint32_t v)
{
    Align();
    bytes_.push_back(uint8_t(v));
}

void Writer::U16(uint32_t v)
{
    U8(v & 0xFF);
    U8((v >> 8) & 0xFF);
}

void Writer::U32(uint32_t v)
{
    U16(v & 0xFFFF);
    U16(v >> 16);
}

void Writer::Raw(const std::vector<uint8_t>& b)
{
    Raw(b.data(), b.size());
}

void Writer::Raw(const void* data, size_t size)
{
    Align();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

void Writer::Rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax, int bits)
{
    Align();
    if (bits < 0) bits = std::max({SignedBits(xMin), SignedBits(xMax), SignedBits(yMin), SignedBits(yMax)});
    UB(5, uint32_t(bits));
    SB(bits, xMin);
    SB(bits, xMax);
    SB(bits, yMin);
    SB(bits, yMax);
    Align();
}

void Writer::WriteMatrix(const Matrix& m)
{
    Align();
    UB(1, m.hasScale);
    if (m.hasScale) {
        const int n = m.scaleBits >= 0 ? m.scaleBits : std::max(SignedBits(m.scaleX), SignedBits(m.scaleY));
        UB(5, uint32_t(n));
        SB(n, m.scaleX);
        SB(n, m.scaleY);
    }
    UB(1, m.hasRotate);
    if (m.hasRotate) {
        const int n = m.rotateBits >= 0 ? m.rotateBits : std::max(SignedBits(m.rotateSkew0), SignedBits(m.rotateSkew1));
        UB(5, uint32_t(n));
        SB(n, m.rotateSkew0);
        SB(n, m.rotateSkew1);
    }
    const int n = m.translateBits >= 0 ? m.translateBits : std::max(SignedBits(m.translateX), SignedBits(m.translateY));
    UB(5, uint32_t(n));
    if (n > 0) {
        SB(n, m.translateX);
        SB(n, m.translateY);
    }
    Align();
}

void Writer::WriteCxform(const Cxform& c, bool withAlpha)
{
    Align();
    const int channels = withAlpha ? 4 : 3;
    int n = c.bits;
    if (n < 0) {
        n = 0;
        for (int i = 0; i < channels; ++i) {
            if (c.hasMult) n = std::max(n, SignedBits(c.mult[i]));
            if (c.hasAdd) n = std::max(n, SignedBits(c.add[i]));
        }
    }
    UB(1, c.hasAdd);
    UB(1, c.hasMult);
    UB(4, uint32_t(n));
    if (c.hasMult)
        for (int i = 0; i < channels; ++i) SB(n, c.mult[i]);
    if (c.hasAdd)
        for (int i = 0; i < channels; ++i) SB(n, c.add[i]);
    Align();
}

void Writer::Rgb(uint8_t r, uint8_t g, uint8_t b)
{
    U8(r);
    U8(g);
    U8(b);
}

void Writer::Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    Rgb(r, g, b);
    U8(a);
}

void Writer::String(const std::string& s)
{
    Raw(s.data(), s.size());
    U8(0);
}

void Writer::StringWithLength(const std::string& s)
{
    U8(uint32_t(s.size()));
    Raw(s.data(), s.size());
}

void Writer::TagHeader(int code, uint32_t length, bool longForm)
{
    if (longForm || length >= 0x3F) {
        U16((uint32_t(code) << 6) | 0x3F);
        U32(length);
    } else {
        U16((uint32_t(code) << 6) | length);
    }
}

void Writer::Tag(int code, const std::vector<uint8_t>& body, bool longForm)
{
    TagHeader(code, uint32_t(body.size()), longForm);
    Raw(body);
}

std::vector<uint8_t> DoInitActionBody(uint16_t spriteId, const std::vector<uint8_t>& code)
{
    std::vector<uint8_t> body = {uint8_t(spriteId), uint8_t(spriteId >> 8)};
    body.insert(body.end(), code.begin(), code.end());
    return body;
}

void Writer::FrameLabel(const std::string& label)
{
    Writer b;
    b.String(label);
    Tag(43, b.Take());
}

void Writer::ExportAssets(const std::vector<std::pair<uint16_t, std::string>>& assets)
{
    Writer b;
    b.U16(uint32_t(assets.size()));
    for (const auto& a : assets) {
        b.U16(a.first);
        b.String(a.second);
    }
    Tag(56, b.Take());
}

void Writer::ExporterInfo(uint16_t toolVersion, uint32_t flags, uint16_t imageFormat, const std::string& prefix,
                          const std::string& swfName)
{
    Writer b;
    b.U16(toolVersion);
    if (toolVersion >= 0x10A) b.U32(flags);
    b.U16(imageFormat);
    b.StringWithLength(prefix);
    b.StringWithLength(swfName);
    Tag(1000, b.Take());
}

std::vector<uint8_t> BodyStart(const MovieHeader& header)
{
    Writer w;
    w.Rect(header.xMin, header.xMax, header.yMin, header.yMax);
    w.Align();
    w.U16(header.frameRate);
    w.U16(header.frameCount);
    return w.Take();
}

std::vector<uint8_t> MovieFile(Signature signature, uint8_t version, const std::vector<uint8_t>& body,
                               int64_t lengthOverride)
{
    static const char* const names[] = {"FWS", "CWS", "GMV", "CMV"};
    const char* name = names[int(signature)];
    std::vector<uint8_t> out(name, name + 3);
    out.push_back(version);
    const uint32_t length = lengthOverride >= 0 ? uint32_t(lengthOverride) : uint32_t(body.size() + 8);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(length >> (8 * i)));
    if (name[0] == 'C') {
        uLongf size = compressBound(uLong(body.size()));
        std::vector<uint8_t> packed(size);
        if (compress(packed.data(), &size, body.data(), uLong(body.size())) != Z_OK) return {};
        out.insert(out.end(), packed.begin(), packed.begin() + long(size));
    } else {
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

std::vector<uint8_t> SimpleMovie(Signature signature, const MovieHeader& header, const std::vector<uint8_t>& tags,
                                 uint16_t toolVersion)
{
    std::vector<uint8_t> body = BodyStart(header);
    if (signature == Signature::GMV || signature == Signature::CMV) {
        Writer w;
        w.ExporterInfo(toolVersion, 0, 3, "", "");
        const std::vector<uint8_t> e = w.Take();
        body.insert(body.end(), e.begin(), e.end());
    }
    body.insert(body.end(), tags.begin(), tags.end());
    return MovieFile(signature, 8, body);
}

void Writer::RemoveObject(uint16_t id, uint16_t depth)
{
    Writer b;
    b.U16(id);
    b.U16(depth);
    Tag(5, b.Take());
}

void Writer::RemoveObject2(uint16_t depth)
{
    Writer b;
    b.U16(depth);
    Tag(28, b.Take());
}

void Writer::SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b)
{
    Writer body;
    body.Rgb(r, g, b);
    Tag(9, body.Take());
}

std::vector<uint8_t> PlaceObjectBody(uint16_t id, uint16_t depth, const Matrix& m, const Cxform* cxform)
{
    Writer w;
    w.U16(id);
    w.U16(depth);
    w.WriteMatrix(m);
    if (cxform) {
        w.Align();
        w.WriteCxform(*cxform, false);
    }
    return w.Take();
}

namespace {

std::vector<uint8_t> PlaceBody(const Place& p, bool po3, unsigned eventBytes)
{
    Writer w;
    const uint8_t flags = uint8_t((p.hasEvents ? 0x80 : 0) | (p.hasClipDepth ? 0x40 : 0) | (p.hasName ? 0x20 : 0) |
                                  (p.hasRatio ? 0x10 : 0) | (p.hasCxform ? 0x08 : 0) | (p.hasMatrix ? 0x04 : 0) |
                                  (p.hasId ? 0x02 : 0) | (p.move ? 0x01 : 0));
    w.U8(flags);
    if (po3)
        w.U8(uint8_t((p.hasClassName ? 0x08 : 0) | (p.hasCacheAsBitmap ? 0x04 : 0) | (p.hasBlendMode ? 0x02 : 0) |
                     (p.hasFilters ? 0x01 : 0)));
    w.U16(p.depth);
    if (po3 && p.hasClassName) w.String(p.className);
    if (p.hasId) w.U16(p.id);
    if (p.hasMatrix) w.WriteMatrix(p.matrix);
    if (p.hasCxform) {
        w.Align();
        w.WriteCxform(p.cxform, true);
    }
    if (p.hasRatio) w.U16(p.ratio);
    if (p.hasName) w.String(p.name);
    if (p.hasClipDepth) w.U16(p.clipDepth);
    if (po3 && p.hasFilters) w.Raw(p.filters);
    if (po3 && p.hasBlendMode) w.U8(p.blendMode);
    if (po3 && p.hasCacheAsBitmap) w.U8(1);
    if (p.hasEvents) {
        auto bits = [&w, eventBytes](uint32_t v) {
            if (eventBytes == 2)
                w.U16(v & 0xFFFF);
            else
                w.U32(v);
        };
        w.U16(0);
        uint32_t all = 0;
        for (const ClipEvent& e : p.events) all |= e.flags;
        bits(all);
        for (const ClipEvent& e : p.events) {
            bits(e.flags);
            const bool key = (e.flags & 0x20000) != 0;
            const uint32_t size = uint32_t(e.actions.size() + (key ? 1 : 0));
            w.U32(e.sizeOverride >= 0 ? uint32_t(e.sizeOverride) : size);
            if (key) w.U8(e.key);
            w.Raw(e.actions);
        }
        bits(0);
    }
    return w.Take();
}

}  // namespace

std::vector<uint8_t> PlaceObject2Body(const Place& p, uint8_t version)
{
    return PlaceBody(p, false, version < 6 ? 2 : 4);
}

std::vector<uint8_t> PlaceObject3Body(const Place& p)
{
    return PlaceBody(p, true, 4);
}

std::vector<uint8_t> DefineSpriteBody(uint16_t id, uint16_t frames, const std::vector<uint8_t>& tags)
{
    Writer w;
    w.U16(id);
    w.U16(frames);
    w.Raw(tags);
    return w.Take();
}

}  // namespace moviewriter
