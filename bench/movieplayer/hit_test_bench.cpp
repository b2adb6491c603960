// The character under the mouse: the root's search down a tree of 1,000
// clips at random points, against a brute-force scan that brings each point
// into every leaf through the leaf's world matrix and tests its rectangle.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/movie/movie_root.h"

namespace {

constexpr double HitTestGoal = 2.0;
constexpr int HitTestPoints = 10000;
constexpr int HitTestFanOut = 10;  // 10 x 10 x 10 leaf clips

// A rectangle that hands the mouse to the nearest clip above that acts as a
// button, as plain shapes do.
class HitLeaf : public GMvCharacter {
public:
    HitLeaf(GMvCharacter* parent, GRect<float> r) : GMvCharacter(parent, 1), R(r) {}
    GRect<float> GetBounds(const GMatrix2D& m) const override
    {
        GRect<float> out;
        m.EncloseTransform(&out, R);
        return out;
    }
    bool PointTestLocal(const GPoint<float>& p, uint8_t) const override { return Inside(p); }
    GMvCharacter* GetTopMostMouseEntity(const GPoint<float>& p, bool, const GMvCharacter*) override
    {
        GPoint<float> local;
        Matrix.TransformByInverse(&local, p);
        if (!Inside(local)) return nullptr;
        for (GMvCharacter* c = GetParent(); c; c = c->GetParent())
            if (c->ActsAsButton()) return c;
        return nullptr;
    }
    bool Inside(const GPoint<float>& p) const
    {
        return p.x >= R.Left && p.x <= R.Right && p.y >= R.Top && p.y <= R.Bottom;
    }
    GRect<float> R;
};

class HitClip : public GMvSprite {
public:
    HitClip(GMvMovieRoot* root, GMvSprite* parent, bool button)
        : GMvSprite(nullptr, nullptr, root, parent, 0x40000), Button(button)
    {
    }
    bool ActsAsButton() const override { return Button; }
    bool Button;
};

void PlaceIn(GMvSprite* parent, GMvCharacter* ch, int depth, const GMatrix2D& m)
{
    GMvCharPosInfo pos(0, depth, false, GRenderer::Cxform(), true, m, 0, 0, false, GRenderer::Blend_None);
    parent->GetDisplayList().AddDisplayObject(pos, ch, 0);
}

struct HitTree {
    std::vector<HitLeaf*> Leaves;  // in drawing order
};

// Three levels of ten clips, each placed with its own offset, scale and
// turn; every leaf clip is a button over one rectangle.
HitTree BuildTree(GMvMovieRoot* root, GMvSprite* level)
{
    HitTree tree;
    std::mt19937 rng(92);
    std::uniform_real_distribution<float> offset(-3000, 3000), turn(-0.4f, 0.4f), scale(0.7f, 1.3f);
    const auto placement = [&]() {
        GMatrix2D m;
        GMvMatrixScaleAndRotate2x2(m, scale(rng), scale(rng), turn(rng));
        m.M[0][2] = 5000 + offset(rng);
        m.M[1][2] = 4000 + offset(rng);
        return m;
    };
    std::vector<GMvSprite*> parents{level};
    for (int depthLevel = 0; depthLevel < 3; ++depthLevel) {
        std::vector<GMvSprite*> next;
        for (GMvSprite* parent : parents)
            for (int i = 0; i < HitTestFanOut; ++i) {
                auto clip = GPtr<HitClip>::Adopt(new HitClip(root, parent, depthLevel == 2));
                GMatrix2D m = placement();
                if (depthLevel > 0) m.M[0][2] -= 5000, m.M[1][2] -= 4000;
                PlaceIn(parent, clip.GetPtr(), i + 1, m);
                next.push_back(clip.GetPtr());
            }
        parents.swap(next);
    }
    for (GMvSprite* clip : parents) {
        const float w = 200 + float(rng() % 800), h = 200 + float(rng() % 800);
        auto leaf = GPtr<HitLeaf>::Adopt(new HitLeaf(clip, GRect<float>(-w / 2, -h / 2, w / 2, h / 2)));
        PlaceIn(clip, leaf.GetPtr(), 1, GMatrix2D());
        tree.Leaves.push_back(leaf.GetPtr());
    }
    return tree;
}

// The last leaf in drawing order whose rectangle holds the point, asked of
// every leaf through its world matrix.
GMvCharacter* BruteForce(const HitTree& tree, const GPoint<float>& p)
{
    for (size_t i = tree.Leaves.size(); i-- > 0;) {
        const HitLeaf* leaf = tree.Leaves[i];
        GPoint<float> local;
        leaf->GetWorldMatrix().TransformByInverse(&local, p);
        if (leaf->Inside(local)) return leaf->GetParent();
    }
    return nullptr;
}

double HitTestRatio = 0;

void BM_TopMostEntityVsBruteForce(benchmark::State& state)
{
    bench::MovieMemory memory;
    double ours = 1e9, brute = 1e9;
    unsigned hits = 0;
    {
        auto root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        auto level = GPtr<HitClip>::Adopt(new HitClip(root.GetPtr(), nullptr, false));
        root->SetLevelMovie(0, level.GetPtr());
        const HitTree tree = BuildTree(root.GetPtr(), level.GetPtr());
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> x(-2000, 12000), y(-2000, 10000);
        std::vector<GPoint<float>> points(HitTestPoints);
        for (GPoint<float>& p : points) p = GPoint<float>(x(rng), y(rng));
        // Both must agree before either is timed.
        for (const GPoint<float>& p : points) {
            GMvCharacter* a = root->GetTopMostEntity(p, false, nullptr);
            if (a != BruteForce(tree, p)) {
                state.SkipWithError("the search and the scan disagree");
                return;
            }
            hits += a != nullptr;
        }
        for (auto _ : state) {
            for (int round = 0; round < 5; ++round) {
                auto start = std::chrono::steady_clock::now();
                for (const GPoint<float>& p : points)
                    benchmark::DoNotOptimize(root->GetTopMostEntity(p, false, nullptr));
                ours = std::min(ours, bench::SecondsSince(start));
                start = std::chrono::steady_clock::now();
                for (const GPoint<float>& p : points) benchmark::DoNotOptimize(BruteForce(tree, p));
                brute = std::min(brute, bench::SecondsSince(start));
            }
        }
        root->ReleaseLevelMovie(0);
    }
    HitTestRatio = ours / brute;
    state.counters["search_ms"] = ours * 1e3;
    state.counters["scan_ms"] = brute * 1e3;
    state.counters["hits"] = hits;
    state.counters["ratio"] = HitTestRatio;
    bench::CheckGoal(state, "top-most entity / brute-force leaf scan", HitTestRatio, HitTestGoal);
}
BENCHMARK(BM_TopMostEntityVsBruteForce)->Iterations(1)->Unit(benchmark::kMillisecond);

struct HitTestVerdict {
    ~HitTestVerdict()
    {
        if (HitTestRatio == 0) return;
        std::printf("hit test: %d points over 1,000 clips, search / brute-force scan %.2f (goal <= %.1f)\n",
                    HitTestPoints, HitTestRatio, HitTestGoal);
    }
} HitTestVerdictPrinter;

}  // namespace
