#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "foundation/maths.h"

TEST(Util, Sigmoid)
{
    EXPECT_EQ(Util::Sigmoid(0), 0.5f);
    EXPECT_NEAR(Util::Sigmoid(2), 1 / (1 + std::exp(-2.0)), 1e-7);
    EXPECT_NEAR(Util::Sigmoid(-2), 1 / (1 + std::exp(2.0)), 1e-7);
}

TEST(Util, AngleDiff)
{
    const float pi = 3.1415927f, twoPi = 6.2831855f;
    struct Case {
        float a, b, expected;
    } cases[] = {
        {pi, 0, -pi},
        {-pi, 0, -pi},
        {7, 0, 7 - twoPi},
        {0, 7, -7 + twoPi},
        {1, 0.5f, 0.5f},
        {0, 0, 0},
        {3 * twoPi + 1, 0, 3 * twoPi + 1 - twoPi - twoPi - twoPi},
    };
    for (Case const& c : cases) EXPECT_EQ(Util::angleDiff(c.a, c.b), c.expected) << c.a << " - " << c.b;

    // Far-out and non-finite values come back rather than looping forever.
    float far = Util::angleDiff(1e20f, 0);
    EXPECT_GE(far, -pi);
    EXPECT_LT(far, pi);
    EXPECT_TRUE(std::isinf(Util::angleDiff(std::numeric_limits<float>::infinity(), 0)));
    EXPECT_TRUE(std::isnan(Util::angleDiff(std::nanf(""), 0)));
}

TEST(Util, AuthoringEase)
{
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        EXPECT_EQ(Util::AuthoringEase(t, 0), t);
        EXPECT_EQ(Util::AuthoringEase(t, 3), Util::AuthoringEase(t, 1));
        EXPECT_EQ(Util::AuthoringEase(t, -3), Util::AuthoringEase(t, -1));
        EXPECT_EQ(Util::AuthoringEaseDP(t, 0), 1.0f);
    }
    EXPECT_EQ(Util::AuthoringEase(0.5f, 1), 0.75f);
    EXPECT_FLOAT_EQ(Util::AuthoringEase(0.5f, -1), 0.867f * 0.25f + 0.075f + 0.0063f);
    EXPECT_FLOAT_EQ(Util::AuthoringEase(0.5f, 0.5f), 0.5f * 0.75f + 0.5f * 0.5f);

    // The speed is the derivative of the position, checked numerically.
    for (float ease : {-1.0f, -0.4f, 0.3f, 1.0f, 2.0f}) {
        for (float t = 0.05f; t < 1.0f; t += 0.1f) {
            double h = 1e-3;
            double numeric =
                (double(Util::AuthoringEase(float(t + h), ease)) - Util::AuthoringEase(float(t - h), ease)) / (2 * h);
            EXPECT_NEAR(Util::AuthoringEaseDP(t, ease), numeric, 2e-3) << ease << " " << t;
        }
    }
}

TEST(TextOutput, VectorsAndMatrices)
{
    std::ostringstream os;
    os << Vect2(1.5f, -2) << Vect3(0, 1, 2) << Vect4(1, 2, 3, 4.25f);
    EXPECT_EQ(os.str(), "[ 1.5 , -2 ][ 0 , 1 , 2 ][ 1 , 2 , 3 , 4.25 ]");

    std::ostringstream m;
    m << Mat3x2(1, 0, 3, 0, 1, -4);
    EXPECT_EQ(m.str(), "| 1 , 0 , 3 |\n| 0 , 1 , -4 |\n");

    std::ostringstream m3;
    Mat3 a;
    a.m[5] = 0.5f;
    m3 << a;
    EXPECT_EQ(m3.str(), "| 1 , 0 , 0 |\n| 0 , 1 , 0.5 |\n| 0 , 0 , 1 |\n");

    std::ostringstream m4;
    Mat4 b;
    b.m[3] = 7;
    m4 << b;
    EXPECT_EQ(m4.str(), "| 1 , 0 , 0 , 7 |\n| 0 , 1 , 0 , 0 |\n| 0 , 0 , 1 , 0 |\n| 0 , 0 , 0 , 1 |\n");

    // Numbers use the stream's formatting for doubles: the float's exact value shows.
    std::ostringstream precise;
    precise << std::setprecision(10) << Vect2(0.1f, 2);
    EXPECT_EQ(precise.str(), "[ 0.1000000015 , 2 ]");
}
