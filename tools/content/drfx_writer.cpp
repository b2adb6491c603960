#include "tools/content/drfx_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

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

// --- group nodes and whole files ---------------------------------------------

void BeginRoot(Writer& w, int32_t children)
{
    w.Tag("ROOT");
    w.Int(children);
}

void BeginTransform(Writer& w, const Transform& t, int32_t children)
{
    w.Tag("TRAN");
    for (const auto& e : t.translation) w.WriteEnvelope(e);
    w.WriteEnvelope(t.rotationZ);
    w.WriteEnvelope(t.rotationX);
    w.WriteEnvelope(t.rotationY);
    for (const auto& e : t.scale) w.WriteEnvelope(e);
    w.Int(children);
}

void BeginTransform2D(Writer& w, const Transform2D& t, int32_t children)
{
    w.Tag("TRN2");
    w.WriteEnvelope(t.x);
    w.WriteEnvelope(t.y);
    w.WriteEnvelope(t.rotation);
    w.Int(children);
}

void BeginCircular(Writer& w, const Circular& c, int32_t children)
{
    w.Tag("CIRC");
    w.Float(c.radius);
    w.Float(c.period);
    w.Bool(c.unused);
    w.Bool(c.reverse);
    w.Int(children);
}

void EndGroup(Writer& w, const Trailer& t)
{
    w.WriteTrailer(t);
}

bool SaveFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

namespace {

// One node of a text description before it is written.
struct TextNode {
    std::string tag;
    int line = 0;
    std::map<std::string, std::vector<std::string>> keys;  // a key may repeat (texture)
    std::vector<std::unique_ptr<TextNode>> children;
};

struct TextError {
    std::string message;
};

[[noreturn]] void Fail(int line, const std::string& what)
{
    throw TextError{"line " + std::to_string(line) + ": " + what};
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

float ParseFloat(const std::string& s, int line)
{
    char* end = nullptr;
    const float v = std::strtof(s.c_str(), &end);
    if (s.empty() || *end) Fail(line, "'" + s + "' is not a number");
    return v;
}

int32_t ParseInt(const std::string& s, int line)
{
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end) Fail(line, "'" + s + "' is not a whole number");
    return int32_t(v);
}

// A packed colour, 0xAARRGGBB.
uint32_t ParseColour(const std::string& s, int line)
{
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, 16);
    if (s.size() < 3 || s.compare(0, 2, "0x") != 0 || *end || v > 0xFFFFFFFFul)
        Fail(line, "'" + s + "' is not a colour 0xAARRGGBB");
    return uint32_t(v);
}

template <class T>
T ParseValue(const std::string& s, int line);

template <>
float ParseValue<float>(const std::string& s, int line)
{
    return ParseFloat(s, line);
}

template <>
Vect3 ParseValue<Vect3>(const std::string& s, int line)
{
    const std::vector<std::string> p = Split(s, '/');
    if (p.size() != 3) Fail(line, "'" + s + "' is not x/y/z");
    return Vect3(ParseFloat(p[0], line), ParseFloat(p[1], line), ParseFloat(p[2], line));
}

// "t@v;t@v"
template <class T>
Envelope<T> ParseEnvelope(const std::string& s, int line)
{
    Envelope<T> keys;
    if (s.empty()) return keys;
    for (const std::string& key : Split(s, ';')) {
        const std::vector<std::string> tv = Split(key, '@');
        if (tv.size() != 2) Fail(line, "'" + key + "' is not time@value");
        keys.emplace_back(ParseFloat(tv[0], line), ParseValue<T>(tv[1], line));
    }
    return keys;
}

// "none", "c:v", "l:a,b" or "k:t@v;t@v"
template <class T>
Property<T> ParseProperty(const std::string& s, int line)
{
    if (s == "none") return Property<T>::Absent();
    if (s.size() < 2 || s[1] != ':') Fail(line, "'" + s + "' is not a property (none, c:, l: or k:)");
    const std::string body = s.substr(2);
    switch (s[0]) {
        case 'c':
            return Property<T>::Constant(ParseValue<T>(body, line));
        case 'l': {
            const std::vector<std::string> ab = Split(body, ',');
            if (ab.size() != 2) Fail(line, "'" + s + "' needs two values");
            return Property<T>::Lerp(ParseValue<T>(ab[0], line), ParseValue<T>(ab[1], line));
        }
        case 'k':
            return Property<T>::Keyed(ParseEnvelope<T>(body, line));
        default:
            Fail(line, "'" + s + "' is not a property (none, c:, l: or k:)");
    }
}

