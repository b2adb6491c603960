#include <gtest/gtest.h>

#include <random>

#include "foundation/geometry/keyframed_envelope.h"

namespace {

Util::KeyframedEnvelope<float> Make(std::initializer_list<std::pair<float, float>> keys)
{
    Util::KeyframedEnvelope<float> e;
    for (auto const& k : keys) e.mPoints.push_back({k.first, k.second});
    return e;
}

}  // namespace

TEST(KeyframedEnvelope, GetValue)
{
    Util::KeyframedEnvelope<float> empty;
    EXPECT_EQ(empty.GetValue(0.5f), 0.0f);

    auto e = Make({{0, 1}, {1, 3}});
    struct Case {
        float t, v;
    } cases[] = {{0.5f, 2}, {-1, 1}, {2, 3}, {0, 1}, {1, 3}, {0.25f, 1.5f}};
    for (Case c : cases) EXPECT_FLOAT_EQ(e.GetValue(c.t), c.v) << c.t;

    // A step: two keys at one time.
    auto step = Make({{0, 0}, {1, 0}, {1, 5}, {2, 5}});
    EXPECT_EQ(step.GetValue(0.999f), 0.0f);
    EXPECT_EQ(step.GetValue(1.0f), 0.0f);
    EXPECT_EQ(step.GetValue(1.001f), 5.0f);

    Util::KeyframedEnvelope<Vect3> v3;
    v3.mPoints.push_back({0, Vect3(0, 2, 4)});
    v3.mPoints.push_back({2, Vect3(2, 4, 0)});
    EXPECT_EQ(v3.GetValue(1), Vect3(1, 3, 2));
    EXPECT_EQ(v3.GetArea(0, 2), 0.0f);
    Util::KeyframedEnvelope<Vect2> v2;
    EXPECT_EQ(v2.GetValue(1), Vect2(0, 0));
    v2.mPoints.push_back({1, Vect2(5, 6)});
    EXPECT_EQ(v2.GetValue(-3), Vect2(5, 6));
}

TEST(KeyframedEnvelope, GetArea)
{
    auto e = Make({{0, 1}, {1, 3}});
    struct Case {
        float a, b, area;
    } cases[] = {{-0.5f, 2, 5.5f}, {0.25f, 0.75f, 1}, {2, 1, 0}, {1, 1, 0}, {-3, -1, 2}, {4, 6, 6}, {0, 1, 2}};
    for (Case c : cases) EXPECT_FLOAT_EQ(e.GetArea(c.a, c.b), c.area) << c.a << ".." << c.b;
    EXPECT_FLOAT_EQ(Make({{3, 2}}).GetArea(-1, 1), 4);
}

TEST(KeyframedEnvelope, AreaAgreesWithNumericIntegral)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> v(-2, 5), gap(0, 1.5f), span(-2, 8);
    for (int i = 0; i < 200; ++i) {
        Util::KeyframedEnvelope<float> e;
        float t = span(rng);
        int n = 1 + int(rng() % 6);
        for (int k = 0; k < n; ++k) {
            e.mPoints.push_back({t, v(rng)});
            t += gap(rng);
        }
        float a = span(rng), b = span(rng) + 3;
        if (b <= a) continue;
        double sum = 0;
        const int steps = 20000;
        double h = (double(b) - a) / steps;
        for (int k = 0; k < steps; ++k) sum += e.GetValue(float(a + (k + 0.5) * h)) * h;
        // Steps in the curve (keys at nearly one time) cost the midpoint rule at most one cell each.
        EXPECT_NEAR(e.GetArea(a, b), sum, 1e-3 + n * 7 * h) << i;
    }
}
