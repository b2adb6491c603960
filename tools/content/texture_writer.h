#pragma once

// Writes the sample texture banks: one small DDS image per colour (32-bit,
// blue, green, red, alpha bytes, a full mip chain, every level the one
// colour, so any sampling gives it) and the bank XML that cuts the images
// into sub-textures. The texture builder (tools/content/make_textures_main.cpp) and
// the sample-data test use it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace texwriter {

struct Colour {
    uint8_t r, g, b, a;
};

struct Image {
    std::string stem;  // file stem and alias
    int size;          // width and height, a power of two
    Colour colour;
    // A vignette: clear over the middle of the screen, fading smoothly to
    // `colour` at the edges, for pictures stretched over the whole screen.
    bool vignette = false;
    // The status icons: four 32 x 32 white pictures on clear (loading, saving,
    // disconnected, and a spare cell), in a 64 x 64 image.
    bool icons = false;
};

struct SubTexture {
    std::string name, image;
    int x, y, w, h;
};

struct Bank {
    std::string path;  // as the game names it, e.g. "textures/hero/hero.xml"
    std::string name;
    std::vector<Image> images;  // stored beside the XML
    std::vector<SubTexture> textures;
};

// A square DDS of one colour with its mip chain.
std::string SolidDds(int size, Colour colour);
// A square DDS of a vignette (see Image) with its mip chain.
std::string VignetteDds(int size, Colour colour);
// A soft white dot, opaque in the middle and clear at the rim, with its mip chain.
std::string GlowDds(int size);
// The status icons' image (see Image) with its mip chain.
std::string IconsDds(int size);
// The XML of a bank.
std::string BankXml(const Bank& bank);

// The banks the game loads from data/.
const std::vector<Bank>& SampleBanks();
// Every file the builder writes under data/, by its path there.
std::map<std::string, std::string> SampleDataFiles();
// The sample level's tile pictures (tools/content/levels/sample_tiles), by file name.
std::map<std::string, std::string> SampleLevelTiles();
// The level tiles of the renderer's read-back test, by file name.
std::map<std::string, std::string> ReadbackLevelTiles();

}  // namespace texwriter