// "static:name", "erosion:name:t@v;..." or "anim:file:name:repeat"
Texture ParseTexture(const std::string& s, int line)
{
    const std::vector<std::string> p = Split(s, ':');
    if (p[0] == "static" && p.size() == 2) return Texture::Static(p[1]);
    if (p[0] == "erosion" && p.size() == 3) return Texture::Erosion(p[1], ParseEnvelope<float>(p[2], line));
    if (p[0] == "anim" && p.size() == 4) return Texture::Animated(p[1], p[2], ParseInt(p[3], line));
    Fail(line, "'" + s + "' is not a texture (static:, erosion: or anim:)");
}

// Takes the keys a node reads, so that any left over are reported.
class Keys {
public:
    explicit Keys(TextNode& node) : mNode(node) {}
    bool Has(const char* key) const { return mNode.keys.count(key) != 0; }
    std::string Take(const char* key, const std::string& fallback = std::string())
    {
        auto it = mNode.keys.find(key);
        if (it == mNode.keys.end()) return fallback;
        if (it->second.size() != 1) Fail(mNode.line, std::string("'") + key + "' is given more than once");
        std::string v = it->second[0];
        mNode.keys.erase(it);
        return v;
    }
    std::vector<std::string> TakeAll(const char* key)
    {
        auto it = mNode.keys.find(key);
        if (it == mNode.keys.end()) return {};
        std::vector<std::string> v = it->second;
        mNode.keys.erase(it);
        return v;
    }
    float Float(const char* key, float fallback) { return Has(key) ? ParseFloat(Take(key), mNode.line) : fallback; }
    int32_t Int(const char* key, int32_t fallback) { return Has(key) ? ParseInt(Take(key), mNode.line) : fallback; }
    Envelope<float> Env(const char* key) { return ParseEnvelope<float>(Take(key), mNode.line); }
    void Done() const
    {
        if (!mNode.keys.empty()) Fail(mNode.line, "'" + mNode.keys.begin()->first + "' is not a key of " + mNode.tag);
    }

private:
    TextNode& mNode;
};

RenderHeader ParseHeader(Keys& k, int line)
{
    RenderHeader h;
    h.effectFile = k.Take("effect", h.effectFile);
    if (k.Has("colour")) h.colour = ParseProperty<Vect3>(k.Take("colour"), line);
    if (k.Has("alpha")) h.alpha = ParseProperty<float>(k.Take("alpha"), line);
    if (k.Has("displacement")) h.displacement = ParseProperty<float>(k.Take("displacement"), line);
    if (k.Has("hdrmul")) h.hdrMultiply = ParseProperty<float>(k.Take("hdrmul"), line);
    if (k.Has("hdradd")) h.hdrAdd = ParseProperty<float>(k.Take("hdradd"), line);
    h.blend = k.Int("blend", 0);
    for (const std::string& t : k.TakeAll("texture")) h.textures.push_back(ParseTexture(t, line));
    return h;
}

