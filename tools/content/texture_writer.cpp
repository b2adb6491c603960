#include "tools/content/texture_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace texwriter {

namespace {

void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

Colour Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0xFF)
{
    return Colour{r, g, b, a};
}

const Colour kHeroColour = Rgba(0xFF, 0xB8, 0x38);
const Colour kThugColour = Rgba(0x28, 0x20, 0x50);

Bank OneImage(const std::string& path, const std::string& name, const std::string& stem, int size, Colour colour,
              std::vector<SubTexture> textures)
{
    for (SubTexture& t : textures) t.image = stem;
    return Bank{path, name, {Image{stem, size, colour}}, std::move(textures)};
}

std::map<std::string, std::string> SolidFiles(const std::vector<std::pair<std::string, Colour>>& tiles, int size)
{
    std::map<std::string, std::string> files;
    for (const auto& [name, colour] : tiles) files[name + ".dds"] = SolidDds(size, colour);
    return files;
}

// The header and the chain of mip levels, each texel from `texel(x, y, size)`.
template <class Texel>
std::string MippedDds(int size, Texel texel)
{
    int levels = 0;
    for (int s = size; s > 0; s >>= 1) ++levels;
    std::string out = "DDS ";
    Put32(out, 124);
    Put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8 | 0x20000);  // caps, height, width, pixel format, pitch, mips
    Put32(out, uint32_t(size));
    Put32(out, uint32_t(size));
    Put32(out, uint32_t(size) * 4);
    Put32(out, 0);
    Put32(out, uint32_t(levels));
    out.append(44, '\0');
    for (uint32_t v : {32u, 0x40u | 0x1u, 0u, 32u, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}) Put32(out, v);
    for (uint32_t v : {0x1000u | 0x400000u | 0x8u, 0u, 0u, 0u, 0u}) Put32(out, v);
    for (int s = size; s > 0; s >>= 1)
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                const Colour c = texel(x, y, s);
                const char bytes[4] = {char(c.b), char(c.g), char(c.r), char(c.a)};
                out.append(bytes, 4);
            }
    return out;
}

}  // namespace

std::string SolidDds(int size, Colour colour)
{
    return MippedDds(size, [&](int, int, int) { return colour; });
}

std::string VignetteDds(int size, Colour colour)
{
    // Clear over the box the flicker overlay leaves open (the middle of a
    // 1280 x 720 screen, x 295..1056, y 223..503) with a texel to spare, so
    // its four quads meet the open box without a seam; then a smooth rise.
    constexpr double kClearX = 0.34, kClearY = 0.22;
    return MippedDds(size, [&](int x, int y, int s) {
        const double u = (x + 0.5) / s - 0.5, v = (y + 0.5) / s - 0.5;
        const double dx = std::max(std::fabs(u) - kClearX, 0.0) / (0.5 - kClearX);
        const double dy = std::max(std::fabs(v) - kClearY, 0.0) / (0.5 - kClearY);
        const double t = std::min(std::sqrt(dx * dx + dy * dy), 1.0);
        const double smooth = t * t * (3.0 - 2.0 * t);
        Colour c = colour;
        c.a = uint8_t(std::lround(colour.a * smooth));
        return c;
    });
}

std::string GlowDds(int size)
{
    // White, opaque at the middle and fading out to clear at the rim: a
    // spark or flash shows as a soft round light, not as a square.
    return MippedDds(size, [](int x, int y, int s) {
        const double u = (x + 0.5) * 2.0 / s - 1.0, v = (y + 0.5) * 2.0 / s - 1.0;
        const double t = std::max(1.0 - std::sqrt(u * u + v * v), 0.0);
        return Colour{0xFF, 0xFF, 0xFF, uint8_t(std::lround(255.0 * std::min(t * 2.0, 1.0)))};
    });
}

std::string IconsDds(int size)
{
    constexpr double kPi = 3.14159265358979323846;
    return MippedDds(size, [](int x, int y, int s) {
        // Where the texel lies in its quarter of the image: u, v in -1..1.
        const int cell = (x * 2 / s) + 2 * (y * 2 / s);
        const double u = ((x + 0.5) * 2.0 / s - (x * 2 / s)) * 2.0 - 1.0;
        const double v = ((y + 0.5) * 2.0 / s - (y * 2 / s)) * 2.0 - 1.0;
        const double r = std::sqrt(u * u + v * v);
        bool on = false;
        switch (cell) {
            case 0:  // loading: a ring with a gap, as a spinner draws it
                on = r > 0.55 && r < 0.85 && std::atan2(v, u) < kPi * 0.6;
                break;
            case 1:  // saving: a ring round a dot
                on = (r > 0.6 && r < 0.85) || r < 0.3;
                break;
            case 2:  // disconnected: a cross
                on = r < 0.85 && (std::fabs(u - v) < 0.25 || std::fabs(u + v) < 0.25);
                break;
            default:
                break;
        }
        return on ? Colour{0xFF, 0xFF, 0xFF, 0xFF} : Colour{0xFF, 0xFF, 0xFF, 0x00};
    });
}

