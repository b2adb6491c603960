#pragma once

// Builds effect files (magic "DRFX", version 3) piece by piece: properties,
// envelopes, the render header with its textures and the node payloads of
// billboards, rings and trails, group nodes and whole files. Tests write
// their fixtures with it; make_fx builds effect files from a text description.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/maths.h"

namespace drfx {

using Bytes = std::vector<char>;

// An effect property: kinds 1 constant, 2 lerp, 3 keyframed; any other kind
// is written as its code alone.
template <class T>
struct Property {
    int32_t kind = 0;
    std::vector<T> values;                  // kind 1: one, kind 2: start and end
    std::vector<std::pair<float, T>> keys;  // kind 3

    static Property Absent(int32_t kind = 0) { return Property{kind, {}, {}}; }
    static Property Constant(T v) { return Property{1, {v}, {}}; }
    static Property Lerp(T a, T b) { return Property{2, {a, b}, {}}; }
    static Property Keyed(std::vector<std::pair<float, T>> keys) { return Property{3, {}, std::move(keys)}; }
};
using FloatProperty = Property<float>;
using VectorProperty = Property<Vect3>;

template <class T>
using Envelope = std::vector<std::pair<float, T>>;

struct Texture {
    std::string type = "Static Texture";  // written as given, so tests can misname it
    std::string name;                     // sub-texture name (static and erosion)
    Envelope<float> erosion;              // erosion textures
    std::string animFile;                 // animated textures
    std::string animName;
    int32_t repeat = 1;

    static Texture Static(std::string name) { return Texture{"Static Texture", std::move(name), {}, {}, {}, 1}; }
    static Texture Erosion(std::string name, Envelope<float> e)
    {
        return Texture{"Erosion Texture", std::move(name), std::move(e), {}, {}, 1};
    }
    static Texture Animated(std::string file, std::string anim, int32_t repeat)
    {
        return Texture{"Animated Texture", {}, {}, std::move(file), std::move(anim), repeat};
    }
};

struct RenderHeader {
    std::string effectFile = "default.fxc";
    VectorProperty colour = VectorProperty::Constant(Vect3(1, 1, 1));
    FloatProperty alpha = FloatProperty::Constant(1.0f);
    FloatProperty displacement = FloatProperty::Absent();
    FloatProperty hdrMultiply = FloatProperty::Absent();
    FloatProperty hdrAdd = FloatProperty::Absent();
    int32_t blend = 0;
    std::vector<Texture> textures;
    // When set, written in place of textures.size() (a lying count).
    int32_t countOverride = -1;
    bool overrideCount = false;
};

struct Trailer {
    int32_t lifeMode = 0;
    float start = 0.0f;
    float duration = 1.0f;
};

struct Billboard {
    int32_t mode = 4;
    FloatProperty width = FloatProperty::Constant(1.0f);
    FloatProperty height = FloatProperty::Constant(1.0f);
    FloatProperty shaderValue = FloatProperty::Absent();
};

struct Ring {
    Vect3 angles;
    Envelope<float> radius;
    Envelope<float> halfWidth;
};

struct Trail {
    int32_t mappingMode = 0;
    float length = 0.0f;
    Envelope<float> width;
    Envelope<float> alphaAlong;
    Envelope<float> displacementAlong;
    Envelope<Vect3> colourAlong;
    Envelope<float> widthAlong;
};

class Writer;

// --- group nodes and whole files ---------------------------------------------
// A group record is its tag, its payload and its children count; the caller
// then writes that many child records and closes the group with its trailer
// (EndGroup), so a parent's trailer follows all of its descendants.

struct Transform {  // TRAN
    Envelope<float> translation[3];
    Envelope<float> rotationZ, rotationX, rotationY;
    Envelope<float> scale[3];
};

struct Transform2D {  // TRN2
    Envelope<float> x, y, rotation;
};

struct Circular {  // CIRC
    float radius = 10.0f;
    float period = 5.0f;
    bool unused = false;
    bool reverse = false;
};

void BeginRoot(Writer& w, int32_t children);
void BeginTransform(Writer& w, const Transform& t, int32_t children);
void BeginTransform2D(Writer& w, const Transform2D& t, int32_t children);
void BeginCircular(Writer& w, const Circular& c, int32_t children);
void EndGroup(Writer& w, const Trailer& t);

// Writes the bytes to a file; false when it cannot be written.
bool SaveFile(const std::string& path, const Bytes& bytes);

// Builds an effect file from its text description (see make_fx_main.cpp);
// false with a message naming the line when the text is not understood.
bool BuildFromText(const std::string& text, Bytes& out, std::string& error);

class Writer {
public:
    void Int(int32_t v);
    void UInt(uint32_t v);
    void Float(float v);
    void Bool(bool v);
    void Value(float v) { Float(v); }
    void Value(const Vect3& v);
    // 7-bit length, then the bytes.
    void String(const std::string& s);
    void Tag(const char (&tag)[5]);
    void Raw(const Bytes& bytes) { mBytes.insert(mBytes.end(), bytes.begin(), bytes.end()); }

