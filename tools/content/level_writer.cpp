#include "tools/content/level_writer.h"

#include <algorithm>
#include <cstdio>

#include "foundation/binary_stream.h"
#include "foundation/file_util.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"

namespace levelwriter {

namespace {

constexpr uint32_t kMagic = 0x4C45564C;  // "LVEL"

void WriteTags(BinaryWriter& w, const std::vector<std::string>& tags)
{
    w.Write(int32_t(tags.size()));
    for (const std::string& tag : tags) w.Write(uint32_t(Util::HashI(tag.c_str())));
}

void WritePoint(BinaryWriter& w, const Point& p)
{
    w.Write(p.x);
    w.Write(p.y);
}

uint32_t ElementHash(const Element& e)
{
    const std::string name = FileUtil::RemoveExtension(FileUtil::ExtractFilename(e.texture.c_str()).c_str());
    return e.hash ? e.hash : uint32_t(Util::Hash(name.c_str()));
}

void WriteGrid(BinaryWriter& w, unsigned version, const Grid& grid)
{
    if (version >= 9) {
        w.Write(grid.gridId);
        WritePoint(w, grid.cellSize);
    }
    w.Write(uint32_t(grid.elements.size()));
    for (const Element& e : grid.elements) {
        w.Write(e.texture);
        if (version >= 9) {
            w.Write(ElementHash(e));
            w.Write(e.x);
            w.Write(e.y);
            w.Write(e.column);
            w.Write(e.row);
        } else {
            w.Write(e.x);
            w.Write(e.y);
            w.Write(uint8_t(0));
        }
    }
}

void WriteCollection(BinaryWriter& w, const std::vector<Property>& properties)
{
    w.Write(uint32_t(properties.size()));
    for (const Property& p : properties) {
        w.Write(uint32_t(Util::HashI(p.name.c_str())));
        w.Write(p.type);
        switch (p.type) {
            case 1:
                w.Write(uint8_t(p.integer ? 1 : 0));
                break;
            case 2:
                w.Write(p.number);
                break;
            case 3:
                w.Write(p.integer);
                break;
            case 4:
                w.Write(p.text);
                break;
            default:
                break;
        }
    }
}

void WriteRegion(BinaryWriter& w, const Region& r)
{
    w.Write(r.type);
    w.Write(r.bottom);
    w.Write(r.left);
    w.Write(r.right);
    w.Write(r.top);
    if (r.type == 1) {
        WriteCollection(w, r.properties);
    } else if (r.type == 0) {
        for (const auto& corner : r.corners) WriteCollection(w, corner);
    } else if (r.type == 2) {
        w.Write(int32_t(r.members.size()));
        for (const Region& member : r.members) WriteRegion(w, member);
    }
}

// ----- description reading -------------------------------------------------

float Number(LuaObject& lua, const char* key, float fallback)
{
    double v = 0.0;
    return lua.GetNumber(key, v) ? float(v) : fallback;
}

int32_t Int(LuaObject& lua, const char* key, int32_t fallback)
{
    double v = 0.0;
    return lua.GetNumber(key, v) ? int32_t(v) : fallback;
}

std::string String(LuaObject& lua, const char* key, const std::string& fallback = std::string())
{
    std::string s;
    return lua.GetString(key, s) ? s : fallback;
}

bool Bool(LuaObject& lua, const char* key, bool fallback)
{
    bool b = false;
    return lua.GetBool(key, b) ? b : fallback;
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c == ' ' || c == '\t' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

Point ReadPoint(LuaObject& lua)
{
    return Point{Number(lua, "x", 0.0f), Number(lua, "y", 0.0f)};
}

// Calls `each` with every table of the array field `key`, that table current.
template <class F>
void ForEach(LuaObject& lua, const char* key, F each)
{
    if (!lua.PushTable(key)) return;
    const int n = lua.GetCurrentTableSize();
    for (int i = 1; i <= n; ++i) {
        if (!lua.PushTable(unsigned(i))) continue;
        each(lua);
        lua.PopTable();
    }
    lua.PopTable();
}

std::vector<Property> ReadProperties(LuaObject& lua, const char* key)
{
    std::vector<Property> out;
    ForEach(lua, key, [&](LuaObject& t) {
        Property p;
        p.name = String(t, "name");
        double number = 0.0;
        bool flag = false;
        if (t.GetBool("bool", flag)) {
            p.type = 1;
            p.integer = flag ? 1 : 0;
        } else if (t.GetNumber("uint", number)) {
            p.type = 3;
            p.integer = uint32_t(int64_t(number));
        } else if (t.GetString("string", p.text)) {
            p.type = 4;
        } else {
            p.type = 2;
            p.number = Number(t, "float", 0.0f);
        }
        out.push_back(p);
    });
    return out;
}

// Kinds: "constant", "lerp" (corner lists bottomLeft, bottomRight, topLeft,
// topRight) and "group" (members); groups nest at most 8 deep.
Region ReadRegion(LuaObject& lua, int depth)
{
    Region r;
    const std::string kind = String(lua, "kind", "constant");
    r.type = kind == "lerp" ? 0 : kind == "group" ? 2 : 1;
    r.left = Int(lua, "left", 0);
    r.bottom = Int(lua, "bottom", 0);
    r.right = Int(lua, "right", 0);
    r.top = Int(lua, "top", 0);
    r.properties = ReadProperties(lua, "properties");
    const char* corners[4] = {"bottomLeft", "bottomRight", "topLeft", "topRight"};
    for (int i = 0; i < 4; ++i) r.corners[i] = ReadProperties(lua, corners[i]);
    if (depth < 8) ForEach(lua, "members", [&](LuaObject& m) { r.members.push_back(ReadRegion(m, depth + 1)); });
    return r;
}

// `cell` is the cell size when the description gives none.
Grid ReadGrid(LuaObject& lua, Point cell)
{
    Grid grid;
    grid.gridId = Int(lua, "gridId", 0);
    grid.cellSize = Point{Number(lua, "cellWidth", cell.x), Number(lua, "cellHeight", cell.y)};
    ForEach(lua, "elements", [&](LuaObject& e) {
        Element el;
        el.texture = String(e, "texture");
        el.hash = uint32_t(Int(e, "hash", 0));
        el.x = Int(e, "x", 0);
        el.y = Int(e, "y", 0);
        el.column = Int(e, "column", 0);
        el.row = Int(e, "row", 0);
        grid.elements.push_back(el);
    });
    return grid;
}

// Whether the cells of the grid's elements cover the box [0, w] x [0, h]:
// every piece between the cells' edges has its middle inside some cell.
bool CellsCover(const Grid& grid, float w, float h)
{
    std::vector<float> xs = {0.0f, w}, ys = {0.0f, h};
    for (const Element& e : grid.elements) {
        xs.push_back(std::clamp(float(e.x), 0.0f, w));
        xs.push_back(std::clamp(float(e.x) + grid.cellSize.x, 0.0f, w));
        ys.push_back(std::clamp(float(e.y), 0.0f, h));
        ys.push_back(std::clamp(float(e.y) + grid.cellSize.y, 0.0f, h));
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        if (xs[i + 1] <= xs[i]) continue;
        const float mx = (xs[i] + xs[i + 1]) * 0.5f;
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            if (ys[j + 1] <= ys[j]) continue;
            const float my = (ys[j] + ys[j + 1]) * 0.5f;
            const bool inside = std::any_of(grid.elements.begin(), grid.elements.end(), [&](const Element& e) {
                return float(e.x) <= mx && mx < float(e.x) + grid.cellSize.x && float(e.y) <= my &&
                       my < float(e.y) + grid.cellSize.y;
            });
            if (!inside) return false;
        }
    }
    return true;
}

}  // namespace

bool CheckLoopTiles(const Level& level, std::string& error)
{
    for (size_t l = 0; l < level.layers.size(); ++l) {
        const Layer& layer = level.layers[l];
        if (!layer.loop) continue;
        if (layer.tileWidth <= 0 || layer.tileHeight <= 0) {
            error = "layer " + std::to_string(l + 1) + " loops but its tile size " + std::to_string(layer.tileWidth) +
                    " x " + std::to_string(layer.tileHeight) + " is not positive";
            return false;
        }
        for (size_t t = 0; t < layer.tiles.size(); ++t) {
            const Grid& grid = layer.tiles[t].grid;
            // A tile without elements is an authored gap.
            if (grid.elements.empty() || CellsCover(grid, float(layer.tileWidth), float(layer.tileHeight))) continue;
            error = "layer " + std::to_string(l + 1) + ", tile " + std::to_string(t + 1) + ": its cells of " +
                    std::to_string(int(grid.cellSize.x)) + " x " + std::to_string(int(grid.cellSize.y)) +
                    " leave part of the " + std::to_string(layer.tileWidth) + " x " +
                    std::to_string(layer.tileHeight) + " tile empty, which would draw as a gap on every repeat";
            return false;
        }
    }
    return true;
}

std::string BuildVertexBuffers(const Level& level)
{
    std::vector<const Grid*> grids;
    for (const Layer& layer : level.layers) {
        grids.push_back(&layer.grid);
        for (const LoopTile& tile : layer.tiles) grids.push_back(&tile.grid);
    }
    std::vector<char> out;
    BinaryWriter w(out);
    uint32_t count = 0;
    for (const Grid* grid : grids) count += uint32_t(grid->elements.size());
    w.Write(count);
    for (const Grid* grid : grids) {
        for (const Element& e : grid->elements) {
            // The cell at the element, in layer coordinates; the same triangles lay depth.
            const float x0 = float(e.x), y0 = float(e.y);
            const float x1 = x0 + grid->cellSize.x, y1 = y0 + grid->cellSize.y;
            const float quad[6][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1},
                                      {x0, y0, 0, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
            w.Write(ElementHash(e));
            for (int pass = 0; pass < 2; ++pass) {
                w.Write(int32_t(6));
                for (const auto& v : quad)
                    for (float f : v) w.Write(f);
            }
        }
    }
    return std::string(out.begin(), out.end());
}

void WriteRegionSet(std::vector<char>& out, const std::vector<Region>& regions)
{
    BinaryWriter w(out);
    w.Write(uint32_t(1));
    if (!regions.empty()) {
        w.Write(int32_t(regions.size()));
        for (const Region& r : regions) WriteRegion(w, r);
    }
    w.Write(int32_t(0));
}

std::vector<char> BuildSlev(const Level& level)
{
    std::vector<char> out;
    BinaryWriter w(out);
    w.Write(kMagic);
    w.Write(level.simVersion);
    w.Write(level.width);
    w.Write(level.height);
    w.Write(uint32_t(level.segments.size()));
    for (const Segment& s : level.segments) {
        WritePoint(w, s.start);
        WritePoint(w, s.end);
        w.Write(s.oneSided);
        WriteTags(w, s.tags);
    }
    w.Write(level.cinematic);
    w.Write(level.hdrMultiplier);
    w.Write(level.hdrStdDev);
    w.Write(level.minZoom);
    w.Write(level.maxZoom);
    w.Write(uint32_t(level.swingPoints.size()));
    for (const Point& p : level.swingPoints) WritePoint(w, p);
    w.Write(uint32_t(level.wallRuns.size()));
    for (const auto& [a, b] : level.wallRuns) {
        WritePoint(w, a);
        WritePoint(w, b);
    }
    w.Write(uint32_t(level.shimmyTracks.size()));
    for (const ShimmyTrack& t : level.shimmyTracks) {
        w.Write(uint32_t(t.points.size()));
        for (size_t i = 0; i + 1 < t.points.size(); ++i) {
            WritePoint(w, t.points[i]);
            WriteTags(w, i < t.tags.size() ? t.tags[i] : std::vector<std::string>());
        }
        if (!t.points.empty()) WritePoint(w, t.points.back());
    }
    WriteRegionSet(out, level.hdrRegions);
    WriteRegionSet(out, level.hslRegions);
    w.Write(uint32_t(level.platforms.size()));
    for (const Platform& p : level.platforms) {
        w.Write(p.name);
        w.Write(p.animation);
        w.Write(p.kind);
        w.Write(p.playMode);
        w.Write(p.width);
        w.Write(p.height);
        w.Write(p.startEnabled);
        w.Write(p.tags);
        w.Write(uint32_t(p.points.size()));
        for (const PathPoint& pt : p.points) {
            w.Write(pt.type);
            WritePoint(w, pt.at);
            w.Write(pt.easeIn);
            w.Write(pt.easeOut);
            w.Write(pt.duration);
        }
    }
    return out;
}

std::vector<char> BuildVlev(const Level& level)
{
    std::vector<char> out;
    BinaryWriter w(out);
    w.Write(kMagic);
    w.Write(level.vizVersion);
    w.Write(int32_t(level.layers.size()));
    for (const Layer& layer : level.layers) {
        w.Write(layer.width);
        w.Write(layer.height);
        w.Write(layer.depth);
        w.Write(layer.distance);
        w.Write(layer.loop);
        if (!layer.loop) {
            WriteGrid(w, level.vizVersion, layer.grid);
            continue;
        }
        w.Write(layer.tileWidth);
        w.Write(layer.tileHeight);
        w.Write(layer.formation);
        w.Write(int32_t(layer.tiles.size()));
        for (const LoopTile& tile : layer.tiles) {
            WriteGrid(w, level.vizVersion, tile.grid);
            w.Write(tile.weight);
            for (uint32_t edge : tile.edges) w.Write(edge);
        }
        w.Write(layer.startTile);
    }
    return out;
}

std::vector<char> BuildTlev(const Level& level)
{
    std::vector<char> out;
    BinaryWriter w(out);
    w.Write(int32_t(level.tutorials.size()));
    for (const std::string& name : level.tutorials) w.Write(name);
    return out;
}

std::map<std::string, std::string> DataFiles(const Level& level)
{
    auto text = [](const std::vector<char>& v) { return std::string(v.begin(), v.end()); };
    std::map<std::string, std::string> files = level.extras;
    files[level.name + ".slev"] = text(BuildSlev(level));
    files[level.name + ".vlev"] = text(BuildVlev(level));
    files[level.name + ".tlev"] = text(BuildTlev(level));
    if (!level.script.empty()) files[level.name + ".lua"] = level.script;
    return files;
}

bool WriteArchives(const Level& level, const std::string& folder)
{
    auto write = [](const std::string& path, const std::map<std::string, std::string>& files) {
        ZipSaver zip(nullptr);
        if (!zip.NewZipFile(path.c_str())) return false;
        for (const auto& [name, bytes] : files)
            if (!zip.AppendFile(static_cast<const void*>(bytes.data()), name.c_str(), unsigned(bytes.size()), true))
                return false;
        return true;
    };
    return write(folder + "/tiles.zip", level.tiles) && write(folder + "/data.zip", DataFiles(level));
}

bool ReadDescription(LuaObject& lua, Level& out, std::string& error)
{
    if (!lua.PushTable("Level")) {
        error = "no table Level";
        return false;
    }
    out = Level();
    out.name = String(lua, "name");
    if (out.name.empty()) {
        error = "Level.name is missing";
        lua.PopTable();
        return false;
    }
    out.simVersion = uint32_t(Int(lua, "simVersion", 7));
    out.vizVersion = uint32_t(Int(lua, "vizVersion", 9));
    out.width = Int(lua, "width", 0);
    out.height = Int(lua, "height", 0);
    out.cinematic = String(lua, "cinematic");
    out.hdrMultiplier = Number(lua, "hdrMultiplier", 1.0f);
    out.hdrStdDev = Number(lua, "hdrStdDev", 1.0f);
    out.minZoom = Number(lua, "minZoom", 0.5f);
    out.maxZoom = Number(lua, "maxZoom", 2.0f);
    out.script = String(lua, "script");
    out.tutorials = Words(String(lua, "tutorials"));
    ForEach(lua, "segments", [&](LuaObject& t) {
        Segment s;
        s.start = Point{Number(t, "x1", 0), Number(t, "y1", 0)};
        s.end = Point{Number(t, "x2", 0), Number(t, "y2", 0)};
        s.oneSided = Bool(t, "oneSided", false);
        s.tags = Words(String(t, "tags"));
        out.segments.push_back(s);
    });
    ForEach(lua, "swingPoints", [&](LuaObject& t) { out.swingPoints.push_back(ReadPoint(t)); });
    ForEach(lua, "wallRuns", [&](LuaObject& t) {
        out.wallRuns.push_back(
            {Point{Number(t, "x1", 0), Number(t, "y1", 0)}, Point{Number(t, "x2", 0), Number(t, "y2", 0)}});
    });
    ForEach(lua, "shimmyTracks", [&](LuaObject& t) {
        ShimmyTrack track;
        ForEach(t, "points", [&](LuaObject& p) {
            track.points.push_back(ReadPoint(p));
            track.tags.push_back(Words(String(p, "tags")));
        });
        out.shimmyTracks.push_back(track);
    });
    ForEach(lua, "hdrRegions", [&](LuaObject& t) { out.hdrRegions.push_back(ReadRegion(t, 0)); });
    ForEach(lua, "hslRegions", [&](LuaObject& t) { out.hslRegions.push_back(ReadRegion(t, 0)); });
    ForEach(lua, "platforms", [&](LuaObject& t) {
        Platform p;
        p.name = String(t, "name");
        p.animation = String(t, "animation");
        p.kind = String(t, "kind", "Bar");
        p.playMode = String(t, "playMode", "Ping-Pong");
        p.width = uint32_t(Int(t, "width", 0));
        p.height = uint32_t(Int(t, "height", 0));
        p.startEnabled = Bool(t, "startEnabled", true);
        p.tags = String(t, "tags");
        ForEach(t, "points", [&](LuaObject& q) {
            PathPoint pt;
            pt.type = String(q, "type", "Linear");
            pt.at = ReadPoint(q);
            pt.easeIn = Number(q, "easeIn", 0.0f);
            pt.easeOut = Number(q, "easeOut", 0.0f);
            pt.duration = Number(q, "duration", 1.0f);
            p.points.push_back(pt);
        });
        out.platforms.push_back(p);
    });
    ForEach(lua, "layers", [&](LuaObject& t) {
        Layer layer;
        layer.width = Int(t, "width", 0);
        layer.height = Int(t, "height", 0);
        layer.depth = Int(t, "depth", 0);
        layer.distance = Number(t, "distance", 0.0f);
        layer.loop = Bool(t, "loop", false);
        layer.grid = ReadGrid(t, Point{512.0f, 512.0f});
        layer.tileWidth = Int(t, "tileWidth", 0);
        layer.tileHeight = Int(t, "tileHeight", 0);
        // A loop tile's cell is the tile unless the description says otherwise.
        const Point tileCell{float(layer.tileWidth), float(layer.tileHeight)};
        layer.formation = Int(t, "formation", 2);
        layer.startTile = Int(t, "startTile", 0);
        ForEach(t, "tiles", [&](LuaObject& tt) {
            LoopTile tile;
            tile.grid = ReadGrid(tt, tileCell);
            tile.weight = Int(tt, "weight", 1);
            tile.edges[0] = uint32_t(Int(tt, "edgePosX", 0));
            tile.edges[1] = uint32_t(Int(tt, "edgeNegX", 0));
            tile.edges[2] = uint32_t(Int(tt, "edgePosY", 0));
            tile.edges[3] = uint32_t(Int(tt, "edgeNegY", 0));
            layer.tiles.push_back(tile);
        });
        out.layers.push_back(layer);
    });
    lua.PopTable();
    return CheckLoopTiles(out, error);
}

}  // namespace levelwriter