std::string BankXml(const Bank& bank)
{
    const size_t slash = bank.path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : bank.path.substr(0, slash);
    std::string xml = "<?xml version=\"1.0\" ?>\n<TextureInfo>\n";
    for (const Image& image : bank.images) {
        const std::string size = std::to_string(image.size);
        xml += "    <Image filename=\"" + folder + "/" + image.stem + ".dds\" alias=\"" + image.stem + "\" w=\"" +
               size + "\" h=\"" + size + "\" />\n";
    }
    xml += "    <Bank name=\"" + bank.name + "\">\n";
    for (const SubTexture& t : bank.textures)
        xml += "        <Texture name=\"" + t.name + "\" file=\"" + t.image + "\" x=\"" + std::to_string(t.x) +
               "\" y=\"" + std::to_string(t.y) + "\" w=\"" + std::to_string(t.w) + "\" h=\"" + std::to_string(t.h) +
               "\" HDRadd=\"0\" HDRmult=\"1\" />\n";
    xml += "    </Bank>\n</TextureInfo>\n";
    return xml;
}

const std::vector<Bank>& SampleBanks()
{
    static const std::vector<Bank> banks = [] {
        std::vector<Bank> b;
        // The renderer's status icons are white; its full-screen overlays
        // have their own pictures: the halo, drawn every frame, is a soft
        // dark vignette, clear in the middle, so the scene shows through it.
        b.push_back(Bank{"textures/globals.xml",
                         "globals",
                         {Image{"globals", 32, Rgba(0xFF, 0xFF, 0xFF)}, Image{"halo", 64, Rgba(0, 0, 0, 0x50), true},
                          // The low-health tint reddens the screen's edges and
                          // leaves its middle, where the fight is, in its colours.
                          Image{"redhalo", 64, Rgba(0xC0, 0, 0, 0x60), true},
                          Image{"blood", 16, Rgba(0x90, 0, 0, 0xC0)},
                          Image{"black", 16, Rgba(0, 0, 0)}, Image{"icons", 64, Rgba(0xFF, 0xFF, 0xFF), false, true}},
                         {{"white", "globals", 0, 0, 32, 32},
                          {"corner", "globals", 0, 0, 16, 16},
                          {"loading_icon", "icons", 0, 0, 32, 32},
                          {"saving_icon", "icons", 32, 0, 32, 32},
                          {"disconnected_icon", "icons", 0, 32, 32, 32},
                          {"bloodoverlay", "blood", 0, 0, 16, 16},
                          {"redhalooverlay", "redhalo", 0, 0, 64, 64},
                          {"halooverlay", "halo", 0, 0, 64, 64},
                          {"blackoverlay", "black", 0, 0, 16, 16}}});
        b.push_back(OneImage("textures/shadow.xml", "shadow", "shadow", 32, Rgba(0, 0, 0, 0x80),
                             {{"shadow", "", 0, 0, 32, 32}}));
        b.push_back(OneImage("textures/zoom blur.xml", "zoom blur", "zoom blur", 16, Rgba(0x80, 0x80, 0x80),
                             {{"zoomblur", "", 0, 0, 16, 16}}));
        b.push_back(OneImage("textures/splats/splats.xml", "splats", "splats", 32, Rgba(0x90, 0x10, 0x10, 0xC0),
                             {{"splat01", "", 0, 0, 16, 16},
                              {"splat02", "", 16, 0, 16, 16},
                              {"splat03", "", 0, 16, 16, 16},
                              {"splat04", "", 16, 16, 16, 16}}));
        b.push_back(OneImage("textures/shadowoverlays.xml", "shadowoverlays", "shadowoverlays", 16,
                             Rgba(0x20, 0x20, 0x20, 0x60), {{"overlay", "", 0, 0, 16, 16}}));
        // The sample character's parts (data/anims/hero.canim, from tools/content/anims/hero.txt):
        // a light gold figure with a dark visor on the side he faces.
        b.push_back(Bank{"textures/hero/hero.xml",
                         "hero",
                         {Image{"hero", 32, kHeroColour}, Image{"visor", 16, Rgba(0x30, 0x20, 0x10)}},
                         {{"head", "hero", 0, 0, 16, 16},
                          {"torso", "hero", 16, 0, 16, 16},
                          {"arm", "hero", 0, 16, 16, 16},
                          {"leg", "hero", 16, 16, 16, 16},
                          {"visor", "visor", 0, 0, 16, 16}}});
        // The enemy's parts (data/anims/thug.canim, from tools/content/anims/thug.txt):
        // a dark indigo figure, unlike the player's light gold in both hue and value.
        b.push_back(OneImage("textures/thug/thug.xml", "thug", "thug", 32, kThugColour,
                             {{"head", "", 0, 0, 16, 16},
                              {"torso", "", 16, 0, 16, 16},
                              {"arm", "", 0, 16, 16, 16},
                              {"leg", "", 16, 16, 16, 16}}));
        // The player's outfits (data/textures/characters/*.xml, from
        // tools/content/anims/*_skin.txt): the default looks as the figure does.
        b.push_back(OneImage("textures/drask/drask.xml", "drask", "drask", 32, kHeroColour,
                             {{"head", "", 0, 0, 16, 16},
                              {"torso", "", 16, 0, 16, 16},
                              {"arm", "", 0, 16, 16, 16},
                              {"leg", "", 16, 16, 16, 16}}));
        b.push_back(OneImage("textures/drask_armour/drask_armour.xml", "drask_armour", "drask_armour", 32,
                             Rgba(0xFF, 0xFF, 0xFF),
                             {{"head", "", 0, 0, 16, 16},
                              {"torso", "", 16, 0, 16, 16},
                              {"arm", "", 0, 16, 16, 16},
                              {"leg", "", 16, 16, 16, 16}}));
        // The sample level's lift (data/animations/platform_lift.canim, from tools/content/anims/platform_lift.txt).
        b.push_back(OneImage("textures/platform_lift/platform_lift.xml", "platform_lift", "platform_lift", 16,
                             Rgba(0xFF, 0xFF, 0x80), {{"lift", "", 0, 0, 16, 16}}));
        return b;
    }();
    return banks;
}

