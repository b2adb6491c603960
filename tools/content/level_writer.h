#pragma once

// Compiles a readable level description into the level's binary files
// (.slev, .vlev, .tlev), its level script and its two archives. The level
// builder, the tests and the benchmark build their levels with it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class LuaObject;

namespace levelwriter {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

struct Segment {
    Point start, end;
    bool oneSided = false;
    std::vector<std::string> tags;
};

struct ShimmyTrack {
    std::vector<Point> points;                   // at least two
    std::vector<std::vector<std::string>> tags;  // one tag list per segment (may be shorter)
};

struct PathPoint {
    std::string type = "Linear";  // the first point's type is ignored
    Point at;
    float easeIn = 0.0f, easeOut = 0.0f, duration = 1.0f;
};

struct Platform {
    std::string name, animation, kind = "Bar", playMode = "Ping-Pong";
    uint32_t width = 0, height = 0;
    bool startEnabled = true;
    std::string tags;
    std::vector<PathPoint> points;
};

struct Element {
    std::string texture;  // version 9: the path; versions 7 and 8: the file name
    uint32_t hash = 0;    // version 9 only; 0 takes the hash of the texture's file name without extension
    int32_t x = 0, y = 0;
    int32_t column = 0, row = 0;  // version 9 only
};

struct Grid {
    int32_t gridId = 0;  // version 9 only
    Point cellSize{512.0f, 512.0f};
    std::vector<Element> elements;
};

struct LoopTile {
    Grid grid;
    int32_t weight = 1;
    uint32_t edges[4] = {0, 0, 0, 0};  // +x, -x, +y, -y
};

struct Layer {
    int32_t width = 0, height = 0, depth = 0;
    float distance = 0.0f;
    bool loop = false;
    Grid grid;  // a plain layer
    int32_t tileWidth = 0, tileHeight = 0, formation = 2, startTile = 0;
    std::vector<LoopTile> tiles;  // a looping layer
};

// A property value: 1 bool, 2 float, 3 unsigned integer, 4 string.
struct Property {
    std::string name;  // stored as its hash
    uint32_t type = 2;
    float number = 0.0f;
    uint32_t integer = 0;  // the bool or unsigned value
    std::string text;
};

// A property region: 0 lerp (four corner collections: bottom-left,
// bottom-right, top-left, top-right), 1 constant (one collection), 2 group
// (members; its own box is not used).
struct Region {
    uint32_t type = 1;
    int32_t left = 0, bottom = 0, right = 0, top = 0;
    std::vector<Property> properties;
    std::vector<Property> corners[4];
    std::vector<Region> members;
};

struct Level {
    std::string name;
    uint32_t simVersion = 7;
    uint32_t vizVersion = 9;
    int32_t width = 0, height = 0;
    std::vector<Segment> segments;
    std::string cinematic;
    float hdrMultiplier = 1.0f, hdrStdDev = 1.0f, minZoom = 0.5f, maxZoom = 2.0f;
    std::vector<Point> swingPoints;
    std::vector<std::pair<Point, Point>> wallRuns;
    std::vector<ShimmyTrack> shimmyTracks;
    std::vector<Region> hdrRegions, hslRegions;
    std::vector<Platform> platforms;
    std::vector<Layer> layers;
    std::vector<std::string> tutorials;
    std::string script;                         // the level script; none when empty
    std::map<std::string, std::string> extras;  // further files of data.zip (e.g. "vertex_buffers")
    std::map<std::string, std::string> tiles;   // files of tiles.zip
};

// A property region set: version 1, one batch of the regions (when there are
// any) and the closing 0 batch.
void WriteRegionSet(std::vector<char>& out, const std::vector<Region>& regions);

std::vector<char> BuildSlev(const Level& level);
std::vector<char> BuildVlev(const Level& level);
std::vector<char> BuildTlev(const Level& level);

// The "vertex_buffers" file of the level's tiles: one entry per element of
// every layer (looping tiles included), keyed by the element's hash, its
// geometry the element's cell for both passes. A later entry of the same key
// replaces an earlier one, so elements that share a hash share a cell.
std::string BuildVertexBuffers(const Level& level);

// Every file of data.zip by its name: the three level files, the script and the extras.
std::map<std::string, std::string> DataFiles(const Level& level);

// Writes <folder>/tiles.zip and <folder>/data.zip (the folder must exist).
bool WriteArchives(const Level& level, const std::string& folder);

// Reads the description table "Level" of a state that ran the description
// file; false, with `error` set, when a required field is missing or the
// looping tiles fail CheckLoopTiles. A loop tile's cell defaults to the
// layer's tile size, a plain layer's to 512 x 512.
bool ReadDescription(LuaObject& lua, Level& out, std::string& error);

// False, with `error` naming the layer and tile, when a looping layer's tile
// size is not positive or a tile's element cells leave part of the tile
// uncovered (a cell smaller than the tile draws a gap on every repeat).
bool CheckLoopTiles(const Level& level, std::string& error);

}  // namespace levelwriter