    template <class T>
    void WriteProperty(const Property<T>& p)
    {
        Int(p.kind);
        if (p.kind == 1 || p.kind == 2) {
            for (const T& v : p.values) Value(v);
        } else if (p.kind == 3) {
            Int(int32_t(p.keys.size()));
            for (const auto& [time, v] : p.keys) {
                Float(time);
                Value(v);
            }
        }
    }
    template <class T>
    void WriteEnvelope(const Envelope<T>& keys)
    {
        Int(int32_t(keys.size()));
        for (const auto& [time, v] : keys) {
            Float(time);
            Value(v);
        }
    }
    void WriteTexture(const Texture& t);
    void WriteRenderHeader(const RenderHeader& h);
    void WriteTrailer(const Trailer& t);
    void WriteBillboard(const Billboard& b);

    // Whole node records: tag, payload, trailer.
    void BillboardNode(const RenderHeader& h, const Billboard& b, const Trailer& t);
    void RingNode(const RenderHeader& h, const Ring& r, const Trailer& t);
    void TrailNode(const RenderHeader& h, const Trail& tr, const Trailer& t);

    // The file header up to the root record.
    void FileHeader(const std::string& name, int32_t version = 3, const std::string* bankXml = nullptr);

    const Bytes& Data() const { return mBytes; }
    Bytes Take() { return std::move(mBytes); }

private:
    Bytes mBytes;
};

// --- particles, animation and mesh nodes ---------------------------------

struct Emitter {
    int32_t shape = 0;      // 0 point, 1 circle, 2 rectangle, 3 sphere, 4 box
    int32_t direction = 0;  // 0 cone, 1 inward, 2 outward, 3 outward cone, 4 inward cone
    bool surfaceOnly = false;
    FloatProperty radius = FloatProperty::Constant(1.0f);
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float halfDepth = 0.0f;
    float cone = 0.0f;
    float baseAngle = 0.0f;
    float polarAngle = 0.0f;
};

struct Particles {
    Emitter emitter;
    std::vector<float> emissionTimes;
    // When set, written in place of emissionTimes.size() (a lying count).
    bool overrideCount = false;
    uint32_t countOverride = 0;
    FloatProperty speed = FloatProperty::Constant(1.0f);
    Vect3 acceleration;
    float drag = 0.0f;
    float minLife = 1.0f;
    float maxLife = 1.0f;
    VectorProperty colour = VectorProperty::Constant(Vect3(1, 1, 1));
    bool alignToMotion = false;
    float stretch = 0.0f;
    float minSpin = 0.0f;
    float maxSpin = 0.0f;
    float minAngle = 0.0f;
    float maxAngle = 0.0f;
    Billboard billboard;
};

struct Anim {
    Envelope<float> scaleX;
    Envelope<float> scaleY;
    std::string file;  // without folder and extension; empty for none
    std::string name;
    std::vector<std::string> extraFiles;
    bool overrideCount = false;
    int32_t countOverride = 0;
};

// One parameter block of a deformer record: the parameter's name and float
// count, its game parameters (envelopes, then constants) and three angles.
struct DeformerBlock {
    struct Game {
        std::vector<Envelope<float>> envelopes;
        std::vector<float> constants;
    };
    std::string name;
    uint32_t floatCount = 16;
    std::vector<Game> games;
    Vect3 angles;
};

struct MeshDeformer {
    std::string type = "pinch";
    std::vector<DeformerBlock> blocks;
};

struct Mesh {
    std::string name;
    uint32_t colourA = 0xFFFFFFFFu;  // 0xAARRGGBB
    uint32_t colourB = 0xFFFFFFFFu;
    std::vector<MeshDeformer> deformers;
    bool overrideCount = false;
    uint32_t countOverride = 0;
};

void WriteEmitter(Writer& w, const Emitter& e);
void WriteDeformer(Writer& w, const MeshDeformer& d);
// Whole node records: tag, payload, trailer.
void ParticlesNode(Writer& w, const RenderHeader& h, const Particles& p, const Trailer& t);
void AnimNode(Writer& w, const RenderHeader& h, const Anim& a, const Trailer& t);
void MeshNode(Writer& w, const RenderHeader& h, const Mesh& m, const Trailer& t);

}  // namespace drfx
