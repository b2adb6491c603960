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

// --- particles, animation and mesh nodes ---------------------------------

void WriteEmitter(Writer& w, const Emitter& e)
{
    w.Int(e.shape);
    w.Int(e.direction);
    w.Bool(e.surfaceOnly);
    w.WriteProperty(e.radius);
    w.Float(e.halfWidth);
    w.Float(e.halfHeight);
    w.Float(e.halfDepth);
    w.Float(e.cone);
    w.Float(e.baseAngle);
    w.Float(e.polarAngle);
}

void ParticlesNode(Writer& w, const RenderHeader& h, const Particles& p, const Trailer& t)
{
    w.Tag("PTCL");
    w.WriteRenderHeader(h);
    WriteEmitter(w, p.emitter);
    w.UInt(p.overrideCount ? p.countOverride : uint32_t(p.emissionTimes.size()));
    for (float time : p.emissionTimes) w.Float(time);
    w.WriteProperty(p.speed);
    w.Value(p.acceleration);
    w.Float(p.drag);
    w.Float(p.minLife);
    w.Float(p.maxLife);
    w.WriteProperty(p.colour);
    w.Bool(p.alignToMotion);
    w.Float(p.stretch);
    w.Float(p.minSpin);
    w.Float(p.maxSpin);
    w.Float(p.minAngle);
    w.Float(p.maxAngle);
    w.WriteBillboard(p.billboard);
    w.WriteTrailer(t);
}

void AnimNode(Writer& w, const RenderHeader& h, const Anim& a, const Trailer& t)
{
    w.Tag("ANIM");
    w.WriteRenderHeader(h);
    w.WriteEnvelope(a.scaleX);
    w.WriteEnvelope(a.scaleY);
    w.String(a.file);
    w.String(a.name);
    w.Int(a.overrideCount ? a.countOverride : int32_t(a.extraFiles.size()));
    for (const std::string& f : a.extraFiles) w.String(f);
    w.WriteTrailer(t);
}

void WriteDeformer(Writer& w, const MeshDeformer& d)
{
    w.String(d.type);
    w.UInt(uint32_t(d.blocks.size()));
    for (const DeformerBlock& b : d.blocks) {
        w.String(b.name);
        w.UInt(b.floatCount);
        w.UInt(uint32_t(b.games.size()));
        for (const DeformerBlock::Game& g : b.games) {
            w.UInt(uint32_t(g.envelopes.size()));
            for (const Envelope<float>& e : g.envelopes) w.WriteEnvelope(e);
            w.UInt(uint32_t(g.constants.size()));
            for (float c : g.constants) w.Float(c);
        }
        w.Value(b.angles);
    }
}

void MeshNode(Writer& w, const RenderHeader& h, const Mesh& m, const Trailer& t)
{
    w.Tag("MESH");
    w.WriteRenderHeader(h);
    w.String(m.name);
    w.UInt(m.colourA);
    w.UInt(m.colourB);
    w.UInt(m.overrideCount ? m.countOverride : uint32_t(m.deformers.size()));
    for (const MeshDeformer& d : m.deformers) WriteDeformer(w, d);
    w.WriteTrailer(t);
}

}  // namespace drfx
