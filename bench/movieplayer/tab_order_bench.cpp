// The tab order of 500 tabable clips standing in 50 rows of 10, placed in a
// shuffled depth order with a few twips of jitter inside each row: the root
// collects them through the level's display list and sorts them into reading
// order, against std::sort of the same clips' rectangles with a comparator
// of this file's own (row number, then left edge). The rectangles are taken
// from the clips as the root must take them (each clip's focus rectangle
// through its level matrix), so the two sides do the same work and the ratio
// shows what the root's walk and sort add. The sort of rectangles gathered
// beforehand is printed beside it. Both orders must agree before either is
// timed. Goal: the root's order at most twice the gathering and sort.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/movie/movie_root.h"

namespace {

constexpr double TabOrderGoal = 2.0;
constexpr int TabRows = 50;
constexpr int TabColumns = 10;
constexpr float TabRowPitch = 600.0f;     // twips from one row's top to the next
constexpr float TabColumnPitch = 900.0f;  // and from one column's left to the next

// One rectangle, the clip's only content: its bounds are the focus rectangle.
class TabShape : public GMvCharacter {
public:
    TabShape(GMvCharacter* parent, GRect<float> r) : GMvCharacter(parent, 1), R(r) {}
    GRect<float> GetBounds(const GMatrix2D& m) const override
    {
        GRect<float> out;
        m.EncloseTransform(&out, R);
        return out;
    }
    GRect<float> R;
};

struct TabClipInfo {
    GMvSprite* Clip;
    GRect<float> Rect;  // level space
};

void PlaceTabChild(GMvSprite* parent, GMvCharacter* ch, int depth, const GMatrix2D& m)
{
    GMvCharPosInfo pos(0, depth, false, GRenderer::Cxform(), true, m, 0, 0, false, GRenderer::Blend_None);
    parent->GetDisplayList().AddDisplayObject(pos, ch, 0);
}

// 500 clips, each a rectangle of 400-700 x 200-300 twips moved into its cell
// by the clip's matrix; tops jitter by up to 15 twips, so that every row
// still holds within the 20-twip rule.
std::vector<TabClipInfo> BuildTabClips(GMvMovieRoot* root, GMvSprite* level)
{
    std::mt19937 rng(93);
    std::vector<int> depths(TabRows * TabColumns);
    for (size_t i = 0; i < depths.size(); ++i) depths[i] = int(i) + 1;
    std::shuffle(depths.begin(), depths.end(), rng);
    std::uniform_real_distribution<float> jitter(0.0f, 15.0f), width(400.0f, 700.0f), height(200.0f, 300.0f);
    std::vector<TabClipInfo> clips;
    for (int row = 0; row < TabRows; ++row) {
        for (int col = 0; col < TabColumns; ++col) {
            auto clip = GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, nullptr, root, level, 0x40000));
            clip->CharFlags |= GMvASCharacter::Flag_TabEnabledDefined | GMvASCharacter::Flag_TabEnabled;
            const GRect<float> local(0, 0, width(rng), height(rng));
            auto shape = GPtr<TabShape>::Adopt(new TabShape(clip.GetPtr(), local));
            PlaceTabChild(clip.GetPtr(), shape.GetPtr(), 1, GMatrix2D());
            GMatrix2D m;
            m.M[0][2] = float(col) * TabColumnPitch;
            m.M[1][2] = float(row) * TabRowPitch + jitter(rng);
            PlaceTabChild(level, clip.GetPtr(), depths[size_t(row * TabColumns + col)], m);
            GRect<float> placed;
            m.EncloseTransform(&placed, local);
            clips.push_back({clip.GetPtr(), placed});
        }
    }
    return clips;
}

// The clips of the level's display list in depth order, each with its focus
// rectangle in level space.
void GatherTabRects(GMvSprite* level, std::vector<TabClipInfo>* out)
{
    out->clear();
    const GMvDisplayList& list = level->GetDisplayList();
    for (unsigned i = 0; i < list.GetCount(); ++i) {
        GMvCharacter* ch = list.GetCharacter(i);
        if (!ch->IsScriptCharacter() || !ch->GetVisible()) continue;
        auto* clip = static_cast<GMvSprite*>(ch);
        GRect<float> r;
        clip->GetLevelMatrix().EncloseTransform(&r, clip->GetFocusRect());
        out->push_back({clip, r});
    }
}