void WriteTextNode(Writer& w, TextNode& node)
{
    Keys k(node);
    const Trailer trailer{k.Int("life", 0), k.Float("start", 0.0f), k.Float("duration", 1.0f)};
    const int32_t children = int32_t(node.children.size());
    const bool group = node.tag == "ROOT" || node.tag == "TRAN" || node.tag == "TRN2" || node.tag == "CIRC";
    if (!group && children) Fail(node.line, node.tag + " cannot hold children");
    if (node.tag == "ROOT") {
        k.Done();
        BeginRoot(w, children);
    } else if (node.tag == "TRAN") {
        Transform t;
        const char* names[3][3] = {{"tx", "ty", "tz"}, {"rz", "rx", "ry"}, {"sx", "sy", "sz"}};
        for (int i = 0; i < 3; ++i) t.translation[i] = k.Env(names[0][i]);
        t.rotationZ = k.Env("rz");
        t.rotationX = k.Env("rx");
        t.rotationY = k.Env("ry");
        for (int i = 0; i < 3; ++i) t.scale[i] = k.Env(names[2][i]);
        k.Done();
        BeginTransform(w, t, children);
    } else if (node.tag == "TRN2") {
        Transform2D t{k.Env("tx"), k.Env("ty"), k.Env("rot")};
        k.Done();
        BeginTransform2D(w, t, children);
    } else if (node.tag == "CIRC") {
        Circular c;
        c.radius = k.Float("radius", c.radius);
        c.period = k.Float("period", c.period);
        c.unused = k.Int("unused", 0) != 0;
        c.reverse = k.Int("reverse", 0) != 0;
        k.Done();
        BeginCircular(w, c, children);
    } else if (node.tag == "BILL") {
        const RenderHeader h = ParseHeader(k, node.line);
        Billboard b;
        b.mode = k.Int("orient", b.mode);
        if (k.Has("width")) b.width = ParseProperty<float>(k.Take("width"), node.line);
        if (k.Has("height")) b.height = ParseProperty<float>(k.Take("height"), node.line);
        if (k.Has("shader")) b.shaderValue = ParseProperty<float>(k.Take("shader"), node.line);
        k.Done();
        w.BillboardNode(h, b, trailer);
        return;
    } else if (node.tag == "RING") {
        const RenderHeader h = ParseHeader(k, node.line);
        Ring r;
        if (k.Has("angles")) r.angles = ParseValue<Vect3>(k.Take("angles"), node.line);
        r.radius = k.Env("radius");
        r.halfWidth = k.Env("halfwidth");
        k.Done();
        w.RingNode(h, r, trailer);
        return;
    } else if (node.tag == "TAIL") {
        const RenderHeader h = ParseHeader(k, node.line);
        Trail tr;
        tr.mappingMode = k.Int("mapping", 0);
        tr.length = k.Float("length", 0.0f);
        tr.width = k.Env("width");
        tr.alphaAlong = k.Env("alphaalong");
        tr.displacementAlong = k.Env("dispalong");
        tr.colourAlong = ParseEnvelope<Vect3>(k.Take("colouralong"), node.line);
        tr.widthAlong = k.Env("widthalong");
        k.Done();
        w.TrailNode(h, tr, trailer);
        return;
    } else if (node.tag == "PTCL") {
        const RenderHeader h = ParseHeader(k, node.line);
        Particles p;
        Emitter& e = p.emitter;
        e.shape = k.Int("shape", e.shape);
        e.direction = k.Int("direction", e.direction);
        e.surfaceOnly = k.Int("surface", 0) != 0;
        if (k.Has("radius")) e.radius = ParseProperty<float>(k.Take("radius"), node.line);
        if (k.Has("halfsize")) {
            const Vect3 half = ParseValue<Vect3>(k.Take("halfsize"), node.line);
            e.halfWidth = half.x;
            e.halfHeight = half.y;
            e.halfDepth = half.z;
        }
        e.cone = k.Float("cone", e.cone);
        e.baseAngle = k.Float("baseangle", e.baseAngle);
        e.polarAngle = k.Float("polarangle", e.polarAngle);
        if (k.Has("emit"))
            for (const std::string& t : Split(k.Take("emit"), ';')) p.emissionTimes.push_back(ParseFloat(t, node.line));
        if (k.Has("speed")) p.speed = ParseProperty<float>(k.Take("speed"), node.line);
        if (k.Has("accel")) p.acceleration = ParseValue<Vect3>(k.Take("accel"), node.line);
        p.drag = k.Float("drag", p.drag);
        p.minLife = k.Float("minlife", p.minLife);
        p.maxLife = k.Float("maxlife", p.maxLife);
        if (k.Has("pcolour")) p.colour = ParseProperty<Vect3>(k.Take("pcolour"), node.line);
        p.alignToMotion = k.Int("align", 0) != 0;
        p.stretch = k.Float("stretch", p.stretch);
        p.minSpin = k.Float("minspin", p.minSpin);
        p.maxSpin = k.Float("maxspin", p.maxSpin);
        p.minAngle = k.Float("minangle", p.minAngle);
        p.maxAngle = k.Float("maxangle", p.maxAngle);
        p.billboard.mode = k.Int("orient", p.billboard.mode);
        if (k.Has("width")) p.billboard.width = ParseProperty<float>(k.Take("width"), node.line);
        if (k.Has("height")) p.billboard.height = ParseProperty<float>(k.Take("height"), node.line);
        if (k.Has("shader")) p.billboard.shaderValue = ParseProperty<float>(k.Take("shader"), node.line);
        k.Done();
        ParticlesNode(w, h, p, trailer);
        return;
    } else if (node.tag == "ANIM") {
        const RenderHeader h = ParseHeader(k, node.line);
        Anim a;
        a.scaleX = k.Env("scalex");
        a.scaleY = k.Env("scaley");
        a.file = k.Take("file");
        a.name = k.Take("name");
        a.extraFiles = k.TakeAll("extra");
        k.Done();
        AnimNode(w, h, a, trailer);
        return;
    } else if (node.tag == "MESH") {
        const RenderHeader h = ParseHeader(k, node.line);
        Mesh m;
        m.name = k.Take("mesh");
        if (m.name.empty()) Fail(node.line, "MESH needs mesh=<name>");
        m.colourA = k.Has("colour1") ? ParseColour(k.Take("colour1"), node.line) : m.colourA;
        m.colourB = k.Has("colour2") ? ParseColour(k.Take("colour2"), node.line) : m.colourB;
        k.Done();
        MeshNode(w, h, m, trailer);
        return;
    } else {
        Fail(node.line, "'" + node.tag + "' is not a node this command writes");
    }
    for (auto& child : node.children) WriteTextNode(w, *child);
    EndGroup(w, trailer);
}

}  // namespace

