// Writes the standard effect files under data/bootstrap/shaders: the six effects of the
// device in its four render-target variants, and the bloom effect.
//
//   g++ -std=c++20 -I. -I/usr/include/mojoshader tools/content/make_effects_main.cpp tools/content/effect_writer.cpp \
//       -lmojoshader -o /tmp/make_effects
//   /tmp/make_effects data/bootstrap/shaders
//
// Every effect draws through two techniques: 0 textured quads (position,
// colour in TEXCOORD0, texture coordinate in TEXCOORD2, sampler s0 times the
// colour) and 1 flat-coloured lines and triangles (position and COLOR0). Each
// carries the parameters the device looks up for its kind. The default effect
// adds the level-tile techniques 2 to 4 and the effect particles' technique 5.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/content/effect_writer.h"

namespace {

using namespace fxwriter;

// A pixel stage that writes only its colour has it copied to every target:
// where the bloom source is the second target, the scene's draws give it
// nothing, or the bloom adds the whole scene to itself again and washes every
// colour out. `body` follows the version line.
std::string ScenePixels(bool bloomTarget, const std::string& body)
{
    if (!bloomTarget) return "ps_3_0\n" + body;
    return "ps_3_0\ndef c31, 0.0, 0.0, 0.0, 0.0\n" + body + "mov oC1, c31\n";
}

// The pixel stage of textured draws: sampler s0 times the colour in v0, the
// texture coordinate in v1.
std::string TexturedPixels(bool bloomTarget)
{
    return ScenePixels(bloomTarget,
                       "dcl_texcoord0 v0\ndcl_texcoord1 v1.xy\ndcl_2d s0\ntexld r0, v1, s0\nmul oC0, r0, v0\n");
}

Technique Textured(bool bloomTarget)
{
    Pass p;
    p.name = "P0";
    p.vertex.source =
        "vs_3_0\n"
        "dcl_position v0\ndcl_texcoord0 v1\ndcl_texcoord2 v2\n"
        "dcl_position o0\ndcl_texcoord0 o1\ndcl_texcoord1 o2\n"
        "m4x4 o0, v0, c0\nmov o1, v1\nmov o2, v2\n";
    p.vertex.symbols = {MatrixSymbol("PVW", 0)};
    p.pixel.source = TexturedPixels(bloomTarget);
    p.pixel.symbols = {SamplerSymbol("DiffuseSampler", 0)};
    return Technique{"Textured", {p}};
}

// Effect particles (PCU vertices: the packed colour in COLOR0, the texture
// coordinate in TEXCOORD0), drawn as the textured quads are.
Technique Particles(bool bloomTarget)
{
    Pass p;
    p.name = "P0";
    p.vertex.source =
        "vs_3_0\n"
        "dcl_position v0\ndcl_color v1\ndcl_texcoord0 v2\n"
        "dcl_position o0\ndcl_texcoord0 o1\ndcl_texcoord1 o2\n"
        "m4x4 o0, v0, c0\nmov o1, v1\nmov o2, v2\n";
    p.vertex.symbols = {MatrixSymbol("PVW", 0)};
    p.pixel.source = TexturedPixels(bloomTarget);
    p.pixel.symbols = {SamplerSymbol("DiffuseSampler", 0)};
    return Technique{"Particles", {p}};
}

// Deferred actors (Actor vertices: colour multiply in TEXCOORD0, colour add
// in TEXCOORD1, texture coordinate in TEXCOORD2): the sprite sits on unit 1
// (unit 0 holds the shading overlay), drawn as sprite times multiply plus add,
// through the character's "RGBTransform" (its flash, the scene's tint).
Technique ActorTextured(bool bloomTarget)
{
    Pass p;
    p.name = "P0";
    p.vertex.source =
        "vs_3_0\n"
        "dcl_position v0\ndcl_texcoord0 v1\ndcl_texcoord1 v2\ndcl_texcoord2 v3\n"
        "dcl_position o0\ndcl_texcoord0 o1\ndcl_texcoord1 o2\ndcl_texcoord2 o3\n"
        "m4x4 o0, v0, c0\nmov o1, v1\nmov o2, v2\nmov o3, v3\n";
    p.vertex.symbols = {MatrixSymbol("PVW", 0)};
    p.pixel.source = ScenePixels(bloomTarget,
                                 "dcl_texcoord0 v0\ndcl_texcoord1 v1\ndcl_texcoord2 v2.xy\ndcl_2d s1\n"
                                 "texld r0, v2, s1\nmad r1, r0, v0, v1\nm4x4 r2, r1, c0\nmov oC0, r2\n");
    p.pixel.symbols = {MatrixSymbol("RGBTransform", 0), SamplerSymbol("SpriteSampler", 1)};
    return Technique{"Actor", {p}};
}

Technique Flat()
{
    Pass p;
    p.name = "P0";
    p.vertex.source =
        "vs_3_0\n"
        "dcl_position v0\ndcl_color v1\n"
        "dcl_position o0\ndcl_color o1\n"
        "m4x4 o0, v0, c0\nmov o1, v1\n";
    p.vertex.symbols = {MatrixSymbol("PVW", 0)};
    p.pixel.source = "ps_3_0\ndcl_color v0\nmov oC0, v0\n";
    return Technique{"Flat", {p}};
}

// Level tiles (PosUV vertices: a 2D position and a texture coordinate), each
// technique in two passes: 0 lays depth, 1 draws the tile's texture through
// "RGBTransform". Both put every vertex at the layer's "TileDepth", so the two
// passes of one layer meet at the same depth.
Technique LevelTiles(const char* name, bool bloomTarget)
{
    const char* vertex =
        "vs_3_0\n"
        "dcl_position v0\ndcl_texcoord0 v1\n"
        "dcl_position o0\ndcl_texcoord0 o1\n"
        "m4x4 r0, v0, c0\nmov o0.xyw, r0\nmov o0.z, c4.x\nmov o1, v1\n";
    const std::vector<Symbol> vertexSymbols = {MatrixSymbol("PVW", 0), VectorSymbol("TileDepth", 4)};
    Pass depth;
    depth.name = "Depth";
    depth.vertex.source = vertex;
    depth.vertex.symbols = vertexSymbols;
    // The colour pass covers whatever this writes besides depth.
    depth.pixel.source = "ps_3_0\ndef c0, 0.0, 0.0, 0.0, 1.0\nmov oC0, c0\n";
    Pass colour;
    colour.name = "Colour";
    colour.vertex.source = vertex;
    colour.vertex.symbols = vertexSymbols;
    colour.pixel.source = ScenePixels(bloomTarget,
                                      "dcl_texcoord0 v0.xy\ndcl_2d s0\n"
                                      "texld r0, v0, s0\nm4x4 r1, r0, c0\nmov oC0, r1\n");
    colour.pixel.symbols = {MatrixSymbol("RGBTransform", 0), SamplerSymbol("DiffuseSampler", 0)};
    return Technique{name, {depth, colour}};
}

Effect Make(const std::vector<Param>& extra, bool bloomTarget)
{
    Effect e;
    e.params.push_back(MatrixParam("PVW", "PROJECTION_VIEW_WORLD"));
    e.params.push_back(SamplerParam("DiffuseSampler"));
    e.params.insert(e.params.end(), extra.begin(), extra.end());
    e.techniques = {Textured(bloomTarget), Flat()};
    return e;
}

Param Vector(const char* name)
{
    return VectorParam(name, nullptr);
}

Param Array(const char* name, uint32_t registers)
{
    Param p = VectorParam(name, nullptr);
    p.elements = registers;
    return p;
}

Param Matrix(const char* name)
{
    return MatrixParam(name, nullptr);
}

// The program lower-cases every path it reads, so the files are stored so.
std::filesystem::path Lower(std::string path)
{
    for (char& c : path)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return path;
}

bool WriteFile(const std::filesystem::path& root, const std::string& name, const Effect& e)
{
    const std::filesystem::path path = root / Lower(name);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!Write(e, bytes, error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// A full-screen pass over the PosUV quad: position through the matrix, the
// texture coordinate passed on, and the given pixel stage.
Pass ScreenPass(const char* name, const char* pixel, std::vector<Symbol> samplers)
{
    Pass p;
    p.name = name;
    p.vertex.source =
        "vs_3_0\n"
        "dcl_position v0\ndcl_texcoord0 v1\n"
        "dcl_position o0\ndcl_texcoord0 o1\n"
        "m4x4 o0, v0, c0\nmov o1, v1\n";
    p.vertex.symbols = {MatrixSymbol("PVW", 0)};
    p.pixel.source = pixel;
    p.pixel.symbols = std::move(samplers);
    return p;
}

// The bloom effect: "BloomProcess" reduces and blurs in three passes (each a
// four-tap box filter of unit 0), "BloomComposite" adds the blurred bloom
// (unit 2) to the colour (unit 0), "ViewBloom" shows unit 0 and "ViewSub"
// shows unit 0 minus unit 1.
Effect BloomEffect()
{
    const char* box =
        "ps_3_0\n"
        "def c1, 0.25, 0.0, 0.0, 0.0\n"
        "dcl_texcoord0 v0.xy\ndcl_2d s0\n"
        "rcp r1.x, c0.x\nrcp r1.y, c0.y\nmul r1.xy, r1.xy, c0.zz\n"
        "add r2.xy, v0.xy, r1.xy\ntexld r3, r2, s0\n"
        "sub r2.xy, v0.xy, r1.xy\ntexld r4, r2, s0\nadd r3, r3, r4\n"
        "mov r2.x, v0.x\nadd r2.y, v0.y, r1.y\ntexld r4, r2, s0\nadd r3, r3, r4\n"
        "add r2.x, v0.x, r1.x\nmov r2.y, v0.y\ntexld r4, r2, s0\nadd r3, r3, r4\n"
        "mul oC0, r3, c1.x\n";
    const std::vector<Symbol> s0 = {SamplerSymbol("Sampler0", 0)};
    Pass reduce = ScreenPass("Reduce", box, s0);
    reduce.pixel.symbols.push_back(VectorSymbol("BlurSize", 0));
    Pass horizontal = reduce, vertical = reduce;
    horizontal.name = "BlurH";
    vertical.name = "BlurV";
    const char* composite =
        "ps_3_0\n"
        "dcl_texcoord0 v0.xy\ndcl_2d s0\ndcl_2d s2\n"
        "texld r0, v0, s0\ntexld r1, v0, s2\nadd oC0, r0, r1\n";
    const char* view = "ps_3_0\ndcl_texcoord0 v0.xy\ndcl_2d s0\ntexld oC0, v0, s0\n";
    const char* sub =
        "ps_3_0\n"
        "dcl_texcoord0 v0.xy\ndcl_2d s0\ndcl_2d s1\n"
        "texld r0, v0, s0\ntexld r1, v0, s1\nsub oC0, r0, r1\n";
    Effect e;
    e.params.push_back(MatrixParam("PVW", "PROJECTION_VIEW_WORLD"));
    e.params.push_back(SamplerParam("Sampler0"));
    e.params.push_back(SamplerParam("Sampler1"));
    e.params.push_back(SamplerParam("Sampler2"));
    // rtWidth and rtHeight set by the program; the texel offset scale in z.
    e.params.push_back(VectorParam("BlurSize", nullptr, {320, 180, 1, 0}));
    e.params.push_back(VectorParam("rtWidth", nullptr));
    e.params.push_back(VectorParam("rtHeight", nullptr));
    e.params.push_back(VectorParam("fGaussianMultiplier", nullptr));
    e.params.push_back(VectorParam("fGaussianStdDev", nullptr));
    e.techniques = {
        Technique{"BloomProcess", {reduce, horizontal, vertical}},
        Technique{"BloomComposite",
                  {ScreenPass("P0", composite, {SamplerSymbol("Sampler0", 0), SamplerSymbol("Sampler2", 2)})}},
        Technique{"ViewBloom", {ScreenPass("P0", view, s0)}},
        Technique{"ViewSub", {ScreenPass("P0", sub, {SamplerSymbol("Sampler0", 0), SamplerSymbol("Sampler1", 1)})}},
    };
    return e;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path root = argc > 1 ? argv[1] : "data/bootstrap/shaders";
    bool ok = true;
    for (const char* variant : {"BASE", "DEPTH", "BLOOM", "BLOOM_DEPTH"}) {
        // The variants with a bloom target draw it as their second target.
        const bool bloom = std::strncmp(variant, "BLOOM", 5) == 0;
        Effect defaultFx = Make(
            {Vector("BloomSettings"), Array("HSLMaskSettings", 6), Vector("TileDepth"), Matrix("RGBTransform")}, bloom);
        // The device asks for level tiles by technique number: 2 for parallax
        // layers, 4 for the play plane; 3 is not asked for. Effect particles
        // are drawn with technique 5.
        defaultFx.techniques.push_back(LevelTiles("LevelTiles", bloom));
        defaultFx.techniques.push_back(LevelTiles("LevelTilesSpare", bloom));
        defaultFx.techniques.push_back(LevelTiles("LevelTilesPlayPlane", bloom));
        defaultFx.techniques.push_back(Particles(bloom));
        Effect actors =
            Make({Array("HSLMaskSettings", 6), Vector("TintInfo"), Vector("ShadingUVmadd"), Vector("ShadingUVclamp"),
                  Vector("ShadingMult"), Matrix("RGBTransform"), Vector("StencilValue"), SamplerParam("SpriteSampler")},
                 bloom);
        actors.techniques[0] = ActorTextured(bloom);
        const Effect plain = Make({}, bloom);
        const Effect fullscreen =
            Make({Vector("Center"), Vector("BlurAmount"), Vector("BlurVectorLerpMultiplier")}, bloom);
        const struct {
            const char* file;
            const Effect* effect;
        } kinds[] = {{"default.fxc", &defaultFx},  {"Actors.fxc", &actors},
                     {"Erosion.fxc", &plain},      {"ParticleAlphaErode.fxc", &plain},
                     {"Displacement.fxc", &plain}, {"FullscreenEffects.fxc", &fullscreen}};
        for (const auto& k : kinds) ok = WriteFile(root, std::string(variant) + "/" + k.file, *k.effect) && ok;
    }
    ok = WriteFile(root, "BLOOM/Bloom.fxc", BloomEffect()) && ok;
    return ok ? 0 : 1;
}