// Rows are far apart, so the row is the top's cell; within it the left edge.
bool TabRowThenLeft(const TabClipInfo& a, const TabClipInfo& b)
{
    const int ra = int(a.Rect.Top / TabRowPitch), rb = int(b.Rect.Top / TabRowPitch);
    if (ra != rb) return ra < rb;
    return a.Rect.Left < b.Rect.Left;
}

double TabOrderRatio = 0;
double TabOrderSortOnlyRatio = 0;

void BM_TabOrderVsSort(benchmark::State& state)
{
    bench::MovieMemory memory;
    double ours = 1e9, gathered = 1e9, sorted = 1e9;
    {
        auto root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        auto level = GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, nullptr, root.GetPtr(), nullptr, 0x40000));
        root->SetLevelMovie(0, level.GetPtr());
        const std::vector<TabClipInfo> clips = BuildTabClips(root.GetPtr(), level.GetPtr());
        // In depth order, as the display list holds them: the sorts have work.
        std::vector<TabClipInfo> byDepth;
        GatherTabRects(level.GetPtr(), &byDepth);
        std::vector<TabClipInfo> reference = byDepth;
        std::sort(reference.begin(), reference.end(), TabRowThenLeft);
        root->ReleaseTabOrder();
        root->FillTabableArray(false);
        const auto& order = root->GetTabOrder();
        bool same = byDepth.size() == clips.size() && order.size() == reference.size();
        for (size_t i = 0; same && i < order.size(); ++i) same = order[i].GetPtr() == reference[i].Clip;
        if (!same) {
            state.SkipWithError("the root's tab order and the reference sort disagree");
            root->ReleaseLevelMovie(0);
            return;
        }
        std::vector<TabClipInfo> work;
        work.reserve(byDepth.size());
        for (auto _ : state) {
            for (int round = 0; round < 200; ++round) {
                auto start = std::chrono::steady_clock::now();
                root->ReleaseTabOrder();
                root->FillTabableArray(false);
                benchmark::DoNotOptimize(root->GetTabOrder().data());
                ours = std::min(ours, bench::SecondsSince(start));
                start = std::chrono::steady_clock::now();
                GatherTabRects(level.GetPtr(), &work);
                std::sort(work.begin(), work.end(), TabRowThenLeft);
                benchmark::DoNotOptimize(work.data());
                gathered = std::min(gathered, bench::SecondsSince(start));
                start = std::chrono::steady_clock::now();
                work = byDepth;
                std::sort(work.begin(), work.end(), TabRowThenLeft);
                benchmark::DoNotOptimize(work.data());
                sorted = std::min(sorted, bench::SecondsSince(start));
            }
        }
        root->ReleaseTabOrder();
        root->ReleaseLevelMovie(0);
    }
    TabOrderRatio = ours / gathered;
    TabOrderSortOnlyRatio = ours / sorted;
    state.counters["tab_order_us"] = ours * 1e6;
    state.counters["gather_sort_us"] = gathered * 1e6;
    state.counters["sort_only_us"] = sorted * 1e6;
    state.counters["ratio"] = TabOrderRatio;
    bench::CheckGoal(state, "tab order of 500 clips / gathering and std::sort of their rectangles", TabOrderRatio,
                     TabOrderGoal);
}
BENCHMARK(BM_TabOrderVsSort)->Iterations(1)->Unit(benchmark::kMillisecond);

struct TabOrderVerdict {
    ~TabOrderVerdict()
    {
        if (TabOrderRatio == 0) return;
        std::printf(
            "tab order: %d clips in %d rows, root / gathering and std::sort %.2f (goal <= %.1f); "
            "root / std::sort of rectangles gathered beforehand %.2f\n",
            TabRows * TabColumns, TabRows, TabOrderRatio, TabOrderGoal, TabOrderSortOnlyRatio);
    }
} TabOrderVerdictPrinter;

}  // namespace