std::map<std::string, std::string> SampleDataFiles()
{
    std::map<std::string, std::string> files;
    for (const Bank& bank : SampleBanks()) {
        files[bank.path] = BankXml(bank);
        const size_t slash = bank.path.rfind('/');
        const std::string folder = bank.path.substr(0, slash);
        for (const Image& image : bank.images)
            files[folder + "/" + image.stem + ".dds"] = image.icons      ? IconsDds(image.size)
                                                        : image.vignette ? VignetteDds(image.size, image.colour)
                                                                         : SolidDds(image.size, image.colour);
    }
    // Drawn in place of an image over the size limit: magenta, so it is seen.
    files["textures/too_big.dds"] = SolidDds(16, Rgba(0xFF, 0x00, 0xFF));
    // The hit effect's flash and sparks (tools/content/fx/hit.txt).
    files["textures/spark.dds"] = GlowDds(32);
    files["textures/whitelist.txt"] = std::string();
    return files;
}

std::map<std::string, std::string> SampleLevelTiles()
{
    return SolidFiles({{"sky_a", Rgba(0x80, 0xC0, 0xFF)},
                       {"sky_b", Rgba(0xA0, 0xE0, 0xFF)},
                       {"hills", Rgba(0x60, 0xFF, 0x90)},
                       {"ground_a", Rgba(0xE0, 0xA0, 0x60)},
                       {"ground_b", Rgba(0xA0, 0x70, 0x40)},
                       // The deadly pit: a dark red chasm, unlike any ground.
                       {"pit", Rgba(0x70, 0x18, 0x20)}},
                      16);
}

std::map<std::string, std::string> ReadbackLevelTiles()
{
    return SolidFiles({{"blue", Rgba(0x00, 0x00, 0xFF)},
                       {"green", Rgba(0x00, 0xFF, 0x00)},
                       {"red", Rgba(0xFF, 0x00, 0x00)},
                       {"yellow", Rgba(0xFF, 0xFF, 0x00)}},
                      16);
}

}  // namespace texwriter