bool BuildFromText(const std::string& text, Bytes& out, std::string& error)
{
    try {
        std::string name;
        bool hasBank = false;
        std::string bank;
        std::unique_ptr<TextNode> root;
        std::vector<TextNode*> open;  // groups whose children follow
        const std::vector<std::string> lines = Split(text, '\n');
        for (size_t i = 0; i < lines.size(); ++i) {
            const int line = int(i + 1);
            std::string s = lines[i];
            if (!s.empty() && s.back() == '\r') s.pop_back();
            std::istringstream words(s);
            std::vector<std::string> tokens;
            for (std::string t; words >> t;) {
                if (t[0] == '#') break;
                tokens.push_back(t);
            }
            if (tokens.empty()) continue;
            if (tokens[0] == "effect") {
                if (tokens.size() != 2) Fail(line, "effect takes one name");
                name = tokens[1];
                continue;
            }
            if (tokens[0] == "bank") {
                // The bank's text runs up to a line "endbank", kept as written.
                if (tokens.size() != 1 || hasBank) Fail(line, "bank stands alone on its line, once");
                hasBank = true;
                for (++i;; ++i) {
                    if (i >= lines.size()) Fail(line, "bank without endbank");
                    std::string b = lines[i];
                    if (!b.empty() && b.back() == '\r') b.pop_back();
                    if (b.find_first_not_of(" \t") != std::string::npos &&
                        b.substr(b.find_first_not_of(" \t")) == "endbank")
                        break;
                    bank += b + "\n";
                }
                continue;
            }
            if (tokens[0] == "}") {
                if (tokens.size() != 1 || open.empty()) Fail(line, "'}' closes no group");
                open.pop_back();
                continue;
            }
            auto node = std::make_unique<TextNode>();
            node->tag = tokens[0];
            node->line = line;
            bool opens = false;
            for (size_t t = 1; t < tokens.size(); ++t) {
                if (tokens[t] == "{" && t + 1 == tokens.size()) {
                    opens = true;
                    break;
                }
                const size_t eq = tokens[t].find('=');
                if (eq == std::string::npos || eq == 0) Fail(line, "'" + tokens[t] + "' is not key=value");
                node->keys[tokens[t].substr(0, eq)].push_back(tokens[t].substr(eq + 1));
            }
            TextNode* raw = node.get();
            if (open.empty()) {
                if (root) Fail(line, "an effect has one root");
                root = std::move(node);
            } else {
                open.back()->children.push_back(std::move(node));
            }
            if (opens) open.push_back(raw);
        }
        if (!open.empty()) Fail(open.back()->line, "group not closed");
        if (name.empty()) Fail(1, "no effect name");
        if (!root) Fail(1, "no root node");
        Writer w;
        w.FileHeader(name, 3, hasBank ? &bank : nullptr);
        WriteTextNode(w, *root);
        out = w.Take();
        return true;
    } catch (const TextError& e) {
        error = e.message;
        return false;
    }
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
