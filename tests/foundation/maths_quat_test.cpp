#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "foundation/maths.h"

namespace {

// Hamilton product, written independently of the closed forms under test.
Quat Mul(Quat const& a, Quat const& b)
{
    return Quat(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w);
}

}  // namespace

TEST(Quat, SetAnglesMatchesAxisProducts)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-3.1f, 3.1f);
    for (int i = 0; i < 300; ++i) {
        Vect3 a(u(rng), u(rng), u(rng));
        Quat qx(std::cos(a.x / 2), std::sin(a.x / 2), 0, 0);
        Quat qy(std::cos(a.y / 2), 0, std::sin(a.y / 2), 0);
        Quat qz(std::cos(a.z / 2), 0, 0, std::sin(a.z / 2));
        // The first rotation applied is the rightmost factor.
        Quat expected[6] = {Mul(Mul(qz, qy), qx), Mul(Mul(qy, qz), qx), Mul(Mul(qx, qz), qy),
                            Mul(Mul(qz, qx), qy), Mul(Mul(qx, qy), qz), Mul(Mul(qy, qx), qz)};
        for (int order = 0; order < 6; ++order) {
            Quat q;
            q.SetAngles(a, static_cast<Quat::Order>(order));
            EXPECT_NEAR(q.w, expected[order].w, 1e-5f) << order;
            EXPECT_NEAR(q.x, expected[order].x, 1e-5f) << order;
            EXPECT_NEAR(q.y, expected[order].y, 1e-5f) << order;
            EXPECT_NEAR(q.z, expected[order].z, 1e-5f) << order;
        }
    }
    Quat untouched(0.1f, 0.2f, 0.3f, 0.4f);
    untouched.SetAngles(Vect3(1, 2, 3), static_cast<Quat::Order>(6));
    EXPECT_EQ(untouched.w, 0.1f);
    EXPECT_EQ(untouched.z, 0.4f);
}

TEST(Quat, ParseOrder)
{
    struct Case {
        char const* text;
        Quat::Order order;
    } cases[] = {{"XYZ", Quat::XYZ}, {"XZY", Quat::XZY}, {"YZX", Quat::YZX}, {"YXZ", Quat::YXZ},  {"ZYX", Quat::ZYX},
                 {"ZXY", Quat::ZXY}, {"zxy", Quat::XYZ}, {"", Quat::XYZ},    {"ZXY ", Quat::XYZ}, {"XY", Quat::XYZ}};
    for (Case const& c : cases) EXPECT_EQ(Quat::ParseOrder(c.text), c.order) << '"' << c.text << '"';
    EXPECT_EQ(int(Quat::ParseOrder("ZXY")), 5);
}

TEST(Quat, GetAnglesInvertsXZY)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> xy(-3.0f, 3.0f), zr(-1.5f, 1.5f), scale(0.5f, 3.0f);
    for (int i = 0; i < 500; ++i) {
        Vect3 a(xy(rng), xy(rng), zr(rng));
        Quat q;
        q.SetAngles(a, Quat::XZY);
        // The quaternion need not be normalised.
        float s = scale(rng);
        q = Quat(q.w * s, q.x * s, q.y * s, q.z * s);
        Vect3 back = q.getAngles();
        EXPECT_NEAR(back.x, a.x, 2e-3f) << i;
        EXPECT_NEAR(back.y, a.y, 2e-3f) << i;
        EXPECT_NEAR(back.z, a.z, 2e-3f) << i;
    }
}

TEST(Quat, GetAnglesAtThePoles)
{
    const float pole = std::bit_cast<float>(0x3FC90FD0u);
    EXPECT_FLOAT_EQ(pole, 1.570795f);
    EXPECT_LT(pole, 1.5707964f);

    // test = w*z + x*y = 0.5 > 0.499: north pole.
    Quat north(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f));
    Vect3 a = north.getAngles();
    EXPECT_EQ(a.x, 0.0f);
    EXPECT_EQ(a.z, pole);
    EXPECT_FLOAT_EQ(a.y, 2 * std::atan2(0.0f, std::sqrt(0.5f)));

    Quat south(0.6f, 0.2f, -0.2f, -0.6f);
    a = south.getAngles();
    EXPECT_EQ(a.x, 0.0f);
    EXPECT_EQ(a.z, -pole);
    EXPECT_FLOAT_EQ(a.y, -2 * std::atan2(0.2f, 0.6f));
}
