#include "tools/drfx_writer.h"

#include <cstring>

namespace drfx {

void Writer::Int(int32_t v)
{
    UInt(uint32_t(v));
}

void Writer::UInt(uint32_t v)
{
    for (int i = 0; i < 4; ++i) mBytes.push_back(char((v >> (8 * i)) & 0xFFu));
}

void Writer::Float(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    UInt(bits);
}

void Writer::Bool(bool v)
{
    mBytes.push_back(v ? 1 : 0);
}

void Writer::Value(const Vect3& v)
{
    Float(v.x);
    Float(v.y);
    Float(v.z);
}

void Writer::String(const std::string& s)
{
    uint32_t n = uint32_t(s.size());
    do {
        const uint8_t low = uint8_t(n & 0x7Fu);
        n >>= 7;
        mBytes.push_back(char(n ? (low | 0x80u) : low));
    } while (n);
    mBytes.insert(mBytes.end(), s.begin(), s.end());
}

void Writer::Tag(const char (&tag)[5])
{
    mBytes.insert(mBytes.end(), tag, tag + 4);
}

void Writer::WriteTexture(const Texture& t)
{
    String(t.type);
    if (t.type == "Animated Texture") {
        String(t.animFile);
        String(t.animName);
        Int(t.repeat);
        return;
    }
    String(t.name);
    if (t.type == "Erosion Texture") WriteEnvelope(t.erosion);
}

void Writer::WriteRenderHeader(const RenderHeader& h)
{
    String(h.effectFile);
    WriteProperty(h.colour);
    WriteProperty(h.alpha);
    WriteProperty(h.displacement);
    WriteProperty(h.hdrMultiply);
    WriteProperty(h.hdrAdd);
    Int(h.blend);
    Int(h.overrideCount ? h.countOverride : int32_t(h.textures.size()));
    for (const Texture& t : h.textures) WriteTexture(t);
}

void Writer::WriteTrailer(const Trailer& t)
{
    Int(t.lifeMode);
    Float(t.start);
    Float(t.duration);
}

void Writer::WriteBillboard(const Billboard& b)
{
    Int(b.mode);
    WriteProperty(b.width);
    WriteProperty(b.height);
    WriteProperty(b.shaderValue);
}

void Writer::BillboardNode(const RenderHeader& h, const Billboard& b, const Trailer& t)
{
    Tag("BILL");
    WriteRenderHeader(h);
    WriteBillboard(b);
    WriteTrailer(t);
}

void Writer::RingNode(const RenderHeader& h, const Ring& r, const Trailer& t)
{
    Tag("RING");
    WriteRenderHeader(h);
    Float(r.angles.x);
    Float(r.angles.y);
    Float(r.angles.z);
    WriteEnvelope(r.radius);
    WriteEnvelope(r.halfWidth);
    WriteTrailer(t);
}

void Writer::TrailNode(const RenderHeader& h, const Trail& tr, const Trailer& t)
{
    Tag("TAIL");
    WriteRenderHeader(h);
    Int(tr.mappingMode);
    Float(tr.length);
    WriteEnvelope(tr.width);
    WriteEnvelope(tr.alphaAlong);
    WriteEnvelope(tr.displacementAlong);
    WriteEnvelope(tr.colourAlong);
    WriteEnvelope(tr.widthAlong);
    WriteTrailer(t);
}

void Writer::FileHeader(const std::string& name, int32_t version, const std::string* bankXml)
{
    Tag("DRFX");
    Int(version);
    String(name);
    Bool(bankXml != nullptr);
    if (bankXml) String(*bankXml);
}

}  // namespace drfx
