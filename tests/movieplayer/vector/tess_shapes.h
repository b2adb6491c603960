#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "movieplayer/vector/compound_shape.h"

// The test shapes, built exactly as tools/reference/tess_area_reference.py builds them.
namespace tess_shapes {

struct Pt {
    float x, y;
};

struct PathDef {
    int left, right;
    std::vector<Pt> pts;
};

inline std::vector<Pt> RandomPoints(uint32_t seed, int n)
{
    uint64_t state = seed;
    auto next = [&state]() {
        state = (state * 1103515245u + 12345u) % (1ull << 31);
        return state;
    };
    std::vector<Pt> pts;
    for (int i = 0; i < n; ++i) {
        const int x = int((next() >> 8) % 2001) - 1000;
        const int y = int((next() >> 8) % 2001) - 1000;
        pts.push_back({float(x), float(y)});
    }
    return pts;
}

// Exact angular order around the origin (integer coordinates).
inline bool AngleLess(const Pt& a, const Pt& b)
{
    auto half = [](const Pt& p) { return (p.y > 0 || (p.y == 0 && p.x > 0)) ? 0 : 1; };
    if (half(a) != half(b)) return half(a) < half(b);
    const int64_t c = int64_t(a.x) * int64_t(b.y) - int64_t(a.y) * int64_t(b.x);
    if (c != 0) return c > 0;
    return int64_t(a.x) * int64_t(a.x) + int64_t(a.y) * int64_t(a.y) <
           int64_t(b.x) * int64_t(b.x) + int64_t(b.y) * int64_t(b.y);
}

inline std::vector<Pt> StarPolygon(uint32_t seed, int n)
{
    std::vector<Pt> pts;
    for (const Pt& p : RandomPoints(seed, n))
        if (p.x != 0 || p.y != 0) pts.push_back(p);
    std::stable_sort(pts.begin(), pts.end(), AngleLess);
    return pts;
}

inline std::vector<Pt> Closed(std::vector<Pt> pts)
{
    pts.push_back(pts.front());
    return pts;
}

struct ShapeDef {
    std::string name;
    std::vector<PathDef> paths;
    bool circle = false;
};

inline void BuildCircle(GCompoundShape& s)
{
    const float on[] = {100, 0, 70.7107f, 70.7107f, 0, 100, -70.7107f, 70.7107f, -100, 0, -70.7107f, -70.7107f, 0,
                        -100, 70.7107f, -70.7107f};
    const float ctl[] = {100, 41.4214f, 41.4214f, 100, -41.4214f, 100, -100, 41.4214f, -100, -41.4214f, -41.4214f,
                         -100, 41.4214f, -100, 100, -41.4214f};
    s.SetCurveTolerance(0.001f);
    s.BeginPath(0, -1, -1, on[0], on[1]);
    for (int k = 0; k < 8; ++k) {
        const int n = (k + 1) % 8;
        s.AddCurve(ctl[2 * k], ctl[2 * k + 1], on[2 * n], on[2 * n + 1]);
    }
}

inline void Build(const ShapeDef& def, GCompoundShape& s)
{
    s.Clear();
    if (def.circle) {
        BuildCircle(s);
        return;
    }
    for (const PathDef& p : def.paths) {
        s.BeginPath(p.left, p.right, -1);
        for (const Pt& q : p.pts) s.AddVertex(q.x, q.y);
    }
}

inline std::vector<ShapeDef> All()
{
    const std::vector<Pt> sq = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    const std::vector<Pt> inner = {{25, 25}, {75, 25}, {75, 75}, {25, 75}, {25, 25}};
    const std::vector<Pt> star = {{0, -100},           {58.7785f, 80.9017f}, {-95.1057f, -30.9017f},
                                  {95.1057f, -30.9017f}, {-58.7785f, 80.9017f}, {0, -100}};
    const std::vector<Pt> a = sq;
    const std::vector<Pt> b = {{50, 50}, {150, 50}, {150, 150}, {50, 150}, {50, 50}};
    std::vector<ShapeDef> out = {
        {"Square", {{0, -1, sq}}},
        {"NestedSquares", {{0, -1, sq}, {0, -1, inner}}},
        {"Star", {{0, -1, star}}},
        {"OverlappingStyles", {{1, -1, a}, {2, -1, b}}},
    };
    const std::pair<uint32_t, int> randoms[] = {{1, 10}, {2, 10}, {3, 30}, {4, 100}};
    for (auto [seed, n] : randoms)
        out.push_back({"Random" + std::to_string(seed) + "_" + std::to_string(n),
                       {{0, -1, Closed(RandomPoints(seed, n))}}});
    out.push_back({"RandomTwoStyles", {{0, -1, Closed(RandomPoints(5, 30))}, {1, -1, Closed(RandomPoints(6, 30))}}});
    const std::pair<uint32_t, int> stars[] = {{7, 300}, {8, 1000}};
    for (auto [seed, n] : stars)
        out.push_back({"StarPolygon" + std::to_string(seed) + "_" + std::to_string(n),
                       {{0, -1, Closed(StarPolygon(seed, n))}}});
    out.push_back({"Circle", {}, true});
    return out;
}

}  // namespace tess_shapes
